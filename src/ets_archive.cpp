#include "ets_archive.h"

#include "path_rules.h"
#include "log.h"

#include <algorithm>
#include <zip.h>

#include <memory>
#include <optional>

namespace ets_archive {

namespace {

constexpr std::string_view kTarget = "halvec_manager_lib::fs_ops";

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryFile = std::unique_ptr<zip_file_t, FileCloser>;

// Opens the archive read-only; none when it is no readable archive or is past the limits (too many entries,
// or more expanded bytes than a project holds, as the directory declares them).
std::optional<std::pair<Archive, zip_uint64_t>> open_archive(const std::string& path, const Limits& limits) {
  if (path.find('\0') != std::string::npos) return std::nullopt;  // would name another file
  int err = 0;
  Archive za(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!za) return std::nullopt;
  zip_int64_t n = zip_get_num_entries(za.get(), 0);
  if (n < 0) return std::nullopt;
  if (static_cast<uint64_t>(n) > limits.max_entries) {
    zlog::warn(kTarget, "ETS archive {} refused: {} entries, more than {}", path, n, limits.max_entries);
    return std::nullopt;
  }
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
    total += std::min<uint64_t>(st.size, limits.max_total_bytes + 1);
    if (total > limits.max_total_bytes) {
      zlog::warn(kTarget, "ETS archive {} refused: it expands to more than {} MiB", path, limits.max_total_bytes >> 20);
      return std::nullopt;
    }
  }
  return std::make_pair(std::move(za), static_cast<zip_uint64_t>(n));
}

std::optional<std::string> entry_name(zip_t* za, zip_uint64_t i) {
  const char* name = zip_get_name(za, i, ZIP_FL_ENC_STRICT);
  if (!name) return std::nullopt;
  return path_rules::to_valid_utf8(name);
}

std::optional<std::string> read_entry(const std::string& path, const std::string& entry, const Limits& limits) {
  auto opened = open_archive(path, limits);
  if (!opened) return std::nullopt;
  zip_t* za = opened->first.get();
  std::optional<zip_uint64_t> index;
  for (zip_uint64_t i = 0; i < opened->second && !index; ++i)
    if (entry_name(za, i) == entry) index = i;
  if (!index) return std::nullopt;

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, *index, 0, &st) != 0) return std::nullopt;
  const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & need) != need) return std::nullopt;
  if (st.encryption_method != ZIP_EM_NONE) return std::nullopt;
  if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) return std::nullopt;
  if (st.size > limits.max_entry_bytes) {
    zlog::warn(kTarget, "ETS archive {} refused: {} expands to more than {} MiB", path, entry, limits.max_entry_bytes >> 20);
    return std::nullopt;
  }

  EntryFile f(zip_fopen_index(za, *index, 0));
  if (!f) return std::nullopt;
  // The declared size is bounded by the limit: the text is read straight into its place, in one piece.
  std::string bytes(static_cast<size_t>(st.size), '\0');
  size_t at = 0;
  for (;;) {
    char extra;
    // a read past the declared size finds out whether the entry holds more than it said
    zip_int64_t got = at < bytes.size() ? zip_fread(f.get(), bytes.data() + at, bytes.size() - at) : zip_fread(f.get(), &extra, 1);
    if (got < 0) return std::nullopt;  // read error, damaged data or CRC mismatch
    if (got == 0) break;
    if (at == bytes.size()) return std::nullopt;  // more than declared
    at += static_cast<size_t>(got);
  }
  if (at != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace

std::string file_list(const std::string& archive, const Limits& limits) {
  auto opened = open_archive(archive, limits);
  if (!opened) return "";
  std::string out;
  for (zip_uint64_t i = 0; i < opened->second; ++i) {
    auto name = entry_name(opened->first.get(), i);
    if (!name) return "";
    out += *name;
    out += '\n';
  }
  return out;
}

std::string read_file(const std::string& archive, const std::string& entry, const Limits& limits) {
  auto bytes = read_entry(archive, entry, limits);
  if (!bytes) {
    zlog::warn(kTarget, "ETSProject_readFile: cannot read {} from {}", entry, archive);
    return "";
  }
  if (std::string_view(*bytes).starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  if (path_rules::valid_utf8(*bytes)) return std::move(*bytes);
  return path_rules::to_valid_utf8(*bytes);
}

void register_bridge_ops(bridge::Ops& ops) {
  ops.add("ETSProject_fileList", [](const bridge::json& args, const bridge::Env&) -> std::expected<bridge::json, std::string> {
    auto path = bridge::string_arg(args, 0, "ETSProject_fileList");
    if (!path) return std::unexpected(path.error());
    return file_list(*path);
  });
  ops.add("ETSProject_readFile", [](const bridge::json& args, const bridge::Env&) -> std::expected<bridge::json, std::string> {
    auto path = bridge::string_arg(args, 0, "ETSProject_readFile");
    if (!path) return std::unexpected(path.error());
    auto entry = bridge::string_arg(args, 1, "ETSProject_readFile");
    if (!entry) return std::unexpected(entry.error());
    return read_file(*path, *entry);
  });
}

}  // namespace ets_archive
