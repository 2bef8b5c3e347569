// Fuzz target: the board's answer to a configurator request, from the shell reply text (inline "D:" or staged
// "S:" form, Base64 and gzip) through the HTTP answer parser to the response written back to the browser.
//
// Input: byte 0 chooses the form, the rest is its content.
//   bit 0 clear: the rest is the board's HTTP answer, packed the way the board script packs it (bit 1: staged
//                in pieces, else inline); byte 1 is the curl exit status.
//   bit 0 set:   the rest is the runner's replies one per line, the first to the script, the others to the
//                piece reads ("!" a runner error, "?" a reply without info).
//   bit 2: a HEAD request; bit 3: a long poll (GET /_blazor).
#include "codec.h"
#include "fuzz_support.h"
#include "text.h"
#include "zel/web_proxy.h"

#include <deque>

namespace wp = zel::web_proxy;

namespace {

constexpr size_t kPiece = 98304;

// The written response: a head of CRLF-ended lines without NUL, then exactly the body it announces.
void check_written(const wp::ProxyResponse& r) {
  std::string out = wp::write_proxy_response(r);
  size_t end = out.find("\r\n\r\n");
  fuzz::check(end != std::string::npos, "the response has a head");
  std::string_view head(out.data(), end + 2);
  for (size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    fuzz::check(c != '\0', "no NUL in the response head");
    if (c == '\r') fuzz::check(i + 1 < head.size() && head[i + 1] == '\n', "no bare CR in the response head");
    if (c == '\n') fuzz::check(i > 0 && head[i - 1] == '\r', "no bare LF in the response head");
  }
  std::string_view rest = std::string_view(out).substr(end + 4);
  if (r.head || r.status == 204 || r.status == 304 || (r.status >= 100 && r.status <= 199))
    fuzz::check(rest.empty(), "no body where none is allowed");
  else
    fuzz::check(rest == r.body && head.find("\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n") !=
                                      std::string_view::npos,
                "the body is written whole after its length");
}

// The board as the runner sees it: the replies still to give, one per request.
struct Board {
  std::deque<std::string> replies;
  size_t calls = 0;
};

asio::awaitable<wp::RunnerResult> board_reply(std::shared_ptr<Board> board, std::string command) {
  fuzz::check(++board->calls < 1000, "a bounded number of board requests");
  // Removing the staging files is not a reply the answer is read from.
  if (command.starts_with("rm -f ")) co_return wp::RunnerResult(std::optional<std::string>(""));
  if (board->replies.empty()) co_return wp::RunnerResult(std::optional<std::string>{});
  std::string line = std::move(board->replies.front());
  board->replies.pop_front();
  if (line == "!") co_return wp::RunnerResult(std::unexpected(std::string("connection lost")));
  if (line == "?") co_return wp::RunnerResult(std::optional<std::string>{});
  co_return wp::RunnerResult(std::optional<std::string>(std::move(line)));
}

asio::awaitable<void> exchange(wp::ProxyShared& shared, const wp::ProxyRequest& request,
                               std::optional<std::expected<wp::ProxyResponse, std::string>>& result) {
  const std::string staging = "/tmp/zel-proxy-0";
  result = co_await wp::board_exchange(shared, request, staging, 80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  std::string_view rest = fuzz::text(data + 1, size - 1);

  std::deque<std::string> replies;
  if (!(mode & 1)) {
    int rc = data[1];
    std::string packed = codec::gzip(rest.substr(1), 1);
    if (mode & 2) {
      replies.push_back("S:" + std::to_string(rc) + ":" + std::to_string(packed.size()));
      for (size_t at = 0; at < packed.size(); at += kPiece) replies.push_back(codec::base64_encode(packed.substr(at, kPiece)));
    } else {
      replies.push_back("D:" + std::to_string(rc) + ":" + codec::base64_encode(packed));
    }
  } else {
    replies = fuzz::lines(rest);
  }

  static asio::io_context io;
  io.restart();
  auto board = std::make_shared<Board>();
  board->replies = std::move(replies);
  wp::ProxyShared shared(io.get_executor(), [board](std::string command) { return board_reply(board, std::move(command)); });
  shared.set_board_host("board.example");

  wp::ProxyRequest request;
  request.method = (mode & 4) ? "HEAD" : "GET";
  request.target = (mode & 8) ? "/_blazor?id=1" : "/index.html";
  request.headers = {{"Host", "127.0.0.1:8080"}};

  std::optional<std::expected<wp::ProxyResponse, std::string>> result;
  asio::co_spawn(io, exchange(shared, request, result), asio::detached);
  io.run();
  fuzz::check(result.has_value(), "the exchange ends");
  if (!*result) {
    fuzz::check(!result->error().empty(), "a failure says why");
    return 0;
  }
  const wp::ProxyResponse& r = **result;
  fuzz::check(r.head == (request.method == "HEAD") || r.retry, "a HEAD answer is marked");
  check_written(r);
  for (const auto& [name, value] : r.headers) {
    if (!text::iequals_ascii(name, "location")) continue;
    (void)wp::classify_window_url(shared, value);
    std::string local = wp::to_local_url(8080, value);
    fuzz::check(local.empty() || local.starts_with("http://127.0.0.1:8080/"), "a local URL stays on the listener");
  }
  return 0;
}
