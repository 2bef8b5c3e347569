// Benchmarks of the protocol client: codec throughput, and the round trip of a parameter read over loopback
// against a raw TCP ping-pong of the same 9-byte frames. Prints numbers and a ratio; never fails on a time.
#include <ardo/client.h>
#include <ardo_test_server.h>

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

using namespace std::chrono;
using asio::ip::tcp;

namespace {

// Builds, encodes and decodes a frame n times and returns n divided by the elapsed seconds. The
// six values cover kinds that fit in the header and kinds that need a payload, so both paths weigh
// on the figure.
double codec_frames_per_second() {
  const ardo::Value values[] = {ardo::Value::Byte(0), ardo::Value::Int(-5), ardo::Value::Float(1.5f),
                                ardo::Value::Double(2.25), ardo::Value::String("hello"),
                                ardo::Value::Binary({1, 2, 3, 4})};
  const int n = 2'000'000;
  std::size_t sink = 0;
  auto t0 = steady_clock::now();
  for (int i = 0; i < n; ++i) {
    // The loop counter passes 0xFFFFF, so the later ids lose their upper bits in with_param_id.
    // That does no harm here because the ids are never compared.
    auto f = ardo::Frame::make().with_scope(ardo::Scope::Write).with_param_id(std::uint32_t(i)).with_value(values[i % 6]);
    auto got = ardo::Frame::from_header(f.header());
    auto p = got->payload_mut();
    std::copy(f.payload().begin(), f.payload().end(), p.begin());
    // Counting the matching kinds makes use of every decoded frame and lets the check after the
    // loop confirm all n of them.
    sink += got->value().kind() == values[i % 6].kind();
  }
  double secs = duration<double>(steady_clock::now() - t0).count();
  if (sink != std::size_t(n)) std::printf("codec mismatch\n");
  return n / secs;
}

double client_round_trip_us(int rounds) {
  ardo_test::TestServer server;
  server.set_parameter(42, ardo::Value::Int(7));
  asio::io_context ctx;
  auto guard = asio::make_work_guard(ctx);
  std::thread th([&] { ctx.run(); });
  // An empty sink drops the client's log lines, so writing them does not add to the measured time.
  ardo::set_log_sink({});
  ardo::ClientConfig cfg;
  cfg.host = "127.0.0.1";
  cfg.port = server.port();
  cfg.user = "admin";
  cfg.password = "admin";
  auto [client, rx] = ardo::Client::start(ctx.get_executor(), cfg);
  auto run = [&](int n) -> asio::awaitable<double> {
    // Errors from early attempts are skipped until Connected arrives, which keeps connecting and
    // logging in out of the timed part.
    for (;;) {
      auto ev = co_await rx.recv();
      if (!ev || ev->kind == ardo::ClientEvent::Kind::Connected) break;
    }
    auto req = ardo::Frame::make().with_scope(ardo::Scope::Read).with_param_id(42).with_value(ardo::Value::UInt(42));
    auto t0 = steady_clock::now();
    for (int i = 0; i < n; ++i) {
      auto f = req;
      co_await client.send(std::move(f));
      // The answer to a read comes back as a Frame event, not from send(). Other events are passed
      // over until one carries parameter 42, so one round covers both sockets and both queues.
      for (;;) {
        auto ev = co_await rx.recv();
        if (!ev) co_return 0.0;
        if (ev->kind == ardo::ClientEvent::Kind::Frame && ev->frame.param_id() == 42) break;
      }
    }
    co_return duration<double, std::micro>(steady_clock::now() - t0).count() / n;
  };
  double us = asio::co_spawn(ctx, run(rounds), asio::use_future).get();
  // The shutdown has to complete while the context's thread is still running, since the driver
  // works on that context. Only then are the guard released and the thread joined.
  asio::co_spawn(ctx, client.shutdown(), asio::use_future).get();
  guard.reset();
  ctx.stop();
  th.join();
  return us;
}

double raw_round_trip_us(int rounds) {
  asio::io_context srv;
  // Port 0 lets the system pick a free port. The acceptor listens from here on, so the connect
  // below succeeds even if the echo thread has not reached accept() yet.
  tcp::acceptor acc(srv, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread echo([&] {
    tcp::socket s(srv);
    acc.accept(s);
    s.set_option(tcp::no_delay(true));
    std::array<std::uint8_t, 9> b;
    std::error_code ec;
    while (asio::read(s, asio::buffer(b), ec) == 9 && !ec) asio::write(s, asio::buffer(b), ec);
  });
  asio::io_context cli;
  tcp::socket s(cli);
  s.connect(acc.local_endpoint());
  s.set_option(tcp::no_delay(true));
  auto req = ardo::Frame::make().with_scope(ardo::Scope::Read).with_param_id(42).with_value(ardo::Value::UInt(42));
  // Nine bytes are a whole frame here, because a UInt value fits in the header and adds no
  // payload.
  std::array<std::uint8_t, 9> b;
  auto t0 = steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    asio::write(s, asio::buffer(req.bytes()));
    asio::read(s, asio::buffer(b));
  }
  double us = duration<double, std::micro>(steady_clock::now() - t0).count() / rounds;
  // Closing this end makes the echo thread's read fail, which ends its loop; without it the join
  // would wait forever.
  s.close();
  echo.join();
  return us;
}

}  // namespace

int main() {
  std::printf("ardo codec: %.0f frames encoded and decoded per second\n", codec_frames_per_second());
  const int rounds = 5000;
  double raw = raw_round_trip_us(rounds);
  double client = client_round_trip_us(rounds);
  std::printf("ardo parameter read round trip: %.1f us; raw 9-byte TCP ping-pong: %.1f us; ratio %.2f (goal <= 1.3)\n",
              client, raw, client / raw);
  return 0;
}
