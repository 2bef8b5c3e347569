// Text helpers shared by the bridge modules: Unicode white-space trimming, lossy UTF-8,
// the quoted form of texts inside messages.
#pragma once
#include <string>
#include <string_view>

namespace text {

// The text without Unicode White_Space at either end.
std::string_view trim_unicode_space(std::string_view text);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text in double quotes, with \" \\ \t \r \n \0 escaped and other control characters as \u{hex}.
std::string quoted(std::string_view text);

}  // namespace text
