/*
 * Parses JSON text under a nesting limit and turns parser failures into a byte position and a
 * short description. A parse first scans the brackets with too_deep_at, then builds the value; if
 * that throws, the text is read again by FaultFinder, which stores nothing but the first fault.
 * check uses that second reader alone, so it applies no depth limit.
 */
#include "json_read.h"

#include <fmt/format.h>

namespace json_read {

namespace {

using json = nlohmann::json;

// Records the first fault of a SAX pass; accepts every value.
struct FaultFinder final : json::json_sax_t {
  Fault fault;
  bool found = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(json::number_integer_t) override { return true; }
  bool number_unsigned(json::number_unsigned_t) override { return true; }
  bool number_float(json::number_float_t, const json::string_t&) override { return true; }
  bool string(json::string_t&) override { return true; }
  bool binary(json::binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(json::string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Returning false stops the pass, so the first fault is the one kept.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    found = true;
    fault.byte = position;
    // 406 is the library's id for a number too large for a double. Its message quotes the number,
    // so a fixed text replaces it.
    fault.text = ex.id == 406 ? "number out of range" : reader_text(ex.what());
    return false;
  }
};

// The first fault of a SAX pass over text, none when it reads.
std::optional<Fault> first_fault(std::string_view text) {
  FaultFinder finder;
  try {
    json::sax_parse(text.begin(), text.end(), &finder);
  } catch (const std::exception& e) {
    return Fault{0, e.what()};
  }
  if (finder.found) return finder.fault;
  return std::nullopt;
}

template <class J>
std::expected<J, Fault> parse_as(std::string_view text, std::size_t max_depth) {
  // Must come before the parse, so that a value nested too deeply is not built.
  if (auto at = too_deep_at(text, max_depth)) return std::unexpected(Fault{*at, "recursion limit exceeded"});
  try {
    return J::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(locate_fault(text));
  }
}

}  // namespace

std::string reader_text(std::string what) {
  if (auto colon = what.find(": ", what.find("parse error")); colon != std::string::npos) what = what.substr(colon + 2);
  else if (auto b = what.find("] "); b != std::string::npos) what = what.substr(b + 2);
  // Removes the quoted input but keeps what follows: "invalid literal; last read: '{x'; expected
  // '}'" becomes "invalid literal; expected '}'".
  if (auto lr = what.find("; last read: '"); lr != std::string::npos) {
    auto close = what.find("'; expected", lr);
    what.erase(lr, close == std::string::npos ? std::string::npos : close + 1 - lr);
  }
  return what;
}

std::optional<std::size_t> too_deep_at(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Brackets inside strings do not count, and an escaped quote does not end the string.
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        // With max_depth 1, "[[" answers 2, the bytes read including the bracket at fault.
        if (++depth > max_depth) return i + 1;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth; the parser reports it later.
        if (depth) --depth;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

Fault locate_fault(std::string_view text) { return first_fault(text).value_or(Fault{text.size(), "invalid JSON"}); }

std::optional<Fault> check(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return first_fault(text);
}

std::expected<nlohmann::json, Fault> parse(std::string_view text, std::size_t max_depth) {
  return parse_as<nlohmann::json>(text, max_depth);
}

std::expected<nlohmann::ordered_json, Fault> parse_ordered(std::string_view text, std::size_t max_depth) {
  return parse_as<nlohmann::ordered_json>(text, max_depth);
}

std::string describe(const Fault& f) { return fmt::format("{} at byte {}", f.text, f.byte); }

}  // namespace json_read
