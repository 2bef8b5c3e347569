// HTTP client calls over libcurl with the program's TLS defaults (one easy handle per call).
#pragma once
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct Request {
  std::string method = "GET";  // GET, POST, HEAD
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;            // sent with POST
  std::chrono::milliseconds connect_timeout{20000};
  std::chrono::milliseconds total_timeout{20000};  // 0 means none
  // Abort with kStalled when no byte arrived or left for this long (0: no stall check).
  std::chrono::milliseconds stall_timeout{0};
  bool follow_redirects = true;
  bool https_only = false;     // refuse plain http, redirects included
  // Extra trust anchor (PEM file) for tests against a local TLS server; empty: the system's store only.
  std::string ca_file;
};

struct Response {
  long status = 0;
  std::string body;            // empty when a body callback was given
  std::string effective_url;
  std::optional<uint64_t> content_length;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Called with each piece of the body; return false to abort the transfer (the call then fails with "aborted").
using BodySink = std::function<bool(std::string_view chunk)>;
// Called once the response head is in, with the status and the announced length.
using HeadSink = std::function<void(long status, std::optional<uint64_t> length)>;

// The error of a transfer that moved no byte for its stall time.
inline constexpr std::string_view kStalled = "transfer stalled";

// Performs the request. Transport failures answer curl's text ("Timeout was reached", ...); a status of
// 400 to 599 is not an error here: callers judge the status.
std::expected<Response, std::string> perform(const Request& request, BodySink body = {}, HeadSink head = {});

// The same, waiting on the asynchronous runtime instead of a thread: every transfer of the process is driven by one
// libcurl multi handle whose sockets and timer are watched by the runtime, so a slow server holds only its own
// caller. The sinks run on the runtime (one transfer's callbacks at a time); cancelling the awaiting coroutine ends
// the transfer with "aborted".
asio::awaitable<std::expected<Response, std::string>> perform_async(Request request, BodySink body = {},
                                                                  HeadSink head = {});

// The TLS defaults every call uses: TLS 1.2 and later, the nine suites (TLS 1.3 AES-256-GCM, AES-128-GCM,
// ChaCha20-Poly1305; TLS 1.2 ECDHE ECDSA and RSA with the same ciphers), groups X25519, P-256, P-384,
// peer and host verification on. Takes a CURL* handle.
void apply_tls_defaults(void* curl_handle);

// The cipher and group lists as OpenSSL names (for servers in tests, and for checks).
extern const char* const kTls12Ciphers;
extern const char* const kTls13Suites;
extern const char* const kTlsGroups;

}  // namespace http
