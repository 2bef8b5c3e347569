/*
 * Checks how the data, storage, downloads and temp folders are chosen, what the built-in seed
 * files contain, and what the first and later starts write. The choices depend on environment
 * variables, which the whole process shares, so a fake home is set up before the tests run and
 * each change made inside a test is undone at the end of its scope. Setup tests run against
 * temporary roots, but the configuration folder under the fake home is common to them all. The
 * skin name also outlives a single setup call.
 */
#include "paths.h"
#include "seed_assets.h"
#include "temp_roots.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using test_support::TempRoots;

namespace {

// The XDG folders are read once per process, so the home of these tests is set before anything runs.
struct FakeHome {
  fs::path home;
  FakeHome() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/halvec-home-XXXXXX";
    home = ::mkdtemp(tmpl);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
    // An output stream creates no folders, so the config folder must exist before the user folder
    // list is written into it.
    fs::create_directories(home / "config");
    fs::create_directories(home / "tmp");
    // "Dl" is deliberately not the usual folder name: finding it in a result shows that this list
    // was read.
    std::ofstream(home / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    ::unsetenv("ZEL_DATA_ROOT");
  }
  ~FakeHome() {
    // With an error code the removal reports failure without throwing, which matters in a
    // destructor that runs at process exit.
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};
const FakeHome fake_home;

// Sets or, with no value, unsets one variable for the current scope, then restores what was there.
// Nested or repeated use is fine as long as the objects end in reverse order, which scopes ensure.
struct Env {
  Env(const char* name, std::optional<std::string> value) : name(name) {
    // Copied into a string at once, because the pointer from getenv may not survive the setenv
    // that follows.
    if (const char* old = std::getenv(name)) saved = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~Env() {
    if (saved) ::setenv(name, saved->c_str(), 1);
    else ::unsetenv(name);
  }
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name;
  // Empty means the variable was not set before, which the destructor restores by unsetting it and
  // not by setting an empty text.
  std::optional<std::string> saved;
};

// True when data/html/index.html lies beside the running test program, found through the /proc
// link to its executable.
bool data_rule_of_build_applies() {
  struct stat st;
  return ::stat((fs::read_symlink("/proc/self/exe").parent_path() / "data/html/index.html").c_str(), &st) == 0;
}

TEST(Roots, TheDataRootFollowsTheEnvironmentThenTheUserFolders) {
  TempRoots t;
  struct Case {
    const char* name;
    std::optional<std::string> env;
    fs::path data;
  } cases[] = {
      {"a value is normalised lexically and not checked", (t.base / "x/../nowhere/./data").string(), t.base / "nowhere/data"},
      {"a relative value", std::string("rel/./data"), "rel/data"},
      {"a value not ending in data is taken", (t.base / "other").string(), t.base / "other"},
      {"unset", std::nullopt, fake_home.home / "share/com.halvec.manager/data"},
      {"not valid Unicode counts as unset", std::string("/tmp/\xFF/data"), fake_home.home / "share/com.halvec.manager/data"},
  };
  for (const auto& c : cases) {
    // The unset case expects the user's data folder, so it is left out when page data lies beside
    // the test program.
    if (!c.env && data_rule_of_build_applies()) continue;
    // Lives for one round of the loop, so each case starts from the original environment.
    Env env("ZEL_DATA_ROOT", c.env);
    auto r = paths::resolve_roots();
    EXPECT_EQ(r.data, c.data) << c.name;
    EXPECT_EQ(r.html, c.data / "html") << c.name;
    EXPECT_FALSE(r.ui_on_disk) << c.name;
  }
  Env env("ZEL_DATA_ROOT", (t.base / "d/data").string());
  auto r = paths::resolve_roots();
  // The app folder is the parent of the data root: "d/data" gives "d".
  EXPECT_EQ(r.app, t.base / "d");
  EXPECT_EQ(r.storage, fake_home.home / "config/com.halvec.manager");
  EXPECT_EQ(r.downloads, fake_home.home / "Dl");
}

TEST(Roots, ThePageIsOnDiskOnlyWhenIndexIsARegularFile) {
  TempRoots t;
  Env env("ZEL_DATA_ROOT", t.roots.data.string());
  fs::create_directories(t.roots.html / "index.html");
  EXPECT_FALSE(paths::resolve_roots().ui_on_disk);  // a folder of that name
  // Each variant must be cleared before the next takes the same name. For a link, remove deletes
  // the link and not its target.
  fs::remove(t.roots.html / "index.html");
  fs::create_symlink(t.base / "missing", t.roots.html / "index.html");
  EXPECT_FALSE(paths::resolve_roots().ui_on_disk);  // a broken link
  fs::remove(t.roots.html / "index.html");
  t.put(t.roots.html / "index.html", "<html>");
  EXPECT_TRUE(paths::resolve_roots().ui_on_disk);
}

TEST(Roots, TheTempFolderIsPrivate) {
  TempRoots t;
  // Uses lstat so that a link is not mistaken for the folder it points to. A missing entry, a link
  // or a plain file gives 0, which can never equal 0700.
  auto mode = [](const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? (st.st_mode & 0777) : 0u;
  };
  {
    // The inner scope ends this setting before the part below tests the fallback without a runtime
    // folder.
    Env run("XDG_RUNTIME_DIR", t.base.string());
    auto p = paths::private_temp_dir();
    EXPECT_EQ(p, t.base / "com.halvec.manager" / "temp");  // beside, not holding, the single-instance socket
    EXPECT_EQ(mode(p), 0700u);
  }
  Env run("XDG_RUNTIME_DIR", std::nullopt);
  // Without a runtime folder the name carries the user id, since a temp folder may be shared
  // between users.
  auto usual = fake_home.home / "tmp" / ("com.halvec.manager-" + std::to_string(::getuid()));
  auto p = paths::private_temp_dir();
  EXPECT_EQ(p, usual);
  EXPECT_EQ(mode(p), 0700u);
  ::chmod(usual.c_str(), 0777);
  EXPECT_EQ(paths::private_temp_dir(), usual);
  EXPECT_EQ(mode(usual), 0700u);  // closed again
  // A link planted under the usual name is never used.
  fs::remove(usual);
  // The link leads to a real folder, so a check that followed links would accept it. The
  // replacement must have another name but still lie in the same temp folder.
  fs::create_directory_symlink(t.base, usual);
  auto other = paths::private_temp_dir();
  EXPECT_NE(other, usual);
  EXPECT_EQ(mode(other), 0700u);
  EXPECT_EQ(other.parent_path(), fake_home.home / "tmp");
  // Removes the link, not the folder behind it, so later calls in this process find the usual name
  // free again.
  fs::remove(usual);
}

// Decodes the whole picture and not just its header, so damaged pixel data also gives no size.
std::optional<std::pair<unsigned, unsigned>> png_size(const std::string& bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return std::nullopt;
  // Must be set before the buffer is sized, because the size depends on the format: RGBA takes 4
  // bytes a pixel, so 100 by 102 needs 40800 bytes.
  img.format = PNG_FORMAT_RGBA;
  std::string px(PNG_IMAGE_SIZE(img), '\0');
  bool ok = png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
  if (!ok) return std::nullopt;
  return std::pair{img.width, img.height};
}

TEST(Seed, TheTreeHoldsThirtyNineDrawingsInTheirOrder) {
  const auto& tree = seed_assets::seed_tree();
  // Stops the test if the count is wrong, since the checks below index up to 38. The order matters
  // elsewhere too: other tests here fetch entries 2 and 4 by position.
  ASSERT_EQ(tree.size(), 39u);
  EXPECT_EQ(tree[0].path, "icons/ZELIcons2.png");
  EXPECT_EQ(tree[4].path, "icons/nyan-cat-rainbow.gif");
  EXPECT_EQ(tree[8].path, "icons/selected_zel-icons.png");
  EXPECT_EQ(tree[9].path, "pemu-icons/appliances-01");
  EXPECT_EQ(tree[38].path, "pemu-icons/shading-17");
  for (const auto& f : tree) {
    if (f.path.ends_with(".png")) {
      auto size = png_size(f.bytes);
      ASSERT_TRUE(size) << f.path;
      // Sizes must be whole multiples of 100 by 102: 300 by 204 passes, 250 by 204 does not.
      EXPECT_EQ(size->first % 100, 0u) << f.path;
      EXPECT_EQ(size->second % 102, 0u) << f.path;
    } else if (f.path.ends_with(".gif")) {
      EXPECT_TRUE(f.bytes.starts_with("GIF89a")) << f.path;
    } else {
      // Entries without an image extension, such as "pemu-icons/hvac-27", must be complete SVG
      // texts.
      EXPECT_TRUE(f.bytes.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << f.path;
      EXPECT_TRUE(f.bytes.ends_with("</svg>\n")) << f.path;
    }
  }
}

TEST(Seed, TheGifDecodes) {
  TempRoots t;
  auto gif = t.put(t.base / "r.gif", seed_assets::seed_tree()[4].bytes);
  // The decoder is an outside program, so a machine without it skips the test and does not fail
  // it.
  if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "no image tool";
  // With this option a mere warning about the file also makes the exit status non-zero.
  std::string cmd = "identify -regard-warnings '" + gif.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Setup, FirstRunSeedsAndLaterRunsLeaveTheUsersFiles) {
  TempRoots t;
  Env env("ZEL_DATA_ROOT", t.roots.data.string());
  Env run("XDG_RUNTIME_DIR", t.base.string());
  t.put(t.roots.html / "index.html", "<html>");
  t.put(t.roots.html / "info/info.json", R"({"skin":"night"})");
  // The lookup finds no embedded asset, so the page and its info file can come only from disk.
  ui_assets::UiAssets assets([](std::string_view) { return std::nullopt; });
  auto r = paths::setup_app(assets);
  EXPECT_TRUE(r.ui_on_disk);
  EXPECT_EQ(assets.disk_root(), t.roots.html);
  EXPECT_EQ(paths::skin_name(), "night");
  for (const char* sub : {"project", "plugins/downloads", "temp", "project/assets/img/templates", "project/assets/img/backgrounds"})
    EXPECT_TRUE(fs::is_directory(t.roots.data / sub)) << sub;
  auto a = t.roots.data / "project/assets";
  // The skin read from info.json becomes the folder name, so this seed drawing lands under
  // "night".
  EXPECT_EQ(TempRoots::slurp(a / "icons/night/audio.png"), seed_assets::seed_tree()[2].bytes);
  EXPECT_TRUE(fs::is_regular_file(a / "pemu-icons/hvac-27"));
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(a)) files += e.is_regular_file();
  // Equal to the number of seed entries, so none is missing, none overwrote another and nothing
  // extra was written.
  EXPECT_EQ(files, 39u);
  // This file lives in the user's configuration folder, outside the data root.
  auto pan = fake_home.home / "config/com.halvec.manager/ZELManager/assets/icons/custom/iconsPan.json";
  EXPECT_EQ(TempRoots::slurp(pan), "[]");

  // A second start: deleted seed files stay deleted, an edited iconsPan.json stays, the skin stays fixed.
  fs::remove(a / "icons/night/audio.png");
  std::ofstream(pan) << "[\"mine\"]";
  t.put(t.roots.html / "info/info.json", R"({"skin":"day"})");
  // A new assets object stands for a new start, but the process is the same, so the skin chosen
  // first still holds although info.json now says "day".
  ui_assets::UiAssets again([](std::string_view) { return std::nullopt; });
  paths::setup_app(again);
  EXPECT_FALSE(fs::exists(a / "icons/night/audio.png"));
  EXPECT_FALSE(fs::exists(a / "icons/day"));
  EXPECT_EQ(TempRoots::slurp(pan), "[\"mine\"]");
  EXPECT_EQ(paths::skin_name(), "night");
}

TEST(Setup, AMissingDataRootIsCreated) {
  TempRoots t;
  // Neither "fresh" nor "data" exists yet, so setup has to create the parent as well.
  auto data = t.base / "fresh/data";
  Env env("ZEL_DATA_ROOT", data.string());
  ui_assets::UiAssets assets([](std::string_view) { return std::nullopt; });
  auto r = paths::setup_app(assets);
  EXPECT_EQ(r.data, data);
  EXPECT_FALSE(r.ui_on_disk);
  // With no index page on disk, the assets object is given no disk folder to read from.
  EXPECT_EQ(assets.disk_root(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(data / "plugins/downloads"));
  EXPECT_TRUE(fs::is_directory(data / "project/assets/pemu-icons"));
}

}  // namespace
