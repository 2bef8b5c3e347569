/*
 * Decodes UTF-8 one code point at a time and builds trimming, shortening and quoting on top of
 * that, beside plain ASCII case folding. Loops advance by the length the decoder reports, which is
 * at least 1, so malformed input cannot stall them. A malformed byte and a real U+FFFD give the
 * same code point and differ in length, 1 against 3. The trimming functions return views into the
 * caller's text, which must outlive them.
 */
#include "text.h"

#include <fmt/format.h>

#include <algorithm>

namespace text {

// Needs i < s.size(): the first byte is read without a bounds check, while cont checks the
// position of each later byte.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) { len = 1; return c; }
  if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) { len = 2; return ((c & 0x1F) << 6) | (b(i + 1) & 0x3F); }
  if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
    char32_t cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    // Refuses overlong forms and surrogates, which then fall through to U+FFFD with length 1: E0
    // 80 80 would give 0, below 0x800.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) { len = 3; return cp; }
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    char32_t cp = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) { len = 4; return cp; }
  }
  len = 1;
  return 0xFFFD;
}

std::string display_cut(std::string_view s, std::size_t max_chars) {
  std::string out;
  out.reserve(std::min(s.size(), max_chars * 4));
  std::size_t chars = 0, i = 0, last_fit = 0;
  while (i < s.size()) {
    // Tested before decoding, so a text of exactly max_chars is returned uncut. With max_chars 3,
    // "abcd" stops here at i = 3 with last_fit 2 and becomes "ab…".
    if (chars == max_chars) {
      // one character too many: the last one gives way to the ellipsis
      out.resize(max_chars > 0 ? last_fit : 0);
      if (max_chars > 0) out += "\u2026";
      return out;
    }
    std::size_t len;
    char32_t cp = decode_utf8(s, i, len);
    last_fit = out.size();
    if (cp == 0xFFFD || cp == 0) out += "\uFFFD";
    else out.append(s.substr(i, len));
    i += len;
    ++chars;
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_space(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t len;
    char32_t cp = decode_utf8(s, b, len);
    if (!is_unicode_space(cp)) break;
    b += len;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last code point.
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && e - start < 4) --start;
    std::size_t len;
    char32_t cp = decode_utf8(s, start, len);
    // The code point must end exactly at e. A cut-off E2 80 at the end decodes with length 1, one
    // byte short of e, so trimming stops there.
    if (start + len != e || !is_unicode_space(cp)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

std::string_view trim_blank(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) { return a.size() == b.size() && ascii_lower(a) == ascii_lower(b); }

namespace {

// Characters the quoted form writes as \u{..}: controls, and the invisible format and separator characters.
bool is_unprintable(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    char32_t cp = decode_utf8(s, i, len);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_unprintable(cp)) out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
        else if (cp == 0xFFFD && len == 1) out += "\xEF\xBF\xBD";
        else out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace text
