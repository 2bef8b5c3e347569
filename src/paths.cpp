/*
 * Works out the application's folders and prepares them at start. setup_app drives it: it takes
 * the roots from resolve_roots, points the assets at the disk page if there is one, and only then
 * reads info.json for the skin. The skin is fixed before seeding, because the seeded icons go into
 * a folder named after it. Failures to create or seed something are logged and do not stop the
 * start. The skin is the one piece of shared state, kept behind skin_mutex.
 */
#include "paths.h"

#include "log.h"
#include "path_rules.h"
#include "seed_assets.h"
#include "file_io.h"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace paths {

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTarget = "halvec_manager_lib";
constexpr const char* kDefaultSkin = "halvec";

std::mutex skin_mutex;
// Empty until set_skin_once fills it; the first value stays for the life of the process.
std::optional<std::string> skin_cell;

void set_skin_once(std::string skin) {
  std::lock_guard lock(skin_mutex);
  if (!skin_cell) skin_cell = std::move(skin);
}

bool regular_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool holds_page(const fs::path& data) { return regular_file(data / "html" / "index.html"); }

std::optional<fs::path> exe_folder() {
  std::error_code ec;
  // This link names the running program itself, whatever the working folder or argv[0] say.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

// A folder of ours for private files: a real folder (not a link), owned by us, closed to others.
bool private_folder(const fs::path& p) {
  // Creating first and checking afterwards covers a folder that already existed. lstat does not
  // follow a link, so one placed under this name fails the folder test.
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(p.c_str(), 0700) != 0) return false;
  return true;
}

std::optional<fs::path> special_dir(GUserDirectory which) {
  // GLib owns this text, so it is copied and not freed; it is null when the user has no such
  // folder set.
  const char* d = g_get_user_special_dir(which);
  if (!d || !*d) return std::nullopt;
  return fs::path(d);
}

}  // namespace

std::string skin_name() {
  std::lock_guard lock(skin_mutex);
  return skin_cell.value_or(kDefaultSkin);
}

fs::path private_temp_dir() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
    // A folder of its own beside the single-instance socket, so clearing it never removes the socket.
    fs::path p = fs::path(run) / kAppId;
    // private_folder makes a single level, so the outer folder has to come first.
    if (private_folder(p) && private_folder(p / "temp")) return p / "temp";
  }
  fs::path base = g_get_tmp_dir();
  // The temporary folder is shared between users, so the user id keeps their names apart.
  fs::path p = base / (std::string(kAppId) + "-" + std::to_string(::getuid()));
  if (private_folder(p)) return p;
  // The usual name is taken by something that is not ours: a fresh folder of our own.
  std::string tmpl = (base / (std::string(kAppId) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in tmpl itself and creates the folder open to its owner only.
  if (::mkdtemp(tmpl.data())) return tmpl;
  return base;
}

Roots resolve_roots() {
  Roots r;
  const char* env = std::getenv("ZEL_DATA_ROOT");
  // A value that is empty or not valid UTF-8 is passed over as if unset. After it come a data
  // folder with a page beside the program, the user's data folder, and a relative "data".
  if (env && *env && g_utf8_validate(env, -1, nullptr)) {
    r.data = path_rules::normalize_path(env);
    if (r.data.filename() != "data")
      zlog::warn(kTarget, "ZEL_DATA_ROOT {} does not end in \"data\"; the page expects the application folder plus /data",
                 path_rules::path_text(r.data));
  } else if (auto exe = exe_folder(); exe && holds_page(*exe / "data")) {
    r.data = *exe / "data";
  } else if (const char* user_data = g_get_user_data_dir(); user_data && *user_data) {
    r.data = fs::path(user_data) / kAppId / "data";
  } else {
    r.data = "data";
  }
  // "/opt/x/data" gives "/opt/x". A bare "data" has no parent and "/" is its own, so both serve as
  // app themselves.
  r.app = r.data.has_parent_path() && r.data.parent_path() != r.data ? r.data.parent_path() : r.data;
  r.html = r.data / "html";
  r.ui_on_disk = holds_page(r.data);
  const char* config = g_get_user_config_dir();
  r.storage = config && *config ? fs::path(config) / kAppId : r.data / "config";
  r.temp = private_temp_dir();
  r.downloads = downloads_folder(special_dir(G_USER_DIRECTORY_DOWNLOAD), special_dir(G_USER_DIRECTORY_DOCUMENTS),
                                 g_get_home_dir());
  return r;
}

std::optional<fs::path> downloads_folder(std::optional<fs::path> downloads, std::optional<fs::path> documents,
                                         const char* home) {
  if (downloads) return downloads;
  if (documents) return documents;
  if (home && *home) return fs::path(home) / "Downloads";
  return std::nullopt;
}

void seed_project_assets(const fs::path& assets, const std::string& skin) {
  for (const auto& f : seed_assets::seed_tree()) {
    // The skin goes in as a folder: with skin "halvec", "icons/a.svg" becomes
    // "icons/halvec/a.svg". The 6 is the length of "icons/".
    std::string rel = f.path.starts_with("icons/") ? fmt::format("icons/{}/{}", skin, f.path.substr(6)) : f.path;
    fs::path target = assets / rel;
    std::error_code ec;
    // The error is not looked at here; a folder that could not be made shows up as a failed write
    // below.
    fs::create_directories(target.parent_path(), ec);
    if (auto w = file_io::write_atomic(target, f.bytes, file_io::Sync::relaxed); !w)
      zlog::warn(kTarget, "seeding {} failed: {}", path_rules::path_text(target), w.error().message());
  }
}

Roots setup_app(ui_assets::UiAssets& assets) {
  Roots r = resolve_roots();
  if (r.ui_on_disk) {
    zlog::info(kTarget, "UI served from disk: {}", path_rules::path_text(r.html));
    assets.set_disk_root(r.html);
  }
  zlog::info(kTarget, "roots: app={} data={} html={}", path_rules::path_text(r.app), path_rules::path_text(r.data),
             path_rules::path_text(r.html));
  for (const char* sub : {"project", "plugins/downloads", "temp"}) {
    std::error_code ec;
    fs::create_directories(r.data / sub, ec);
    if (ec) zlog::warn(kTarget, "could not create {}: {}", path_rules::path_text(r.data / sub), ec.message());
  }

  auto info = ui_assets::lookup_page(assets, "info/info.json");
  if (!info) info = ui_assets::lookup_page(assets, "/info/info.json");
  std::string skin = kDefaultSkin;
  if (info) {
    // Parsing without exceptions yields a discarded value for broken JSON, which is no object, so
    // the default skin stays.
    auto j = nlohmann::json::parse(*info, nullptr, false);
    if (j.is_object() && j.contains("skin") && j["skin"].is_string()) skin = j["skin"].get<std::string>();
  }
  set_skin_once(skin);
  // Read back because an earlier value wins over the one just offered, and seeding has to use the
  // skin that skin_name reports.
  skin = skin_name();

  fs::path project_assets = r.data / "project" / "assets";
  struct stat st;
  // Only a missing folder is seeded. One that exists, even empty, is left alone, so files the user
  // changed or removed are not brought back.
  if (::stat(project_assets.c_str(), &st) != 0) {
    seed_project_assets(project_assets, skin);
    std::error_code ec;
    fs::create_directories(project_assets / "img/templates", ec);
    fs::create_directories(project_assets / "img/backgrounds", ec);
    zlog::info(kTarget, "seeded project assets at {} (icons under {}/)", path_rules::path_text(project_assets), skin);
  }

  fs::path custom = r.storage / "ZELManager/assets/icons/custom";
  std::error_code ec;
  fs::create_directories(custom, ec);
  if (ec) {
    zlog::warn(kTarget, "could not create storage scaffold {}: {}", path_rules::path_text(custom), ec.message());
  } else if (fs::path pan = custom / "iconsPan.json"; ::lstat(pan.c_str(), &st) != 0) {
    // Written only when nothing has this name. The lstat above also counts a dangling link as
    // present, so a list the user keeps elsewhere is not replaced by an empty one.
    if (auto w = file_io::write_atomic(pan, "[]"); !w)
      zlog::warn(kTarget, "could not seed {}: {}", path_rules::path_text(pan), w.error().message());
  }
  return r;
}

}  // namespace paths
