#include "zel_support.h"

#include "runtime.h"
#include "zel/commands.h"
#include "zel/quantum.h"
#include "zel/transfer.h"

#include <fmt/format.h>

#include <cstdio>
#include <thread>

#include <future>
#include <thread>

namespace zel_test {

// ---- FakeHost ----

// Notified under the lock, so a waiter that saw the event cannot destroy the host while the notify runs.
void FakeHost::emit(const std::string& event, const json& payload) {
  std::lock_guard lock(mu_);
  events_.push_back({event, payload});
  cv_.notify_all();
}

// An emit still running on another thread finishes before the members go.
FakeHost::~FakeHost() { std::lock_guard lock(mu_); }

std::vector<Event> FakeHost::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<std::string> FakeHost::states() const {
  std::vector<std::string> out;
  for (auto& e : events())
    if (e.name == "zel://connection") out.push_back(e.payload.value("connection", ""));
  return out;
}

bool FakeHost::wait_for(const std::function<bool(const std::vector<Event>&)>& pred, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return pred(events_); });
}

bool FakeHost::wait_state(const std::string& text, std::size_t count, std::chrono::milliseconds limit) const {
  return wait_for(
      [&](const std::vector<Event>& evs) {
        std::size_t n = 0;
        for (auto& e : evs)
          if (e.name == "zel://connection" && e.payload.value("connection", "") == text) ++n;
        return n >= count;
      },
      limit);
}

void FakeHost::clear() {
  std::lock_guard lock(mu_);
  events_.clear();
}

// ---- RecordingChannel ----

void RecordingChannel::send(const json& message) {
  std::lock_guard lock(mu_);
  messages_.push_back(message);
  texts_.push_back(message.dump());
}

void RecordingChannel::send_ordered(const nlohmann::ordered_json& message) {
  std::lock_guard lock(mu_);
  messages_.push_back(json(message));
  texts_.push_back(message.dump());
}

std::vector<json> RecordingChannel::messages() const {
  std::lock_guard lock(mu_);
  return messages_;
}

std::vector<std::string> RecordingChannel::texts() const {
  std::lock_guard lock(mu_);
  return texts_;
}

// ---- Program ----

Program::Program() : state(std::make_shared<zel::ZelState>()) {
  runtime::start(4);
  // Short limits: tests never wait for the real ones.
  state->limits.request = 2s;
  state->limits.retry_delay = 100ms;
  state->limits.reconnect_delay = 100ms;
  state->limits.actor_shutdown = 1s;
  state->limits.verify_pause = 10ms;
  states.manage(state);
  zel::register_commands(table);
}

Program::~Program() {
  bool had_actor = state->sender() != nullptr;
  std::size_t ends = 0;
  for (auto& s : host.states())
    if (s == "Connection State Disconnected") ++ends;
  std::promise<void> done;
  asio::co_spawn(runtime::io(), zel::disconnect_actor(*state), [&](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  // The ending actor's last event goes to this host: wait for it before the host goes.
  auto states = host.states();
  bool refused = !states.empty() && states.back() == "Connection State Authentication Failed";
  if (had_actor && !refused) host.wait_state("Connection State Disconnected", ends + 1, 5s);
  std::this_thread::sleep_for(20ms);
}

std::shared_ptr<RecordingChannel> Program::channel(const std::string& name) {
  std::lock_guard lock(mu_);
  auto& c = channels_[name];
  if (!c) c = std::make_shared<RecordingChannel>();
  return c;
}

commands::Result Program::call(const std::string& name, json args, std::chrono::milliseconds limit) {
  auto f = start(name, std::move(args));
  if (f.wait_for(limit) != std::future_status::ready) return std::unexpected(std::string("test: no answer"));
  return f.get();
}

std::future<commands::Result> Program::start(const std::string& name, json args) {
  auto p = std::make_shared<std::promise<commands::Result>>();
  auto f = p->get_future();
  commands::Invocation inv;
  inv.name = name;
  inv.args = std::move(args);
  inv.states = &states;
  inv.host = &host;
  inv.make_channel = [this](const json& ref) -> host::ChannelPtr {
    if (!ref.is_object() || !ref.contains("__channel__")) return nullptr;
    return channel(ref.dump());
  };
  if (!table.invoke(std::move(inv), [p](commands::Result r) { p->set_value(std::move(r)); }))
    p->set_value(std::unexpected(commands::not_found(name)));
  return f;
}

bool Program::connect(uint16_t port, const std::string& user, const std::string& password) {
  std::size_t before = 0;
  for (auto& s : host.states())
    if (s == "Connection Ready") ++before;
  auto r = call("zel_connect", {{"ip", "127.0.0.1"}, {"port", std::to_string(port)}, {"user", user}, {"password", password}});
  if (!r) return false;
  return host.wait_state("Connection Ready", before + 1);
}

// ---- ZelServer ----

namespace {
ardo::Frame response(uint32_t code, ardo::Value v) {
  return ardo::Frame::make().with_scope(ardo::Scope::Response).with_param_id(code).with_value(std::move(v));
}
std::string text_of(const ardo::Value& v) { return zel::value_text(v); }
// Closes the session a moment later, once the monitor's writes in flight have finished (the test server must not
// close a connection with a write pending).
constexpr const char* kNoProxyEnv =
    "env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u ftp_proxy -u FTP_PROXY -u all_proxy "
    "-u ALL_PROXY -u no_proxy -u NO_PROXY ";
void drop_soon(const ardo_test::SessionPtr& s) {
  std::thread([s] {
    std::this_thread::sleep_for(30ms);
    s->close();
  }).detach();
}
}  // namespace

ZelServer::ZelServer(ardo_test::ServerConfig config) : server(config) {
  using ardo_test::SessionPtr;
  server.on_request(zel::code::QuerySerial, [this](const ardo::Frame&, const SessionPtr& s) { s->respond(zel::code::QuerySerial, ardo::Value::String(serial)); });
  server.on_request(zel::code::QueryServerVersion,
                    [this](const ardo::Frame&, const SessionPtr& s) { s->respond(zel::code::QueryServerVersion, ardo::Value::String(version)); });
  server.on_request(zel::code::QueryDbMd5, [this](const ardo::Frame&, const SessionPtr& s) {
    if (fault_hit(s)) return;
    std::string md5;
    {
      std::lock_guard lock(mu_);
      md5 = db_md5_.empty() ? zel::md5_hex(db_) : db_md5_;
    }
    s->respond(zel::code::QueryDbMd5, ardo::Value::String(md5));
  });
  server.on_request(zel::code::QueryDbMaxSize, [this](const ardo::Frame&, const SessionPtr& s) {
    s->respond(zel::code::QueryDbMaxSize, ardo::Value::UInt(max_size.load()));
  });
  server.on_request(zel::code::QueryFileCreate, [this](const ardo::Frame& f, const SessionPtr& s) {
    std::string name = text_of(f.value());
    {
      std::lock_guard lock(mu_);
      files_[name].clear();
    }
    s->respond(zel::code::QueryFileCreate, ardo::Value::String(R"({"err":"0","info":"created"})"));
  });
  server.on_request(zel::code::QueryFileWrite, [this](const ardo::Frame& f, const SessionPtr& s) {
    if (fault_hit(s)) return;
    if (write_drops.exchange(false)) {
      drop_soon(s);
      return;
    }
    auto v = f.value();
    const auto* b = v.as_binary();
    if (!b || b->empty() || b->size() < 1u + (*b)[0]) {
      s->respond(zel::code::QueryFileWrite, ardo::Value::String(R"({"err":"2","info":"bad chunk"})"));
      return;
    }
    std::string name(b->begin() + 1, b->begin() + 1 + (*b)[0]);
    std::size_t n = b->size() - 1 - (*b)[0];
    std::string reply;
    {
      std::lock_guard lock(mu_);
      auto& file = files_[name];
      file.insert(file.end(), b->begin() + 1 + (*b)[0], b->end());
      reply = write_reply_.empty() ? fmt::format(R"({{"err":"0","wrotebytes":"{}","info":"ok"}})", n) : write_reply_;
    }
    s->respond(zel::code::QueryFileWrite, ardo::Value::String(reply));
  });
  server.on_request(zel::code::QueryFileMd5, [this](const ardo::Frame& f, const SessionPtr& s) {
    if (fault_hit(s)) return;
    std::string name = text_of(f.value()), md5;
    {
      std::lock_guard lock(mu_);
      auto it = files_.find(name);
      md5 = !file_md5_.empty() ? file_md5_ : it == files_.end() ? std::string("no such file") : zel::md5_hex(it->second);
    }
    s->respond(zel::code::QueryFileMd5, ardo::Value::String(md5));
  });
  server.on_request(zel::code::QueryDbChange, [this](const ardo::Frame& f, const SessionPtr& s) {
    if (fault_hit(s)) return;
    json doc = json::parse(text_of(f.value()), nullptr, false);
    std::string reply;
    std::optional<Bytes> adopted;
    {
      std::lock_guard lock(mu_);
      if (commit_adopts && doc.is_object() && doc.contains("file")) {
        auto it = files_.find(doc["file"].get<std::string>());
        if (it != files_.end() && zel::md5_hex(it->second) == doc.value("md5", "")) {
          adopted = db_ = it->second;
          ++db_version_;
        }
      }
      reply = commit_reply_.empty() ? std::string(R"({"err":"0","info":"db changed"})") : commit_reply_;
    }
    if (adopted && on_db_change) on_db_change(*adopted);
    if (commit_drops) {
      drop_soon(s);
      return;
    }
    s->respond(zel::code::QueryDbChange, ardo::Value::String(reply));
  });
  server.on_request(zel::code::QueryDbDownload, [this](const ardo::Frame& f, const SessionPtr& s) {
    Bytes db;
    {
      std::lock_guard lock(mu_);
      db = db_;
    }
    auto send = [&](ardo::Value v, uint32_t code = zel::code::QueryDbDownload) {
      if (fault_hit(s)) return false;
      s->reply(ardo::Frame::make().with_scope(ardo::Scope::Response).with_param_id(code).with_value(std::move(v)));
      return true;
    };
    if (!send(ardo::Value::ULong(static_cast<uint32_t>(db.size())))) return;
    if (text_of(f.value()) == zel::md5_hex(db)) {
      send(ardo::Value::Byte(1));
      return;
    }
    if (!send(ardo::Value::String("side channel"), zel::code::DbDownloadSide)) return;
    std::size_t step = stream_frame_size;
    for (std::size_t off = 0; off < db.size(); off += step)
      if (!send(ardo::Value::Binary(Bytes(db.begin() + off, db.begin() + std::min(db.size(), off + step))))) return;
    send(ardo::Value::Byte(static_cast<uint8_t>(download_code.load())));
  });
  server.on_request(zel::code::QueryParametersUid, [this](const ardo::Frame&, const SessionPtr& s) {
    std::vector<uint8_t> b;
    for (uint32_t u : parameter_uids)
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(u >> (8 * k)));
    s->respond(zel::code::QueryParametersUid, ardo::Value::Binary(std::move(b)));
  });
  // The message channel answers every message with "echo: " and the text.
  server.on_request(zel::code::QueryMessage, [](const ardo::Frame& f, const SessionPtr& s) {
    s->reply(ardo::Frame::make().with_scope(ardo::Scope::Write).with_param_id(zel::code::QueryMessage)
                 .with_value(ardo::Value::String("echo: " + text_of(f.value()))));
  });
  // Quantum commands are answered with "ack " and the command, in an envelope.
  server.on_request(zel::code::QueryQuantum, [](const ardo::Frame& f, const SessionPtr& s) {
    auto v = f.value();
    const auto* b = v.as_binary();
    if (!b) return;
    auto text = zel::decode_quantum_envelope(*b);
    if (!text) return;
    std::string answer = "ack " + *text;
    auto env = zel::encode_quantum_envelope(std::span(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
    s->reply(ardo::Frame::make().with_scope(ardo::Scope::Write).with_param_id(zel::code::QueryQuantum).with_value(ardo::Value::Binary(env)));
  });
  // Folder and file requests; a file delete removes the file from the store.
  for (uint32_t code : {zel::code::QueryFolderCreate, zel::code::QueryFolderDelete, zel::code::QueryFileDelete}) {
    server.on_request(code, [this, code](const ardo::Frame& f, const SessionPtr& s) {
      std::string path = text_of(f.value());
      bool forbidden = path.find("/forbidden") == 0;
      if (code == zel::code::QueryFileDelete && !forbidden) {
        std::lock_guard lock(mu_);
        files_.erase(path);
      }
      std::string info = forbidden ? "permission denied: " + path : "done " + path;
      s->reply(response(code, ardo::Value::String(json{{"err", forbidden ? "1" : "0"}, {"info", info}}.dump())));
    });
  }
  server.on_request(zel::code::QueryShell, [this](const ardo::Frame& f, const SessionPtr& s) {
    auto v = f.value();
    std::string line = v.as_string() ? *v.as_string() : v.display();
    {
      std::lock_guard lock(mu_);
      shell_lines_.push_back(line);
    }
    auto answer = [shell = shell_answer, line]() -> std::optional<std::string> {
      if (shell) return shell(line);
      return json{{"err", "0"}, {"info", "ran " + line}}.dump();
    };
    if (!shell_in_parallel) {
      auto out = answer();
      if (!out || fault_hit(s)) return;
      s->respond(zel::code::QueryShell, ardo::Value::String(*out));
      return;
    }
    uint64_t seq;
    {
      std::lock_guard lock(shell_mu_);
      seq = shell_seq_++;
      ++shell_running_;
    }
    std::thread([this, answer, s, seq] {
      auto out = answer();
      answer_in_order(seq, ShellAnswer{s, std::move(out)});
    }).detach();
  });
}

ZelServer::~ZelServer() {
  server.stop();
  std::unique_lock lock(shell_mu_);
  shell_cv_.wait(lock, [this] { return shell_running_ == 0; });
}

void ZelServer::answer_in_order(uint64_t seq, ShellAnswer answer) {
  std::lock_guard lock(shell_mu_);
  shell_done_.emplace(seq, std::move(answer));
  for (auto it = shell_done_.find(shell_next_); it != shell_done_.end(); it = shell_done_.find(shell_next_)) {
    // Session::reply queues the frame on the server thread, so the answers leave in this order.
    if (it->second.out && !fault_hit(it->second.session)) it->second.session->respond(zel::code::QueryShell, ardo::Value::String(*it->second.out));
    shell_done_.erase(it);
    ++shell_next_;
  }
  --shell_running_;
  shell_cv_.notify_all();
}

void ZelServer::set_db(Bytes db) {
  std::lock_guard lock(mu_);
  db_ = std::move(db);
  ++db_version_;
}
ZelServer::Bytes ZelServer::db() const {
  std::lock_guard lock(mu_);
  return db_;
}
std::optional<ZelServer::Bytes> ZelServer::file(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}
void ZelServer::set_db_md5(std::string md5) {
  std::lock_guard lock(mu_);
  db_md5_ = std::move(md5);
}
void ZelServer::set_file_md5(std::string md5) {
  std::lock_guard lock(mu_);
  file_md5_ = std::move(md5);
}
void ZelServer::set_commit_reply(std::string text) {
  std::lock_guard lock(mu_);
  commit_reply_ = std::move(text);
}
void ZelServer::set_write_reply(std::string text) {
  std::lock_guard lock(mu_);
  write_reply_ = std::move(text);
}
void ZelServer::set_fault(Fault kind, std::size_t at) {
  std::lock_guard lock(mu_);
  fault_ = kind;
  fault_at_ = at;
  counted_ = 0;
}
std::size_t ZelServer::transfer_frames() const {
  std::lock_guard lock(mu_);
  return counted_;
}
bool ZelServer::fault_hit(const ardo_test::SessionPtr& s) {
  Fault kind;
  {
    std::lock_guard lock(mu_);
    ++counted_;
    if (fault_ == Fault::None || counted_ != fault_at_) return false;
    kind = fault_;
  }
  if (kind == Fault::Drop) drop_soon(s);
  else s->reply_raw({0x42, 0x13, 0x37, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x00});  // check byte wrong
  return true;
}

void ZelServer::use_real_shell(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  auto db_path = (root / "ardo.db").string();
  // The database file is written again only after the database changed (one write, not one per line).
  struct Written {
    std::mutex mu;
    std::optional<uint64_t> version;
  };
  auto written = std::make_shared<Written>();
  shell_answer = [this, db_path, written](const std::string& line) -> std::optional<std::string> {
    {
      std::lock_guard file_lock(written->mu);
      Bytes bytes;
      uint64_t version;
      {
        std::lock_guard lock(mu_);
        version = db_version_;
        if (written->version != version) bytes = db_;
      }
      if (written->version != version) {
        std::FILE* f = std::fopen(db_path.c_str(), "wb");
        if (f) {
          std::fwrite(bytes.data(), 1, bytes.size(), f);
          std::fclose(f);
          written->version = version;
        }
      }
    }
    std::string cmd = line;
    for (const std::string from : {std::string("'/home/halvec/zel/bin/data/db/ardo.db'"), std::string("/home/halvec/zel/bin/data/db/ardo.db")})
      for (std::size_t at; (at = cmd.find(from)) != std::string::npos;) cmd.replace(at, from.size(), "'" + db_path + "'");
    std::string quoted = "'";
    for (char c : cmd) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // The shell's curl talks to loopback only: no proxy from the environment.
    std::FILE* p = popen((std::string(kNoProxyEnv) + "sh -c " + quoted).c_str(), "r");
    if (!p) return json{{"err", "127"}, {"info", "no shell"}}.dump();
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return json{{"err", status == 0 ? "0" : std::to_string(status)}, {"info", out}}.dump();
  };
}

std::vector<std::string> ZelServer::shell_lines() const {
  std::lock_guard lock(mu_);
  return shell_lines_;
}

std::vector<ardo::Frame> ZelServer::frames(uint32_t code) const {
  std::vector<ardo::Frame> out;
  for (auto& r : server.received()) {
    auto f = r.frame();
    if (f.param_id() == code) out.push_back(f);
  }
  return out;
}

}  // namespace zel_test
