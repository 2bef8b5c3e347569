// The transfer records and reply readers, byte-exact.
#include "zel/transfer.h"

#include <gtest/gtest.h>
#include <zlib.h>

using ardo::Value;
using zel::TransferProgress;

namespace {
// Checks the text and bytes that transfers exchange, mostly as tables of input and exact expected
// result. The progress tests fix the outgoing records, the reply tests fix how server text is
// read, tolerated or refused, and the chunk tests cover both binary framing and unpacking. gzip
// and base64 build the input for decode_fast_chunk, which undoes them in reverse order: base64
// first, then gzip.
std::string gzip(std::string_view data) {
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer in place of its own format.
  deflateInit2(&zs, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Enough room for the worst case plus the larger gzip wrapper, so a single deflate call with
  // Z_FINISH can complete; the surplus is cut off afterwards.
  std::string out(compressBound(data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = data.size();
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = out.size();
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
// Turns three bytes into four characters and pads the rest with "=". For "ab" the value is
// 0x616200, whose top three groups of six bits are 24, 22 and 8, giving "YWI=".
std::string base64(std::string_view in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // The casts to uint8_t matter where char is signed: a byte above 0x7F would otherwise extend
    // its sign over the other two.
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int k = 3; k >= 0; --k) out += t[(v >> (6 * k)) & 63];
  }
  if (in.size() - i == 1) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += t[(v >> 18) & 63], out += t[(v >> 12) & 63], out += "==";
  } else if (in.size() - i == 2) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += t[(v >> 18) & 63], out += t[(v >> 12) & 63], out += t[(v >> 6) & 63], out += '=';
  }
  return out;
}
}  // namespace

TEST(ZelRecords, ProgressRecordsAreByteExact) {
  struct Case {
    TransferProgress p;
    const char* json;
  };
  // Compared as text, so key order and quoting count: the percentage and IsEnd are strings but
  // GetError is a number. Only the two final records carry "status", and a failure reports
  // percentage 0.
  const Case cases[] = {
      {TransferProgress::at(0), R"({"GetPercentage":"0","IsEnd":"false","GetError":0,"GetInfo":""})"},
      {TransferProgress::at(49), R"({"GetPercentage":"49","IsEnd":"false","GetError":0,"GetInfo":""})"},
      {TransferProgress::done("ok"), R"({"GetPercentage":"100","IsEnd":"true","GetError":0,"GetInfo":"ok","status":"ok"})"},
      {TransferProgress::failed("disk \"full\""),
       R"({"GetPercentage":"0","IsEnd":"true","GetError":1,"GetInfo":"disk \"full\"","status":"error"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.p.to_json(), c.json);
}

TEST(ZelRecords, PercentageRule) {
  struct Case {
    uint64_t done, total, want;
  };
  // The result is rounded down and held at 99, since 100 belongs to the done record; a total of 0
  // gives 0. 524288 of 1048577 is 49.99, so 49. For UINT64_MAX the product with 100 stops at the
  // maximum, and dividing gives 1; a wrapped product would give 0.
  const Case cases[] = {{999, 1000, 99}, {1000, 1000, 99}, {5, 0, 0}, {0, 0, 0}, {1, 2, 50}, {UINT64_MAX, UINT64_MAX, 1}, {524288, 1048577, 49}};
  for (const auto& c : cases) EXPECT_EQ(zel::progress_percent(c.done, c.total), c.want) << c.done << "/" << c.total;
}

TEST(ZelRecords, JsonStringFieldAndChunkReplies) {
  // The field is found by plain text search, so even a space after the colon hides it.
  EXPECT_EQ(zel::json_string_field(R"({"err": "0"})", "err"), std::nullopt);
  EXPECT_EQ(zel::json_string_field(R"({"err":"0"})", "err"), "0");
  EXPECT_EQ(zel::json_string_field(R"({"err":"0)", "err"), std::nullopt);
  // The value ends at the next quote even when that quote is escaped, which leaves "a" and the
  // backslash.
  EXPECT_EQ(zel::json_string_field(R"({"info":"a\"b"})", "info"), "a\\");
  struct Case {
    const char* reply;
    std::optional<uint64_t> wrote;
  };
  // The count must be a quoted string of digits, with an optional plus sign. 18446744073709551616
  // is one more than UINT64_MAX and gives no value instead of wrapping to 0.
  const Case cases[] = {{R"({"err":"0","wrotebytes":"12"})", 12},
                        {R"({"err":"0","wrotebytes":"+12"})", 12},
                        {R"({"err":"0","wrotebytes":"-1"})", std::nullopt},
                        {R"({"err":"0","wrotebytes":"+"})", std::nullopt},
                        {R"({"err":"0","wrotebytes":"18446744073709551616"})", std::nullopt},
                        {R"({"err":"0","wrotebytes":12})", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(zel::parse_chunk_reply(Value::String(c.reply)).wrotebytes, c.wrote) << c.reply;
  auto r = zel::parse_chunk_reply(Value::String(R"({"err":"1","info":"disk full"})"));
  EXPECT_EQ(r.err, "1");
  EXPECT_EQ(r.info, "disk full");
}

TEST(ZelRecords, ChunkValue) {
  auto v = zel::chunk_value(".pokayoka", std::vector<uint8_t>{0xAB, 0xCD});
  // One byte for the length of the name, 9, then the name without a terminator, then the raw data.
  std::vector<uint8_t> want{9, '.', 'p', 'o', 'k', 'a', 'y', 'o', 'k', 'a', 0xAB, 0xCD};
  // as_binary gives a pointer, so it must be proved non-null before the next line reads through
  // it.
  ASSERT_NE(v.as_binary(), nullptr);
  EXPECT_EQ(*v.as_binary(), want);
}

TEST(ZelRecords, CheckReplyErr) {
  EXPECT_EQ(zel::check_reply_err("QueryDbChange", Value::String(R"({"err":"1","info":"disk full"})")).error(),
            "QueryDbChange: server error 1: disk full");
  EXPECT_EQ(zel::check_reply_err("QueryDbChange", Value::String(R"({"err":"1"})")).error(),
            "QueryDbChange: server error 1: (no info)");
  // A reply without "err" passes just like one with "0"; only a present, different value is an
  // error.
  EXPECT_TRUE(zel::check_reply_err("QueryDbChange", Value::String(R"({"info":"x"})")).has_value());
  EXPECT_TRUE(zel::check_reply_err("QueryDbChange", Value::String(R"({"err":"0"})")).has_value());
}

TEST(ZelRecords, ReplyInfoIfOk) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  // Text that is not a recognised reply comes back whole, as with "42", an object with neither
  // field, or a reply cut off early. A numeric "err" or "info" gives nullopt. Invalid JSON with a
  // raw newline or unescaped quotes inside "info" still yields its text when "err" is "0", but not
  // when it is "7".
  const Case cases[] = {
      {R"({"err":"0","info":"abc"})", "abc"},
      {R"({"err":0,"info":"abc"})", std::nullopt},
      {R"({"info":5})", std::nullopt},
      {R"({"x":"y"})", R"({"x":"y"})"},
      {"42", "42"},
      {"hello", "hello"},
      {"{\"err\":\"0\",\"info\":\"a\nb\"}", "a\nb"},
      {R"({"err":"0","info":"say "hi" now"})", R"(say "hi" now)"},
      {R"({"err":"7","info":"x" y})", std::nullopt},
      {R"({"err":"0)", R"({"err":"0)"},
      // the usual shape read without a parse must give what the parse gives
      {R"({"err":"0","info":""})", ""},
      {R"({"err":"0","info":"a\u0041\/"})", "aA/"},
      {R"({"err":"0","info":"x","more":"y"})", "x"},
      {"{\"err\":\"0\",\"info\":\"caf\xC3\xA9\"}", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(zel::reply_info_if_ok(c.in), c.want) << c.in;
}

TEST(ZelRecords, DecodeFastChunk) {
  std::string payload(3000, 'x');
  // Multiplying by 7 and keeping the low byte runs through all 256 values, so NULs and high bytes
  // are covered too.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  std::string b64 = base64(gzip(payload));
  std::string broken;
  for (std::size_t i = 0; i < b64.size(); ++i) {
    broken += b64[i];
    // Breaks after every 60 characters, like wrapped base64; the decoder must skip them, and the
    // final newline as well.
    if (i % 60 == 59) broken += "\r\n";
  }
  auto got = zel::decode_fast_chunk(broken + "\n");
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(std::string(got->begin(), got->end()), payload);
  // Only the prefix is fixed, which tells the failing stage; the detail after it is left open.
  EXPECT_EQ(zel::decode_fast_chunk("not base64!").error().rfind("base64: ", 0), 0u);
  EXPECT_EQ(zel::decode_fast_chunk("AB=C").error().rfind("base64: ", 0), 0u);
  // Valid base64 whose content is not gzip, so the error must come from the second stage.
  EXPECT_EQ(zel::decode_fast_chunk(base64("plain bytes")).error().rfind("gzip: ", 0), 0u);
  // Empty data inside a valid gzip wrapper is a success with no bytes, not an error.
  EXPECT_EQ(zel::decode_fast_chunk(base64(gzip(""))).value().size(), 0u);
  // A piece that inflates beyond its limit is refused.
  std::string big(1 << 20, 'a');
  // 1048576 equal bytes compress to very little, so the limit of 262144 has to apply to the
  // inflated size, not to the input.
  auto capped = zel::decode_fast_chunk(base64(gzip(big)), 262144);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error(), "gzip: decompressed data exceeds 262144 bytes");
}

TEST(ZelRecords, Md5Hex) {
  // The empty input and "abc" are standard MD5 test vectors.
  EXPECT_EQ(zel::md5_hex(std::span<const uint8_t>{}), "d41d8cd98f00b204e9800998ecf8427e");
  std::string abc = "abc";
  EXPECT_EQ(zel::md5_hex(std::span(reinterpret_cast<const uint8_t*>(abc.data()), abc.size())), "900150983cd24fb0d6963f7d28e17f72");
  // Absent data gives no digest at all, which keeps it distinct from the digest of empty data
  // above.
  EXPECT_EQ(zel::md5_hex_opt(std::optional<std::vector<uint8_t>>{}), std::nullopt);
}
