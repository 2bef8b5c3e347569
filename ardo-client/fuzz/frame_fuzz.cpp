// Fuzz target: header validation and frame decoding of arbitrary received bytes.
#include <cstdint>
#include <cstring>

#include "ardo/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < ardo::kHeaderLen) return 0;
  std::span<const std::uint8_t, ardo::kHeaderLen> header(data, ardo::kHeaderLen);
  std::uint32_t len = ardo::Frame::header_payload_len(header);
  if (len > (1u << 20)) return 0;  // the client refuses large lengths before allocating
  auto frame = ardo::Frame::from_header(header);
  if (!frame) return 0;
  auto payload = frame->payload_mut();
  std::size_t n = std::min(payload.size(), size - ardo::kHeaderLen);
  if (n) std::memcpy(payload.data(), data + ardo::kHeaderLen, n);
  auto value = frame->value();
  (void)frame->describe();
  (void)value.debug();
  // What decodes must encode back to the same value.
  auto again = ardo::Frame::make().with_scope(frame->scope()).with_param_id(frame->param_id()).with_value(value);
  auto round = again.value();
  if (value.type() != ardo::Value::Type::Float && value.type() != ardo::Value::Type::Double && !(round == value))
    __builtin_trap();
  return 0;
}
