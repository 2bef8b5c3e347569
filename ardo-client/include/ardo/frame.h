// Frames of the server protocol: a 9-byte header (scope, 20-bit parameter id, value kind, check byte) followed,
// for the kinds Double, String and Binary, by a payload. Also the typed value a frame carries and its text forms.
// Pure codec: no state, no I/O. All multi-byte numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ardo {

inline constexpr std::size_t kHeaderLen = 9;
inline constexpr std::uint32_t kMaxParamId = 0xFFFFF;

enum class Scope : std::uint8_t { Read = 0, Write = 1, Response = 2, Physical = 3 };

// The kind number of the header. Kind 3 is `UChar`; its `Value` variant is `Byte`.
enum class ValueKind : std::uint8_t {
  Unknown = 0, Bool = 1, Char = 2, UChar = 3, Short = 4, UShort = 5, Int = 6, UInt = 7,
  Long = 8, ULong = 9, Float = 10, Double = 11, String = 12, Binary = 13,
};

// "Read", "Write", "Response", "Physical".
std::string_view scope_name(Scope scope);
// The `ValueKind` name ("UChar" for 3).
std::string_view kind_name(ValueKind kind);
// A scope nibble of 4 to 15 counts as Read.
Scope scope_from_nibble(std::uint8_t nibble);
// Kind numbers 0 and 14 to 255 count as Unknown.
ValueKind kind_from_number(std::uint8_t number);

// The typed value of a frame. Built with the named factories (Value::Byte(0), Value::String("AB"), ...).
class Value {
 public:
  enum class Type : std::uint8_t {
    Unknown, Bool, Char, Byte, Short, UShort, Int, UInt, Long, ULong, Float, Double, String, Binary,
  };

  Value() = default;  // Unknown
  static Value Unknown() { return {}; }
  static Value Bool(bool v) { return Value(Type::Bool, v); }
  static Value Char(std::uint8_t v) { return Value(Type::Char, v); }
  static Value Byte(std::uint8_t v) { return Value(Type::Byte, v); }
  static Value Short(std::int16_t v) { return Value(Type::Short, v); }
  static Value UShort(std::uint16_t v) { return Value(Type::UShort, v); }
  static Value Int(std::int32_t v) { return Value(Type::Int, v); }
  static Value UInt(std::uint32_t v) { return Value(Type::UInt, v); }
  static Value Long(std::int32_t v) { return Value(Type::Long, v); }
  static Value ULong(std::uint32_t v) { return Value(Type::ULong, v); }
  static Value Float(float v) { return Value(Type::Float, v); }
  static Value Double(double v) { return Value(Type::Double, v); }
  static Value String(std::string v) { return Value(Type::String, std::move(v)); }
  static Value Binary(std::vector<std::uint8_t> v) { return Value(Type::Binary, std::move(v)); }

  Type type() const { return type_; }
  // The header kind that carries this value (Byte gives UChar).
  ValueKind kind() const;

  // Content accessors; each answers nothing for another type.
  std::optional<bool> as_bool() const;
  // Any integer type (Char, Byte, Short, UShort, Int, UInt, Long, ULong).
  std::optional<std::int64_t> as_integer() const;
  // Float or Double.
  std::optional<double> as_number() const;
  const std::string* as_string() const;
  const std::vector<std::uint8_t>* as_binary() const;

  // Display text: "<unknown>", true/false, the character of a Char, decimal numbers, shortest round-trip text of
  // floats without exponent ("3", "0.5"), the text itself, bytes as "0x01 0xFF " (a space after each).
  std::string display() const;
  // Debug form: "Unknown", "Byte(65)", "Double(2.0)", "String(\"a\\\"b\")", "Binary([1, 2])".
  std::string debug() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  using Content = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                               std::uint32_t, float, double, std::string, std::vector<std::uint8_t>>;
  template <class T>
  Value(Type t, T v) : type_(t), content_(std::move(v)) {}
  Type type_ = Type::Unknown;
  Content content_;
};

// One frame: header and payload in one contiguous buffer, never shorter than 9 bytes.
// The building operations take the frame and give it back, so they chain:
//   Frame::make().with_scope(Scope::Read).with_param_id(1010021).with_value(Value::Byte(0))
// and every operation that changes a header byte recomputes the check byte.
class Frame {
 public:
  Frame();  // nine zero bytes
  // The nine zero bytes (scope Read, kind Unknown, param_id 0, value 0, check byte 0).
  static Frame make() { return Frame(); }

  Frame with_scope(Scope scope) &&;
  Frame with_scope(Scope scope) const& { return Frame(*this).with_scope(scope); }
  // Bits above 19 are dropped.
  Frame with_param_id(std::uint32_t id) &&;
  Frame with_param_id(std::uint32_t id) const& { return Frame(*this).with_param_id(id); }
  Frame with_value(Value value) &&;
  Frame with_value(Value value) const& { return Frame(*this).with_value(std::move(value)); }

  // Cuts the frame to its header and writes bytes 4 to 7.
  void set_value_bytes(std::array<std::uint8_t, 4> bytes);
  // Cuts the frame to its header, writes the length and the kind, appends the bytes.
  void set_payload(ValueKind kind, std::span<const std::uint8_t> bytes);

  // A received header: nothing when its check byte is wrong. For kinds Double, String and Binary with a non-zero
  // length the frame is sized for the payload (zero-filled), to be read in place through payload_mut().
  // Callers that bound payload sizes check header_payload_len() first.
  static std::optional<Frame> from_header(std::span<const std::uint8_t, kHeaderLen> header);
  // The length field of a header for the kinds Double, String and Binary, else 0 (no check byte test).
  static std::uint32_t header_payload_len(std::span<const std::uint8_t, kHeaderLen> header);

  Scope scope() const;
  std::uint32_t param_id() const;
  std::uint8_t kind_number() const;  // both nibbles, as written
  ValueKind kind() const;            // 0 and 14-255 give Unknown
  std::uint8_t chk() const { return buf_[8]; }
  bool is_big() const;  // kinds 11, 12, 13
  std::uint32_t payload_len() const;

  Value value() const;
  // "[Small][scope=Read][kind=UChar][param_id=0xF6965][chk=0x00][value=0]"
  std::string describe() const;
  // describe() for a payload of up to `head` bytes; a longer one is shown by its length and its first `head`
  // bytes in hex: "[Big][scope=Write][kind=Binary][param_id=0x00001][chk=0x3A][len=65536][head=00 01 ...]".
  std::string describe_brief(std::size_t head = 32) const;

  // The whole frame as written to a socket.
  const std::vector<std::uint8_t>& bytes() const { return buf_; }
  std::span<const std::uint8_t, kHeaderLen> header() const {
    return std::span<const std::uint8_t, kHeaderLen>(buf_.data(), kHeaderLen);
  }
  std::span<const std::uint8_t> payload() const { return std::span(buf_).subspan(kHeaderLen); }
  std::span<std::uint8_t> payload_mut() { return std::span(buf_).subspan(kHeaderLen); }

  friend bool operator==(const Frame&, const Frame&) = default;

 private:
  void fix_chk();
  void cut_to_header();
  std::vector<std::uint8_t> buf_;
};

// Exclusive-or of header bytes 0 to 7.
std::uint8_t checksum(std::span<const std::uint8_t> header);

// Bytes as "[30, 50, 96]" (two upper-case hex digits each), as log and error texts show them.
std::string hex_list(std::span<const std::uint8_t> bytes);

}  // namespace ardo
