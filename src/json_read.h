// Reading JSON that comes from outside (the page, the server, the network): nesting is bounded before any
// recursive code touches the value, and faults come with the byte where they were found.
#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace json_read {

// Deeper nesting than this is refused: copies and comparisons of a value recurse once per level.
constexpr std::size_t kMaxDepth = 256;

struct Fault {
  std::size_t byte = 0;  // bytes read before the fault
  std::string text;      // the reader's description, never quoting the input
};

// The first byte at which `text` opens a (max_depth + 1)-th level of arrays and objects, if any.
std::optional<std::size_t> too_deep_at(std::string_view text, std::size_t max_depth = kMaxDepth);

// Parses one JSON document; a fault is described without quoting the input.
std::expected<nlohmann::json, Fault> parse(std::string_view text, std::size_t max_depth = kMaxDepth);
std::expected<nlohmann::ordered_json, Fault> parse_ordered(std::string_view text, std::size_t max_depth = kMaxDepth);

// A reader exception's message without its "[json.exception...] " prefix and without the text it last read.
std::string reader_text(std::string what);

// Where and why `text` fails to read; for a text whose DOM parse threw.
Fault locate_fault(std::string_view text);

// The first fault of `text` as one JSON document, none when it reads; builds nothing (memory stays flat
// whatever the nesting). An empty text is no fault: it stands for no document.
std::optional<Fault> check(std::string_view text);

// "{text} at byte {byte}".
std::string describe(const Fault& f);

}  // namespace json_read
