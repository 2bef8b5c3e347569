// Text helpers shared by the bridge modules: Unicode white-space trimming and lossy UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace text {

// The text without Unicode White_Space at either end.
std::string_view trim_unicode_space(std::string_view text);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace text
