#include "path_rules.h"
#include "temp_roots.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using test_support::TempRoots;

namespace {

struct ResolveCase {
  const char* name;
  std::string text;
  std::string want;  // relative to data ("" = data itself), or "/abs" for an unchanged absolute path
  bool escapes = false;
};

TEST(PathRules, PageTextsResolveUnderTheHtmlRootAndStayInTheDataRoot) {
  TempRoots t;
  const ResolveCase cases[] = {
      {"dot and dot-dot are lexical", "a/./b/../c.txt", "html/a/c.txt"},
      {"leading slashes are dropped", "/img/x.png", "html/img/x.png"},
      {"no slash", "img/x.png", "html/img/x.png"},
      {"many slashes", "///img/x.png", "html/img/x.png"},
      {"empty text is the html root", "", "html"},
      {"only slashes is the html root", "///", "html"},
      {"sibling project folder", "../project/project.data", "project/project.data"},
      {"sibling plugins folder", "../plugins/downloads/a.bin", "plugins/downloads/a.bin"},
      {"up to the data root itself", "..", ""},
      {"down and back up stays inside", "a/b/../../../project/x", "project/x"},
      {"above the data root", "../../x", "", true},
      {"far above", "../../../../../../../../../etc/passwd", "", true},
      {"backslashes separate", "..\\project\\a.json", "project/a.json"},
      {"backslash escape is refused", "..\\..\\x", "", true},
      {"a leading backslash is relative", "\\css\\a.css", "html/css/a.css"},
      {"a drive text is a relative name", "C:\\elsewhere\\f.txt", "html/C:/elsewhere/f.txt"},
      {"a drive text cannot climb", "C:\\..\\..\\..\\x", "", true},
      {"an absolute path outside the data root is used unchanged", "/tmp/halvec-x/f.txt", "/tmp/halvec-x/f.txt"},
      {"an absolute path is not normalised", "/tmp/../etc/passwd", "/tmp/../etc/passwd"},
      {"a first name missing at the file-system root is relative", "/no-such-top-entry/a", "html/no-such-top-entry/a"},
      {"dot-dot first name is relative", "/../project/p", "project/p"},
  };
  for (const auto& c : cases) {
    auto r = path_rules::resolve(t.roots, t.assets, c.text);
    if (c.escapes) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_TRUE(r.error().starts_with("path escapes data root: " + path_rules::quoted(c.text) + " -> ")) << c.name << ": " << r.error();
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      fs::path want = c.want.starts_with("/") ? fs::path(c.want) : c.want.empty() ? t.roots.data : t.roots.data / c.want;
      EXPECT_EQ(r->string(), want.string()) << c.name;
    }
  }
}

TEST(PathRules, AbsoluteMeansAnEntryAtTheFileSystemRootThatIsNoPageEntry) {
  TempRoots t;
  EXPECT_TRUE(path_rules::is_absolute(t.roots, t.assets, "/tmp/x"));
  EXPECT_FALSE(path_rules::is_absolute(t.roots, t.assets, "tmp/x"));
  EXPECT_FALSE(path_rules::is_absolute(t.roots, t.assets, "/css/a.css"));
  // The page's own top-level folder wins over the file-system root.
  fs::create_directories(t.roots.html / "tmp");
  EXPECT_FALSE(path_rules::is_absolute(t.roots, t.assets, "/tmp/x"));
  EXPECT_EQ(*path_rules::resolve(t.roots, t.assets, "/tmp/x"), t.roots.html / "tmp/x");
  // So does an embedded page asset of that name.
  (*t.embedded)["/usr/lib.js"] = "x";
  EXPECT_FALSE(path_rules::is_absolute(t.roots, t.assets, "/usr/lib.js"));
  EXPECT_TRUE(path_rules::is_absolute(t.roots, t.assets, "/usr/other.js"));
}

TEST(PathRules, APathWithANulByteIsRefused) {
  TempRoots t;
  std::string text("a\0b", 3);
  for (auto r : {path_rules::resolve(t.roots, t.assets, text), path_rules::verbatim(text),
                 path_rules::resolve(t.roots, t.assets, "/tmp/" + text)}) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("path contains a NUL byte: \"")) << r.error();
    EXPECT_TRUE(r.error().ends_with("a\\0b\"")) << r.error();
  }
  // Shown escaped in error texts.
  EXPECT_EQ(path_rules::quoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u{1}\"");
}

TEST(PathRules, LinksMayNotLeadOutOfTheDataRoot) {
  TempRoots t;
  fs::create_directories(t.roots.html);
  fs::create_directories(t.base / "outside");
  t.put(t.base / "outside" / "secret.txt", "s");
  t.put(t.roots.data / "project" / "p.json", "{}");
  fs::create_directory_symlink(t.base / "outside", t.roots.html / "out");
  fs::create_symlink(t.base / "outside" / "secret.txt", t.roots.html / "secret-link.txt");
  fs::create_directory_symlink(t.roots.data / "project", t.roots.html / "proj");
  fs::create_symlink(t.base / "outside" / "nowhere", t.roots.html / "dangling-out");
  fs::create_symlink("../../outside/later", t.roots.html / "dangling-up");
  fs::create_symlink(t.roots.data / "project" / "later.json", t.roots.html / "dangling-in");
  fs::create_symlink("loop-b", t.roots.html / "loop-a");
  fs::create_symlink("loop-a", t.roots.html / "loop-b");
  fs::create_symlink("dangling-out", t.roots.html / "chain");
  t.put(t.roots.html / "plain.txt", "p");
  const std::string long_name(300, 'n');
  struct Case {
    const char* text;
    bool refused;
  } cases[] = {
      {"out/secret.txt", true},      // through a linked folder
      {"out/new-file.txt", true},    // a file that does not exist yet, below a link out
      {"secret-link.txt", true},     // a linked file
      {"proj/p.json", false},        // a link that stays inside
      {"proj/../css/a.css", false},  // lexical ".." first, then no link
      {"dangling-out", true},        // a link to a name outside that does not exist (yet)
      {"dangling-out/x/y.txt", true},  // names below such a link
      {"dangling-up", true},         // the same through a relative target
      {"chain", true},               // a link to a dangling link out
      {"dangling-in", false},        // a dangling link that stays inside
      {"loop-a", true},              // a loop of links cannot be looked up
      {"loop-b/x", true},
      {"plain.txt/x", false},        // below a file nothing exists: the operation reports it
      {long_name.c_str(), true},     // a name too long to look up
  };
  for (const auto& c : cases) {
    auto r = path_rules::resolve(t.roots, t.assets, c.text);
    EXPECT_EQ(!r, c.refused) << c.text;
    if (!r) EXPECT_TRUE(r.error().starts_with("path escapes data root: ")) << r.error();
  }
}

TEST(PathRules, NormalisationIsLexical) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/a/b/../c", "/a/c"}, {"/../..", "/"}, {"a/../../b", "b"}, {"a//b/./c/", "a/b/c"}, {"./.", ""}};
  for (const auto& c : cases) EXPECT_EQ(path_rules::normalize_path(c.in).string(), c.out) << c.in;
  EXPECT_TRUE(path_rules::is_within("/a/b/c", "/a/b"));
  EXPECT_TRUE(path_rules::is_within("/a/b", "/a/b"));
  EXPECT_FALSE(path_rules::is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(path_rules::is_within("/a", "/a/b"));
}

TEST(PathRules, HtmlRelativeNamesForTheAssetLookup) {
  TempRoots t;
  EXPECT_EQ(path_rules::html_relative_path(t.roots, t.roots.html / "css\\site.css"), "css/site.css");
  EXPECT_EQ(path_rules::html_relative_path(t.roots, t.roots.html / "./js/a.js"), "js/a.js");
  EXPECT_EQ(path_rules::html_relative_path(t.roots, t.roots.html), "");
  EXPECT_EQ(path_rules::html_relative_path(t.roots, t.roots.data / "project/a"), std::nullopt);
  // A verbatim path that climbs out of the html root again is no page asset.
  EXPECT_EQ(path_rules::html_relative_path(t.roots, t.roots.html / "../project/a"), std::nullopt);
}

TEST(PathRules, AnAssetEqualToTheIndexPageStandsForNoAsset) {
  TempRoots t;
  (*t.embedded)["/index.html"] = "<html>";
  (*t.embedded)["/js/a.js"] = "var a;";
  EXPECT_EQ(path_rules::read_page_asset(t.assets, "js/a.js"), "var a;");
  EXPECT_EQ(path_rules::read_page_asset(t.assets, "js/missing.js"), std::nullopt);  // the lookup falls back to index
  EXPECT_EQ(path_rules::read_page_asset(t.assets, "index.html"), "<html>");
  // Embedded page: the asset answers, the disk is not read.
  EXPECT_EQ(path_rules::read_asset_or_file(t.roots, t.assets, t.roots.html / "js/a.js"), "var a;");
  EXPECT_EQ(path_rules::read_asset_or_file(t.roots, t.assets, t.roots.data / "project/x"), std::nullopt);
  // Page on disk: the file itself.
  t.roots.ui_on_disk = true;
  t.put(t.roots.html / "js/a.js", "disk");
  EXPECT_EQ(path_rules::read_asset_or_file(t.roots, t.assets, t.roots.html / "js/a.js"), "disk");
  EXPECT_EQ(path_rules::read_asset_or_file(t.roots, t.assets, t.roots.html / "js/none.js"), std::nullopt);
}

TEST(PathRules, ReadingTextFiles) {
  TempRoots t;
  EXPECT_EQ(*path_rules::read_text_file("readFile", t.roots.data / "missing.txt"), "");
  EXPECT_EQ(*path_rules::read_text_file("readFile", t.put(t.roots.data / "a.txt", "h\xC3\xA9")), "h\xC3\xA9");
  auto bad = path_rules::read_text_file("readFile", t.put(t.roots.data / "b.txt", "a\xFF"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "readFile " + (t.roots.data / "b.txt").string() + ": stream did not contain valid UTF-8");
  auto dir = path_rules::read_text_file("readFile", t.roots.data);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "readFile " + t.roots.data.string() + ": Is a directory");
  EXPECT_EQ(path_rules::to_valid_utf8("a\xFF" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
