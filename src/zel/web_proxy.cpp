#include "zel/web_proxy.h"

#include "codec.h"
#include "log.h"
#include "path_rules.h"
#include "text.h"
#include "zel/commands.h"

#include <random>
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>

namespace zel::web_proxy {
namespace {

constexpr const char* kTarget = "halvec_manager_lib::zel::web_proxy";
constexpr size_t kReadSize = 4096;
constexpr size_t kMaxRequestHeaders = 64;
constexpr size_t kMaxResponseHeaders = 96;
constexpr size_t kHeadLimit = 65536;
constexpr size_t kBodyLimit = 65536;
constexpr size_t kAnswerLimit = 25165824;
constexpr size_t kInlineLimit = 98304;
constexpr size_t kPieceSize = 98304;
constexpr int kCurlTimeoutStatus = 28;
constexpr int kTransferSeconds = 8;
constexpr int kLongPollSeconds = 1;

using text::iequals_ascii;

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

bool is_tchar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Splits a head into lines ending with CRLF (a bare LF is taken too). nullopt: no blank line yet.
struct Lines {
  std::vector<std::string_view> lines;  // without the line end; the blank line not included
  size_t size = 0;                      // bytes up to and including the blank line
};
std::optional<Lines> split_head(std::string_view buf) {
  Lines out;
  size_t pos = 0;
  while (true) {
    size_t lf = buf.find('\n', pos);
    if (lf == std::string_view::npos) return std::nullopt;
    std::string_view line = buf.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = lf + 1;
    if (line.empty()) {
      if (out.lines.empty()) continue;  // leading blank lines before the request line are skipped
      out.size = pos;
      return out;
    }
    out.lines.push_back(line);
  }
}

// Header lines "name: value"; refuses bad names, CR and NUL in values, and more than max headers.
std::expected<Headers, std::string> parse_header_lines(const std::vector<std::string_view>& lines, size_t from,
                                                       size_t max) {
  Headers headers;
  for (size_t i = from; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (headers.size() == max) return std::unexpected(std::string("too many headers"));
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(std::string("invalid header name"));
    std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), is_tchar)) return std::unexpected(std::string("invalid header name"));
    std::string_view value = line.substr(colon + 1);
    for (char c : value)
      if (c == '\r' || c == '\0' || (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        return std::unexpected(std::string("invalid header value"));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers.emplace_back(std::string(name), path_rules::to_valid_utf8(value));
  }
  return headers;
}

const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (iequals_ascii(k, name)) return &v;
  return nullptr;
}

// ---- URLs over libcurl's URL API ----
struct ParsedUrl {
  std::string scheme, host, path, query, fragment;
  std::optional<uint16_t> port;  // explicit port
  uint16_t effective_port = 0;   // explicit, else the scheme's default
};

std::optional<std::string> scheme_of(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view s = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  return text::ascii_lower(s);
}

std::optional<ParsedUrl> parse_url(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::unique_ptr<CURLU, void (*)(CURLU*)> guard(u, curl_url_cleanup);
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  ParsedUrl out;
  auto part = [&](CURLUPart p, unsigned flags = 0) -> std::optional<std::string> {
    char* v = nullptr;
    if (curl_url_get(u, p, &v, flags) != CURLUE_OK || !v) return std::nullopt;
    std::string s(v);
    curl_free(v);
    return s;
  };
  out.scheme = text::ascii_lower(part(CURLUPART_SCHEME).value_or(""));
  out.host = part(CURLUPART_HOST).value_or("");
  out.path = part(CURLUPART_PATH).value_or("/");
  out.query = part(CURLUPART_QUERY).value_or("");
  out.fragment = part(CURLUPART_FRAGMENT).value_or("");
  if (auto p = part(CURLUPART_PORT)) {
    unsigned v = 0;
    std::from_chars(p->data(), p->data() + p->size(), v);
    out.port = static_cast<uint16_t>(v);
  }
  out.effective_port = out.port ? *out.port : out.scheme == "https" ? 443 : 80;
  // A query or fragment given empty ("?" alone) is kept as present.
  if (out.query.empty() && url.find('?') != std::string::npos && url.find('?') < url.find('#')) out.query = "";
  return out;
}

std::string format_duration(std::chrono::nanoseconds d) {
  double ms = std::chrono::duration<double, std::milli>(d).count();
  if (ms < 1000) return fmt::format("{:.1f}ms", ms);
  return fmt::format("{:.2f}s", ms / 1000);
}

void spawn_window_task(const std::shared_ptr<ProxyShared>& shared, std::string url, WindowUrlClass cls);

}  // namespace

// ---- ProxyShared ----

ProxyShared::ProxyShared(asio::any_io_executor ex, BoardRunner r)
    : executor(ex), runner(std::move(r)), gate(ex, 1) {
  gate.try_send(asio::error_code{}, true);
}

std::string ProxyShared::board_host() const {
  std::lock_guard lock(host_mutex);
  return host;
}

void ProxyShared::set_board_host(std::string h) {
  std::lock_guard lock(host_mutex);
  host = std::move(h);
}

// ---- request head and checks ----

namespace {

struct RequestLine {
  std::string_view method, target;
};

std::expected<RequestLine, std::string> parse_request_line(std::string_view first) {
  size_t sp1 = first.find(' ');
  size_t sp2 = first.rfind(' ');
  if (sp1 == std::string_view::npos || sp1 == sp2) return std::unexpected(std::string("invalid request line"));
  std::string_view method = first.substr(0, sp1);
  std::string_view target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = first.substr(sp2 + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), is_tchar))
    return std::unexpected(std::string("invalid method"));
  if (target.empty() || target.find(' ') != std::string_view::npos)
    return std::unexpected(std::string("invalid request target"));
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::unexpected(std::string("invalid request target"));
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::unexpected(std::string("invalid HTTP version"));
  return RequestLine{method, target};
}

}  // namespace

std::expected<std::optional<HeadParse>, std::string> parse_request_head(std::string_view buffer) {
  auto lines = split_head(buffer);
  if (!lines) {
    // Refuse an obviously broken request line early instead of waiting for more bytes.
    if (auto eol = buffer.find("\r\n"); eol != std::string_view::npos)
      if (auto line = parse_request_line(buffer.substr(0, eol)); !line) return std::unexpected(line.error());
    return std::optional<HeadParse>{};
  }
  auto line = parse_request_line(lines->lines.front());
  if (!line) return std::unexpected(line.error());
  auto headers = parse_header_lines(lines->lines, 1, kMaxRequestHeaders);
  if (!headers) return std::unexpected(headers.error());
  HeadParse out;
  out.request.method = std::string(line->method);
  out.request.target = std::string(line->target);
  out.request.headers = std::move(*headers);
  out.head_size = lines->size;
  return std::optional<HeadParse>(std::move(out));
}

std::optional<std::string> find_content_length(const Headers& headers) {
  if (auto v = find_header(headers, "content-length")) return *v;
  return std::nullopt;
}

ProxyResponse text_error_response(uint16_t status, const std::string& text) {
  ProxyResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  r.body = text;
  return r;
}

std::optional<ProxyResponse> check_request(const ProxyRequest& request, uint16_t local_port) {
  const std::string* host = find_header(request.headers, "host");
  std::string port = std::to_string(local_port);
  std::string h = host ? *host : "";
  if (h != "127.0.0.1:" + port && h != "localhost:" + port) return text_error_response(421, "unexpected Host");
  if (find_header(request.headers, "transfer-encoding") || find_header(request.headers, "upgrade"))
    return text_error_response(501, "chunked bodies and WebSockets cannot be carried over the ZEL connection");
  if (request.target.empty() || request.target[0] != '/')
    return text_error_response(400, "only origin-form targets are supported");
  if (auto cl = find_content_length(request.headers)) {
    std::string_view v = trim(*cl);
    uint64_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return text_error_response(400, "bad Content-Length");
    if (n > kBodyLimit) return text_error_response(413, fmt::format("request bodies are limited to {} KiB here", 64));
  }
  return std::nullopt;
}

namespace {
bool is_own_origin(std::string_view origin, const std::vector<uint16_t>& own_ports) {
  return std::any_of(own_ports.begin(), own_ports.end(), [&](uint16_t p) {
    std::string port = std::to_string(p);
    return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
  });
}

// The origin of a Referer as the engine writes it ("http://host:port" before the path), or nothing when the
// value is not such an absolute URL. User info is never part of a Referer, so one that has it does not count.
std::optional<std::string> referer_origin(std::string_view referer) {
  size_t sep = referer.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view scheme = referer.substr(0, sep);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  size_t end = referer.find_first_of("/?#", sep + 3);
  std::string_view authority = referer.substr(sep + 3, end == std::string_view::npos ? std::string_view::npos : end - sep - 3);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
  };
  if (!std::all_of(authority.begin(), authority.end(), plain)) return std::nullopt;
  auto u = parse_url(std::string(referer));
  if (!u || u->host.empty()) return std::nullopt;
  std::string origin = fmt::format("{}://{}", scheme, authority);
  std::string parsed = u->port ? fmt::format("{}://{}:{}", u->scheme, u->host, *u->port) : fmt::format("{}://{}", u->scheme, u->host);
  // The parser reads the authority as written (no other spelling of a host or port).
  if (parsed != origin) return std::nullopt;
  return origin;
}
}  // namespace

std::optional<std::string> sender_refusal(const ProxyRequest& request, const std::vector<uint16_t>& own_ports) {
  const std::string* origin = find_header(request.headers, "origin");
  const std::string* site_header = find_header(request.headers, "sec-fetch-site");
  std::string site = site_header ? text::ascii_lower(trim(*site_header)) : "";
  bool null_origin = origin && *origin == "null";
  if (origin && !null_origin && !is_own_origin(*origin, own_ports)) return "foreign Origin " + text::quoted(*origin);
  if (site == "cross-site") {
    // A sandboxed frame of one of the listener's pages: its Referer is that page.
    const std::string* referer = find_header(request.headers, "referer");
    auto from = referer ? referer_origin(*referer) : std::nullopt;
    if (!from) return std::string("cross-site without a Referer of the listener's own origin");
    if (!is_own_origin(*from, own_ports)) return "cross-site from " + text::quoted(*from);
    return std::nullopt;
  }
  if (null_origin && site != "same-origin") return std::string("Origin null without Sec-Fetch-Site same-origin");
  return std::nullopt;
}

// ---- the window's secret ----

namespace {
constexpr size_t kSecretBytes = 32;

std::vector<std::string_view> cookie_pieces(std::string_view cookie) {
  std::vector<std::string_view> out;
  while (true) {
    size_t semi = cookie.find(';');
    out.push_back(cookie.substr(0, semi));
    if (semi == std::string_view::npos) return out;
    cookie.remove_prefix(semi + 1);
  }
}

std::string_view cookie_name(std::string_view piece) {
  piece = trim(piece);
  return trim(piece.substr(0, piece.find('=')));
}

// In constant time for secrets of the one length they have.
bool same_secret(std::string_view given, std::string_view secret) {
  return !secret.empty() && given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

// The secret of an entry target and the board's path behind it.
std::pair<std::string_view, std::string> split_entry(std::string_view target) {
  std::string_view rest = target.substr(kWindowEntry.size());
  std::string_view given = rest.substr(0, rest.find_first_of("/?#"));
  std::string path(rest.substr(given.size()));
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  return {given, path};
}
}  // namespace

std::string window_cookie_name(uint16_t local_port) { return fmt::format("{}{}", kWindowCookiePrefix, local_port); }

std::optional<std::string> window_secret(ProxyShared& shared, uint16_t local_port) {
  std::lock_guard lock(shared.ports_mutex);
  auto it = shared.secrets.find(local_port);
  if (it == shared.secrets.end()) return std::nullopt;
  return it->second;
}

std::string window_entry_url(ProxyShared& shared, uint16_t local_port, const std::string& url) {
  auto secret = window_secret(shared, local_port);
  std::string local = to_local_url(local_port, url);
  if (!secret || local.empty()) return "";
  std::string origin = fmt::format("http://127.0.0.1:{}", local_port);
  return origin + std::string(kWindowEntry) + *secret + local.substr(origin.size());
}

ProxyResponse window_entry_answer(const ProxyRequest& request, uint16_t local_port, std::string_view secret) {
  auto [given, path] = split_entry(request.target);
  if (!same_secret(given, secret)) return text_error_response(403, "this address serves its configurator window only");
  ProxyResponse r;
  r.status = 303;
  r.headers = {{"Location", path},
               {"Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly", window_cookie_name(local_port), secret)},
               {"Cache-Control", "no-store"},
               {"Referrer-Policy", "no-referrer"}};
  return r;
}

std::optional<std::string> secret_refusal(const ProxyRequest& request, uint16_t local_port, std::string_view secret) {
  const std::string name = window_cookie_name(local_port);
  bool other = false;
  for (const auto& [k, v] : request.headers) {
    if (!iequals_ascii(k, "cookie")) continue;
    for (std::string_view piece : cookie_pieces(v)) {
      if (cookie_name(piece) != name) continue;
      piece = trim(piece);
      if (same_secret(trim(piece.substr(piece.find('=') + 1)), secret)) return std::nullopt;
      other = true;
    }
  }
  return std::string(other ? "a secret not of this window" : "no window secret");
}

std::string without_window_cookies(std::string_view cookie) {
  std::string out;
  bool dropped = false, first = true;
  for (std::string_view piece : cookie_pieces(cookie)) {
    if (cookie_name(piece).starts_with(kWindowCookiePrefix)) {
      dropped = true;
      continue;
    }
    if (!first) out += ';';
    out += piece;
    first = false;
  }
  return dropped ? std::string(trim(out)) : std::string(cookie);
}

std::string shown_target(std::string_view target) {
  if (!target.starts_with(kWindowEntry)) return std::string(target);
  return std::string(kWindowEntry) + "(secret)" + split_entry(target).second;
}

std::string make_staging_name() {
  static std::atomic<uint64_t> counter{0};
  uint64_t seq = counter.fetch_add(1);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  long long nanos = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000000;
  unsigned char random[8];
  if (RAND_bytes(random, sizeof random) != 1) {
    // No strong random bytes: fall back to the system's own source rather than to what the stack holds.
    std::random_device rd;
    for (auto& b : random) b = static_cast<unsigned char>(rd());
  }
  std::string_view bytes(reinterpret_cast<const char*>(random), sizeof random);
  return fmt::format("/tmp/.zpx.{}.{}.{}.{}", ::getpid(), seq, nanos, codec::hex_lower(bytes));
}

// ---- the board script ----

bool is_long_poll(const ProxyRequest& request) {
  if (request.method != "GET") return false;
  std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  return path.ends_with("/_blazor");
}

std::expected<std::string, std::string> build_board_script(const ProxyRequest& request, const std::string& staging,
                                                           uint16_t board_port) {
  static const std::set<std::string> methods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
  if (!methods.count(request.method)) return std::unexpected(fmt::format("method {} is not supported", request.method));
  bool secure = board_port == 443 || board_port == 8443;
  std::string cmd = fmt::format("curl -s -i --max-time {} --max-filesize {} -H 'Expect:'",
                                is_long_poll(request) ? kLongPollSeconds : kTransferSeconds, kAnswerLimit);
  if (secure) cmd += " -k";
  if (request.method == "HEAD") cmd += " -I";
  else cmd += " -X " + request.method;
  static const std::set<std::string> forwarded = {"range",          "accept",          "cookie",
                                                  "content-type",   "authorization",   "if-none-match",
                                                  "accept-language", "x-requested-with", "if-modified-since"};
  for (const auto& [name, header_value] : request.headers) {
    std::string lower = text::ascii_lower(name);
    if (!forwarded.count(lower)) continue;
    std::string value = lower == "cookie" ? without_window_cookies(header_value) : header_value;
    if (lower == "cookie" && value.empty()) continue;
    bool clean = std::all_of(value.begin(), value.end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x20 || c == '\t'; });
    auto word = zel::shell_quote(name + ": " + value);
    if (!clean || !word) continue;
    cmd += " -H " + *word;
  }
  std::string prelude;
  if (!request.body.empty()) {
    // The Base64 alphabet holds no NUL, so the word is always made.
    prelude = fmt::format("printf %s {} | base64 -d > {}.in; ", *zel::shell_quote(codec::base64_encode(request.body)), staging);
    cmd += fmt::format(" --data-binary @{}.in", staging);
  } else if (request.method == "PUT" || request.method == "POST" || request.method == "PATCH") {
    cmd += " --data-binary ''";
  }
  std::string url = fmt::format("{}://127.0.0.1:{}{}", secure ? "https" : "http", board_port, request.target);
  auto url_word = zel::shell_quote(url);
  if (!url_word) return std::unexpected(url_word.error());
  cmd += " " + *url_word;
  // Staging files are private to the board's user.
  return "umask 077; " + prelude + "{ " + cmd + " 2>/dev/null; echo $? > " + staging + ".rc; } | head -c 25165824 | gzip -1 > " +
         staging + ".gz; rc=$(cat " + staging + ".rc); rm -f " + staging + ".in " + staging + ".rc; n=$(wc -c < " +
         staging + ".gz); if [ \"$n\" -le 98304 ]; then echo \"D:$rc:$(base64 -w0 " + staging + ".gz)\"; rm -f " +
         staging + ".gz; else echo \"S:$rc:$n\"; fi";
}

std::optional<std::pair<int32_t, std::string>> parse_int_prefixed(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view num = trim(text.substr(0, colon));
  int32_t v = 0;
  const char* b = num.data();
  if (!num.empty() && num[0] == '+') ++b;  // a leading plus reads as a sign
  auto [p, ec] = std::from_chars(b, num.data() + num.size(), v);
  if (num.empty() || ec != std::errc() || p != num.data() + num.size()) return std::nullopt;
  return std::pair{v, std::string(text.substr(colon + 1))};
}

std::string strip_cookie_attributes(const std::string& value) {
  std::vector<std::string> kept;
  size_t pos = 0;
  while (true) {
    size_t semi = value.find(';', pos);
    std::string piece = value.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
    std::string t = text::ascii_lower(trim(piece));
    if (t != "secure" && !t.starts_with("domain=")) kept.push_back(piece);
    if (semi == std::string::npos) break;
    pos = semi + 1;
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) out += (i ? ";" : "") + kept[i];
  return out;
}

std::expected<ProxyResponse, std::string> parse_board_response(std::string_view answer, bool head) {
  while (true) {
    if (answer.empty()) return std::unexpected(std::string("no response (is the web server on the board running?)"));
    auto lines = split_head(answer);
    if (!lines) return std::unexpected(std::string("the board's answer is not HTTP"));
    std::string_view status_line = lines->lines.front();
    if (!(status_line.starts_with("HTTP/1.1 ") || status_line.starts_with("HTTP/1.0 ")) || status_line.size() < 12)
      return std::unexpected(std::string("the board's answer is not HTTP"));
    std::string_view code = status_line.substr(9, 3);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (status_line.size() > 12 && status_line[12] != ' '))
      return std::unexpected(std::string("the board's answer is not HTTP"));
    uint16_t status = static_cast<uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
    auto headers = parse_header_lines(lines->lines, 1, kMaxResponseHeaders);
    if (!headers) return std::unexpected(std::string("the board's answer is not HTTP"));
    if (status >= 100 && status <= 199) {
      answer.remove_prefix(lines->size);
      continue;
    }
    ProxyResponse r;
    r.status = status;
    r.headers = std::move(*headers);
    // The windows' own cookies are the listener's alone.
    std::erase_if(r.headers, [](const auto& h) {
      return iequals_ascii(h.first, "set-cookie") && cookie_name(cookie_pieces(h.second).front()).starts_with(kWindowCookiePrefix);
    });
    for (auto& [k, v] : r.headers)
      if (iequals_ascii(k, "set-cookie")) v = strip_cookie_attributes(v);
    r.body = std::string(answer.substr(lines->size));
    r.head = head;
    return r;
  }
}

namespace {
asio::awaitable<void> remove_staging_files(ProxyShared& shared, const std::string& staging) {
  co_await shared.runner(fmt::format("rm -f {}.gz {}.in", staging, staging));
}
}  // namespace

asio::awaitable<std::expected<ProxyResponse, std::string>> board_exchange(ProxyShared& shared,
                                                                          const ProxyRequest& request,
                                                                          const std::string& staging,
                                                                          uint16_t board_port) {
  using R = std::expected<ProxyResponse, std::string>;
  auto script = build_board_script(request, staging, board_port);
  if (!script) co_return R(std::unexpected(script.error()));
  auto reply = co_await shared.runner(*script);
  if (!reply) co_return R(std::unexpected(reply.error()));
  if (!*reply) co_return R(std::unexpected(std::string("the board could not run the request")));
  std::string t(trim(**reply));

  std::string answer;
  int32_t exit_status = 0;
  auto inline_form = t.starts_with("D:") ? parse_int_prefixed(std::string_view(t).substr(2)) : std::nullopt;
  auto staged_form = !inline_form && t.starts_with("S:") ? parse_int_prefixed(std::string_view(t).substr(2)) : std::nullopt;
  if (inline_form) {
    exit_status = inline_form->first;
    auto plain = codec::unpack_base64_gzip(inline_form->second, kAnswerLimit);
    if (!plain) co_return R(std::unexpected(plain.error()));
    answer = std::move(*plain);
  } else if (staged_form) {
    exit_status = staged_form->first;
    std::string_view size_text = trim(staged_form->second);
    uint64_t n = 0;
    auto [p, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), n);
    if (size_text.empty() || ec != std::errc() || p != size_text.data() + size_text.size())
      co_return R(std::unexpected("unexpected reply " + t));
    // A compressed answer is never much larger than the answer limit.
    if (n > kAnswerLimit + (1u << 20)) {
      co_await remove_staging_files(shared, staging);
      co_return R(std::unexpected("unexpected reply " + t));
    }
    std::string bytes;
    std::optional<std::string> failure;
    for (uint64_t i = 0; i < (n + kPieceSize - 1) / kPieceSize; ++i) {
      auto piece = co_await shared.runner(
          fmt::format("dd if={}.gz bs={} skip={} count=1 2>/dev/null | base64 -w0", staging, kPieceSize, i));
      if (!piece) {
        failure = piece.error();
        break;
      }
      if (!*piece) {
        failure = "the board refused to read its staging file";
        break;
      }
      auto decoded = codec::base64_decode(codec::strip_ascii_whitespace(**piece));
      if (!decoded) {
        failure = "base64: " + decoded.error();
        break;
      }
      bytes += *decoded;
      if (bytes.size() > n) break;
    }
    co_await remove_staging_files(shared, staging);
    if (failure) co_return R(std::unexpected(*failure));
    if (bytes.size() != n) co_return R(std::unexpected(fmt::format("received {} of {} bytes", bytes.size(), n)));
    auto plain = codec::gunzip(bytes, kAnswerLimit);
    if (!plain) co_return R(std::unexpected("gzip: " + plain.error()));
    answer = std::move(*plain);
  } else {
    co_await remove_staging_files(shared, staging);
    co_return R(std::unexpected("unexpected reply " + t));
  }

  if (answer.empty() && exit_status == kCurlTimeoutStatus) {
    if (is_long_poll(request)) {
      ProxyResponse r;
      r.status = 200;
      r.retry = true;
      co_return r;
    }
    co_return R(std::unexpected(fmt::format("the board's web server did not answer within {} s", kTransferSeconds)));
  }
  co_return parse_board_response(answer, request.method == "HEAD");
}

// ---- the response writer and URLs ----

std::string write_proxy_response(const ProxyResponse& response) {
  static const std::map<uint16_t, const char*> reasons = {
      {200, "OK"},           {201, "Created"},         {204, "No Content"},         {206, "Partial Content"},
      {301, "Moved Permanently"}, {302, "Found"},      {303, "See Other"},          {304, "Not Modified"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {403, "Forbidden"},    {404, "Not Found"},       {405, "Method Not Allowed"}, {408, "Request Timeout"},
      {413, "Payload Too Large"},
      {421, "Misdirected Request"}, {431, "Request Header Fields Too Large"}, {500, "Internal Server Error"},
      {501, "Not Implemented"}, {502, "Bad Gateway"}};
  static const std::set<std::string> dropped = {"connection", "keep-alive", "content-length", "proxy-connection",
                                                "transfer-encoding"};
  auto it = reasons.find(response.status);
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", response.status, it == reasons.end() ? "Status" : it->second);
  std::optional<std::string> content_length;
  auto unsafe = [](const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
  for (const auto& [name, value] : response.headers) {
    if (unsafe(name) || unsafe(value)) continue;  // never split a response
    std::string l = text::ascii_lower(name);
    if (l == "content-length") content_length = value;
    if (dropped.count(l)) continue;
    out += name + ": " + value + "\r\n";
  }
  bool body = false;
  if (response.head) {
    if (content_length) out += "Content-Length: " + *content_length + "\r\n";
  } else if (response.status == 204 || response.status == 304 || (response.status >= 100 && response.status <= 199)) {
  } else {
    out += fmt::format("Content-Length: {}\r\n", response.body.size());
    body = true;
  }
  out += "Connection: close\r\n\r\n";
  if (body) out += response.body;
  return out;
}

std::string to_local_url(uint16_t local_port, const std::string& url) {
  auto u = parse_url(url);
  if (!u) return "";
  std::string out = fmt::format("http://127.0.0.1:{}{}", local_port, u->path.empty() ? "/" : u->path);
  if (url.find('?') != std::string::npos && (url.find('#') == std::string::npos || url.find('?') < url.find('#')))
    out += "?" + u->query;
  if (url.find('#') != std::string::npos) out += "#" + u->fragment;
  return out;
}

WindowUrlClass classify_window_url(ProxyShared& shared, const std::string& url) {
  auto scheme = scheme_of(url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return {UrlKind::OtherScheme};
  auto u = parse_url(url);
  if (!u || u->host.empty()) return {UrlKind::ForeignHost};
  if (u->host != "127.0.0.1" && u->host != "localhost" && u->host != "[::1]") {
    if (!iequals_ascii(u->host, shared.board_host())) return {UrlKind::ForeignHost};
  }
  uint16_t p = u->effective_port;
  std::lock_guard lock(shared.ports_mutex);
  for (const auto& [board, local] : shared.ports)
    if (local == p) return {UrlKind::BoardPort, board, true};
  return {UrlKind::BoardPort, p, false};
}

std::string rewrite_location_header(const std::shared_ptr<ProxyShared>& shared, const std::string& value,
                                    uint16_t from_local) {
  auto u = parse_url(value);
  if (!u || !scheme_of(value)) return value;
  auto cls = classify_window_url(*shared, value);
  if (cls.kind != UrlKind::BoardPort) return value;
  uint16_t local = u->effective_port;
  if (!cls.proxied) {
    auto listener = ensure_proxy_listener(shared, cls.board_port);
    if (!listener) return value;
    local = *listener;
  }
  if (local == from_local) return to_local_url(local, value);
  std::string entry = window_entry_url(*shared, local, value);
  return entry.empty() ? to_local_url(local, value) : entry;
}

// ---- connections ----

namespace {

using asio::ip::tcp;

asio::awaitable<std::expected<void, std::string>> write_answer(tcp::socket& socket, const ProxyResponse& response) {
  std::string bytes = write_proxy_response(response);
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes), asio::experimental::as_tuple(asio::use_awaitable));
  if (ec) co_return std::unexpected(ec.message());
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
  co_return std::expected<void, std::string>{};
}

// True when the browser has closed its side (end of stream); a byte read is dropped.
bool browser_left(tcp::socket& socket) {
  asio::error_code ec, ignored;  // the read's own code: the mode switches must not overwrite it
  socket.non_blocking(true, ignored);
  char byte;
  socket.read_some(asio::buffer(&byte, 1), ec);
  socket.non_blocking(false, ignored);
  return ec == asio::error::eof;
}

// One read of the request, bounded by the connection's read deadline; timed_out when the deadline passed first.
struct ReadResult {
  asio::error_code ec;
  size_t n = 0;
  bool timed_out = false;
};
asio::awaitable<ReadResult> read_before(tcp::socket& socket, asio::steady_timer& deadline, char* chunk) {
  using namespace asio::experimental::awaitable_operators;
  auto tuple = asio::experimental::as_tuple(asio::use_awaitable);
  auto r = co_await (socket.async_read_some(asio::buffer(chunk, kReadSize), tuple) || deadline.async_wait(tuple));
  if (r.index() == 1) co_return ReadResult{{}, 0, true};
  auto [ec, n] = std::get<0>(r);
  co_return ReadResult{ec, n, false};
}

asio::awaitable<std::expected<void, std::string>> handle_proxy_request(tcp::socket& socket,
                                                                       std::shared_ptr<ProxyShared> shared,
                                                                       uint16_t local_port, uint16_t board_port) {
  std::string buffer;
  char chunk[kReadSize];
  std::optional<HeadParse> head;
  asio::steady_timer deadline(socket.get_executor());
  deadline.expires_after(shared->head_read_timeout);
  auto too_slow = [] { return text_error_response(408, "the request was not received in time"); };
  while (!head) {
    auto [ec, n, timed_out] = co_await read_before(socket, deadline, chunk);
    if (timed_out) co_return co_await write_answer(socket, too_slow());
    if (ec == asio::error::eof || (!ec && n == 0)) co_return co_await write_answer(socket, text_error_response(400, "connection closed"));
    if (ec) co_return co_await write_answer(socket, text_error_response(400, ec.message()));
    buffer.append(chunk, n);
    auto parsed = parse_request_head(buffer);
    if (!parsed) {
      zlog::debug(kTarget, "web proxy: :{} refused a request with 400: {}", board_port, parsed.error());
      co_return co_await write_answer(socket, text_error_response(400, "bad request: " + parsed.error()));
    }
    if (*parsed) {
      head = std::move(*parsed);
    } else if (buffer.size() >= kHeadLimit) {
      zlog::debug(kTarget, "web proxy: :{} refused a request with 431: the head is larger than {} bytes", board_port, kHeadLimit);
      co_return co_await write_answer(socket, text_error_response(431, "request head too large"));
    }
  }
  ProxyRequest request = std::move(head->request);
  auto refuse = [&](const ProxyResponse& answer, std::string_view why) {
    zlog::debug(kTarget, "web proxy: :{} refused {} {} with {}: {}", board_port, text::quoted(request.method),
                text::quoted(shown_target(request.target)), answer.status, why);
  };
  if (auto refusal = check_request(request, local_port)) {
    refuse(*refusal, refusal->body);
    co_return co_await write_answer(socket, *refusal);
  }
  std::vector<uint16_t> own_ports;
  {
    std::lock_guard lock(shared->ports_mutex);
    for (const auto& [board, local] : shared->ports) own_ports.push_back(local);
  }
  if (auto why = sender_refusal(request, own_ports)) {
    auto answer = text_error_response(403, "cross-origin requests are refused");
    refuse(answer, *why);
    co_return co_await write_answer(socket, answer);
  }
  std::string secret = window_secret(*shared, local_port).value_or("");
  if (std::string_view(request.target).starts_with(kWindowEntry)) {
    auto answer = window_entry_answer(request, local_port, secret);
    if (answer.status != 303) refuse(answer, "an entry with a secret not of this window");
    co_return co_await write_answer(socket, answer);
  }
  if (auto why = secret_refusal(request, local_port, secret)) {
    auto answer = text_error_response(403, "this address serves its configurator window only");
    refuse(answer, *why);
    co_return co_await write_answer(socket, answer);
  }
  size_t want = 0;
  if (auto cl = find_content_length(request.headers)) {
    std::string_view v = trim(*cl);
    std::from_chars(v.data(), v.data() + v.size(), want);
  }
  std::string body = buffer.substr(head->head_size);
  while (body.size() < want) {
    auto [ec, n, timed_out] = co_await read_before(socket, deadline, chunk);
    if (timed_out) co_return co_await write_answer(socket, too_slow());
    if (ec == asio::error::eof || (!ec && n == 0)) co_return co_await write_answer(socket, text_error_response(400, "body cut short"));
    if (ec) co_return co_await write_answer(socket, text_error_response(400, ec.message()));
    body.append(chunk, n);
  }
  deadline.cancel();
  body.resize(want);
  request.body = std::move(body);

  auto start = std::chrono::steady_clock::now();
  ProxyResponse answer;
  while (true) {
    co_await shared->gate.async_receive(asio::use_awaitable);
    std::expected<ProxyResponse, std::string> result;
    try {
      result = co_await board_exchange(*shared, request, make_staging_name(), board_port);
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    shared->gate.try_send(asio::error_code{}, true);
    if (!result) {
      zlog::warn(kTarget, "web proxy: {} {} failed: {}", request.method, request.target, result.error());
      answer = text_error_response(502, fmt::format("The board did not answer on port {}:\n{}", board_port, result.error()));
      break;
    }
    answer = std::move(*result);
    if (!answer.retry || browser_left(socket) || std::chrono::steady_clock::now() - start >= shared->long_poll_window) break;
  }
  for (auto& [name, value] : answer.headers)
    if (iequals_ascii(name, "location")) value = rewrite_location_header(shared, value, local_port);
  zlog::debug(kTarget, "web proxy: :{} {} {} -> {} ({} bytes, {})", board_port, request.method, request.target,
              answer.status, answer.body.size(), format_duration(std::chrono::steady_clock::now() - start));
  co_return co_await write_answer(socket, answer);
}

// Free connection places of one listener: a place is taken before accepting and given back when the
// connection ends.
using Slots = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;

asio::awaitable<void> serve_proxy_connection(tcp::socket socket, std::shared_ptr<ProxyShared> shared,
                                             uint16_t local_port, uint16_t board_port, std::shared_ptr<Slots> slots) {
  std::expected<void, std::string> r;
  try {
    r = co_await handle_proxy_request(socket, shared, local_port, board_port);
  } catch (const std::exception& e) {
    r = std::unexpected(std::string(e.what()));
  }
  if (!r) zlog::debug(kTarget, "web proxy connection: {}", r.error());
  asio::error_code ignored;
  socket.close(ignored);
  slots->try_send(asio::error_code{}, true);
}

// Connections are accepted close-on-exec, like the listener: the processes the program starts (the web
// engine's among them) must not hold them.
asio::awaitable<void> accept_proxy_connections(tcp::acceptor acceptor, std::shared_ptr<ProxyShared> shared,
                                               uint16_t local_port, uint16_t board_port) {
  auto tuple = asio::experimental::as_tuple(asio::use_awaitable);
  size_t places = std::max<size_t>(1, shared->max_connections);
  auto slots = std::make_shared<Slots>(shared->executor, places);
  for (size_t i = 0; i < places; ++i) slots->try_send(asio::error_code{}, true);
  asio::steady_timer pause(shared->executor);
  bool open = true;
  while (open) {
    auto [slot_ec, place] = co_await slots->async_receive(tuple);
    if (slot_ec) break;
    int fd = -1;
    while (open && fd < 0) {
      fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) break;
      int err = errno;
      if (err == EINTR || err == ECONNABORTED) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        auto [ec] = co_await acceptor.async_wait(tcp::acceptor::wait_read, tuple);
        if (ec) open = false;
      } else if (err == EBADF || err == EINVAL || err == ENOTSOCK) {
        open = false;  // the listener itself is gone
      } else {
        // Out of descriptors or memory: the pending connection stays queued; try again shortly.
        zlog::debug(kTarget, "web proxy: accept on 127.0.0.1:{}: {}", local_port, std::strerror(err));
        pause.expires_after(shared->accept_backoff);
        co_await pause.async_wait(tuple);
      }
    }
    if (fd < 0) break;
    // Each connection on a strand of its own: its read and its deadline never run at the same time.
    auto strand = asio::make_strand(shared->executor);
    tcp::socket socket(strand);
    asio::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
      ::close(fd);
      slots->try_send(asio::error_code{}, true);
      continue;
    }
    asio::co_spawn(strand, serve_proxy_connection(std::move(socket), shared, local_port, board_port, slots),
                   asio::detached);
  }
  asio::error_code ignored;
  acceptor.close(ignored);
}

asio::awaitable<void> run_window_task(std::shared_ptr<ProxyShared> shared, std::string url, WindowUrlClass cls) {
  if (cls.kind == UrlKind::BoardPort) {
    auto local = ensure_proxy_listener(shared, cls.board_port);
    if (!local) {
      zlog::warn(kTarget, "web configurator: {}", local.error());
      co_return;
    }
    std::string target = window_entry_url(*shared, *local, url);
    if (target.empty()) {
      zlog::warn(kTarget, "web configurator: invalid URL {}", url);
      co_return;
    }
    if (auto r = co_await open_configurator_window(shared, cls.board_port, target, true); !r)
      zlog::warn(kTarget, "web configurator: {}", r.error());
  } else if (cls.kind == UrlKind::ForeignHost) {
    WindowResult r = std::unexpected(std::string("no opener"));
    if (shared->windows.open_external) r = co_await shared->windows.open_external(url);
    if (!r) zlog::warn(kTarget, "web configurator: cannot open {}: {}", url, r.error());
  }
}

void spawn_window_task(const std::shared_ptr<ProxyShared>& shared, std::string url, WindowUrlClass cls) {
  asio::co_spawn(shared->executor, run_window_task(shared, std::move(url), cls), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      zlog::warn(kTarget, "web configurator: {}", ex.what());
    }
  });
}

}  // namespace

std::expected<uint16_t, std::string> ensure_proxy_listener(const std::shared_ptr<ProxyShared>& shared, uint16_t board_port) {
  std::lock_guard lock(shared->ports_mutex);
  if (auto it = shared->ports.find(board_port); it != shared->ports.end()) return it->second;
  asio::error_code ec;
  tcp::acceptor acceptor(shared->executor);
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  // Close-on-exec from the start, so no process started meanwhile inherits the listener.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(fmt::format("web proxy: {}", std::strerror(errno)));
  acceptor.assign(endpoint.protocol(), fd, ec);
  if (ec) ::close(fd);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("web proxy: " + ec.message());
  acceptor.non_blocking(true, ec);
  if (ec) return std::unexpected(ec.message());
  auto local = acceptor.local_endpoint(ec);
  if (ec) return std::unexpected(ec.message());
  unsigned char random[kSecretBytes];
  if (RAND_bytes(random, sizeof random) != 1) return std::unexpected(std::string("web proxy: no strong random bytes"));
  uint16_t local_port = local.port();
  shared->secrets[local_port] = codec::hex_lower(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
  OPENSSL_cleanse(random, sizeof random);
  shared->ports[board_port] = local_port;
  zlog::info(kTarget, "web proxy: board port {} on 127.0.0.1:{}", board_port, local_port);
  asio::co_spawn(shared->executor, accept_proxy_connections(std::move(acceptor), shared, local_port, board_port),
                 asio::detached);
  return local_port;
}

std::string window_label(uint16_t local_port) { return fmt::format("web-configurator-{}", local_port); }

std::string window_title(uint16_t board_port) {
  return board_port == 80 ? std::string("Web configurator") : fmt::format("Web configurator :{}", board_port);
}

asio::awaitable<WindowResult> open_configurator_window(std::shared_ptr<ProxyShared> shared, uint16_t board_port,
                                                       std::string url, bool navigate) {
  auto u = parse_url(url);
  if (!u || !u->port) co_return std::unexpected(std::string("not a proxy URL"));
  if (!shared->windows.open) co_return std::unexpected(std::string("web configurator window: no window system"));
  co_return co_await shared->windows.open(window_label(*u->port), std::move(url), window_title(board_port), navigate);
}

bool on_configurator_navigation(const std::shared_ptr<ProxyShared>& shared, const std::string& url) {
  auto cls = classify_window_url(*shared, url);
  if (cls.kind == UrlKind::OtherScheme) return true;
  if (cls.kind == UrlKind::BoardPort && cls.proxied) return true;
  spawn_window_task(shared, url, cls);
  return false;
}

void on_configurator_new_window(const std::shared_ptr<ProxyShared>& shared, const std::string& url) {
  spawn_window_task(shared, url, classify_window_url(*shared, url));
}

const char* const kClickInterceptionScript = R"JS((function () {
  window.addEventListener('click', function (ev) {
    if (ev.defaultPrevented || ev.button !== 0 || ev.metaKey || ev.altKey) return;
    var path = ev.composedPath ? ev.composedPath() : [];
    var a = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].nodeName && String(path[i].nodeName).toUpperCase() === 'A') { a = path[i]; break; }
    }
    if (!a || !a.href) return;
    if (a.target !== '_blank' && !ev.ctrlKey && !ev.shiftKey) return;
    var url;
    try { url = new URL(a.href); } catch (e) { return; }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
    ev.preventDefault();
    window.open(url.href, '_blank');
  }, true);
})();)JS";

}  // namespace zel::web_proxy
