// The authentication response without I/O: header checks and the meaning of the payload. Used by the login and
// by the fuzz target (which cannot see asio).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ardo/frame.h"

namespace ardo::detail {

struct AuthHeader {
  enum class Status { Ok, BadChecksum, TooShort, TooLong };
  Status status = Status::Ok;
  std::uint32_t payload_len = 0;
  std::optional<Frame> frame;  // Ok: sized for the payload
};
AuthHeader check_auth_header(std::span<const std::uint8_t, kHeaderLen> header, std::uint32_t max_payload);

struct AuthStatus {
  enum class Status { Accepted, MaxClients, Refused };
  Status status = Status::Refused;
  std::uint8_t code = 0;
  std::uint32_t uid = 0;
};
// `payload` holds at least five bytes.
AuthStatus read_auth_status(std::span<const std::uint8_t> payload);

}  // namespace ardo::detail
