// Guards of window "main": the close confirmation, the title the page sets, and the navigation rules.
#pragma once
#include "host.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace window_guards {

// A close request of a window: true when it was prevented (window "main": always, and the confirmation
// "Are you sure?" with "Yes" and "Cancel" shows unless one is showing already).
bool handle_close_request(host::Host& host, const std::string& window);
// The confirmation's answer: "Yes" ends the program with status 0; anything else keeps the window.
void confirm_close_callback(host::Host& host, const std::optional<std::string>& answer);
// True while the close confirmation shows.
bool close_dialog_open();

std::expected<void, std::string> set_main_window_title(host::Host& host, const std::string& title);

// The navigation filter of every window: refuses "file" URLs (with a warning), allows every other scheme.
bool block_file_navigation(std::string_view url);

// Where a navigation of window "main" may go: the program's origin (and about:, data:, blob: frames) stay;
// http, https, mailto and tel go to the system's handler; everything else is refused.
enum class MainNavigation { Allow, External, Refuse };
MainNavigation classify_main_navigation(std::string_view url);

}  // namespace window_guards
