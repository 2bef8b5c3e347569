// The quantum envelope: its exact bytes, and every check of the reader.
#include "zel/quantum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Pins the envelope from both directions: fixed bytes for the encoder, then altered envelopes for
// the decoder. The layout is 19 header bytes, their CRC at 19 and 20 with the low byte first, the
// payload from 21, and a payload CRC in the last two bytes, so n payload bytes take n + 23.
// Helpers turn text into bytes by length, which keeps embedded NULs.
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<uint8_t> encode(std::string_view s) { return zel::encode_quantum_envelope(bytes(s)); }
}  // namespace

// 0xBB3D is the published check value of CRC-16/ARC for these nine digits; another polynomial,
// start value or bit order would miss it.
TEST(ZelQuantum, CrcCheckValue) { EXPECT_EQ(zel::crc16_arc(bytes("123456789")), 0xBB3D); }

TEST(ZelQuantum, EncodingAbcIsByteExact) {
  // Twelve zero bytes, then the fourteen listed below, make 26 = 23 + 3. The closing 0x38, 0x97 is
  // the CRC 0x9738 of "abc", low byte first.
  std::vector<uint8_t> want(12, 0);
  for (int b : std::initializer_list<int>{0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x84, 'a', 'b', 'c', 0x38, 0x97})
    want.push_back(static_cast<uint8_t>(b));
  EXPECT_EQ(encode("abc"), want);
  // With no payload the encoder also leaves out the payload CRC: 19 + 2 = 21.
  EXPECT_EQ(encode("").size(), 21u);
}

TEST(ZelQuantum, DecodeChecks) {
  auto ok = encode("hello");
  auto with_tail = ok;
  with_tail.insert(with_tail.end(), {9, 9, 9});
  // The explicit length 7 keeps the text after the NUL, which a plain C string would lose.
  auto nul = encode(std::string("OK\0more", 7));
  auto lead_nul = encode(std::string("\0x", 2));
  // 0xC3 opens a two-byte sequence but 'b' cannot continue it, so one replacement character
  // appears and 'b' survives.
  auto bad_utf8 = zel::encode_quantum_envelope(std::vector<uint8_t>{'a', 0xC3, 'b'});
  auto zero_len = encode("");
  auto field13 = ok;
  field13[13] = 1;
  {  // header CRC made right again, so only the field check refuses it
    uint16_t c = zel::crc16_arc(std::span(field13).first(19));
    field13[19] = c & 0xFF;
    field13[20] = c >> 8;
  }
  auto truncated = ok;
  // "hello" needs 5 + 23 = 28 bytes; this leaves 27.
  truncated.pop_back();
  auto server_bytes = ok;  // reserved bytes may differ when the header CRC matches
  server_bytes[3] = 0x55;
  server_bytes[12] = 7;
  {
    uint16_t c = zel::crc16_arc(std::span(server_bytes).first(19));
    server_bytes[19] = c & 0xFF;
    server_bytes[20] = c >> 8;
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    std::optional<std::string> want;
  };
  // An empty text and a refusal differ: a leading NUL yields "", while a zero-length payload
  // yields nullopt. The expected replacement text is split into two literals because 'b' would
  // otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"plain", ok, "hello"},
      {"extra bytes ignored", with_tail, "hello"},
      {"cut at NUL", nul, "OK"},
      {"leading NUL gives empty text", lead_nul, ""},
      {"invalid UTF-8 replaced", bad_utf8, "a\xEF\xBF\xBD" "b"},
      {"empty payload refused", zero_len, std::nullopt},
      {"20 bytes", std::vector<uint8_t>(ok.begin(), ok.begin() + 20), std::nullopt},
      {"field at 13 not zero", field13, std::nullopt},
      {"shorter than n + 23", truncated, std::nullopt},
      {"other reserved bytes", server_bytes, "hello"},
  };
  for (const auto& c : cases) EXPECT_EQ(zel::decode_quantum_envelope(c.in), c.want) << c.name;
}

TEST(ZelQuantum, EveryFlippedBitIsRefused) {
  auto ok = encode("payload");
  for (std::size_t i = 0; i < ok.size(); ++i) {
    // Covers the header and the payload, skipping the two CRC fields: of 30 bytes, 0 to 18 and 21
    // to 27 are flipped.
    if (i < 19 || (i >= 21 && i < ok.size() - 2)) {
      for (int bit = 0; bit < 8; ++bit) {
        // A fresh copy for each flip, so exactly one bit differs from the valid envelope.
        auto b = ok;
        b[i] ^= static_cast<uint8_t>(1 << bit);
        EXPECT_FALSE(zel::decode_quantum_envelope(b).has_value()) << "byte " << i << " bit " << bit;
      }
    }
  }
}

TEST(ZelQuantum, NonAsciiPayloadIsItsUtf8Bytes) {
  auto env = encode("grüß");
  // "g" and "r" take one byte each, "ü" and "ß" two each, so six in all.
  EXPECT_EQ(env.size(), 23u + 6u);
  EXPECT_EQ(zel::decode_quantum_envelope(env), "grüß");
}
