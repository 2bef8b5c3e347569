#include "discover.h"

#include "commands.h"
#include "fake_channel.h"
#include "runtime.h"
#include "tls_fixture.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

using discover::Config;
using discover::DiscoveredDevice;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

int udp_socket(const char* address, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &sa.sin_addr);
  sa.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t local_port(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// A free UDP port on 127.0.0.1 (bound, read, released).
uint16_t free_udp_port() {
  int fd = udp_socket("127.0.0.1", 0);
  uint16_t p = local_port(fd);
  ::close(fd);
  return p;
}

// A server stand-in on 127.0.0.1: answers every probe it gets with the given datagrams, and counts probes.
class Responder {
 public:
  explicit Responder(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = udp_socket("127.0.0.1", 0);
    timeval tv{0, 20000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    thread_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        if (std::string_view(buf, static_cast<size_t>(n)) == "zel-wa-doko-desu-ka") ++probes_;
        for (const auto& a : answers_)
          ::sendto(fd_, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    });
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return local_port(fd_); }
  int probes() const { return probes_; }

 private:
  std::vector<std::string> answers_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> probes_{0};
  std::thread thread_;
};

// Discovery pointed at loopback only: no multicast group, no broadcast address, no registry.
Config loopback_config(uint16_t multicast_port, uint16_t broadcast_port) {
  Config c;
  c.listen_address = "127.0.0.1";
  c.listen_port = free_udp_port();
  c.multicast_group = "127.0.0.1";
  c.multicast_port = multicast_port;
  c.multicast_interface = "127.0.0.1";
  c.broadcast_address = "127.0.0.1";
  c.broadcast_port = broadcast_port;
  c.receive_timeout = 20ms;
  c.broadcast_period = 100ms;
  c.registry_url = "";
  c.connect_timeout = 500ms;
  return c;
}

struct CallResult {
  commands::Result result;
  std::vector<std::string> messages;
};

CallResult call_discover(const Config& config, json timeout) {
  runtime::start(4);
  commands::CommandTable table;
  discover::register_commands(table);
  States states;
  states.manage(std::make_shared<Config>(config));
  auto channel = std::make_shared<test_support::RecordingChannel>();
  commands::Invocation inv;
  inv.name = "zel_discover";
  inv.args = json::object({{"onDevice", json::object({{"__channel__", 1}})}});
  if (!timeout.is_null()) inv.args["timeoutMs"] = timeout;
  inv.states = &states;
  inv.make_channel = [channel](const json&) { return channel; };
  std::promise<commands::Result> done;
  EXPECT_TRUE(table.invoke(std::move(inv), [&](commands::Result r) { done.set_value(std::move(r)); }));
  auto r = done.get_future().get();
  return {std::move(r), channel->messages()};
}

std::string message(const DiscoveredDevice& d) { return discover::device_message(d).dump(); }

}  // namespace

TEST(DiscoveryAnswer, ParsesTheAnswerShapes) {
  const std::string m = "zel-kore-wa-desu";
  struct Case {
    const char* name;
    std::string text;
    std::optional<DiscoveredDevice> want;
  };
  const Case cases[] = {
      {"marker alone", m, DiscoveredDevice{"10.0.0.5", "?", "?", "?", m}},
      {"empty serial and name", m + "|A||", DiscoveredDevice{"10.0.0.5", "A", "", "", m + "|A||"}},
      {"name keeps further bars", m + "|A|B|C|D", DiscoveredDevice{"10.0.0.5", "A", "B", "C|D", m + "|A|B|C|D"}},
      {"white space around", "  " + m + "|A|B|C\r\n", DiscoveredDevice{"10.0.0.5", "A", "B", "C", m + "|A|B|C"}},
      {"unicode white space", "\u3000\u00a0" + m + "|A|B|C\u2029",
       DiscoveredDevice{"10.0.0.5", "A", "B", "C", m + "|A|B|C"}},
      {"only the first 16 bytes count", m + "X|A|B|C", DiscoveredDevice{"10.0.0.5", "A", "B", "C", m + "X|A|B|C"}},
      {"type only", m + "|T", DiscoveredDevice{"10.0.0.5", "T", "?", "?", m + "|T"}},
      {"our own probe", "zel-wa-doko-desu-ka", std::nullopt},
      {"shorter than the marker", "zel-kore-wa", std::nullopt},
      {"marker not at the start", "x" + m + "|A|B|C", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = discover::parse_discovery_answer("10.0.0.5", c.text);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(DiscoveryAnswer, MessageHasTheKeysInOrderAndCompact) {
  DiscoveredDevice d{"1.2.3.4", "T", "S", "Näme \"x\"", "raw"};
  EXPECT_EQ(message(d), R"({"ip":"1.2.3.4","type":"T","serial":"S","name":"Näme \"x\"","raw":"raw"})");
}

TEST(DiscoveryProbe, AServerAnsweringBothProbesIsReportedOnce) {
  Responder multicast({"zel-kore-wa-desu|Box|SER1|Hall"});
  Responder broadcast({"zel-kore-wa-desu|Box|SER1|Hall"});
  Config c = loopback_config(multicast.port(), broadcast.port());
  auto r = call_discover(c, json(400));
  ASSERT_TRUE(r.result.has_value()) << r.result.error();
  EXPECT_EQ(r.result.value(), json(nullptr));
  EXPECT_EQ(multicast.probes(), 1);
  EXPECT_GE(broadcast.probes(), 2);  // at about 0, 100, 200, 300 ms
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], message({"127.0.0.1", "Box", "SER1", "Hall", "zel-kore-wa-desu|Box|SER1|Hall"}));
}

TEST(DiscoveryProbe, AnOversizeDatagramIsAReceiveErrorNotADevice) {
  // Cut to the 2048-byte buffer this would read as a valid answer.
  Responder multicast({"zel-kore-wa-desu|Big|S|" + std::string(3000, 'n'), "not an answer"});
  Config c = loopback_config(multicast.port(), free_udp_port());
  auto r = call_discover(c, json(200));
  ASSERT_TRUE(r.result.has_value()) << r.result.error();
  EXPECT_TRUE(r.messages.empty()) << r.messages[0];
}

TEST(DiscoveryProbe, WindowZeroSendsTheOneProbeAndReadsNothing) {
  Responder multicast({"zel-kore-wa-desu|Box|SER1|Hall"});
  Responder broadcast({"zel-kore-wa-desu|Box|SER1|Hall"});
  Config c = loopback_config(multicast.port(), broadcast.port());
  auto r = call_discover(c, json(0));
  ASSERT_TRUE(r.result.has_value()) << r.result.error();
  EXPECT_TRUE(r.messages.empty());
  for (int i = 0; i < 100 && multicast.probes() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(multicast.probes(), 1);
  EXPECT_EQ(broadcast.probes(), 0);
}

TEST(DiscoveryProbe, APortAlreadyBoundRejectsTheCall) {
  Config c = loopback_config(free_udp_port(), free_udp_port());
  int holder = udp_socket("127.0.0.1", c.listen_port);
  ASSERT_GE(holder, 0);
  auto r = call_discover(c, json(100));
  ::close(holder);
  ASSERT_FALSE(r.result.has_value());
  EXPECT_TRUE(r.result.error().starts_with(fmt::format("discover: bind {}: ", c.listen_port))) << r.result.error();
}

TEST(DiscoveryProbe, BadArgumentsAreRefused) {
  Config c = loopback_config(free_udp_port(), free_udp_port());
  auto r = call_discover(c, json("soon"));
  ASSERT_FALSE(r.result.has_value());
  EXPECT_TRUE(r.result.error().starts_with("invalid args `timeoutMs` for command `zel_discover`")) << r.result.error();
}

TEST(DiscoveryConfig, OverridesAreStrict) {
  auto ok = Config::from_json(json::parse(R"({"multicast_group":"127.0.0.1","listen_port":1234,"connect_timeout_ms":5})"));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->multicast_group, "127.0.0.1");
  EXPECT_EQ(ok->listen_port, 1234);
  EXPECT_EQ(ok->connect_timeout, 5ms);
  EXPECT_EQ(ok->broadcast_address, "255.255.255.255");  // untouched defaults stay
  for (const char* bad : {R"({"multicast_grup":"127.0.0.1"})", R"({"listen_port":70000})", R"({"registry_url":3})", "[]"})
    EXPECT_FALSE(Config::from_json(json::parse(bad)).has_value()) << bad;
}

// ---- the registry ----

TEST(DiscoveryRegistry, AnswerIsReadStrictly) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> ips;  // when readable
    std::string error_part;        // when not
  };
  const Case cases[] = {
      {"empty object", "{}", {}, ""},
      {"entries with extra keys", R"({"devices":[{"ip":"a","license":"L","x":1}],"more":true})", {"a"}, ""},
      {"same ip twice stays twice", R"({"devices":[{"ip":"a","license":"1"},{"ip":"a","license":"2"}]})", {"a", "a"}, ""},
      {"missing license", R"({"devices":[{"ip":"a"}]})", {}, "missing field `license`"},
      {"duplicate key in an entry", R"({"devices":[{"ip":"a","ip":"b","license":"L"}]})", {}, "duplicate field `ip`"},
      {"duplicate devices", R"({"devices":[],"devices":[]})", {}, "duplicate field `devices`"},
      {"license not a string", R"({"devices":[{"ip":"a","license":5}]})", {}, "invalid type"},
      {"devices not an array", R"({"devices":{}})", {}, "invalid type"},
      {"devices null", R"({"devices":null})", {}, "invalid type"},
      {"top-level array", "[]", {}, "invalid type"},
      {"not JSON", "<html>", {}, "parse: "},
  };
  for (const auto& c : cases) {
    auto r = discover::parse_registry_answer(c.body);
    if (c.error_part.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
      std::vector<std::string> ips;
      for (const auto& e : *r) ips.push_back(e.ip);
      EXPECT_EQ(ips, c.ips) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_TRUE(r.error().starts_with("parse: ")) << c.name << ": " << r.error();
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.name << ": " << r.error();
    }
  }
}

namespace {

// A TCP listener that accepts and closes, standing in for a server's port.
class TcpListener {
 public:
  TcpListener(const char* address, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    sa.sin_port = htons(port);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd_, 16) == 0;
  }
  ~TcpListener() { ::close(fd_); }
  bool ok() const { return ok_; }
  uint16_t port() const { return local_port(fd_); }

 private:
  int fd_;
  bool ok_ = false;
};

struct RegistryFixture {
  std::unique_ptr<test_support::TestCa> ca = test_support::TestCa::make();
  std::string body;
  int status = 200;
  test_support::HttpServer server{[this](test_support::Connection& c) {
                                    path = c.path();
                                    c.write(test_support::http_response(status, body));
                                  },
                                  ca->cert_file, ca->key_file};
  std::string path;
};

}  // namespace

TEST(DiscoveryRegistry, ConfirmedEntriesAreStreamedAfterTheSearchAndUdpFieldsWin) {
  Responder multicast({"zel-kore-wa-desu|Box|UDPSERIAL|Hall"});
  TcpListener up("127.0.0.2", 0);
  ASSERT_TRUE(up.ok());
  TcpListener same_port_on_one("127.0.0.1", up.port());  // 127.0.0.1 found by UDP too
  RegistryFixture reg;
  reg.body = json::object({{"devices", json::array({
                                           json::object({{"ip", "127.0.0.1"}, {"license", "CLOUD1"}}),
                                           json::object({{"ip", "127.0.0.2"}, {"license", "S1"}}),
                                           json::object({{"ip", "127.0.0.2"}, {"license", "S2"}}),
                                           json::object({{"ip", "127.0.0.3"}, {"license", "DOWN"}}),
                                       })}})
                 .dump();
  Config c = loopback_config(multicast.port(), free_udp_port());
  c.registry_url = reg.server.base_url() + "/zellocalip-json.php";
  c.registry_ca_file = reg.ca->ca_file;
  c.server_port = up.port();
  auto r = call_discover(c, json(300));
  ASSERT_TRUE(r.result.has_value()) << r.result.error();
  EXPECT_EQ(reg.path, "/zellocalip-json.php");
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0], message({"127.0.0.1", "Box", "UDPSERIAL", "Hall", "zel-kore-wa-desu|Box|UDPSERIAL|Hall"}));
  auto second = json::parse(r.messages[1]);
  EXPECT_EQ(second["ip"], "127.0.0.2");
  EXPECT_EQ(second["type"], "?");
  EXPECT_EQ(second["name"], "?");
  EXPECT_TRUE(second["serial"] == "S1" || second["serial"] == "S2");
  EXPECT_EQ(second["raw"], "zel-kore-wa-desu|?|" + second["serial"].get<std::string>() + "|?");
}

TEST(DiscoveryRegistry, RegistryFailuresLeaveTheResultAlone) {
  TcpListener up("127.0.0.2", 0);
  struct Case {
    const char* name;
    std::string body;
    int status;
    bool trusted;
  };
  const Case cases[] = {
      {"answer {}", "{}", 200, true},
      {"missing license", R"({"devices":[{"ip":"127.0.0.2"}]})", 200, true},
      {"server error", R"({"devices":[{"ip":"127.0.0.2","license":"x"}]})", 500, true},
      {"untrusted certificate", R"({"devices":[{"ip":"127.0.0.2","license":"x"}]})", 200, false},
  };
  for (const auto& k : cases) {
    RegistryFixture reg;
    reg.body = k.body;
    reg.status = k.status;
    Config c = loopback_config(free_udp_port(), free_udp_port());
    c.registry_url = reg.server.base_url() + "/zellocalip-json.php";
    if (k.trusted) c.registry_ca_file = reg.ca->ca_file;
    c.server_port = up.port();
    auto r = call_discover(c, json(0));
    ASSERT_TRUE(r.result.has_value()) << k.name << ": " << r.result.error();
    EXPECT_TRUE(r.messages.empty()) << k.name;
  }
}

TEST(DiscoveryRegistry, UnreachableRegistryAndBoundPortStillStreamNothingBroken) {
  TcpListener up("127.0.0.2", 0);
  RegistryFixture reg;
  reg.body = R"({"devices":[{"ip":"127.0.0.2","license":"S1"}]})";
  Config c = loopback_config(free_udp_port(), free_udp_port());
  c.registry_url = reg.server.base_url() + "/zellocalip-json.php";
  c.registry_ca_file = reg.ca->ca_file;
  c.server_port = up.port();
  int holder = udp_socket("127.0.0.1", c.listen_port);
  auto r = call_discover(c, json(100));
  ::close(holder);
  // The UDP branch failed, yet the registry's confirmed server was streamed before the rejection.
  ASSERT_FALSE(r.result.has_value());
  EXPECT_TRUE(r.result.error().starts_with("discover: bind ")) << r.result.error();
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], message({"127.0.0.2", "?", "S1", "?", "zel-kore-wa-desu|?|S1|?"}));

  c.registry_url = "https://127.0.0.1:1/zellocalip-json.php";  // nothing listens there
  auto unreachable = call_discover(c, json(0));
  ASSERT_TRUE(unreachable.result.has_value()) << unreachable.result.error();
  EXPECT_TRUE(unreachable.messages.empty());
}

TEST(DiscoveryRegistry, TheListIsCappedAndConnectsAreBounded) {
  TcpListener up("127.0.0.2", 0);
  TcpListener past_cap("127.0.0.4", up.port());
  ASSERT_TRUE(past_cap.ok());
  RegistryFixture reg;
  json devices = json::array();
  for (int i = 0; i < 40; ++i) {
    std::string ip = i == 0 ? "127.0.0.2" : i == 20 ? "127.0.0.4" : fmt::format("127.0.{}.2", 100 + i);
    devices.push_back({{"ip", ip}, {"license", "L"}});
  }
  reg.body = json::object({{"devices", devices}}).dump();
  Config c = loopback_config(free_udp_port(), free_udp_port());
  c.registry_url = reg.server.base_url() + "/zellocalip-json.php";
  c.registry_ca_file = reg.ca->ca_file;
  c.server_port = up.port();
  c.registry_max_devices = 10;
  c.max_parallel_connects = 3;
  auto r = call_discover(c, json(0));
  ASSERT_TRUE(r.result.has_value()) << r.result.error();
  // Entry 20 lies past the cap of 10 and is not probed; of the first ten only 127.0.0.2 accepts.
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(json::parse(r.messages[0])["ip"], "127.0.0.2");
}

// ---- the real ports, group and broadcast, inside private network namespaces ----

namespace {

int sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Two namespaces joined by a veth pair: "a" (10.77.0.1) runs the search, "b" (10.77.0.2) the server.
class NetnsPair {
 public:
  NetnsPair() : a_(fmt::format("hvdisc-a-{}", ::getpid())), b_(fmt::format("hvdisc-b-{}", ::getpid())) {
    ok_ = sh("ip netns add " + a_) == 0 && sh("ip netns add " + b_) == 0 &&
          sh(fmt::format("ip -n {} link add v0 type veth peer name v1 netns {}", a_, b_)) == 0 &&
          sh(fmt::format("ip -n {0} link set lo up && ip -n {0} addr add 10.77.0.1/24 dev v0 && "
                         "ip -n {0} link set v0 up && ip -n {0} route add default dev v0",
                         a_)) == 0 &&
          sh(fmt::format("ip -n {0} link set lo up && ip -n {0} addr add 10.77.0.2/24 dev v1 && "
                         "ip -n {0} link set v1 up && ip -n {0} route add default dev v1",
                         b_)) == 0;
  }
  ~NetnsPair() {
    sh("ip netns del " + a_);
    sh("ip netns del " + b_);
  }
  bool ok() const { return ok_; }
  // Moves the calling thread into namespace a or b.
  bool enter(bool a) const {
    int fd = ::open(("/var/run/netns/" + (a ? a_ : b_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
  }

 private:
  std::string a_, b_;
  bool ok_ = false;
};

}  // namespace

TEST(DiscoveryNetns, RealGroupAndBroadcastReachAServerOnceInAPrivateNetwork) {
  if (::geteuid() != 0 || sh("ip netns list") != 0) GTEST_SKIP() << "network namespaces need root and iproute2";
  NetnsPair ns;
  if (!ns.ok()) GTEST_SKIP() << "could not create network namespaces with a veth pair";

  std::atomic<bool> ready{false}, stop{false};
  std::atomic<int> multicast_probes{0}, broadcast_probes{0};
  std::thread server([&] {
    if (!ns.enter(false)) return;
    int m = udp_socket("0.0.0.0", 17000);
    int b = udp_socket("0.0.0.0", 17001);
    ip_mreq mreq{};
    ::inet_pton(AF_INET, "226.0.0.1", &mreq.imr_multiaddr);
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (m < 0 || b < 0 || ::setsockopt(m, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) return;
    timeval tv{0, 20000};
    for (int fd : {m, b}) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ready = true;
    const std::string answer = "zel-kore-wa-desu|Box|NS1|Lab";
    while (!stop) {
      for (int fd : {m, b}) {
        char buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0 || std::string_view(buf, static_cast<size_t>(n)) != "zel-wa-doko-desu-ka") continue;
        ++(fd == m ? multicast_probes : broadcast_probes);
        ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
    ::close(m);
    ::close(b);
  });
  for (int i = 0; i < 200 && !ready; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(ready) << "the server stand-in could not listen in its namespace";

  // The search with the shipped addresses; only the timing is shortened.
  Config c;
  c.broadcast_period = 200ms;
  c.registry_url = "";
  auto channel = std::make_shared<test_support::RecordingChannel>();
  std::expected<void, std::string> result = std::unexpected(std::string("not run"));
  std::thread search([&] {
    if (!ns.enter(true)) return;
    discover::SeenSet seen;
    // Its own context on this thread, so the sockets are made inside the namespace.
    asio::io_context io;
    asio::co_spawn(io, discover::discover_probe_loop(c, seen, channel, 700ms),
                   [&](std::exception_ptr, std::expected<void, std::string> r) { result = std::move(r); });
    io.run();
  });
  search.join();
  stop = true;
  server.join();

  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(multicast_probes.load(), 1);
  EXPECT_GE(broadcast_probes.load(), 2);
  auto messages = channel->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], message({"10.77.0.2", "Box", "NS1", "Lab", "zel-kore-wa-desu|Box|NS1|Lab"}));
}
