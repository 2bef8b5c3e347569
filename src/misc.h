// Small local services of the page: account encoding, saving into Downloads, web requests, the system
// browser and file downloads with progress.
#pragma once
#include "bridge_ops.h"
#include "commands.h"
#include "host.h"
#include "paths.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace misc {

// Base64 of the text's MD5 digest followed by the text XOR-ed with the XOR of the digest bytes.
std::string encode_account(std::string_view text);

// Writes the decoded Base64 content into the downloads folder under a cleaned name that never replaces
// anything there ("name (n).ext" for n = 1..999); answers the written path, or "" when nothing was written.
std::string save_to_downloads(const paths::Roots& roots, std::string_view wanted_name, std::string_view base64);

// Ops "encodeAccount" and "saveToDownloads".
void register_bridge_ops(bridge::Ops& ops);

// Settings of the web commands. Commands use the one managed in States, else `web_settings_from_env`.
struct WebSettings {
  std::string online_url = "https://www.halvec.com/";       // ZEL_ONLINE_CHECK_URL
  std::chrono::milliseconds request_timeout{20000};         // web_get, web_post, is_halvec_online in total
  std::chrono::milliseconds download_connect_timeout{20000};
  std::chrono::milliseconds download_timeout{600000};       // a whole download
  uint64_t download_max_bytes = 4ull << 30;                 // larger bodies fail
  std::string ca_file;                                      // extra trust anchor (tests); empty: system store
};
WebSettings web_settings_from_env();

// GET / POST of an http or https address; the body text (decoded by its charset), or the error text.
// These wait on the runtime (see http::perform_async), never on a thread.
asio::awaitable<std::expected<std::string, std::string>> web_get(WebSettings settings, std::string url);
asio::awaitable<std::expected<std::string, std::string>> web_post(WebSettings settings, std::string url,
                                                                  std::string content_type, std::string body);
// True when the online-check address answers a HEAD at all.
asio::awaitable<bool> is_halvec_online(WebSettings settings);
// True for a regular file named cache / <name>: no "." or ".." step, and neither the file nor cache a link.
bool is_cached_page(const std::filesystem::path& file, const std::filesystem::path& cache);
// Opens an http, https or mailto address, an existing folder, or a page of the storage folder's cache/
// (is_cached_page; only when cache is given) with the default handler.
std::expected<void, std::string> open_browser(host::Host* host, const std::string& url,
                                              const std::filesystem::path& cache = {});

// app / dest, with leading separators dropped; none when dest has a "..", a root or a drive component.
std::optional<std::filesystem::path> download_destination(const std::filesystem::path& app, std::string_view dest);
// Streams url into a private ".part" file beside the destination and moves it into place when complete,
// sending DownloadProgress records {copied, length, percent, status} on progress. Never fails as a call.
// The transfer waits on the runtime; only the final flush and rename use the blocking pool.
asio::awaitable<void> download_file(WebSettings settings, paths::Roots roots, std::string url, std::string dest,
                                    host::ChannelPtr progress);

// Commands "web_get", "web_post", "is_halvec_online", "open_browser" and "download_file".
void register_commands(commands::CommandTable& table);

}  // namespace misc
