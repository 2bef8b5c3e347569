/*
 * Serves page files by key, trying a folder on disk first when one is set and falling back to the
 * embedded provider. Copies of a UiAssets share one Cell, so a root set or a file kept through one
 * copy is seen by the others. lookup_page turns a request path into several candidate keys and
 * asks get for them in turn until one answers.
 */
#include "ui_assets.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace ui_assets {

// The set-once disk page root, shared by copies of the provider.
struct UiAssets::Cell {
  std::once_flag once;
  std::optional<std::filesystem::path> root;
  // Guards kept and kept_bytes. root is read without it, so set_disk_root has to finish before
  // other threads use the object.
  std::mutex kept_mutex;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> kept;
  size_t kept_bytes = 0;
};

UiAssets::UiAssets(Provider embedded) : embedded_(std::move(embedded)), cell_(std::make_shared<Cell>()) {}

void UiAssets::set_disk_root(const std::filesystem::path& root) {
  std::call_once(cell_->once, [&] { cell_->root = root; });
}

std::optional<std::filesystem::path> UiAssets::disk_root() const { return cell_->root; }

namespace {
// A relative path of plain names only: no root, no "." or ".." component.
bool plain_relative(const std::filesystem::path& p) {
  // Joining a rooted path with operator/ would drop the disk root in get, so such a path is
  // refused here.
  if (p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p) {
    auto s = part.native();
    if (s.empty() || s == "." || s == "..") return false;
  }
  return true;
}

std::optional<std::string> read_whole(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}
}  // namespace

std::optional<std::string> UiAssets::get(std::string_view key) const {
  auto embedded = [&]() -> std::optional<std::string> { return embedded_ ? embedded_(key) : std::nullopt; };
  const auto& root = cell_->root;
  if (!root) return embedded();
  std::string_view rest = key;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return embedded();
  std::filesystem::path rel{std::string(rest)};
  if (!plain_relative(rel)) return embedded();
  if (auto data = read_whole(*root / rel)) return data;
  return embedded();
}

std::shared_ptr<const std::string> UiAssets::kept(const std::string& key,
                                                  const std::function<std::optional<std::string>()>& read) const {
  auto fresh = [&]() -> std::shared_ptr<const std::string> {
    auto bytes = read();
    return bytes ? std::make_shared<const std::string>(std::move(*bytes)) : nullptr;
  };
  if (cell_->root) return fresh();
  {
    // Held for the search alone: read() runs unlocked, so two threads may read the same new file
    // at once.
    std::lock_guard lock(cell_->kept_mutex);
    if (auto it = cell_->kept.find(key); it != cell_->kept.end()) return it->second;
  }
  auto bytes = fresh();
  if (!bytes) return bytes;
  std::lock_guard lock(cell_->kept_mutex);
  // emplace fails when another thread stored the key first, so its size is not counted twice. Past
  // the limit the bytes are still returned, just not stored.
  if (cell_->kept_bytes + bytes->size() <= kKeptBytes && cell_->kept.emplace(key, bytes).second)
    cell_->kept_bytes += bytes->size();
  return bytes;
}

std::optional<std::string> lookup_page(const UiAssets& assets, std::string_view path) {
  std::string p(path);
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) p = "index.html";
  // Keys carry a leading "/"; a path given without one is looked up with it.
  auto key = [](const std::string& s) { return s.starts_with('/') ? s : "/" + s; };
  // For "/docs/" the keys are /docs, /docs.html and /docs/index.html, then /index.html below.
  for (const std::string& candidate : {p, p + ".html", p + "/index.html"})
    if (auto data = assets.get(key(candidate))) return data;
  return assets.get("/index.html");
}

}  // namespace ui_assets
