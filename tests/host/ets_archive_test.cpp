#include "ets_archive.h"
#include "memory_peak.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  std::string data;
  zip_int32_t method = ZIP_CM_DEFLATE;
  zip_flags_t name_flags = ZIP_FL_ENC_UTF_8;
};

struct Fixture : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "ets_test.XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string make_zip(const std::string& file, const std::vector<Entry>& entries) {
    std::string path = (dir / file).string();
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(za, nullptr);
    for (const auto& e : entries) {
      zip_int64_t idx;
      if (e.name.ends_with("/")) {
        idx = zip_dir_add(za, e.name.c_str(), e.name_flags);
      } else {
        void* copy = e.data.empty() ? nullptr : std::malloc(e.data.size());
        if (copy) std::memcpy(copy, e.data.data(), e.data.size());
        zip_source_t* src = zip_source_buffer(za, copy, e.data.size(), copy ? 1 : 0);
        idx = zip_file_add(za, e.name.c_str(), src, e.name_flags);
        EXPECT_GE(idx, 0) << zip_strerror(za);
        zip_set_file_compression(za, idx, e.method, 0);
      }
    }
    EXPECT_EQ(zip_close(za), 0);
    return path;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void spit(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
};

}  // namespace

TEST_F(Fixture, ListsEveryEntryInDirectoryOrderWithDecodedNames) {
  auto zip = make_zip("p.knxproj", {{"a/", ""},
                                    {"a/b.xml", "<x/>"},
                                    {"\x84rger.txt", "cp", ZIP_CM_STORE, ZIP_FL_ENC_CP437},
                                    {"../up.xml", "u"}});
  EXPECT_EQ(ets_archive::file_list(zip), "a/\na/b.xml\n\xC3\xA4rger.txt\n../up.xml\n");
  EXPECT_EQ(ets_archive::read_file(zip, "\xC3\xA4rger.txt"), "cp");
  // A name with ".." is only a name: reading it touches nothing outside the archive.
  EXPECT_EQ(ets_archive::read_file(zip, "../up.xml"), "u");
  EXPECT_FALSE(fs::exists(dir.parent_path() / "up.xml"));
  EXPECT_EQ(ets_archive::file_list(make_zip("empty.zip", {})), "");
}

TEST_F(Fixture, ReadsEntriesAsTextExactlyByName) {
  std::string big(200000, 'q');
  auto zip = make_zip("p.zip", {{"project.xml", "\xEF\xBB\xBF<p>\xEF\xBB\xBF</p>"},
                                {"stored.txt", "plain", ZIP_CM_STORE},
                                {"big.xml", big},
                                {"bad.txt", "a\xFF" "b"},
                                {"empty.txt", ""}});
  struct Case { const char* entry; std::string text; };
  const Case cases[] = {
      {"project.xml", "<p>\xEF\xBB\xBF</p>"},
      {"stored.txt", "plain"},
      {"big.xml", big},
      {"bad.txt", "a\xEF\xBF\xBD" "b"},
      {"empty.txt", ""},
      {"Project.xml", ""},
      {"missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ets_archive::read_file(zip, c.entry), c.text) << c.entry;
}

TEST_F(Fixture, DamagedOrMissingArchivesGiveEmptyText) {
  auto zip = make_zip("p.zip", {{"a.xml", std::string(5000, 'a')}, {"b.xml", "b"}});
  std::string bytes = slurp(zip);
  spit((dir / "half.zip").string(), bytes.substr(0, bytes.size() / 2));
  spit((dir / "plain.txt").string(), "not a zip at all");
  for (const char* f : {"half.zip", "plain.txt", "nope.zip"}) {
    std::string p = (dir / f).string();
    EXPECT_EQ(ets_archive::file_list(p), "") << f;
    EXPECT_EQ(ets_archive::read_file(p, "a.xml"), "") << f;
  }
  EXPECT_EQ(ets_archive::file_list(dir.string()), "");
}

TEST_F(Fixture, CorruptedDataAndWrongChecksumsAreRefused) {
  auto zip = make_zip("p.zip", {{"a.txt", "hello stored data", ZIP_CM_STORE}});
  std::string bytes = slurp(zip);
  // Flip one data byte: the CRC no longer matches.
  size_t at = bytes.find("hello");
  ASSERT_NE(at, std::string::npos);
  std::string flipped = bytes;
  flipped[at] = 'j';
  spit((dir / "crc.zip").string(), flipped);
  EXPECT_EQ(ets_archive::read_file((dir / "crc.zip").string(), "a.txt"), "");
  // Declare a smaller size in the central directory than the entry really expands to.
  std::string shrunk = bytes;
  size_t cd = shrunk.find("PK\x01\x02");
  ASSERT_NE(cd, std::string::npos);
  shrunk[cd + 24] = 3;
  spit((dir / "size.zip").string(), shrunk);
  EXPECT_EQ(ets_archive::read_file((dir / "size.zip").string(), "a.txt"), "");
}

TEST_F(Fixture, LimitsBoundEntryCountAndExpandedSize) {
  std::vector<Entry> many;
  for (int i = 0; i < 50; ++i) many.push_back({"f" + std::to_string(i), "x"});
  auto zip = make_zip("many.zip", many);
  ets_archive::Limits few{.max_entries = 49, .max_entry_bytes = 1 << 20};
  EXPECT_EQ(ets_archive::file_list(zip, few), "");
  EXPECT_EQ(ets_archive::read_file(zip, "f0", few), "");
  EXPECT_NE(ets_archive::file_list(zip, {.max_entries = 50}), "");
  // Why the readers answered "": the limit passed and the most it allows.
  auto why = ets_archive::refusal(zip, "", few);
  ASSERT_TRUE(why);
  EXPECT_EQ(why->limit, "entries");
  EXPECT_EQ(why->most, 49u);
  EXPECT_FALSE(ets_archive::refusal(zip, "f0", {.max_entries = 50}));
  EXPECT_FALSE(ets_archive::refusal((dir / "none.zip").string(), ""));  // not there: no limit is the cause

  // A small archive that expands far beyond the limit is refused before it is inflated.
  auto bomb = make_zip("bomb.zip", {{"zeros.bin", std::string(4 << 20, '\0')}});
  EXPECT_LT(fs::file_size(bomb), 64u * 1024);
  ets_archive::Limits small{.max_entries = 10, .max_entry_bytes = 1 << 20};
  EXPECT_EQ(ets_archive::read_file(bomb, "zeros.bin", small), "");
  EXPECT_EQ(ets_archive::read_file(bomb, "zeros.bin").size(), 4u << 20);
}

TEST_F(Fixture, EncryptedEntriesAreRefused) {
  std::string path = (dir / "enc.zip").string();
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_source_t* src = zip_source_buffer(za, "secret text", 11, 0);
  zip_int64_t idx = zip_file_add(za, "s.txt", src, 0);
  if (zip_file_set_encryption(za, idx, ZIP_EM_AES_256, "pw") != 0) {
    zip_discard(za);
    GTEST_SKIP() << "libzip built without encryption";
  }
  ASSERT_EQ(zip_close(za), 0);
  EXPECT_EQ(ets_archive::file_list(path), "s.txt\n");
  EXPECT_EQ(ets_archive::read_file(path, "s.txt"), "");
}

namespace {

// An entry of `size` zero bytes, compressed as libzip reads it from a source that makes it piece by piece:
// the archive is small and nothing holds the expanded bytes.
void add_zeros(zip_t* za, const std::string& name, uint64_t size) {
  struct Zeros {
    uint64_t size, at = 0;
  };
  auto* z = new Zeros{size};
  zip_source_t* src = zip_source_function(
      za,
      [](void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto* z = static_cast<Zeros*>(state);
        switch (cmd) {
          case ZIP_SOURCE_OPEN: z->at = 0; return 0;
          case ZIP_SOURCE_READ: {
            uint64_t n = std::min<uint64_t>(len, z->size - z->at);
            std::memset(data, 0, n);
            z->at += n;
            return static_cast<zip_int64_t>(n);
          }
          case ZIP_SOURCE_CLOSE: return 0;
          case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = z->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
          }
          case ZIP_SOURCE_FREE: delete z; return 0;
          case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_FREE, -1);
          default: return -1;
        }
      },
      z);
  ASSERT_NE(src, nullptr);
  ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(za);
}

}  // namespace

// Archives past what an ETS project holds are refused before anything is inflated, with the default limits; an
// entry below them is read into one buffer.
TEST_F(Fixture, ZipBombsAndOversizedArchivesAreRefusedAtTheDefaultLimits) {
  const uint64_t mib = 1u << 20;
  const ets_archive::Limits limits;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, uint64_t>> entries;  // name, zero bytes
    const char* read;                                       // the entry asked for
    bool listed;
    uint64_t size;        // what the read answers
    const char* refused;  // the limit given as the cause, with its most ("" for none)
  } cases[] = {
      {"an entry that expands to 300 MiB", {{"P-0001/0.xml", 300 * mib}, {"project.xml", 10}}, "P-0001/0.xml", false, 0, "total 256"},
      {"an entry past the entry limit", {{"big.xml", limits.max_entry_bytes + 1}, {"project.xml", 10}}, "big.xml", true, 0, "entry 64"},
      {"entries past the total", {{"a.xml", 60 * mib}, {"b.xml", 60 * mib}, {"c.xml", 60 * mib}, {"d.xml", 60 * mib}, {"e.xml", 60 * mib}},
       "a.xml", false, 0, "total 256"},
      {"an entry at the limit", {{"knx_master.xml", limits.max_entry_bytes}}, "knx_master.xml", true, limits.max_entry_bytes, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (dir / "bomb.knxproj").string();
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, size] : c.entries) add_zeros(za, name, size);
    ASSERT_EQ(zip_close(za), 0);
    EXPECT_LT(fs::file_size(path), 2 * mib);
    EXPECT_EQ(!ets_archive::file_list(path).empty(), c.listed);
    auto why = ets_archive::refusal(path, c.read);
    EXPECT_EQ(why ? why->limit + " " + std::to_string(why->most) : "", c.refused);
    test_support::reset_memory_peak();
    size_t before = test_support::memory_peak();
    auto text = ets_archive::read_file(path, c.read);
    size_t peak = test_support::memory_peak() - before;
    EXPECT_EQ(text.size(), c.size);
    EXPECT_LT(peak, c.size + c.size / 4 + 16 * mib) << "peak " << peak / mib << " MiB";
  }
}
