#include "codec.h"

#include <gtest/gtest.h>

TEST(Codec, Base64RoundTripsAndRefusesNonCanonicalText) {
  struct Case { std::string bytes, text; };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(codec::base64_encode(c.bytes), c.text);
    EXPECT_EQ(codec::base64_decode(c.text).value(), c.bytes);
  }
  for (const char* bad : {"Zg", "Zh==", "Zm9v\n", "Z===", "Zg=a", "Zm 8=", "Zm8-", "QQ=", "QQ==QQ=="})
    EXPECT_FALSE(codec::base64_decode(bad).has_value()) << bad;
}

TEST(Codec, GunzipReadsMembersAndStopsAtTheLimit) {
  std::string text(100000, 'a');
  auto packed = codec::gzip(text, 1);
  EXPECT_EQ(codec::gunzip(packed).value(), text);
  EXPECT_EQ(codec::gunzip(packed + codec::gzip("b")).value(), text + "b");
  EXPECT_FALSE(codec::gunzip(packed, 1000).has_value());
  EXPECT_FALSE(codec::gunzip(packed.substr(0, packed.size() / 2)).has_value());
  EXPECT_FALSE(codec::gunzip("not gzip").has_value());
}

TEST(Codec, Md5IsLowerCaseHex) {
  EXPECT_EQ(codec::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(codec::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Codec, Md5InPiecesIsTheMd5OfTheWhole) {
  const std::string text(200000, 'x');
  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;  // piece lengths; the rest goes last
  } cases[] = {{"nothing fed", {}}, {"one piece", {200000}}, {"uneven pieces", {1, 63, 64, 65, 99807}}, {"empty pieces", {0, 5, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    codec::Md5 md5;
    std::size_t at = 0;
    for (auto n : c.cuts) {
      md5.update(std::string_view(text).substr(at, n));
      at += n;
    }
    std::string whole = c.cuts.empty() ? std::string() : text.substr(0, at);
    EXPECT_EQ(md5.hex(), codec::md5_hex(whole));
    EXPECT_EQ(md5.hex(), codec::md5_hex(""));  // starts again empty
  }
}
