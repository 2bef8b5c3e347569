// Small text helpers: UTF-8 code points, white-space trimming, ASCII case.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The code point at s[i] and its length; an invalid sequence there gives U+FFFD with length 1.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len);
// Unicode White_Space (tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000).
bool is_unicode_space(char32_t c);
// Unicode white space trimmed off both ends; invalid UTF-8 is never trimmed.
std::string_view trim_space(std::string_view s);
// ASCII blanks (space and tab) trimmed off both ends.
std::string_view trim_blank(std::string_view s);

// The quoted form of a text in messages: double quotes around it, with backslash escapes for the double quote,
// the backslash and \t \r \n \0; other controls and invisible format characters as \u{..}; invalid UTF-8 as
// U+FFFD.
std::string quoted(std::string_view s);

// Texts the toolkit shows (window titles, dialog texts, labels) are cut to these many characters: it slows
// down without bound on longer ones, and the window system refuses a title past its request size.
constexpr std::size_t kTitleChars = 300;
constexpr std::size_t kMessageChars = 10000;
constexpr std::size_t kLabelChars = 200;
// s as valid UTF-8 (invalid sequences and NUL bytes as U+FFFD) of at most max_chars code points; a longer
// text ends in "…" within the limit.
std::string display_cut(std::string_view s, std::size_t max_chars);

// A-Z to a-z, every other byte unchanged.
std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);

}  // namespace text
