/*
 * Serves the page's web requests, downloads, browser opening and two synchronous bridge
 * operations. The command handlers read their arguments, take settings from the managed states or
 * else the environment, and await the matching function. web_get and web_post share fetch and
 * decode_body, while download_file streams into a temporary file that takes the final name once
 * complete. A failed download is told through the log and the progress channel, not through the
 * command's answer. Names and addresses from the page are checked or rewritten before a file is
 * made or a request is sent.
 */
#include "misc.h"

#include "codec.h"
#include "file_io.h"
#include "path_rules.h"
#include "http.h"
#include "log.h"
#include "runtime.h"
#include "text.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace misc {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "halvec_manager_lib::misc";
constexpr int kMaxCandidate = 999;

// The part after the last separator, trimmed, with the nine forbidden characters (and NUL, which no file
// name can hold) turned into "_".
std::string downloads_name(std::string_view wanted) {
  // For example, "docs/a:b.txt" becomes "a_b.txt".
  size_t cut = wanted.find_last_of("/\\");
  if (cut != std::string_view::npos) wanted.remove_prefix(cut + 1);
  std::string name(text::trim_space(wanted));
  for (char& c : name)
    if (std::strchr("\\/:*?\"<>|", c)) c = '_';  // strchr also finds the terminating NUL
  // Tested after trimming, so a blank name, "..", or a hidden name such as ".profile" ends up as
  // "download".
  if (name.empty() || name.front() == '.') name = "download";
  return name;
}

// Builds the n-th name to try, with the number before the last dot: n = 2 turns "a.tar.gz" into
// "a.tar (2).gz", and n = 0 keeps the name unchanged.
std::string candidate(const std::string& name, int n) {
  if (n == 0) return name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return fmt::format("{} ({})", name, n);
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// The prefix must already be lower case, as only s is folded. The folding is ASCII-only and so
// does not depend on the locale.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (g_ascii_tolower(s[i]) != prefix[i]) return false;
  return true;
}

bool is_web_url(std::string_view url) { return starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://"); }

std::string status_text(long status) { return fmt::format("HTTP status {}", status); }

// The name must be given in lower case. Equal lengths turn the prefix test into a full comparison,
// and the first header of that name wins.
std::optional<std::string> header(const http::Response& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k.size() == name.size() && starts_with_nocase(k, name)) return v;
  return std::nullopt;
}

// The charset parameter of a Content-Type value, lower case; "" when none.
std::string charset_of(std::string_view content_type) {
  std::string lower(content_type);
  for (char& c : lower) c = g_ascii_tolower(c);
  size_t at = lower.find("charset=");
  if (at == std::string::npos) return "";
  std::string_view v = std::string_view(lower).substr(at + 8);
  // A quoted value runs to its closing quote, an unquoted one to the next semicolon, space or tab;
  // both "charset=UTF-8; x=1" and its quoted form give "utf-8".
  if (!v.empty() && v.front() == '"') {
    v.remove_prefix(1);
    v = v.substr(0, v.find('"'));
  } else {
    v = v.substr(0, v.find_first_of("; \t"));
  }
  return std::string(v);
}

// The body as UTF-8: converted from its charset, undecodable bytes as U+FFFD.
std::string decode_body(std::string_view body, const std::string& charset) {
  if (charset.empty() || charset == "utf-8" || charset == "utf8") return path_rules::to_valid_utf8(body);
  GIConv cd = g_iconv_open("UTF-8", charset.c_str());
  // A charset that iconv does not know is treated as UTF-8 rather than failing the request.
  if (cd == reinterpret_cast<GIConv>(-1)) return path_rules::to_valid_utf8(body);
  std::string out;
  std::vector<char> buf(4096);
  gchar* in = const_cast<gchar*>(body.data());
  gsize in_left = body.size();
  while (in_left > 0) {
    gchar* o = buf.data();
    gsize o_left = buf.size();
    gsize rc = g_iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf.data(), buf.size() - o_left);
    // E2BIG only means the 4096-byte buffer is full: its contents are already appended and the
    // next round goes on from in. Any other error puts one U+FFFD in place of one input byte and
    // steps over it, so the loop cannot stick on bad input.
    if (rc == static_cast<gsize>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
    }
  }
  g_iconv_close(cd);
  return path_rules::to_valid_utf8(out);
}

// The charset is lower case, or empty when the answer named none, which is the form decode_body
// compares against.
struct Fetched {
  long status = 0;
  std::string body;
  std::string charset;
};

// One request with its own client. Errors: "{label} {url}: {}" and "{label} {url}: reading body: {}".
asio::awaitable<std::expected<Fetched, std::string>> fetch(WebSettings s, std::string label, http::Request req) {
  // Copied because req is moved into perform_async, while the error texts after the await still
  // need the address; method is kept below for the same reason.
  const std::string url = req.url;
  if (!is_web_url(url))
    co_return std::unexpected(fmt::format("{} {}: unsupported address (only http and https)", label, url));
  req.connect_timeout = s.request_timeout;
  req.total_timeout = s.request_timeout;
  req.ca_file = s.ca_file;
  Fetched got;
  bool head_seen = false;
  // Both sinks hold references to locals of this coroutine, which stay alive in its frame during
  // the await. The status test here depends on the head sink having run first.
  http::BodySink body = [&](std::string_view chunk) {
    if (got.status >= 400) return false;  // an error status: the body is not read
    got.body.append(chunk);
    return true;
  };
  http::HeadSink head = [&](long status, std::optional<uint64_t>) {
    head_seen = true;
    got.status = status;
  };
  const std::string method = req.method;
  auto r = co_await http::perform_async(std::move(req), std::move(body), std::move(head));
  // Looked at before r, because the body sink stops an error answer on purpose and the status says
  // more than the transfer error this may cause.
  if (got.status >= 400 && got.status <= 599)
    co_return std::unexpected(fmt::format("{} {}: {}", label, url, status_text(got.status)));
  if (!r) {
    // Once the head has arrived, a failure belongs to the body; HEAD is left out because its
    // answer has none.
    if (head_seen && method != "HEAD")
      co_return std::unexpected(fmt::format("{} {}: reading body: {}", label, url, r.error()));
    co_return std::unexpected(fmt::format("{} {}: {}", label, url, r.error()));
  }
  got.status = r->status;
  if (got.status >= 400 && got.status <= 599)
    co_return std::unexpected(fmt::format("{} {}: {}", label, url, status_text(got.status)));
  got.charset = charset_of(header(*r, "content-type").value_or(""));
  co_return got;
}

// Refusing CR, LF and the other control characters keeps a Content-Type given by the page from
// starting header lines of its own. Tab and bytes from 0x80 up are accepted.
bool valid_header_value(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

void send_progress(const host::ChannelPtr& ch, std::string_view status, uint64_t length, uint64_t copied) {
  if (!ch) return;
  // The product is formed in 128 bits because copied * 100 could overflow 64. Division rounds
  // down, so 2 of 3 bytes gives 66, and an unknown length, passed as 0, reports 0 percent.
  uint64_t percent = length == 0 ? 0 : static_cast<uint64_t>((static_cast<unsigned __int128>(copied) * 100) / length);
  nlohmann::json msg = {{"copied", copied}, {"length", length}, {"percent", percent}, {"status", status}};
  try {
    ch->send(msg);
  } catch (...) {
    // The page has gone; the download goes on.
  }
}

// The download itself; the error text on failure. Progress records "download in progress" are sent here.
asio::awaitable<std::expected<uint64_t, std::string>> fetch_to_file(WebSettings s, paths::Roots roots, std::string url,
                                                                    std::string dest, host::ChannelPtr ch) {
  using R = std::expected<uint64_t, std::string>;
  auto target = download_destination(roots.app, dest);
  if (!target) co_return R(std::unexpect, std::string("destination outside the application folder"));
  if (!is_web_url(url)) co_return R(std::unexpect, std::string("unsupported address (only http and https)"));
  // The folders and the private ".part" file are made when the first bytes arrive, so a refused or failed
  // request leaves nothing behind.
  std::error_code ec;
  int fd = -1;
  fs::path part;
  auto open_part = [&]() -> std::optional<std::string> {
    fs::create_directories(target->parent_path(), ec);
    if (ec) return ec.message();
    std::string name = target->string() + ".XXXXXX.part";
    // The 5 is the length of ".part", which mkstemps keeps while it replaces the six X characters.
    // The file lies in the target's own folder so that the later rename stays on one file system
    // and replaces the target in one step.
    fd = ::mkstemps(name.data(), 5);
    if (fd < 0) return fmt::format("write {}: {}", target->string(), errno_text(errno));
    part = name;
    return std::nullopt;
  };
  // Common exit for failures once the request has been made. Since fd and part are set only by
  // open_part, it also works when no byte arrived and there is nothing to close or remove.
  auto fail = [&](std::string why) -> std::expected<uint64_t, std::string> {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!part.empty()) fs::remove(part, ec);
    return std::unexpected(std::move(why));
  };

  http::Request req;
  req.url = url;
  req.connect_timeout = s.download_connect_timeout;
  req.total_timeout = s.download_timeout;
  req.ca_file = s.ca_file;
  long status = 0;
  uint64_t length = 0, copied = 0;
  std::string stop;  // why the body sink stopped the transfer
  // Pieces go to the page cache as they come; the flush at the end is disk work for the blocking pool.
  http::BodySink body = [&](std::string_view chunk) {
    if (status >= 400) return false;
    if (fd < 0) {
      if (auto why = open_part()) {
        stop = std::move(*why);
        return false;
      }
    }
    // Checked before writing, so the file never grows past the limit: with a limit of 100, 90
    // bytes copied and a chunk of 20, the transfer stops at 90.
    if (copied + chunk.size() > s.download_max_bytes) {
      stop = fmt::format("download larger than {} bytes", s.download_max_bytes);
      return false;
    }
    if (auto w = file_io::write_all(fd, chunk); !w) {
      stop = fmt::format("write {}: {}", target->string(), w.error().message());
      return false;
    }
    copied += chunk.size();
    send_progress(ch, "download in progress", length, copied);
    return true;
  };
  http::HeadSink head = [&](long st, std::optional<uint64_t> announced) {
    status = st;
    length = announced.value_or(0);
  };
  auto r = co_await http::perform_async(std::move(req), std::move(body), std::move(head));
  if (r) status = r->status;
  // The order picks the most telling reason: an error status first, then the body sink's own text,
  // and only then the general transfer error that a stopped sink may also produce.
  if (status >= 400 && status <= 599) co_return fail(status_text(status));
  if (!stop.empty()) co_return fail(stop);
  if (!r) co_return fail(r.error());
  // Has to come before settle, because without any bytes fd may still be -1.
  if (copied == 0) co_return fail("empty response");
  // Holds copies because it runs on the blocking pool. The data is synced before the rename, so
  // the final name does not appear ahead of its contents, and fchmod widens the owner-only mode
  // that mkstemps gives a new file.
  auto settle = [fd, part, target = *target]() -> std::optional<std::string> {
    if (::fsync(fd) != 0 || ::fchmod(fd, 0644) != 0 || ::close(fd) != 0)
      return fmt::format("write {}: {}", target.string(), errno_text(errno));
    if (::rename(part.c_str(), target.c_str()) != 0) return fmt::format("write {}: {}", target.string(), errno_text(errno));
    return std::nullopt;
  };
  auto settled = co_await runtime::spawn_blocking(std::move(settle));
  fd = -1;  // closed by the settling, whatever its outcome
  if (settled) co_return fail(*settled);
  co_return copied;
}

// Managed settings win; without them the environment is read anew on each call.
WebSettings settings_of(const commands::Invocation& inv) {
  if (inv.states)
    if (auto s = inv.states->try_get<WebSettings>()) return *s;
  return web_settings_from_env();
}

}  // namespace

// The result is Base64 over the MD5 digest followed by the text, with each text byte XORed with k.
// k is the XOR of the digest's bytes and must be complete before the text is appended. With k =
// 0x0F, "A" (0x41) is stored as 0x4E.
std::string encode_account(std::string_view text) {
  std::string out = codec::md5_digest(text);
  unsigned char k = 0;
  for (unsigned char b : out) k ^= b;
  out.reserve(out.size() + text.size());
  for (unsigned char b : text) out.push_back(static_cast<char>(b ^ k));
  return codec::base64_encode(out);
}

// Returns the path of the saved file, or an empty string for every failure: no downloads folder,
// undecodable data, an open or write error, or no free name.
std::string save_to_downloads(const paths::Roots& roots, std::string_view wanted_name, std::string_view base64) {
  if (!roots.downloads) return "";
  const fs::path& folder = *roots.downloads;
  std::error_code ec;
  // A folder made here is the user's alone.
  if (!fs::exists(folder, ec)) {
    // Parents get the default mode; only the last folder is made with 0700. If this fails, the
    // open below reports it.
    fs::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
  }
  const std::string name = downloads_name(wanted_name);
  // Decoded before any file is created, so bad data leaves no empty file behind.
  auto bytes = codec::base64_decode(text::trim_space(base64));
  if (!bytes) return "";
  // Created exclusively: an existing file (or a link, even a dangling one) is never opened, only skipped.
  for (int n = 0; n <= kMaxCandidate; ++n) {
    fs::path target = folder / candidate(name, n);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a taken name moves on to the next number. Other errors, such as a missing permission,
      // would recur for each candidate and end the attempt.
      if (errno == EEXIST) continue;
      zlog::warn(kTarget, "saveToDownloads {}: {}", path_rules::to_valid_utf8(target.native()), errno_text(errno));
      return "";
    }
    auto w = file_io::write_all(fd, *bytes);
    bool ok = w.has_value();
    int werr = ok ? 0 : w.error().value();
    // close can report a write error that was held back, so it counts as a failure too; an earlier
    // error from write_all keeps its own code in werr.
    if (::close(fd) != 0 && ok) {
      ok = false;
      werr = errno;
    }
    if (!ok) {
      zlog::warn(kTarget, "saveToDownloads {}: {}", path_rules::to_valid_utf8(target.native()), errno_text(werr));
      // The exclusive open proved that this call created the file, so removing the partial copy
      // does not cost the user an older one.
      fs::remove(target, ec);
      return "";
    }
    return path_rules::to_valid_utf8(target.native());
  }
  zlog::warn(kTarget, "saveToDownloads {}: {}", path_rules::to_valid_utf8((folder / name).native()),
             "every numbered name is taken");
  return "";
}

WebSettings web_settings_from_env() {
  WebSettings s;
  // An empty variable counts as unset and leaves the built-in address in place.
  if (const char* v = std::getenv("ZEL_ONLINE_CHECK_URL"); v && *v) s.online_url = v;
  return s;
}

asio::awaitable<std::expected<std::string, std::string>> web_get(WebSettings settings, std::string url) {
  http::Request req;
  req.url = url;
  std::string label = "WEBGet";
  auto r = co_await fetch(std::move(settings), std::move(label), std::move(req));
  if (!r) co_return std::unexpected(r.error());
  co_return decode_body(r->body, r->charset);
}

asio::awaitable<std::expected<std::string, std::string>> web_post(WebSettings settings, std::string url,
                                                                  std::string content_type, std::string body) {
  // Rejected before the request is built, so nothing is sent with a malformed header.
  if (!valid_header_value(content_type))
    co_return std::unexpected(fmt::format("WEBPost {}: invalid Content-Type header value", url));
  http::Request req;
  req.method = "POST";
  req.url = url;
  req.body = body;
  // An empty type falls back to the form encoding.
  req.headers.emplace_back("Content-Type", content_type.empty() ? "application/x-www-form-urlencoded" : content_type);
  std::string label = "WEBPost";
  auto r = co_await fetch(std::move(settings), std::move(label), std::move(req));
  if (!r) co_return std::unexpected(r.error());
  co_return decode_body(r->body, r->charset);
}

asio::awaitable<bool> is_halvec_online(WebSettings settings) {
  if (!is_web_url(settings.online_url)) co_return false;
  http::Request req;
  req.method = "HEAD";
  req.url = settings.online_url;
  req.connect_timeout = settings.request_timeout;
  req.total_timeout = settings.request_timeout;
  req.ca_file = settings.ca_file;
  auto r = co_await http::perform_async(std::move(req));
  // The status is not examined: an answer such as 404 or 500 still counts as online as long as
  // perform_async returns a result.
  co_return r.has_value();
}

// Accepts only a regular file lying directly in the cache folder. symlink_status does not follow
// links, so a link standing in for the folder or the file is refused. An empty cache path matches
// nothing.
bool is_cached_page(const fs::path& file, const fs::path& cache) {
  if (cache.empty() || !cache.is_absolute() || !file.is_absolute()) return false;
  const fs::path name = file.filename();
  // path equality goes step by step, so "cache/./x" or "cache/sub/../x" never match
  if (name.empty() || name == "." || name == ".." || file.parent_path() != cache) return false;
  std::error_code ec;
  if (fs::symlink_status(cache, ec).type() != fs::file_type::directory) return false;
  return fs::symlink_status(file, ec).type() == fs::file_type::regular;
}

std::expected<void, std::string> open_browser(host::Host* host, const std::string& url, const fs::path& cache) {
  // Other schemes, "file:" among them, match no prefix and do not start with a slash, so they are
  // refused. The address is judged before the host, which gives a refused one the same error with
  // or without a desktop.
  bool allowed = is_web_url(url) || starts_with_nocase(url, "mailto:");
  if (!allowed && !url.empty() && url.front() == '/') {
    std::error_code ec;
    allowed = fs::is_directory(url, ec) || is_cached_page(fs::path(url), cache);
  }
  if (!allowed) return std::unexpected(std::string("openBrowser: only http, https and mailto addresses, existing folders and cached pages are opened"));
  if (!host) return std::unexpected(std::string("openBrowser: no desktop"));
  auto r = host->open_url(url);
  if (!r) return std::unexpected("openBrowser: " + r.error());
  return {};
}

// Maps a destination to a path below app by its text alone. Leading separators are stripped first,
// because joining app with an absolute path would discard app. "\data\a.bin" gives app/data/a.bin,
// while "C:\a" and "a/../b" give nullopt.
std::optional<fs::path> download_destination(const fs::path& app, std::string_view dest) {
  while (!dest.empty() && (dest.front() == '/' || dest.front() == '\\')) dest.remove_prefix(1);
  if (dest.size() >= 2 && g_ascii_isalpha(dest[0]) && dest[1] == ':') return std::nullopt;  // a drive
  std::string rel(dest);
  for (char& c : rel)
    if (c == '\\') c = '/';
  // Compares whole steps, so "a..b" passes and ".." does not. The last step ends at rel.size(),
  // after which start moves beyond it and the loop stops.
  for (size_t start = 0; start <= rel.size();) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (std::string_view(rel).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  // Joining with an empty path would add a trailing separator to app.
  if (rel.empty()) return app;
  return app / rel;
}

// Has no result to return: the page learns the outcome from the last progress record.
asio::awaitable<void> download_file(WebSettings settings, paths::Roots roots, std::string url, std::string dest,
                                    host::ChannelPtr progress) {
  auto r = co_await fetch_to_file(std::move(settings), std::move(roots), url, dest, progress);
  if (r) {
    // Sent after the rename, so the file is in place when the page sees it. Passing the byte count
    // as both length and copied gives 100 percent even if no length was announced, since an empty
    // download counts as failed.
    send_progress(progress, "download complete", *r, *r);
    co_return;
  }
  zlog::warn(kTarget, "downloadFile {} -> {}: {}", url, dest, r.error());
  send_progress(progress, "download failed", 0, 0);
}

// The handlers capture nothing and take the Invocation by value, because a coroutine keeps its
// parameters alive across an await but not the captures of its lambda. A missing or ill-typed
// argument ends the call with that argument's error before any work starts.
void register_commands(commands::CommandTable& table) {
  using commands::Invocation;
  using commands::Result;
  table.add_async("web_get", [](Invocation inv) -> asio::awaitable<Result> {
    auto url = inv.arg<std::string>("url");
    if (!url) co_return std::unexpected(url.error());
    auto s = settings_of(inv);
    auto r = co_await web_get(s, *url);
    if (!r) co_return std::unexpected(r.error());
    co_return nlohmann::json(*r);
  });
  table.add_async("web_post", [](Invocation inv) -> asio::awaitable<Result> {
    auto url = inv.arg<std::string>("url");
    if (!url) co_return std::unexpected(url.error());
    auto type = inv.arg<std::string>("contentType");
    if (!type) co_return std::unexpected(type.error());
    auto body = inv.arg<std::string>("body");
    if (!body) co_return std::unexpected(body.error());
    auto s = settings_of(inv);
    auto r = co_await web_post(s, *url, *type, *body);
    if (!r) co_return std::unexpected(r.error());
    co_return nlohmann::json(*r);
  });
  table.add_async("is_halvec_online", [](Invocation inv) -> asio::awaitable<Result> {
    auto s = settings_of(inv);
    bool up = co_await is_halvec_online(s);
    co_return nlohmann::json(up);
  });
  table.add_async("open_browser", [](Invocation inv) -> asio::awaitable<Result> {
    auto url = inv.arg<std::string>("url");
    if (!url) co_return std::unexpected(url.error());
    // Without managed Roots the cache path stays empty, which rules out cached pages but still
    // lets web addresses and folders open.
    auto roots = inv.states ? inv.states->try_get<paths::Roots>() : nullptr;
    auto r = open_browser(inv.host, *url, roots ? roots->storage / "cache" : fs::path());
    if (!r) co_return std::unexpected(r.error());
    co_return nlohmann::json(nullptr);
  });
  table.add_async("download_file", [](Invocation inv) -> asio::awaitable<Result> {
    auto url = inv.arg<std::string>("url");
    if (!url) co_return std::unexpected(url.error());
    auto dest = inv.arg<std::string>("dest");
    if (!dest) co_return std::unexpected(dest.error());
    auto ch = inv.channel("onProgress");
    if (!ch) co_return std::unexpected(ch.error());
    auto roots = inv.states ? inv.states->try_get<paths::Roots>() : nullptr;
    // There is no fallback here, since the destination can only be resolved against roots->app.
    if (!roots) co_return std::unexpected(std::string("download_file: program folders are not set up"));
    auto s = settings_of(inv);
    co_await download_file(s, *roots, *url, *dest, *ch);
    co_return nlohmann::json(nullptr);
  });
}

// These operations answer synchronously and take their arguments by position, not by name. Only an
// argument error becomes an error answer; a failed save comes back as an empty string, so the page
// has to test for that.
void register_bridge_ops(bridge::Ops& ops) {
  using Value = std::expected<bridge::json, std::string>;
  ops.add("encodeAccount", [](const bridge::json& args, const bridge::Env&) -> Value {
    auto text = bridge::string_arg(args, 0, "encodeAccount");
    if (!text) return std::unexpected(text.error());
    return encode_account(*text);
  });
  ops.add("saveToDownloads", [](const bridge::json& args, const bridge::Env& env) -> Value {
    auto name = bridge::string_arg(args, 0, "saveToDownloads");
    if (!name) return std::unexpected(name.error());
    auto data = bridge::string_arg(args, 1, "saveToDownloads");
    if (!data) return std::unexpected(data.error());
    return save_to_downloads(env.roots, *name, *data);
  });
}

}  // namespace misc
