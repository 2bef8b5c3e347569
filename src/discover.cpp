/*
 * Finds devices on the local network and in a cloud registry and reports each address once to the
 * page. discover_servers runs two searches side by side: discover_probe_loop sends UDP probes and
 * reports answers as they arrive, while cloud_devices downloads a registry and confirms its
 * entries by TCP connect. Registry devices are reported after both have ended, so a UDP answer for
 * the same address wins. The shared SeenSet does that filtering; addresses and time limits come
 * from Config. A UDP failure becomes the search's error, while a registry that cannot be fetched
 * or parsed is logged and gives no devices.
 */
#include "discover.h"

#include "http.h"
#include "json_read.h"
#include "log.h"
#include "path_rules.h"
#include "runtime.h"
#include "text.h"

#include <arpa/inet.h>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace discover {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

constexpr std::string_view kTarget = "halvec_manager_lib::discover";
constexpr std::string_view kProbe = "zel-wa-doko-desu-ka";
constexpr std::string_view kAnswerMarker = "zel-kore-wa-desu";
constexpr size_t kReceiveBuffer = 2048;

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// One UDP socket, closed on scope exit.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Leaves the source at -1, so that one holder closes the descriptor; a second close could hit a
  // number already reused by another file.
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::expected<in_addr, std::string> ipv4(const std::string& text) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return std::unexpected("invalid IPv4 address " + text);
  return a;
}

sockaddr_in endpoint(in_addr a, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = a;
  sa.sin_port = htons(port);
  return sa;
}

// Port 0 lets the system choose a free port, as the broadcast socket does. On failure the error
// text is made while errno is still that of the failed call, before Fd closes the socket.
std::expected<Fd, std::string> bound_socket(const std::string& address, uint16_t port) {
  auto a = ipv4(address);
  if (!a) return std::unexpected(a.error());
  Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(os_error(errno));
  sockaddr_in sa = endpoint(*a, port);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return std::unexpected(os_error(errno));
  return fd;
}

std::expected<void, std::string> set_receive_timeout(int fd, std::chrono::milliseconds limit) {
  // A zero timeval would mean "wait forever".
  auto us = std::max<long long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
  timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return std::unexpected(os_error(errno));
  return {};
}

std::expected<void, std::string> send_probe(int fd, const std::string& address, uint16_t port) {
  auto a = ipv4(address);
  if (!a) return std::unexpected(a.error());
  sockaddr_in sa = endpoint(*a, port);
  if (::sendto(fd, kProbe.data(), kProbe.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0)
    return std::unexpected(os_error(errno));
  return {};
}

// Broadcast on and the receive time limit; the socket is closed on failure.
std::expected<void, std::string> configure_broadcast_socket(Fd& fd, std::chrono::milliseconds limit) {
  int on = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    // The text is built before reset, because close may overwrite errno.
    std::string e = os_error(errno);
    fd.reset();
    return std::unexpected(e);
  }
  if (auto r = set_receive_timeout(fd.get(), limit); !r) {
    fd.reset();
    return r;
  }
  return {};
}


void send_device(const host::ChannelPtr& channel, const DiscoveredDevice& device) {
  if (!channel) return;
  try {
    channel->send_ordered(device_message(device));
  } catch (...) {
    // The page is gone: nothing to do.
  }
}

}  // namespace

nlohmann::ordered_json device_message(const DiscoveredDevice& d) {
  nlohmann::ordered_json m = nlohmann::ordered_json::object();
  m["ip"] = d.ip;
  m["type"] = d.type;
  m["serial"] = d.serial;
  m["name"] = d.name;
  m["raw"] = d.raw;
  return m;
}

// Cuts at the first three bars at most, so the last piece keeps any further ones:
// "zel-kore-wa-desu|a|b|c|d" gives "a", "b" and "c|d". Lacking pieces become "?":
// "zel-kore-wa-desu|a" gives "a", "?" and "?". Piece 0 is the marker, and the whole trimmed text
// goes along as well.
std::optional<DiscoveredDevice> parse_discovery_answer(std::string_view ip, std::string_view text) {
  std::string_view t = text::trim_space(text);
  if (!t.starts_with(kAnswerMarker)) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string_view rest = t;
  while (pieces.size() < 3) {
    size_t bar = rest.find('|');
    if (bar == std::string_view::npos) break;
    pieces.push_back(rest.substr(0, bar));
    rest = rest.substr(bar + 1);
  }
  pieces.push_back(rest);
  auto piece = [&](size_t i) { return i < pieces.size() ? std::string(pieces[i]) : std::string("?"); };
  return DiscoveredDevice{std::string(ip), piece(1), piece(2), piece(3), std::string(t)};
}

bool SeenSet::insert(const std::string& ip) {
  std::lock_guard lock(mutex_);
  return ips_.insert(ip).second;
}

void report_device(SeenSet& seen, const host::ChannelPtr& channel, const DiscoveredDevice& device) {
  // The first report of an address wins; a later one with other details, such as the registry's,
  // is dropped.
  if (!seen.insert(device.ip)) return;
  send_device(channel, device);
}

// Sends one multicast probe, then repeats a broadcast probe until the window ends, reading both
// sockets throughout. Setting up the listening socket must succeed; the broadcast socket is an
// addition whose failure is only logged. seen is a reference and must outlive the coroutine, which
// discover_servers ensures by holding it across the wait.
asio::awaitable<std::expected<void, std::string>> discover_probe_loop(Config config, SeenSet& seen,
                                                                      host::ChannelPtr channel,
                                                                      std::chrono::milliseconds window) {
  using R = std::expected<void, std::string>;
  auto s1 = bound_socket(config.listen_address, config.listen_port);
  if (!s1) co_return R(std::unexpect, fmt::format("discover: bind {}: {}", config.listen_port, s1.error()));

  auto group = ipv4(config.multicast_group);
  auto iface = ipv4(config.multicast_interface);
  if (!group) co_return R(std::unexpect, fmt::format("discover: join_multicast_v4: {}", group.error()));
  if (!iface) co_return R(std::unexpect, fmt::format("discover: join_multicast_v4: {}", iface.error()));
  ip_mreq membership{};
  membership.imr_multiaddr = *group;
  membership.imr_interface = *iface;
  // A unicast destination (tests on loopback) is probed without a group to join.
  bool joined = IN_MULTICAST(ntohl(group->s_addr));
  if (joined && ::setsockopt(s1->get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
    co_return R(std::unexpect, fmt::format("discover: join_multicast_v4: {}", os_error(errno)));
  if (auto r = set_receive_timeout(s1->get(), config.receive_timeout); !r)
    co_return R(std::unexpect, fmt::format("discover: set_read_timeout: {}", r.error()));
  // Sent after bind and join, so that the socket is ready for the answers. It goes out once; only
  // the broadcast is repeated.
  if (auto r = send_probe(s1->get(), config.multicast_group, config.multicast_port); !r)
    co_return R(std::unexpect, fmt::format("discover: send_to: {}", r.error()));

  // Stays empty when the socket cannot be set up; later steps test s2 and go on with multicast
  // alone.
  Fd s2;
  if (auto b = bound_socket(config.listen_address, 0); !b) {
    zlog::warn(kTarget, "discover: broadcast socket unavailable: {}", b.error());
  } else if (auto c = configure_broadcast_socket(*b, config.receive_timeout); !c) {
    zlog::warn(kTarget, "discover: broadcast socket unavailable: {}", c.error());
  } else {
    s2 = std::move(*b);
  }

  std::set<std::string> passed;  // addresses this search has handed on
  // One datagram if one is waiting; false when none is.
  auto receive_once = [&](int fd) {
    char buffer[kReceiveBuffer];
    sockaddr_in from{};
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // recvmsg rather than recvfrom, because msg_flags tells of a cut datagram. MSG_DONTWAIT makes
    // an empty socket return at once; blocking here would hold the executor's thread.
    ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) {
      // False means the socket is empty and ends drain. Every other path returns true, failed or
      // refused datagrams included, so one bad datagram does not hide those queued behind it.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      if (errno == EINTR) return true;
      zlog::warn(kTarget, "discover: recv_from: {}", os_error(errno));
      return true;
    }
    // Linux cuts a longer datagram to the buffer without an error: refuse it as a receive error.
    if (msg.msg_flags & MSG_TRUNC) {
      zlog::warn(kTarget, "discover: recv_from: datagram longer than {} bytes", kReceiveBuffer);
      return true;
    }
    char ip[INET_ADDRSTRLEN] = {};
    if (from.sin_family != AF_INET || !::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip)) return true;
    // The answer's text ends up in JSON strings, which must be UTF-8, while a datagram can hold
    // any bytes.
    auto device = parse_discovery_answer(ip, path_rules::to_valid_utf8(std::string_view(buffer, static_cast<size_t>(n))));
    // The address is recorded only once its text has parsed, so a stray datagram does not hide a
    // later real answer from the same host.
    if (!device || !passed.insert(device->ip).second) return true;
    report_device(seen, channel, *device);
    return true;
  };
  // What is waiting, a bounded number at a time (errors that repeat must not hold the loop).
  auto drain = [&](int fd) {
    for (int i = 0; i < 64 && receive_once(fd); ++i) {
    }
  };

  // The waits are the runtime's: a datagram on either socket, the next broadcast or the end of the window.
  auto ex = co_await asio::this_coro::executor;
  struct Watched {  // the sockets stay Fd's; the descriptors only watch them
    asio::posix::stream_descriptor d;
    Watched(asio::any_io_executor ex, int fd) : d(ex, fd) {}
    // release gives the descriptor back unclosed; otherwise stream_descriptor and Fd would both
    // close it. w1 and w2 are declared after the sockets, so they let go first.
    ~Watched() { d.release(); }
  };
  Watched w1(ex, s1->get());
  std::optional<Watched> w2;
  if (s2) w2.emplace(ex, s2.get());
  asio::steady_timer timer(ex);
  // With as_tuple a failed wait ends as a value and not as an exception, so || ends at the first
  // wait to finish, whatever its result, and cancels the others.
  auto tuple = asio::experimental::as_tuple(asio::use_awaitable);
  constexpr auto readable = asio::posix::descriptor_base::wait_read;

  using clock = std::chrono::steady_clock;
  auto now = clock::now();
  auto deadline = now + window;
  auto next_broadcast = now;
  // A window of 0 ends the loop before its first turn: the multicast probe is sent, but no answer
  // is read.
  while ((now = clock::now()) < deadline) {
    if (s2 && now >= next_broadcast) {
      if (auto r = send_probe(s2.get(), config.broadcast_address, config.broadcast_port); !r)
        zlog::debug(kTarget, "discover: broadcast probe: {}", r.error());
      // Steps from the due time and not from now, so delays do not add up: with a period of 1000
      // ms the broadcasts are due at 0, 1000 and 2000 ms even if one goes out late.
      next_broadcast += config.broadcast_period;
    }
    timer.expires_at(s2 ? std::min(deadline, next_broadcast) : deadline);
    if (w2) co_await (w1.d.async_wait(readable, tuple) || w2->d.async_wait(readable, tuple) || timer.async_wait(tuple));
    else co_await (w1.d.async_wait(readable, tuple) || timer.async_wait(tuple));
    // Sockets are read after every wake, also when the timer fired, so answers that came in just
    // before the deadline are still reported.
    drain(s1->get());
    if (s2) drain(s2.get());
  }
  if (joined) ::setsockopt(s1->get(), IPPROTO_IP, IP_DROP_MEMBERSHIP, &membership, sizeof membership);
  co_return R();
}

}  // namespace discover

// ---- cloud registry ----

namespace discover {
namespace {

asio::awaitable<std::expected<std::string, std::string>> fetch_registry(Config config) {
  using R = std::expected<std::string, std::string>;
  http::Request request;
  request.url = config.registry_url;
  request.total_timeout = config.registry_timeout;
  request.connect_timeout = config.registry_timeout;
  request.https_only = true;
  request.ca_file = config.registry_ca_file;
  std::string body;
  bool too_long = false;
  std::optional<long> status;  // set once the answer's head is in
  auto error_status = [&] { return status && *status >= 400 && *status <= 599; };
  http::BodySink sink = [&](std::string_view chunk) {
    if (error_status()) return false;  // the status says enough
    if (body.size() + chunk.size() > config.registry_max_body) {
      too_long = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  http::HeadSink head = [&](long s, std::optional<uint64_t>) { status = s; };
  auto r = co_await http::perform_async(std::move(request), std::move(sink), std::move(head));
  // The causes noted by the sinks are reported before r's own error. The last message says
  // "request" when no status came and "body" when the transfer broke after it. A status outside
  // 400 to 599 is not an error here.
  if (error_status()) co_return R(std::unexpect, fmt::format("status: {}", *status));
  if (too_long) co_return R(std::unexpect, fmt::format("body: answer longer than {} bytes", config.registry_max_body));
  if (!r) co_return R(std::unexpect, fmt::format("{}: {}", status ? "body" : "request", r.error()));
  co_return body;
}

// Confirms one entry: a TCP connect to its server port within the time limit, closed at once.
asio::awaitable<bool> connect_any(std::string host, uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(ex);
  auto [rec, endpoints] =
      co_await resolver.async_resolve(host, std::to_string(port), asio::experimental::as_tuple(asio::use_awaitable));
  if (rec) co_return false;
  asio::ip::tcp::socket socket(ex);
  // async_connect tries the resolved endpoints in turn until one accepts. The socket closes when
  // it leaves scope.
  auto [cec, ep] =
      co_await asio::async_connect(socket, endpoints, asio::experimental::as_tuple(asio::use_awaitable));
  co_return !cec;
}

asio::awaitable<std::optional<DiscoveredDevice>> probe_registry_device(RegistryEntry entry, uint16_t port,
                                                                      std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The limit covers name lookup and connect together. Whichever ends first cancels the other;
  // index 0 is connect_any, whose own false (refused or unresolved) also means no device.
  auto r = co_await (connect_any(entry.ip, port) ||
                     timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  if (r.index() != 0 || !std::get<0>(r)) co_return std::nullopt;
  // An entry carries only address and license, so the rest is "?". The raw text is given the form
  // of a UDP answer: license "L1" gives "zel-kore-wa-desu|?|L1|?".
  co_return DiscoveredDevice{entry.ip, "?", entry.license, "?", fmt::format("{}|?|{}|?", kAnswerMarker, entry.license)};
}

// Probes every entry, at most max_parallel at a time; the list is in the order the probes finished.
asio::awaitable<std::vector<DiscoveredDevice>> confirm_entries(const std::vector<RegistryEntry>& entries,
                                                               const Config& config) {
  auto ex = co_await asio::this_coro::executor;
  std::mutex mutex;
  std::vector<DiscoveredDevice> confirmed;
  std::atomic<size_t> next{0};
  // 3 entries with a limit of 8 give 3 workers, a limit of 0 counts as 1, and an empty list starts
  // none.
  size_t workers = std::min(entries.size(), std::max<size_t>(1, config.max_parallel_connects));
  asio::experimental::concurrent_channel<void(asio::error_code, int)> done(ex, workers);
  for (size_t w = 0; w < workers; ++w) {
    // The workers use this coroutine's locals by reference, so it must not return before each of
    // them has reported through done. The channel has a slot per worker, so try_send never finds
    // it full.
    asio::co_spawn(
        ex,
        [&]() -> asio::awaitable<void> {
          for (size_t i; (i = next++) < entries.size();) {
            std::optional<DiscoveredDevice> d;
            try {
              d = co_await probe_registry_device(entries[i], config.server_port, config.connect_timeout);
            } catch (...) {
              // A probe that fails abnormally counts as not confirmed.
            }
            if (d) {
              // The workers may run on several threads of the executor; the lock is held for the
              // push only, never across a wait.
              std::lock_guard lock(mutex);
              confirmed.push_back(std::move(*d));
            }
          }
        },
        [&](std::exception_ptr) { done.try_send(asio::error_code{}, 0); });
  }
  for (size_t w = 0; w < workers; ++w) co_await done.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  co_return confirmed;
}

// Tracks the keys of every open object to refuse a key given twice.
struct DuplicateKeyCheck {
  // A stack with one key set per open object, so the same key in an inner object is allowed:
  // {"a":{"a":1}} passes, {"a":1,"a":2} does not.
  std::vector<std::set<std::string>> open;
  std::optional<std::string> duplicate;
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open.emplace_back(); break;
      case json::parse_event_t::object_end: if (!open.empty()) open.pop_back(); break;
      case json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second && !duplicate)
          duplicate = parsed.get<std::string>();
        break;
      default: break;
    }
    return true;
  }
};

std::string json_type(const json& v) { return v.type_name(); }

}  // namespace

std::expected<std::vector<RegistryEntry>, std::string> parse_registry_answer(std::string_view body) {
  // The parser takes its callback as a copyable std::function; the shared pointer lets its copies
  // fill the one state read after the parse.
  auto check = std::make_shared<DuplicateKeyCheck>();
  if (auto deep = json_read::too_deep_at(body)) return std::unexpected(fmt::format("parse: recursion limit exceeded at byte {}", *deep));
  json doc;
  try {
    doc = json::parse(body, [check](int d, json::parse_event_t e, json& p) { return (*check)(d, e, p); });
  } catch (const json::exception& e) {
    return std::unexpected(fmt::format("parse: {}", e.what()));
  }
  if (check->duplicate) return std::unexpected(fmt::format("parse: duplicate field `{}`", *check->duplicate));
  if (!doc.is_object()) return std::unexpected(fmt::format("parse: invalid type: {}, expected an object", json_type(doc)));
  std::vector<RegistryEntry> entries;
  auto devices = doc.find("devices");
  // No "devices" key is an empty registry, not an error. A single malformed entry, however,
  // refuses the whole answer, and unknown keys are ignored.
  if (devices == doc.end()) return entries;
  if (!devices->is_array())
    return std::unexpected(fmt::format("parse: devices: invalid type: {}, expected an array", json_type(*devices)));
  for (size_t i = 0; i < devices->size(); ++i) {
    const json& d = (*devices)[i];
    if (!d.is_object())
      return std::unexpected(fmt::format("parse: devices[{}]: invalid type: {}, expected an object", i, json_type(d)));
    RegistryEntry entry;
    for (const char* key : {"ip", "license"}) {
      auto it = d.find(key);
      if (it == d.end()) return std::unexpected(fmt::format("parse: devices[{}]: missing field `{}`", i, key));
      if (!it->is_string())
        return std::unexpected(
            fmt::format("parse: devices[{}].{}: invalid type: {}, expected a string", i, key, json_type(*it)));
    }
    // operator[] on a const json must not be given a missing key, so these lines rely on the loop
    // above.
    entry.ip = d["ip"].get<std::string>();
    entry.license = d["license"].get<std::string>();
    entries.push_back(std::move(entry));
  }
  return entries;
}

asio::awaitable<std::vector<DiscoveredDevice>> cloud_devices(Config config) {
  // An empty URL turns the registry search off.
  if (config.registry_url.empty()) co_return std::vector<DiscoveredDevice>{};
  std::expected<std::vector<RegistryEntry>, std::string> entries;
  try {
    auto body = co_await fetch_registry(config);
    entries = body ? parse_registry_answer(*body) : std::unexpected(body.error());
  } catch (const std::exception& e) {
    entries = std::unexpected(fmt::format("request: {}", e.what()));
  }
  if (!entries) {
    zlog::warn(kTarget, "discover: cloud registry: {}", entries.error());
    co_return std::vector<DiscoveredDevice>{};
  }
  if (entries->size() > config.registry_max_devices) {
    zlog::warn(kTarget, "discover: cloud registry: {} entries, only the first {} are probed", entries->size(),
               config.registry_max_devices);
    entries->resize(config.registry_max_devices);
  }
  co_return co_await confirm_entries(*entries, config);
}

asio::awaitable<std::expected<void, std::string>> discover_servers(Config config, std::chrono::milliseconds window,
                                                                   host::ChannelPtr channel) {
  auto seen = std::make_shared<SeenSet>();
  // Turns exceptions into an error value: an exception leaving one side of && would cancel the
  // other and lose its devices.
  auto udp = [&]() -> asio::awaitable<std::expected<void, std::string>> {
    try {
      co_return co_await discover_probe_loop(config, *seen, channel, window);
    } catch (const std::exception& e) {
      co_return std::unexpected(fmt::format("discover: worker panicked: {}", e.what()));
    } catch (...) {
      co_return std::unexpected(std::string("discover: worker panicked: unknown failure"));
    }
  };
  // A UDP error value does not stop the registry search, whose devices are still reported before
  // the error is returned.
  auto [udp_result, cloud] = co_await (udp() && cloud_devices(config));
  for (const auto& d : cloud) report_device(*seen, channel, d);
  co_return udp_result;
}

// ---- configuration ----

std::expected<Config, std::string> Config::from_json(const json& o) {
  // The setters below hold references into c, so the table may be used only while c lives. Keys
  // not given keep their defaults. An error returns no Config, even when earlier keys were already
  // applied.
  Config c;
  if (!o.is_object()) return std::unexpected(std::string("discover config: not a JSON object"));
  auto text = [](std::string& field) {
    return [&field](const json& v) {
      if (!v.is_string()) return false;
      field = v.get<std::string>();
      return true;
    };
  };
  auto count = [](auto& field, uint64_t max) {
    return [&field, max](const json& v) {
      // Negative numbers and fractions are not unsigned and are refused. max guards the cast: a
      // port of 65536 is refused here, where a 16-bit field would turn it into 0.
      if (!v.is_number_unsigned() || v.get<uint64_t>() > max) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(v.get<uint64_t>());
      return true;
    };
  };
  auto millis = [](std::chrono::milliseconds& field) {
    return [&field](const json& v) {
      if (!v.is_number_unsigned() || v.get<uint64_t>() > 86'400'000) return false;
      field = std::chrono::milliseconds(v.get<uint64_t>());
      return true;
    };
  };
  const std::vector<std::pair<std::string, std::function<bool(const json&)>>> fields = {
      {"listen_address", text(c.listen_address)},
      {"listen_port", count(c.listen_port, 65535)},
      {"multicast_group", text(c.multicast_group)},
      {"multicast_port", count(c.multicast_port, 65535)},
      {"multicast_interface", text(c.multicast_interface)},
      {"broadcast_address", text(c.broadcast_address)},
      {"broadcast_port", count(c.broadcast_port, 65535)},
      {"receive_timeout_ms", millis(c.receive_timeout)},
      {"broadcast_period_ms", millis(c.broadcast_period)},
      {"default_window_ms", millis(c.default_window)},
      {"registry_url", text(c.registry_url)},
      {"registry_timeout_ms", millis(c.registry_timeout)},
      {"registry_ca_file", text(c.registry_ca_file)},
      {"registry_max_body", count(c.registry_max_body, 1ull << 30)},
      {"registry_max_devices", count(c.registry_max_devices, 1ull << 20)},
      {"server_port", count(c.server_port, 65535)},
      {"connect_timeout_ms", millis(c.connect_timeout)},
      {"max_parallel_connects", count(c.max_parallel_connects, 4096)},
  };
  for (const auto& [key, value] : o.items()) {
    auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
    // An unknown key is refused: a misspelt override must not leave the real network addresses in place.
    if (it == fields.end()) return std::unexpected(fmt::format("discover config: unknown key `{}`", key));
    if (!it->second(value)) return std::unexpected(fmt::format("discover config: bad value for `{}`", key));
  }
  return c;
}

std::expected<Config, std::string> Config::from_env() {
  const char* text = std::getenv("ZEL_DISCOVER_CONFIG");
  // An unset or empty variable means the defaults, but one that is set and wrong is an error and
  // does not fall back to them. The parse below returns a discarded value instead of throwing.
  if (!text || !*text) return Config{};
  json o = json::parse(text, nullptr, false);
  if (o.is_discarded()) return std::unexpected(std::string("discover config: ZEL_DISCOVER_CONFIG is not JSON"));
  return from_json(o);
}

void register_commands(commands::CommandTable& table) {
  table.add_async("zel_discover", [](commands::Invocation inv) -> asio::awaitable<commands::Result> {
    auto timeout = inv.opt_arg<uint64_t>("timeoutMs");
    if (!timeout) co_return std::unexpected(timeout.error());
    auto channel = inv.channel("onDevice");
    if (!channel) co_return std::unexpected(channel.error());
    // A Config managed in states takes precedence; the environment is read only without one, and
    // anew on each call.
    std::shared_ptr<Config> managed = inv.states ? inv.states->try_get<Config>() : nullptr;
    auto config = managed ? std::expected<Config, std::string>(*managed) : Config::from_env();
    if (!config) co_return std::unexpected(config.error());
    // Far-off windows are cut to a day so the deadline stays representable.
    auto window = timeout->has_value()
                      ? std::chrono::milliseconds(std::min<uint64_t>(**timeout, 86'400'000))
                      : config->default_window;
    // Devices reach the page through the channel while this waits; the command's own result is
    // null on success.
    auto r = co_await discover_servers(*config, window, *channel);
    if (!r) co_return std::unexpected(r.error());
    co_return json(nullptr);
  });
}

}  // namespace discover
