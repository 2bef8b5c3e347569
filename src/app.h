// The application framework as the shell assembles it: a builder that takes plugins, managed state, handlers
// and hooks in the order of start-up, then builds the windows of the context and runs the event loop.
// The desktop layer implements it (desktop::make_builder); src/lib.cpp drives it.
#pragma once
#include "commands.h"
#include "host.h"
#include "state.h"
#include "sync_scheme.h"
#include "ui_assets.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";  // below the page origin
  std::string title;
  int width = 800, height = 600;    // inner size, logical pixels
  uint8_t background[4] = {255, 255, 255, 255};  // painted before the first paint
  bool file_drop = true;            // native drag and drop of files
};

// The application context: identity, windows and the embedded asset provider.
struct Context {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string description;
  std::vector<WindowConfig> windows;
  ui_assets::Provider assets;
};

using SecondInstance = std::function<void(std::vector<std::string> args, std::string cwd)>;
// True allows the navigation of that window to url.
using NavigationFilter = std::function<bool(const std::string& window, const std::string& url)>;
// Called for a close request of a window; true prevents the close.
using CloseRequest = std::function<bool(const std::string& window)>;
using SetupHook = std::function<std::expected<void, std::string>(host::Host&)>;
using SchemeHandler =
    std::function<sync_scheme::HttpReply(std::string_view method, std::string_view path, std::string_view body)>;
// False when the name is no command: the layer then rejects with "Command {} not found".
using InvokeHandler = std::function<bool(commands::Invocation call, commands::Answer answer)>;

class Builder {
 public:
  virtual ~Builder() = default;
  // When another instance of identifier runs, hands it this process's arguments and working folder (at most
  // 10 s) and ends this process with status 0; otherwise the callback gets later launches.
  virtual void plugin_single_instance(const std::string& identifier, SecondInstance callback) = 0;
  // Native message dialogs for the page (its alert goes to one).
  virtual void plugin_dialog() = 0;
  // Links opened in a new window with http, https, mailto or tel go to the system's handler.
  virtual void plugin_opener() = 0;
  virtual void plugin_navigation_guard(NavigationFilter filter) = 0;
  virtual States& states() = 0;
  virtual void on_close_request(CloseRequest handler) = 0;
  virtual void setup(SetupHook hook) = 0;
  // A scheme of window "main" only (the page origin's CORS headers are added by the layer).
  virtual void register_uri_scheme(const std::string& scheme, SchemeHandler handler) = 0;
  virtual void invoke_handler(InvokeHandler handler) = 0;
  // Creates the windows of the context.
  virtual std::expected<void, std::string> build(Context context, std::shared_ptr<ui_assets::UiAssets> assets) = 0;
  // Runs the setup hook, loads the pages and runs the event loop; answers the exit status.
  virtual int run() = 0;
  virtual host::Host& host() = 0;
};

using BuilderFactory = std::function<std::unique_ptr<Builder>(int argc, char** argv)>;

}  // namespace app
