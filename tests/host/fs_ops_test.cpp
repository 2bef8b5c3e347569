#include "fs_ops.h"
#include "file_size_limit.h"
#include "path_rules.h"
#include "temp_roots.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace fs = std::filesystem;
using json = nlohmann::json;
using test_support::TempRoots;

namespace {

class FsOps : public ::testing::Test {
 protected:
  FsOps() { fs_ops::register_bridge_ops(ops); }
  std::expected<json, std::string> call(const std::string& op, json args) {
    const bridge::Op* f = ops.find(op);
    if (!f) return std::unexpected("no op " + op);
    return (*f)(args, t.env());
  }
  std::string data(const std::string& rel) const { return (t.roots.data / rel).string(); }
  TempRoots t;
  bridge::Ops ops;
};

// One call and the answer it must give: a value, or an error text (exact, or its start when it ends in "*").
struct Case {
  const char* name;
  std::string op;
  json args;
  json value;         // checked when error is empty
  std::string error;  // "" = success
};

void check(FsOps* self, const Case& c, const std::expected<json, std::string>& r) {
  if (c.error.empty()) {
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.value) << c.name;
  } else {
    ASSERT_FALSE(r) << c.name << ": " << r->dump();
    if (c.error.ends_with("*")) EXPECT_TRUE(r.error().starts_with(c.error.substr(0, c.error.size() - 1))) << c.name << ": " << r.error();
    else EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

TEST_F(FsOps, AnswersAndErrorTexts) {
  t.put(t.roots.html / "a.txt", "hello");
  t.put(t.roots.data / "bad.txt", "a\xFF");
  t.put(t.roots.data / "empty", "");
  t.put(t.roots.data / "afile", "x");
  const std::string empty_md5 = "d41d8cd98f00b204e9800998ecf8427e";
  const Case cases[] = {
      {"readFile of an existing file", "readFile", {"a.txt"}, "hello", ""},
      {"readFile of a missing file is empty", "readFile", {"../project/none.json"}, "", ""},
      {"readFile of bad UTF-8 fails", "readFile", {"../bad.txt"}, {}, "readFile " + data("bad.txt") + ": stream did not contain valid UTF-8"},
      {"readFile of a folder fails", "readFile", {".."}, {}, "readFile " + t.roots.data.string() + ": Is a directory"},
      {"readFile escaping", "readFile", {"../../x"}, {}, "path escapes data root: \"../../x\" -> *"},
      {"readFile with a number argument", "readFile", {5}, {}, "readFile: missing string arg #0"},
      {"readAbsoluteFile of a missing file", "readAbsoluteFile", {data("nope")}, "", ""},
      {"writeFile with one argument", "writeFile", {"a"}, {}, "writeFile: missing string arg #1"},
      {"writeFile under a file", "writeFile", {"../afile/x.txt", "c"}, {}, "mkdir " + data("afile") + ": Not a directory"},
      {"writeFile escaping", "writeFile", {"../../x", "c"}, {}, "path escapes data root: \"../../x\" -> *"},
      {"deleteFile of a missing file", "deleteFile", {"../none"}, {}, "deleteFile " + data("none") + ": No such file or directory"},
      {"deleteFile of a folder", "deleteFile", {"../project"}, {}, "deleteFile *"},
      {"deleteAbsoluteFile of a missing file", "deleteAbsoluteFile", {data("none")}, {}, "deleteAbsoluteFile " + data("none") + ": No such file or directory"},
      {"createFolder of an existing folder", "createFolder", {"."}, true, ""},
      {"createFolder over a file", "createFolder", {"../afile"}, {}, "createFolder " + data("afile") + ": *"},
      {"fileList of a missing folder", "fileList", {"../nowhere"}, "[]", ""},
      {"fileList of a file", "fileList", {"../afile"}, "[]", ""},
      {"fileList escaping", "fileList", {"../.."}, {}, "path escapes data root: *"},
      {"MD5 of an empty file", "MD5", {data("empty")}, empty_md5, ""},
      {"MD5file upper case", "MD5file", {data("empty")}, "D41D8CD98F00B204E9800998ECF8427E", ""},
      {"MD5 of a missing file", "MD5", {data("none")}, {}, "MD5 " + data("none") + ": No such file or directory"},
      {"MD5string", "MD5string", {"hello"}, "5d41402abc4b2a76b9719d911017c592", ""},
      {"MD5string of nothing", "MD5string", {""}, empty_md5, ""},
      {"hex odd", "writeFileAbsoluteFromHEXString", {data("h"), "ABC"}, {}, "hex decode for " + data("h") + ": Odd number of digits"},
      {"hex bad character", "writeFileAbsoluteFromHEXString", {data("h"), "4g"}, {}, "hex decode for " + data("h") + ": Invalid character 'g' at position 1"},
      {"base64 without padding", "writeFileAbsoluteFromBase64", {data("b"), "SGVsbG8"}, {}, "base64 decode for " + data("b") + ": Invalid padding"},
      {"base64 bad symbol", "writeFileAbsoluteFromBase64", {data("b"), "SG*s"}, {}, "base64 decode for " + data("b") + ": Invalid symbol 42, offset 2."},
      {"base64 stray bits", "writeFileAbsoluteFromBase64", {data("b"), "SGVsbG9="}, {}, "base64 decode for " + data("b") + ": Invalid last symbol 57, offset 6."},
      {"base64 bad length", "writeFileAbsoluteFromBase64", {data("b"), "SGVsb"}, {}, "base64 decode for " + data("b") + ": Invalid input length."},
      {"NUL in a verbatim path", "writeFileAbsolute", {std::string("/tmp/a\0b", 8), "x"}, {}, "path contains a NUL byte: *"},
      {"fileCopyAbsolute from nowhere", "fileCopyAbsolute", {data("none"), data("copy")}, "Source not found", ""},
      {"fileCopyAbsolute of a folder", "fileCopyAbsolute", {data("project"), data("copy")}, "Source not found", ""},
      {"fileCopy of a missing source", "fileCopy", {"../none", "../copy2"}, false, ""},
      {"fileCopy reports the source escape first", "fileCopy", {"../../a", "../../b"}, {}, "path escapes data root: \"../../a\" -> *"},
  };
  fs::create_directories(t.roots.data / "project");
  for (const auto& c : cases) check(this, c, call(c.op, c.args));
}

TEST_F(FsOps, WritesCreateFoldersAndReplaceWholeFiles) {
  ASSERT_TRUE(call("writeFile", {"../project/deep/er/a.json", "{\"a\":1}"}));
  EXPECT_EQ(TempRoots::slurp(t.roots.data / "project/deep/er/a.json"), "{\"a\":1}");
  ASSERT_TRUE(call("writeFile", {"../project/deep/er/a.json", "{}"}));
  EXPECT_EQ(TempRoots::slurp(t.roots.data / "project/deep/er/a.json"), "{}");
  // No temporary files stay behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.roots.data / "project/deep/er"), fs::directory_iterator()), 1);

  auto abs = t.base / "elsewhere/sub/b.txt";
  ASSERT_EQ(*call("writeFileAbsolute", {abs.string(), "text"}), true);
  EXPECT_EQ(TempRoots::slurp(abs), "text");

  const std::string png_b64 = "iVBORw0KGgo=";  // the PNG signature
  ASSERT_EQ(*call("writeFileAbsoluteFromBase64", {(t.base / "p.png").string(), "data:image/png;base64," + png_b64}), true);
  EXPECT_EQ(TempRoots::slurp(t.base / "p.png"), "\x89PNG\r\n\x1a\n");
  ASSERT_EQ(*call("writeFileAbsoluteFromBase64", {(t.base / "q.bin").string(), " SGVsbG8=\n"}), true);
  EXPECT_EQ(TempRoots::slurp(t.base / "q.bin"), "Hello");
  ASSERT_EQ(*call("writeFileAbsoluteFromHEXString", {(t.base / "h.bin").string(), " 48656c6C6F\r\n"}), true);
  EXPECT_EQ(TempRoots::slurp(t.base / "h.bin"), "Hello");
  ASSERT_EQ(*call("writeFileAbsoluteFromHEXString", {(t.base / "e.bin").string(), "  "}), true);
  EXPECT_EQ(TempRoots::slurp(t.base / "e.bin"), "");

  // A name near the file system's limit is still written (its temporary name is shorter).
  auto longest = t.base / (std::string(250, 'n') + ".txt");
  ASSERT_EQ(*call("writeFileAbsolute", {longest.string(), "long"}), true);
  EXPECT_EQ(TempRoots::slurp(longest), "long");
}

TEST_F(FsOps, AnExistingFileKeepsItsModeWhenReplaced) {
  auto p = t.put(t.base / "mode.txt", "old");
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(call("writeFileAbsolute", {p.string(), "new"}));
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FsOps, AReadOnlyFileIsNotReplaced) {
  auto p = t.put(t.base / "ro.txt", "previous");
  fs::permissions(p, fs::perms::owner_read);
  if (::access(p.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore file modes";
  auto r = call("writeFileAbsolute", {p.string(), "new"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "writeFileAbsolute " + p.string() + ": Permission denied");
  EXPECT_EQ(TempRoots::slurp(p), "previous");
}

TEST_F(FsOps, AFailedWriteLeavesThePreviousFile) {
  auto folder = t.base / "locked";
  auto p = t.put(folder / "keep.txt", "previous");
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore folder modes";
  auto r = call("writeFileAbsolute", {p.string(), "new"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "writeFileAbsolute " + p.string() + ": Permission denied");
  EXPECT_EQ(TempRoots::slurp(p), "previous");
}

using testing_support::FileSizeLimit;

TEST_F(FsOps, AWriteThatFailsHalfWayLeavesThePreviousFile) {
  auto p = t.put(t.base / "keep.txt", "previous");
  std::expected<json, std::string> r;
  {
    FileSizeLimit limit(1000);
    r = call("writeFileAbsolute", {p.string(), std::string(5000, 'x')});
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "writeFileAbsolute " + p.string() + ": File too large");
  EXPECT_EQ(TempRoots::slurp(p), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.base), fs::directory_iterator()), 4);  // app, storage, tmp, keep.txt: no temporary file left
}

TEST_F(FsOps, ListingsAreSortedByteWiseAndSplitFilesFromFolders) {
  auto dir = t.roots.data / "project/assets";
  t.put(dir / "b.png", "12345");
  t.put(dir / "B.png", "1");
  t.put(dir / "a1", "");
  t.put(dir / "a", "xy");
  fs::create_directories(dir / "img");
  fs::create_symlink(dir / "img", dir / "link-to-folder");
  auto files_text = call("fileList", {"../project/assets"})->get<std::string>();
  auto folders_text = call("folderList", {"/../project/assets/"})->get<std::string>();
  auto files = json::parse(files_text);
  std::vector<std::string> names;
  for (auto& e : files) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"B.png", "a", "a1", "b.png", "link-to-folder"}));
  EXPECT_NE(files_text.find(R"({"name":"b.png","size":5,"isDir":false})"), std::string::npos) << files_text;
  EXPECT_EQ(folders_text, R"([{"name":"img","size":0,"isDir":true}])");
}

TEST_F(FsOps, CopiesKeepOrReplaceTheDestination) {
  t.put(t.roots.data / "project/src.txt", "source");
  t.put(t.roots.data / "project/dst.txt", "keep me");
  EXPECT_EQ(*call("fileCopy", {"../project/src.txt", "../project/dst.txt"}), false);
  EXPECT_EQ(TempRoots::slurp(t.roots.data / "project/dst.txt"), "keep me");
  EXPECT_EQ(*call("fileCopy", {"../project/src.txt", "../project/new/dir/c.txt"}), true);
  EXPECT_EQ(TempRoots::slurp(t.roots.data / "project/new/dir/c.txt"), "source");
  EXPECT_EQ(*call("fileCopy", {"../project/src.txt", "../project"}), false);  // a folder counts as existing

  auto dst = (t.roots.data / "project/dst.txt").string();
  EXPECT_EQ(*call("fileCopyAbsolute", {data("project/src.txt"), dst}), dst);
  EXPECT_EQ(TempRoots::slurp(dst), "source");
  // A page asset inside the html root that exists only in the embedded table.
  (*t.embedded)["/index.html"] = "<html>";
  (*t.embedded)["/img/x.png"] = "PNGDATA";
  auto out = (t.base / "out/x.png").string();
  EXPECT_EQ(*call("fileCopyAbsolute", {(t.roots.html / "img/x.png").string(), out}), out);
  EXPECT_EQ(TempRoots::slurp(out), "PNGDATA");
  // the same bytes again: the file is not rewritten; other bytes replace it
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(out, old_time);
  EXPECT_EQ(*call("fileCopyAbsolute", {(t.roots.html / "img/x.png").string(), out}), out);
  EXPECT_EQ(fs::last_write_time(out), old_time);
  t.put(out, "PNGDATB");
  fs::last_write_time(out, old_time);
  EXPECT_EQ(*call("fileCopyAbsolute", {(t.roots.html / "img/x.png").string(), out}), out);
  EXPECT_EQ(TempRoots::slurp(out), "PNGDATA");
  EXPECT_NE(fs::last_write_time(out), old_time);
}

// A page asset copied again and again (a built-in icon sheet, on every save after an open) is unpacked once;
// a destination changed in between still gets the asset's bytes; files of a disk page folder are read each time.
TEST(FsOpsKeptAssets, APageAssetCopiedAgainIsUnpackedOnce) {
  TempRoots t;
  const std::string sheet = "/assets/icons/halvec/s.png";
  std::map<std::string, int> unpacked;
  ui_assets::UiAssets assets([&](std::string_view key) -> std::optional<std::string> {
    ++unpacked[std::string(key)];
    if (key == "/index.html") return std::string("<html>");
    if (key == sheet) return std::string("SHEET");
    return std::nullopt;
  });
  bridge::Ops ops;
  fs_ops::register_bridge_ops(ops);
  auto copy = [&](const fs::path& from, const fs::path& to) {
    return (*ops.find("fileCopyAbsolute"))(json{from.string(), to.string()}, bridge::Env{t.roots, assets});
  };
  const fs::path src = t.roots.html / "assets/icons/halvec/s.png";
  const fs::path out = t.roots.data / "project/assets/icons/s.png";
  for (const char* step : {"first copy", "same bytes", "same bytes again"}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(*copy(src, out), out.string());
    EXPECT_EQ(TempRoots::slurp(out), "SHEET");
  }
  t.put(out, "CHANGED");
  EXPECT_EQ(*copy(src, out), out.string());
  EXPECT_EQ(TempRoots::slurp(out), "SHEET");
  fs::remove(out);
  EXPECT_EQ(*copy(src, out), out.string());
  EXPECT_EQ(TempRoots::slurp(out), "SHEET");
  EXPECT_EQ(unpacked[sheet], 1);
  // a missing asset is looked up every time
  EXPECT_EQ(*copy(t.roots.html / "assets/none.png", out), "Source not found");
  const int looked_up = unpacked["/assets/none.png"];
  EXPECT_GT(looked_up, 0);
  EXPECT_EQ(*copy(t.roots.html / "assets/none.png", out), "Source not found");
  EXPECT_EQ(unpacked["/assets/none.png"], 2 * looked_up);
  // a disk page folder's file wins and is read again after it changed
  auto disk = t.base / "disk";
  t.put(disk / "assets/icons/halvec/s.png", "DISK 1");
  assets.set_disk_root(disk);
  EXPECT_EQ(*copy(src, out), out.string());
  EXPECT_EQ(TempRoots::slurp(out), "DISK 1");
  t.put(disk / "assets/icons/halvec/s.png", "DISK 2");
  EXPECT_EQ(*copy(src, out), out.string());
  EXPECT_EQ(TempRoots::slurp(out), "DISK 2");
}

TEST_F(FsOps, ReadingPageFilesFromTheAssetsReplacesBadUtf8) {
  (*t.embedded)["/index.html"] = "<html>";
  (*t.embedded)["/js/a.js"] = "a\xFFz";
  EXPECT_EQ(*call("readFile", {"/js/a.js"}), "a\xEF\xBF\xBDz");
  EXPECT_EQ(*call("readFile", {"js/missing.js"}), "");
}

TEST_F(FsOps, Md5OfARelativeTextIsRelativeToTheWorkingFolder) {
  auto cwd = fs::current_path();
  fs::current_path(t.base);
  t.put(t.base / "w.txt", "hello");
  auto r = call("MD5", {"w.txt"});
  fs::current_path(cwd);
  EXPECT_EQ(*r, "5d41402abc4b2a76b9719d911017c592");
  EXPECT_EQ(*call("MD5", {(t.base / "w.txt").string()}), *call("MD5string", {"hello"}));
}

TEST_F(FsOps, ClearProjectKeepsOnlyTheAssetsAndThePreferences) {
  auto p = t.roots.data / "project";
  EXPECT_EQ(*call("clearProject", json::array()), true);  // creates the folder
  EXPECT_TRUE(fs::is_directory(p));
  t.put(p / "project.data", "{}");
  t.put(p / "config.json", R"({"language":"it"})");
  t.put(p / "Config.json", "{}");
  t.put(p / "config.json.tmp", "{}");
  t.put(p / "assets/img/a.png", "a");
  t.put(p / "Assets/b.png", "b");
  t.put(p / "sub/c.txt", "c");
  t.put(t.base / "outside/keep.txt", "k");
  fs::create_directory_symlink(t.base / "outside", p / "link");
  EXPECT_EQ(*call("clearProject", json::array()), true);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(p)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"assets", "config.json"}));
  EXPECT_EQ(TempRoots::slurp(p / "config.json"), R"({"language":"it"})");
  EXPECT_TRUE(fs::exists(p / "assets/img/a.png"));
  EXPECT_TRUE(fs::exists(t.base / "outside/keep.txt"));  // a link is removed, not what it points to
}

TEST_F(FsOps, CodecsAcceptWhatTheyShould) {
  EXPECT_EQ(text::trim_space("\xE2\x80\x83 ab\t\xC2\xA0"), "ab");
  EXPECT_EQ(text::trim_blank(" \tab c\t "), "ab c");
  EXPECT_EQ(text::trim_blank("\nab\xC2\xA0"), "\nab\xC2\xA0");  // only space and tab
  EXPECT_EQ(fs_ops::hex_decode("00ff"), std::string("\0\xff", 2));
  EXPECT_EQ(fs_ops::hex_decode("0'").error(), "Invalid character '\\'' at position 1");
}

}  // namespace
