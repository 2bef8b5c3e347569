/*
 * Runs text::display_cut over a table of inputs and limits and compares each result byte for byte
 * with the expected UTF-8.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Texts for the toolkit: valid UTF-8, at most the limit in characters, an ellipsis where cut.
TEST(DisplayCut, ValidTextOfAtMostTheLimit) {
  // The ellipsis counts toward the limit: six x with a limit of 5 give four x and the ellipsis,
  // five characters in all.
  const std::string e = "\u00E9", ell = "\u2026", bad = "\uFFFD";
  struct Case {
    const char* name;
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"short text stays", "House", 300, "House"},
      {"exactly the limit stays", std::string(5, 'x'), 5, "xxxxx"},
      {"one past the limit", std::string(6, 'x'), 5, "xxxx" + ell},
      {"characters, not bytes", e + e + e, 3, e + e + e},
      {"a cut never splits a character", e + e + e + e, 3, e + e + ell},
      {"invalid bytes become U+FFFD", "a\xFF" "b", 10, "a" + bad + "b"},
      {"a NUL byte becomes U+FFFD", std::string("a\0b", 3), 10, "a" + bad + "b"},
      {"a lone surrogate is invalid", "\xED\xA0\x80", 10, bad + bad + bad},
      {"a limit of nothing", "abc", 0, ""},
      {"50 MiB", std::string(50u << 20, 'x'), 300, std::string(299, 'x') + ell},
  };
  // The rows share this one check, so c.name tells which of them failed.
  for (const auto& c : cases) EXPECT_EQ(text::display_cut(c.in, c.max), c.out) << c.name;
}

}  // namespace
