/*
 * Runs a protocol server on one background thread with asio coroutines: accept_loop takes
 * connections and spawns serve for each, which answers the login frame and then reads frames until
 * the connection ends. Frames of a logged-in command connection go through dispatch to a handler,
 * by default the parameter store, and the answer leaves through a Session on the monitor
 * connection that the relation frame bound. Conn objects belong to the server thread, so other
 * threads reach them by posting to the io_context. Settings and records are shared under one
 * mutex, while a second mutex and an event counter wake wait_until.
 */
#include "ardo_test_server.h"

#include <ardo/client.h>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace ardo_test {

using asio::ip::tcp;

namespace {
// Makes co_await return a tuple with the error code first instead of throwing, so a closed socket
// ends a coroutine through an ordinary branch.
constexpr auto nothrow = asio::experimental::as_tuple(asio::use_awaitable);
}

// Rebuilds the frame from its header, then fills in the payload. The bytes must hold the whole
// payload the header announces, which read_frame ensures for recorded frames; a header that
// from_header rejects gives a default Frame.
ardo::Frame Received::frame() const {
  std::span<const std::uint8_t, ardo::kHeaderLen> h(bytes.data(), ardo::kHeaderLen);
  auto f = ardo::Frame::from_header(h);
  if (!f) return ardo::Frame();
  auto p = f->payload_mut();
  std::copy(bytes.begin() + ardo::kHeaderLen, bytes.begin() + ardo::kHeaderLen + p.size(), p.begin());
  return *f;
}

// One accepted connection. Touched only on the server thread.
struct Conn : std::enable_shared_from_this<Conn> {
  explicit Conn(tcp::socket s, std::uint32_t n) : sock(std::move(s)), number(n) {}
  tcp::socket sock;
  std::uint32_t number;
  Role role = Role::Unknown;
  std::uint32_t uid = 0;
  bool logged_in = false;
  // Weak, so a binding does not keep a dead monitor alive; users must lock() it and cope with
  // null.
  std::weak_ptr<Conn> monitor;  // command connections: the bound monitor
  // The front element is the buffer being written and must stay in place until its completion
  // handler pops it.
  std::deque<std::vector<std::uint8_t>> outq;
  bool writing = false;
  bool close_after_flush = false;
  bool peer_ended = false;  // the peer shut down its sending side (end of stream at a frame boundary)

  // Only starts a write when none is running; otherwise the completion handler picks the bytes up.
  // This keeps one async_write at a time on the socket, so frames go out whole and in order.
  void send(std::vector<std::uint8_t> bytes) {
    if (!sock.is_open()) return;
    outq.push_back(std::move(bytes));
    if (!writing) write_next();
  }
  void write_next() {
    writing = true;
    // Keeps the Conn, and with it the buffer, alive until the write completes.
    auto self = shared_from_this();
    asio::async_write(sock, asio::buffer(outq.front()), [self](std::error_code ec, std::size_t) {
      if (!self->outq.empty()) self->outq.pop_front();  // close() may have emptied it
      if (ec || !self->sock.is_open()) {
        self->writing = false;
        self->close();
        return;
      }
      if (!self->outq.empty()) {
        self->write_next();
        return;
      }
      self->writing = false;
      if (self->close_after_flush) self->close();
    });
  }
  // send() starts writing at once, so when no write is running nothing is pending and the socket
  // can close now. Otherwise the last completion handler closes it.
  void flush_then_close() {
    close_after_flush = true;
    if (!writing) close();
  }
  void close() {
    std::error_code ignored;
    // Errors are dropped so that closing an already closed connection does nothing instead of
    // throwing.
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock.close(ignored);
    if (!writing) outq.clear();  // a write in flight still owns the front buffer
  }
};
using ConnPtr = std::shared_ptr<Conn>;

struct TestServer::Impl : std::enable_shared_from_this<TestServer::Impl> {
  ServerConfig config;
  std::uint8_t scramble = 0;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mu;  // guards everything below
  LoginHandler login_handler;
  std::map<std::uint32_t, RequestHandler> handlers;
  RequestHandler other;
  bool answer_heartbeat = true;
  bool stalled = false;
  std::map<std::uint32_t, ardo::Value> params;
  std::vector<Received> received;
  std::vector<LoginRequest> logins;
  std::size_t accepted = 0;
  std::size_t bound = 0;
  std::vector<std::uint32_t> ended_by_peer;
  std::uint32_t next_uid = 1000;

  // Weak because a Conn is owned by its serve coroutine and pending writes; live() sweeps out
  // expired entries.
  std::vector<std::weak_ptr<Conn>> conns;  // server thread only

  mutable std::mutex wait_mu;
  mutable std::condition_variable wait_cv;
  std::uint64_t events = 0;

  void notify() {
    {
      std::lock_guard lock(wait_mu);
      ++events;
    }
    wait_cv.notify_all();
  }

  template <class F>
  void post(F f) {
    asio::post(io, std::move(f));
  }

  // With any_role the filter is ignored and connections that have not logged in count too; without
  // it only logged-in ones of that role are returned.
  std::vector<ConnPtr> live(Role role_filter, bool any_role) {
    std::vector<ConnPtr> out;
    std::erase_if(conns, [](const std::weak_ptr<Conn>& w) { return w.expired(); });
    for (auto& w : conns)
      if (auto c = w.lock(); c && c->sock.is_open() && (any_role || (c->role == role_filter && c->logged_in)))
        out.push_back(c);
    return out;
  }

  asio::awaitable<void> accept_loop() {
    std::uint32_t n = 0;
    for (;;) {
      auto r18_ = co_await acceptor.async_accept(nothrow);
      auto& ec = std::get<0>(r18_);
      auto& sock = std::get<1>(r18_);
      // Closing the acceptor ends the loop here.
      if (ec) co_return;
      auto conn = std::make_shared<Conn>(std::move(sock), ++n);
      conns.push_back(conn);
      {
        std::lock_guard lock(mu);
        ++accepted;
      }
      notify();
      // A separate coroutine per connection, so a silent client does not hold up the next accept.
      asio::co_spawn(io, serve(conn), asio::detached);
    }
  }

  // Reads one frame; nothing on a closed connection or a bad header.
  asio::awaitable<std::optional<std::vector<std::uint8_t>>> read_frame(const ConnPtr& c) {
    std::vector<std::uint8_t> bytes(ardo::kHeaderLen);
    auto r19_ = co_await asio::async_read(c->sock, asio::buffer(bytes), nothrow);
    auto& ec = std::get<0>(r19_);
    auto& got = std::get<1>(r19_);
    if (ec) {
      // Only an end of stream before the first header byte counts as a clean end: a peer that
      // stops after 3 header bytes gives got == 3 and is not recorded as ended.
      c->peer_ended = ec == asio::error::eof && got == 0;
      co_return std::nullopt;
    }
    std::span<const std::uint8_t, ardo::kHeaderLen> h(bytes.data(), ardo::kHeaderLen);
    // The checksum is tested before the length field is used to size the buffer.
    if (h[8] != ardo::checksum(h)) co_return std::nullopt;
    std::uint32_t len = ardo::Frame::header_payload_len(h);
    // Bounds the allocation below; a payload of exactly max_payload is still accepted.
    if (len > config.max_payload) co_return std::nullopt;
    if (len) {
      bytes.resize(ardo::kHeaderLen + len);
      auto r20_ = co_await asio::async_read(c->sock, asio::buffer(bytes.data() + ardo::kHeaderLen, len), nothrow);
      auto& ec2 = std::get<0>(r20_);
      if (ec2) co_return std::nullopt;
    }
    co_return bytes;
  }

  LoginAnswer default_login(const LoginRequest& r) {
    LoginAnswer a;
    if (r.user != config.user || r.password != config.password) a.status = 2;
    return a;
  }

  asio::awaitable<void> serve(ConnPtr c) {
    auto login = co_await read_frame(c);
    if (!login) {
      c->close();
      co_return;
    }
    Received rec{Role::Unknown, c->number, *login};
    ardo::Frame lf = rec.frame();
    LoginRequest req;
    req.param_id = lf.param_id();
    req.role = req.param_id == ardo::kLoginCommand   ? Role::Command
               : req.param_id == ardo::kLoginMonitor ? Role::Monitor
                                                     : Role::Unknown;
    std::string text;
    // XOR with the same byte undoes itself: 0x61 scrambled with 0x0F arrives as 0x6E, and 0x6E ^
    // 0x0F is 0x61 again.
    for (auto b : lf.payload()) text += char(b ^ scramble);
    auto bar = text.find('|');
    // Splits at the first bar, so "admin|a|b" gives user "admin" and password "a|b". Without a bar
    // the whole text is the user and the password is empty.
    req.user = text.substr(0, bar);
    req.password = bar == std::string::npos ? "" : text.substr(bar + 1);
    // Copied under the lock but called outside it, since a handler may call server methods that
    // lock mu themselves.
    LoginHandler handler;
    {
      std::lock_guard lock(mu);
      logins.push_back(req);
      handler = login_handler;
    }
    notify();
    if (req.role == Role::Unknown) {
      c->close();
      co_return;
    }
    LoginAnswer ans = handler ? handler(req) : default_login(req);
    if (ans.close) {
      c->close();
      co_return;
    }
    // After a stall or a raw answer the role stays Unknown and logged_in false: later frames are
    // still read and recorded, but not dispatched, and broadcasts skip the connection.
    if (!ans.stall) {
      if (ans.raw) {
        c->send(*ans.raw);
      } else {
        std::uint32_t uid = ans.uid;
        if (ans.status == 0 && uid == 0) {
          std::lock_guard lock(mu);
          uid = next_uid++;
        }
        // The status byte, then the UID in little-endian order: 1000 (0x3E8) is sent as E8 03 00
        // 00.
        std::vector<std::uint8_t> payload{ans.status, std::uint8_t(uid), std::uint8_t(uid >> 8), std::uint8_t(uid >> 16),
                                          std::uint8_t(uid >> 24)};
        for (auto b : ans.extra_payload) payload.push_back(b);
        for (int i = 0; i < ans.preambles; ++i) c->send(std::vector<std::uint8_t>(ardo::kHeaderLen, 0));
        c->send(ardo::Frame::make()
                    .with_scope(ardo::Scope::Response)
                    .with_param_id(req.param_id)
                    .with_value(ardo::Value::Binary(std::move(payload)))
                    .bytes());
        if (ans.status == 0) {
          c->role = req.role;
          c->uid = uid;
          c->logged_in = true;
        } else {
          // Lets the refusal reach the peer before the socket closes.
          c->flush_then_close();
          co_return;
        }
      }
    }
    notify();
    for (;;) {
      auto bytes = co_await read_frame(c);
      if (!bytes) break;
      Received r{c->role, c->number, std::move(*bytes)};
      // Built before r is moved into the record, because dispatch still needs the frame.
      ardo::Frame f = r.frame();
      if (config.record_frames) {
        std::lock_guard lock(mu);
        received.push_back(std::move(r));
      }
      if (c->role == Role::Command && c->logged_in) dispatch(c, f);
      notify();
    }
    // Done after the last frame was recorded, so a test that sees the number here can rely on the
    // frames being there.
    if (c->peer_ended) {
      std::lock_guard lock(mu);
      ended_by_peer.push_back(c->number);
    }
    c->close();
    notify();
  }

  // The relation frame is handled before the stall check, so binding works even while stalled, and
  // no registered handler sees it.
  void dispatch(const ConnPtr& c, const ardo::Frame& f) {
    if (f.param_id() == ardo::kRelation) {
      std::uint32_t mon_uid = static_cast<std::uint32_t>(f.value().as_integer().value_or(0));
      // A UID that matches no logged-in monitor leaves the binding as it was, but the frame is
      // still counted.
      for (auto& m : live(Role::Monitor, false))
        if (m->uid == mon_uid) c->monitor = m;
      std::lock_guard lock(mu);
      ++bound;
      return;
    }
    RequestHandler h;
    {
      std::lock_guard lock(mu);
      if (stalled) return;
      auto it = handlers.find(f.param_id());
      // A code registered with an empty handler is not passed on to other; its frames go
      // unanswered.
      h = it != handlers.end() ? it->second : other;
    }
    if (h) h(f, make_session(c));
  }

  SessionPtr make_session(const ConnPtr& c);

  void store_parameter(const ardo::Frame& f, const SessionPtr& s) {
    if (f.scope() == ardo::Scope::Read) {
      // The value is copied out so that the lock is released before responding. A Read of an
      // unknown UID gets no answer.
      std::optional<ardo::Value> v;
      {
        std::lock_guard lock(mu);
        if (auto it = params.find(f.param_id()); it != params.end()) v = it->second;
      }
      if (v) s->respond(f.param_id(), *v);
    } else if (f.scope() == ardo::Scope::Write) {
      {
        std::lock_guard lock(mu);
        params[f.param_id()] = f.value();
      }
      auto out = ardo::Frame::make().with_scope(ardo::Scope::Write).with_param_id(f.param_id()).with_value(f.value());
      for (auto& m : live(Role::Monitor, false)) m->send(out.bytes());
    }
  }
};

namespace {

// Handlers may keep this and use it from any thread. It owns neither the server nor the
// connection, so calls after either is gone do nothing. The two UIDs are fixed at creation.
class SessionImpl : public Session {
 public:
  SessionImpl(std::weak_ptr<TestServer::Impl> impl, std::weak_ptr<Conn> cmd, std::uint32_t uid, std::uint32_t mon)
      : impl_(std::move(impl)), cmd_(std::move(cmd)), uid_(uid), mon_(mon) {}
  std::uint32_t uid() const override { return uid_; }
  std::uint32_t monitor_uid() const override { return mon_; }
  void reply(ardo::Frame frame) override { reply_raw(frame.bytes()); }
  void reply_raw(std::vector<std::uint8_t> bytes) override {
    on_server([bytes = std::move(bytes)](const ConnPtr& c) mutable {
      // The monitor is looked up when the task runs, so a binding made after this session was
      // created is used.
      if (auto m = c->monitor.lock()) m->send(std::move(bytes));
    });
  }
  void send_on_command(std::vector<std::uint8_t> bytes) override {
    on_server([bytes = std::move(bytes)](const ConnPtr& c) mutable { c->send(std::move(bytes)); });
  }
  void close() override {
    on_server([](const ConnPtr& c) {
      if (auto m = c->monitor.lock()) m->close();
      c->close();
    });
  }

 private:
  template <class F>
  void on_server(F f) {
    auto impl = impl_.lock();
    if (!impl) return;
    // The task does not capture impl: the io_context inside Impl would then hold a reference to
    // its own owner.
    impl->post([cmd = cmd_, f = std::move(f)]() mutable {
      if (auto c = cmd.lock()) f(c);
    });
  }
  std::weak_ptr<TestServer::Impl> impl_;
  std::weak_ptr<Conn> cmd_;
  std::uint32_t uid_, mon_;
};

}  // namespace

SessionPtr TestServer::Impl::make_session(const ConnPtr& c) {
  auto m = c->monitor.lock();
  return std::make_shared<SessionImpl>(weak_from_this(), c, c->uid, m ? m->uid : 0);
}

TestServer::TestServer(ServerConfig config) : impl_(std::make_shared<Impl>()) {
  auto& im = *impl_;
  im.config = std::move(config);
  im.scramble = im.config.scramble ? im.config.scramble : ardo::login_scramble_byte();
  // Binding and listening happen before the thread starts, so port() is valid and clients can
  // connect once the constructor returns.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), im.config.port);
  im.acceptor.open(ep.protocol());
  im.acceptor.set_option(tcp::acceptor::reuse_address(true));
  im.acceptor.bind(ep);
  im.acceptor.listen();
  // The stored handlers use a raw pointer because a shared_ptr kept inside Impl would form a cycle
  // and never free it.
  Impl* raw = impl_.get();
  im.other = [raw](const ardo::Frame& f, const SessionPtr& s) { raw->store_parameter(f, s); };
  im.handlers[ardo::kQueryTimestamp] = [raw](const ardo::Frame& f, const SessionPtr& s) {
    bool on;
    {
      std::lock_guard lock(raw->mu);
      on = raw->answer_heartbeat;
    }
    if (on) s->respond(ardo::kQueryTimestamp, ardo::Value::UInt(static_cast<std::uint32_t>(std::time(nullptr))));
  };
  // Spawned before run(), which would return at once if it had no work.
  asio::co_spawn(im.io, im.accept_loop(), asio::detached);
  im.thread = std::thread([raw] { raw->io.run(); });
}

TestServer::~TestServer() { stop(); }

void TestServer::stop() {
  Impl* raw = impl_.get();
  // A joined thread is no longer joinable, which makes a second call return here. Do not call this
  // from a handler, as the server thread cannot join itself.
  if (!raw->thread.joinable()) return;
  raw->post([raw] {
    std::error_code ignored;
    raw->acceptor.close(ignored);
    for (auto& c : raw->live(Role::Unknown, true)) c->close();
  });
  raw->io.stop();
  raw->thread.join();
}

std::uint16_t TestServer::port() const { return impl_->acceptor.local_endpoint().port(); }
std::uint8_t TestServer::scramble() const { return impl_->scramble; }

void TestServer::set_login_handler(LoginHandler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->login_handler = std::move(handler);
}

// Registering kQueryTimestamp replaces the built-in heartbeat answer, and set_answer_heartbeat
// then has no effect.
void TestServer::on_request(std::uint32_t code, RequestHandler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handlers[code] = std::move(handler);
}

// Replaces the parameter store for incoming frames; set_parameter and parameter still work on the
// map.
void TestServer::on_other(RequestHandler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->other = std::move(handler);
}

void TestServer::on_shell(ShellHandler handler) {
  constexpr std::uint32_t kQueryShell = 1010024;
  on_request(kQueryShell, [handler = std::move(handler)](const ardo::Frame& f, const SessionPtr& s) {
    auto v = f.value();
    // A value that is not a String is passed to the handler in its display form.
    std::string cmd = v.as_string() ? *v.as_string() : v.display();
    if (auto out = handler(cmd)) s->respond(kQueryShell, ardo::Value::String(*out));
  });
}

void TestServer::set_reply(std::uint32_t code, ardo::Value value) {
  on_request(code, [code, value](const ardo::Frame&, const SessionPtr& s) { s->respond(code, value); });
}

void TestServer::set_answer_heartbeat(bool on) {
  std::lock_guard lock(impl_->mu);
  impl_->answer_heartbeat = on;
}

void TestServer::set_stalled(bool on) {
  std::lock_guard lock(impl_->mu);
  impl_->stalled = on;
}

// Only stores the value; unlike a Write frame it is not broadcast to the monitors.
void TestServer::set_parameter(std::uint32_t uid, ardo::Value value) {
  std::lock_guard lock(impl_->mu);
  impl_->params[uid] = std::move(value);
}

std::optional<ardo::Value> TestServer::parameter(std::uint32_t uid) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->params.find(uid);
  if (it == impl_->params.end()) return std::nullopt;
  return it->second;
}

void TestServer::broadcast(ardo::Frame frame) { broadcast_raw(frame.bytes()); }

void TestServer::broadcast_raw(std::vector<std::uint8_t> bytes) {
  Impl* raw = impl_.get();
  raw->post([raw, bytes = std::move(bytes)] {
    // Reaches each logged-in monitor, bound or not, and gives each its own copy of the bytes.
    for (auto& m : raw->live(Role::Monitor, false)) m->send(bytes);
  });
}

void TestServer::close_monitors() {
  Impl* raw = impl_.get();
  raw->post([raw] {
    for (auto& m : raw->live(Role::Monitor, false)) m->close();
  });
}

void TestServer::drop_all() {
  Impl* raw = impl_.get();
  raw->post([raw] {
    // Includes connections still waiting to log in; the acceptor stays open, so clients can
    // reconnect.
    for (auto& c : raw->live(Role::Unknown, true)) c->close();
  });
}

std::vector<Received> TestServer::received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}

std::vector<LoginRequest> TestServer::logins() const {
  std::lock_guard lock(impl_->mu);
  return impl_->logins;
}

std::size_t TestServer::connections_accepted() const {
  std::lock_guard lock(impl_->mu);
  return impl_->accepted;
}

std::vector<std::uint32_t> TestServer::ended_by_peer() const {
  std::lock_guard lock(impl_->mu);
  return impl_->ended_by_peer;
}

std::size_t TestServer::sessions_bound() const {
  std::lock_guard lock(impl_->mu);
  return impl_->bound;
}

// pred runs on the calling thread with no lock held, so it may call received() and the other
// getters. It is checked before the deadline, so it runs at least once even with a zero limit.
bool TestServer::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (pred()) return true;
    std::unique_lock lock(impl_->wait_mu);
    auto seen = impl_->events;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // An event between pred() and reading the counter is already included in seen and would not
    // wake this wait, so the wait is cut to 20 ms and pred is tried again.
    impl_->wait_cv.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
                              [&] { return impl_->events != seen; });
  }
}

// The task refers to locals of this call, which is sound because the call blocks until fn is done.
// It must not be called on the server thread, which would wait for itself, nor after stop(), when
// posted tasks no longer run.
void TestServer::run_on_server(std::function<void()> fn) {
  std::promise<void> done;
  auto fut = done.get_future();
  impl_->post([&] {
    fn();
    done.set_value();
  });
  fut.wait();
}

}  // namespace ardo_test
