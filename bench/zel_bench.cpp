// The server connection over loopback: parameter events per second through the Zel actor against the raw frame
// rate of the client library, and upload/download of a 32 MiB database against the bare client library sending the
// same chunks to the same test server, and against a raw TCP transfer with the same chunk and acknowledgement pattern. Prints ratios and peak memory; never fails on a time.
#include "zel/commands.h"
#include "zel/transfer.h"
#include "zel_support.h"

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

using namespace std::chrono;
using namespace zel_test;
using asio::ip::tcp;

namespace {

long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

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

// The same chunks sent by a bare client library to the same test server, each awaited as the program does: the
// floor the program's upload path stands on.
double bare_client_upload_seconds(const std::vector<uint8_t>& db, std::size_t chunk) {
  ardo_test::ServerConfig lean;
  lean.record_frames = false;
  ZelServer srv(lean);
  BareClient bare(srv.server.port());
  std::promise<double> result;
  asio::co_spawn(bare.io, [c = *bare.client, rx = bare.rx, &db, chunk, &result]() -> asio::awaitable<void> {
    for (;;) {  // until connected
      auto ev = co_await rx->recv();
      if (!ev) co_return result.set_value(0);
      if (ev->kind == ardo::ClientEvent::Kind::Connected) break;
    }
    auto t0 = steady_clock::now();
    for (std::size_t off = 0; off < db.size(); off += chunk) {
      auto piece = std::span<const uint8_t>(db).subspan(off, std::min(chunk, db.size() - off));
      ardo::Frame f = ardo::Frame::make().with_scope(ardo::Scope::Write).with_param_id(zel::code::QueryFileWrite)
                          .with_value(zel::chunk_value(".bench", piece));
      auto sent = co_await c.send(std::move(f));
      if (!sent) co_return result.set_value(0);
      for (;;) {
        auto ev = co_await rx->recv();
        if (!ev) co_return result.set_value(0);
        if (ev->kind == ardo::ClientEvent::Kind::Frame && ev->frame.param_id() == zel::code::QueryFileWrite) break;
      }
    }
    result.set_value(duration<double>(steady_clock::now() - t0).count());
  }, asio::detached);
  return result.get_future().get();
}

// A raw TCP transfer of `size` bytes in `chunk` pieces, each answered by a 9-byte acknowledgement (upload), or a
// stream of `chunk` pieces with no acknowledgement (download).
double raw_tcp_seconds(std::size_t size, std::size_t chunk, bool acked) {
  asio::io_context io;
  tcp::acceptor acc(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto port = acc.local_endpoint().port();
  std::thread server([&] {
    tcp::socket s = acc.accept();
    std::vector<uint8_t> buf(chunk);
    std::array<uint8_t, 9> ack{};
    std::size_t got = 0;
    if (acked) {
      while (got < size) {
        std::size_t n = std::min(chunk, size - got);
        asio::read(s, asio::buffer(buf.data(), n));
        got += n;
        asio::write(s, asio::buffer(ack));
      }
    } else {
      std::vector<uint8_t> data(chunk, 7);
      while (got < size) {
        std::size_t n = std::min(chunk, size - got);
        asio::write(s, asio::buffer(data.data(), n));
        got += n;
      }
    }
  });
  tcp::socket c(io);
  c.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  std::vector<uint8_t> data(chunk, 3);
  std::array<uint8_t, 9> ack{};
  auto t0 = steady_clock::now();
  std::size_t sent = 0;
  while (sent < size) {
    std::size_t n = std::min(chunk, size - sent);
    if (acked) {
      asio::write(c, asio::buffer(data.data(), n));
      asio::read(c, asio::buffer(ack));
    } else {
      asio::read(c, asio::buffer(data.data(), n));
    }
    sent += n;
  }
  double secs = duration<double>(steady_clock::now() - t0).count();
  server.join();
  return secs;
}

}  // namespace

int main() {
  double raw = raw_client_rate();
  double zel = zel_event_rate();
  std::printf("parameter events: client alone %.0f frames/s, through the actor to the page %.0f events/s, ratio %.2f, "
              "peak RSS %ld KiB\n", raw, zel, raw > 0 ? zel / raw : 0.0, peak_rss_kib());

  const std::size_t size = 32u << 20;
  std::vector<uint8_t> db(size);
  for (std::size_t i = 0; i < size; ++i) db[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  auto dir = std::filesystem::temp_directory_path() / "zel_bench_files";
  std::filesystem::create_directories(dir);
  auto file = dir / "project.db";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(db.data()), db.size());

  ardo_test::ServerConfig lean;
  lean.record_frames = false;
  ZelServer srv(lean);
  srv.max_size = 64u << 20;
  Program prog;
  prog.state->limits.request = 30s;
  if (!prog.connect(srv.server.port())) return 0;
  long before = peak_rss_kib();
  auto t0 = steady_clock::now();
  prog.call("zel_upload", {{"path", file.string()}, {"onProgress", {{"__channel__", "up"}}}}, 600s);
  double up = duration<double>(steady_clock::now() - t0).count();
  long after_up = peak_rss_kib();
  std::filesystem::remove(file);
  t0 = steady_clock::now();
  prog.call("zel_download", {{"path", file.string()}, {"onProgress", {{"__channel__", "down"}}}}, 600s);
  double down = duration<double>(steady_clock::now() - t0).count();
  long after_down = peak_rss_kib();
  double bare_up = bare_client_upload_seconds(db, 524288);
  double raw_up = raw_tcp_seconds(size, 524288, true);
  double raw_down = raw_tcp_seconds(size, 65536, false);
  std::printf("upload 32 MiB: %.3f s, bare client to the same server %.3f s, ratio %.2f; raw TCP %.3f s, ratio %.2f; "
              "peak RSS %ld KiB (was %ld)\n", up, bare_up, bare_up / up, raw_up, raw_up / up, after_up, before);
  std::printf("download 32 MiB: %.3f s, raw TCP %.3f s, ratio %.2f; peak RSS %ld KiB\n", down, raw_down, raw_down / down, after_down);
  std::filesystem::remove_all(dir);
  return 0;
}
