#include "window_guards.h"

#include "asset_serve.h"
#include "log.h"

#include <algorithm>
#include <atomic>

namespace window_guards {
namespace {
std::atomic<bool> g_close_dialog_open{false};

std::string scheme_of(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string s(url.substr(0, colon));
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

bool handle_close_request(host::Host& host, const std::string& window) {
  if (window != "main") return false;
  if (g_close_dialog_open.exchange(true)) return true;
  host::MessageDialog d;
  d.title = "Halvec Manager";
  d.message = "Are you sure?";
  d.kind = "warning";
  d.buttons = {"Yes", "Cancel"};
  d.parent = "main";
  host.message_dialog(std::move(d), [&host](std::optional<std::string> answer) { confirm_close_callback(host, answer); });
  return true;
}

void confirm_close_callback(host::Host& host, const std::optional<std::string>& answer) {
  g_close_dialog_open.store(false);
  if (answer && *answer == "Yes") {
    zlog::info("halvec_manager_lib::misc", "main window closed by the user");
    host.exit(0);
  }
}

bool close_dialog_open() { return g_close_dialog_open.load(); }

std::expected<void, std::string> set_main_window_title(host::Host& host, const std::string& title) {
  if (!host.has_window("main")) return std::unexpected(std::string("main window is gone"));
  return host.set_title("main", title);
}

bool block_file_navigation(std::string_view url) {
  if (scheme_of(url) == "file") {
    zlog::warn("halvec_manager_lib", "navigation to {} blocked", url);
    return false;
  }
  return true;
}

MainNavigation classify_main_navigation(std::string_view url) {
  std::string origin(asset_serve::kPageUrl);
  if (url.starts_with(origin) || url == asset_serve::kPageOrigin) return MainNavigation::Allow;
  std::string s = scheme_of(url);
  if (s == "about" || s == "data" || s == "blob") return MainNavigation::Allow;
  if (s == "http" || s == "https" || s == "mailto" || s == "tel") return MainNavigation::External;
  return MainNavigation::Refuse;
}

}  // namespace window_guards
