// Fuzz target: the authentication response (header checks, then the status and UID of its payload).
#include <cstdint>
#include <cstring>

#include "../src/auth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < ardo::kHeaderLen) return 0;
  std::span<const std::uint8_t, ardo::kHeaderLen> header(data, ardo::kHeaderLen);
  // 4096 is the default of ClientConfig::max_auth_payload.
  auto checked = ardo::detail::check_auth_header(header, 4096);
  if (checked.status != ardo::detail::AuthHeader::Status::Ok) return 0;
  auto payload = checked.frame->payload_mut();
  // An Ok status promises a payload of 5 to 4096 bytes; anything else traps, so that the fuzzer
  // reports it.
  if (payload.size() < 5 || payload.size() > 4096) __builtin_trap();
  // Input shorter than the announced payload leaves the rest zero-filled, and longer input is cut.
  // The size test at the top keeps the subtraction from wrapping.
  std::size_t n = std::min(payload.size(), size - ardo::kHeaderLen);
  if (n) std::memcpy(payload.data(), data + ardo::kHeaderLen, n);
  (void)ardo::detail::read_auth_status(payload);
  (void)checked.frame->describe();
  return 0;
}
