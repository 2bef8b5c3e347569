// Fuzz target: received frames whose payload is longer than 1 MiB (up to 16 MiB): a header, a length, and a
// pattern repeated to fill the payload, decoded and turned into the page's text as the server connection does.
#include "fuzz_support.h"
#include "zel/mod.h"

#include "ardo/frame.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  if (size < ardo::kHeaderLen + 3) return 0;
  std::array<uint8_t, ardo::kHeaderLen> h{};
  std::memcpy(h.data(), data, ardo::kHeaderLen);
  // the length: 1 MiB and more, from two bytes of the input
  uint32_t len = (1u << 20) + ((uint32_t(data[ardo::kHeaderLen]) << 8 | data[ardo::kHeaderLen + 1]) << 8);
  // the kind (high nibble of byte 0, low nibble of byte 1): Double, String or Binary
  h[0] = static_cast<uint8_t>(((h[0] >> 4) % 3 + 11) << 4 | (h[0] & 0x0F));
  h[1] = static_cast<uint8_t>(h[1] & 0xF0);
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(len >> (8 * i));
  h[8] = ardo::checksum(std::span<const uint8_t>(h.data(), 8));
  fuzz::check(ardo::Frame::header_payload_len(h) == len, "the length field reads back");
  auto frame = ardo::Frame::from_header(h);
  fuzz::check(frame.has_value(), "a header with its check byte is taken");
  auto payload = frame->payload_mut();
  fuzz::check(payload.size() == len, "the frame is sized for its payload");
  std::span<const uint8_t> pattern(data + ardo::kHeaderLen + 2, size - ardo::kHeaderLen - 2);
  for (size_t at = 0; at < payload.size(); at += pattern.size())
    std::memcpy(payload.data() + at, pattern.data(), std::min(pattern.size(), payload.size() - at));
  auto value = frame->value();
  auto text = zel::value_text(value);
  fuzz::check(text.size() <= 3 * size_t(len), "the text is at most three bytes a payload byte");
  (void)frame->describe_brief();
  return 0;
}
