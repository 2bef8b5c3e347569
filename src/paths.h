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
