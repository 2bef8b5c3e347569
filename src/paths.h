// The program's folders, resolved once at setup and read-only afterwards.
#pragma once
#include <filesystem>
#include <optional>

namespace paths {

struct Roots {
  std::filesystem::path app;        // parent of data (or data itself)
  std::filesystem::path data;       // the only folder relative bridge paths resolve under
  std::filesystem::path html;       // data / "html"
  std::filesystem::path storage;    // per-user settings and custom icons
  std::filesystem::path temp;       // private per-user temporary folder
  std::optional<std::filesystem::path> downloads;  // Downloads, else Documents, else absent
  bool ui_on_disk = false;          // html / "index.html" is a regular file
};

}  // namespace paths

#include "ui_assets.h"

#include <string>

namespace paths {

// Finds the folders; never fails, every rule has a fallback.
Roots resolve_roots();

// The folder for saved downloads: the user's Downloads, else Documents, else "Downloads" in the home folder
// (a desktop without XDG user folders); absent only without a home.
std::optional<std::filesystem::path> downloads_folder(std::optional<std::filesystem::path> downloads,
                                                      std::optional<std::filesystem::path> documents,
                                                      const char* home);
// The setup hook's work: resolves the roots, sets the disk page root of assets when the page is on disk,
// creates the folder skeleton, fixes the skin, seeds the project assets on first run and the storage
// scaffold. Failures are logged and skipped.
Roots setup_app(ui_assets::UiAssets& assets);
// The skin name fixed by setup_app ("halvec" until then or by default).
std::string skin_name();

// The program's identifier: the folder name under the XDG folders.
inline constexpr const char* kAppId = "com.halvec.manager";

// Writes the built-in seed tree under assets, "icons/x" going to "icons/{skin}/x"; failures are logged.
void seed_project_assets(const std::filesystem::path& assets, const std::string& skin);
// The private per-user temporary folder: $XDG_RUNTIME_DIR/com.halvec.manager, else a 0700 folder of the
// user's own in the system's temporary folder (never a link); created when missing.
std::filesystem::path private_temp_dir();

}  // namespace paths
