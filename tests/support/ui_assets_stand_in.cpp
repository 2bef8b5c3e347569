// A minimal asset provider for the host tests until the desktop shell's one is on this branch.
#include "ui_assets.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace ui_assets {

struct UiAssets::Cell {
  std::once_flag once;
  std::optional<std::filesystem::path> root;
};

UiAssets::UiAssets(Provider embedded) : embedded_(std::move(embedded)), cell_(std::make_shared<Cell>()) {}

void UiAssets::set_disk_root(const std::filesystem::path& root) {
  std::call_once(cell_->once, [&] { cell_->root = root; });
}

std::optional<std::filesystem::path> UiAssets::disk_root() const { return cell_->root; }

std::optional<std::string> UiAssets::get(std::string_view key) const {
  if (cell_->root) {
    std::string rel(key);
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    std::ifstream in(*cell_->root / rel, std::ios::binary);
    if (in && !std::filesystem::is_directory(*cell_->root / rel)) {
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
  }
  return embedded_ ? embedded_(key) : std::nullopt;
}

std::optional<std::string> lookup_page(const UiAssets& assets, std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (!p.starts_with("/")) p.insert(0, "/");
  if (p == "/") return assets.get("/index.html");
  for (auto candidate : {p, p + ".html", p + "/index.html"})
    if (auto v = assets.get(candidate)) return v;
  return assets.get("/index.html");
}

}  // namespace ui_assets
