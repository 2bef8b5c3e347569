// Network waits hold only their own caller: while four downloads crawl at one byte a second from a loopback
// server, a web request, a discovery run and a background save each answer within their own time.
#include "discover.h"
#include "loopback_http.h"
#include "misc.h"
#include "project_file.h"
#include "runtime.h"
#include "state.h"
#include "temp_roots.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::HttpConn;
using testing_support::HttpRequest;
using testing_support::LoopbackHttp;

namespace {

// Drops progress and device messages, since the test judges only the final answers.
struct Quiet : host::Channel {
  void send(const json&) override {}
};

// A discovery answer on a loopback UDP port, for as long as it lives.
class Answerer {
 public:
  // Binds to port 0 so the system picks a free port, then reads the number back with getsockname.
  // The thread starts last, when the socket is ready for it to use.
  Answerer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // A receive gives up after 20 ms, so the thread looks at the stop flag regularly. Without the
    // timeout the join in the destructor could wait forever.
    timeval tv{0, 20000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] {
      const std::string answer = "zel-kore-wa-desu|Box|SN1|Lab";
      char buf[512];
      while (!stop_) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        // A timeout returns -1 and just starts another round. The reply goes back to whichever
        // address sent the datagram.
        if (::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n) > 0)
          ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
      }
    });
  }
  // The order matters: the thread must have ended before its socket is closed.
  ~Answerer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Lets the system choose a loopback port, then closes the socket so the code under test can bind
// that port itself.
uint16_t free_udp_port() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

}  // namespace

TEST(NetworkWaits, SlowDownloadsHoldNoOtherCommand) {
  runtime::start(4);
  // Declared before the server, and so destroyed after it, because the request handler keeps
  // references to both.
  std::atomic<bool> done{false};
  std::atomic<int> crawling{0};
  LoopbackHttp web;
  // One byte a second until the test ends.
  web.route("/slow", [&](const HttpRequest&, HttpConn& c) {
    // At one byte a second the promised 1000 bytes would take over 16 minutes, so no download can
    // complete during the test.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
    ++crawling;
    // Twenty ticks of 50 ms make one second between bytes, while the done flag is still seen
    // within about 50 ms. A failed write ends the handler too.
    for (int tick = 0; !done; ++tick) {
      if (tick % 20 == 0 && !c.write("x")) return;
      std::this_thread::sleep_for(50ms);
    }
  });
  web.route("/quick", [](const HttpRequest&, HttpConn& c) { c.respond(200, "quick"); });
  Answerer board;

  test_support::TempRoots t;
  States states;
  states.manage(std::make_shared<paths::Roots>(t.roots));
  misc::WebSettings web_settings;
  // Longer than all the waits below together, 10 s for the crawl to begin plus three guards of 10
  // s, so the timeout cannot end a download early.
  web_settings.download_timeout = 120s;
  states.manage(std::make_shared<misc::WebSettings>(web_settings));
  discover::Config discovery;
  // Keeps the UDP traffic on loopback. Only the multicast port has an answerer; the broadcast port
  // is one that was just found free.
  discovery.listen_address = "127.0.0.1";
  discovery.listen_port = free_udp_port();
  discovery.multicast_group = "127.0.0.1";
  discovery.multicast_port = board.port();
  discovery.multicast_interface = "127.0.0.1";
  discovery.broadcast_address = "127.0.0.1";
  discovery.broadcast_port = free_udp_port();
  discovery.registry_url = "";
  states.manage(std::make_shared<discover::Config>(discovery));
  commands::CommandTable table;
  misc::register_commands(table);
  discover::register_commands(table);
  project_file::register_commands(table);

  // Starts a command and returns at once with a future for its result. The promise is shared with
  // the callback because the answer may come long after this lambda has returned. The invocation
  // holds a plain pointer to the states, which must outlive the call.
  auto start = [&](const std::string& name, json args) {
    auto p = std::make_shared<std::promise<commands::Result>>();
    commands::Invocation inv;
    inv.name = name;
    inv.args = std::move(args);
    inv.states = &states;
    inv.make_channel = [](const json&) { return std::make_shared<Quiet>(); };
    EXPECT_TRUE(table.invoke(std::move(inv), [p](commands::Result r) { p->set_value(std::move(r)); }));
    return p->get_future();
  };
  std::vector<std::future<commands::Result>> downloads;
  for (int i = 0; i < 4; ++i)
    downloads.push_back(start("download_file", {{"url", web.url("/slow")},
                                                {"dest", "slow" + std::to_string(i) + ".bin"},
                                                {"onProgress", {{"__channel__", i}}}}));
  // However the test ends, the crawl stops and the downloads end before what they use goes.
  struct End {
    // Declared after everything the downloads use, so its destructor runs first, even when an
    // ASSERT leaves the test early. The flag must be set before the wait, or the handlers would go
    // on crawling. The wait is bounded so that a stuck download cannot hang the test run.
    std::atomic<bool>& done;
    std::vector<std::future<commands::Result>>& downloads;
    ~End() {
      done = true;
      for (auto& d : downloads) d.wait_for(30s);
    }
  } end{done, downloads};
  auto all_crawling = std::chrono::steady_clock::now() + 10s;
  while (crawling < 4 && std::chrono::steady_clock::now() < all_crawling) std::this_thread::sleep_for(10ms);
  // Without all four crawling, quick answers below would prove nothing.
  ASSERT_EQ(crawling.load(), 4);

  // Each answers within its own time while the downloads still crawl (the limits are only guards).
  struct Case {
    const char* name;
    json args;
    std::chrono::seconds guard;
  };
  const Case cases[] = {
      {"web_get", {{"url", web.url("/quick")}}, 10s},
      {"zel_discover", {{"timeoutMs", 200}, {"onDevice", {{"__channel__", 9}}}}, 10s},
      {"save_project_async", {{"json", R"({"c":1})"}, {"projectPath", (t.base / "p.zel").string()}}, 10s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = start(c.name, c.args);
    // Checked before get(), which would block without limit on an answer that never comes.
    ASSERT_EQ(answer.wait_for(c.guard), std::future_status::ready) << "held behind the slow downloads";
    auto r = answer.get();
    // The streamed error is evaluated only when the check fails, so it is not read from a
    // successful result.
    EXPECT_TRUE(r.has_value()) << r.error();
  }
  // A zero wait only asks whether the result is there. Timeout means the load lasted through all
  // the cases above.
  for (auto& d : downloads) EXPECT_EQ(d.wait_for(0s), std::future_status::timeout) << "a slow download ended early";
}
