// The embedded asset table: one image of Brotli-compressed files with a sorted key index, built at build
// time by tools/assetgen and linked into the executable. Lookup is by exact key ("/index.html").
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace asset_table {

// Image layout (little-endian): "HVAT0001", u32 count, count index rows {u32 key_off, u32 key_len,
// u64 data_off, u32 data_len, u32 raw_len} sorted by key bytes, then the keys, then the compressed data.
// Offsets count from the start of the image.
class Table {
 public:
  // Checks the image's layout; the bytes must outlive the table.
  static std::expected<Table, std::string> open(std::string_view image);
  Table() = default;

  // The decompressed file, or nothing when the key is not in the table.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::vector<std::string> keys() const;
  size_t size() const { return count_; }

 private:
  struct Row;
  const Row* find(std::string_view key) const;
  std::string_view image_;
  size_t count_ = 0;
};

// Builds an image from (key, bytes) pairs; quality is Brotli's 0..11.
std::expected<std::string, std::string> build_image(std::vector<std::pair<std::string, std::string>> files,
                                                    int quality = 9);

// The table linked into the executable (empty in programs that link none).
const Table& embedded();

}  // namespace asset_table
