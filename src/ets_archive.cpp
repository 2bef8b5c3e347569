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

// Why an open archive is past the limits: too many entries, or more expanded bytes than a project holds, as the
// directory declares them.
std::optional<Refusal> past_limits(zip_t* za, zip_uint64_t n, const Limits& limits) {
  if (n > limits.max_entries) return Refusal{"entries", limits.max_entries};
  uint64_t total = 0;
  for (zip_uint64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
    total += std::min<uint64_t>(st.size, limits.max_total_bytes + 1);
    if (total > limits.max_total_bytes) return Refusal{"total", limits.max_total_bytes >> 20};
  }
  return std::nullopt;
}

// Opens the archive read-only, with its entry count; none when it is no readable archive.
std::optional<std::pair<Archive, zip_uint64_t>> open_zip(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;  // would name another file
  int err = 0;
  Archive za(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!za) return std::nullopt;
  zip_int64_t n = zip_get_num_entries(za.get(), 0);
  if (n < 0) return std::nullopt;
  return std::make_pair(std::move(za), static_cast<zip_uint64_t>(n));
}

// The archive when it is readable and within the limits.
std::optional<std::pair<Archive, zip_uint64_t>> open_archive(const std::string& path, const Limits& limits) {
  auto opened = open_zip(path);
  if (!opened) return std::nullopt;
  if (auto past = past_limits(opened->first.get(), opened->second, limits)) {
    if (past->limit == "entries")
      zlog::warn(kTarget, "ETS archive {} refused: {} entries, more than {}", path, opened->second, limits.max_entries);
    else
      zlog::warn(kTarget, "ETS archive {} refused: it expands to more than {} MiB", path, past->most);
    return std::nullopt;
  }
  return opened;
}

std::optional<std::string> entry_name(zip_t* za, zip_uint64_t i) {
  const char* name = zip_get_name(za, i, ZIP_FL_ENC_STRICT);
  if (!name) return std::nullopt;
  return path_rules::to_valid_utf8(name);
}

std::optional<zip_uint64_t> entry_index(zip_t* za, zip_uint64_t n, const std::string& entry) {
  for (zip_uint64_t i = 0; i < n; ++i)
    if (entry_name(za, i) == entry) return i;
  return std::nullopt;
}

std::optional<std::string> read_entry(const std::string& path, const std::string& entry, const Limits& limits) {
  auto opened = open_archive(path, limits);
  if (!opened) return std::nullopt;
  zip_t* za = opened->first.get();
  std::optional<zip_uint64_t> index = entry_index(za, opened->second, entry);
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

std::optional<Refusal> refusal(const std::string& archive, const std::string& entry, const Limits& limits) {
  auto opened = open_zip(archive);
  if (!opened) return std::nullopt;
  zip_t* za = opened->first.get();
  if (auto past = past_limits(za, opened->second, limits)) return past;
  if (entry.empty()) return std::nullopt;
  auto index = entry_index(za, opened->second, entry);
  zip_stat_t st;
  zip_stat_init(&st);
  if (index && zip_stat_index(za, *index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > limits.max_entry_bytes)
    return Refusal{"entry", limits.max_entry_bytes >> 20};
  return std::nullopt;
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
  ops.add("ETSProject_refusal", [](const bridge::json& args, const bridge::Env&) -> std::expected<bridge::json, std::string> {
    auto path = bridge::string_arg(args, 0, "ETSProject_refusal");
    if (!path) return std::unexpected(path.error());
    auto entry = bridge::string_arg(args, 1, "ETSProject_refusal");
    if (!entry) return std::unexpected(entry.error());
    auto why = refusal(*path, *entry);
    if (!why) return nullptr;
    return bridge::json{{"limit", why->limit}, {"most", why->most}};
  });
}

}  // namespace ets_archive
