#include <ardo/frame.h>
#include <gtest/gtest.h>

#include <limits>

using namespace ardo;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(std::string_view s) {
  Bytes out;
  for (std::size_t i = 0; i < s.size(); i += 3)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
  return out;
}

Frame build(Scope scope, std::uint32_t id, Value v) {
  return Frame::make().with_scope(scope).with_param_id(id).with_value(std::move(v));
}

// A frame as a receiver sees it: header validated, payload read into place.
std::optional<Frame> receive(const Bytes& bytes) {
  auto f = Frame::from_header(std::span<const std::uint8_t, kHeaderLen>(bytes.data(), kHeaderLen));
  if (!f) return f;
  auto p = f->payload_mut();
  for (std::size_t i = 0; i < p.size() && kHeaderLen + i < bytes.size(); ++i) p[i] = bytes[kHeaderLen + i];
  return f;
}

}  // namespace

TEST(Frame, KnownByteVectors) {
  struct Case {
    const char* name;
    Frame frame;
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"new frame", Frame::make(), "00 00 00 00 00 00 00 00 00",
       "[Small][scope=Read][kind=Unknown][param_id=0x00000][chk=0x00][value=<unknown>]"},
      {"heartbeat query", build(Scope::Read, 1010021, Value::Byte(0)), "30 50 96 F6 00 00 00 00 00",
       "[Small][scope=Read][kind=UChar][param_id=0xF6965][chk=0x00][value=0]"},
      {"message AB", build(Scope::Write, 1010025, Value::String("AB")), "C1 90 96 F6 03 00 00 00 32 41 42 00",
       "[Big][scope=Write][kind=String][param_id=0xF6969][chk=0x32][value=AB]"},
      {"relation UID 1234", build(Scope::Write, 1000003, Value::ULong(1234)), "91 30 24 F4 D2 04 00 00 A7", nullptr},
      {"param id wraps at 20 bits", Frame::make().with_param_id(1048576), "00 00 00 00 00 00 00 00 00", nullptr},
      {"largest param id", Frame::make().with_param_id(1048575), "00 F0 FF FF 00 00 00 00 F0", nullptr},
      {"Long -1", build(Scope::Read, 0, Value::Long(-1)), "80 00 00 00 FF FF FF FF 80", nullptr},
      {"empty string", build(Scope::Read, 0, Value::String("")), "C0 00 00 00 01 00 00 00 C1 00", nullptr},
      {"empty binary", build(Scope::Read, 0, Value::Binary({})), "D0 00 00 00 00 00 00 00 D0", nullptr},
      {"scalar after string cuts the payload",
       build(Scope::Read, 0, Value::String("xyz")).with_value(Value::Bool(true)), "10 00 00 00 01 00 00 00 11",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.frame.bytes(), hex(c.bytes));
    if (c.text) {
      EXPECT_EQ(c.frame.describe(), c.text);
    }
  }
}

TEST(Frame, BriefFormShowsLengthAndHeadOfLongPayloads) {
  struct Case {
    const char* name;
    Frame frame;
    std::size_t head;
    const char* text;  // nullptr: the same as describe()
  };
  const Case cases[] = {
      {"small kinds are whole", build(Scope::Read, 1010021, Value::Byte(0)), 4, nullptr},
      {"a payload within the head is whole", build(Scope::Write, 1010025, Value::String("AB")), 3, nullptr},
      {"a longer payload is cut", build(Scope::Write, 1010025, Value::String("ABCDE")), 3,
       "[Big][scope=Write][kind=String][param_id=0xF6969][chk=0x37][len=6][head=41 42 43 ...]"},
      {"bytes", build(Scope::Response, 7, Value::Binary(std::vector<std::uint8_t>(100000, 0xFE))), 2,
       "[Big][scope=Response][kind=Binary][param_id=0x00007][chk=0x85][len=100000][head=FE FE ...]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.frame.describe_brief(c.head), c.text ? std::string(c.text) : c.frame.describe());
  }
}

TEST(Frame, BuildOrderDoesNotMatter) {
  auto a = Frame::make().with_scope(Scope::Response).with_param_id(77).with_value(Value::Int(-5));
  auto b = Frame::make().with_value(Value::Int(-5)).with_param_id(77).with_scope(Scope::Response);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.scope(), Scope::Response);
  EXPECT_EQ(a.param_id(), 77u);
}

TEST(Frame, EveryValueKindRoundTrips) {
  const Value values[] = {
      Value::Unknown(),
      Value::Bool(true),
      Value::Bool(false),
      Value::Char(0xE9),
      Value::Byte(255),
      Value::Short(-32768),
      Value::UShort(65535),
      Value::Int(-2147483647 - 1),
      Value::UInt(4294967295u),
      Value::Long(-1),
      Value::ULong(1234),
      Value::Float(-0.25f),
      Value::Double(3.141592653589793),
      Value::String("héllo \"w\""),
      Value::String(std::string("a\0b", 3)),
      Value::Binary({0, 1, 255}),
      Value::Binary({}),
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.debug());
    Frame sent = build(Scope::Write, 4242, v);
    auto got = receive(sent.bytes());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, sent);
    EXPECT_EQ(got->value(), v);
    EXPECT_EQ(got->kind(), v.kind());
  }
}

TEST(Frame, DecodingEdgeCases) {
  struct Case {
    const char* name;
    const char* bytes;
    Value value;
    bool big;
  };
  const Case cases[] = {
      {"trailing NULs removed", "C0 00 00 00 04 00 00 00 C4 41 42 00 00", Value::String("AB"), true},
      // Text that is not valid UTF-8 is repaired, each bad byte one U+FFFD, and the rest kept.
      {"invalid UTF-8 is repaired", "C0 00 00 00 02 00 00 00 C2 FF FE", Value::String("\uFFFD\uFFFD"), true},
      {"one bad byte among good ones", "C0 00 00 00 05 00 00 00 C5 41 FF C3 A9 00", Value::String("A\uFFFD\u00E9"), true},
      {"a lone surrogate", "C0 00 00 00 04 00 00 00 C4 ED A0 80 42", Value::String("\uFFFD\uFFFD\uFFFDB"), true},
      {"an overlong form", "C0 00 00 00 02 00 00 00 C2 C0 AF", Value::String("\uFFFD\uFFFD"), true},
      {"a sequence cut at the end", "C0 00 00 00 03 00 00 00 C3 41 E2 82", Value::String("A\uFFFD\uFFFD"), true},
      {"empty string payload", "C0 00 00 00 00 00 00 00 C0", Value::String(""), true},
      {"kind 14 is Unknown and small", "E0 00 00 00 05 00 00 00 E5", Value::Unknown(), false},
      {"kind high nibble set is Unknown and small", "D0 01 00 00 05 00 00 00 D4", Value::Unknown(), false},
      {"scope nibble 7 reads as Read", "37 00 00 00 09 00 00 00 3E", Value::Byte(9), false},
      {"Double ignores extra payload", "B0 00 00 00 09 00 00 00 B9 00 00 00 00 00 00 F0 3F 77", Value::Double(1.0),
       true},
      {"short Double payload cannot be decoded", "B0 00 00 00 04 00 00 00 B4 00 00 80 3F", Value::Unknown(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = receive(hex(c.bytes));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->value(), c.value);
    EXPECT_EQ(f->is_big(), c.big);
    if (!c.big) {
      EXPECT_EQ(f->bytes().size(), kHeaderLen);
    }
  }
  auto f = receive(hex("37 00 00 00 09 00 00 00 3E"));
  EXPECT_EQ(f->scope(), Scope::Read);
  EXPECT_NE(f->describe().find("[scope=Read]"), std::string::npos);
}

TEST(Frame, EveryFlippedBitIsRefused) {
  Bytes good = hex("91 30 24 F4 D2 04 00 00 A7");
  ASSERT_TRUE(receive(good));
  for (std::size_t byte = 0; byte < kHeaderLen; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes bad = good;
      bad[byte] ^= static_cast<std::uint8_t>(1 << bit);
      EXPECT_FALSE(receive(bad)) << "byte " << byte << " bit " << bit;
    }
  }
}

TEST(Frame, ReceivedHeaderSizesThePayload) {
  auto f = receive(hex("D0 00 00 00 05 00 00 00 D5"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->payload_len(), 5u);
  EXPECT_EQ(f->bytes().size(), kHeaderLen + 5);
}

TEST(Value, DisplayAndDebugForms) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value value;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {Value::Unknown(), "<unknown>", "Unknown"},
      {Value::Bool(true), "true", "Bool(true)"},
      {Value::Char(0x41), "A", "Char(65)"},
      {Value::Char(0xE9), "é", "Char(233)"},
      {Value::Byte(200), "200", "Byte(200)"},
      {Value::Short(-7), "-7", "Short(-7)"},
      {Value::UShort(65535), "65535", "UShort(65535)"},
      {Value::Int(-2147483647 - 1), "-2147483648", "Int(-2147483648)"},
      {Value::UInt(4294967295u), "4294967295", "UInt(4294967295)"},
      {Value::Long(-1), "-1", "Long(-1)"},
      {Value::ULong(0), "0", "ULong(0)"},
      {Value::Float(0.1f), "0.1", "Float(0.1)"},
      {Value::Float(3.0f), "3", "Float(3.0)"},
      {Value::Double(3.0), "3", "Double(3.0)"},
      {Value::Double(0.5), "0.5", "Double(0.5)"},
      {Value::Double(-1234.5678), "-1234.5678", "Double(-1234.5678)"},
      {Value::Double(1e20), "100000000000000000000", "Double(1e+20)"},
      {Value::Double(inf), "inf", "Double(inf)"},
      {Value::String("a\"b\\c\n"), "a\"b\\c\n", "String(\"a\\\"b\\\\c\\n\")"},
      {Value::Binary({1, 255}), "0x01 0xFF ", "Binary([1, 255])"},
      {Value::Binary({}), "", "Binary([])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(c.value.display(), c.display);
    EXPECT_EQ(c.value.debug(), c.debug);
  }
}
