#include "zel/quantum.h"

#include "path_rules.h"

#include <array>

namespace zel {
namespace {

constexpr std::size_t kHeaderSize = 21;

constexpr std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    t[i] = c;
  }
  return t;
}
constexpr auto kTable = make_table();

uint16_t get16(std::span<const uint8_t> b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t get32(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) | (static_cast<uint32_t>(b[at + 2]) << 16) |
         (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

uint16_t crc16_arc(std::span<const uint8_t> bytes, uint16_t crc) {
  for (uint8_t b : bytes) crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ b) & 0xFF]);
  return crc;
}

std::string utf8_lossy(std::span<const uint8_t> s) {
  return path_rules::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
}

std::vector<uint8_t> encode_quantum_envelope(std::span<const uint8_t> payload) {
  std::vector<uint8_t> out(kHeaderSize, 0);
  out[12] = 1;
  auto n = static_cast<uint32_t>(payload.size());
  for (int k = 0; k < 4; ++k) out[15 + k] = static_cast<uint8_t>(n >> (8 * k));
  uint16_t hcrc = crc16_arc(std::span(out).first(19));
  out[19] = static_cast<uint8_t>(hcrc);
  out[20] = static_cast<uint8_t>(hcrc >> 8);
  if (payload.empty()) return out;
  out.insert(out.end(), payload.begin(), payload.end());
  uint16_t pcrc = crc16_arc(payload);
  out.push_back(static_cast<uint8_t>(pcrc));
  out.push_back(static_cast<uint8_t>(pcrc >> 8));
  return out;
}

std::optional<std::string> decode_quantum_envelope(std::span<const uint8_t> b) {
  if (b.size() < kHeaderSize) return std::nullopt;
  if (crc16_arc(b.first(19)) != get16(b, 19)) return std::nullopt;
  uint64_t n = get32(b, 15);
  if (n == 0 || get16(b, 13) != 0 || b.size() < n + 23) return std::nullopt;
  auto payload = b.subspan(kHeaderSize, n);
  if (crc16_arc(payload) != get16(b, kHeaderSize + n)) return std::nullopt;
  std::string text = utf8_lossy(payload);
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace zel
