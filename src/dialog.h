// The native file dialogs of the page: open, save, folder, read-any-file and image selection. The dialog
// itself comes from a `dialog::Provider` (GTK in the desktop layer, a fake in tests), managed in States.
#pragma once
#include "commands.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialog {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without "*.", never empty
  bool operator==(const DialogFilter&) const = default;
};

enum class Kind { OpenFile, SaveFile, PickFolder };

struct Request {
  Kind kind = Kind::OpenFile;
  std::string title;
  std::optional<std::filesystem::path> start_dir;
  std::optional<std::string> default_name;  // save dialogs only
  std::vector<DialogFilter> filters;        // empty: all files
};

// The chosen path, or none when the user cancelled.
using Outcome = std::optional<std::filesystem::path>;

class Provider {
 public:
  virtual ~Provider() = default;
  // Shows the dialog without blocking the caller; calls done at most once, from any thread. Dropping done
  // uncalled counts as a dialog that ended without an answer.
  virtual void show(Request request, std::function<void(Outcome)> done) = 0;
};

// "Name (*.a *.b);;Other (*.c)" to filters, pieces without a usable extension dropped.
std::vector<DialogFilter> parse_dialog_filters(std::string_view text);
// The file pattern of an extension that matches it in any ASCII case: "json" gives "*.[jJ][sS][oO][nN]".
std::string case_blind_pattern(std::string_view extension);
// path itself when it is a folder, else its parent when that is a folder, else none.
std::optional<std::filesystem::path> dialog_start_dir(std::string_view path);

// Commands "dialog_open_file", "dialog_save_file", "dialog_select_folder", "dialog_read_any_file" and
// "dialog_select_image"; they use the Provider managed in States (and paths::Roots for images).
void register_commands(commands::CommandTable& table);

}  // namespace dialog
