// Byte codecs shared by the bridge, the transfers and the proxy: Base64, gzip, hex, MD5.
#pragma once
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace codec {

// Standard alphabet with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);
// Strict: standard alphabet, canonical "=" padding required; no white space. The error texts are those the
// page shows: "Invalid symbol {byte}, offset {n}.", "Invalid input length.", "Invalid padding",
// "Invalid last symbol {byte}, offset {n}.".
std::expected<std::string, std::string> base64_decode(std::string_view text);
// Removes the ASCII white space bytes tab, line feed, form feed, carriage return and space.
std::string strip_ascii_whitespace(std::string_view text);

// Inflates a gzip stream (also several members one after the other). Fails past max_output bytes
// ("decompressed data exceeds {max_output} bytes").
std::expected<std::string, std::string> gunzip(std::string_view bytes, size_t max_output = size_t(1) << 30);
std::string gzip(std::string_view bytes, int level = 6);
// White space removed, Base64-decoded, gunzipped: the errors are "base64: {}" and "gzip: {}".
std::expected<std::string, std::string> unpack_base64_gzip(std::string_view text, size_t max_output);

// Two lower-case hexadecimal digits a byte.
std::string hex_lower(std::string_view bytes);
// The 16 bytes of the MD5 digest, and the same as 32 lower-case hexadecimal digits.
std::string md5_digest(std::string_view bytes);
std::string md5_hex(std::string_view bytes);

// MD5 fed piece by piece.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void update(std::string_view bytes);
  // The 32 digits of everything fed so far; the digest starts again empty.
  std::string hex();

 private:
  void* ctx_;
};

}  // namespace codec
