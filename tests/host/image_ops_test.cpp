#include "image_ops.h"
#include "source_dir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(kHalvecSourceDir) / "tests/fixtures/images";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct ImageOps : ::testing::Test {
  fs::path dir;
  std::vector<std::pair<std::string, std::string>> data_url_calls;
  image_ops::DataUrlWriter writer = [this](const std::string& path, std::string_view data) -> std::expected<bridge::json, std::string> {
    data_url_calls.emplace_back(path, std::string(data));
    return true;
  };
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "image_test.XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) { return (dir / name).string(); }
};

// Decodes a PNG with libpng into RGBA bytes.
std::optional<std::string> read_png(const std::string& path, uint32_t& w, uint32_t& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  std::string out(PNG_IMAGE_SIZE(image), '\0');
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return std::nullopt;
  w = image.width;
  h = image.height;
  return out;
}

}  // namespace

TEST_F(ImageOps, PixelListsBecomeRgbaPngsThatReadBack) {
  struct Case { const char* data; uint32_t w, h; std::string rgba; };
  const Case cases[] = {
      {"1,1,255,0,0,255", 1, 1, std::string("\xFF\x00\x00\xFF", 4)},
      {"1,1,255,0,0,255,", 1, 1, std::string("\xFF\x00\x00\xFF", 4)},
      {" +2 ,\t1, 1,2,,3,4 ,5,6,7,+8,,", 2, 1, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
  };
  for (const auto& c : cases) {
    std::string p = path("sub/dir/out.png");
    ASSERT_EQ(image_ops::write_image_data_png(p, c.data, writer), bridge::json(true)) << c.data;
    uint32_t w = 0, h = 0;
    auto rgba = read_png(p, w, h);
    ASSERT_TRUE(rgba) << c.data;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(*rgba, c.rgba);
    std::string file = slurp(p);
    ASSERT_GE(file.size(), 29u);
    EXPECT_EQ(file.substr(12, 4), "IHDR");
    EXPECT_EQ(file.substr(24, 5), std::string("\x08\x06\x00\x00\x00", 5)) << "depth 8, RGBA, no interlace";
    EXPECT_EQ(image_ops::image_dimensions(file), std::make_pair(c.w, c.h));
  }
  EXPECT_TRUE(data_url_calls.empty());
}

TEST_F(ImageOps, BadPixelListsFailBeforeAnythingIsCreated) {
  struct Case { std::string data; std::string error; };
  const Case cases[] = {
      {"2,1,1,2,3,4", "imageData: got 4 bytes for 2x1 RGBA, expected 8"},
      {"1,1,256,0,0,0", "imageData: bad byte \"256\": number too large to fit in target type"},
      {"1,1, x\t,0,0,0", "imageData: bad byte \" x\\t\": invalid digit found in string"},
      {"1,1,-1,0,0,0", "imageData: bad byte \"-1\": invalid digit found in string"},
      {"1", "imageData: missing height"},
      {"", "imageData: bad width: cannot parse integer from empty string"},
      {"x,1", "imageData: bad width: invalid digit found in string"},
      {"1,4294967296", "imageData: bad height: number too large to fit in target type"},
      {"+,1", "imageData: bad width: invalid digit found in string"},
      {"4294967295,4294967295", "imageData: implausible dimensions"},
      {"DATA:image/png;base64,AAAA", "imageData: bad width: invalid digit found in string"},
  };
  for (const auto& c : cases) {
    auto r = image_ops::write_image_data_png(path("x.png"), c.data, writer);
    ASSERT_FALSE(r) << c.data;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(fs::exists(path("x.png"))) << c.data;
  }
}

TEST_F(ImageOps, FailedWritesKeepThePreviousFile) {
  ASSERT_TRUE(image_ops::write_image_data_png(path("z.png"), "1,1,1,2,3,4", writer));
  const std::string before = slurp(path("z.png"));
  auto r = image_ops::write_image_data_png(path("z.png"), "0,0", writer);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "png header for " + path("z.png") + ": Zero width not allowed");
  r = image_ops::write_image_data_png(path("z.png"), "3,0", writer);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "png header for " + path("z.png") + ": Zero height not allowed");
  EXPECT_EQ(slurp(path("z.png")), before);
  r = image_ops::write_image_data_png(path("new.png"), "0,5", writer);
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(path("new.png")));
  fs::create_directories(path("afolder"));
  r = image_ops::write_image_data_png(path("afolder"), "1,1,0,0,0,0", writer);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("create " + path("afolder") + ": ")) << r.error();
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"afolder", "z.png"})) << "no temporary file stays behind";
}

TEST_F(ImageOps, DataUrlsGoToTheBase64WriterWhole) {
  const std::string text = " \n data:image/png;base64,AAAA";
  EXPECT_EQ(image_ops::write_image_data_png(path("d.png"), text, writer), bridge::json(true));
  ASSERT_EQ(data_url_calls.size(), 1u);
  EXPECT_EQ(data_url_calls[0].first, path("d.png"));
  EXPECT_EQ(data_url_calls[0].second, text);
}

TEST(ImageDimensions, ReadsRealFixturesAndRefusesShortHeaders) {
  struct Case { const char* file; uint32_t w, h; size_t too_short; };
  const Case cases[] = {
      {"photo.png", 9, 8, 23}, {"gif89a.gif", 7, 6, 9}, {"baseline.jpg", 3, 2, 11}, {"progressive.jpg", 5, 4, 11},
      {"lossy.webp", 7, 5, 29}, {"lossless.webp", 9, 4, 29}, {"alpha.webp", 6, 3, 29}};
  for (const auto& c : cases) {
    std::string bytes = slurp(kFixtures / c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(image_ops::image_dimensions(bytes), std::make_pair(c.w, c.h)) << c.file;
    EXPECT_EQ(image_ops::image_dimensions(bytes.substr(0, c.too_short)), std::nullopt) << c.file << " cut short";
  }
  std::string jpeg = slurp(kFixtures / "baseline.jpg");
  size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // The start-of-frame needs ten bytes from its FF; with nine it is not read.
  EXPECT_EQ(image_ops::image_dimensions(jpeg.substr(0, sof + 9)), std::nullopt);
  EXPECT_EQ(image_ops::image_dimensions(jpeg.substr(0, sof + 10)), std::make_pair(3u, 2u));
  EXPECT_EQ(image_ops::image_dimensions(std::string("GIF87a\x10\x00\x20\x00", 10)), std::make_pair(16u, 32u));
  EXPECT_EQ(image_ops::image_dimensions("GIF88a\x10\x00\x20\x00"), std::nullopt);
  EXPECT_EQ(image_ops::image_dimensions("<svg width='4' height='4'/>"), std::nullopt);
  // A segment length pointing far past the end stops the scan without reading out of bounds.
  EXPECT_EQ(image_ops::image_dimensions(std::string("\xFF\xD8\xFF\xE0\xFF\xFF" "0123456789", 16)), std::nullopt);
}

TEST(ImageInfo, DocumentKeepsKeyOrderAndThePagePath) {
  EXPECT_EQ(image_ops::image_file_info_on_disk((kFixtures / "gif89a.gif").string()),
            "{\"height\":6,\"path\":\"" + (kFixtures / "gif89a.gif").string() + "\",\"width\":7}");
  EXPECT_EQ(image_ops::image_file_info_on_disk("/no/such/file.png"),
            "{\"height\":0,\"path\":\"/no/such/file.png\",\"width\":0}");
}

TEST(FileDataUrl, MediaTypeFollowsTheLastDotOfTheWholePath) {
  struct Case { const char* path; const char* type; };
  const Case cases[] = {
      {"/x/logo.PNG", "image/png"},   {"a.jpg", "image/jpeg"},  {"a.JPEG", "image/jpeg"},
      {"a.gif", "image/gif"},         {"a.webp", "image/webp"}, {"a.bmp", "image/bmp"},
      {"a.svg", "image/svg+xml"},     {"a.tiff", "application/octet-stream"},
      {"/old.files/README", "application/octet-stream"},       {"png", "image/png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(image_ops::data_url(c.path, "hi"), std::string("data:") + c.type + ";base64,aGk=") << c.path;
}

#include "temp_roots.h"

namespace {

std::expected<bridge::json, std::string> call(const test_support::TempRoots& t, const std::string& op, bridge::json args) {
  bridge::Ops ops;
  image_ops::register_bridge_ops(ops);
  return (*ops.find(op))(args, t.env());
}

}  // namespace

TEST(ImageOpsBridge, ReadsPageAssetsFirstThenTheDisk) {
  test_support::TempRoots t;
  std::string gif = slurp(kFixtures / "gif89a.gif");
  (*t.embedded)["/img/logo.gif"] = gif;
  const std::string in_html = (t.roots.html / "img/logo.gif").string();
  EXPECT_EQ(call(t, "imageFileInfo", {in_html}), "{\"height\":6,\"path\":\"" + in_html + "\",\"width\":7}");
  EXPECT_EQ(call(t, "fileDataUrl", {in_html}), image_ops::data_url("x.gif", gif));
  auto png = t.put(t.base / "elsewhere/p.png", slurp(kFixtures / "photo.png"));
  EXPECT_EQ(call(t, "imageFileInfo", {png.string()}), "{\"height\":8,\"path\":\"" + png.string() + "\",\"width\":9}");

  auto missing = call(t, "fileDataUrl", {(t.base / "none.png").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "fileDataUrl " + (t.base / "none.png").string() + ": No such file or directory");
  EXPECT_FALSE(call(t, "fileDataUrl", {t.base.string()}));
}

TEST(ImageOpsBridge, DataUrlFormDecodesLikeTheBase64Op) {
  test_support::TempRoots t;
  const std::string out = (t.base / "deep/x.bin").string();
  EXPECT_EQ(call(t, "writeFileAbsoluteFromImageData", {out, "  data:image/png;base64,aGk="}), bridge::json(true));
  EXPECT_EQ(test_support::TempRoots::slurp(out), "hi");
  auto bad = call(t, "writeFileAbsoluteFromImageData", {out, "data:image/png;base64,aGk"});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("base64 decode for " + out + ": ")) << bad.error();
  EXPECT_EQ(test_support::TempRoots::slurp(out), "hi");
  auto missing = call(t, "writeFileAbsoluteFromImageData", {out});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "writeFileAbsoluteFromImageData: missing string arg #1");
}
