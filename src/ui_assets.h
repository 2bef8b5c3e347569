// The page's asset provider: a file in the disk page folder wins over the embedded one.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui_assets {

// The embedded table's get: the whole file for an asset key ("/index.html"), or nothing.
using Provider = std::function<std::optional<std::string>(std::string_view key)>;

class UiAssets {
 public:
  explicit UiAssets(Provider embedded);
  // Sets the disk page root once; a second call is ignored.
  void set_disk_root(const std::filesystem::path& root);
  std::optional<std::filesystem::path> disk_root() const;
  // The file for an asset key: from the disk root when set and readable, else embedded.
  std::optional<std::string> get(std::string_view key) const;
  // For files read again and again (the copies of the built-in icon sheets): read()'s answer for the key,
  // kept after the first call (up to kKeptBytes in all) while no disk root is set, since the embedded table
  // does not change while the program runs. A missing file (nothing) is never kept.
  std::shared_ptr<const std::string> kept(const std::string& key,
                                          const std::function<std::optional<std::string>()>& read) const;
  static constexpr size_t kKeptBytes = 32u << 20;

 private:
  Provider embedded_;
  struct Cell;
  std::shared_ptr<Cell> cell_;
};

// The page-asset lookup: the path, path + ".html", path + "/index.html", then "index.html";
// a trailing "/" is removed first and an empty path means "index.html".
std::optional<std::string> lookup_page(const UiAssets& assets, std::string_view path);

}  // namespace ui_assets
