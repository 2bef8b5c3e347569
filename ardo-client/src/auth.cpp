/*
 * Judges a login answer in two steps: the header is checked and a frame sized for its payload,
 * then, once the caller has filled that payload, its first five bytes give the verdict.
 */
#include "auth.h"

namespace ardo::detail {

AuthHeader check_auth_header(std::span<const std::uint8_t, kHeaderLen> h, std::uint32_t max_payload) {
  AuthHeader out;
  out.payload_len = Frame::header_payload_len(h);
  // The limit is applied before from_header() allocates, and only when the check byte is right, so
  // a corrupt length is reported as a bad checksum.
  if (h[8] == checksum(h) && out.payload_len > max_payload) {
    out.status = AuthHeader::Status::TooLong;
    return out;
  }
  out.frame = Frame::from_header(h);
  if (!out.frame) out.status = AuthHeader::Status::BadChecksum;
  else if (out.frame->payload_len() < 5) out.status = AuthHeader::Status::TooShort;
  return out;
}

AuthStatus read_auth_status(std::span<const std::uint8_t> p) {
  AuthStatus out;
  out.code = p[0];
  if (p[0] == 0) {
    out.status = AuthStatus::Status::Accepted;
    // The UID is little-endian: payload 00 2A 01 00 00 is accepted with UID 0x012A, which is 298.
    out.uid = std::uint32_t(p[1]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]) << 16 | std::uint32_t(p[4]) << 24;
  } else if (p[0] == 1) {
    out.status = AuthStatus::Status::MaxClients;
  }
  return out;
}

}  // namespace ardo::detail
