/*
 * Starts the desktop application, wires its parts together and runs its event loop. run creates
 * the context and the builder, registers plugins, shared states, hooks and the zel scheme, then
 * builds and enters the loop. The handlers find their data through States when they are called, so
 * several are registered before what they need exists. Page commands go through the table from
 * command_table, and setup_app supplies the folder roots that the scheme needs before it can
 * answer.
 */
#include "lib.h"

#include "app_config.h"
#include "dialog.h"
#include "discover.h"
#include "misc.h"
#include "updater.h"
#include "log.h"
#include "open_file.h"
#include "paths.h"
#include "project_file.h"
#include "secret_store.h"
#include "runtime.h"
#include "sync_scheme.h"
#include "window_guards.h"
#include "zel/commands.h"
#include "zel/mod.h"
#include "zel/web_proxy.h"

#include <curl/curl.h>
#include <glib.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

namespace lib {
namespace {

using commands::Invocation;
using commands::Result;
using json = nlohmann::json;

constexpr const char* kTarget = "halvec_manager_lib";

// An environment variable that is set and holds valid UTF-8.
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to an empty string counts as set, since empty text is valid UTF-8.
  return v && g_utf8_validate(v, -1, nullptr);
}

// Builds the application context on a thread with an 8 MiB stack.
std::expected<app::Context, std::string> context_on_big_stack() {
  // Lives on the caller's stack and is shared with the thread; pthread_join makes sure that the
  // thread has finished before the result is read or this frame ends.
  struct Job {
    std::optional<app::Context> context;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        // An exception leaving a thread function would end the process, so its text is carried
        // back in the job.
        try {
          j->context = app_config::app_context();
        } catch (const std::exception& e) {
          j->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns its error code and does not set errno, hence strerror(rc).
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  // No context means failure even when the exception had an empty text.
  if (!job.context) return std::unexpected(job.error.empty() ? std::string("unknown failure") : job.error);
  return std::move(*job.context);
}

}  // namespace


// Builds the report and sets failures to the number of entries that did not pass. Results that are
// not an array give "0 passed, 0 failed".
std::string smoke_report_text(const json& results, int& failures) {
  failures = 0;
  std::string out = "\n─── zel:// bridge smoke test ───\n";
  size_t count = results.is_array() ? results.size() : 0;
  if (results.is_array())
    for (const auto& r : results) {
      // Only a boolean true passes: a missing field, 1 or "true" counts as a failure, so a
      // malformed entry cannot slip through. Three entries with one such give "2 passed, 1
      // failed".
      bool pass = r.is_object() && r.contains("pass") && r["pass"].is_boolean() && r["pass"].get<bool>();
      if (!pass) ++failures;
      std::string name = r.is_object() && r.contains("name") && r["name"].is_string() ? r["name"].get<std::string>() : "?";
      std::string detail =
          r.is_object() && r.contains("detail") && r["detail"].is_string() ? r["detail"].get<std::string>() : "";
      out += fmt::format("{}  {}  — {}\n", pass ? "PASS" : "FAIL", name, detail);
    }
  for (int i = 0; i < 32; ++i) out += "─";
  out += fmt::format("\n{} passed, {} failed\n", count - failures, failures);
  return out;
}

void register_commands(commands::CommandTable& t) {
  t.add_sync("exit_app", [](Invocation& c) -> Result {
    zlog::info("halvec_manager_lib::misc", "exit_app: the UI requested shutdown");
    c.host->exit(0);
    return json(nullptr);
  });
  t.add_sync("smoke_report", [](Invocation& c) -> Result {
    auto results = c.arg<json>("results");
    if (!results) return std::unexpected(results.error());
    // Checked here because smoke_report_text would report zero failures for another type, and the
    // process would then exit with status 0.
    if (!results->is_array())
      return std::unexpected(c.arg_error("results", std::string("invalid type: ") + results->type_name() + ", expected an array"));
    int failures = 0;
    std::string text = smoke_report_text(*results, failures);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // The exit status tells the process that started the smoke test whether it passed.
    c.host->exit(failures > 0 ? 1 : 0);
    return json(nullptr);
  });
  t.add_sync("open_devtools", [](Invocation& c) -> Result {
    auto r = c.host->toggle_devtools(c.window);
    if (!r) return std::unexpected(r.error());
    return json(nullptr);
  });
  t.add_sync("set_window_title", [](Invocation& c) -> Result {
    auto title = c.arg<std::string>("title");
    if (!title) return std::unexpected(title.error());
    auto r = window_guards::set_main_window_title(*c.host, *title);
    if (!r) return std::unexpected(r.error());
    return json(nullptr);
  });
  t.add_sync("take_startup_file", [](Invocation& c) -> Result {
    auto path = open_file::take_startup_path(c.states->get<open_file::OpenFileState>());
    // JSON null tells the page that no file is waiting.
    return path ? json(*path) : json(nullptr);
  });
}

commands::CommandTable command_table() {
  commands::CommandTable t;
  register_commands(t);
  project_file::register_commands(t);
  secret_store::register_commands(t);
  misc::register_commands(t);
  dialog::register_commands(t);
  zel::register_commands(t);
  discover::register_commands(t);
  zel::web_proxy::register_commands(t);
  updater::register_commands(t);
  return t;
}

bool invoke_handler(const commands::CommandTable& table, commands::Invocation call, commands::Answer answer) {
  return table.invoke(std::move(call), std::move(answer));
}

// Runs as the builder's setup hook. Publishing the roots is what lets the zel scheme answer; until
// then it replies 503.
std::expected<void, std::string> setup_app(host::Host& host, States& states, ui_assets::UiAssets& assets) {
  paths::Roots roots = paths::setup_app(assets);
  states.manage(std::make_shared<paths::Roots>(roots));
  if (env_set("ZEL_SMOKE_TEST") && host.has_window("main")) {
    auto queued = host.eval("main", "location.href = './__bridge_smoke.html'");
    // A script that cannot be queued fails the setup, as the smoke test would otherwise not start.
    if (!queued) return queued;
  }
  return {};
}

// Returns 101 when the context fails and 1 when the build fails. After the event loop it does not
// return but ends the process with the loop's status.
int run(int argc, char** argv, const app::BuilderFactory& make_builder) {
  // 1. Logger.
  zlog::init_from_env();
  // 2. TLS: libcurl over OpenSSL with its default provider; every call applies the program's TLS defaults.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // 3. Application context.
  auto context = context_on_big_stack();
  if (!context) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", context.error().c_str());
    return 101;
  }
  // 4. Asset provider over the embedded table; setup may point it at a folder on disk.
  const char* update_url = std::getenv("ZEL_UPDATE_URL");
  auto assets = std::make_shared<ui_assets::UiAssets>(
      updater::with_update_url(context->assets, update_url ? update_url : ""));
  // 5. Builder.
  std::unique_ptr<app::Builder> builder = make_builder(argc, argv);
  // Both references belong to the builder and are captured by handlers below, so the builder must
  // stay alive while those can run.
  States& states = builder->states();
  host::Host& host = builder->host();
  // 6. Plugins.
  if (!std::getenv("ZEL_MULTI_INSTANCE")) {
    // OpenFileState is looked up when a second launch arrives, because it is registered further
    // down. The callback gets that launch's arguments and working folder.
    builder->plugin_single_instance(context->identifier, [&host, &states](std::vector<std::string> args, std::string cwd) {
      open_file::handle_second_instance(host, states.get<open_file::OpenFileState>(), args, cwd);
    });
  }
  builder->plugin_dialog();
  builder->plugin_opener();
  builder->plugin_navigation_guard(
      [](const std::string&, const std::string& url) { return window_guards::block_file_navigation(url); });
  // 7. Managed states, in order: ZelState, WebProxyState, OpenFileState, UpdaterState.
  states.manage(std::make_shared<zel::ZelState>());
  states.manage(std::make_shared<zel::web_proxy::WebProxyState>());
  auto open_state = std::make_shared<open_file::OpenFileState>();
  // Filled in before the state is shared, so take_startup_file can hand the path to the page
  // later.
  open_state->path = open_file::startup_file_from_args(argc, argv);
  states.manage(open_state);
  states.manage(std::make_shared<updater::UpdaterState>());
  states.manage(assets);
  // 8. Window events.
  builder->on_close_request([&host](const std::string& window) { return window_guards::handle_close_request(host, window); });
  // 9. Setup hook.
  builder->setup([&states, assets](host::Host& h) { return setup_app(h, states, *assets); });
  // 10. The bridge scheme.
  builder->register_uri_scheme("zel", [&states, assets](std::string_view method, std::string_view path, std::string_view body) {
    // A request can come before setup_app has stored the roots, so their absence is a normal reply
    // and not a failure.
    auto roots = states.try_get<paths::Roots>();
    if (!roots) return sync_scheme::HttpReply{503, "text/plain", "not ready"};
    bridge::Env env{*roots, *assets};
    return sync_scheme::sync_scheme_protocol(method, path, body, sync_scheme::all_ops(), env);
  });
  // 11. Command handler.
  auto table = std::make_shared<commands::CommandTable>(command_table());
  builder->invoke_handler([table](commands::Invocation call, commands::Answer answer) {
    return invoke_handler(*table, std::move(call), std::move(answer));
  });
  // 12. Build (the runtime's workers start here, so a second launch never starts them).
  runtime::start();
  // The context is moved into the builder, so nothing after this may use it.
  if (auto built = builder->build(std::move(*context), assets); !built) {
    std::fprintf(stderr, "error while running Halvec Manager: %s\n", built.error().c_str());
    return 1;
  }
  // 13. Event loop.
  int status = builder->run();
  zlog::debug(kTarget, "event loop ended with status {}", status);
  // Tasks of the runtime may still hold the application: end the process here, without unwinding.
  std::fflush(stdout);
  // _Exit writes out no buffered output, so both streams are flushed first.
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace lib
