// The server connection over loopback in an in-process harness (no page), each figure beside its floor measured
// in the same run: parameter events through the Zel actor against the client library alone; the parameter-read
// round trip against a raw 9-byte ping-pong and against the client library alone; upload and download of 256 MiB
// against the bare client library moving the same chunks to the same test server (a separate process, so the
// memory printed is the host's own: its peak above idle during each transfer). The page's figures against these
// floors are the *.bench.js files, which run the bare client through the subcommands below. Never fails on a time.
#include "log.h"
#include "zel/commands.h"
#include "zel/transfer.h"
#include "zel_support.h"

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

using namespace std::chrono;
using namespace zel_test;
using asio::ip::tcp;

namespace {

ardo::Frame value_frame(uint32_t i) {
  return ardo::Frame::make().with_scope(ardo::Scope::Write).with_param_id(1000 + i % 5000).with_value(ardo::Value::Float(i * 0.5f));
}

constexpr int kValues = 10000;

// A bare client library on its own thread, logged in to a test server on loopback; shut down at the end.
struct BareClient {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};
  std::optional<ardo::Client> client;
  std::shared_ptr<ardo::EventReceiver> rx;
  explicit BareClient(std::uint16_t port) {
    ardo::ClientConfig cfg;
    cfg.host = "127.0.0.1";
    cfg.port = port;
    cfg.user = cfg.password = "admin";
    auto started = ardo::Client::start(io.get_executor(), cfg);
    client = started.first;
    rx = std::make_shared<ardo::EventReceiver>(std::move(started.second));
  }
  ~BareClient() {
    std::promise<void> stopped;
    asio::co_spawn(io, [c = *client, &stopped]() -> asio::awaitable<void> {
      co_await c.shutdown();
      stopped.set_value();
    }, asio::detached);
    stopped.get_future().wait();
    work.reset();
    io.stop();
    thread.join();
  }
};

// Frames per second read by a bare client.
double raw_client_rate() {
  ardo_test::TestServer server;
  BareClient bare(server.port());
  auto& io = bare.io;
  auto rx = bare.rx;
  std::promise<void> up, done;
  std::atomic<bool> seen_up{false};
  asio::co_spawn(io, [rx, &up, &done, &seen_up]() -> asio::awaitable<void> {
    int frames = 0;
    for (;;) {
      auto r = co_await rx->channel().async_receive(asio::experimental::as_tuple(asio::use_awaitable));
      if (std::get<0>(r)) break;
      auto& ev = std::get<1>(r);
      if (ev.kind == ardo::ClientEvent::Kind::Connected && !seen_up.exchange(true)) up.set_value();
      if (ev.kind == ardo::ClientEvent::Kind::Frame && ++frames == kValues) {
        done.set_value();
        break;
      }
    }
  }, asio::detached);
  up.get_future().wait();
  auto t0 = steady_clock::now();
  for (int i = 0; i < kValues; ++i) server.broadcast(value_frame(i));
  done.get_future().wait();
  return kValues / duration<double>(steady_clock::now() - t0).count();
}

double zel_event_rate() {
  ZelServer srv;
  Program prog;
  if (!prog.connect(srv.server.port())) return 0;
  prog.host.clear();
  auto t0 = steady_clock::now();
  for (int i = 0; i < kValues; ++i) srv.server.broadcast(value_frame(i));
  prog.host.wait_for([](auto& evs) { return evs.size() >= std::size_t(kValues); }, 60s);
  double secs = duration<double>(steady_clock::now() - t0).count();
  return kValues / secs;
}

// Context switches of every thread of this process so far (voluntary and forced).
long switches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

// One round trip of a parameter read as the page makes it: the command, then the value's event.
double host_round_trip_us(int rounds, double* switches_per_read = nullptr) {
  ZelServer srv;
  srv.server.set_parameter(42, ardo::Value::Int(7));
  Program prog;
  if (!prog.connect(srv.server.port())) return 0;
  long s0 = switches();
  auto t0 = steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    prog.host.clear();
    prog.call("zel_query_parameter_value", {{"uid", 42}});
    prog.host.wait_for([](auto& evs) {
      for (auto& e : evs)
        if (e.name == "zel://parameter") return true;
      return false;
    }, 10s);
  }
  if (switches_per_read) *switches_per_read = double(switches() - s0) / rounds;
  return duration<double, std::micro>(steady_clock::now() - t0).count() / rounds;
}

// The same read made with the client library alone (on a test server of its own when port is 0).
double client_round_trip_us(int rounds, uint16_t port = 0, double* switches_per_read = nullptr) {
  std::optional<ardo_test::TestServer> own;
  if (port == 0) {
    own.emplace();
    own->set_parameter(42, ardo::Value::Int(7));
    port = own->port();
  }
  BareClient bare(port);
  std::promise<double> result;
  asio::co_spawn(bare.io, [c = *bare.client, rx = bare.rx, rounds, switches_per_read, &result]() -> asio::awaitable<void> {
    for (;;) {
      auto ev = co_await rx->recv();
      if (!ev) co_return result.set_value(0);
      if (ev->kind == ardo::ClientEvent::Kind::Connected) break;
    }
    auto req = ardo::Frame::make().with_scope(ardo::Scope::Read).with_param_id(42).with_value(ardo::Value::UInt(42));
    long s0 = switches();
    auto t0 = steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      auto f = req;
      co_await c.send(std::move(f));
      for (;;) {
        auto ev = co_await rx->recv();
        if (!ev) co_return result.set_value(0);
        if (ev->kind == ardo::ClientEvent::Kind::Frame && ev->frame.param_id() == 42) break;
      }
    }
    if (switches_per_read) *switches_per_read = double(switches() - s0) / rounds;
    result.set_value(duration<double, std::micro>(steady_clock::now() - t0).count() / rounds);
  }, asio::detached);
  return result.get_future().get();
}

// 9 bytes there and back on one loopback socket pair.
double raw_round_trip_us(int rounds) {
  asio::io_context io;
  tcp::acceptor acc(io, {asio::ip::address_v4::loopback(), 0});
  std::thread echo([&] {
    tcp::socket s = acc.accept();
    s.set_option(tcp::no_delay(true));
    std::array<uint8_t, 9> b;
    std::error_code ec;
    while (asio::read(s, asio::buffer(b), ec) == 9 && !ec) asio::write(s, asio::buffer(b), ec);
  });
  tcp::socket s(io);
  s.connect(acc.local_endpoint());
  s.set_option(tcp::no_delay(true));
  std::array<uint8_t, 9> req{}, b{};
  auto t0 = steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    asio::write(s, asio::buffer(req));
    asio::read(s, asio::buffer(b));
  }
  double us = duration<double, std::micro>(steady_clock::now() - t0).count() / rounds;
  s.close();
  echo.join();
  return us;
}

// ---- transfers against the test server in its own process ----

struct ServerProcess {
  pid_t pid = -1;
  uint16_t port = 0;
  explicit ServerProcess(uint64_t max_size) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string max = std::to_string(max_size);
    const char* argv[] = {ZEL_TEST_SERVER, "--max-size", max.c_str(), nullptr};
    if (posix_spawn(&pid, ZEL_TEST_SERVER, &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.empty()) port = static_cast<uint16_t>(std::stoul(line));
  }
  ~ServerProcess() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return -1;
}
// Starts a new peak: the next VmHWM is the highest resident size from here on.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void write_file(const std::filesystem::path& p, uint64_t size) {
  std::ofstream out(p, std::ios::binary);
  std::vector<uint8_t> block(1u << 20);
  for (uint64_t done = 0; done < size; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((done + i) * 2654435761u >> 13);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), size - done)));
  }
}

// The floors of the transfers: the bare client library makes the requests the transfer makes, in the same order,
// each awaited as the program does (the chunks read from the same file, the stream taken to its completion code),
// without hashing, writing or progress records.
asio::awaitable<bool> bare_connected(const std::shared_ptr<ardo::EventReceiver>& rx) {
  for (;;) {
    auto ev = co_await rx->recv();
    if (!ev) co_return false;
    if (ev->kind == ardo::ClientEvent::Kind::Connected) co_return true;
  }
}

// The reply's value, or nothing when the connection ended first.
asio::awaitable<std::optional<ardo::Value>> bare_ask(ardo::Client c, std::shared_ptr<ardo::EventReceiver> rx, ardo::Scope scope, uint32_t code,
                                                    ardo::Value v) {
  ardo::Frame f = ardo::Frame::make().with_scope(scope).with_param_id(code).with_value(std::move(v));
  auto sent = co_await c.send(std::move(f));
  if (!sent) co_return std::nullopt;
  for (;;) {
    auto ev = co_await rx->recv();
    if (!ev) co_return std::nullopt;
    if (ev->kind == ardo::ClientEvent::Kind::Frame && ev->frame.param_id() == code) co_return ev->frame.value();
  }
}

asio::awaitable<bool> bare_request(ardo::Client c, std::shared_ptr<ardo::EventReceiver> rx, ardo::Scope scope, uint32_t code, ardo::Value v) {
  co_return (co_await bare_ask(c, std::move(rx), scope, code, std::move(v))).has_value();
}

double bare_upload_seconds(uint16_t port, const std::filesystem::path& file, std::size_t chunk) {
  BareClient bare(port);
  std::promise<double> result;
  asio::co_spawn(bare.io, [c = *bare.client, rx = bare.rx, file, chunk, &result]() -> asio::awaitable<void> {
    if (!co_await bare_connected(rx)) co_return result.set_value(0);
    using S = ardo::Scope;
    namespace code = zel::code;
    const std::string staging = ".pokayoka";
    auto t0 = steady_clock::now();
    bool ok = co_await bare_request(c, rx, S::Read, code::QueryDbMd5, ardo::Value::Byte(0));
    ok = ok && co_await bare_request(c, rx, S::Read, code::QueryDbMaxSize, ardo::Value::Byte(0));
    ok = ok && co_await bare_request(c, rx, S::Write, code::QueryFileDelete, ardo::Value::String(staging));
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> piece(chunk);
    while (ok) {
      in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(chunk));
      auto n = static_cast<std::size_t>(in.gcount());
      if (n == 0) break;
      ardo::Value v = zel::chunk_value(staging, std::span<const uint8_t>(piece.data(), n));
      ok = co_await bare_request(c, rx, S::Write, code::QueryFileWrite, std::move(v));
    }
    std::optional<ardo::Value> staged;
    if (ok) staged = co_await bare_ask(c, rx, S::Read, code::QueryFileMd5, ardo::Value::String(staging));
    ok = ok && staged;
    // The commit names the staged file's MD5, which the server checks before it adopts the file; the floor
    // takes the server's own answer for it, so the server does the same work as for the program.
    std::string md5 = ok ? zel::value_text(*staged) : std::string();
    ok = ok && co_await bare_request(c, rx, S::Write, code::QueryDbChange,
                                     ardo::Value::String(fmt::format(R"({{"md5":"{}","file":".pokayoka"}})", md5)));
    ok = ok && co_await bare_request(c, rx, S::Read, code::QueryDbMd5, ardo::Value::Byte(0));
    result.set_value(ok ? duration<double>(steady_clock::now() - t0).count() : 0);
  }, asio::detached);
  return result.get_future().get();
}

double bare_download_seconds(uint16_t port) {
  BareClient bare(port);
  std::promise<double> result;
  asio::co_spawn(bare.io, [c = *bare.client, rx = bare.rx, &result]() -> asio::awaitable<void> {
    if (!co_await bare_connected(rx)) co_return result.set_value(0);
    auto t0 = steady_clock::now();
    if (!co_await bare_request(c, rx, ardo::Scope::Read, zel::code::QueryDbMd5, ardo::Value::Byte(0))) co_return result.set_value(0);
    ardo::Frame f = ardo::Frame::make().with_scope(ardo::Scope::Read).with_param_id(zel::code::QueryDbDownload)
                        .with_value(ardo::Value::String(std::string(32, '0')));
    auto sent = co_await c.send(std::move(f));
    if (!sent) co_return result.set_value(0);
    for (;;) {
      auto ev = co_await rx->recv();
      if (!ev) co_return result.set_value(0);
      if (ev->kind != ardo::ClientEvent::Kind::Frame || ev->frame.param_id() != zel::code::QueryDbDownload) continue;
      auto t = ev->frame.value().type();
      if (t == ardo::Value::Type::Byte || t == ardo::Value::Type::Char) break;
    }
    result.set_value(duration<double>(steady_clock::now() - t0).count());
  }, asio::detached);
  return result.get_future().get();
}

// The fast path's requests made by the bare client: the size, compressor and MD5 shell queries, then the
// 256 KiB pieces with four under way, each reply taken as it arrives (not decoded, not written).
double bare_fast_download_seconds(uint16_t port) {
  BareClient bare(port);
  std::promise<double> result;
  asio::co_spawn(bare.io, [c = *bare.client, rx = bare.rx, &result]() -> asio::awaitable<void> {
    if (!co_await bare_connected(rx)) co_return result.set_value(0);
    using S = ardo::Scope;
    const std::string db = "'/home/halvec/zel/bin/data/db/ardo.db'";
    auto shell = [&](std::string line) { return bare_ask(c, rx, S::Write, zel::code::QueryShell, ardo::Value::String(std::move(line))); };
    auto t0 = steady_clock::now();
    auto size_reply = co_await shell(fmt::format("test -f {} && wc -c < {}", db, db));
    if (!size_reply) co_return result.set_value(0);
    auto size_text = zel::reply_info_if_ok(zel::value_text(*size_reply));
    uint64_t size = size_text ? std::strtoull(size_text->c_str(), nullptr, 10) : 0;
    if (size == 0 || !co_await shell("which gzip") || !co_await shell(fmt::format("md5sum {} | awk '{{print $1}}'", db)))
      co_return result.set_value(0);
    const uint64_t piece = 262144, n = (size + piece - 1) / piece;
    auto send_piece = [&](uint64_t i) {
      return c.send(ardo::Frame::make().with_scope(S::Write).with_param_id(zel::code::QueryShell)
                        .with_value(ardo::Value::String(fmt::format("dd if={} bs={} skip={} count=1 2>/dev/null | gzip -1 | base64 -w 0", db, piece, i))));
    };
    uint64_t next = 0, received = 0;
    for (; next < std::min<uint64_t>(n, 4); ++next)
      if (!co_await send_piece(next)) co_return result.set_value(0);
    while (received < n) {
      auto ev = co_await rx->recv();
      if (!ev) co_return result.set_value(0);
      if (ev->kind != ardo::ClientEvent::Kind::Frame || ev->frame.param_id() != zel::code::QueryShell) continue;
      ++received;
      if (next < n && !co_await send_piece(next++)) co_return result.set_value(0);
    }
    result.set_value(duration<double>(steady_clock::now() - t0).count());
  }, asio::detached);
  return result.get_future().get();
}

// For bench/transfers.bench.js: one bare-client transfer on a running test server, its seconds printed.
int bare_transfer(const std::string& kind, uint16_t port, const char* file) {
  double secs = kind == "upload" && file ? bare_upload_seconds(port, file, 524288)
                : kind == "download" ? bare_download_seconds(port)
                : kind == "download-fast" ? bare_fast_download_seconds(port)
                : 0;
  std::printf("%.6f\n", secs);
  return secs > 0 ? 0 : 1;
}

// For bench/page_events.bench.js: a bare client on a running test server hears a burst of n parameter frames
// beside the page; prints "ready", then the seconds from the first frame to the last.
int listen_for_burst(uint16_t port, int n) {
  BareClient bare(port);
  std::promise<double> result;
  asio::co_spawn(bare.io, [rx = bare.rx, n, &result]() -> asio::awaitable<void> {
    if (!co_await bare_connected(rx)) co_return result.set_value(-1);
    std::printf("ready\n");
    std::fflush(stdout);
    int seen = 0;
    steady_clock::time_point first;
    while (seen < n) {
      auto ev = co_await rx->recv();
      if (!ev) co_return result.set_value(-1);
      if (ev->kind != ardo::ClientEvent::Kind::Frame || ev->frame.param_id() < 5000) continue;
      if (seen++ == 0) first = steady_clock::now();
    }
    result.set_value(duration<double>(steady_clock::now() - first).count());
  }, asio::detached);
  double secs = result.get_future().get();
  std::printf("%.6f\n", secs);
  return secs < 0 ? 1 : 0;
}

// The read round trip in the harness, with the context switches of all threads (the harness, its test server
// and the client or host) per read.
void read_figures() {
  const int rounds = 3000;
  double ping = raw_round_trip_us(rounds);
  double client_switches = 0, host_switches = 0;
  double client = client_round_trip_us(rounds, 0, &client_switches);
  double host = host_round_trip_us(rounds, &host_switches);
  std::printf("in-process harness, no page: parameter read round trip: host %.1f us (%.1f context switches a read), client library %.1f us "
              "(%.1f), raw 9-byte ping-pong %.1f us; host/raw %.2f, host/client %.2f\n",
              host, host_switches, client, client_switches, ping, ping > 0 ? host / ping : 0.0, client > 0 ? host / client : 0.0);
}

void transfer_figures(uint64_t size) {
  auto dir = std::filesystem::temp_directory_path() / "zel_bench_files";
  std::filesystem::create_directories(dir);
  auto file = dir / "project.db", back = dir / "back.db";
  write_file(file, size);
  ServerProcess server(size + (1u << 20));
  if (!server.port) {
    std::printf("transfers: no test server (%s)\n", ZEL_TEST_SERVER);
    return;
  }
  double up = 0, down = 0;
  long idle_up = 0, peak_up = 0, idle_down = 0, peak_down = 0;
  {
    Program prog;
    prog.state->limits.request = 60s;
    if (!prog.connect(server.port)) return;
    idle_up = status_kib("VmRSS:");
    reset_peak();
    auto t0 = steady_clock::now();
    prog.call("zel_upload", {{"path", file.string()}, {"onProgress", {{"__channel__", "up"}}}}, 900s);
    up = duration<double>(steady_clock::now() - t0).count();
    peak_up = status_kib("VmHWM:");
    auto last_up = prog.channel(R"({"__channel__":"up"})")->messages().back().value("GetInfo", "");
    idle_down = status_kib("VmRSS:");
    reset_peak();
    t0 = steady_clock::now();
    prog.call("zel_download", {{"path", back.string()}, {"onProgress", {{"__channel__", "down"}}}}, 900s);
    down = duration<double>(steady_clock::now() - t0).count();
    peak_down = status_kib("VmHWM:");
    auto last_down = prog.channel(R"({"__channel__":"down"})")->messages().back().value("GetInfo", "");
    if (last_up != "ok" || last_down != "ok") std::printf("transfers: upload %s, download %s\n", last_up.c_str(), last_down.c_str());
  }
  double bare_up = bare_upload_seconds(server.port, file, 524288);
  double bare_down = bare_download_seconds(server.port);
  const unsigned mib = static_cast<unsigned>(size >> 20);
  std::printf("in-process harness, one sample (the page's figures: transfers.bench.js): upload %u MiB: host %.3f s, bare client %.3f s, ratio %.2f; "
              "host peak RSS %.1f MiB above idle (goal <= 48)\n",
              mib, up, bare_up, bare_up > 0 ? up / bare_up : 0.0, (peak_up - idle_up) / 1024.0);
  std::printf("in-process harness, one sample: download %u MiB (standard path): host %.3f s, bare client %.3f s, ratio %.2f; "
              "host peak RSS %.1f MiB above idle (goal <= 48)\n",
              mib, down, bare_down, bare_down > 0 ? down / bare_down : 0.0, (peak_down - idle_down) / 1024.0);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("ZEL_LOG")) zlog::init_from_env();
  else zlog::init("error", "never");
  const std::string only = argc > 1 ? argv[1] : "";  // "transfers", "reads": those alone; "listen PORT N": see above
  if (only == "listen" && argc == 4) return listen_for_burst(static_cast<uint16_t>(std::stoul(argv[2])), std::stoi(argv[3]));
  // "read PORT N": N reads of parameter 42 by the bare client, the microseconds of one printed
  if (only == "read" && argc == 4) {
    double us = client_round_trip_us(std::stoi(argv[3]), static_cast<uint16_t>(std::stoul(argv[2])));
    std::printf("%.3f\n", us);
    return us > 0 ? 0 : 1;
  }
  // "upload PORT FILE", "download PORT", "download-fast PORT": one bare transfer (see bare_transfer)
  if ((only == "upload" && argc == 4) || ((only == "download" || only == "download-fast") && argc == 3))
    return bare_transfer(only, static_cast<uint16_t>(std::stoul(argv[2])), argc == 4 ? argv[3] : nullptr);
  if (only == "reads") {
    read_figures();
    return 0;
  }
  if (only == "transfers") {
    transfer_figures(256u << 20);
    return 0;
  }
  double raw = raw_client_rate();
  double zel = zel_event_rate();
  std::printf("in-process harness, no page (the page's figures: page_events.bench.js): parameter events: client alone %.0f frames/s, "
              "through the actor to the host's emit %.0f events/s, ratio %.2f\n", raw, zel, raw > 0 ? zel / raw : 0.0);
  read_figures();
  // The page's own figures are bench/transfers.bench.js; here the host's memory over a large transfer.
  transfer_figures(256u << 20);
  return 0;
}
