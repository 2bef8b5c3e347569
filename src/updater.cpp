/*
 * Finds, downloads and installs an update of the running program and offers these steps as
 * commands. The bundled info/update.json and the settings give the download address; a program
 * file that can be replaced in place gets an .AppImage, any other installation a .deb for the
 * installer command. The download streams into the updates folder and puts the published SHA-256
 * beside the package. The install reads that side file again and refuses a package without a
 * matching one, so it depends on a completed download. The busy and cancel flags in UpdaterState
 * link the download with the cancel command.
 */
#include "updater.h"

#include "app_config.h"
#include "codec.h"
#include "http.h"
#include "log.h"
#include "runtime.h"
#include "ui_assets.h"

#include <glib.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace updater {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using clock = std::chrono::steady_clock;

constexpr std::string_view kTarget = "halvec_manager_lib::updater";
// Serves as the error text of a canceled download; update_download compares against it to log a
// cancel as information, not as a warning.
constexpr const char* kCanceled = "CANCELED";
// Limits both the checksum body accepted from the server and the part of the side file parsed at
// install time.
constexpr size_t kMaxChecksumBytes = 4096;

// True when p lies in prefix (component by component, after lexical normalisation).
bool lies_in(const fs::path& p, const fs::path& prefix) {
  // Whole components are compared, so /usr/local2 does not lie in /usr/local. Symbolic links are
  // not resolved here; a caller that cares about them passes canonical paths.
  auto a = p.lexically_normal(), b = prefix.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // the trailing "" of "dir/"
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> running_executable(const char* appimage, const char* appdir, const fs::path& self) {
  // An image names itself in APPIMAGE and runs from its mount in APPDIR; both are inherited by every child, so
  // APPIMAGE counts only when this very process runs from that mount.
  if (appimage && *appimage && appdir && *appdir) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(appdir, ec);
    // self comes from /proc/self/exe with links resolved, so the mount folder is made canonical
    // before the two are compared.
    if (!ec && !dir.empty() && lies_in(self, dir)) return fs::path(appimage);
  }
  if (self.empty()) return std::nullopt;
  return self;
}

namespace {

std::optional<fs::path> default_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // An empty path makes running_executable answer with nothing, and the program then counts as not
  // portable.
  if (ec) self.clear();
  return running_executable(std::getenv("APPIMAGE"), std::getenv("APPDIR"), self);
}

std::string trim_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

void send_update_progress(const host::ChannelPtr& channel, uint64_t downloaded, uint64_t total) {
  if (!channel) return;
  ojson m = ojson::object();
  m["downloaded"] = downloaded;
  // 50 of 200 bytes gives 0.25. A total of 0 means the size is unknown, and -1 is sent instead of
  // dividing by zero.
  if (total != 0) m["progress"] = static_cast<double>(downloaded) / static_cast<double>(total);
  else m["progress"] = -1;
  m["total"] = total;
  try {
    channel->send_ordered(m);
  } catch (...) {
    // The page is gone.
  }
}

void clear_updates_dir(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // Real subfolders stay; a link to a folder is removed as a link, its target untouched. The
    // separate error code e2 keeps a failed removal from ending the loop, which tests ec.
    if (!it->is_directory(e2) || it->is_symlink(e2)) fs::remove(it->path(), e2);
  }
}

// Returns an empty string with *error set on failure. A digest is 64 characters long, so empty
// cannot be mistaken for a result.
std::string sha256_file(const fs::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = std::strerror(errno);
    return {};
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually hits the end of the file and sets the fail state with a partly filled
    // buffer, so the bytes are hashed by gcount before the loop tests the stream again.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(in.gcount()));
  }
  // Only bad() tells a read error from the normal end of the file. The check waits until the
  // context is finalised and freed, so both outcomes release it.
  bool bad = in.bad();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  if (bad) {
    *error = "read failed";
    return {};
  }
  return codec::hex_lower(std::string_view(reinterpret_cast<const char*>(md), len));
}

// The first word of a published checksum file ("<hex>" or "<hex>  <name>"), lower case, when it is a SHA-256.
std::optional<std::string> published_sha256(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::nullopt;
  size_t e = text.find_first_of(" \t\r\n", b);
  std::string word(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
  // SHA-256 has 32 bytes, hence 64 hex digits. Lower-casing below lets the result be compared
  // directly with the output of sha256_file.
  if (word.size() != 64) return std::nullopt;
  for (char& c : word) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return word;
}

// Fetches "{url}.sha256" and keeps it beside the package; a failure only means the install will refuse.
asio::awaitable<void> fetch_published_sha256(Settings settings, std::string url, fs::path file) {
  http::Request request;
  request.url = url + ".sha256";
  request.connect_timeout = settings.connect_timeout;
  request.stall_timeout = settings.stall_timeout;
  request.https_only = true;
  request.ca_file = settings.ca_file;
  std::string body;
  http::BodySink sink = [&](std::string_view chunk) {
    // Checked before appending, so body stays within the limit whatever the chunk sizes.
    if (body.size() + chunk.size() > kMaxChecksumBytes) return false;
    body.append(chunk);
    return true;
  };
  auto r = co_await http::perform_async(std::move(request), std::move(sink));
  std::string why;
  if (!r) why = r.error();
  else if (r->status < 200 || r->status > 299) why = fmt::format("status {}", r->status);
  else if (!published_sha256(body)) why = "not a SHA-256 value";
  if (!why.empty()) {
    zlog::warn(kTarget, "update download: no published SHA-256 for {}: {}", file.filename().string(), why);
    co_return;
  }
  fs::path side = file;
  // += appends to the file name without a separator: app.deb becomes app.deb.sha256.
  // install_update builds the same name, so the two must change together.
  side += ".sha256";
  std::ofstream(side, std::ios::binary | std::ios::trunc) << body;
}

// A download from the target to the complete file; the transfer waits on the runtime.
asio::awaitable<std::expected<std::string, std::string>> download_to_file(UpdaterState& state, Settings settings,
                                                                         AssetReader assets, host::ChannelPtr channel) {
  using R = std::expected<std::string, std::string>;
  auto target = update_target(assets, settings);
  if (!target) co_return R(std::unexpect, target.error());
  auto dir = updates_dir(settings);
  if (!dir) co_return R(std::unexpect, dir.error());
  // Also removes the side file of an earlier download. Otherwise an old checksum could remain
  // beside the new package when fetching the new one fails.
  clear_updates_dir(*dir);
  fs::path file = *dir / target->file;
  zlog::info(kTarget, "update download {} -> {}", target->url, file.string());

  http::Request request;
  request.url = target->url;
  request.connect_timeout = settings.connect_timeout;
  // A large package on a slow line may take long, so the total time has no limit and the stall
  // time-out ends a transfer that has gone quiet.
  request.total_timeout = std::chrono::milliseconds(0);
  request.stall_timeout = settings.stall_timeout;
  request.https_only = true;  // only verified HTTPS, redirects included
  request.ca_file = settings.ca_file;

  std::ofstream out;
  bool created = false;
  std::string failure;  // set by the sinks
  std::optional<long> bad_status;
  uint64_t downloaded = 0, total = 0;
  auto last_message = clock::now();
  auto last_data = clock::now();

  http::HeadSink on_head = [&](long status, std::optional<uint64_t> length) {
    // No file is opened for an error status, so the error page is not saved as a package; on_body
    // then refuses the body because bad_status is set.
    if (status >= 400 && status <= 599) {
      bad_status = status;
      return;
    }
    // A missing length becomes 0, which the progress message and the completeness check below both
    // read as unknown.
    total = length.value_or(0);
    out.open(file, std::ios::binary | std::ios::trunc);
    if (!out) {
      failure = fmt::format("create {}: {}", file.string(), std::strerror(errno));
      return;
    }
    // From here a file of ours exists, and the error path below has to remove it.
    created = true;
    last_message = clock::now();
    send_update_progress(channel, 0, total);
  };
  http::BodySink on_body = [&](std::string_view chunk) {
    if (bad_status || !failure.empty()) return false;
    // The flag is looked at when a chunk arrives, so a cancel takes effect with the next data, not
    // at once.
    if (state.cancel.load()) {
      failure = kCanceled;
      return false;
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) {
      failure = fmt::format("write {}: {}", file.string(), std::strerror(errno));
      return false;
    }
    downloaded += chunk.size();
    auto now = clock::now();
    last_data = now;
    // Limits messages to one per progress_interval, however small the chunks are. The last bytes
    // may therefore go unreported here; the message after the transfer covers them.
    if (now - last_message >= settings.progress_interval) {
      send_update_progress(channel, downloaded, total);
      last_message = now;
    }
    return true;
  };
  auto started = clock::now();
  // The sinks refer to locals of this coroutine, such as out, failure and downloaded. Those live
  // in its frame and must stay declared outside any scope that ends before the await does.
  auto r = co_await http::perform_async(std::move(request), std::move(on_body), std::move(on_head));

  std::string error;
  // What a sink recorded comes first, since it names the cause more exactly than the transfer
  // error that a refused chunk may lead to.
  if (!failure.empty()) error = failure;
  else if (bad_status) error = fmt::format("HTTP status {} for url ({})", *bad_status, target->url);
  else if (!r) {
    // With no overall limit, a time-out after the stall window since the last data is the stall check.
    auto quiet = clock::now() - (downloaded > 0 ? last_data : started);
    // A general time-out counts as a stall when no data came for at least stall_timeout, measured
    // from the start if nothing arrived. A shorter silence keeps the original error text.
    if (r.error() == http::kStalled || (r.error() == "Timeout was reached" && quiet >= settings.stall_timeout))
      error = "download stalled";
    else if (r.error() == "Transferred a partial file" && created)
      error = fmt::format("incomplete download ({}/{})", downloaded, total);
    else error = r.error();
  } else if (downloaded == 0 || (total != 0 && total != downloaded)) {
    // An empty body is an error even when the length is unknown. With a total of 1000 and 900
    // bytes received, the text ends in (900/1000).
    error = fmt::format("incomplete download ({}/{})", downloaded, total);
  }
  if (error.empty()) {
    // Writes are buffered, so a full disk may show up only when close flushes. This has to come
    // before the download is reported as complete.
    out.close();
    if (!out) error = fmt::format("write {}: {}", file.string(), std::strerror(errno));
  }
  if (!error.empty()) {
    if (created) {
      out.close();
      std::error_code ec;
      fs::remove(file, ec);
    }
    co_return R(std::unexpect, error);
  }
  send_update_progress(channel, downloaded, total);
  // Runs after the package is closed. A failure here leaves the download successful but without a
  // side file.
  co_await fetch_published_sha256(settings, target->url, file);
  co_return file.string();
}

Settings settings_from(const commands::Invocation& inv) {
  if (inv.states)
    if (auto s = inv.states->try_get<Settings>()) return *s;
  return Settings{};
}

AssetReader assets_from(const commands::Invocation& inv) {
  std::shared_ptr<ui_assets::UiAssets> assets = inv.states ? inv.states->try_get<ui_assets::UiAssets>() : nullptr;
  // The reader holds a shared pointer, so the assets stay alive for as long as a download
  // coroutine keeps its copy.
  return [assets](std::string_view key) -> std::optional<std::string> {
    if (!assets) return std::nullopt;
    return assets->get(key);
  };
}

}  // namespace

Settings::Settings() : version(app_config::kVersion), executable_path(default_executable) {}

// Gives the program file when an update can replace it in place, else nothing. This one answer
// picks the package type in update_target and the install method in install_update, so both must
// see the same settings.
std::optional<fs::path> portable_exe_path(const Settings& settings) {
  auto exe = settings.executable_path ? settings.executable_path() : std::nullopt;
  if (!exe || exe->empty()) return std::nullopt;
  fs::path folder = exe->parent_path();
  if (folder.empty()) return std::nullopt;
  for (const auto& prefix : settings.system_prefixes)
    if (lies_in(*exe, prefix)) return std::nullopt;
  // The folder is tested, not the file: moving the old program aside and creating the new one
  // change entries of the folder.
  if (::access(folder.c_str(), W_OK) != 0) return std::nullopt;
  return exe;
}

fs::path moved_aside_path(const fs::path& exe) {
  fs::path p = exe;
  p += ".old";
  return p;
}

std::expected<UpdateTarget, std::string> update_target(const AssetReader& assets, const Settings& settings) {
  std::optional<std::string> text;
  if (assets) text = assets("info/update.json");
  if (!text && assets) text = assets("/info/update.json");
  if (!text) return std::unexpected(std::string("info/update.json is not in the bundle"));
  json doc;
  try {
    doc = json::parse(*text);
  } catch (const json::exception& e) {
    return std::unexpected(fmt::format("info/update.json: {}", e.what()));
  }
  // Checked up front so that the get calls below cannot throw on a missing or wrongly typed
  // member.
  for (const char* key : {"url", "filePrefix"})
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string())
      return std::unexpected(fmt::format("info/update.json: no {}", key));
  std::string prefix = doc["filePrefix"].get<std::string>();
  bool portable = portable_exe_path(settings).has_value();
  UpdateTarget t;
  t.file = prefix + (portable ? ".AppImage" : ".deb");
  // With url "base//", platform "p" and filePrefix "app", a portable program gets
  // base/p/app.AppImage.
  t.url = trim_trailing_slashes(doc["url"].get<std::string>()) + "/" + settings.platform + "/" + t.file;
  return t;
}

std::expected<ojson, std::string> current_update_info(const AssetReader& assets, const Settings& settings) {
  // Asking for the update information also tidies up: the old program that a portable install
  // moved aside is deleted here. Failure is ignored, as the file may not exist.
  if (auto exe = portable_exe_path(settings)) {
    std::error_code ec;
    fs::remove(moved_aside_path(*exe), ec);
  }
  auto t = update_target(assets, settings);
  if (!t) return std::unexpected(t.error());
  ojson info = ojson::object();
  info["version"] = settings.version;
  info["platform"] = settings.platform;
  info["file"] = t->file;
  info["url"] = t->url;
  info["installable"] = true;
  return info;
}

std::expected<fs::path, std::string> updates_dir(const Settings& settings) {
  fs::path cache;
  if (settings.cache_dir) {
    cache = *settings.cache_dir;
  } else {
    // GLib owns this string, so it is not freed.
    const char* base = g_get_user_cache_dir();
    if (!base || !*base) return std::unexpected(std::string("cache directory: no user cache folder"));
    cache = fs::path(base) / app_config::kIdentifier;
  }
  fs::path dir = cache / "updates";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("create {}: {}", dir.string(), ec.message()));
  return dir;
}

// state is held by reference across the awaits, so the caller must keep it alive until the
// coroutine finishes.
asio::awaitable<std::expected<std::string, std::string>> update_download(UpdaterState& state, Settings settings,
                                                                        AssetReader assets, host::ChannelPtr channel) {
  // exchange tests and claims the flag in one step, so of two simultaneous calls one gets through.
  // The refused call returns before it can reset the cancel flag of the running download.
  if (state.busy.exchange(true)) co_return std::unexpected(std::string("another download is running"));
  // Drops a cancel left over from an earlier download, which would otherwise stop this one at its
  // first chunk.
  state.cancel.store(false);
  std::expected<std::string, std::string> result;
  // An exception is turned into an error result so that busy is released below; a flag left set
  // would block later downloads.
  try {
    result = co_await download_to_file(state, settings, assets, channel);
  } catch (const std::exception& e) {
    result = std::unexpected(std::string(e.what()));
  }
  state.busy.store(false);
  if (!result) {
    if (result.error() == kCanceled) zlog::info(kTarget, "update download canceled");
    else zlog::warn(kTarget, "update download: {}", result.error());
  }
  co_return result;
}

std::expected<void, std::string> install_update(host::Host& host, const Settings& settings, const std::string& path) {
  std::error_code ec;
  // The package and the updates folder are both made canonical, so a link inside the folder that
  // points elsewhere fails the lies_in test below.
  fs::path package = fs::canonical(path, ec);
  if (ec) return std::unexpected(fmt::format("downloaded installer: {}", ec.message()));
  auto dir = updates_dir(settings);
  if (!dir) return std::unexpected(dir.error());
  fs::path folder = fs::canonical(*dir, ec);
  if (ec) return std::unexpected(ec.message());
  if (package == folder || !lies_in(package, folder) || !fs::is_regular_file(fs::symlink_status(package, ec)))
    return std::unexpected(std::string("not a downloaded installer"));
  zlog::info(kTarget, "update install {}", package.string());

  // Downloaded code runs only when it matches the SHA-256 published beside it.
  fs::path side = package;
  side += ".sha256";
  std::ifstream sums(side, std::ios::binary);
  std::string published_text((std::istreambuf_iterator<char>(sums)), std::istreambuf_iterator<char>());
  auto published = sums ? published_sha256(published_text.substr(0, kMaxChecksumBytes)) : std::nullopt;
  if (!published)
    return std::unexpected(fmt::format("update package {}: no published SHA-256", package.filename().string()));
  std::string why;
  std::string actual = sha256_file(package, &why);
  // Empty stands for a read failure here, with the reason in why.
  if (actual.empty()) return std::unexpected(fmt::format("downloaded installer: {}", why));
  if (actual != *published)
    return std::unexpected(
        fmt::format("update package {}: SHA-256 does not match the published value", package.filename().string()));

  // The detached threads below use this pointer after the function has returned, so the host must
  // outlive restart_delay.
  host::Host* h = &host;
  auto delay = settings.restart_delay;
  if (auto exe = portable_exe_path(settings)) {
    fs::path old = moved_aside_path(*exe);
    fs::remove(old, ec);
    // Read before the move, while the program still has its name. The new file gets the same mode,
    // since a downloaded package need not carry the execute bits.
    fs::perms mode = fs::status(*exe, ec).permissions();
    if (ec) mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                   fs::perms::others_exec;
    // Linux refuses to write to a program file that is being executed, but renaming it works and
    // the running process keeps its file. Staying in the same folder keeps the rename on one file
    // system.
    fs::rename(*exe, old, ec);
    if (ec) return std::unexpected(fmt::format("move {} aside: {}", exe->string(), ec.message()));
    fs::copy_file(package, *exe, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(*exe, mode, ec);
    // Rolls back: the partial copy goes and the old program returns to its name. The separate
    // error code keeps ec for the message.
    if (ec) {
      std::error_code ignored;
      fs::remove(*exe, ignored);
      fs::rename(old, *exe, ignored);
      return std::unexpected(fmt::format("write {}: {}", exe->string(), ec.message()));
    }
    // Restarting from a delayed thread lets this call return its answer first.
    std::thread([h, delay, exe = exe->string()] {
      std::this_thread::sleep_for(delay);
      h->restart(exe);
    }).detach();
    return {};
  }

  std::vector<std::string> args = settings.installer_command;
  args.push_back(package.string());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Fewer than two arguments means installer_command is empty, and argv[0] would be the package
  // itself. posix_spawnp returns its error number instead of setting errno.
  int rc = args.size() < 2 ? EINVAL : ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(fmt::format("start installer: {}", std::strerror(rc)));
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();  // reap it; never waited on otherwise
  std::thread([h, delay] {
    std::this_thread::sleep_for(delay);
    h->exit(0);
  }).detach();
  return {};
}

ui_assets::Provider with_update_url(ui_assets::Provider embedded, std::string url) {
  if (url.empty()) return embedded;
  // Passes other keys through unchanged and swaps in url for info/update.json, with or without
  // leading slashes, which is how update_target asks for it.
  return [embedded = std::move(embedded), url = std::move(url)](std::string_view key) -> std::optional<std::string> {
    auto file = embedded ? embedded(key) : std::nullopt;
    std::string_view name = key;
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (!file || name != "info/update.json") return file;
    // Parsing without exceptions gives a discarded value for malformed text, and the embedded file
    // is then returned as it was.
    ojson doc = ojson::parse(*file, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return file;
    doc["url"] = url;
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    return doc.dump(2, ' ', false, ojson::error_handler_t::replace);
  };
}

void register_commands(commands::CommandTable& table) {
  table.add_sync("update_current_version", [](commands::Invocation& inv) -> commands::Result {
    auto info = current_update_info(assets_from(inv), settings_from(inv));
    if (!info) return std::unexpected(info.error());
    return *info;  // ordered: version, platform, file, url, installable
  });
  table.add_sync("update_cancel", [](commands::Invocation& inv) -> commands::Result {
    // Sets the flag whether or not a download is running, and answers null in both cases.
    if (auto state = inv.states ? inv.states->try_get<UpdaterState>() : nullptr) state->cancel.store(true);
    return json(nullptr);
  });
  // Takes the invocation by value, because the coroutine is suspended during the transfer and a
  // reference could dangle.
  table.add_async("update_download", [](commands::Invocation inv) -> asio::awaitable<commands::Result> {
    auto channel = inv.channel("onProgress");
    if (!channel) co_return std::unexpected(channel.error());
    // This shared pointer lives in the coroutine frame and keeps the state alive for
    // update_download, which takes it by reference.
    auto state = inv.states ? inv.states->try_get<UpdaterState>() : nullptr;
    if (!state) co_return std::unexpected(std::string("updater state is not managed"));
    auto r = co_await update_download(*state, settings_from(inv), assets_from(inv), *channel);
    if (!r) co_return std::unexpected(r.error());
    co_return json(*r);
  });
  table.add_sync("update_install", [](commands::Invocation& inv) -> commands::Result {
    auto path = inv.arg<std::string>("path");
    if (!path) return std::unexpected(path.error());
    if (!inv.host) return std::unexpected(std::string("no application host"));
    auto r = install_update(*inv.host, settings_from(inv), *path);
    if (!r) return std::unexpected(r.error());
    return json(nullptr);
  });
}

}  // namespace updater
