#include "secret_store.h"

#include "runtime.h"

#include <libsecret/secret.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace secret_store {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"com.halvec.manager.Secret",
                                 SECRET_SCHEMA_NONE,
                                 {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

std::atomic<long long> g_limit_ms{kDefaultTimeLimit.count()};

// Cancels its GCancellable when the time limit passes before it is destroyed.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds limit) : limit_(limit), cancellable_(g_cancellable_new()) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!done_cv_.wait_for(lock, limit_, [this] { return done_; })) {
        expired_ = true;
        g_cancellable_cancel(cancellable_);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
    g_object_unref(cancellable_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // True when the limit passed; read only once the operation has returned.
  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  std::chrono::milliseconds limit_;
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread thread_;
};

std::string failure(GError* err, Watchdog& watchdog) {
  // Once the limit has passed, whatever the call answered comes from its cancellation.
  if (watchdog.expired()) {
    if (err) g_error_free(err);
    return fmt::format("password store did not answer within {:g} s",
                       std::chrono::duration<double>(watchdog.limit()).count());
  }
  std::string text = fmt::format("password store unavailable: {}", err && err->message ? err->message : "unknown error");
  if (err) g_error_free(err);
  return text;
}

}  // namespace

void set_time_limit(std::chrono::milliseconds limit) { g_limit_ms = std::max<long long>(limit.count(), 1); }

std::chrono::milliseconds time_limit() { return std::chrono::milliseconds(g_limit_ms.load()); }

std::expected<std::optional<std::string>, std::string> read(const std::string& name) {
  GError* err = nullptr;
  Watchdog watchdog(time_limit());
  gchar* secret = secret_password_lookup_sync(schema(), watchdog.cancellable(), &err, "name", name.c_str(), nullptr);
  if (err) return std::unexpected(failure(err, watchdog));
  if (!secret) return std::optional<std::string>();
  std::string out(secret);
  secret_password_free(secret);
  return std::optional<std::string>(std::move(out));
}

std::expected<void, std::string> write(const std::string& name, const std::string& secret) {
  GError* err = nullptr;
  Watchdog watchdog(time_limit());
  const std::string label = "Halvec Manager: " + name;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                           watchdog.cancellable(), &err, "name", name.c_str(), nullptr);
  if (!ok || err) return std::unexpected(failure(err, watchdog));
  return {};
}

std::expected<void, std::string> remove(const std::string& name) {
  GError* err = nullptr;
  Watchdog watchdog(time_limit());
  secret_password_clear_sync(schema(), watchdog.cancellable(), &err, "name", name.c_str(), nullptr);
  if (err) return std::unexpected(failure(err, watchdog));
  return {};
}

std::string history_secret_name(const std::string& address, const std::string& port, const std::string& user) {
  // A JSON array keeps the three parts apart whatever characters they hold.
  return "connection:" + nlohmann::json::array({address, port, user}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void register_bridge_ops(bridge::Ops& ops) {
  using Value = std::expected<bridge::json, std::string>;
  ops.add("secretRead", [](const bridge::json& args, const bridge::Env&) -> Value {
    auto name = bridge::string_arg(args, 0, "secretRead");
    if (!name) return std::unexpected(name.error());
    auto r = read(*name);
    if (!r) return std::unexpected("secretRead: " + r.error());
    return r->value_or("");
  });
  ops.add("secretWrite", [](const bridge::json& args, const bridge::Env&) -> Value {
    auto name = bridge::string_arg(args, 0, "secretWrite");
    if (!name) return std::unexpected(name.error());
    auto secret = bridge::string_arg(args, 1, "secretWrite");
    if (!secret) return std::unexpected(secret.error());
    if (auto r = write(*name, *secret); !r) return std::unexpected("secretWrite: " + r.error());
    return true;
  });
  ops.add("secretRemove", [](const bridge::json& args, const bridge::Env&) -> Value {
    auto name = bridge::string_arg(args, 0, "secretRemove");
    if (!name) return std::unexpected(name.error());
    if (auto r = remove(*name); !r) return std::unexpected("secretRemove: " + r.error());
    return true;
  });
  ops.add("secretName", [](const bridge::json& args, const bridge::Env&) -> Value {
    std::string parts[3];
    for (size_t i = 0; i < 3; ++i) {
      auto a = bridge::string_arg(args, i, "secretName");
      if (!a) return std::unexpected(a.error());
      parts[i] = std::move(*a);
    }
    return history_secret_name(parts[0], parts[1], parts[2]);
  });
}

namespace {

// A store call run off the page's thread: name and secret live in the command's frame (g++ 12 destroys
// non-trivial captures of a temporary inside co_await twice).
struct Job {
  std::string name, secret;
};
using StoreCall = std::expected<void, std::string> (*)(const Job&);

// "name" (and "secret" when the call takes one) from the page, then the call on the blocking pool: true, or
// "{op}: " and the store's error.
asio::awaitable<commands::Result> run_on_pool(commands::Invocation inv, const char* op, bool takes_secret, StoreCall call) {
  Job job;
  auto name = inv.arg<std::string>("name");
  if (!name) co_return std::unexpected(name.error());
  job.name = std::move(*name);
  if (takes_secret) {
    auto secret = inv.arg<std::string>("secret");
    if (!secret) co_return std::unexpected(secret.error());
    job.secret = std::move(*secret);
  }
  const Job* jp = &job;
  auto r = co_await runtime::spawn_blocking([jp, call] { return call(*jp); });
  if (!r) co_return std::unexpected(op + (": " + r.error()));
  co_return nlohmann::json(true);
}

}  // namespace

void register_commands(commands::CommandTable& table) {
  // The store may take up to its time limit to answer (no keyring running): these run on the blocking pool, so
  // the page goes on and hears the outcome when its promise settles.
  table.add_async("secret_write", [](commands::Invocation inv) {
    return run_on_pool(std::move(inv), "secretWrite", true, [](const Job& j) { return write(j.name, j.secret); });
  });
  table.add_async("secret_remove", [](commands::Invocation inv) {
    return run_on_pool(std::move(inv), "secretRemove", false, [](const Job& j) { return remove(j.name); });
  });
}

}  // namespace secret_store
