// The updater: names this build's update package, downloads it into the updates folder with progress, cancel
// and stall detection, and installs it (a portable copy replaces its executable and restarts; an installed copy
// hands the package to the system's installer and ends). Only verified HTTPS downloads whose published
// SHA-256 ("{file}.sha256" beside the package) matches are installed.
#pragma once
#include "commands.h"
#include "host.h"
#include "ui_assets.h"

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// The updater's managed state: cancel, then busy.
struct UpdaterState {
  std::atomic<bool> cancel{false};
  std::atomic<bool> busy{false};
};

// Reads a page asset by key ("info/update.json"), or nothing.
using AssetReader = std::function<std::optional<std::string>(std::string_view key)>;

// Everything the updater takes from its surroundings; tests replace the paths and shorten the times.
struct Settings {
  std::string version;                      // default: the application's version
  std::string platform = "linux-x86_64";
  // The running executable, nothing when unknown. Default: $APPIMAGE when set, else /proc/self/exe.
  std::function<std::optional<std::filesystem::path>()> executable_path;
  // A copy under one of these, or in a folder the user cannot write, is an installed copy.
  std::vector<std::filesystem::path> system_prefixes = {"/usr", "/opt", "/snap"};
  std::optional<std::filesystem::path> cache_dir;  // default: the user's cache folder / the identifier
  std::string ca_file;                             // extra trust anchor (tests)
  std::chrono::milliseconds connect_timeout{20000};
  std::chrono::milliseconds stall_timeout{60000};
  std::chrono::milliseconds progress_interval{250};
  std::chrono::milliseconds restart_delay{600};
  // Opens the package with the system's installer; the package path is appended as the last argument.
  std::vector<std::string> installer_command = {"xdg-open"};

  Settings();
};

struct UpdateTarget {
  std::string file, url;
};

// This program's own file: the image named by APPIMAGE when this process runs from that image's mount (APPDIR),
// else `self` (the process's executable); nothing when neither is known.
std::optional<std::filesystem::path> running_executable(const char* appimage, const char* appdir,
                                                        const std::filesystem::path& self);
// The running executable when this copy is portable; nothing when it is installed (or unknown).
std::optional<std::filesystem::path> portable_exe_path(const Settings& settings);
// The previous executable a portable update moved aside: the executable's path + ".old".
std::filesystem::path moved_aside_path(const std::filesystem::path& exe);

std::expected<UpdateTarget, std::string> update_target(const AssetReader& assets, const Settings& settings);
// {"version","platform","file","url","installable"}; a portable copy first removes a moved-aside executable.
std::expected<nlohmann::ordered_json, std::string> current_update_info(const AssetReader& assets,
                                                                      const Settings& settings);

// The updates folder (created), or "cache directory: {}" / "create {}: {}".
std::expected<std::filesystem::path, std::string> updates_dir(const Settings& settings);

// Downloads the target into the updates folder; the file's path, or the error text. Progress records
// {"downloaded","progress","total"} go to channel.
asio::awaitable<std::expected<std::string, std::string>> update_download(UpdaterState& state, Settings settings,
                                                                        AssetReader assets, host::ChannelPtr channel);

// Checks and installs a downloaded package; on success the restart or exit follows after restart_delay.
std::expected<void, std::string> install_update(host::Host& host, const Settings& settings, const std::string& path);

// The update folder's address (`url` of info/update.json) taken from ZEL_UPDATE_URL when it is set: the
// embedded info/update.json is answered with that url, so the page's manifest checks and the package address
// both use it. Other keys, and other files, are answered as embedded.
ui_assets::Provider with_update_url(ui_assets::Provider embedded, std::string url);

// update_current_version, update_cancel, update_download, update_install. They use the managed UpdaterState,
// the managed ui_assets::UiAssets (the page asset provider) and a managed updater::Settings when one is
// registered (else the defaults).
void register_commands(commands::CommandTable& table);

}  // namespace updater
