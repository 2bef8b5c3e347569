// The configurator proxy over the real server connection: the protocol test server runs every board script
// with /bin/sh, whose curl reaches a loopback web server standing for the board's own.
#include "zel/web_proxy.h"
#include "temp_dir.h"

#include "loopback_http.h"
#include "runtime.h"
#include "zel_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <random>
#include <regex>
#include <set>
#include <thread>

using namespace zel::web_proxy;
using testing_support::HttpConn;
using testing_support::HttpRequest;
using testing_support::LoopbackHttp;
using zel_test::Program;
using zel_test::ZelServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A proxy from the environment would carry the board's curl away from loopback: point one at a closed loopback
// port before any thread starts, so a shell that kept it fails every request here.
const bool kProxyInEnvironment = [] {
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  return true;
}();

struct TempDir : testing_support::TempDir {
  TempDir() : testing_support::TempDir("web_proxy_board") {}
};

// The server with a real shell, the board's web server, the program connected to the server and one proxy
// listener for the web server's port. Members end in reverse order: the program before the servers.
struct Board {
  TempDir dir;
  ZelServer srv;
  LoopbackHttp web;
  Program prog;
  std::shared_ptr<ProxyShared> shared;
  uint16_t local = 0;

  Board() { srv.use_real_shell(dir.path / "server"); }
  // Call after changing srv.shell_answer, if at all.
  bool start() {
    prog.state->limits.request = 30s;  // a guard only: board scripts here take a second or two
    if (!prog.connect(srv.server.port())) return false;
    shared = std::make_shared<ProxyShared>(runtime::io().get_executor(), zel_runner(prog.state));
    auto l = ensure_proxy_listener(shared, web.port());
    if (!l) return false;
    local = *l;
    return true;
  }
  // The window's cookie, as name=secret.
  std::string pass() const { return window_cookie_name(local) + "=" + window_secret(*shared, local).value(); }
  // The head lines every request of the window carries.
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(local) + "\r\n"; }
  std::string window() const { return host() + "Cookie: " + pass() + "\r\n"; }
};

// The browser's side: one request on its own connection.
class Browser {
 public:
  // Connects and sends the request; half_close also ends the browser's sending side.
  Browser(uint16_t port, const std::string& request, bool half_close = false) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket_, asio::buffer(request));
    if (half_close) socket_.shutdown(asio::ip::tcp::socket::shutdown_send);
  }
  // The whole answer, up to the proxy's close.
  std::string answer() {
    std::string out;
    asio::error_code ec;
    char buf[65536];
    while (true) {
      size_t n = socket_.read_some(asio::buffer(buf), ec);
      if (ec) break;
      out.append(buf, n);
    }
    return out;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

struct Answer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers)
      if (k == name) out.push_back(v);
    return out;
  }
};

Answer parse_answer(const std::string& raw) {
  Answer a;
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.size() < 12) return a;
  a.status = std::stoi(raw.substr(9, 3));
  size_t pos = raw.find("\r\n") + 2;
  while (pos < end + 2) {
    size_t e = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, e - pos);
    size_t colon = line.find(':');
    a.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    pos = e + 2;
  }
  a.body = raw.substr(end + 4);
  return a;
}

std::string noise(size_t n, uint32_t seed) {
  std::mt19937 random(seed);  // incompressible: gzip leaves it as large as it is
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// Staging files of this process in the board's /tmp (their names carry the pid).
std::vector<std::string> own_staging_files() {
  std::string prefix = ".zpx." + std::to_string(::getpid()) + ".";
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator("/tmp"))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().string());
  return out;
}

// The staging name each board line works on ("" for none).
std::string staging_of(const std::string& line) {
  static const std::regex name(R"(/tmp/\.zpx\.\d+\.\d+\.\d+\.[0-9a-f]{16})");
  std::smatch m;
  return std::regex_search(line, m, name) ? m.str() : std::string();
}

}  // namespace

TEST(WebProxyBoard, LongPollsAreRetriedWhileTheBrowserWaitsWithinItsWindow) {
  Board b;
  ASSERT_TRUE(b.start());
  std::promise<void> release;  // held board answers wait for this (or a guard's time) and go nowhere
  std::shared_future<void> released = release.get_future().share();
  struct Case {
    std::string name, method, target;
    int held;                          // board requests held past the script's limit first (-1: every one)
    std::chrono::milliseconds delay;   // how long the board takes over the request it answers
    std::chrono::milliseconds window;  // how long the proxy keeps retrying
    bool half_close;                   // the browser ends its sending side after the request
    int status;
    std::string body;
    int board_requests;
  };
  const Case cases[] = {
      {"retried until the board answers", "GET", "/app/_blazor?id=7", 2, 0ms, 60s, false, 200, "news 3", 3},
      {"past its window the answer is empty", "GET", "/app/_blazor?id=8", -1, 0ms, 0ms, false, 200, "", 1},
      {"a browser that has left gets no retry", "GET", "/app/_blazor?id=9", -1, 0ms, 60s, true, 200, "", 1},
      {"a page is not a long poll and may take longer", "GET", "/app/page", 0, 1500ms, 60s, false, 200, "news 1", 1},
      {"a POST to the long-poll path is no long poll", "POST", "/app/_blazor", 0, 1500ms, 60s, false, 200, "news 1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seen = std::make_shared<std::vector<std::string>>();
    auto mu = std::make_shared<std::mutex>();
    std::string path = c.target.substr(0, c.target.find('?'));
    b.web.route(path, [=, &c](const HttpRequest& r, HttpConn& conn) {
      size_t n;
      {
        std::lock_guard lock(*mu);
        seen->push_back(r.method + " " + r.target);
        n = seen->size();
      }
      if (c.held < 0 || static_cast<int>(n) <= c.held) {
        released.wait_for(20s);
        return;
      }
      std::this_thread::sleep_for(c.delay);
      conn.respond(200, "news " + std::to_string(n));
    });
    b.shared->long_poll_window = c.window;
    Browser browser(b.local, c.method + " " + c.target + " HTTP/1.1\r\n" + b.window() + "\r\n", c.half_close);
    std::string raw = browser.answer();
    Answer a = parse_answer(raw);
    EXPECT_EQ(a.status, c.status) << raw;
    EXPECT_EQ(a.body, c.body);
    if (c.body.empty()) {
      EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    std::lock_guard lock(*mu);
    EXPECT_EQ(seen->size(), static_cast<size_t>(c.board_requests));
    for (const auto& s : *seen) EXPECT_EQ(s, c.method + " " + c.target);  // every retry asks the same
  }
  release.set_value();
}

TEST(WebProxyBoard, TwoBrowsersAtOnceTakeTurnsOnTheBoardAndGetTheirOwnAnswers) {
  Board b;
  ASSERT_TRUE(b.start());
  const std::string body_a = noise(200 * 1024, 1), body_b = noise(150 * 1024, 2);  // both staged on the board
  struct Visit {
    std::string target;
    std::chrono::steady_clock::time_point start, end;
  };
  std::mutex mu;
  std::vector<Visit> visits;
  std::promise<void> a_started, b_sent;
  std::shared_future<void> b_waiting = b_sent.get_future().share();
  auto record = [&](const HttpRequest& r, HttpConn& conn, const std::string& body, bool first) {
    auto start = std::chrono::steady_clock::now();
    if (first) {
      a_started.set_value();
      b_waiting.wait_for(20s);
      std::this_thread::sleep_for(100ms);  // lets the proxy take the second request in while this one runs
    }
    conn.respond(200, body, "application/octet-stream");
    std::lock_guard lock(mu);
    visits.push_back({r.target, start, std::chrono::steady_clock::now()});
  };
  b.web.route("/a", [&](const HttpRequest& r, HttpConn& conn) { record(r, conn, body_a, true); });
  b.web.route("/b", [&](const HttpRequest& r, HttpConn& conn) { record(r, conn, body_b, false); });

  auto first = std::async(std::launch::async, [&] {
    Browser a(b.local, "GET /a HTTP/1.1\r\n" + b.window() + "\r\n");
    return a.answer();
  });
  ASSERT_EQ(a_started.get_future().wait_for(20s), std::future_status::ready);
  Browser second(b.local, "GET /b HTTP/1.1\r\n" + b.window() + "\r\n");
  b_sent.set_value();
  Answer answer_b = parse_answer(second.answer());
  Answer answer_a = parse_answer(first.get());
  EXPECT_EQ(answer_a.status, 200);
  EXPECT_EQ(answer_b.status, 200);
  EXPECT_TRUE(answer_a.body == body_a) << answer_a.body.size();
  EXPECT_TRUE(answer_b.body == body_b) << answer_b.body.size();

  // The board served one request at a time, in the order the browsers asked.
  std::lock_guard lock(mu);
  ASSERT_EQ(visits.size(), 2u);
  std::sort(visits.begin(), visits.end(), [](const Visit& x, const Visit& y) { return x.start < y.start; });
  EXPECT_EQ(visits[0].target, "/a");
  EXPECT_EQ(visits[1].target, "/b");
  EXPECT_LE(visits[0].end, visits[1].start);
  // Each exchange (script, staged pieces, clean-up) ran on the board whole, before the other began.
  std::vector<std::string> order;
  for (const auto& line : b.srv.shell_lines()) {
    std::string s = staging_of(line);
    if (s.empty()) continue;  // not the proxy's
    if (order.empty() || order.back() != s) order.push_back(s);
  }
  ASSERT_EQ(order.size(), 2u) << "exchanges interleaved on the board";
  EXPECT_NE(order[0], order[1]);
}

TEST(WebProxyBoard, LargeAnswersAreStagedOnTheBoardAndArriveByteExact) {
  Board b;
  std::mutex mu;
  std::vector<fs::perms> staged_modes;  // of each staging file when its first piece is read
  auto real = b.srv.shell_answer;
  b.srv.shell_answer = [&, real](const std::string& line) {
    if (line.starts_with("dd if=") && line.find(" skip=0 ") != std::string::npos) {
      std::string file = line.substr(6, line.find(" ", 6) - 6);
      std::error_code ec;
      auto st = fs::status(file, ec);
      std::lock_guard lock(mu);
      staged_modes.push_back(ec ? fs::perms::unknown : st.permissions() & fs::perms::all);
    }
    return real(line);
  };
  ASSERT_TRUE(b.start());
  ASSERT_TRUE(own_staging_files().empty());
  struct Sweep {  // what a failing run leaves behind does not stay in /tmp
    ~Sweep() {
      for (const auto& f : own_staging_files()) fs::remove(f);
    }
  } sweep;
  struct Case {
    std::string name;
    std::string body;
    size_t pieces;  // staged pieces read back (0: the answer came inline)
  };
  std::string every_byte;
  for (int i = 0; i < 4096; ++i) every_byte += static_cast<char>(i % 256);
  const Case cases[] = {
      {"a compressible answer comes inline", std::string(300 * 1024, 'x') + every_byte, 0},
      {"64 KiB of noise comes inline", noise(64 * 1024, 3), 0},
      {"200 KiB of noise is staged", noise(200 * 1024, 4), 3},
      {"a last piece cut short", noise(3 * 98304 + 17, 5) + every_byte, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.web.route("/blob", [&c](const HttpRequest&, HttpConn& conn) { conn.respond(200, c.body, "application/octet-stream"); });
    size_t lines_before = b.srv.shell_lines().size();
    std::string raw = Browser(b.local, "GET /blob HTTP/1.1\r\n" + b.window() + "\r\n").answer();
    Answer a = parse_answer(raw);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.all("Content-Length"), std::vector<std::string>{std::to_string(c.body.size())});
    EXPECT_EQ(a.all("Content-Type"), std::vector<std::string>{"application/octet-stream"});
    EXPECT_EQ(a.body.size(), c.body.size());
    EXPECT_TRUE(a.body == c.body) << "the body differs";

    auto lines = b.srv.shell_lines();
    std::vector<std::string> mine(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end());
    size_t pieces = std::count_if(mine.begin(), mine.end(), [](const std::string& l) { return l.starts_with("dd if="); });
    EXPECT_EQ(pieces, c.pieces);
    if (c.pieces > 0) {
      ASSERT_FALSE(mine.empty());
      std::string staging = staging_of(mine.front());
      EXPECT_EQ(mine.back(), "rm -f " + staging + ".gz " + staging + ".in");
    }
    EXPECT_EQ(own_staging_files(), std::vector<std::string>{}) << "staging files left on the board";
  }
  std::lock_guard lock(mu);
  ASSERT_EQ(staged_modes.size(), 2u);
  for (auto m : staged_modes) EXPECT_EQ(m, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WebProxyBoard, CookiesTravelBothWays) {
  Board b;
  ASSERT_TRUE(b.start());
  struct Case {
    std::string name;
    std::vector<std::string> set_cookies;  // as the board sends them
    std::vector<std::string> seen;         // as the browser gets them
    std::string cookie;                    // the browser's Cookie header ("" for none)
  };
  const Case cases[] = {
      {"a session cookie is kept as it is", {"sid=1; Path=/; HttpOnly"}, {"sid=1; Path=/; HttpOnly"}, "sid=1"},
      {"the board's domain and Secure are dropped for the local listener",
       {"sid=2; Domain=board.local; Secure; Path=/", "tok=a=b;secure"},
       {"sid=2; Path=/", "tok=a=b"},
       "sid=2; tok=a=b"},
      {"other attributes stay", {"theme=dark; SameSite=Lax; Max-Age=60"}, {"theme=dark; SameSite=Lax; Max-Age=60"},
       "theme=dark; q='x\"$(id)`id`;\\'"},
      {"no cookie either way", {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = std::make_shared<std::vector<std::string>>();
    b.web.route("/login", [&c, got](const HttpRequest& r, HttpConn& conn) {
      std::vector<std::pair<std::string, std::string>> extra;
      for (const auto& s : c.set_cookies) extra.emplace_back("Set-Cookie", s);
      for (const auto& [k, v] : r.headers)
        if (k == "Cookie") got->push_back(v);
      conn.respond(200, "welcome", "text/html", extra);
    });
    // The window's own cookie goes with the board's but never reaches the board.
    std::string extra = "Cookie: " + b.pass() + (c.cookie.empty() ? "" : "; " + c.cookie) + "\r\n";
    Answer a = parse_answer(Browser(b.local, "GET /login HTTP/1.1\r\n" + b.host() + extra + "\r\n").answer());
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "welcome");
    EXPECT_EQ(a.all("Set-Cookie"), c.seen);
    EXPECT_EQ(*got, c.cookie.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.cookie});
  }
}
