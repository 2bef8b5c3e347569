/*
 * Builds, parses and prints protocol frames: a fixed header, followed by a payload for the kinds
 * that do not fit in four bytes. Encoding starts from a zeroed Frame and chains the with_ methods,
 * which pack a scope, a parameter id and a Value into the header bytes. Decoding goes through
 * from_header, which checks the checksum before it sizes the buffer, and then value(), which turns
 * the bytes back into a Value. Both directions share one byte buffer, so whatever changes the
 * first eight bytes must refresh the checksum in byte 8. The text helpers at the top serve the
 * display and debug output.
 */
#include "ardo/frame.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>

#include "log_internal.h"

namespace ardo {
namespace {

// Little-endian bytes of an integer of at most four bytes; a wider T would write past the array.
// Narrower types leave the upper bytes zero rather than sign-extended: the 16-bit value -2 gives
// FE FF 00 00.
template <class T>
std::array<std::uint8_t, 4> le_bytes(T v) {
  std::array<std::uint8_t, 4> out{};
  auto u = static_cast<std::make_unsigned_t<T>>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(u >> (8 * i));
  return out;
}

// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more never lands in
// the sign bit of an int. The bytes 78 56 34 12 read as 0x12345678. The caller must supply four
// readable bytes.
std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// These are the numbers of Double, String and Binary. For them header bytes 4 to 7 hold a payload
// length; for the other kinds they hold the value itself.
bool is_big_kind(std::uint8_t k) { return k == 11 || k == 12 || k == 13; }

// The length of the valid UTF-8 sequence at s[i], or 0 when none begins there.
std::size_t utf8_sequence(std::span<const std::uint8_t> s, std::size_t i) {
  std::uint8_t c = s[i];
  if (c < 0x80) return 1;
  // Counts the continuation bytes after the lead byte, not the whole sequence, which is why the
  // result is n + 1.
  std::size_t n;
  std::uint32_t cp;
  if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
  else return 0;
  // The last byte needed sits at i + n, so a sequence cut off by the end of the input counts as
  // invalid.
  if (i + n >= s.size()) return 0;
  for (std::size_t j = 1; j <= n; ++j) {
    if ((s[i + j] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + j] & 0x3F);
  }
  if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return 0;  // overlong
  // Rejects code points above the Unicode limit and the UTF-16 surrogates, neither of which UTF-8
  // may encode.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n + 1;
}

// The bytes as UTF-8 text, each byte that begins no valid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_sequence(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so valid text right after a broken sequence survives: E2 82 41
      // becomes two replacement characters and then "A".
      ++i;
    } else {
      out.append(reinterpret_cast<const char*>(s.data() + i), n);
      i += n;
    }
  }
  return out;
}

// Encodes one code point without checking it. Char values pass through here, so the byte 0xE9
// comes out as C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Shortest text that reads back as the same number, in plain (non-exponent) notation.
template <class F>
std::string plain_number(F v) {
  // Fixed notation of a double can run to more than 300 characters at either end of its range,
  // hence a far larger buffer than in debug_number.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Shortest text with a decimal point or an exponent ("2.0", "0.1", "1e+20").
template <class F>
std::string debug_number(F v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // Whole numbers get a suffix so that they still read as floating point: 2 becomes "2.0", while
  // "1e+20" already has its exponent.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";  // "inf"/"nan" contain n
  return s;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
        else out += char(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string_view scope_name(Scope scope) {
  switch (scope) {
    case Scope::Read: return "Read";
    case Scope::Write: return "Write";
    case Scope::Response: return "Response";
    case Scope::Physical: return "Physical";
  }
  return "Read";
}

std::string_view kind_name(ValueKind kind) {
  static constexpr std::string_view names[] = {"Unknown", "Bool",  "Char",  "UChar", "Short",
                                               "UShort",  "Int",   "UInt",  "Long",  "ULong",
                                               "Float",   "Double", "String", "Binary"};
  auto i = static_cast<std::size_t>(kind);
  return i < std::size(names) ? names[i] : "Unknown";
}

// Values 4 to 15 name no scope and fall back to Read, so an unexpected nibble never yields an
// invalid enumerator.
Scope scope_from_nibble(std::uint8_t nibble) {
  nibble &= 0x0F;
  return nibble <= 3 ? static_cast<Scope>(nibble) : Scope::Read;
}

ValueKind kind_from_number(std::uint8_t number) {
  return number <= 13 ? static_cast<ValueKind>(number) : ValueKind::Unknown;
}

// XOR of the first eight header bytes. Byte 8 stores the result and is left out, and so is the
// payload, which means a change in payload content does not affect the checksum.
std::uint8_t checksum(std::span<const std::uint8_t> header) {
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < 8 && i < header.size(); ++i) x ^= header[i];
  return x;
}

std::string hex_list(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("{:02X}", bytes[i]);
  }
  out += ']';
  return out;
}

// ---- Value ----

ValueKind Value::kind() const {
  switch (type_) {
    case Type::Unknown: return ValueKind::Unknown;
    case Type::Bool: return ValueKind::Bool;
    case Type::Char: return ValueKind::Char;
    case Type::Byte: return ValueKind::UChar;
    case Type::Short: return ValueKind::Short;
    case Type::UShort: return ValueKind::UShort;
    case Type::Int: return ValueKind::Int;
    case Type::UInt: return ValueKind::UInt;
    case Type::Long: return ValueKind::Long;
    case Type::ULong: return ValueKind::ULong;
    case Type::Float: return ValueKind::Float;
    case Type::Double: return ValueKind::Double;
    case Type::String: return ValueKind::String;
    case Type::Binary: return ValueKind::Binary;
  }
  return ValueKind::Unknown;
}

std::optional<bool> Value::as_bool() const {
  if (auto* b = std::get_if<bool>(&content_)) return *b;
  return std::nullopt;
}

// bool counts as an integral type in C++, so it is excluded by name; otherwise a Bool would also
// answer as an integer. Floating-point, text and binary contents give nullopt.
std::optional<std::int64_t> Value::as_integer() const {
  return std::visit(
      [](const auto& v) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) return std::int64_t(v);
        else return std::nullopt;
      },
      content_);
}

std::optional<double> Value::as_number() const {
  if (auto* f = std::get_if<float>(&content_)) return double(*f);
  if (auto* d = std::get_if<double>(&content_)) return *d;
  return std::nullopt;
}

const std::string* Value::as_string() const { return std::get_if<std::string>(&content_); }
const std::vector<std::uint8_t>* Value::as_binary() const {
  return std::get_if<std::vector<std::uint8_t>>(&content_);
}

// Relies on type_ and content_ agreeing: std::get throws on a mismatch, and the default branch
// dereferences as_integer() unchecked. Char prints as a character and Byte as a number, so 65
// shows as "A" or "65".
std::string Value::display() const {
  switch (type_) {
    case Type::Unknown: return "<unknown>";
    case Type::Bool: return std::get<bool>(content_) ? "true" : "false";
    case Type::Char: {
      std::string s;
      append_utf8(s, std::get<std::uint8_t>(content_));
      return s;
    }
    case Type::Float: return plain_number(std::get<float>(content_));
    case Type::Double: return plain_number(std::get<double>(content_));
    case Type::String: return std::get<std::string>(content_);
    case Type::Binary: {
      std::string s;
      for (auto b : std::get<std::vector<std::uint8_t>>(content_)) s += fmt::format("0x{:02X} ", b);
      return s;
    }
    default: return std::to_string(*as_integer());
  }
}

std::string Value::debug() const {
  // Indexed by type_, so the order must follow the enumerators of Value::Type. It differs from the
  // table in kind_name by saying "Byte" where that one says "UChar".
  static constexpr std::string_view names[] = {"Unknown", "Bool",  "Char",  "Byte",  "Short",
                                               "UShort",  "Int",   "UInt",  "Long",  "ULong",
                                               "Float",   "Double", "String", "Binary"};
  std::string_view name = names[static_cast<std::size_t>(type_)];
  std::string inner;
  switch (type_) {
    case Type::Unknown: return std::string(name);
    case Type::Bool: inner = std::get<bool>(content_) ? "true" : "false"; break;
    case Type::Float: inner = debug_number(std::get<float>(content_)); break;
    case Type::Double: inner = debug_number(std::get<double>(content_)); break;
    case Type::String: inner = quoted(std::get<std::string>(content_)); break;
    case Type::Binary: {
      inner = "[";
      bool first = true;
      for (auto b : std::get<std::vector<std::uint8_t>>(content_)) {
        if (!first) inner += ", ";
        first = false;
        inner += std::to_string(b);
      }
      inner += "]";
      break;
    }
    default: inner = std::to_string(*as_integer());
  }
  return fmt::format("{}({})", name, inner);
}

// ---- Frame ----

Frame::Frame() : buf_(kHeaderLen, 0) {}

// Must run after any change to bytes 0 to 7, or from_header will refuse the frame's header.
void Frame::fix_chk() { buf_[8] = checksum(buf_); }

// Drops any payload but keeps the header, so the scope and parameter id survive when a value is
// replaced.
void Frame::cut_to_header() { buf_.resize(kHeaderLen, 0); }

// Replaces the low nibble of byte 0 and keeps the high nibble, which belongs to the kind. Like the
// other with_ methods it consumes the frame and returns it by move, so calls chain on a temporary.
Frame Frame::with_scope(Scope scope) && {
  buf_[0] = static_cast<std::uint8_t>((buf_[0] & 0xF0) | (static_cast<std::uint8_t>(scope) & 0x0F));
  fix_chk();
  return std::move(*this);
}

// Spreads the id over the high nibble of byte 1 and all of bytes 2 and 3. For 0x12345 these hold
// 5, 0x34 and 0x12. Bits outside kMaxParamId are dropped without an error.
Frame Frame::with_param_id(std::uint32_t id) && {
  id &= kMaxParamId;
  buf_[1] = static_cast<std::uint8_t>((buf_[1] & 0x0F) | ((id & 0x0F) << 4));
  buf_[2] = static_cast<std::uint8_t>(id >> 4);
  buf_[3] = static_cast<std::uint8_t>(id >> 12);
  fix_chk();
  return std::move(*this);
}

// Double, String and Binary go through set_payload, which writes kind, length and bytes together.
// The other types set the kind and place their value in header bytes 4 to 7. Scope and parameter
// id are kept either way, so the with_ calls can come in any order.
Frame Frame::with_value(Value value) && {
  auto set_kind = [this](ValueKind k) {
    auto n = static_cast<std::uint8_t>(k);
    buf_[0] = static_cast<std::uint8_t>((buf_[0] & 0x0F) | (n << 4));
    // Clears the upper half of the kind number, which is zero for every kind up to 13, so nothing
    // remains from an earlier value.
    buf_[1] = static_cast<std::uint8_t>(buf_[1] & 0xF0);
    fix_chk();
  };
  switch (value.type()) {
    case Value::Type::Double: {
      double d = *value.as_number();
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      std::array<std::uint8_t, 8> b{};
      for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      set_payload(ValueKind::Double, b);
      break;
    }
    case Value::Type::String: {
      const std::string& s = *value.as_string();
      std::vector<std::uint8_t> b(s.begin(), s.end());
      // The terminating zero is part of the payload and of its length: "hi" is sent as 68 69 00
      // with length 3. value() strips it again.
      b.push_back(0);
      set_payload(ValueKind::String, b);
      break;
    }
    case Value::Type::Binary: set_payload(ValueKind::Binary, *value.as_binary()); break;
    default: {
      std::array<std::uint8_t, 4> b{};
      switch (value.type()) {
        case Value::Type::Bool: b[0] = *value.as_bool() ? 1 : 0; break;
        case Value::Type::Char:
        case Value::Type::Byte: b[0] = static_cast<std::uint8_t>(*value.as_integer()); break;
        case Value::Type::Short: b = le_bytes(static_cast<std::int16_t>(*value.as_integer())); break;
        case Value::Type::UShort: b = le_bytes(static_cast<std::uint16_t>(*value.as_integer())); break;
        case Value::Type::Int:
        // Long shares the 32-bit encoding of Int, and ULong that of UInt; value() reads them back
        // at the same width.
        case Value::Type::Long: b = le_bytes(static_cast<std::int32_t>(*value.as_integer())); break;
        case Value::Type::UInt:
        case Value::Type::ULong: b = le_bytes(static_cast<std::uint32_t>(*value.as_integer())); break;
        case Value::Type::Float: {
          float f = static_cast<float>(*value.as_number());
          std::uint32_t bits;
          std::memcpy(&bits, &f, 4);
          b = le_bytes(bits);
          break;
        }
        default: break;
      }
      set_kind(value.kind());
      set_value_bytes(b);
    }
  }
  return std::move(*this);
}

void Frame::set_value_bytes(std::array<std::uint8_t, 4> bytes) {
  cut_to_header();
  std::memcpy(buf_.data() + 4, bytes.data(), 4);
  fix_chk();
}

// The old payload is cut off first, so the new bytes follow the header directly. The span must not
// point into this frame's own buffer, which is resized before the bytes are copied.
void Frame::set_payload(ValueKind kind, std::span<const std::uint8_t> bytes) {
  cut_to_header();
  auto len = le_bytes(static_cast<std::uint32_t>(bytes.size()));
  std::memcpy(buf_.data() + 4, len.data(), 4);
  auto n = static_cast<std::uint8_t>(kind);
  buf_[0] = static_cast<std::uint8_t>((buf_[0] & 0x0F) | ((n & 0x0F) << 4));
  buf_[1] = static_cast<std::uint8_t>((buf_[1] & 0xF0) | (n >> 4));
  fix_chk();
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

// Works on a bare header, so the payload size can be known before a Frame exists. It does not
// verify the checksum; from_header does that before calling it.
std::uint32_t Frame::header_payload_len(std::span<const std::uint8_t, kHeaderLen> h) {
  std::uint8_t kind = static_cast<std::uint8_t>(((h[1] & 0x0F) << 4) | (h[0] >> 4));
  return is_big_kind(kind) ? read_u32(h.data() + 4) : 0;
}

// Returns nullopt when the checksum does not match. Otherwise the frame has room for the announced
// payload, but that part is still zero-filled, since the header carries only its length.
std::optional<Frame> Frame::from_header(std::span<const std::uint8_t, kHeaderLen> header) {
  if (header[8] != checksum(header)) {
    detail::log(kLogDebug, kFrameTarget, "[Frame] invalid checksum");
    return std::nullopt;
  }
  Frame f;
  std::memcpy(f.buf_.data(), header.data(), kHeaderLen);
  if (auto n = header_payload_len(header)) f.buf_.resize(kHeaderLen + std::size_t(n), 0);
  return f;
}

Scope Frame::scope() const { return scope_from_nibble(buf_[0] & 0x0F); }

// Reverses with_param_id: 5, 0x34 and 0x12 combine to 0x12345.
std::uint32_t Frame::param_id() const {
  return std::uint32_t(buf_[1] >> 4) | std::uint32_t(buf_[2]) << 4 | std::uint32_t(buf_[3]) << 12;
}

// The kind number is split, with its low four bits in the top of byte 0 and its high four bits in
// the bottom of byte 1.
std::uint8_t Frame::kind_number() const { return static_cast<std::uint8_t>(((buf_[1] & 0x0F) << 4) | (buf_[0] >> 4)); }

ValueKind Frame::kind() const { return kind_from_number(kind_number()); }

bool Frame::is_big() const { return is_big_kind(kind_number()); }

std::uint32_t Frame::payload_len() const { return is_big() ? read_u32(buf_.data() + 4) : 0; }

// Small kinds are decoded from header bytes 4 to 7, big kinds from the payload. Kind numbers above
// 13 arrive here as Unknown.
Value Frame::value() const {
  const std::uint8_t* v = buf_.data() + 4;
  auto p = payload();
  switch (kind()) {
    case ValueKind::Unknown: return Value::Unknown();
    case ValueKind::Bool: return Value::Bool(v[0] != 0);
    case ValueKind::Char: return Value::Char(v[0]);
    case ValueKind::UChar: return Value::Byte(v[0]);
    // The cast to 16 bits restores the sign: FE FF combines to 0xFFFE, which becomes -2.
    case ValueKind::Short: return Value::Short(static_cast<std::int16_t>(v[0] | v[1] << 8));
    case ValueKind::UShort: return Value::UShort(static_cast<std::uint16_t>(v[0] | v[1] << 8));
    case ValueKind::Int: return Value::Int(static_cast<std::int32_t>(read_u32(v)));
    case ValueKind::UInt: return Value::UInt(read_u32(v));
    case ValueKind::Long: return Value::Long(static_cast<std::int32_t>(read_u32(v)));
    case ValueKind::ULong: return Value::ULong(read_u32(v));
    case ValueKind::Float: {
      std::uint32_t bits = read_u32(v);
      float f;
      std::memcpy(&f, &bits, 4);
      return Value::Float(f);
    }
    case ValueKind::Double: {
      if (p.size() < 8) return Value::Unknown();  // too short to decode
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= std::uint64_t(p[i]) << (8 * i);
      double d;
      std::memcpy(&d, &bits, 8);
      return Value::Double(d);
    }
    case ValueKind::String: {
      // A text that is not valid UTF-8 is kept, repaired, rather than lost.
      std::string s = utf8_lossy(p);
      while (!s.empty() && s.back() == '\0') s.pop_back();
      return Value::String(std::move(s));
    }
    case ValueKind::Binary: return Value::Binary(std::vector<std::uint8_t>(p.begin(), p.end()));
  }
  return Value::Unknown();
}

// Shows only the first head payload bytes in hex, along with the full length. A payload of at most
// head bytes goes to describe() instead, which also keeps the loop's index inside the payload.
// With head 2, the payload 01 02 03 prints "len=3" and "head=01 02 ...".
std::string Frame::describe_brief(std::size_t head) const {
  auto p = payload();
  if (p.size() <= head) return describe();
  std::string bytes;
  for (std::size_t i = 0; i < head; ++i) bytes += fmt::format("{}{:02X}", i ? " " : "", p[i]);
  return fmt::format("[{}][scope={}][kind={}][param_id=0x{:05X}][chk=0x{:02X}][len={}][head={} ...]",
                     is_big() ? "Big" : "Small", scope_name(scope()), kind_name(kind()), param_id(), chk(), p.size(),
                     bytes);
}

// Decodes the value and prints all of it, so the length of the text grows with the payload. Five
// hex digits cover the 20 bits of the parameter id.
std::string Frame::describe() const {
  return fmt::format("[{}][scope={}][kind={}][param_id=0x{:05X}][chk=0x{:02X}][value={}]", is_big() ? "Big" : "Small",
                     scope_name(scope()), kind_name(kind()), param_id(), chk(), value().display());
}

}  // namespace ardo
