// Byte and text codecs shared by the bridge modules: standard Base64 and lossy UTF-8.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace codec {

// Standard Base64 (RFC 4648 alphabet, "=" padding).
std::string base64_encode(std::string_view bytes);
// Strict decoding: only the alphabet, canonical padding, no stray bits in the last symbol.
std::expected<std::string, std::string> base64_decode(std::string_view text);

// The text without Unicode White_Space at either end.
std::string_view trim_unicode_space(std::string_view text);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace codec
