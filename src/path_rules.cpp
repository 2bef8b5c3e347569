/*
 * Turns path texts from the page into file-system paths and reads what they name. resolve sends a
 * text either through unchanged, when is_absolute accepts it, or to resolve_data_path, which
 * confines it to the data root twice: by its normalised names, then by where its links lead. The
 * asset readers go the other way, cutting a path down to its name under the html root and looking
 * that up on disk or in the assets. No state is kept here, but several answers depend on what the
 * disk holds at the moment of the call.
 */
#include "path_rules.h"

#include "text.h"

#include "file_io.h"
#include "log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace path_rules {

namespace {

constexpr std::string_view kFsOps = "halvec_manager_lib::fs_ops";

// Length of the valid UTF-8 sequence at s[i], or the length of the maximal invalid prefix negated.
int utf8_seq(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  int n;
  // lo and hi bound the second byte only. They narrow after E0 and F0 to refuse overlong forms,
  // after ED to refuse surrogates, and after F4 to refuse values above U+10FFFF.
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else return -1;
  // For E2 82 41 the loop accepts 82, stops at 41 with k = 2 and returns -2, so a caller that
  // skips the bad prefix reads 41 afresh as "A".
  for (int k = 1; k < n; ++k) {
    if (i + k >= s.size()) return -k;
    auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return -k;
  }
  return n;
}

// C calls such as lstat read a path only up to its first NUL, so such a text would name a
// different file than it shows.
std::string nul_error(std::string_view text) { return "path contains a NUL byte: " + quoted(text); }

// Where an absolute path leads: every link on the way is followed, dangling ones included, up to the first name
// that does not exist (the rest is taken as written). Any other lookup error (a loop, a name too long, no
// permission) is an error.
std::expected<fs::path, std::string> physical_path(const fs::path& p) {
  // Counts links over the whole walk, so two links pointing at each other end in an ELOOP error
  // instead of an endless loop.
  constexpr int kMaxLinks = 40;
  std::vector<std::string> todo;  // names still to walk, the next one last
  for (const auto& part : p)
    if (part != "/" && !part.empty()) todo.push_back(part.native());
  std::reverse(todo.begin(), todo.end());
  fs::path at = "/";
  int links = 0;
  bool missing = false;  // past the first name that does not exist: the rest is lexical
  while (!todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // at has its links already resolved, so ".." leaves the link's target, not the folder
      // holding the link. The parent of "/" is "/" itself.
      at = at.parent_path();
      continue;
    }
    fs::path next = at / name;
    if (missing) {
      at = next;
      continue;
    }
    struct stat st;
    if (::lstat(next.c_str(), &st) != 0) {
      // Nothing exists below a missing name or a file: no link there can lead anywhere.
      if (errno != ENOENT && errno != ENOTDIR)
        return std::unexpected(fmt::format("{}: {}", path_text(next), std::strerror(errno)));
      missing = true;
      at = next;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    if (++links > kMaxLinks) return std::unexpected(fmt::format("{}: {}", path_text(next), std::strerror(ELOOP)));
    std::error_code ec;
    fs::path target = fs::read_symlink(next, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", path_text(next), ec.message()));
    // A relative target continues from at, which is still the folder holding the link; an absolute
    // one starts again from the root.
    if (target.is_absolute()) at = "/";
    std::vector<std::string> names;
    for (const auto& part : target)
      if (part != "/" && !part.empty()) names.push_back(part.native());
    for (auto it = names.rbegin(); it != names.rend(); ++it) todo.push_back(*it);
  }
  return at;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    int n = utf8_seq(s, i);
    if (n < 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  if (valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size();) {
    int n = utf8_seq(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // One U+FFFD stands for a whole invalid prefix: "a", E2 82, "z" becomes "a", one mark, "z".
      out.append("\xEF\xBF\xBD");
      i += static_cast<size_t>(-n);
    }
  }
  return out;
}

std::string path_text(const fs::path& p) { return to_valid_utf8(p.native()); }

std::string quoted(std::string_view s) { return text::quoted(s); }

// Works on names alone, so ".." after a link removes the link's own name. "/a/./b/../c/" gives
// "/a/c". A ".." with no name left to remove is dropped: "/../a" gives "/a" and "../a" gives "a".
fs::path normalize_path(const fs::path& p) {
  fs::path out;
  int names = 0;  // names in out that ".." may remove
  for (const auto& part : p) {
    const auto& s = part.native();
    if (s.empty() || s == ".") continue;
    if (s == "/") {
      out /= "/";
      continue;
    }
    if (s == "..") {
      if (names > 0) {
        out = out.parent_path();
        --names;
      }
      continue;
    }
    out /= part;
    ++names;
  }
  return out;
}

// Compares whole components, so "/data2/x" is not within "/data", while "/data" is within itself.
// Neither path is normalised here; callers do that first, as a ".." would count as an ordinary
// name.
bool is_within(const fs::path& p, const fs::path& root) {
  auto it = p.begin();
  for (const auto& r : root) {
    // A trailing "/" in root yields an empty last component, which must not demand a match in p.
    if (r.empty()) continue;
    while (it != p.end() && it->empty()) ++it;
    if (it == p.end() || *it != r) return false;
    ++it;
  }
  return true;
}

bool is_absolute(const paths::Roots& roots, const ui_assets::UiAssets& assets, std::string_view text) {
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) return false;
  auto rest = text.substr(text.find_first_not_of('/') == std::string_view::npos ? text.size()
                                                                                 : text.find_first_not_of('/'));
  auto first = rest.substr(0, rest.find('/'));
  // A text of slashes only has no first name. "." and ".." exist in the root folder too and would
  // otherwise pass the lookup below.
  if (first.empty() || first == "." || first == "..") return false;
  struct stat st;
  if (::lstat(("/" + std::string(first)).c_str(), &st) != 0) return false;
  // The page's folder wins a clash: if both /img and html/img exist, "/img/a.png" is a page path
  // and not an absolute one.
  if (::lstat((roots.html / std::string(first)).c_str(), &st) == 0) return false;
  if (assets.get("/" + std::string(rest))) return false;
  return true;
}

std::expected<fs::path, std::string> resolve_data_path(const paths::Roots& roots, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(nul_error(text));
  std::string rest(text);
  for (auto& c : rest)
    if (c == '\\') c = '/';
  // Joining a text that still began with "/" would replace roots.html instead of extending it.
  rest.erase(0, rest.find_first_not_of('/') == std::string::npos ? rest.size() : rest.find_first_not_of('/'));
  // With html at /app/data/html, "../project/a.json" becomes /app/data/project/a.json and passes
  // the check below, while "../../x" becomes /app/x and is refused.
  fs::path joined = normalize_path(roots.html / rest);
  if (is_within(joined, normalize_path(roots.data))) {
    // The text stays inside; so must the place its links lead to, and a name that cannot be looked up is no
    // proof that it does.
    auto real = physical_path(fs::absolute(joined));
    if (!real) return std::unexpected(fmt::format("path escapes data root: {} -> {}", quoted(text), real.error()));
    // The root's links are resolved as well; otherwise a data folder reached through a link would
    // never match the resolved path.
    auto real_root = physical_path(fs::absolute(normalize_path(roots.data)));
    if (!real_root) return std::unexpected(fmt::format("path escapes data root: {} -> {}", quoted(text), real_root.error()));
    // The answer is the path as joined, with its links unresolved, so it still compares by name
    // with the other roots.
    if (is_within(*real, *real_root)) return joined;
    return std::unexpected(fmt::format("path escapes data root: {} -> {}", quoted(text), path_text(*real)));
  }
  return std::unexpected(fmt::format("path escapes data root: {} -> {}", quoted(text), path_text(joined)));
}

std::expected<fs::path, std::string> resolve(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                             std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(nul_error(text));
  if (is_absolute(roots, assets, text)) return fs::path(std::string(text));
  return resolve_data_path(roots, text);
}

std::expected<fs::path, std::string> verbatim(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::unexpected(nul_error(text));
  return fs::path(std::string(text));
}

std::optional<std::string> html_relative_path(const paths::Roots& roots, const fs::path& p) {
  fs::path np = normalize_path(p), html = normalize_path(roots.html);
  if (!is_within(np, html)) return std::nullopt;
  // Steps past as many names as html has, which is_within has just matched; what remains is the
  // asset name. The html root itself gives an empty name, not nothing.
  auto it = np.begin();
  for (const auto& r : html)
    if (!r.empty()) ++it;
  std::string name;
  for (; it != np.end(); ++it) {
    if (it->empty()) continue;
    if (!name.empty()) name += '/';
    name += it->native();
  }
  for (auto& c : name)
    if (c == '\\') c = '/';
  while (name.starts_with("./")) name.erase(0, 2);
  return name;
}

std::optional<std::string> read_page_asset(const ui_assets::UiAssets& assets, std::string_view name) {
  // The lookup answers the index page for a name it does not know, so an answer equal to it is no asset;
  // the name is tried as given and with a leading "/".
  std::optional<std::string> index;
  // For index.html itself there is nothing to compare with, or the index page would be taken for a
  // missing asset.
  if (name != "index.html") index = ui_assets::lookup_page(assets, "index.html");
  for (const std::string& key : {std::string(name), "/" + std::string(name)}) {
    auto found = ui_assets::lookup_page(assets, key);
    if (found && !(index && *index == *found)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> read_asset_or_file(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                              const fs::path& p) {
  // A path outside the html root is refused in both modes, even if the file exists on disk.
  auto name = html_relative_path(roots, p);
  if (!name) return std::nullopt;
  if (roots.ui_on_disk) {
    auto bytes = file_io::read_bytes(p);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }
  return read_page_asset(assets, *name);
}

std::shared_ptr<const std::string> read_asset_kept(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                                   const fs::path& p) {
  // Disk files are read anew on each call, so edits show at once; only embedded assets go through
  // the kept copy.
  if (roots.ui_on_disk) {
    auto bytes = read_asset_or_file(roots, assets, p);
    return bytes ? std::make_shared<const std::string>(std::move(*bytes)) : nullptr;
  }
  auto name = html_relative_path(roots, p);
  if (!name) return nullptr;
  // The loader refers to name and assets by reference, so it must not be run after this call
  // returns.
  return assets.kept(*name, [&] { return read_page_asset(assets, *name); });
}

std::expected<nlohmann::json, std::string> read_text_file(std::string_view label, const fs::path& p) {
  auto bytes = file_io::read_bytes(p);
  if (!bytes) {
    // A missing file and an empty one give the caller the same "".
    if (bytes.error() == std::errc::no_such_file_or_directory) {
      zlog::debug(kFsOps, "{} {}: not found, returning empty (Qt-compatible)", label, path_text(p));
      return nlohmann::json("");
    }
    return std::unexpected(fmt::format("{} {}: {}", label, path_text(p), bytes.error().message()));
  }
  // nlohmann::json stores any bytes but by default throws when invalid UTF-8 is written out, so it
  // is refused here, where the path can still be named.
  if (!valid_utf8(*bytes))
    return std::unexpected(fmt::format("{} {}: stream did not contain valid UTF-8", label, path_text(p)));
  return nlohmann::json(std::move(*bytes));
}

}  // namespace path_rules
