/*
 * Exercises saving a project into a SQLite file and loading it back into the working copy, which
 * is project/project.data plus the tree under project/assets. In the file, table zel_project holds
 * the project JSON in the info column of an 'objects' row, and one 'image' row per asset with its
 * path in info and its bytes in data. Tests make their input with save_project or by feeding SQL
 * to the sqlite3 tool, which must therefore be installed. They then compare both sides: rows_of
 * reads the database directly, tree_of reads the folders. Failing loads and saves are checked for
 * their message and for what they must leave unchanged.
 */
#include "project_file.h"
#include "file_size_limit.h"
#include "runtime.h"
#include "temp_roots.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <cstdlib>
#include <future>
#include <set>

namespace fs = std::filesystem;
using json = nlohmann::json;
using test_support::TempRoots;

namespace {

// The optionals keep SQL NULL apart from empty text: a saved empty project is {"objects", "",
// nullopt}, not {"objects", nullopt, nullopt}. The defaulted comparison lets whole vectors of rows
// be checked at once.
struct DbRow {
  std::string type;
  std::optional<std::string> info, data;
  bool operator==(const DbRow&) const = default;
};

// Reads the table through plain SQLite instead of project_file, so a save is not judged by the
// code that wrote it. An empty result can mean no rows, a failed open or a failed query, since
// errors are not reported.
std::vector<DbRow> rows_of(const fs::path& file) {
  sqlite3* db = nullptr;
  std::vector<DbRow> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // Rowid order is the order in which the rows were inserted, so tests can expect the 'objects'
    // row at index 0.
    if (sqlite3_prepare_v2(db, "SELECT type, info, data FROM zel_project ORDER BY rowid", -1, &s, nullptr) == SQLITE_OK) {
      // Fetches the value as a blob with its byte count, so image data with zero bytes inside is
      // not cut short. SQLite returns a null pointer for a zero-length blob, which the "" fallback
      // turns into an empty string rather than nullopt.
      auto col = [&](int i) -> std::optional<std::string> {
        if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
        auto p = static_cast<const char*>(sqlite3_column_blob(s, i));
        return std::string(p ? p : "", sqlite3_column_bytes(s, i));
      };
      while (sqlite3_step(s) == SQLITE_ROW) out.push_back({*col(0), col(1), col(2)});
    }
    // When the prepare failed, s is still null, and finalizing null does nothing.
    sqlite3_finalize(s);
  }
  // Runs after a failed open too, because SQLite normally hands out a connection even then and it
  // has to be released.
  sqlite3_close(db);
  return out;
}

// Runs the sqlite3 command-line tool on a new database file.
void sqlite_cli(const fs::path& file, const std::string& sql) {
  auto script = file.string() + ".sql";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before the shell reads it. The script stays beside the database, so a test that lists
  // that folder has to delete it first.
  std::ofstream(script) << sql;
  std::string cmd = "sqlite3 '" + file.string() + "' < '" + script + "'";
  // A fatal assertion returns from this helper only; the calling test runs on with whatever file
  // exists.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Lists every file below a folder with its content, to compare working copies.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  // Keys are paths relative to the root, and empty folders do not show up. The walk does not
  // descend into linked folders. A link to a file is read through, but fs::relative resolves
  // links, so it is listed under its target's path: icons/link.png pointing outside would not
  // appear as "icons/link.png".
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = TempRoots::slurp(e.path());
  return out;
}

using testing_support::FileSizeLimit;

// GoogleTest builds a new fixture object for every test, so each one works on its own TempRoots.
class ProjectFile : public ::testing::Test {
 protected:
  fs::path assets() const { return t.roots.data / "project/assets"; }
  fs::path project_data() const { return t.roots.data / "project/project.data"; }
  // Parsing first makes the comparison independent of key order. Tests that care about the exact
  // text compare to_json() itself.
  json status(const project_file::ProjectStatus& s) { return json::parse(s.to_json()); }
  TempRoots t;
};

TEST_F(ProjectFile, ASavedProjectLoadsBackWithItsImages) {
  // The length is given because the bytes contain zeros: built from the bare literal, the string
  // would end after the first 8 of its 11 bytes and the test would no longer cover binary data.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\xff", 11);
  t.put(assets() / "img/backgrounds/a.png", png);
  t.put(assets() / "img/templates/deep/t.svg", "<svg/>");
  // Icons under icons/halvec are left out of the saved file, while those of any other icon folder,
  // such as icons/other, are packed.
  t.put(assets() / "icons/halvec/skin.png", "skin icon");
  t.put(assets() / "icons/other/o.png", "other skin");
  t.put(assets() / "pemu-icons/lighting-02", "<svg>bulb</svg>");
  fs::create_directory_symlink(assets(), assets() / "img/loop");  // a link loop ends
  const std::string project = R"({"name":"house","items":[1,2,3]})";
  // The test does not create saves/new, so the save has to make the missing parent folders.
  auto file = t.base / "saves/new/house.zel";

  auto saved = project_file::save_project(t.roots, project, file.string());
  // Compared as text, which also fixes the key order: status, path, name.
  EXPECT_EQ(saved.to_json(), R"({"status":"ok","path":")" + file.string() + R"(","name":"house.zel"})");
  auto rows = rows_of(file);
  // Stops here on an empty result, because the next line indexes the first row.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (DbRow{"objects", project, std::nullopt}));
  std::map<std::string, std::string> images;
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].type, "image");
    // Collected into a map since the order of the image rows does not matter, only which paths are
    // present and what they hold.
    images[*rows[i].info] = *rows[i].data;
  }
  EXPECT_EQ(images, (std::map<std::string, std::string>{
                        {"/project/assets/img/backgrounds/a.png", png},
                        {"/project/assets/img/templates/deep/t.svg", "<svg/>"},
                        {"/project/assets/icons/other/o.png", "other skin"},
                        {"/project/assets/pemu-icons/lighting-02", "<svg>bulb</svg>"},
                    }));

  // The working copy changes, then the file is loaded back.
  auto before = tree_of(assets());
  // Removes the link itself, not the assets folder it points to.
  fs::remove(assets() / "img/loop");
  fs::remove_all(assets() / "img");
  // This file is not in the saved project, so the load must delete it along with its folder.
  t.put(assets() / "stray/left.png", "from another project");
  t.put(project_data(), "old");
  auto loaded = project_file::load_project(t.roots, file.string());
  // The "project" value is the JSON text as one string, not a nested object, so it comes back
  // exactly as it was saved.
  EXPECT_EQ(status(loaded), json({{"status", "ok"}, {"path", file.string()}, {"name", "house.zel"}, {"project", project}}));
  EXPECT_EQ(TempRoots::slurp(project_data()), project);
  before.erase("img/loop/img/backgrounds/a.png");  // (listed through the link by the comparison walk only)
  auto after = tree_of(assets());
  EXPECT_EQ(after.count("stray/left.png"), 0u);
  EXPECT_EQ(after["img/backgrounds/a.png"], png);
  // The halvec icon is not in the project file either, yet it survives where stray/left.png does
  // not: the load's clean-up spares that folder just as the save skips it.
  EXPECT_EQ(after["icons/halvec/skin.png"], "skin icon");  // seeded icons stay
  EXPECT_EQ(after["pemu-icons/lighting-02"], "<svg>bulb</svg>");
  EXPECT_FALSE(fs::exists(assets() / "stray"));  // emptied folders go
}

TEST_F(ProjectFile, AProjectFileMadeByTheSqliteTool) {
  auto file = t.base / "cli.zel";
  // Covers rows that save_project would not write itself. Type names match by exact case, so
  // 'Objects' and 'zebra' are ignored, and of two 'objects' rows the later wins. An image path is
  // resolved before it is judged: img/x/../b.bin becomes img/b.bin and is kept, while
  // assets/../../html/js/app.js ends up under html and is skipped. The row with NULL data, the one
  // with backslashes and the one made only of slashes produce no file.
  sqlite_cli(file, R"(
CREATE TABLE zel_project (type text, info TEXT, data blob);
INSERT INTO zel_project VALUES ('Objects', 'not me', NULL);
INSERT INTO zel_project VALUES ('objects', '{"first":1}', NULL);
INSERT INTO zel_project VALUES ('image', '/project/assets/img/a.bin', X'00FF10');
INSERT INTO zel_project VALUES ('image', '/project/assets/img/x/../b.bin', X'01');
INSERT INTO zel_project VALUES ('image', '/project/assets/img/none.bin', NULL);
INSERT INTO zel_project VALUES ('image', '/../../escape.bin', X'02');
INSERT INTO zel_project VALUES ('image', '\project\assets\back.bin', X'03');
INSERT INTO zel_project VALUES ('image', '/html/index.html', X'04');
INSERT INTO zel_project VALUES ('image', '/project/project.data', X'05');
INSERT INTO zel_project VALUES ('image', '/project/assets/../../html/js/app.js', X'06');
INSERT INTO zel_project VALUES ('image', '///', X'07');
INSERT INTO zel_project VALUES ('objects', '{"second":2}', NULL);
INSERT INTO zel_project VALUES ('zebra', 'x', X'08');
)");
  // Gives the '/html/index.html' row something to overwrite, so that a write there would show as
  // changed content.
  t.put(t.roots.html / "index.html", "page");
  auto loaded = project_file::load_project(t.roots, file.string());
  EXPECT_EQ(status(loaded)["project"], R"({"second":2})") << loaded.to_json();
  // Also shows that the image row naming /project/project.data, with the byte 05, did not replace
  // the project text.
  EXPECT_EQ(TempRoots::slurp(project_data()), R"({"second":2})");
  // Comparing the whole tree proves that no other row left a file. The explicit length 3 keeps the
  // leading zero byte of X'00FF10'.
  EXPECT_EQ(tree_of(assets()), (std::map<std::string, std::string>{{"img/a.bin", std::string("\0\xff\x10", 3)},
                                                                    {"img/b.bin", "\x01"}}));
  // Rows naming any other place are skipped: the page's own files stay as they were.
  EXPECT_EQ(TempRoots::slurp(t.roots.html / "index.html"), "page");
  EXPECT_FALSE(fs::exists(t.roots.html / "js/app.js"));
  // The row '/../../escape.bin' could land in different folders depending on where it is resolved
  // from, so both the base and the data folder are checked.
  EXPECT_FALSE(fs::exists(t.base / "escape.bin"));
  EXPECT_FALSE(fs::exists(t.roots.data / "escape.bin"));
}

TEST_F(ProjectFile, ABrokenOrForeignFileGivesTheErrorStatusAndLeavesTheWorkingCopy) {
  t.put(assets() / "img/keep.png", "keep");
  t.put(project_data(), "current project");
  // A valid project whose second half is cut off.
  auto good = t.base / "good.zel";
  // The large image stretches the database well past 200000 bytes, so the cut at 150000 and the
  // overwritten range from 100000 to 199999 both fall inside the file. It is removed after the
  // save, leaving img/keep.png as the only asset that the loop below expects.
  t.put(assets() / "img/big.bin", std::string(300000, 'b'));
  ASSERT_TRUE(project_file::save_project(t.roots, "{}", good.string()).ok());
  fs::remove(assets() / "img/big.bin");
  auto truncated = t.put(t.base / "truncated.zel", TempRoots::slurp(good).substr(0, 150000));
  auto damaged_bytes = TempRoots::slurp(good);
  // The start of the file, with SQLite's header and the schema, stays intact. The damage is
  // therefore met while rows are read, which is why this case expects "bad row" and not
  // "unexpected schema".
  for (size_t i = 100000; i < 200000; ++i) damaged_bytes[i] = static_cast<char>(0xA5);
  auto damaged = t.put(t.base / "damaged.zel", damaged_bytes);
  auto text = t.put(t.base / "notes.txt", "just some text, long enough to be read as a header...........................................");
  auto foreign = t.base / "foreign.db";
  sqlite_cli(foreign, "CREATE TABLE other (a);");
  auto no_objects = t.base / "no-objects.zel";
  sqlite_cli(no_objects, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('image', '/project/assets/n.png', X'00');");
  auto null_objects = t.base / "null-objects.zel";
  sqlite_cli(null_objects, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', NULL, NULL);");
  auto int_type = t.base / "int-type.zel";
  // The columns have no declared type here. With "type text" SQLite would turn 7 into the text '7'
  // on insert, and the row would merely have an unknown type name.
  sqlite_cli(int_type, "CREATE TABLE zel_project (type, info, data); INSERT INTO zel_project VALUES ('objects', '{}', NULL); INSERT INTO zel_project VALUES (7, 'x', NULL);");
  auto bad_utf8 = t.base / "bad-utf8.zel";
  // The bytes are '{', FF and '}'. FF cannot occur in UTF-8, and the cast to TEXT keeps the bytes
  // unchecked, so the reader has to detect it.
  sqlite_cli(bad_utf8, "CREATE TABLE zel_project (type, info, data); INSERT INTO zel_project VALUES ('objects', CAST(X'7BFF7D' AS TEXT), NULL);");

  auto not_json = t.base / "not-json.zel";
  // The image row is there to show that rejected project text also keeps the images from being
  // unpacked.
  sqlite_cli(not_json, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', 'not a project', NULL);"
                       "INSERT INTO zel_project VALUES ('image', '/project/assets/img/n.png', X'00');");
  auto cut_json = t.base / "cut-json.zel";
  sqlite_cli(cut_json, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', '{\"Gateways\":[', NULL);");
  auto later_bad = t.base / "later-bad.zel";  // the later row is the one that counts
  sqlite_cli(later_bad, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', '{}', NULL);"
                        "INSERT INTO zel_project VALUES ('objects', '{} {}', NULL);");

  auto clash = t.base / "clash.zel";  // a file and then a folder of the same name: fails while unpacking
  // img/a is written as a file, then img/a/b needs a folder of that name. The failure comes after
  // some output has been produced, so this case tests that partial work does not reach the working
  // copy.
  sqlite_cli(clash, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', '{}', NULL);"
                    "INSERT INTO zel_project VALUES ('image', '/project/assets/img/a', X'00'); INSERT INTO zel_project VALUES ('image', '/project/assets/img/a/b', X'00');");

  struct Case {
    const char* name;
    std::string path;
    std::string message;  // exact, or its start when it ends in "*"
  } cases[] = {
      {"a write that fails half-way", clash.string(), "loadProject mkdir " + (assets() / "img/a").string() + ": *"},
      {"empty path", "", "loadProject: empty project path"},
      {"missing file", (t.base / "none.zel").string(), "loadProject: no such file " + (t.base / "none.zel").string()},
      {"a folder", t.base.string(), "loadProject: no such file " + t.base.string()},
      {"a text file", text.string(), "loadProject: unexpected schema: file is not a database"},
      {"another database", foreign.string(), "loadProject: unexpected schema: no such table: zel_project"},
      {"a truncated file", truncated.string(), "loadProject: *"},
      {"a file damaged inside its rows", damaged.string(), "loadProject: bad row: database disk image is malformed"},
      {"no objects row", no_objects.string(), "loadProject: archive has no 'objects' row \u2014 project.data would be empty"},
      {"objects without JSON", null_objects.string(), "loadProject: 'objects' row has no project JSON"},
      {"an integer type", int_type.string(), "loadProject: bad row: *"},
      {"bad UTF-8", bad_utf8.string(), "loadProject: bad row: *"},
      {"objects that are not JSON", not_json.string(), "loadProject: 'objects' row is not JSON: *"},
      {"objects cut off", cut_json.string(), "loadProject: 'objects' row is not JSON: *"},
      {"a later objects row with two documents", later_bad.string(), "loadProject: 'objects' row is not JSON: *"},
  };
  // All cases share one working copy and none may change it, so it does not need to be set up
  // again between them.
  for (const auto& c : cases) {
    auto s = project_file::load_project(t.roots, c.path);
    EXPECT_EQ(s.status, "error") << c.name;
    ASSERT_TRUE(s.message) << c.name;
    // The star is cut off before comparing: "loadProject: *" accepts any message starting with
    // "loadProject: ". This is for messages whose tail is not pinned here.
    if (c.message.ends_with("*")) EXPECT_TRUE(s.message->starts_with(c.message.substr(0, c.message.size() - 1))) << c.name << ": " << *s.message;
    else EXPECT_EQ(*s.message, c.message) << c.name;
    // ordered_json keeps insertion order, so this checks that status comes before message, and
    // that an error carries no path, name or project key.
    EXPECT_EQ(s.to_json(), nlohmann::ordered_json({{"status", "error"}, {"message", *s.message}}).dump()) << c.name;
    EXPECT_EQ(tree_of(assets()), (std::map<std::string, std::string>{{"img/keep.png", "keep"}})) << c.name;
    EXPECT_EQ(TempRoots::slurp(project_data()), "current project") << c.name;
    // An interrupted load must also clear its staging entries, which are looked for in the project
    // folder next to assets.
    for (auto& e : fs::directory_iterator(t.roots.data / "project"))
      EXPECT_FALSE(e.path().filename().string().starts_with(".loading")) << c.name << ": staging left behind";
  }
}

// A load leaves a working-copy file that already holds its image's bytes as it is (not rewritten); any other
// file, a link, or a file reached through a linked folder is replaced as before.
TEST_F(ProjectFile, ALoadKeepsFilesThatAlreadyHoldTheImageBytes) {
  auto outside = t.put(t.base / "outside/x.png", "X");
  auto file = t.base / "same.zel";
  // The paths cover an unchanged file, a changed one, a link to a file, a file behind a linked
  // folder, and a path that occurs twice. For twice.png the later row wins, so the result is "T"
  // and not "first".
  sqlite_cli(file, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', '{}', NULL);"
                   "INSERT INTO zel_project VALUES ('image', '/project/assets/icons/same.png', CAST('S' AS BLOB));"
                   "INSERT INTO zel_project VALUES ('image', '/project/assets/icons/changed.png', CAST('new' AS BLOB));"
                   "INSERT INTO zel_project VALUES ('image', '/project/assets/icons/link.png', CAST('X' AS BLOB));"
                   "INSERT INTO zel_project VALUES ('image', '/project/assets/linked/x.png', CAST('X' AS BLOB));"
                   "INSERT INTO zel_project VALUES ('image', '/project/assets/img/twice.png', CAST('first' AS BLOB));"
                   "INSERT INTO zel_project VALUES ('image', '/project/assets/img/twice.png', CAST('T' AS BLOB));");
  t.put(assets() / "icons/same.png", "S");
  t.put(assets() / "icons/changed.png", "old");
  t.put(assets() / "img/twice.png", "T");
  // Holds the same byte as same.png, but its path is not in the project file, so it has to go:
  // equal content counts only at the same path.
  t.put(assets() / "stray.png", "S");
  // The link's target already holds the "X" that the row carries. Comparing content through the
  // link would find a match, yet the link must still be replaced by a real file.
  fs::create_symlink(outside, assets() / "icons/link.png");
  fs::create_directory_symlink(outside.parent_path(), assets() / "linked");
  struct stat before;
  ASSERT_EQ(::stat((assets() / "icons/same.png").c_str(), &before), 0);

  auto loaded = project_file::load_project(t.roots, file.string());
  ASSERT_TRUE(loaded.ok()) << loaded.to_json();
  EXPECT_EQ(tree_of(assets()), (std::map<std::string, std::string>{{"icons/same.png", "S"},
                                                                    {"icons/changed.png", "new"},
                                                                    {"icons/link.png", "X"},
                                                                    {"linked/x.png", "X"},
                                                                    {"img/twice.png", "T"}}));
  struct stat after;
  ASSERT_EQ(::stat((assets() / "icons/same.png").c_str(), &after), 0);
  // The inode would change if a new file were moved into place, and the modification time if the
  // old file were rewritten. Both staying equal shows that the load did not touch it.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(fs::is_symlink(assets() / "icons/link.png"));
  EXPECT_FALSE(fs::is_symlink(assets() / "linked"));
  // Replacing the links must not write to, delete or add anything in the folder they pointed to.
  EXPECT_EQ(TempRoots::slurp(outside), "X");
  EXPECT_EQ(tree_of(outside.parent_path()).size(), 1u);
}

TEST_F(ProjectFile, TheLoginReadOfAFileAnswersItsJsonAndUnpacksNothing) {
  // This image is packed into house.zel and then deleted from the assets. If the login read
  // unpacked anything, it would reappear next to img/open.png and the tree comparison would fail.
  t.put(assets() / "img/other.png", "images of another file");
  const std::string project = R"({"Users":[{"name":"admin"}]})";
  auto file = t.base / "house.zel";
  ASSERT_TRUE(project_file::save_project(t.roots, project, file.string()).ok());
  auto broken = t.put(t.base / "notes.zel", "just some text, long enough to be read as a header...........................................");
  fs::remove(assets() / "img/other.png");
  t.put(assets() / "img/open.png", "the open project's image");
  t.put(project_data(), "open project");

  struct Case {
    const char* name;
    std::string path;
    json expected;
  } cases[] = {
      {"a project file", file.string(), {{"status", "ok"}, {"path", file.string()}, {"name", "house.zel"}, {"project", project}}},
      {"a text file", broken.string(), {{"status", "error"}, {"message", "loadProjectConfig: unexpected schema: file is not a database"}}},
      {"a missing file", (t.base / "none.zel").string(), {{"status", "error"}, {"message", "loadProjectConfig: no such file " + (t.base / "none.zel").string()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // load_project_config is given only the path, not the roots. Its messages begin with its own
    // name, "loadProjectConfig", even where the cause is one that load_project reports too.
    EXPECT_EQ(status(project_file::load_project_config(c.path)), c.expected);
    EXPECT_EQ(tree_of(assets()), (std::map<std::string, std::string>{{"img/open.png", "the open project's image"}}));
    EXPECT_EQ(TempRoots::slurp(project_data()), "open project");
  }
}

TEST_F(ProjectFile, ASaveThatFailsKeepsThePreviousFile) {
  auto file = t.base / "house.zel";
  ASSERT_TRUE(project_file::save_project(t.roots, R"({"v":1})", file.string()).ok());
  auto previous = TempRoots::slurp(file);
  // At 400000 bytes the image cannot fit under the 100000-byte limit set below, while the first
  // save, without it, gave a small file.
  t.put(assets() / "img/large.bin", std::string(400000, 'x'));
  project_file::ProjectStatus s;
  {
    // The limit is confined to this block so that it has ended before the checks run; the status
    // is declared outside to outlive it.
    FileSizeLimit limit(100000);  // the new database cannot grow past this: the save fails half-way
    s = project_file::save_project(t.roots, R"({"v":2})", file.string());
  }
  EXPECT_EQ(s.status, "error");
  ASSERT_TRUE(s.message);
  EXPECT_TRUE(s.message->starts_with("saveProject: ")) << *s.message;
  // Equal bytes show that the failed save did not write into the old file, not just that its rows
  // are still readable.
  EXPECT_EQ(TempRoots::slurp(file), previous);
  EXPECT_EQ(rows_of(file), (std::vector<DbRow>{{"objects", R"({"v":1})", std::nullopt}}));
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(t.base)) names.push_back(e.path().filename());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app", "house.zel", "storage", "tmp"}));
}

TEST_F(ProjectFile, ANameBeginningWithFileIsAFileNotAUri) {
  auto cwd = fs::current_path();
  // The name must start with "file:" to look like a URI, which an absolute path cannot do, so the
  // test moves into the base folder. The current folder belongs to the whole process and is
  // restored before any check.
  fs::current_path(t.base);
  // Read as a SQLite URI, this name would mean an in-memory database and nothing would reach the
  // disk. The regular file checked below proves that it was taken literally.
  auto saved = project_file::save_project(t.roots, R"({"u":1})", "file:house.zel?mode=memory");
  auto loaded = project_file::load_project(t.roots, "file:house.zel?mode=memory");
  fs::current_path(cwd);
  EXPECT_TRUE(saved.ok()) << saved.to_json();
  EXPECT_TRUE(fs::is_regular_file(t.base / "file:house.zel?mode=memory"));
  EXPECT_EQ(status(loaded)["project"], R"({"u":1})") << loaded.to_json();
}

TEST_F(ProjectFile, SaveEdgeCases) {
  EXPECT_EQ(project_file::save_project(t.roots, "{}", "").to_json(),
            R"({"status":"error","message":"saveProject: empty project path"})");
  // Only skin icons: one row; an empty JSON text is stored as text.
  t.put(assets() / "icons/halvec/a.png", "a");
  auto file = t.base / "empty.zel";
  ASSERT_TRUE(project_file::save_project(t.roots, "", file.string()).ok());
  // Empty project text is stored as an empty string and loads back as one, although other text
  // that is not JSON is refused and a NULL in its place is an error.
  EXPECT_EQ(rows_of(file), (std::vector<DbRow>{{"objects", "", std::nullopt}}));
  auto loaded = project_file::load_project(t.roots, file.string());
  EXPECT_EQ(status(loaded)["project"], "");
  EXPECT_EQ(TempRoots::slurp(project_data()), "");
  // A folder in the way is not replaced.
  fs::create_directories(t.base / "adir.zel/inner");
  // The folder has something in it, so the save can neither write over it nor swap it for a file.
  auto s = project_file::save_project(t.roots, "{}", (t.base / "adir.zel").string());
  EXPECT_EQ(s.status, "error");
  EXPECT_TRUE(fs::exists(t.base / "adir.zel/inner"));
  // A name is the last component with its extension; a path ending in ".." has none.
  EXPECT_EQ(status(project_file::save_project(t.roots, "{}", (t.base / "x/../y.v2.zel").string()))["name"], "y.v2.zel");
}

TEST_F(ProjectFile, TheSaveCommandWritesProjectDataFirst) {
  runtime::start(2);
  States states;
  // The command's arguments carry no roots, so they have to reach it through the states.
  states.manage(std::make_shared<paths::Roots>(t.roots));
  commands::CommandTable table;
  project_file::register_commands(table);
  // Turns the callback style into a plain call. The callback refers to the local promise, which
  // stays alive because get() blocks until the callback has delivered the result.
  auto run = [&](json args) {
    std::promise<commands::Result> done;
    commands::Invocation inv;
    inv.name = "save_project_async";
    inv.args = std::move(args);
    inv.states = &states;
    EXPECT_TRUE(table.invoke(std::move(inv), [&](commands::Result r) { done.set_value(std::move(r)); }));
    return done.get_future().get();
  };
  auto file = t.base / "cmd.zel";
  auto r = run({{"json", R"({"c":1})"}, {"projectPath", file.string()}});
  ASSERT_TRUE(r) << r.error();
  // The result is a JSON string whose content is the status text, not an object. That is why the
  // failing case below has to take out the string and parse it again.
  EXPECT_EQ(*r, json(R"({"status":"ok","path":")" + file.string() + R"(","name":"cmd.zel"})"));
  EXPECT_EQ(TempRoots::slurp(project_data()), R"({"c":1})");
  EXPECT_EQ(rows_of(file)[0].info, R"({"c":1})");
  // project.data cannot be written: the project file is not touched.
  fs::remove_all(t.roots.data / "project");
  // A plain file named "project" makes creating the folder fail, so project.data cannot be
  // written.
  t.put(t.roots.data / "project", "a file where the folder should be");
  auto before = TempRoots::slurp(file);
  r = run({{"json", "{}"}, {"projectPath", file.string()}});
  // The command itself succeeds here and the failure is carried in its status. A missing argument,
  // tested below, makes the result itself an error.
  ASSERT_TRUE(r);
  auto st = json::parse(r->get<std::string>());
  EXPECT_EQ(st["status"], "error");
  // The message is the one from creating the folder, and the unchanged bytes below show that the
  // project file was not reached.
  EXPECT_TRUE(st["message"].get<std::string>().starts_with("mkdir ")) << st;
  EXPECT_EQ(TempRoots::slurp(file), before);
  auto missing = run({{"json", "{}"}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("projectPath"), std::string::npos);
  runtime::stop();
}

}  // namespace

namespace {

// Lists one level only. The set makes the order irrelevant, and any side file that SQLite creates
// shows up as an extra name.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}

}  // namespace

// A file another tool left in WAL mode is read as it is, and nothing is created beside it.
TEST_F(ProjectFile, AFileInWalModeOpensWithoutFilesBesideIt) {
  auto dir = t.base / "wal";
  fs::create_directories(dir);
  auto file = dir / "wal.zel";
  // WAL mode is recorded in the database file and outlasts the connection. When the tool closes
  // cleanly, SQLite folds the log back in and deletes its -wal and -shm files, which would
  // otherwise sit beside the database.
  sqlite_cli(file, "PRAGMA journal_mode=WAL; CREATE TABLE zel_project (type text, info TEXT, data blob);"
                   "INSERT INTO zel_project VALUES ('objects', '{\"wal\":1}', NULL);"
                   "INSERT INTO zel_project VALUES ('image', '/project/assets/img/w.png', X'0102');");
  fs::remove(file.string() + ".sql");
  ASSERT_EQ(names_in(dir), std::set<std::string>{"wal.zel"});
  auto before = TempRoots::slurp(file);
  // Both ways of reading are tried in turn, with the folder listed after each, as an ordinary open
  // of a WAL database can create those side files.
  auto config = project_file::load_project_config(file.string());
  EXPECT_EQ(status(config)["project"], R"({"wal":1})") << config.to_json();
  EXPECT_EQ(names_in(dir), std::set<std::string>{"wal.zel"});
  auto loaded = project_file::load_project(t.roots, file.string());
  EXPECT_EQ(status(loaded)["project"], R"({"wal":1})") << loaded.to_json();
  EXPECT_EQ(TempRoots::slurp(assets() / "img/w.png"), "\x01\x02");
  EXPECT_EQ(names_in(dir), std::set<std::string>{"wal.zel"});
  EXPECT_EQ(TempRoots::slurp(file), before);
  // A name that needs escaping in the reader's own form opens the same way.
  auto odd = dir / "a b%3F?#x.zel";
  // In a SQLite URI, '?' would start the parameters, '#' would end the path and "%3F" would be
  // decoded to '?'. Each would lead to a different file unless the name is escaped.
  fs::copy_file(file, odd);
  EXPECT_EQ(status(project_file::load_project_config(odd.string()))["project"], R"({"wal":1})");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"wal.zel", "a b%3F?#x.zel"}));
}

// Links planted in the assets: those that leave the project folder are not followed, so nothing outside
// reaches the file; a link that stays inside the project is packed like the file it names.
TEST_F(ProjectFile, ASaveReadsNothingThroughALinkOutOfTheProject) {
  auto outside = t.base / "private";
  t.put(outside / "secret.txt", "outside secret");
  t.put(outside / "deep/key.pem", "outside key");
  t.put(assets() / "img/own.png", "own");
  // Lies outside assets but inside the project folder, so a link to it may be followed.
  t.put(t.roots.data / "project/shared/pic.png", "inside");
  fs::create_directory_symlink(outside, assets() / "linked-folder");
  fs::create_symlink(outside / "secret.txt", assets() / "img/linked-file.png");
  // The same target as the link above, written as a relative path: what counts is where a link
  // leads, not how it is spelled.
  fs::create_symlink(fs::relative(outside / "secret.txt", assets() / "img"), assets() / "img/relative.png");
  fs::create_symlink(t.roots.data / "project/shared/pic.png", assets() / "img/inside.png");
  // The target does not exist. The save must pass over the link and still succeed.
  fs::create_symlink(t.base / "none", assets() / "img/dangling.png");
  auto file = t.base / "linked.zel";
  auto saved = project_file::save_project(t.roots, "{}", file.string());
  ASSERT_TRUE(saved.ok()) << saved.to_json();
  std::map<std::string, std::string> images;
  for (auto& r : rows_of(file))
    if (r.type == "image") images[*r.info] = *r.data;
  // inside.png is stored under the link's own path with the target's bytes, so a later load
  // creates an ordinary file there.
  EXPECT_EQ(images, (std::map<std::string, std::string>{{"/project/assets/img/inside.png", "inside"},
                                                        {"/project/assets/img/own.png", "own"}}));
  auto bytes = TempRoots::slurp(file);
  // Searches the raw database file, which also covers bytes that no row shows. Both outside files
  // contain the word "outside", and the packed contents "own" and "inside" do not.
  EXPECT_EQ(bytes.find("outside"), std::string::npos);
}
