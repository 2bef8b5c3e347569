/*
 * Checks account encoding and the saving of base64 text as files in the downloads folder. Save
 * tests pass a Roots value, a wanted name and base64 text, then compare the returned path and the
 * bytes on disk. An empty return stands for a save that did not happen. File tests work in their
 * own temporary folder, so numbering in one test cannot disturb another.
 */
#include "codec.h"
#include "temp_dir.h"
#include "path_rules.h"
#include "misc.h"
#include "paths.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct TempDir : testing_support::TempDir {
  TempDir() : testing_support::TempDir("misc_test") {}
};

// Reads in binary mode so the comparison sees the exact bytes. A file that cannot be opened gives
// an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(EncodeAccount, MatchesKnownVectorsByteForByte) {
  EXPECT_EQ(misc::encode_account("abc"), "kAFQmDzST7DWlj99KOF/cu/s7Q==");
  EXPECT_EQ(misc::encode_account(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
  // The layout is 16 leading bytes, then the text with each byte XORed with one key byte. The key
  // is the XOR of those 16 bytes, so the text can be recovered from the output alone. The samples
  // cover one byte, a separator, multi-byte UTF-8 and a text longer than the 16 bytes.
  for (std::string text : std::vector<std::string>{"a", "user:secret", "\xC3\xA4\xC3\xB6\xC3\xBC", std::string(100, 'x')}) {
    auto raw = codec::base64_decode(misc::encode_account(text));
    ASSERT_TRUE(raw) << text;
    // Must stop the test on failure, because the loops below index up to 16 + text.size() - 1.
    ASSERT_EQ(raw->size(), 16 + text.size());
    unsigned char k = 0;
    for (int i = 0; i < 16; ++i) k ^= static_cast<unsigned char>((*raw)[i]);
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char>((*raw)[16 + i]) ^ k, static_cast<unsigned char>(text[i]));
  }
}

TEST(SaveToDownloads, CleansNamesAsTabled) {
  struct Case { const char* wanted; const char* written; };
  // Only the part after the last slash or backslash counts, so "sub/dir\re:port?.txt" becomes
  // "re:port?.txt" and then "re_port_.txt". Outer blanks go, Unicode ones included, while control
  // characters inside the name stay. An empty result or a leading dot gives "download".
  const Case cases[] = {
      {"sub/dir\\re:port?.txt", "re_port_.txt"},
      {"folder/", "download"},
      {".hidden", "download"},
      {"  spaced name.csv \t", "spaced name.csv"},
      {"a*b\"c<d>e|f", "a_b_c_d_e_f"},
      {"\xE2\x80\x83wide\xC2\xA0", "wide"},
      {"", "download"},
      {"tab\there\x01.txt", "tab\there\x01.txt"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case: three cases end as "download", and in a shared folder the
    // second would become "download (1)".
    TempDir dir;
    paths::Roots roots;
    roots.downloads = dir.path / "Downloads";
    std::string out = misc::save_to_downloads(roots, c.wanted, "aGk=");
    EXPECT_EQ(out, (dir.path / "Downloads" / c.written).string()) << c.wanted;
    EXPECT_EQ(slurp(out), "hi");
  }
}

TEST(SaveToDownloads, NumbersCandidatesAndNeverOverwrites) {
  TempDir dir;
  paths::Roots roots;
  roots.downloads = dir.path;
  struct Case { const char* wanted; std::vector<std::string> names; };
  // The number goes before the last dot, so "archive.tar.gz" gives "archive.tar (1).gz". The cases
  // share one folder, so their name lists must not overlap.
  const Case cases[] = {
      {"report.pdf", {"report.pdf", "report (1).pdf", "report (2).pdf"}},
      {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
      {"noext", {"noext", "noext (1)"}},
      {"dot.", {"dot.", "dot (1)."}},
      {".x", {"download", "download (1)"}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.names.size(); ++i) {
      std::string content = "v" + std::to_string(i);
      EXPECT_EQ(misc::save_to_downloads(roots, c.wanted, codec::base64_encode(content)), (dir.path / c.names[i]).string());
      EXPECT_EQ(slurp(dir.path / c.names[i]), content);
    }
    EXPECT_EQ(slurp(dir.path / c.names[0]), "v0") << "first file kept";
  }
}

// A desktop without XDG user folders still has a place for saved files: Downloads in the home folder, made
// private when the save creates it.
TEST(SaveToDownloads, WithoutUserFoldersTheHomeFolderServes) {
  struct Case {
    const char* name;
    std::optional<fs::path> downloads, documents;
    const char* home;
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"the Downloads folder", fs::path("/h/Dl"), fs::path("/h/Docs"), "/h", fs::path("/h/Dl")},
      {"else Documents", std::nullopt, fs::path("/h/Docs"), "/h", fs::path("/h/Docs")},
      {"else Downloads in the home folder", std::nullopt, std::nullopt, "/h", fs::path("/h/Downloads")},
      {"no home at all", std::nullopt, std::nullopt, "", std::nullopt},
  };
  // Only the three values passed in decide the result; the test creates none of these folders.
  for (const auto& c : cases) EXPECT_EQ(paths::downloads_folder(c.downloads, c.documents, c.home), c.folder) << c.name;

  TempDir dir;
  paths::Roots roots;
  roots.downloads = paths::downloads_folder(std::nullopt, std::nullopt, dir.path.c_str());
  EXPECT_EQ(misc::save_to_downloads(roots, "x.txt", "aGk="), (dir.path / "Downloads/x.txt").string());
  EXPECT_EQ(slurp(dir.path / "Downloads/x.txt"), "hi");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path / "Downloads").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SaveToDownloads, SkipsLinksInsteadOfWritingThroughThem) {
  TempDir dir;
  paths::Roots roots;
  roots.downloads = dir.path / "dl";
  fs::create_directories(*roots.downloads);
  std::ofstream(dir.path / "victim") << "keep";
  fs::create_symlink(dir.path / "victim", *roots.downloads / "f.txt");
  // A dangling link is the harder case: a check that follows links would find the name free, and
  // opening it would create "missing".
  fs::create_symlink(dir.path / "missing", *roots.downloads / "f (1).txt");
  EXPECT_EQ(misc::save_to_downloads(roots, "f.txt", "bmV3"), (*roots.downloads / "f (2).txt").string());
  EXPECT_EQ(slurp(dir.path / "victim"), "keep");
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

TEST(SaveToDownloads, AnswersEmptyWhenNothingCanBeWritten) {
  TempDir dir;
  paths::Roots roots;
  roots.downloads = dir.path;
  // Decoding is strict: no data URL prefix, no line break inside, no missing padding, no foreign
  // character. "aGl=" fails because its last digit leaves non-zero unused bits, where "aGk="
  // leaves zeros.
  for (const char* bad : {"data:text/plain;base64,aGk=", "aG\nk=", "aGk", "aGl=", "a!k="})
    EXPECT_EQ(misc::save_to_downloads(roots, "x.txt", bad), "") << bad;
  EXPECT_TRUE(fs::is_empty(dir.path));
  EXPECT_EQ(misc::save_to_downloads(roots, "x.txt", " aGk=\n"), (dir.path / "x.txt").string());

  // The explicit length keeps the NUL in the string; without it the name would end after "a".
  EXPECT_EQ(misc::save_to_downloads(roots, std::string("a\0b.txt", 7), "aGk="), (dir.path / "a_b.txt").string());

  paths::Roots none;
  EXPECT_EQ(misc::save_to_downloads(none, "x.txt", "aGk="), "");

  fs::create_directories(dir.path / "full");
  std::ofstream(dir.path / "full" / "f") << "0";
  // Takes every numbered name from 1 to 999 besides the plain one, so the save runs out of
  // candidates and must not replace one.
  for (int n = 1; n <= 999; ++n) std::ofstream(dir.path / "full" / ("f (" + std::to_string(n) + ")")) << "0";
  paths::Roots full;
  full.downloads = dir.path / "full";
  EXPECT_EQ(misc::save_to_downloads(full, "f", "aGk="), "");
  EXPECT_EQ(slurp(dir.path / "full" / "f"), "0");
}
