#include "asset_serve.h"
#include "asset_table.h"
#include "ui_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

using namespace std::literals;

namespace {

const std::string kIndex = "<!doctype html><title>start</title>";
const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
const std::string kPng = "\x89PNG\r\n\x1a\n rest"s;

// A real table image built the way the build builds it.
const asset_table::Table& table() {
  static const std::string image = *asset_table::build_image({
      {"/index.html", kIndex},
      {"/assets/pemu-icons/default/Icons - Generic/generic-01.svg", kSvg},
      {"/about.html", "<p>about</p>"},
      {"/help/index.html", "<p>help</p>"},
      {"/img/logo.png", kPng},
      {"/img/fake.svg", kPng},
      {"/data/list.json", "[1,2]"},
      {"/notes.txt", "plain"},
      {"/font.woff2", "wOF2xxxx"},
      {"/readme", "no extension"},
  });
  static const asset_table::Table t = *asset_table::Table::open(image);
  return t;
}

ui_assets::UiAssets assets() {
  return ui_assets::UiAssets([](std::string_view key) { return table().get(key); });
}

}  // namespace

TEST(AssetTable, ExactKeysAnswerTheirBytesAndNothingElse) {
  EXPECT_EQ(table().size(), 10u);
  EXPECT_EQ(table().get("/index.html"), kIndex);
  EXPECT_EQ(table().get("/img/logo.png"), kPng);
  EXPECT_EQ(table().get("/assets/pemu-icons/default/Icons - Generic/generic-01.svg"), kSvg);
  for (const char* missing : {"index.html", "/INDEX.HTML", "/index.htm", "/index.html ", "", "/"})
    EXPECT_FALSE(table().get(missing).has_value()) << missing;
  EXPECT_FALSE(asset_table::Table::open("not an image").has_value());
  EXPECT_FALSE(asset_table::build_image({{"/a", "1"}, {"/a", "2"}}).has_value());
}

TEST(AssetTable, FilesOfEverySizeAroundTheEncodersWindowsComeBackWhole) {
  // A random block repeated, so that the encoder finds matches as far back as the block is long.
  std::mt19937 random(7);
  std::string block(100'000, '\0');
  for (char& c : block) c = static_cast<char>(random());
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t size : {0uz, 1uz, 1008uz, 1009uz, 65'520uz, 65'521uz, 4'194'288uz, 4'194'289uz, 5'000'000uz}) {
    std::string bytes;
    while (bytes.size() < size) bytes += block;
    bytes.resize(size);
    files.emplace_back("/" + std::to_string(size), std::move(bytes));
  }
  auto image = asset_table::build_image(files, 5);
  ASSERT_TRUE(image.has_value()) << image.error();
  auto t = asset_table::Table::open(*image);
  ASSERT_TRUE(t.has_value()) << t.error();
  for (auto& [key, bytes] : files) EXPECT_EQ(t->get(key), bytes) << key;
  EXPECT_LT(image->size(), 1'000'000u);
}

TEST(AssetServe, RequestAddressesFollowTheServingRules) {
  struct Case {
    const char* uri;
    std::string body;
    const char* type;
  };
  const Case cases[] = {
      {"halvec://localhost/assets/pemu-icons/default/Icons%20-%20Generic/generic-01.svg", kSvg, "image/svg+xml"},
      {"halvec://localhost/", kIndex, "text/html"},
      {"halvec://localhost", kIndex, "text/html"},
      {"halvec://localhost/index.html", kIndex, "text/html"},
      {"halvec://localhost/no/such/file.js", kIndex, "text/html"},
      {"halvec://localhost/data/list.json?_=12345", "[1,2]", "application/json"},
      {"halvec://localhost/data/list.json#top", "[1,2]", "application/json"},
      {"halvec://localhost/about", "<p>about</p>", "text/html"},
      {"halvec://localhost/help/", "<p>help</p>", "text/html"},
      {"halvec://localhost/help", "<p>help</p>", "text/html"},
      {"halvec://localhost/img/logo.png", kPng, "image/png"},
      // An ".svg" name is typed by its extension even when its bytes look like something else.
      {"halvec://localhost/img/fake.svg", kPng, "image/svg+xml"},
      {"halvec://localhost/notes.txt", "plain", "text/plain"},
      {"halvec://localhost/font.woff2", "wOF2xxxx", "application/font-woff"},
      {"halvec://localhost/readme", "no extension", "text/html"},
      // A "%" without two hex digits stays literal and finds nothing.
      {"halvec://localhost/data/list%2.json", kIndex, "text/html"},
  };
  auto a = assets();
  for (const auto& c : cases) {
    auto r = asset_serve::serve_page(a, c.uri);
    EXPECT_EQ(r.status, 200) << c.uri;
    EXPECT_EQ(r.body, c.body) << c.uri;
    EXPECT_EQ(r.content_type, c.type) << c.uri;
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(r.headers[0].second, "halvec://localhost");
  }
}

TEST(AssetServe, ContentTypeBySignatureThenByExtension) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  };
  const Case cases[] = {
      {"a.png", kPng, "image/png"},
      {"a.bin", "\xff\xd8\xff\xe0"s, "image/jpeg"},
      {"a.js", "GIF89a..."s, "image/gif"},
      {"a.ttf", "\x00\x01\x00\x00\x00\x10"s, "application/font-sfnt"},
      {"a.woff", "wOFF...."s, "application/font-woff"},
      {"a.zip", "PK\x03\x04"s, "application/zip"},
      {"a.db", "SQLite format 3\0xx"s, "application/vnd.sqlite3"},
      {"a.webp", "RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"a.mp4", "\0\0\0\x18" "ftypmp42"s, "video/mp4"},
      {"a.svg", "\x89PNG\r\n\x1a\n"s, "image/svg+xml"},
      {"a.css", "body{}", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.sass", "x", "text/css"},
      {"a.styl", "x", "text/css"},
      {"a.csv", "1,2", "text/csv"},
      {"a.ico", "not an icon", "image/vnd.microsoft.icon"},
      {"a.js", "var a;", "text/javascript"},
      {"a.mjs", "export {}", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.rtf", "{\\rtf1}", "application/rtf"},
      {"a.bin", "x", "application/octet-stream"},
      {"a.txt", "x", "text/plain"},
      {"a.html", "x", "text/html"},
      {"a.xml", "<x/>", "text/html"},
      {"a.JS", "var a;", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_serve::content_type(c.name, c.bytes), c.type) << c.name;
}

TEST(AssetServe, AssetProtocolServesAbsoluteFilesOnly) {
  auto dir = std::filesystem::temp_directory_path() / ("asset-serve-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "with space");
  std::ofstream(dir / "with space" / "pic.svg") << kSvg;
  std::string encoded = (dir / "with space" / "pic.svg").string();
  for (size_t i = 0; (i = encoded.find(' ', i)) != std::string::npos;) encoded.replace(i, 1, "%20");
  for (size_t i = 0; (i = encoded.find('/', i)) != std::string::npos; i += 3) encoded.replace(i, 1, "%2F");

  auto ok = asset_serve::serve_absolute("asset://localhost/" + encoded);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, kSvg);
  EXPECT_EQ(ok.content_type, "image/svg+xml");
  EXPECT_EQ(ok.headers.at(0).second, "halvec://localhost");
  EXPECT_EQ(asset_serve::serve_absolute("asset://localhost/" + encoded + "-missing").status, 404);
  EXPECT_EQ(asset_serve::serve_absolute("asset://localhost/%2Ftmp").status, 404);  // a folder
  EXPECT_EQ(asset_serve::serve_absolute("asset://localhost/relative.txt").status, 403);
  EXPECT_EQ(asset_serve::serve_absolute("asset://localhost/tmp%2Fx").status, 403);
  // A ".." segment is refused even where it would land on a real file.
  std::string up = (dir / "with space" / ".." / "with space" / "pic.svg").string();
  for (size_t i = 0; (i = up.find(' ', i)) != std::string::npos;) up.replace(i, 1, "%20");
  EXPECT_EQ(asset_serve::serve_absolute("asset://localhost/" + up).status, 403);
  std::filesystem::remove_all(dir);
}

TEST(UiAssets, DiskRootWinsOnlyForPlainRelativeKeys) {
  auto dir = std::filesystem::temp_directory_path() / ("ui-assets-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "html");
  std::ofstream(dir / "html" / "index.html") << "disk index";
  std::ofstream(dir / "secret.txt") << "outside";
  std::filesystem::create_directories(dir / "html" / "folder");

  auto a = assets();
  EXPECT_EQ(a.get("/index.html"), kIndex);
  a.set_disk_root(dir / "html");
  a.set_disk_root("/nowhere");  // a second set is ignored
  EXPECT_EQ(a.disk_root(), dir / "html");
  struct Case {
    const char* key;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"/index.html", "disk index"},
      {"index.html", "disk index"},
      {"///index.html", "disk index"},
      {"/about.html", "<p>about</p>"},      // not on disk: embedded
      {"/../secret.txt", std::nullopt},    // ".." never reads the disk
      {"/./index.html", std::nullopt},     // "." is no plain name: embedded, where the key is exact
      {"/folder", std::nullopt},           // a folder cannot be read: embedded (none)
      {"/", std::nullopt},                 // empty remainder: embedded (none)
  };
  for (const auto& c : cases) EXPECT_EQ(a.get(c.key), c.body) << c.key;
  // The page lookup over it: ".html", "/index.html", then the start page.
  EXPECT_EQ(ui_assets::lookup_page(a, "about"), "<p>about</p>");
  EXPECT_EQ(ui_assets::lookup_page(a, "help/"), "<p>help</p>");
  EXPECT_EQ(ui_assets::lookup_page(a, ""), "disk index");
  EXPECT_EQ(ui_assets::lookup_page(a, "missing.json"), "disk index");
  EXPECT_EQ(ui_assets::lookup_page(a, "/data/list.json"), "[1,2]");
  std::filesystem::remove_all(dir);
}
