#include "http.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include <strings.h>

namespace http {

const char* const kTls13Suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
const char* const kTls12Ciphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
const char* const kTlsGroups = "X25519:P-256:P-384";

namespace {

struct Easy {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
};

struct Transfer {
  Response response;
  const BodySink* body = nullptr;
  const HeadSink* head = nullptr;
  bool head_sent = false;
  bool aborted = false;
  bool follow = false;  // redirects are followed: a 3xx head with a Location is not the last one
  CURL* h = nullptr;
  // Stall check: the time the byte counts last grew.
  std::chrono::milliseconds stall{0};
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  curl_off_t seen = 0;
  bool stalled = false;
};

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& t = *static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  if (down + up != t.seen) {
    t.seen = down + up;
    t.last_byte = now;
    return 0;
  }
  if (now - t.last_byte < t.stall) return 0;
  t.stalled = true;
  return 1;
}

void send_head(Transfer& t) {
  if (t.head_sent) return;
  t.head_sent = true;
  long status = 0;
  curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t len = -1;
  curl_easy_getinfo(t.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  t.response.status = status;
  if (len >= 0) t.response.content_length = static_cast<uint64_t>(len);
  if (t.head && *t.head) (*t.head)(status, t.response.content_length);
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t bytes = size * n;
  send_head(t);
  if (t.body && *t.body) {
    if (!(*t.body)(std::string_view(data, bytes))) {
      t.aborted = true;
      return 0;
    }
  } else {
    t.response.body.append(data, bytes);
  }
  return bytes;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (line == "\r\n" || line == "\n") {
    // The end of a head: the final one goes to the head sink now, before any body byte (a server may send
    // its head and then nothing).
    long status = 0;
    curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &status);
    bool redirect = t.follow && status >= 300 && status <= 399 &&
                    std::any_of(t.response.headers.begin(), t.response.headers.end(), [](const auto& h) {
                      return h.first.size() == 8 && strncasecmp(h.first.c_str(), "location", 8) == 0;
                    });
    if (status >= 200 && !redirect) send_head(t);
    return size * n;
  }
  if (line.starts_with("HTTP/")) {
    t.response.headers.clear();  // a new response after a redirect or 100-continue
    return size * n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
      return std::string(s);
    };
    t.response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * n;
}

}  // namespace

void apply_tls_defaults(void* curl_handle) {
  CURL* h = static_cast<CURL*>(curl_handle);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers);
  curl_easy_setopt(h, CURLOPT_TLS13_CIPHERS, kTls13Suites);
  curl_easy_setopt(h, CURLOPT_SSL_EC_CURVES, kTlsGroups);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
}

std::expected<Response, std::string> perform(const Request& request, BodySink body, HeadSink head) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Easy easy;
  if (!easy.h) return std::unexpected(std::string("could not create an HTTP client"));
  CURL* h = easy.h;
  Transfer t;
  t.body = &body;
  t.head = &head;
  t.h = h;
  t.follow = request.follow_redirects;

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  apply_tls_defaults(h);
  if (!request.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
  const char* protocols = request.https_only ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    // A stall is a time without any byte, not a low average: libcurl calls this at least once a second.
    t.stall = request.stall_timeout;
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  for (const auto& [name, value] : request.headers) {
    easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
  }
  if (easy.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);

  CURLcode rc = curl_easy_perform(h);
  if (t.aborted) return std::unexpected(std::string("aborted"));
  if (t.stalled) return std::unexpected(std::string(kStalled));
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  send_head(t);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective) t.response.effective_url = effective;
  return std::move(t.response);
}

}  // namespace http
