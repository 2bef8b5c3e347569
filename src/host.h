// What the program's modules may ask of the desktop (windows, events, dialogs, exit), in plain C++.
// The desktop layer implements it over GTK and WebKitGTK; tests implement it with fakes.
#pragma once
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

using json = nlohmann::json;

// A per-call channel to the page: each message is delivered in order to the page's callback.
// A send after the page has gone is dropped.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(const json& message) = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

struct MessageDialog {
  std::string title;
  std::string message;
  std::string kind = "info";                // "info", "warning", "error"
  std::vector<std::string> buttons;         // labels; empty means one "OK"
  std::optional<std::string> parent;        // window label
};

class Host {
 public:
  virtual ~Host() = default;
  // Events to every window that listens, or to one window.
  virtual void emit(const std::string& event, const json& payload) = 0;
  virtual void emit_to(const std::string& window, const std::string& event, const json& payload) = 0;
  // Orderly exit of the event loop with a status; safe from any thread.
  virtual void exit(int status) = 0;
  // Runs fn on the main thread (the GTK loop); safe from any thread.
  virtual void on_main(std::function<void()> fn) = 0;
  // Shows a message dialog; answer gets the chosen button's label, or nullopt when closed without one.
  // Called on the main thread; the answer may come on any thread.
  virtual void message_dialog(MessageDialog dialog, std::function<void(std::optional<std::string>)> answer) {
    answer(std::nullopt);
  }
  // Opens a URL or a folder with the system's default handler.
  virtual std::expected<void, std::string> open_url(const std::string& url) {
    return std::unexpected("open " + url + ": no opener");
  }
  virtual std::expected<void, std::string> set_title(const std::string& window, const std::string& title) {
    return std::unexpected(std::string("main window is gone"));
  }
  // Whether a window with that label exists.
  virtual bool has_window(const std::string& window) { return false; }
  // Restores the window when minimised and gives it the focus; failures are ignored.
  virtual void present(const std::string& window) {}
  // Runs a script in the window's page once its page has loaded; an error when it cannot be queued.
  virtual std::expected<void, std::string> eval(const std::string& window, const std::string& script) {
    return std::unexpected("no window " + window);
  }
  // Opens the window's developer tools, or closes them when they are open.
  virtual std::expected<void, std::string> toggle_devtools(const std::string& window) {
    return std::unexpected(std::string("the calling web view is not a window's web view"));
  }
};

}  // namespace host
