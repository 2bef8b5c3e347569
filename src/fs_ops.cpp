/*
 * Turns named operations from the page into work on the file system. register_bridge_ops puts each
 * operation in the table, mostly through op_of, which checks the JSON arguments and hands plain
 * strings to the body. A body first turns its text into a path, either with resolved (page paths,
 * judged against the roots) or with path_rules::verbatim (absolute texts), then reads, writes,
 * lists or removes. An unexpected result carries an error text, but some failures are ordinary
 * values: a failed copy can answer false and an unreadable folder lists as "[]". Writes go through
 * file_io's atomic functions, and nothing is remembered between calls.
 */
#include "fs_ops.h"

#include "codec.h"
#include "file_io.h"
#include "log.h"
#include "path_rules.h"
#include "text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace fs_ops {

namespace {

namespace fs = std::filesystem;
using path_rules::path_text;
using Value = std::expected<json, std::string>;

constexpr std::string_view kTarget = "halvec_manager_lib::fs_ops";

std::string reason(const std::error_code& e) { return e.message(); }

// Drops any error on purpose: the callers write into the folder next, and a folder that could not
// be made shows up there as the write's or copy's failure. A bare file name has no parent and
// needs no step.
void make_parents(const fs::path& p) {
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
}

// Arguments 0..n-1 as strings, read in order so the first missing one is reported.
template <size_t N>
std::expected<std::array<std::string, N>, std::string> string_args(const json& args, std::string_view op) {
  std::array<std::string, N> out;
  for (size_t i = 0; i < N; ++i) {
    auto a = bridge::string_arg(args, i, op);
    if (!a) return std::unexpected(a.error());
    out[i] = std::move(*a);
  }
  return out;
}

// The value of one hex digit, or -1 for any other byte; 'b' gives 1 + 10 = 11. hex_decode tests
// for -1 before it does arithmetic with the result.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Shows the character at byte i in single quotes for hex_decode's error text. decode_utf8 also
// sets n, the length in bytes.
std::string char_literal(std::string_view s, size_t i) {
  size_t n;
  // A genuine U+FFFD in the text takes three bytes, so the replacement value together with a
  // length of one means a malformed byte.
  bool invalid = text::decode_utf8(s, i, n) == 0xFFFD && n == 1;
  std::string ch = invalid ? "\xEF\xBF\xBD" : std::string(s.substr(i, n));
  if (ch == "'") return "'\\''";
  if (ch == "\\") return "'\\\\'";
  auto q = path_rules::quoted(ch);  // escapes control characters the same way
  // Inside single quotes a double quote needs no backslash, so the escaped form that quoted gives
  // is replaced by the plain one.
  if (q == "\"\\\"\"") return "'\"'";
  // Swaps the outer double quotes for single ones: "x" with its quotes is three characters, and
  // substr(1, 1) keeps the x.
  return "'" + q.substr(1, q.size() - 2) + "'";
}

// ---- ops ----

Value read_absolute(const paths::Roots& roots, const ui_assets::UiAssets& assets, const fs::path& p,
                    std::string_view label) {
  // Assets are asked first and the plain file read is the fallback. The bytes are made valid UTF-8
  // because nlohmann's dump throws on an invalid string by default.
  if (auto bytes = path_rules::read_asset_or_file(roots, assets, p)) return json(path_rules::to_valid_utf8(*bytes));
  return path_rules::read_text_file(label, p);
}

// Takes the same steps as write_bytes_creating_dirs, but its error text begins with the
// operation's own name.
Value write_file_absolute(std::string_view text, std::string_view content) {
  auto p = path_rules::verbatim(text);
  if (!p) return std::unexpected(p.error());
  make_parents(*p);
  if (auto w = file_io::write_atomic(*p, content); !w)
    return std::unexpected(fmt::format("writeFileAbsolute {}: {}", text, reason(w.error())));
  return true;
}

// Blanks are trimmed before decoding, since one stray space would make the length odd: " 4a" has
// three characters. Positions in a decode error therefore count from the trimmed text. Nothing is
// written unless the whole text decodes.
Value write_hex(std::string_view text, std::string_view hex) {
  auto bytes = hex_decode(text::trim_space(hex));
  if (!bytes) return std::unexpected(fmt::format("hex decode for {}: {}", text, bytes.error()));
  return write_bytes_creating_dirs(text, *bytes);
}

// unlink removes a symbolic link itself, not what it points to, and it fails for a folder or a
// missing file. shown is only for the message: deleteFile passes the resolved path,
// deleteAbsoluteFile the text as the page gave it.
Value unlink_file(const fs::path& p, std::string_view label, std::string_view shown) {
  if (::unlink(p.c_str()) != 0)
    return std::unexpected(fmt::format("{} {}: {}", label, shown, reason({errno, std::generic_category()})));
  return true;
}

Value create_folder(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) return std::unexpected(fmt::format("createFolder {}: {}", path_text(p), reason(ec)));
  // True is promised only when p really is a folder, whether new or already there. Should
  // something else hold the name without create_directories setting an error, this check reports
  // it.
  if (!fs::is_directory(p, ec))
    return std::unexpected(fmt::format("createFolder {}: {}", path_text(p),
                                       reason(std::make_error_code(std::errc::file_exists))));
  return true;
}

// Lists either the folders or everything else in one folder, not going deeper. The result is a
// JSON string that holds the text of an array, so the receiver has to parse it once more.
Value list_dir_entries(const fs::path& folder, bool want_folders) {
  struct Entry {
    std::string name;
    uint64_t size;
    bool is_dir;
  };
  std::vector<Entry> kept;
  DIR* dir = ::opendir(folder.c_str());
  // A missing or unreadable folder looks the same as an empty one to the caller.
  if (!dir) return json("[]");
  while (dirent* d = ::readdir(dir)) {
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Links are described as themselves: a link to a folder has no directory mode, so it appears
    // in fileList and not in folderList. An entry that vanished since readdir is skipped.
    if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir != want_folders) continue;
    // The repaired name can differ from the one on disk when that is not valid UTF-8. Folders
    // report size 0.
    kept.push_back({path_rules::to_valid_utf8(name), is_dir ? 0 : static_cast<uint64_t>(st.st_size), is_dir});
  }
  ::closedir(dir);
  // Compares bytes, not letters of a language, so "B.txt" (66) comes before "a.txt" (97). Names
  // that became equal through the repair keep the order in which readdir gave them.
  std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  // ordered_json keeps the keys as name, size, isDir; the plain json type would sort them by name.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& e : kept) out.push_back({{"name", e.name}, {"size", e.size}, {"isDir", e.is_dir}});
  return json(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Never replaces: an occupied destination gives false, and so does a failed copy, without a
// reason.
Value copy_relative(const fs::path& src, const fs::path& dest) {
  struct stat st;
  // lstat also sees a dangling link as occupying the name. A destination that appears after this
  // test is still kept, because copy_atomic is called with replace false.
  if (::lstat(dest.c_str(), &st) == 0) return false;
  make_parents(dest);
  return file_io::copy_atomic(src, dest, false).has_value();
}

// Answers the destination text on success, false when the write or copy fails, and the text
// "Source not found" when there is nothing to copy. Only a path text refused by verbatim is an
// error, so callers must compare the returned string and not just test for one.
Value copy_file_absolute(const paths::Roots& roots, const ui_assets::UiAssets& assets, std::string_view src_text,
                         std::string_view dest_text) {
  auto src = path_rules::verbatim(src_text);
  if (!src) return std::unexpected(src.error());
  auto dest = path_rules::verbatim(dest_text);
  if (!dest) return std::unexpected(dest.error());
  // Happens before the source is looked at, so new parent folders remain even when the source
  // turns out to be missing.
  make_parents(*dest);
  // A page asset (a built-in icon sheet, copied on every save after an open) is unpacked once.
  if (auto bytes = path_rules::read_asset_kept(roots, assets, *src)) {
    // A destination that already holds these bytes is left as it is (no rewrite, no sync to disk).
    if (auto held = file_io::read_bytes(*dest); held && *held == *bytes) return json(std::string(dest_text));
    if (file_io::write_atomic(*dest, *bytes)) return json(std::string(dest_text));
    return false;
  }
  std::error_code ec;
  // Follows links, so a link to a regular file is copied. A folder or a device as source ends in
  // "Source not found".
  if (fs::is_regular_file(*src, ec)) {
    if (file_io::copy_atomic(*src, *dest, true)) return json(std::string(dest_text));
    return false;
  }
  return json("Source not found");
}

// Hashes the file's content, read whole into memory. The path is taken verbatim, not resolved
// against the roots.
Value md5_file(std::string_view text) {
  auto p = path_rules::verbatim(text);
  if (!p) return std::unexpected(p.error());
  auto bytes = file_io::read_bytes(*p);
  if (!bytes) return std::unexpected(fmt::format("MD5 {}: {}", text, reason(bytes.error())));
  return json(codec::md5_hex(*bytes));
}

// Adapts an op body of N string arguments to the table's signature.
template <size_t N, class F>
bridge::Op op_of(std::string name, F body) {
  // The lambda owns name and body, since the table calls it long after op_of has returned. Only
  // the first N arguments are read, and the body runs only when all of them were accepted.
  return [name = std::move(name), body = std::move(body)](const json& args, const bridge::Env& env) -> Value {
    auto a = string_args<N>(args, name);
    if (!a) return std::unexpected(a.error());
    return body(*a, env);
  };
}

// A resolved path, or the escape error.
std::expected<fs::path, std::string> resolved(const bridge::Env& env, std::string_view text) {
  return path_rules::resolve(env.roots, env.assets, text);
}

}  // namespace

// Decodes all or nothing: "4a6F" gives 4*16+10 = 74 and 6*16+15 = 111, the text "Jo". Empty input
// gives an empty result. The length is tested first, so "4g1" is reported as odd and its g is not
// mentioned.
std::expected<std::string, std::string> hex_decode(std::string_view text) {
  if (text.size() % 2) return std::unexpected(std::string("Odd number of digits"));
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    // Both digits of a pair are checked before either is used, as a -1 would spoil the sum below.
    // The position is a byte offset from zero: "4g" reports 'g' at position 1.
    for (size_t k = i; k < i + 2; ++k)
      if (hex_value(static_cast<unsigned char>(text[k])) < 0)
        return std::unexpected(fmt::format("Invalid character {} at position {}", char_literal(text, k), k));
    out += static_cast<char>(hex_value(static_cast<unsigned char>(text[i])) * 16 +
                             hex_value(static_cast<unsigned char>(text[i + 1])));
  }
  return out;
}

namespace {
// The common end of write_file and write_data_file, which differ only in how they resolve the
// text. It takes the resolver's result as it is, so a path error passes through unchanged. Unlike
// make_parents, a folder that cannot be made is reported here, before any write is tried.
Value write_resolved(const std::expected<fs::path, std::string>& p, std::string_view content) {
  if (!p) return std::unexpected(p.error());
  if (p->has_parent_path()) {
    std::error_code ec;
    fs::create_directories(p->parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("mkdir {}: {}", path_text(p->parent_path()), reason(ec)));
  }
  if (auto w = file_io::write_atomic(*p, content); !w)
    return std::unexpected(fmt::format("writeFile {}: {}", path_text(*p), reason(w.error())));
  return true;
}
}  // namespace

std::expected<json, std::string> write_file(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                            std::string_view text, std::string_view content) {
  return write_resolved(path_rules::resolve(roots, assets, text), content);
}

std::expected<json, std::string> write_data_file(const paths::Roots& roots, std::string_view text,
                                                 std::string_view content) {
  return write_resolved(path_rules::resolve_data_path(roots, text), content);
}

// Also the last step of write_hex and write_base64_file, so a failed write there reads "write ..."
// and does not name the operation.
std::expected<json, std::string> write_bytes_creating_dirs(std::string_view text, std::string_view bytes) {
  auto p = path_rules::verbatim(text);
  if (!p) return std::unexpected(p.error());
  make_parents(*p);
  if (auto w = file_io::write_atomic(*p, bytes); !w)
    return std::unexpected(fmt::format("write {}: {}", text, reason(w.error())));
  return true;
}

std::expected<json, std::string> write_base64_file(std::string_view text, std::string_view data) {
  // Accepts a data URL or bare Base64. In "data:text/plain;base64,SGk=" the comma is at 22 and
  // "SGk=" decodes to "Hi". A comma is not in the Base64 alphabet, so the cut cannot fall inside
  // valid data; without one the whole text is decoded.
  auto comma = data.rfind(',');
  auto bytes = codec::base64_decode(text::trim_space(comma == std::string_view::npos ? data : data.substr(comma + 1)));
  if (!bytes) return std::unexpected(fmt::format("base64 decode for {}: {}", text, bytes.error()));
  return write_bytes_creating_dirs(text, *bytes);
}

namespace {

// What clearProject leaves in the project folder.
constexpr const char* kKeptAssets = "assets";
constexpr const char* kKeptPreferences = "config.json";

}  // namespace

// Removes entry by entry and leaves the folder itself in place. The two kept names are compared
// exactly and at the top level only: an "assets" inside another subfolder goes with that
// subfolder. An entry that cannot be removed is logged and the rest still goes on, so true does
// not promise an empty folder.
std::expected<json, std::string> clear_project(const paths::Roots& roots) {
  fs::path project = roots.data / "project";
  std::error_code ec;
  if (fs::is_directory(project, ec)) {
    fs::directory_iterator it(project, ec);
    if (ec) return std::unexpected(fmt::format("clearProject: {}", reason(ec)));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const auto& entry = it->path();
      // The preferences live beside the assets and outlast every project.
      if (entry.filename() == kKeptAssets || entry.filename() == kKeptPreferences) continue;
      // Separate from ec, which belongs to the iteration: one entry's failure must not end the
      // loop.
      std::error_code rm;
      // is_directory follows links, so a link to a folder would pass as one. The link test sends
      // it to unlink, which takes the link and leaves its target alone.
      if (it->is_directory(rm) && !it->is_symlink(rm)) fs::remove_all(entry, rm);
      else if (::unlink(entry.c_str()) != 0) rm = {errno, std::generic_category()};
      if (rm) zlog::warn(kTarget, "clearProject: could not remove {}: {}", path_text(entry), reason(rm));
    }
    return true;
  }
  fs::create_directories(project, ec);
  if (ec) return std::unexpected(fmt::format("clearProject mkdir: {}", reason(ec)));
  return true;
}

// Bodies receive the roots and assets through env at each call, so the table itself holds no
// paths.
void register_bridge_ops(bridge::Ops& ops) {
  using Args1 = std::array<std::string, 1>;
  using Args2 = std::array<std::string, 2>;
  // Despite the short name, the argument is a file path; MD5string is the one that hashes its
  // argument's text.
  ops.add("MD5", op_of<1>("MD5", [](const Args1& a, const bridge::Env&) { return md5_file(a[0]); }));
  ops.add("MD5file", op_of<1>("MD5file", [](const Args1& a, const bridge::Env&) -> Value {
            auto v = md5_file(a[0]);
            if (!v) return v;
            std::string s = v->is_string() ? v->get<std::string>() : "";
            // The parameter is unsigned char because toupper is undefined for negative values
            // other than EOF.
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
            return json(s);
          }));
  ops.add("MD5string",
          op_of<1>("MD5string", [](const Args1& a, const bridge::Env&) -> Value { return json(codec::md5_hex(a[0])); }));
  ops.add("readFile", op_of<1>("readFile", [](const Args1& a, const bridge::Env& env) -> Value {
            auto p = resolved(env, a[0]);
            if (!p) return std::unexpected(p.error());
            return read_absolute(env.roots, env.assets, *p, "readFile");
          }));
  ops.add("readAbsoluteFile", op_of<1>("readAbsoluteFile", [](const Args1& a, const bridge::Env& env) -> Value {
            auto p = path_rules::verbatim(a[0]);
            if (!p) return std::unexpected(p.error());
            return read_absolute(env.roots, env.assets, *p, "readAbsoluteFile");
          }));
  ops.add("writeFile", op_of<2>("writeFile", [](const Args2& a, const bridge::Env& env) {
            return write_file(env.roots, env.assets, a[0], a[1]);
          }));
  ops.add("writeFileAbsolute", op_of<2>("writeFileAbsolute", [](const Args2& a, const bridge::Env&) {
            return write_file_absolute(a[0], a[1]);
          }));
  ops.add("writeFileAbsoluteFromBase64",
          op_of<2>("writeFileAbsoluteFromBase64",
                   [](const Args2& a, const bridge::Env&) { return write_base64_file(a[0], a[1]); }));
  ops.add("writeFileAbsoluteFromHEXString",
          op_of<2>("writeFileAbsoluteFromHEXString",
                   [](const Args2& a, const bridge::Env&) { return write_hex(a[0], a[1]); }));
  ops.add("deleteFile", op_of<1>("deleteFile", [](const Args1& a, const bridge::Env& env) -> Value {
            auto p = resolved(env, a[0]);
            if (!p) return std::unexpected(p.error());
            return unlink_file(*p, "deleteFile", path_text(*p));
          }));
  ops.add("deleteAbsoluteFile", op_of<1>("deleteAbsoluteFile", [](const Args1& a, const bridge::Env&) -> Value {
            auto p = path_rules::verbatim(a[0]);
            if (!p) return std::unexpected(p.error());
            return unlink_file(*p, "deleteAbsoluteFile", a[0]);
          }));
  ops.add("createFolder", op_of<1>("createFolder", [](const Args1& a, const bridge::Env& env) -> Value {
            auto p = resolved(env, a[0]);
            if (!p) return std::unexpected(p.error());
            return create_folder(*p);
          }));
  // One body serves both names. folders is captured by value, as the loop variable is gone by the
  // time the operation runs.
  for (bool folders : {false, true}) {
    std::string name = folders ? "folderList" : "fileList";
    ops.add(name, op_of<1>(name, [folders](const Args1& a, const bridge::Env& env) -> Value {
              auto p = resolved(env, a[0]);
              if (!p) return std::unexpected(p.error());
              return list_dir_entries(*p, folders);
            }));
  }
  ops.add("fileCopy", op_of<2>("fileCopy", [](const Args2& a, const bridge::Env& env) -> Value {
            auto src = resolved(env, a[0]);
            if (!src) return std::unexpected(src.error());
            auto dest = resolved(env, a[1]);
            if (!dest) return std::unexpected(dest.error());
            return copy_relative(*src, *dest);
          }));
  ops.add("fileCopyAbsolute", op_of<2>("fileCopyAbsolute", [](const Args2& a, const bridge::Env& env) {
            return copy_file_absolute(env.roots, env.assets, a[0], a[1]);
          }));
  // Registered without op_of because it reads no arguments; whatever the page passes is ignored.
  ops.add("clearProject", [](const json&, const bridge::Env& env) { return clear_project(env.roots); });
}

}  // namespace fs_ops
