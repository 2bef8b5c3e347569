// The web configurator proxy: local HTTP listeners on 127.0.0.1 whose requests are carried to the board
// (the connected server) as shell scripts over the server connection, and the configurator windows on them.
#pragma once
#include "commands.h"
#include "host.h"

#include <asio.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::web_proxy {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct ProxyRequest {
  std::string method;
  std::string target;
  Headers headers;
  std::string body;
};

struct ProxyResponse {
  uint16_t status = 200;
  Headers headers;
  std::string body;
  bool head = false;   // answer to a HEAD request: no body is written
  bool retry = false;  // an empty long-poll answer that may be retried
};

// Runs one shell command text on the board: the runner's error text, nullopt when the reply carries an
// error or no usable info, else the reply's info text.
using RunnerResult = std::expected<std::optional<std::string>, std::string>;
using BoardRunner = std::function<asio::awaitable<RunnerResult>(std::string command)>;

// What the proxy needs of the desktop for its windows. Both are awaited: the window calls run on the main
// thread while the caller's coroutine waits without holding its thread.
using WindowResult = std::expected<void, std::string>;
struct WindowOps {
  // Opens a configurator window, or brings an existing one forward (navigate: also load the URL).
  std::function<asio::awaitable<WindowResult>(std::string label, std::string url, std::string title, bool navigate)> open;
  // Shows a URL in the system's browser.
  std::function<asio::awaitable<WindowResult>(std::string url)> open_external;
};

struct ProxyShared {
  ProxyShared(asio::any_io_executor ex, BoardRunner runner);

  std::string board_host() const;
  void set_board_host(std::string host);

  asio::any_io_executor executor;
  BoardRunner runner;
  WindowOps windows;
  // One exchange with the board at a time, for all listeners together, in the order asked.
  asio::experimental::concurrent_channel<void(asio::error_code, bool)> gate;
  mutable std::mutex host_mutex;
  std::string host;
  std::mutex ports_mutex;
  std::map<uint16_t, uint16_t> ports;  // board port -> local port; never removed
  // Each listener's secret (local port -> 64 hex digits of strong random bytes), which only its window holds.
  std::map<uint16_t, std::string> secrets;
  std::chrono::milliseconds long_poll_window{30000};
  // A connection whose request is not read in full within this time is answered 408 and closed.
  std::chrono::milliseconds head_read_timeout{30000};
  // Connections served at once per listener; further ones wait in the listen queue.
  size_t max_connections = 64;
  // Pause after an accept error (out of descriptors, memory) before accepting again.
  std::chrono::milliseconds accept_backoff{250};
};

// Managed state: the one shared proxy record, created on first use and kept for the life of the process.
struct WebProxyState {
  std::mutex mutex;
  std::shared_ptr<ProxyShared> shared;
};

enum class UrlKind { OtherScheme, ForeignHost, BoardPort };
struct WindowUrlClass {
  UrlKind kind = UrlKind::OtherScheme;
  uint16_t board_port = 0;
  bool proxied = false;
};

// ---- listeners and windows ----
std::expected<uint16_t, std::string> ensure_proxy_listener(const std::shared_ptr<ProxyShared>& shared,
                                                           uint16_t board_port);
WindowUrlClass classify_window_url(ProxyShared& shared, const std::string& url);
asio::awaitable<WindowResult> open_configurator_window(std::shared_ptr<ProxyShared> shared, uint16_t board_port,
                                                       std::string url, bool navigate);
// Navigation handler of a configurator window: true allows; false refuses and hands the URL to a task.
bool on_configurator_navigation(const std::shared_ptr<ProxyShared>& shared, const std::string& url);
// New-window handler: the web view's own window is always refused; the URL goes to a task.
void on_configurator_new_window(const std::shared_ptr<ProxyShared>& shared, const std::string& url);
std::string window_label(uint16_t local_port);
std::string window_title(uint16_t board_port);
// Run in each configurator document before its own scripts: hands new-window link clicks to window.open.
extern const char* const kClickInterceptionScript;

// ---- the window's secret ----
// A listener serves only the window that holds its secret: the window's first URL leads through the entry
// (kWindowEntry, the secret, then the board's path), which answers with the secret as a cookie and a redirect to
// that path; every other request must carry the cookie. The board never sees these cookies.
inline constexpr std::string_view kWindowEntry = "/.halvec-window/";
inline constexpr std::string_view kWindowCookiePrefix = "halvec-window-";
std::string window_cookie_name(uint16_t local_port);
std::optional<std::string> window_secret(ProxyShared& shared, uint16_t local_port);
// The entry URL of the listener on local_port for url's path, query and fragment; "" when url does not parse
// or the listener is not known.
std::string window_entry_url(ProxyShared& shared, uint16_t local_port, const std::string& url);
// The answer to a request of the entry path: the cookie and the redirect, or 403 for another secret.
ProxyResponse window_entry_answer(const ProxyRequest& request, uint16_t local_port, std::string_view secret);
// Why a request without the listener's secret in its cookie is refused, or nothing.
std::optional<std::string> secret_refusal(const ProxyRequest& request, uint16_t local_port, std::string_view secret);
// A Cookie header without the windows' own cookies ("" when nothing is left).
std::string without_window_cookies(std::string_view cookie);
// The request target as logged: an entry's secret is left out.
std::string shown_target(std::string_view target);

// ---- one request ----
struct HeadParse {
  ProxyRequest request;  // body empty
  size_t head_size = 0;  // bytes of the head, blank line included
};
// nullopt while the head is incomplete; an error text when it is malformed.
std::expected<std::optional<HeadParse>, std::string> parse_request_head(std::string_view buffer);
// The checks of a complete head, in order; the error answer when the request is refused.
std::optional<ProxyResponse> check_request(const ProxyRequest& request, uint16_t local_port);
std::optional<std::string> find_content_length(const Headers& headers);

// ---- who may send requests ----
// Why a request may not reach the board, or nothing. own_ports are the listeners' local ports: their origins
// (http://127.0.0.1:<port>, http://localhost:<port>) are the program's own pages. Another Origin is refused.
// "Origin: null" is taken when the engine marks the request same-origin (a page that withholds its referrer).
// A request marked cross-site (a sandboxed frame: Origin null or none) is taken only when its Referer is one of
// the own origins; a page of another origin cannot send that.
std::optional<std::string> sender_refusal(const ProxyRequest& request, const std::vector<uint16_t>& own_ports);
ProxyResponse text_error_response(uint16_t status, const std::string& text);
std::string make_staging_name();

// ---- the board script and its answer ----
bool is_long_poll(const ProxyRequest& request);
std::expected<std::string, std::string> build_board_script(const ProxyRequest& request, const std::string& staging,
                                                           uint16_t board_port);
std::optional<std::pair<int32_t, std::string>> parse_int_prefixed(std::string_view text);
std::expected<ProxyResponse, std::string> parse_board_response(std::string_view answer, bool head);
std::string strip_cookie_attributes(const std::string& value);
asio::awaitable<std::expected<ProxyResponse, std::string>> board_exchange(ProxyShared& shared,
                                                                          const ProxyRequest& request,
                                                                          const std::string& staging,
                                                                          uint16_t board_port);

// ---- the response and URLs ----
std::string write_proxy_response(const ProxyResponse& response);
// A Location of the board's answer to the listener on from_local: the board's addresses become the listeners'; one
// of another listener leads through that listener's entry.
std::string rewrite_location_header(const std::shared_ptr<ProxyShared>& shared, const std::string& value,
                                    uint16_t from_local);
// "http://127.0.0.1:{port}" followed by the URL's path, query and fragment; "" when the URL does not parse.
std::string to_local_url(uint16_t local_port, const std::string& url);

}  // namespace zel::web_proxy

namespace zel {
class ZelState;
}

namespace zel::web_proxy {

// The runner over the server connection: run_shell_script on whatever connection ZelState holds now.
BoardRunner zel_runner(std::shared_ptr<ZelState> state);
// Window operations over the desktop (window calls hop to the main thread).
WindowOps host_window_ops(host::Host& host, std::weak_ptr<ProxyShared> shared);
// Page command zel_open_web_configurator.
void register_commands(commands::CommandTable& table);

}  // namespace zel::web_proxy
