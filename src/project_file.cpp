/*
 * Packs the working copy into an SQLite project file and unpacks such a file again. A save goes
 * through save_project to fill_database, which writes the JSON and each collected asset as rows of
 * a temporary database that is then put in place of the target. A load steps each_row over the
 * table, sorts image rows into unchanged and staged ones, and only after the last row clears the
 * old assets, moves the staged ones in and writes project.data. The helpers pass errors up as
 * text, and the public functions turn them into a ProjectStatus. The bridge operations and the
 * async command at the end are thin wrappers over these functions.
 */
#include "project_file.h"

#include "codec.h"
#include "file_io.h"
#include "fs_ops.h"
#include "json_read.h"
#include "log.h"
#include "path_rules.h"
#include "runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

namespace project_file {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using path_rules::path_text;

constexpr std::string_view kTarget = "halvec_manager_lib::misc";
// SQLite does not hold a column to its declared type, so these types guarantee nothing about a
// file from elsewhere; read_row checks the storage class of every value itself.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS 'zel_project' ('type' text,'info'  TEXT,'data'  blob )";
constexpr const char* kPragmas = "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;";
constexpr const char* kInsertObjects = "INSERT INTO zel_project (type, info, data) VALUES ('objects', ?1, NULL)";
constexpr const char* kInsertImage = "INSERT INTO zel_project (type, info, data) VALUES ('image', ?1, ?2)";
constexpr const char* kSelect = "SELECT type, info, data FROM zel_project";

// Owns one connection. sqlite3_open_v2 usually hands back a handle even when it fails, and that
// handle carries the error text and must still be closed; a null handle means SQLite could not
// allocate one, hence "out of memory". Declare a Db before its Stmt objects, so that they are
// destroyed first.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { close(); }
  std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
  // Clearing the pointer makes a second call harmless, so fill_database can close early to see the
  // result and the destructor then does nothing.
  int close() {
    int rc = db ? sqlite3_close_v2(db) : SQLITE_OK;
    db = nullptr;
    return rc;
  }
};

// Owns one prepared statement; s is filled in through its address by sqlite3_prepare_v2. finalize
// may be called early and again by the destructor, since it resets s to null.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { finalize(); }
  void finalize() {
    if (s) sqlite3_finalize(s);
    s = nullptr;
  }
};

std::string reason(const std::error_code& e) { return e.message(); }

// The file name handed to SQLite: always absolute, so that a name beginning with "file:" is never read as
// a URI (the system library reads URI names even without SQLITE_OPEN_URI).
std::string sqlite_name(const std::string& p) {
  std::error_code ec;
  auto abs = fs::absolute(p, ec);
  // With no absolute path to be had, the "./" prefix still keeps a relative name such as
  // "file:x.zel" from starting with "file:".
  return ec ? "./" + p : abs.string();
}

// Opens the project file for reading without leaving anything beside it: immutable, so that a file in
// WAL mode gets no -shm and -wal files. A -wal file already there holds the file's latest rows and is read.
int open_readonly(const std::string& p, Db& db) {
  std::string name = sqlite_name(p);
  std::error_code ec;
  // An immutable open ignores the -wal file, so rows not yet copied back into the main file would
  // be missing; hence the ordinary read-only open here.
  if (fs::exists(name + "-wal", ec)) return sqlite3_open_v2(name.c_str(), &db.db, SQLITE_OPEN_READONLY, nullptr);
  // Escapes everything special but the slash, because a "?" in the name would start the URI's
  // query part: "/p/a?b.zel" becomes "/p/a%3Fb.zel". The result is GLib memory and is released
  // with g_free after it has been copied into the URI.
  gchar* escaped = g_uri_escape_string(name.c_str(), "/", FALSE);
  std::string uri = std::string("file:") + escaped + "?immutable=1";
  g_free(escaped);
  return sqlite3_open_v2(uri.c_str(), &db.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
}

// The last normal component of a path text ("a/b.zel" -> "b.zel"); none for roots and "..".
std::optional<std::string> last_name(std::string_view text) {
  std::string s(text);
  // Strips trailing slashes and "/." in turn until neither is left: "a/b.zel/./" becomes
  // "a/b.zel/.", then "a/b.zel", which gives "b.zel". For "/" one slash stays, the part after it
  // is empty, and the answer is none.
  for (;;) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s.size() >= 2 && s.ends_with("/.")) s.resize(s.size() - 2);
    else break;
  }
  auto slash = s.rfind('/');
  std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return last;
}

// Compares whole components, not text, so "icons-old/a.png" is not under "icons". A path equal to
// head counts as under it, and one shorter than head does not.
bool under(const fs::path& rel, std::initializer_list<std::string_view> head) {
  auto it = rel.begin();
  for (auto h : head) {
    if (it == rel.end() || it->native() != h) return false;
    ++it;
  }
  return true;
}

// Picks what a load leaves in place when it clears the assets. The folder itself matches too, so
// clear_previous_assets does not try to remove it. Image rows may still replace single files in
// these folders.
bool kept_icon(const fs::path& rel, const std::string& skin) {
  return under(rel, {"icons", skin}) || under(rel, {"pemu-icons"});
}

// Regular files below root, depth first in name order, as paths relative to root. Links are followed
// when follow is set (a folder reached twice is walked once, so link loops end); otherwise a link is a
// file of its own. folders (when given) collects the folders met, in discovery order.
// follow_link (when given) says whether a link met while following may be followed.
void walk(const fs::path& root, const fs::path& rel, bool follow, std::set<std::pair<dev_t, ino_t>>& seen,
          std::vector<fs::path>& files, std::vector<fs::path>* folders,
          const std::function<bool(const fs::path&)>& follow_link = {}) {
  // A folder that cannot be opened adds nothing and raises no error, so callers cannot tell it
  // from an empty one.
  DIR* dir = ::opendir((root / rel).c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* d = ::readdir(dir)) {
    std::string_view n = d->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  // by name, so a save writes its rows in the same order on every file system
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    fs::path child = rel / n;
    struct stat st;
    // lstat sees the link itself; only when links are followed does stat then look at its target.
    // A dangling link fails that second call and is left out.
    int rc = ::lstat((root / child).c_str(), &st);
    if (rc == 0 && follow && S_ISLNK(st.st_mode)) {
      // Asked for links to files as well as to folders, before the target is examined.
      if (follow_link && !follow_link(root / child)) continue;
      rc = ::stat((root / child).c_str(), &st);
    }
    if (rc != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Device and inode identify a folder whatever path led to it. Only folders are tracked, so a
      // file reachable by two names is listed under both.
      if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
      if (folders) folders->push_back(child);
      walk(root, child, follow, seen, files, folders, follow_link);
    } else if (S_ISREG(st.st_mode) || (!follow && S_ISLNK(st.st_mode))) {
      files.push_back(child);
    }
  }
}

// True when the file's real path (links resolved) lies inside the folder's.
bool really_inside(const fs::path& file, const fs::path& folder) {
  // canonical needs an existing path, so a dangling link answers false. The folder itself is not
  // inside itself: a link pointing straight at the project folder is refused, one pointing at a
  // file or folder below it passes.
  std::error_code ec;
  auto real = fs::canonical(file, ec);
  if (ec) return false;
  auto home = fs::canonical(folder, ec);
  return !ec && path_rules::is_within(real, home) && real != home;
}

// The files a save packs: links are followed only where they stay inside `inside` (the project folder), so
// nothing outside it is read.
std::vector<fs::path> collect_files(const fs::path& root, const fs::path& inside) {
  std::vector<fs::path> files;
  std::set<std::pair<dev_t, ino_t>> seen;
  struct stat st;
  // Marks the root as already seen, because walk only records the folders it meets below it. A
  // link inside the assets that leads back to the assets folder is then not walked a second time.
  if (::stat(root.c_str(), &st) == 0) seen.insert({st.st_dev, st.st_ino});
  walk(root, {}, true, seen, files, nullptr, [&](const fs::path& link) {
    if (really_inside(link, inside)) return true;
    zlog::warn(kTarget, "saveProject: skipping {}: a link out of the project folder", path_text(link));
    return false;
  });
  return files;
}

// The target of an image row: below root and inside allowed, or none.
std::optional<fs::path> safe_join(const fs::path& root, const fs::path& allowed, std::string_view info) {
  // Row paths begin with a slash, and joining an absolute path would discard root altogether. With
  // root "/d", "/project/assets/a.png" is cut to "project/assets/a.png" and joined as
  // "/d/project/assets/a.png". Text that is empty or only slashes names no file.
  auto start = info.find_first_not_of('/');
  if (start == std::string_view::npos || info.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path target = path_rules::normalize_path(root / std::string(info.substr(start)));
  if (!path_rules::is_within(target, path_rules::normalize_path(root))) return std::nullopt;
  // The allowed folder itself is refused as well, since an image must be a file below it. This
  // also means the path taken relative to the assets is never empty, which holds_bytes relies on.
  if (!path_rules::is_within(target, path_rules::normalize_path(allowed)) ||
      path_rules::normalize_path(allowed) == target)
    return std::nullopt;
  return target;
}

// True when assets/rel is a regular file holding exactly bytes, reached through real folders only (a link
// on the way is replaced by the load, so it never counts as the same file).
bool holds_bytes(const fs::path& assets, const fs::path& rel, std::string_view bytes) {
  // rel must have at least one component, because st is filled only inside the loop and is used
  // after it.
  fs::path at = assets;
  struct stat st;
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    at /= *it;
    if (::lstat(at.c_str(), &st) != 0) return false;
    bool last = std::next(it) == rel.end();
    if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
  }
  // st now describes the last component. Comparing sizes first avoids reading files that cannot
  // match.
  if (static_cast<size_t>(st.st_size) != bytes.size()) return false;
  auto held = file_io::read_bytes(at);
  return held && std::string_view(*held) == bytes;
}

// kept: files (relative to assets) that stay as they are.
void clear_previous_assets(const fs::path& assets, const std::string& skin, const std::set<fs::path>& kept) {
  // Runs once the archive has been read in full. A file that cannot be removed is logged and the
  // load carries on.
  std::error_code ec;
  if (!fs::is_directory(assets, ec)) return;
  std::vector<fs::path> files, folders;
  std::set<std::pair<dev_t, ino_t>> seen;
  walk(assets, {}, false, seen, files, &folders);
  size_t removed = 0;
  for (const auto& rel : files) {
    if (kept_icon(rel, skin) || kept.contains(rel)) continue;
    if (::unlink((assets / rel).c_str()) != 0)
      zlog::warn(kTarget, "loadProject: could not remove {}: {}", path_text(assets / rel),
                 reason({errno, std::generic_category()}));
    else
      ++removed;
  }
  auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
  // walk lists a folder before its subfolders, but rmdir needs the reverse: "a/b" with depth 2
  // must go before "a" with depth 1. rmdir refuses a folder that still has entries, so folders
  // holding kept files survive, and its failure is deliberately ignored.
  std::stable_sort(folders.begin(), folders.end(), [&](auto& a, auto& b) { return depth(a) > depth(b); });
  for (const auto& rel : folders)
    if (!kept_icon(rel, skin)) (void)::rmdir((assets / rel).c_str());
  if (removed > 0) zlog::info(kTarget, "loadProject: cleared {} asset(s) from the previous project", removed);
}

// A row of the project file, read with the storage classes it must have.
struct Row {
  std::string type;
  std::optional<std::string> info;
  bool has_data = false;
  const void* data = nullptr;
  int size = 0;
};

std::expected<Row, std::string> read_row(sqlite3_stmt* s) {
  // Indexed by SQLite's storage class codes, which run from 1 for integer to 5 for null; slot 0
  // only pads the table.
  static const char* kClass[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
  Row row;
  auto bad_type = [&](int col, const char* name) {
    return std::unexpected(fmt::format("invalid column type {} at index: {}, name: {}",
                                       kClass[sqlite3_column_type(s, col)], col, name));
  };
  auto text = [&](int col, const char* name) -> std::expected<std::string, std::string> {
    // The length comes from SQLite rather than from a terminating NUL, so text with an embedded
    // NUL is kept whole; safe_join turns such a path down later.
    std::string t(reinterpret_cast<const char*>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
    if (!path_rules::valid_utf8(t)) return std::unexpected(fmt::format("invalid UTF-8 in column {}", name));
    return t;
  };
  // The class is checked before the value is fetched, as fetching text from a number would convert
  // it silently. type must be text, info may be text or NULL, and data may be a blob or NULL;
  // anything else fails the whole load.
  if (sqlite3_column_type(s, 0) != SQLITE_TEXT) return bad_type(0, "type");
  auto type = text(0, "type");
  if (!type) return std::unexpected(type.error());
  row.type = std::move(*type);
  int ti = sqlite3_column_type(s, 1);
  if (ti == SQLITE_TEXT) {
    auto info = text(1, "info");
    if (!info) return std::unexpected(info.error());
    row.info = std::move(*info);
  } else if (ti != SQLITE_NULL) {
    return bad_type(1, "info");
  }
  int td = sqlite3_column_type(s, 2);
  if (td == SQLITE_BLOB) {
    row.has_data = true;
    row.data = sqlite3_column_blob(s, 2);
    row.size = sqlite3_column_bytes(s, 2);
  } else if (td != SQLITE_NULL) {
    return bad_type(2, "data");
  }
  return row;
}

// Steps through every row; visit answers an error text to stop. A failing first step is a query that
// could not start; later ones are bad rows.
template <class Visit>
std::expected<void, std::string> each_row(sqlite3* db, sqlite3_stmt* s, Visit visit) {
  // The row is built anew on each pass and handed to visit before the next step, which keeps its
  // borrowed data pointer valid for the call. An error from visit is returned unchanged, so the
  // visitor supplies its own prefix.
  for (bool first = true;; first = false) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW)
      return std::unexpected((first ? "loadProject: query failed: " : "loadProject: bad row: ") +
                             std::string(sqlite3_errmsg(db)));
    auto row = read_row(s);
    if (!row) return std::unexpected("loadProject: bad row: " + row.error());
    if (auto v = visit(*row); !v) return v;
  }
}

// A private folder beside the assets where a load unpacks its images before they replace the old ones.
class Staging {
 public:
  // mkdtemp replaces the XXXXXX in the buffer, so tmpl holds the real name afterwards. The project
  // folder must exist already. Staying inside it normally keeps staging and assets on one file
  // system, where merge can simply rename.
  static std::expected<Staging, std::error_code> make(const fs::path& project) {
    std::string tmpl = (project / ".loading-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return std::unexpected(std::error_code(errno, std::generic_category()));
    return Staging(tmpl);
  }
  // Empties the source's root_, as its destructor would otherwise delete the folder that the new
  // object now owns. make depends on this when it returns its temporary.
  Staging(Staging&& o) noexcept : root_(std::move(o.root_)), made_(std::move(o.made_)) { o.root_.clear(); }
  Staging(const Staging&) = delete;
  // Removes whatever is left, on every way out of a load: all staged files after a failure, or the
  // emptied folders that merge has gone through after a success.
  ~Staging() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  // Writes one file at rel; the error says whether its folder could not be made.
  std::expected<void, std::pair<bool, std::error_code>> put(const fs::path& rel, std::string_view bytes) {
    fs::path file = root_ / rel;
    fs::path parent = file.parent_path();
    // Remembers the folders already made, so many images in one folder cost a single
    // create_directories call.
    if (!made_.contains(parent)) {
      std::error_code ec;
      fs::create_directories(parent, ec);
      if (ec) return std::unexpected(std::pair{true, ec});
      made_.insert(parent);
    }
    // O_TRUNC lets a later row for the same path replace the earlier one. O_NOFOLLOW refuses a
    // link as the last component.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return std::unexpected(std::pair{false, std::error_code(errno, std::generic_category())});
    if (auto w = file_io::write_all(fd, bytes); !w) {
      ::close(fd);
      return std::unexpected(std::pair{false, w.error()});
    }
    // Some file systems report a failed write only at close, so this result counts as a write
    // error too.
    if (::close(fd) != 0) return std::unexpected(std::pair{false, std::error_code(errno, std::generic_category())});
    return {};
  }

  // Moves every staged file to its place under dest: a folder missing there moves whole.
  std::expected<void, std::string> move_into(const fs::path& dest) {
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return std::unexpected(fmt::format("loadProject mkdir {}: {}", path_text(dest), reason(ec)));
    return merge(root_, dest);
  }

 private:
  explicit Staging(fs::path root) : root_(std::move(root)) {}

  // Goes through one staged folder and recurses only where both sides have a real folder. If
  // "icons" exists in the assets, its entries are merged one by one and files already there stay;
  // if not, "icons" moves across in one rename.
  static std::expected<void, std::string> merge(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      fs::path src = it->path(), dst = to / src.filename();
      struct stat st;
      // lstat, so a link to a folder at the destination is not taken for a folder. It is replaced
      // rather than written through.
      bool exists = ::lstat(dst.c_str(), &st) == 0;
      bool src_dir = it->is_directory(ec);
      if (exists && src_dir && S_ISDIR(st.st_mode)) {
        if (auto m = merge(src, dst); !m) return m;
        continue;
      }
      if (exists && src_dir) ::unlink(dst.c_str());  // a file or link where a folder now goes
      // rename replaces an existing file by itself, but a folder cannot be renamed over a file,
      // which is why such a file is unlinked first.
      if (::rename(src.c_str(), dst.c_str()) == 0) continue;
      int e = errno;
      if (e == EXDEV) {  // the assets live on another file system: copy instead
        // A folder cannot be renamed across file systems, so it is created at the destination and
        // its entries are merged one by one, each file then being copied.
        if (src_dir) {
          fs::create_directories(dst, ec);
          if (auto m = merge(src, dst); !m) return m;
          continue;
        }
        if (auto c = file_io::copy_atomic(src, dst, true); c) continue;
        else e = c.error().value();
      }
      return std::unexpected(fmt::format("loadProject: writing {}: {}", path_text(dst),
                                         reason(std::error_code(e, std::generic_category()))));
    }
    if (ec) return std::unexpected(fmt::format("loadProject: writing {}: {}", path_text(to), reason(ec)));
    return {};
  }

  fs::path root_;
  std::set<fs::path> made_;
};

// Logs and wraps in one step, so a failing load can return straight from the check that failed.
ProjectStatus load_failed(std::string text) {
  zlog::error(kTarget, "loadProject: {}", text);
  return ProjectStatus::error(std::move(text));
}

ProjectStatus save_failed(std::string text) {
  zlog::error(kTarget, "saveProject: {}", text);
  return ProjectStatus::error(std::move(text));
}

std::expected<void, std::string> exec(sqlite3* db, const char* sql, std::string_view what) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return {};
  std::string text = fmt::format("saveProject: {}: {}", what, err ? err : sqlite3_errmsg(db));
  // The message belongs to SQLite and must be released with sqlite3_free, after text has copied
  // it. Null is accepted.
  sqlite3_free(err);
  return std::unexpected(text);
}

// Steps 4 to 13 of the save into the database file at db_path.
std::expected<std::pair<size_t, size_t>, std::string> fill_database(const paths::Roots& roots, const std::string& db_path,
                                                                     std::string_view json_text,
                                                                     std::string_view project_path) {
  // Answers the numbers of images written and of skin icons skipped. Messages name project_path,
  // the file the user asked for, rather than the temporary db_path.
  Db db;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(sqlite_name(db_path).c_str(), &db.db, flags, nullptr) != SQLITE_OK)
    return std::unexpected(fmt::format("saveProject: cannot create {}: {}", project_path, db.error()));
  if (auto r = exec(db.db, kPragmas, "setting pragmas"); !r) return std::unexpected(r.error());
  if (auto r = exec(db.db, kCreateTable, "creating table"); !r) return std::unexpected(r.error());
  fs::path assets = roots.data / "project" / "assets";
  auto files = collect_files(assets, roots.data / "project");
  if (auto r = exec(db.db, "BEGIN DEFERRED", "starting transaction"); !r) return std::unexpected(r.error());
  // The text is built by the caller before ROLLBACK runs, so db.error() in it still describes the
  // call that failed.
  auto fail = [&](std::string text) -> std::unexpected<std::string> {
    sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return std::unexpected(std::move(text));
  };
  {
    Stmt ins;
    if (sqlite3_prepare_v2(db.db, kInsertObjects, -1, &ins.s, nullptr) != SQLITE_OK ||
        sqlite3_bind_text(ins.s, 1, json_text.data(), static_cast<int>(json_text.size()), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(ins.s) != SQLITE_DONE)
      return fail("saveProject: writing project JSON: " + db.error());
  }
  zlog::info(kTarget, "saveProject: project JSON md5 {} ({} bytes) -> {}", codec::md5_hex(json_text),
             json_text.size(), project_path);
  Stmt img;
  if (sqlite3_prepare_v2(db.db, kInsertImage, -1, &img.s, nullptr) != SQLITE_OK)
    return fail("saveProject: preparing image insert: " + db.error());
  const std::string skin = paths::skin_name();
  size_t images = 0, icons = 0;
  for (const auto& rel : files) {
    // Icons of the current skin are counted but not stored. Those of other skins and the
    // pemu-icons folder are packed like any asset.
    if (under(rel, {"icons", skin})) {
      ++icons;
      continue;
    }
    // Row paths are written from the data folder down, the form safe_join expects: "img/a.png" is
    // stored as "/project/assets/img/a.png".
    std::string row_path = "/project/assets/" + path_text(rel);
    std::replace(row_path.begin(), row_path.end(), '\\', '/');
    auto bytes = file_io::read_bytes(assets / rel);
    // An unreadable file costs only its own row; the save goes on and the file is not counted.
    if (!bytes) {
      zlog::warn(kTarget, "saveProject: skipping {}: {}", path_text(assets / rel), reason(bytes.error()));
      continue;
    }
    // A statement that has been stepped must be reset before it takes new bindings. On the first
    // pass this has no effect.
    sqlite3_reset(img.s);
    if (sqlite3_bind_text(img.s, 1, row_path.data(), static_cast<int>(row_path.size()), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_blob64(img.s, 2, bytes->data(), bytes->size(), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(img.s) != SQLITE_DONE)
      return fail(fmt::format("saveProject: writing {}: {}", row_path, db.error()));
    ++images;
  }
  // sqlite3_close_v2 answers OK even with a statement still open and merely puts off the real
  // close. Finalizing first, as the inner block does for ins, means the database is truly closed
  // before the caller renames it.
  img.finalize();
  if (sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail("saveProject: committing archive: " + db.error());
  if (db.close() != SQLITE_OK) return std::unexpected("saveProject: committing archive: closing the database failed");
  return std::pair{images, icons};
}

}  // namespace

// Leaves path, name and project absent, so an error answer carries just the status and the
// message.
ProjectStatus ProjectStatus::error(std::string message) {
  ProjectStatus s;
  s.status = "error";
  s.message = std::move(message);
  return s;
}

std::string ProjectStatus::to_json() const {
  // The ordered variant keeps insertion order, where plain json would sort the keys.
  nlohmann::ordered_json j;
  j["status"] = status;
  if (path) j["path"] = *path;
  if (name) j["name"] = *name;
  if (project) j["project"] = *project;
  if (message) j["message"] = *message;
  // The -1 gives compact text. Paths may hold bytes that are not UTF-8, on which dump would throw
  // by default; with replace they become the replacement character.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Moves the texts out, sparing a copy of a large project JSON, so it can be called only on a
// temporary or a moved status that is not used afterwards.
json ProjectStatus::to_value() && {
  json j = json::object();
  j["status"] = std::move(status);
  if (path) j["path"] = std::move(*path);
  if (name) j["name"] = std::move(*name);
  if (project) j["project"] = std::move(*project);
  if (message) j["message"] = std::move(*message);
  return j;
}

// Packs json_text as given and the asset files on disk; project.data is not read here. Missing
// parent folders of the target are created.
ProjectStatus save_project(const paths::Roots& roots, std::string_view json_text, std::string_view project_path) {
  if (project_path.empty()) return save_failed("saveProject: empty project path");
  if (project_path.find('\0') != std::string_view::npos)
    return save_failed(fmt::format("saveProject: cannot create {}: path contains a NUL byte",
                                   path_text(std::string(project_path))));
  fs::path target{std::string(project_path)};
  // A bare "x.zel" has no parent path, and create_directories would fail on an empty one.
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return save_failed("saveProject mkdir: " + reason(ec));
  }
  auto tmp = file_io::create_temp_beside(target);
  if (!tmp) return save_failed(fmt::format("saveProject: cannot create {}: {}", project_path, reason(tmp.error())));
  // Until commit_temp runs, an existing file at target is untouched, so a failure while filling
  // loses nothing of the earlier save.
  auto filled = fill_database(roots, tmp->string(), json_text, project_path);
  if (!filled) {
    ::unlink(tmp->c_str());
    return save_failed(filled.error());
  }
  if (auto placed = file_io::commit_temp(*tmp, target); !placed)
    return save_failed(fmt::format("saveProject: replacing {}: {}", project_path, reason(placed.error())));
  zlog::info(kTarget,
             "saveProject: wrote {} with {} image(s)          ({} skin icon(s) skipped \u2014 template scaffold, not "
             "project data)",
             project_path, filled->first, filled->second);
  ProjectStatus s;
  s.path = std::string(project_path);
  // May stay empty, in which case the name is left out of the answer; the loads fall back to the
  // full path instead.
  s.name = last_name(project_path);
  return s;
}

ProjectStatus load_project(const paths::Roots& roots, std::string_view project_path) {
  if (project_path.empty()) return load_failed("loadProject: empty project path");
  std::string path(project_path);
  struct stat st;
  // The NUL test comes first because stat would stop at the NUL and examine a different, shorter
  // path.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return load_failed("loadProject: no such file " + path);
  // Declared before q, so the statement is finalized before the connection closes.
  Db db;
  if (open_readonly(path, db) != SQLITE_OK)
    return load_failed("loadProject: not a readable .zel database: " + db.error());
  Stmt q;
  // Opening hardly touches the file; SQLite reads it on first use. Preparing the query is
  // therefore also the test that the table and its three columns exist, made before anything is
  // created on disk.
  if (sqlite3_prepare_v2(db.db, kSelect, -1, &q.s, nullptr) != SQLITE_OK)
    return load_failed("loadProject: unexpected schema: " + db.error());

  fs::path project = roots.data / "project";
  fs::path assets = project / "assets";
  std::error_code ec;
  // Staging::make needs this folder to exist, as on a first load it may not.
  fs::create_directories(project, ec);
  if (ec) return load_failed("loadProject mkdir: " + reason(ec));

  // The images are unpacked into a staging folder first; the working copy is touched only once the
  // whole file has been read, so a damaged or foreign file leaves it as it was.
  auto staging = Staging::make(project);
  if (!staging) return load_failed("loadProject mkdir: " + reason(staging.error()));
  // Stays absent until an "objects" row turns up, which tells a missing row from an empty text.
  // With several such rows the last one read wins.
  std::optional<std::string> project_json;
  size_t images = 0;
  // Images whose file in the working copy already holds their bytes are neither staged nor removed.
  std::set<fs::path> unchanged, staged;
  auto read = each_row(db.db, q.s, [&](const Row& row) -> std::expected<void, std::string> {
    if (row.type == "objects") {
      if (!row.info) return std::unexpected(std::string("loadProject: 'objects' row has no project JSON"));
      zlog::info(kTarget, "loadProject: project JSON md5 {} ({} bytes) from {}", codec::md5_hex(*row.info),
                 row.info->size(), path);
      project_json = *row.info;
    } else if (row.type == "image") {
      // An image row without a path or without bytes is passed over; only a value of the wrong
      // storage class is an error.
      if (!row.info || !row.has_data) return {};
      auto target = safe_join(roots.data, assets, *row.info);
      if (!target) {
        zlog::warn(kTarget, "loadProject: skipping image outside data root: {}", *row.info);
        return {};
      }
      // The path below the assets serves as the key in both sets and in the staging folder:
      // "/d/project/assets/img/a.png" gives "img/a.png".
      auto rel = target->lexically_relative(path_rules::normalize_path(assets));
      std::string_view bytes(static_cast<const char*>(row.data), static_cast<size_t>(row.size));
      // Once a path has been staged, later rows for it are staged too, even if they match the file
      // on disk; otherwise the older staged bytes would win over the last row.
      if (!staged.contains(rel) && holds_bytes(assets, rel, bytes)) {
        unchanged.insert(rel);
        ++images;
        return {};
      }
      // An earlier row may have matched the disk while this one differs. The path must then leave
      // unchanged, so that it is in one set at most.
      unchanged.erase(rel);
      staged.insert(rel);
      if (auto w = staging->put(rel, bytes); !w) {
        // The flag tells a folder that could not be made from a file that could not be written.
        // Both messages name the final place, not the staging folder.
        auto [failed_mkdir, e] = w.error();
        if (failed_mkdir)
          return std::unexpected(fmt::format("loadProject mkdir {}: {}", path_text(target->parent_path()), reason(e)));
        return std::unexpected(fmt::format("loadProject: writing {}: {}", path_text(*target), reason(e)));
      }
      // Counts rows rather than files, so two rows for one path count twice.
      ++images;
    } else {
      // Unknown row types do not fail the load, so a file may carry further kinds of rows.
      zlog::debug(kTarget, "loadProject: ignoring row type {}", row.type);
    }
    return {};
  });
  if (!read) return load_failed(read.error());
  // These are the last checks before the working copy changes; every return up to here leaves the
  // old assets and project.data alone.
  if (!project_json) return load_failed("loadProject: archive has no 'objects' row \u2014 project.data would be empty");
  if (auto fault = json_read::check(*project_json))
    return load_failed("loadProject: 'objects' row is not JSON: " + json_read::describe(*fault));

  // Clearing has to come before the move, since it would delete newly placed files. Files in
  // unchanged were never staged, so they must be passed as kept or they would be lost.
  clear_previous_assets(assets, paths::skin_name(), unchanged);
  if (auto moved = staging->move_into(assets); !moved) return load_failed(moved.error());
  // Written last, so project.data is replaced only once all the assets are in place.
  if (auto w = file_io::write_atomic(project / "project.data", *project_json, file_io::Sync::relaxed); !w)
    return load_failed("loadProject: writing project.data: " + reason(w.error()));
  zlog::info(kTarget, "loadProject: unpacked project.data + {} image(s) from {}", images, path);
  ProjectStatus s;
  s.path = path;
  s.name = last_name(path).value_or(path);
  s.project = std::move(*project_json);
  return s;
}

ProjectStatus load_project_config(std::string_view project_path) {
  if (project_path.empty()) return load_failed("loadProjectConfig: empty project path");
  std::string path(project_path);
  struct stat st;
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return load_failed("loadProjectConfig: no such file " + path);
  Db db;
  if (open_readonly(path, db) != SQLITE_OK)
    return load_failed("loadProjectConfig: not a readable .zel database: " + db.error());
  Stmt q;
  if (sqlite3_prepare_v2(db.db, kSelect, -1, &q.s, nullptr) != SQLITE_OK)
    return load_failed("loadProjectConfig: unexpected schema: " + db.error());
  std::optional<std::string> project_json;
  // Image rows are skipped by type, yet read_row has already checked them, so a row with a wrong
  // storage class fails this call as well.
  auto read = each_row(db.db, q.s, [&](const Row& row) -> std::expected<void, std::string> {
    if (row.type != "objects") return {};
    if (!row.info) return std::unexpected(std::string("loadProjectConfig: 'objects' row has no project JSON"));
    project_json = *row.info;
    return {};
  });
  if (!read) return load_failed(read.error());
  if (!project_json) return load_failed("loadProjectConfig: archive has no 'objects' row");
  ProjectStatus s;
  s.path = path;
  s.name = last_name(path).value_or(path);
  s.project = std::move(*project_json);
  return s;
}

ProjectStatus save_project_blocking(const paths::Roots& roots, std::string_view json_text,
                                    std::string_view project_path) {
  // If project.data cannot be written, the save stops here and the project file is not touched.
  if (auto w = fs_ops::write_data_file(roots, "../project/project.data", json_text); !w) {
    zlog::error(kTarget, "saveProject: {}", w.error());
    return ProjectStatus::error(w.error());
  }
  return save_project(roots, json_text, project_path);
}

// An unexpected result arises here only from a bad argument. A load or save that fails still
// answers normally, with status "error" inside.
void register_bridge_ops(bridge::Ops& ops) {
  ops.add("loadProject", [](const json& args, const bridge::Env& env) -> std::expected<json, std::string> {
    auto p = bridge::string_arg(args, 0, "loadProject");
    if (!p) return std::unexpected(p.error());
    return load_project(env.roots, *p).to_value();
  });
  ops.add("loadProjectConfig", [](const json& args, const bridge::Env&) -> std::expected<json, std::string> {
    auto p = bridge::string_arg(args, 0, "loadProjectConfig");
    if (!p) return std::unexpected(p.error());
    return load_project_config(*p).to_value();
  });
  ops.add("saveProject", [](const json& args, const bridge::Env& env) -> std::expected<json, std::string> {
    auto text = bridge::string_arg(args, 0, "saveProject");
    if (!text) return std::unexpected(text.error());
    auto p = bridge::string_arg(args, 1, "saveProject");
    if (!p) return std::unexpected(p.error());
    // Wraps the text as a JSON string, so the caller receives text to parse, unlike the objects
    // the loads answer.
    return json(save_project(env.roots, *text, *p).to_json());
  });
}

void register_commands(commands::CommandTable& table) {
  table.add_async("save_project_async", [](commands::Invocation inv) -> asio::awaitable<commands::Result> {
    auto text = inv.arg<std::string>("json");
    if (!text) co_return std::unexpected(text.error());
    auto p = inv.arg<std::string>("projectPath");
    if (!p) co_return std::unexpected(p.error());
    // Both a missing state table and missing roots end in the same error, before any work is
    // queued.
    auto roots = inv.states ? inv.states->try_get<paths::Roots>() : nullptr;
    if (!roots) co_return std::unexpected(std::string("state not managed for field `roots` on command `save_project_async`"));
    // The worker gets a pointer to a copy that lives in this frame: g++ 12 destroys non-trivial captures
    // of a temporary inside co_await twice.
    struct Job {
      // Owns everything the worker reads. The frame stays suspended in co_await while the worker
      // runs, so the pointer to job remains valid.
      paths::Roots roots;
      std::string json, path;
    } job{*roots, std::move(*text), std::move(*p)};
    const Job* jp = &job;
    try {
      std::string status = co_await runtime::spawn_blocking(
          [jp] { return save_project_blocking(jp->roots, jp->json, jp->path).to_json(); });
      co_return json(std::move(status));
    } catch (const std::exception& e) {
      // Exceptions out of the worker become the command's error text; ordinary save failures
      // arrive through status instead.
      co_return std::unexpected(fmt::format("saveProject worker: {}", e.what()));
    }
  });
}

}  // namespace project_file
