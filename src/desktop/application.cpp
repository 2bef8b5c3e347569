// The application over GTK 3 and WebKitGTK: windows, the program's schemes, the page API, events and
// channels, dialogs, the opener, single instance and automation.
#include "desktop.h"
#include "gobject_ref.h"
#include "gtk_dialogs.h"

#include "asset_serve.h"
#include "json_read.h"
#include "log.h"
#include "single_instance.h"
#include "text.h"
#include "window_guards.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sys/random.h>
#include <thread>
#include <unistd.h>

extern "C" {
extern const char halvec_page_api_js[];
extern const char halvec_page_api_js_end[];
extern const char halvec_page_dialog_js[];
extern const char halvec_page_dialog_js_end[];
}

namespace desktop {
namespace {

using json = nlohmann::json;
constexpr const char* kTarget = "halvec_manager_lib";
constexpr const char* kPageScheme = "halvec";
constexpr const char* kMessageHandler = "halvec";
// A message dialog shows at most this many buttons.
constexpr size_t kMaxButtons = 8;
// Where the page API's scripts run.
constexpr const char* const kPageScripts[] = {"halvec://localhost/*", nullptr};

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

using ReplyRef = Held<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using ScriptRef = Held<WebKitUserScript, webkit_user_script_unref>;

// The property `key` of a JS object when it is a string.
std::optional<std::string> string_property(JSCValue* object, const char* key) {
  auto v = adopt(jsc_value_object_get_property(object, key));
  if (!jsc_value_is_string(v.get())) return std::nullopt;
  char* text = jsc_value_to_string(v.get());
  std::optional<std::string> out;
  if (text) out = text;
  g_free(text);
  return out;
}

// Runs fn; an exception must never leave a GLib callback (it would end the process): it is logged and its text
// given back.
template <class Fn>
std::optional<std::string> guarded(const char* where, Fn&& fn) noexcept {
  try {
    fn();
    return std::nullopt;
  } catch (const std::exception& e) {
    zlog::error(kTarget, "{} failed: {}", where, e.what());
    return std::string(e.what());
  } catch (...) {
    zlog::error(kTarget, "{} failed: unknown exception", where);
    return std::string("unknown exception");
  }
}

struct Window {
  std::string label;
  GtkWidget* gtk = nullptr;
  WebKitWebView* view = nullptr;
  bool page_api = false;
  bool loaded = false;
  bool devtools_open = false;
  std::vector<std::string> pending_scripts;  // run once the first page has loaded
  // Remote windows only.
  std::function<bool(const std::string&)> on_navigation;
  std::function<void(const std::string&)> on_new_window;
};

class Application;

class PageChannel final : public host::Channel {
 public:
  PageChannel(Application* app, std::string window, uint64_t id) : app_(app), window_(std::move(window)), id_(id) {}
  void send(const json& message) override;
  void send_ordered(const nlohmann::ordered_json& message) override;

 private:
  Application* app_;
  std::string window_;
  uint64_t id_;
};

class Application final : public app::Builder, public host::Host {
 public:
  Application(int argc, char** argv) {
    unsigned char raw[16];
    if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) std::abort();
    for (unsigned char b : raw) token_ += fmt::format("{:02x}", b);
    for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i]);
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], "--automation") == 0) automation_ = true;
  }

  GtkWidget* main_widget() {
    auto it = windows_.find("main");
    return it == windows_.end() ? nullptr : it->second.gtk;
  }

  // ---- app::Builder ----
  void plugin_single_instance(const std::string& identifier, app::SecondInstance callback) override {
    char* cwd = g_get_current_dir();
    std::string here = cwd ? cwd : "";
    g_free(cwd);
    auto outcome = single_instance::acquire(identifier, args_, here, [this, callback](std::vector<std::string> a, std::string c) {
      on_main([callback, a = std::move(a), c = std::move(c)]() mutable { callback(std::move(a), std::move(c)); });
    });
    if (outcome != single_instance::Outcome::Primary) std::exit(0);
  }
  void plugin_dialog() override { dialog_plugin_ = true; }
  void plugin_opener() override { opener_plugin_ = true; }
  void plugin_navigation_guard(app::NavigationFilter filter) override { nav_filters_.push_back(std::move(filter)); }
  States& states() override { return states_; }
  void on_close_request(app::CloseRequest handler) override { close_handler_ = std::move(handler); }
  void setup(app::SetupHook hook) override { setup_ = std::move(hook); }
  void register_uri_scheme(const std::string& scheme, app::SchemeHandler handler) override {
    schemes_[scheme] = std::move(handler);
  }
  void invoke_handler(app::InvokeHandler handler) override { invoke_ = std::move(handler); }
  host::Host& host() override { return *this; }

  std::expected<void, std::string> build(app::Context context, std::shared_ptr<ui_assets::UiAssets> assets) override;
  int run() override;

  // ---- host::Host ----
  void emit(const std::string& event, const json& payload) override {
    queue_page_call(PageCall{std::string(), PageCall::Kind::Event, dump(json(event)), dump(payload)});
  }
  void emit_to(const std::string& window, const std::string& event, const json& payload) override {
    queue_page_call(PageCall{window, PageCall::Kind::Event, dump(json(event)), dump(payload)});
  }
  void exit(int status) override {
    exit_status_.store(status);
    on_main([] { gtk_main_quit(); });
  }
  void restart(const std::string& executable) override {
    {
      std::lock_guard lock(queue_mutex_);
      restart_executable_ = executable;
    }
    restart_.store(true);
    exit(0);
  }
  void on_main(std::function<void()> fn) override {
    bool schedule = false;
    {
      std::lock_guard lock(queue_mutex_);
      open_batch_.reset();  // page calls queued after fn run after it
      queue_.push_back(std::move(fn));
      schedule = !drain_scheduled_;
      drain_scheduled_ = true;
    }
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &Application::drain, this, nullptr);
  }
  void message_dialog(host::MessageDialog d, std::function<void(std::optional<std::string>)> answer) override;
  std::expected<void, std::string> open_url(const std::string& url) override;
  std::expected<void, std::string> set_title(const std::string& window, const std::string& title) override {
    auto* w = find(window);
    if (!w) return std::unexpected(std::string("main window is gone"));
    gtk_window_set_title(GTK_WINDOW(w->gtk), text::display_cut(title, text::kTitleChars).c_str());
    return {};
  }
  bool has_window(const std::string& window) override { return find(window) != nullptr; }
  void present(const std::string& window) override {
    if (auto* w = find(window)) {
      gtk_window_deiconify(GTK_WINDOW(w->gtk));
      gtk_window_present(GTK_WINDOW(w->gtk));
    }
  }
  std::expected<void, std::string> eval(const std::string& window, const std::string& script) override {
    auto* w = find(window);
    if (!w) return std::unexpected("no window " + window);
    if (!w->loaded) w->pending_scripts.push_back(script);
    else webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
  }
  std::expected<void, std::string> open_window(host::WindowSpec spec) override;
  std::expected<void, std::string> navigate(const std::string& window, const std::string& url) override {
    auto* w = find(window);
    if (!w) return std::unexpected("no window " + window);
    webkit_web_view_load_uri(w->view, url.c_str());
    return {};
  }
  std::expected<void, std::string> toggle_devtools(const std::string& window) override {
    auto* w = find(window);
    if (!w) return std::unexpected(std::string("the calling web view is not a window's web view"));
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
    if (w->devtools_open) {
      webkit_web_inspector_close(inspector);
      w->devtools_open = false;
    } else {
      webkit_web_inspector_show(inspector);
      w->devtools_open = true;
    }
    return {};
  }

  void deliver_to_channel(const std::string& window, uint64_t id, const json& message) {
    deliver_text(window, id, dump(message));
  }
  // Keeps the message's key order (progress records).
  void deliver_to_channel(const std::string& window, uint64_t id, const nlohmann::ordered_json& message) {
    deliver_text(window, id, message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  void deliver_text(const std::string& window, uint64_t id, std::string text) {
    queue_page_call(PageCall{window, PageCall::Kind::Channel, std::to_string(id), std::move(text)});
  }

 private:
  // Replaces this process by the executable with the same arguments and environment; the new program
  // becomes the primary instance. Returns only when that fails.
  void start_again() {
    single_instance::release();
    std::string exe;
    {
      std::lock_guard lock(queue_mutex_);
      exe = restart_executable_;
    }
    std::vector<std::string> argv = args_;
    if (argv.empty()) argv.push_back(exe);
    argv[0] = exe;
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(exe.c_str(), raw.data());
    zlog::error(kTarget, "restart {}: {}", exe, std::strerror(errno));
  }

  Window* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }
  Window* window_of(WebKitWebView* view) {
    for (auto& [label, w] : windows_)
      if (w.view == view) return &w;
    return nullptr;
  }

  // An event or a channel message for the page. Those queued one after the other within one main-loop turn
  // reach each window in one call, in order (window.__HALVEC__.__batch).
  struct PageCall {
    enum class Kind { Event, Channel };
    std::string window;  // empty: every window
    Kind kind;
    std::string key;   // the event name as JSON text, or the channel id
    std::string text;  // the payload as JSON text
  };
  using PageBatch = std::vector<PageCall>;

  void queue_page_call(PageCall call) {
    bool schedule = false;
    {
      std::lock_guard lock(queue_mutex_);
      if (!open_batch_) {
        open_batch_ = std::make_shared<PageBatch>();
        queue_.push_back([this, batch = open_batch_] { deliver_batch(*batch); });
        schedule = !drain_scheduled_;
        drain_scheduled_ = true;
      }
      open_batch_->push_back(std::move(call));
    }
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &Application::drain, this, nullptr);
  }

  void deliver_batch(const PageBatch& batch) {
    for (auto& [label, w] : windows_) {
      if (!w.page_api) continue;
      std::string text = "[";
      for (const auto& c : batch) {
        if (!c.window.empty() && c.window != label) continue;
        if (text.size() > 1) text += ',';
        text += c.kind == PageCall::Kind::Event ? "[\"e\"," : "[\"c\",";
        text += c.key;
        text += ',';
        text += c.text;
        text += ']';
      }
      if (text.size() == 1) continue;
      text += ']';
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&b, "{sv}", "text", g_variant_new_string(text.c_str()));
      webkit_web_view_call_async_javascript_function(w.view, "if (window.__HALVEC__) window.__HALVEC__.__batch(JSON.parse(text));", -1,
                                                      g_variant_builder_end(&b), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }

  bool queue_empty() {
    std::lock_guard lock(queue_mutex_);
    return queue_.empty();
  }

  static gboolean drain(gpointer self) {
    auto* app = static_cast<Application*>(self);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(app->queue_mutex_);
      batch.swap(app->queue_);
      app->open_batch_.reset();
      app->drain_scheduled_ = false;
    }
    for (auto& fn : batch) guarded("main-thread task", fn);
    return G_SOURCE_REMOVE;
  }

  // The one origin check: the page API and the program's schemes answer only window "main" showing a page of the
  // program's origin. A request of a frame inside the window names the frame's origin (request_origin), which must
  // be the program's too; with origin_required, a request naming none is refused as well.
  bool from_own_origin(WebKitWebView* view, const char* request_origin = nullptr, bool origin_required = false) {
    Window* w = view ? window_of(view) : nullptr;
    if (!w || !w->page_api) return false;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !std::string_view(uri).starts_with(asset_serve::kPageUrl)) return false;
    if (!request_origin) return !origin_required;
    return std::string_view(request_origin) == asset_serve::kPageOrigin;
  }

  // Answers a request of a scheme of the program with "not allowed" unless it passes from_own_origin.
  bool own_origin_request(WebKitURISchemeRequest* req, bool origin_required) {
    const char* origin = nullptr;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req)) origin = soup_message_headers_get_one(h, "Origin");
    if (from_own_origin(webkit_uri_scheme_request_get_web_view(req), origin, origin_required)) return true;
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not allowed");
    webkit_uri_scheme_request_finish_error(req, err);
    g_error_free(err);
    return false;
  }

  void finish(WebKitURISchemeRequest* req, int status, const std::string& type, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers) {
    Held<GBytes, g_bytes_unref> bytes(g_bytes_new(body.data(), body.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto r = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(r.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(r.get(), type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", type.c_str());
    for (auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(r.get(), h);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(req, r.get());
  }

  // A request whose handler threw is answered with status 500 and the exception's text.
  void fail(WebKitURISchemeRequest* req, const std::string& what, std::vector<std::pair<std::string, std::string>> headers = {}) {
    finish(req, 500, "application/json", dump(json{{"error", "internal error: " + what}, {"ok", false}}), headers);
  }

  static void on_page_request(WebKitURISchemeRequest* req, gpointer self) {
    auto* app = static_cast<Application*>(self);
    asset_serve::Reply reply;
    if (auto e = guarded("page request", [&] { reply = asset_serve::serve_page(*app->assets_, webkit_uri_scheme_request_get_uri(req)); }))
      return app->fail(req, *e);
    app->finish(req, reply.status, reply.content_type, reply.body, reply.headers);
  }

  static void on_asset_request(WebKitURISchemeRequest* req, gpointer self) {
    auto* app = static_cast<Application*>(self);
    if (!app->own_origin_request(req, false)) return;
    asset_serve::Reply reply;
    if (auto e = guarded("asset request", [&] { reply = asset_serve::serve_absolute(webkit_uri_scheme_request_get_uri(req)); }))
      return app->fail(req, *e);
    app->finish(req, reply.status, reply.content_type, reply.body, reply.headers);
  }

  static void on_custom_request(WebKitURISchemeRequest* req, gpointer self) {
    auto* app = static_cast<Application*>(self);
    // Frames of other origins inside window "main" (an opaque data: frame, a remote page) get nothing: the request
    // must name the program's own origin.
    if (!app->own_origin_request(req, true)) return;
    app->custom_request(req);
  }

  void custom_request(WebKitURISchemeRequest* req) {
    const char* scheme = webkit_uri_scheme_request_get_scheme(req);
    auto it = schemes_.find(scheme);
    std::vector<std::pair<std::string, std::string>> cors = {
        {"Access-Control-Allow-Origin", std::string(asset_serve::kPageOrigin)}};
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    std::string m = method ? method : "GET";
    if (m == "OPTIONS") {
      cors.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      cors.emplace_back("Access-Control-Allow-Headers", "Content-Type");
      // The bridge answers its own preflight; the other schemes get an empty one.
      if (std::string_view(scheme) != "zel") {
        finish(req, 204, "text/plain", "", cors);
        return;
      }
    }
    std::string body;
    if (auto in = adopt(webkit_uri_scheme_request_get_http_body(req))) {
      char buf[65536];
      gssize n;
      // Past the bridge's limit the rest is not read: the handler refuses the body on its size.
      while (body.size() <= sync_scheme::kMaxBodyBytes &&
             (n = g_input_stream_read(in.get(), buf, sizeof buf, nullptr, nullptr)) > 0)
        body.append(buf, static_cast<size_t>(n));
    }
    sync_scheme::HttpReply reply;
    if (auto e = guarded("scheme request", [&] { reply = it->second(m, webkit_uri_scheme_request_get_path(req), body); }))
      return fail(req, *e, cors);
    for (auto& h : reply.headers) cors.push_back(h);
    finish(req, reply.status, reply.content_type, reply.body, cors);
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) {
    auto* app = static_cast<Application*>(self);
    bool answered = false;
    if (auto e = guarded("page command", [&] { app->handle_invoke(value, reply, answered); }); e && !answered)
      app->answer(reply, jsc_value_get_context(value), std::unexpected("internal error: " + *e));
    return TRUE;
  }

  // What tells one window from another; the rest of a window is built the same way for all.
  struct WindowParts {
    enum class Kind {
      Own,     // a page of the program's: developer extras, its background, scripts queued until it has loaded
      Remote,  // a remote page: forgotten when its window is destroyed
    };
    std::string label;
    std::string title;
    int width = 0, height = 0;
    WebKitWebContext* context = nullptr;
    GRef<WebKitUserContentManager> content;  // with its scripts, and the page API's handler for window "main"
    bool page_api = false;
    Kind kind = Kind::Own;
    GdkRGBA background{1, 1, 1, 1};  // own pages
    std::function<bool(const std::string&)> on_navigation;  // remote pages
    std::function<void(const std::string&)> on_new_window;  // remote pages
  };
  Window& add_window(WindowParts parts);
  // A content manager running the scripts at document start in the top frame, on pages matching allow (null: all).
  static GRef<WebKitUserContentManager> user_content(const std::vector<std::string>& scripts, const char* const* allow);
  // Window "main"'s: the page API's scripts and its message handler.
  GRef<WebKitUserContentManager> page_api_content();

  // `answered` turns true once the reply has been given or handed to the command.
  void handle_invoke(JSCValue* value, WebKitScriptMessageReply* reply, bool& answered);
  void answer(WebKitScriptMessageReply* reply, JSCContext* ctx, const commands::Result& result);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self) {
    auto* w = static_cast<Application*>(self)->find("main");
    return w ? w->view : nullptr;
  }
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    Held<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "halvec-manager");
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
  }

  std::vector<std::string> args_;
  std::string token_;  // carried by every page API message
  bool automation_ = false;
  bool dialog_plugin_ = false;
  bool opener_plugin_ = false;
  std::vector<app::NavigationFilter> nav_filters_;
  States states_;
  app::CloseRequest close_handler_;
  app::SetupHook setup_;
  std::map<std::string, app::SchemeHandler> schemes_;
  app::InvokeHandler invoke_;
  app::Context context_;
  std::shared_ptr<ui_assets::UiAssets> assets_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebContext* remote_context_ = nullptr;  // remote pages: no page API, none of the program's schemes
  std::map<std::string, Window> windows_;
  std::atomic<int> exit_status_{0};
  std::atomic<bool> restart_{false};
  std::string restart_executable_;  // under queue_mutex_
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  std::shared_ptr<PageBatch> open_batch_;  // the page calls last in queue_, still taking more
  bool drain_scheduled_ = false;
};

void PageChannel::send(const json& message) { app_->deliver_to_channel(window_, id_, message); }
void PageChannel::send_ordered(const nlohmann::ordered_json& message) { app_->deliver_to_channel(window_, id_, message); }

std::expected<void, std::string> Application::build(app::Context context, std::shared_ptr<ui_assets::UiAssets> assets) {
  context_ = std::move(context);
  assets_ = std::move(assets);
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));

  // One web context for the program's own pages, with its data kept under the user's folders.
  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + context_.identifier + "/webview";
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + context_.identifier + "/webview";
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                       cache_dir.c_str(), nullptr));
  web_context_ = webkit_web_context_new_with_website_data_manager(manager.get());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  auto register_scheme = [&](const char* name, WebKitURISchemeRequestCallback cb) {
    webkit_web_context_register_uri_scheme(web_context_, name, cb, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, name);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name);
  };
  register_scheme(kPageScheme, &Application::on_page_request);
  register_scheme("asset", &Application::on_asset_request);
  for (auto& [name, handler] : schemes_) register_scheme(name.c_str(), &Application::on_custom_request);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  for (const auto& cfg : context_.windows) {
    WindowParts parts;
    parts.label = cfg.label;
    parts.title = cfg.title;
    parts.width = cfg.width;
    parts.height = cfg.height;
    parts.context = web_context_;
    parts.page_api = cfg.label == "main";
    parts.content = parts.page_api ? page_api_content() : user_content({}, nullptr);
    parts.background = {cfg.background[0] / 255.0, cfg.background[1] / 255.0, cfg.background[2] / 255.0,
                        cfg.background[3] / 255.0};
    add_window(std::move(parts));
  }
  return {};
}

int Application::run() {
  if (setup_) {
    auto ok = setup_(*this);
    if (!ok) {
      std::fprintf(stderr, "Failed to setup app: %s\n", ok.error().c_str());
      return 1;
    }
  }
  for (const auto& cfg : context_.windows) {
    std::string url = std::string(asset_serve::kPageUrl) + cfg.page;
    webkit_web_view_load_uri(find(cfg.label)->view, url.c_str());
  }
  gtk_main();
  // Close the views so the engine's processes end their work (storage included) before the process ends.
  std::vector<GtkWidget*> widgets;
  for (auto& [label, w] : windows_) widgets.push_back(w.gtk);
  for (GtkWidget* g : widgets) gtk_widget_destroy(g);
  windows_.clear();
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (restart_.load()) start_again();
  return exit_status_.load();
}

void Application::handle_invoke(JSCValue* value, WebKitScriptMessageReply* reply, bool& answered) {
  JSCContext* ctx = jsc_value_get_context(value);
  Window* w = nullptr;
  for (auto& [label, win] : windows_)
    if (from_own_origin(win.view)) w = &win;
  auto reject = [&](const std::string& text) {
    answered = true;
    answer(reply, ctx, std::unexpected(text));
  };
  if (!w || !jsc_value_is_object(value)) return reject("not allowed");
  auto token = string_property(value, "token");
  if (!token || *token != token_) return reject("not allowed");
  std::string name = string_property(value, "cmd").value_or("");
  std::string args_text = string_property(value, "args").value_or("{}");

  commands::Invocation call;
  call.name = name;
  call.window = w->label;
  call.states = &states_;
  call.host = this;
  auto parsed = json_read::parse(args_text);
  if (!parsed) return reject("invalid args for command " + name + ": " + json_read::describe(parsed.error()));
  call.args = std::move(*parsed);
  // Texts sent beside the args (not escaped into their JSON) are added to them as strings.
  auto texts = adopt(jsc_value_object_get_property(value, "texts"));
  std::string texts_fault;
  if (jsc_value_is_object(texts.get())) {
    if (!call.args.is_object()) texts_fault = "texts beside args that are not an object";
    gchar** keys = texts_fault.empty() ? jsc_value_object_enumerate_properties(texts.get()) : nullptr;
    for (gchar** k = keys; k && *k && texts_fault.empty(); ++k) {
      auto v = adopt(jsc_value_object_get_property(texts.get(), *k));
      if (!jsc_value_is_string(v.get())) texts_fault = fmt::format("text `{}` is not a string", *k);
      else if (call.args.contains(*k)) texts_fault = fmt::format("`{}` given twice", *k);
      else {
        Held<GBytes, g_bytes_unref> bytes(jsc_value_to_string_as_bytes(v.get()));
        gsize n = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &n));
        call.args[*k] = std::string(data ? data : "", n);
      }
    }
    g_strfreev(keys);
  } else if (!jsc_value_is_undefined(texts.get())) {
    texts_fault = "texts that are not an object";
  }
  if (!texts_fault.empty()) return reject("invalid args for command " + name + ": " + texts_fault);
  std::string label = w->label;
  call.make_channel = [this, label](const json& v) -> host::ChannelPtr {
    if (!v.is_object() || !v.contains("__channel__") || !v["__channel__"].is_number_unsigned()) return nullptr;
    return std::make_shared<PageChannel>(this, label, v["__channel__"].get<uint64_t>());
  };

  if (dialog_plugin_ && name == "plugin:dialog|message") {
    host::MessageDialog d;
    if (call.args.contains("message") && call.args["message"].is_string()) d.message = call.args["message"];
    if (call.args.contains("title") && call.args["title"].is_string()) d.title = call.args["title"];
    else d.title = context_.product_name;
    d.parent = label;
    message_dialog(std::move(d), [](std::optional<std::string>) {});
    answered = true;
    return answer(reply, ctx, json(nullptr));
  }

  // Answered once, on the main thread: by the command, or here when it is unknown or its start threw.
  struct Pending {
    GRef<JSCContext> ctx;
    ReplyRef reply;  // null once answered
    // A command that never answers leaves both held: the last copy of its callback may go on any thread.
    ~Pending() {
      (void)reply.release();
      (void)ctx.release();
    }
  };
  auto pending = std::make_shared<Pending>(add_ref(ctx), ReplyRef(webkit_script_message_reply_ref(reply)));
  auto settle = [this, pending](const commands::Result& r) {
    if (!pending->reply) return;
    auto held_ctx = std::move(pending->ctx);
    auto held_reply = std::move(pending->reply);
    answer(held_reply.get(), held_ctx.get(), r);
  };
  // An answer given on this thread while the command is being routed goes out at once when nothing is queued
  // for the page before it (a channel message must reach the page before its call's answer); any other goes
  // through the main-thread queue.
  auto routing = std::make_shared<bool>(true);
  auto done = [this, settle, routing, main = std::this_thread::get_id()](commands::Result r) {
    if (std::this_thread::get_id() == main && *routing && queue_empty()) return settle(r);
    on_main([settle, r = std::move(r)] { settle(r); });
  };
  answered = true;
  bool found = false;
  auto fault = guarded("page command", [&] { found = invoke_ && invoke_(std::move(call), done); });
  *routing = false;
  if (fault) settle(std::unexpected("internal error: " + *fault));
  else if (!found) settle(std::unexpected(commands::not_found(name)));
}

void Application::answer(WebKitScriptMessageReply* reply, JSCContext* ctx, const commands::Result& result) {
  // The value keeps its key order.
  nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
  envelope["ok"] = result.has_value();
  if (result) envelope["value"] = *result;
  else envelope["error"] = result.error();
  std::string text = envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Sent as text: a JS object passed back through WebKit loses its key order.
  auto v = adopt(jsc_value_new_string(ctx, text.c_str()));
  webkit_script_message_reply_return_value(reply, v.get());
}

gboolean Application::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* app = static_cast<Application*>(self);
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "halvec-label"));
  if (app->close_handler_ && label && app->close_handler_(label)) return TRUE;
  return FALSE;
}

gboolean Application::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* app = static_cast<Application*>(self);
  Window* w = app->window_of(view);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_c = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uri_c ? uri_c : "";
  std::string label = w ? w->label : "";
  for (auto& filter : app->nav_filters_)
    if (!filter(label, uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  if (!w) return FALSE;
  bool new_window_request = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!w->page_api) {
    if (new_window_request) {
      if (w->on_new_window) w->on_new_window(uri);
    } else if (!w->on_navigation || w->on_navigation(uri)) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto where = window_guards::classify_main_navigation(uri);
  if (where == window_guards::MainNavigation::Allow && !new_window_request) return FALSE;
  if (where == window_guards::MainNavigation::External && app->opener_plugin_) {
    if (auto opened = app->open_url(uri); !opened) zlog::warn(kTarget, "{}", opened.error());
  } else {
    zlog::warn(kTarget, "navigation of window main to {} refused", uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void Application::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* app = static_cast<Application*>(self);
  Window* w = app->window_of(view);
  if (!w || w->loaded) return;
  w->loaded = true;
  auto scripts = std::move(w->pending_scripts);
  for (auto& s : scripts)
    webkit_web_view_evaluate_javascript(view, s.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Application::message_dialog(host::MessageDialog d, std::function<void(std::optional<std::string>)> answer) {
  GtkMessageType type = d.kind == "warning" ? GTK_MESSAGE_WARNING : d.kind == "error" ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
  Window* parent = d.parent ? find(*d.parent) : nullptr;
  GtkWidget* dlg = gtk_message_dialog_new(parent ? GTK_WINDOW(parent->gtk) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                          type, GTK_BUTTONS_NONE, "%s",
                                          text::display_cut(d.message, text::kMessageChars).c_str());
  gtk_window_set_title(GTK_WINDOW(dlg), text::display_cut(d.title, text::kTitleChars).c_str());
  if (d.buttons.size() > kMaxButtons) d.buttons.resize(kMaxButtons);
  for (auto& b : d.buttons) b = text::display_cut(b, text::kLabelChars);
  if (d.buttons.empty()) d.buttons = {"OK"};
  for (size_t i = 0; i < d.buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dlg), d.buttons[i].c_str(), static_cast<gint>(i));
  struct Pending {
    std::vector<std::string> buttons;
    std::function<void(std::optional<std::string>)> answer;
  };
  auto* pending = new Pending{d.buttons, std::move(answer)};
  g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                     auto* p = static_cast<Pending*>(data);
                     std::optional<std::string> label;
                     if (response >= 0 && static_cast<size_t>(response) < p->buttons.size()) label = p->buttons[response];
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     auto fn = std::move(p->answer);
                     delete p;
                     fn(label);
                   }),
                   pending);
  gtk_widget_show(dlg);
}

std::expected<void, std::string> Application::open_window(host::WindowSpec spec) {
  if (spec.label.empty() || find(spec.label)) return std::unexpected("a window labelled " + spec.label + " exists");
  if (!remote_context_) {
    remote_context_ = webkit_web_context_new_ephemeral();
    if (automation_) webkit_web_context_set_automation_allowed(remote_context_, FALSE);
  }
  WindowParts parts;
  parts.label = spec.label;
  parts.title = spec.title;
  parts.width = spec.width;
  parts.height = spec.height;
  parts.context = remote_context_;
  std::vector<std::string> scripts;
  if (!spec.init_script.empty()) scripts.push_back(spec.init_script);
  parts.content = user_content(scripts, nullptr);
  parts.kind = WindowParts::Kind::Remote;
  parts.on_navigation = std::move(spec.on_navigation);
  parts.on_new_window = std::move(spec.on_new_window);
  Window& w = add_window(std::move(parts));
  webkit_web_view_load_uri(w.view, spec.url.c_str());
  return {};
}

GRef<WebKitUserContentManager> Application::user_content(const std::vector<std::string>& scripts,
                                                         const char* const* allow) {
  auto ucm = adopt(webkit_user_content_manager_new());
  for (const auto& source : scripts) {
    ScriptRef s(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(ucm.get(), s.get());
  }
  return ucm;
}

GRef<WebKitUserContentManager> Application::page_api_content() {
  std::string api(halvec_page_api_js, halvec_page_api_js_end);
  api += "(" + dump(token_) + ");\n";
  std::vector<std::string> scripts{std::move(api)};
  if (dialog_plugin_) scripts.emplace_back(halvec_page_dialog_js, halvec_page_dialog_js_end);
  auto ucm = user_content(scripts, kPageScripts);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), kMessageHandler, nullptr);
  g_signal_connect(ucm.get(), (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  return ucm;
}

Window& Application::add_window(WindowParts parts) {
  const bool own = parts.kind == WindowParts::Kind::Own;
  Window& w = windows_[parts.label];
  w.label = parts.label;
  w.page_api = parts.page_api;
  w.loaded = !own;  // a remote page runs no queued scripts
  w.on_navigation = std::move(parts.on_navigation);
  w.on_new_window = std::move(parts.on_new_window);
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context, "user-content-manager",
                                        parts.content.get(), "is-controlled-by-automation",
                                        own && automation_ ? TRUE : FALSE, nullptr));
  parts.content.reset();
  if (own) {
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(w.view), TRUE);
    webkit_web_view_set_background_color(w.view, &parts.background);
  }
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  if (own) {
    g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), this);
    // Under automation, the driver ending its session closes the view: the program ends with it.
    if (automation_ && w.page_api)
      g_signal_connect(w.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         static_cast<Application*>(self)->exit(0);
                       }),
                       this);
    g_signal_connect_swapped(webkit_web_view_get_inspector(w.view), "closed",
                             G_CALLBACK(+[](Window* win) { win->devtools_open = false; }), &w);
  }

  w.gtk = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.gtk), text::display_cut(parts.title, text::kTitleChars).c_str());
  gtk_window_set_default_size(GTK_WINDOW(w.gtk), parts.width, parts.height);
  g_object_set_data_full(G_OBJECT(w.gtk), "halvec-label", g_strdup(parts.label.c_str()), g_free);
  g_signal_connect(w.gtk, "delete-event", G_CALLBACK(on_delete), this);
  if (!own)
    g_signal_connect(w.gtk, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                       auto* app = static_cast<Application*>(self);
                       const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "halvec-label"));
                       if (label && std::string_view(label) != "main") app->windows_.erase(label);
                     }),
                     this);
  gtk_container_add(GTK_CONTAINER(w.gtk), GTK_WIDGET(w.view));
  gtk_widget_show_all(w.gtk);
  return w;
}

std::expected<void, std::string> Application::open_url(const std::string& url) {
  std::string uri = url;
  if (g_path_is_absolute(url.c_str())) {
    gchar* u = g_filename_to_uri(url.c_str(), nullptr, nullptr);
    if (u) uri = u;
    g_free(u);
  }
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    std::string text = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    return std::unexpected("open " + url + ": " + text);
  }
  return {};
}

}  // namespace

std::unique_ptr<app::Builder> make_builder(int argc, char** argv) {
  auto app = std::make_unique<Application>(argc, argv);
  // Native file dialogs, attached to window "main" while it exists.
  Application* raw = app.get();
  app->states().manage<dialog::Provider>(std::make_shared<GtkDialogProvider>([raw]() -> GtkWindow* {
    GtkWidget* w = raw->main_widget();
    return w ? GTK_WINDOW(w) : nullptr;
  }));
  return app;
}

}  // namespace desktop
