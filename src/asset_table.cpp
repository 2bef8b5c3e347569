#include "asset_table.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace asset_table {

namespace {
constexpr std::string_view kMagic = "HVAT0001";
constexpr size_t kRowSize = 24;

uint32_t u32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint64_t u64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put64(std::string& s, uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
}  // namespace

struct Table::Row {
  char bytes[kRowSize];
  uint32_t key_off() const { return u32(bytes); }
  uint32_t key_len() const { return u32(bytes + 4); }
  uint64_t data_off() const { return u64(bytes + 8); }
  uint32_t data_len() const { return u32(bytes + 16); }
  uint32_t raw_len() const { return u32(bytes + 20); }
};

std::expected<Table, std::string> Table::open(std::string_view image) {
  if (image.size() < kMagic.size() + 4 || image.substr(0, kMagic.size()) != kMagic)
    return std::unexpected(std::string("asset table: bad header"));
  Table t;
  t.image_ = image;
  t.count_ = u32(image.data() + kMagic.size());
  size_t rows_end = kMagic.size() + 4 + t.count_ * kRowSize;
  if (rows_end > image.size()) return std::unexpected(std::string("asset table: truncated index"));
  for (size_t i = 0; i < t.count_; ++i) {
    auto* r = reinterpret_cast<const Row*>(image.data() + kMagic.size() + 4 + i * kRowSize);
    if (uint64_t(r->key_off()) + r->key_len() > image.size() || r->data_off() + r->data_len() > image.size())
      return std::unexpected(std::string("asset table: entry out of range"));
  }
  return t;
}

const Table::Row* Table::find(std::string_view key) const {
  auto* rows = reinterpret_cast<const Row*>(image_.data() + kMagic.size() + 4);
  auto key_of = [&](const Row& r) { return image_.substr(r.key_off(), r.key_len()); };
  const Row* end = rows + count_;
  const Row* it = std::lower_bound(rows, end, key, [&](const Row& r, std::string_view k) { return key_of(r) < k; });
  if (it == end || key_of(*it) != key) return nullptr;
  return it;
}

bool Table::contains(std::string_view key) const { return count_ && find(key); }

std::optional<std::string> Table::get(std::string_view key) const {
  if (!count_) return std::nullopt;
  const Row* r = find(key);
  if (!r) return std::nullopt;
  std::string out(r->raw_len(), '\0');
  size_t out_len = out.size();
  auto* in = reinterpret_cast<const uint8_t*>(image_.data() + r->data_off());
  if (BrotliDecoderDecompress(r->data_len(), in, &out_len, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_len != out.size())
    return std::nullopt;
  return out;
}

std::vector<std::string> Table::keys() const {
  std::vector<std::string> out;
  auto* rows = reinterpret_cast<const Row*>(image_.data() + kMagic.size() + 4);
  for (size_t i = 0; i < count_; ++i) out.emplace_back(image_.substr(rows[i].key_off(), rows[i].key_len()));
  return out;
}

std::expected<std::string, std::string> build_image(std::vector<std::pair<std::string, std::string>> files,
                                                    int quality) {
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < files.size(); ++i)
    if (files[i].first == files[i - 1].first) return std::unexpected("asset table: duplicate key " + files[i].first);
  std::vector<std::string> packed;
  packed.reserve(files.size());
  for (auto& [key, bytes] : files) {
    if (bytes.size() > UINT32_MAX) return std::unexpected("asset table: file too large: " + key);
    // A window no larger than the file compresses as well, with a fraction of the encoder's memory and time.
    int window = BROTLI_MIN_WINDOW_BITS;
    while (window < BROTLI_DEFAULT_WINDOW && (size_t(1) << window) - 16 < bytes.size()) ++window;
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    size_t out_len = out.size();
    if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &out_len,
                               reinterpret_cast<uint8_t*>(out.data())))
      return std::unexpected("asset table: compress " + key + " failed");
    out.resize(out_len);
    packed.push_back(std::move(out));
  }
  std::string image(kMagic);
  put32(image, static_cast<uint32_t>(files.size()));
  uint64_t keys_at = image.size() + files.size() * kRowSize;
  uint64_t keys_len = 0;
  for (auto& f : files) keys_len += f.first.size();
  uint64_t key_pos = keys_at, data_pos = keys_at + keys_len;
  for (size_t i = 0; i < files.size(); ++i) {
    put32(image, static_cast<uint32_t>(key_pos));
    put32(image, static_cast<uint32_t>(files[i].first.size()));
    put64(image, data_pos);
    put32(image, static_cast<uint32_t>(packed[i].size()));
    put32(image, static_cast<uint32_t>(files[i].second.size()));
    key_pos += files[i].first.size();
    data_pos += packed[i].size();
  }
  for (auto& f : files) image += f.first;
  for (auto& p : packed) image += p;
  return image;
}

}  // namespace asset_table

// The executable links the generated image (cmake/app.cmake); other programs see an empty table.
extern "C" {
extern const char halvec_asset_image[] __attribute__((weak));
extern const char halvec_asset_image_end[] __attribute__((weak));
}

namespace asset_table {
const Table& embedded() {
  static const Table table = [] {
    if (!halvec_asset_image || !halvec_asset_image_end) return Table{};
    auto t = Table::open(std::string_view(halvec_asset_image, halvec_asset_image_end - halvec_asset_image));
    return t ? *t : Table{};
  }();
  return table;
}
}  // namespace asset_table
