// Whole-file reads and atomic replacement of files: a temporary file beside the target, flushed, then
// renamed over it, so a crash never leaves a half-written file.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace file_io {

namespace fs = std::filesystem;

// The whole file (following links). A folder fails with "Is a directory".
std::expected<std::string, std::error_code> read_bytes(const fs::path& p);
// The same, as raw bytes.
std::expected<std::vector<unsigned char>, std::error_code> read_byte_vector(const fs::path& p);

// Writes every byte to fd, again after an interrupted write.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

enum class Sync { durable, relaxed };  // relaxed skips fsync (the rename stays atomic)

// Replaces (or creates) p with bytes through a temporary file beside it; an existing file's mode is kept.
std::expected<void, std::error_code> write_atomic(const fs::path& p, std::string_view bytes,
                                                  Sync sync = Sync::durable);

// Copies the file src to dest through a temporary file beside dest. With replace false an existing dest
// (of any kind) is left alone and the copy fails with "File exists".
std::expected<void, std::error_code> copy_atomic(const fs::path& src, const fs::path& dest, bool replace);

// A new empty file beside target (same folder, hidden name), for writers that fill it themselves.
std::expected<fs::path, std::error_code> create_temp_beside(const fs::path& target);
// Flushes tmp to disk and renames it over target, then flushes the folder. tmp is removed on failure.
std::expected<void, std::error_code> commit_temp(const fs::path& tmp, const fs::path& target);

}  // namespace file_io
