// Test helpers: a running io_context, an event collector for a client, a log capture, and fast settings.
#pragma once

#include <ardo/client.h>
#include <ardo_test_server.h>

#include <asio.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace ardo_testing {

using namespace std::chrono_literals;

class Context {
 public:
  explicit Context(int threads = 2) : guard_(asio::make_work_guard(ctx_)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { ctx_.run(); });
  }
  ~Context() {
    guard_.reset();
    ctx_.stop();
    for (auto& t : threads_) t.join();
  }
  asio::io_context& io() { return ctx_; }
  asio::any_io_executor ex() { return ctx_.get_executor(); }
  template <class T>
  T run(asio::awaitable<T> a) {
    return asio::co_spawn(ctx_, std::move(a), asio::use_future).get();
  }
  void run(asio::awaitable<void> a) { asio::co_spawn(ctx_, std::move(a), asio::use_future).get(); }

 private:
  asio::io_context ctx_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

// Reads a client's events into a list that tests wait on.
class Events {
 public:
  Events(Context& ctx, ardo::EventReceiver rx) : state_(std::make_shared<State>()) {
    auto rxp = std::make_shared<ardo::EventReceiver>(std::move(rx));
    asio::co_spawn(
        ctx.io(),
        [st = state_, rxp]() -> asio::awaitable<void> {
          for (;;) {
            auto ev = co_await rxp->recv();
            std::lock_guard lock(st->mu);
            if (!ev) {
              st->ended = true;
              st->cv.notify_all();
              co_return;
            }
            st->list.push_back(std::move(*ev));
            st->cv.notify_all();
          }
        },
        asio::detached);
  }

  // Waits until pred(list, ended) holds; false after the guard limit.
  bool wait(const std::function<bool(const std::vector<ardo::ClientEvent>&, bool)>& pred,
            std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, limit, [&] { return pred(state_->list, state_->ended); });
  }
  bool wait_count(ardo::ClientEvent::Kind kind, std::size_t n) {
    return wait([&](const auto& l, bool) { return count(l, kind) >= n; });
  }
  bool wait_error(const std::string& text) {
    return wait([&](const auto& l, bool) {
      for (auto& e : l)
        if (e.kind == ardo::ClientEvent::Kind::Error && e.error_text() == text) return true;
      return false;
    });
  }
  bool wait_end() {
    return wait([](const auto&, bool ended) { return ended; });
  }
  std::vector<ardo::ClientEvent> list() {
    std::lock_guard lock(state_->mu);
    return state_->list;
  }
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (auto& e : list())
      if (e.kind == ardo::ClientEvent::Kind::Error) out.push_back(e.error_text());
    return out;
  }
  std::vector<ardo::ClientError::Kind> error_kinds() {
    std::vector<ardo::ClientError::Kind> out;
    for (auto& e : list())
      if (e.kind == ardo::ClientEvent::Kind::Error && e.error) out.push_back(e.error->kind());
    return out;
  }
  std::vector<ardo::Frame> frames() {
    std::vector<ardo::Frame> out;
    for (auto& e : list())
      if (e.kind == ardo::ClientEvent::Kind::Frame) out.push_back(e.frame);
    return out;
  }
  static std::size_t count(const std::vector<ardo::ClientEvent>& l, ardo::ClientEvent::Kind kind) {
    std::size_t n = 0;
    for (auto& e : l) n += e.kind == kind;
    return n;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<ardo::ClientEvent> list;
    bool ended = false;
  };
  std::shared_ptr<State> state_;
};

// Captures the library's log lines while alive.
class LogCapture {
 public:
  LogCapture() : lines_(std::make_shared<Lines>()) {
    ardo::set_log_sink([l = lines_](int level, std::string_view target, std::string_view msg) {
      std::lock_guard lock(l->mu);
      l->lines.push_back({level, std::string(target), std::string(msg)});
    });
  }
  ~LogCapture() { ardo::set_log_sink({}); }
  struct Line {
    int level;
    std::string target;
    std::string msg;
  };
  std::vector<Line> lines() {
    std::lock_guard lock(lines_->mu);
    return lines_->lines;
  }
  bool has(std::string_view part) {
    for (auto& l : lines())
      if (l.msg.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  struct Lines {
    std::mutex mu;
    std::vector<Line> lines;
  };
  std::shared_ptr<Lines> lines_;
};

inline ardo::ClientConfig fast_config(std::uint16_t port) {
  ardo::ClientConfig c;
  c.host = "127.0.0.1";
  c.port = port;
  c.user = "admin";
  c.password = "admin";
  c.heartbeat_interval = 50ms;
  c.keepalive_timeout = 5s;
  c.retry_delay = 30ms;
  c.reconnect_delay = 30ms;
  c.auth_header_timeout = 5s;
  c.auth_payload_timeout = 5s;
  return c;
}

// A loopback port with nothing listening on it (just released by a server).
inline std::uint16_t free_port() {
  ardo_test::TestServer s;
  return s.port();
}

}  // namespace ardo_testing
