/*
 * Runs the client as one driver coroutine on a strand, which connects, logs in, watches the
 * connection and starts again after a loss. A user's frame goes from the request queue through the
 * driver into the connection's write queue, and the write task puts it on the command socket.
 * Frames from the monitor socket go straight into the event queue. Each connection has four tasks
 * (write, drain, monitor, heartbeat), and the end of any of them wakes the driver. A stop sets a
 * flag from any thread, then posts to the strand to cut the driver's waits short, after which
 * queued frames are flushed within a deadline.
 */
#include "ardo/client.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "auth.h"
#include "log_internal.h"

namespace ardo {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using detail::log;

namespace {

// With this token an operation hands back its error code as the first tuple element and does not
// throw it. The || waits below rely on this: an operation that fails still counts as finished and
// wins the race with its error.
constexpr auto nothrow = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::string_view T = kClientTarget;

// An operation cancelled by a stop or a reconnect is no failure, nor is the end of a stream the stop itself
// brought about: both are logged at debug.
int io_level(const std::error_code& ec, bool stopping = false) {
  return ec == asio::error::operation_aborted || stopping ? kLogDebug : kLogWarn;
}

std::string io_text(const std::error_code& ec) {
  if (ec == asio::error::eof) return "early eof";
  return ec.message();
}

// Seconds as the shortest plain number: "12.000837", "10", "2.5".
std::string seconds_number(Duration d) {
  double s = std::chrono::duration<double>(d).count();
  char buf[64];
  // Fixed format without a precision gives the fewest digits that read back to the same double, so
  // 2500 ms becomes "2.5" and 3 s becomes "3", never with an exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// "12.000837s", "10s".
std::string seconds_text(Duration d) { return seconds_number(d) + "s"; }

// Fails the operations waiting on a channel, then closes it. Asio 1.22's close() leaves waiting senders waiting,
// and its cancel() is only sound before close().
template <class Channel>
void close_channel(Channel& ch) {
  ch.cancel();
  ch.close();
}

enum class ReadOutcome { Done, Timeout, Error };

// Reads exactly buf.size() bytes within `limit`; on a timeout the read is abandoned.
asio::awaitable<std::pair<ReadOutcome, std::error_code>> read_exact_timeout(tcp::socket& s, asio::mutable_buffer buf,
                                                                           Duration limit) {
  asio::steady_timer timer(s.get_executor());
  timer.expires_after(limit);
  // Whichever side finishes first cancels the other. Index 0 means the read ended, well or with an
  // error; index 1 means the timer did. After a timeout some bytes may already have been taken
  // from the stream, so the caller must give the socket up.
  auto r = co_await (asio::async_read(s, buf, nothrow) || timer.async_wait(nothrow));
  if (r.index() == 1) co_return std::pair{ReadOutcome::Timeout, std::error_code{}};
  std::error_code ec = std::get<0>(std::get<0>(r));
  if (ec) co_return std::pair{ReadOutcome::Error, ec};
  co_return std::pair{ReadOutcome::Done, std::error_code{}};
}

using Header = std::array<std::uint8_t, kHeaderLen>;

asio::awaitable<std::expected<std::uint32_t, ClientError>> read_auth_response(tcp::socket& s, const Header& h,
                                                                              const ClientConfig& cfg) {
  using R = std::expected<std::uint32_t, ClientError>;
  // The configured limit is applied here, before a buffer of the announced size exists.
  auto checked = detail::check_auth_header(h, cfg.max_auth_payload);
  switch (checked.status) {
    case detail::AuthHeader::Status::TooLong:
      co_return R(std::unexpect, ClientError::invalid_frame(fmt::format(
                                     "auth response payload too long: {}b (limit {}b)", checked.payload_len,
                                     cfg.max_auth_payload)));
    case detail::AuthHeader::Status::BadChecksum:
      co_return R(std::unexpect, ClientError::invalid_frame("bad checksum on auth response: " + hex_list(h)));
    default: break;
  }
  // The two cases that returned above are those without a frame, so the dereference is valid.
  // TooShort does have one and is reported only after the header has been logged.
  Frame& frame = *checked.frame;
  if (detail::log_enabled(kLogDebug, T)) log(kLogDebug, T, "[Ardo] Auth response header: {}", frame.describe_brief());
  if (checked.status == detail::AuthHeader::Status::TooShort)
    co_return R(std::unexpect, ClientError::invalid_frame(fmt::format("auth response payload too short: {}b (need 5)",
                                                                      frame.payload_len())));
  // from_header() has already sized the frame, so the payload is read straight into it and the
  // length cannot disagree with the buffer.
  auto payload = frame.payload_mut();
  auto read = co_await read_exact_timeout(s, asio::buffer(payload.data(), payload.size()), cfg.auth_payload_timeout);
  if (read.first == ReadOutcome::Timeout)
    co_return R(std::unexpect, ClientError::disconnected("timeout reading auth payload"));
  if (read.first == ReadOutcome::Error) co_return R(std::unexpect, ClientError::io(read.second));
  log(kLogDebug, T, "[Ardo] Auth response payload: {}", hex_list(payload));
  // The TooShort test guarantees the five bytes that first(5) and read_auth_status() need.
  auto head = hex_list(payload.first(5));
  auto st = detail::read_auth_status(payload);
  switch (st.status) {
    case detail::AuthStatus::Status::Accepted:
      log(kLogInfo, T, "[Ardo] Auth response: payload[0..4] = {} → OK, UID = {}", head, st.uid);
      log(kLogInfo, T, "[Ardo] Authenticated! UID = {}", st.uid);
      co_return st.uid;
    // This and the refusal at the end are the only results of kind AuthenticationFailed, the kind
    // on which run_connection gives up. Timeouts, bad frames and I/O errors are tried again.
    case detail::AuthStatus::Status::MaxClients:
      co_return R(std::unexpect, ClientError::authentication_failed("server: max clients reached"));
    case detail::AuthStatus::Status::Refused: break;
  }
  log(kLogInfo, T, "[Ardo] Auth response: payload[0..4] = {}", head);
  co_return R(std::unexpect,
              ClientError::authentication_failed(fmt::format("server: auth failed (status=0x{:02X})", st.code)));
}

// ---- connection tasks ----

// The user's frames only: waking the driver takes none of the user's places.
using RequestChannel = asio::experimental::concurrent_channel<void(std::error_code, Frame)>;
using AckChannel = asio::experimental::concurrent_channel<void(std::error_code, bool)>;
using WriteChannel = asio::experimental::channel<void(std::error_code, std::optional<Frame>)>;
using Strand = asio::strand<asio::any_io_executor>;

// One sender of the event queue; when the last copy goes, the end of the stream is queued.
struct EventSink {
  // The driver and the monitor and heartbeat tasks of each connection share one EventSink. The end
  // marker is therefore queued only after the last task of every earlier connection has let go
  // too, and no event can follow it.
  std::shared_ptr<EventChannel> ch;
  explicit EventSink(std::shared_ptr<EventChannel> c) : ch(std::move(c)) {}
  ~EventSink() {
    auto c = ch;
    ClientEvent marker;
    // A full queue refuses the marker. If the channel is still open, a detached coroutine then
    // waits for a free place, because a destructor cannot wait. If it is closed, the receiver is
    // gone and nobody needs the marker.
    if (c->try_send(asio::error::eof, std::move(marker))) return;
    if (!c->is_open()) return;
    asio::co_spawn(
        c->get_executor(),
        [c]() -> asio::awaitable<void> {
          ClientEvent end;
          co_await c->async_send(asio::error::eof, std::move(end), nothrow);
        },
        asio::detached);
  }
  // Waits while the event queue is full. The result is false once the receiver has closed the
  // queue.
  asio::awaitable<bool> send(ClientEvent ev) {
    auto r2_ = co_await ch->async_send(std::error_code{}, std::move(ev), nothrow);
    auto& ec = std::get<0>(r2_);
    co_return !ec;
  }
};
using EventSender = std::shared_ptr<EventSink>;

// The numbers index the cancel, ended and reason arrays of Connection, so a new task needs a
// larger size there and in the loop of cancel_all.
enum TaskId { kWrite = 0, kDrain = 1, kMonitor = 2, kHeartbeat = 3 };

// Everything of one connection. All of it is touched only on the driver's strand.
struct Connection {
  // write_done is set to the end of time so that it never expires by itself: a wait on it
  // completes only when spawn_task's handler cancels it.
  Connection(Strand s, tcp::socket c, tcp::socket m, std::size_t write_capacity)
      : strand(s),
        cmd(std::make_shared<tcp::socket>(std::move(c))),
        mon(std::make_shared<tcp::socket>(std::move(m))),
        write_q(s, write_capacity),
        write_done(s, std::chrono::steady_clock::time_point::max()) {}
  Strand strand;
  // The sockets are shared so that each task can hold the one it uses for as long as it runs, even
  // after the driver has moved on to the next connection.
  std::shared_ptr<tcp::socket> cmd;
  std::shared_ptr<tcp::socket> mon;
  WriteChannel write_q;
  asio::steady_timer write_done;  // cancelled when the write task has ended
  // The time of the last valid header on either socket; the heartbeat measures idle time from it.
  std::chrono::steady_clock::time_point last_poke = std::chrono::steady_clock::now();
  // One signal per task, since after a loss some tasks are cancelled while others are left to
  // finish.
  std::array<asio::cancellation_signal, 4> cancel;
  std::array<bool, 4> ended{};
  // Why a task ended, when it knows more than that the stream broke (an invalid frame).
  std::array<std::optional<ClientError>, 4> reason;
  // The TaskId of the task that ended first, or -1 while all four run. Later ends are often just
  // consequences, so this one alone picks the log line and the reason given to the user.
  int first_ended = -1;
  bool running = true;  // the driver still watches this connection
  bool stopping = false;  // a stop is sending what is left; the server's end of the streams follows

  void poke() { last_poke = std::chrono::steady_clock::now(); }
  // Terminal cancellation may stop a read or write halfway and leave the stream out of step, so it
  // is used only on a connection that is being given up.
  void cancel_task(TaskId id) { cancel[id].emit(asio::cancellation_type::terminal); }
};
using ConnPtr = std::shared_ptr<Connection>;

// Nothing when the reader must end; `reason` is set when the header itself was refused.
asio::awaitable<std::optional<Frame>> read_frame_header(tcp::socket& s, std::string_view tag,
                                                        std::uint32_t max_payload,
                                                        std::optional<ClientError>& reason, const bool& stopping) {
  Header h;
  auto r3_ = co_await asio::async_read(s, asio::buffer(h), nothrow);
  auto& ec = std::get<0>(r3_);
  if (ec) {
    log(io_level(ec, stopping), T, "[Ardo][{}] Read error (header): {}", tag, io_text(ec));
    co_return std::nullopt;
  }
  int skipped = 0;
  for (;;) {
    // The length field means something only if the check byte is right. It is compared with the
    // limit before from_header(), which would allocate that many bytes.
    bool sum_ok = h[8] == checksum(h);
    if (sum_ok && Frame::header_payload_len(h) > max_payload) {
      ClientError e = ClientError::invalid_frame(
          fmt::format("payload length {}b exceeds the limit of {}b", Frame::header_payload_len(h), max_payload));
      log(kLogWarn, T, "[Ardo][{}] {}", tag, e.display());
      // run_connection reports this reason to the user in place of the general "stream error".
      reason = std::move(e);
      co_return std::nullopt;
    }
    if (auto f = Frame::from_header(h)) {
      if (skipped > 0) log(kLogDebug, T, "[Ardo][{}] skipped {} padding byte(s) before a frame", tag, skipped);
      co_return f;
    }
    // Steps over zero padding between frames: the first byte is dropped, the rest moves down and
    // one new byte is read. With two zero bytes before a frame, the first window holds them and
    // seven bytes of the header; after two steps it holds the header exactly. A bad window that
    // starts with any other byte ends the reader, because the frame boundary is lost.
    if (h[0] == 0 && skipped < 16) {
      std::copy(h.begin() + 1, h.end(), h.begin());
      auto r4_ = co_await asio::async_read(s, asio::buffer(&h[8], 1), nothrow);
      auto& ec2 = std::get<0>(r4_);
      if (ec2) {
        log(io_level(ec2, stopping), T, "[Ardo][{}] Read error (header): {}", tag, io_text(ec2));
        co_return std::nullopt;
      }
      ++skipped;
      continue;
    }
    log(kLogWarn, T, "[Ardo][{}] Invalid checksum — raw header: {}", tag, hex_list(h));
    co_return std::nullopt;
  }
}

// Reads one whole frame; nothing when the reader must end.
asio::awaitable<std::optional<Frame>> read_one_frame(const ConnPtr& conn, TaskId task, tcp::socket& s,
                                                     std::string_view tag, std::uint32_t max_payload) {
  // The reference to this task's reason slot stays valid because the calling task holds the
  // connection for its whole run.
  auto f = co_await read_frame_header(s, tag, max_payload, conn->reason[task], conn->stopping);
  if (!f) co_return std::nullopt;
  // Both readers come through here, so traffic on either socket counts as a sign of life. The time
  // is taken at the header, which means that the time spent reading a long payload counts as idle.
  conn->poke();
  if (std::uint32_t n = f->payload_len(); n > 0) {
    auto p = f->payload_mut();
    auto r5_ = co_await asio::async_read(s, asio::buffer(p.data(), p.size()), nothrow);
    auto& ec = std::get<0>(r5_);
    if (ec) {
      log(io_level(ec, conn->stopping), T, "[Ardo][{}] Read error (payload {}b): {}", tag, n, io_text(ec));
      co_return std::nullopt;
    }
  }
  co_return f;
}

asio::awaitable<void> read_frames(ConnPtr conn, EventSender events, std::uint32_t max_payload) {
  auto sock = conn->mon;
  for (;;) {
    auto f = co_await read_one_frame(conn, kMonitor, *sock, "MON", max_payload);
    if (!f) break;
    if (detail::log_enabled(kLogDebug, T)) log(kLogDebug, T, "[Ardo][MON] RX {}", f->describe_brief());
    ClientEvent ev = ClientEvent::make_frame(std::move(*f));
    // While the event queue is full this wait keeps the task from reading on, so a slow consumer
    // holds back the monitor stream and loses no events.
    if (!co_await events->send(std::move(ev))) {
      log(kLogDebug, T, "[Ardo][MON] Event channel closed, stopping reader");
      break;
    }
  }
  log(kLogDebug, T, "[Ardo][MON] read_frames exiting");
}

// Answers on the command socket are not passed to the user, but they must be read: otherwise they
// would pile up in the socket's buffers. Reading also notices when the server closes the socket,
// and refreshes the idle time.
asio::awaitable<void> drain_frames(ConnPtr conn, std::uint32_t max_payload) {
  auto sock = conn->cmd;
  for (;;) {
    auto f = co_await read_one_frame(conn, kDrain, *sock, "CMD", max_payload);
    if (!f) break;
    if (detail::log_enabled(kLogDebug, T)) log(kLogDebug, T, "[Ardo][CMD] Drained frame: {}", f->describe_brief());
  }
  log(kLogDebug, T, "[Ardo][CMD] drain_frames exiting");
}

// The only writer of the command socket once the connection is up. User frames and heartbeats both
// come through write_q, so two frames can never mix on the wire.
asio::awaitable<void> run_write_task(ConnPtr conn) {
  auto sock = conn->cmd;
  struct Finish {
    ConnPtr c;
    std::shared_ptr<tcp::socket> s;
    // Runs on every way out, an exception from a cancelled wait included. Closing the queue fails
    // senders that would otherwise wait forever, and shutting down the sending side tells the
    // server that nothing more will come.
    ~Finish() {
      close_channel(c->write_q);
      std::error_code ignored;
      s->shutdown(tcp::socket::shutdown_send, ignored);
    }
  } finish{conn, sock};
  for (;;) {
    auto r6_ = co_await conn->write_q.async_receive(nothrow);
    auto& ec = std::get<0>(r6_);
    auto& item = std::get<1>(r6_);
    // An error means that the queue was closed; an empty item is the end mark, queued behind the
    // last frame so that everything before it is written first.
    if (ec || !item) break;
    auto r7_ = co_await asio::async_write(*sock, asio::buffer(item->bytes()), nothrow);
    auto& wec = std::get<0>(r7_);
    if (wec) {
      log(wec == asio::error::operation_aborted ? kLogDebug : kLogError, T, "[Ardo] Write error: {}", io_text(wec));
      break;
    }
  }
  log(kLogDebug, T, "[Ardo] Write task finished");
}

// Wakes once per interval and compares the idle time with two limits. With the defaults of 3 s and
// 10 s and a server that falls silent at once, queries go out at about 3, 6 and 9 s, and the tick
// at 12 s is the first to find more than 10 s and end the task.
asio::awaitable<void> run_heartbeat(ConnPtr conn, EventSender events, Duration interval, Duration keepalive) {
  asio::steady_timer timer(conn->strand);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    timer.expires_at(next);
    // This wait uses the throwing token, so cancelling the task leaves the loop by an exception,
    // which spawn_task's handler ignores.
    co_await timer.async_wait(asio::use_awaitable);
    // Counting from the planned time and not from now keeps the ticks from drifting.
    next += interval;
    auto idle = std::chrono::steady_clock::now() - conn->last_poke;
    if (idle < Duration::zero()) idle = Duration::zero();
    if (idle > keepalive) {
      log(kLogWarn, T, "[Ardo] Keepalive timeout ({} > {}), triggering reconnect", seconds_text(idle),
          seconds_text(keepalive));
      // The timeout is reported here, before the task ends. The driver then adds its own "stream
      // error" event, since this task sets no reason.
      ClientEvent ev = ClientEvent::make_error(ClientError::lost("keepalive timeout"));
      co_await events->send(std::move(ev));
      co_return;
    }
    // A link that has carried traffic within the last interval needs no query.
    if (idle > interval) {
      log(kLogTrace, T, "[Ardo] Sending heartbeat timestamp query");
      std::optional<Frame> query = heartbeat_frame();
      // Waits if the write queue is full; an error means the write task has ended and the
      // connection is already lost.
      auto r8_ = co_await conn->write_q.async_send(std::error_code{}, std::move(query), nothrow);
      auto& ec = std::get<0>(r8_);
      if (ec) co_return;
    }
  }
}

}  // namespace

// ---- shared client state ----

namespace detail {
// Shared by the Client handles and the driver. Handles may call in from any thread, so they touch
// only the request channel, the atomic flag and what the mutex guards; the timers and the wake
// signal belong to the strand.
struct ClientShared {
  ClientShared(asio::any_io_executor e, ClientConfig c)
      : ex(e), strand(asio::make_strand(e)), config(std::move(c)), requests(e, config.request_capacity),
        stop_timer(strand), flush_timer(strand) {}
  asio::any_io_executor ex;
  Strand strand;
  // Has to be declared before requests, whose capacity is read from this member during
  // construction.
  ClientConfig config;
  // Outlives the single connections: frames sent while the client is reconnecting wait here and go
  // out on the next connection.
  RequestChannel requests;
  asio::steady_timer stop_timer;  // strand only; cancelled when a stop is requested
  // Strand only: once a stop is requested, the time by which the frames handed over must be out. One waiter.
  std::chrono::steady_clock::time_point flush_deadline = std::chrono::steady_clock::time_point::max();
  asio::steady_timer flush_timer;
  // Strand only: the driver's wait for a request, which wake() cuts short so that it looks at its flags.
  asio::cancellation_signal wake_signal;
  // True only while the driver waits for a request. At other times wake() can do nothing, because
  // the driver tests its flags before it waits again and does not leave the strand in between.
  bool receiving = false;

  void wake() {
    if (receiving) wake_signal.emit(asio::cancellation_type::terminal);
  }

  std::atomic<bool> stop{false};
  // Guards ended and acks together, so that a stop either gets its acknowledgement into the list
  // before the driver collects it or learns that the driver is done.
  std::mutex mu;
  bool ended = false;
  std::vector<std::shared_ptr<AckChannel>> acks;

  // Asks the driver to stop; false when it has already ended (nothing to wait for).
  bool request_stop(std::shared_ptr<ClientShared> self, std::shared_ptr<AckChannel> ack) {
    {
      std::lock_guard lock(mu);
      if (ended) return false;
      stop = true;
      if (ack) acks.push_back(std::move(ack));
    }
    // Timers and cancellation signals are not thread-safe, so the work moves to the strand. The
    // captured pointer keeps the state alive when the caller is the destructor of the last handle.
    asio::post(strand, [self] {
      // Only the first stop sets the deadline; a repeated one does not extend it.
      if (self->flush_deadline == std::chrono::steady_clock::time_point::max()) {
        auto now = std::chrono::steady_clock::now();
        auto limit = self->config.flush_timeout;
        // The time point's maximum stands for "no stop yet". A huge flush_timeout is therefore
        // held one tick below it, which also keeps the sum from overflowing.
        self->flush_deadline = limit > std::chrono::steady_clock::time_point::max() - now
                                   ? std::chrono::steady_clock::time_point::max() - Duration(1)
                                   : now + limit;
        // Makes a running flush_expired() look at the deadline again, as it was waiting for the
        // old one.
        self->flush_timer.cancel();
      }
      self->stop_timer.cancel();
      self->wake();
    });
    return true;
  }

  // Completes when a stop is requested (at once if it already was).
  asio::awaitable<void> stop_wait() {
    // No stop can slip in between this test and the wait: the flag may be set at any moment, but
    // the cancel is posted to the strand and runs only after this coroutine has begun to wait.
    if (stop) co_return;
    stop_timer.expires_at(std::chrono::steady_clock::time_point::max());
    co_await stop_timer.async_wait(nothrow);
  }

  // Completes when the flush time after a stop has run out (never before a stop).
  asio::awaitable<void> flush_expired() {
    // Loops because the timer also wakes when the deadline changes. Before a stop the deadline is
    // the end of time; once it has been set, the next round waits for the real one.
    while (std::chrono::steady_clock::now() < flush_deadline) {
      // As the losing side of an || this wait is cancelled before its deadline; the test ends it
      // there instead of going round again.
      auto cs = co_await asio::this_coro::cancellation_state;
      if (cs.cancelled() != asio::cancellation_type::none) co_return;
      flush_timer.expires_at(flush_deadline);
      co_await flush_timer.async_wait(nothrow);
    }
  }

  asio::awaitable<void> sleep(Duration d) {
    asio::steady_timer t(strand);
    t.expires_after(d);
    co_await t.async_wait(nothrow);
  }
};
}  // namespace detail

namespace {

using Shared = std::shared_ptr<detail::ClientShared>;
using Sockets = std::pair<tcp::socket, tcp::socket>;

asio::awaitable<std::expected<tcp::socket, ClientError>> open_socket(const Shared& sh) {
  using R = std::expected<tcp::socket, ClientError>;
  tcp::resolver resolver(sh->strand);
  std::string port = std::to_string(sh->config.port);
  auto r9_ = co_await resolver.async_resolve(sh->config.host, port, nothrow);
  auto& ec = std::get<0>(r9_);
  auto& results = std::get<1>(r9_);
  if (ec) co_return R(std::unexpect, ClientError::io(ec));
  // Each address in turn, on a socket created close-on-exec: processes the host program starts must not hold
  // the logged-in connection.
  tcp::socket s(sh->strand);
  std::error_code cec = asio::error::not_found;  // what async_connect gives for no address
  for (const auto& entry : results) {
    tcp::endpoint ep = entry.endpoint();
    std::error_code oec;
    // The socket object is reused for the next address, and assign() refuses one that is still
    // open.
    if (s.is_open()) s.close(oec);
    int fd = ::socket(ep.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      cec = std::error_code(errno, std::system_category());
      continue;
    }
    s.assign(ep.protocol(), fd, oec);
    // When assign() fails the socket object has not taken the descriptor over, so it must be
    // closed here or it would leak.
    if (oec) {
      ::close(fd);
      cec = oec;
      continue;
    }
    auto r10_ = co_await s.async_connect(ep, nothrow);
    cec = std::get<0>(r10_);
    if (!cec) break;
  }
  if (cec) {
    std::error_code oec;
    s.close(oec);
    co_return R(std::unexpect, ClientError::io(cec));
  }
  std::error_code ignored;
  // Sends small frames at once instead of holding them back to be joined with later data. A
  // failure costs only speed and is ignored.
  s.set_option(tcp::no_delay(true), ignored);
  co_return R(std::move(s));
}

// Steps 2 to 6: both sockets connected, logged in and bound.
asio::awaitable<std::expected<Sockets, ClientError>> attempt(Shared sh) {
  using R = std::expected<Sockets, ClientError>;
  const auto& cfg = sh->config;
  // The command socket logs in first, but the binding needs the monitor's UID, so the relation
  // frame can go out only after both logins. An early return destroys the sockets opened so far,
  // which closes them.
  auto cmd = co_await open_socket(sh);
  if (!cmd) co_return R(std::unexpect, cmd.error());
  auto cmd_uid = co_await login_socket(*cmd, kLoginCommand, cfg.user, cfg.password, cfg);
  if (!cmd_uid) {
    // A login cut off by a stop is no failure and is logged at debug level only.
    log(sh->stop ? kLogDebug : kLogError, T, "[Ardo] Command login failed: {}", cmd_uid.error().display());
    co_return R(std::unexpect, cmd_uid.error());
  }
  log(kLogInfo, T, "[Ardo] Command socket authenticated, UID = {}", *cmd_uid);
  auto mon = co_await open_socket(sh);
  if (!mon) co_return R(std::unexpect, mon.error());
  auto mon_uid = co_await login_socket(*mon, kLoginMonitor, cfg.user, cfg.password, cfg);
  if (!mon_uid) {
    log(sh->stop ? kLogDebug : kLogError, T, "[Ardo] Monitor login failed: {}", mon_uid.error().display());
    co_return R(std::unexpect, mon_uid.error());
  }
  log(kLogInfo, T, "[Ardo] Monitor socket authenticated, UID = {}", *mon_uid);
  Frame rel = relation_frame(*mon_uid);
  // Written directly, as the write task does not exist yet. The relation frame is thus on the wire
  // before any frame of the user.
  auto r11_ = co_await asio::async_write(*cmd, asio::buffer(rel.bytes()), nothrow);
  auto& wec = std::get<0>(r11_);
  if (wec) co_return R(std::unexpect, ClientError::io(wec));
  log(kLogInfo, T, "[Ardo] Relation frame sent on CMD (monitor UID = {})", *mon_uid);
  co_return R(Sockets(std::move(*cmd), std::move(*mon)));
}

// Starts a task on the strand with its own cancellation slot. The completion handler records the
// end and drops any exception, so a task that throws counts the same as one that returns. The
// handler holds the connection, which therefore lives until its last task is done.
void spawn_task(const Shared& sh, const ConnPtr& conn, TaskId id, asio::awaitable<void> task) {
  asio::co_spawn(sh->strand, std::move(task),
                 asio::bind_cancellation_slot(
                     conn->cancel[id].slot(), asio::bind_executor(sh->strand, [sh, conn, id](std::exception_ptr) {
                       conn->ended[id] = true;
                       if (id == kWrite) conn->write_done.cancel();
                       if (conn->first_ended < 0) conn->first_ended = id;
                       // After the driver has let go of a connection, its remaining tasks may end
                       // much later; they must not wake a driver that is already serving the next
                       // one.
                       if (conn->running) sh->wake();
                     })));
}

enum class RunEnd { Lost, Stopped };

// Steps 8 and 9: the connection tasks and the request loop.
asio::awaitable<RunEnd> run_connected(Shared sh, ConnPtr conn, EventSender events) {
  const auto& cfg = sh->config;
  conn->poke();
  spawn_task(sh, conn, kWrite, run_write_task(conn));
  spawn_task(sh, conn, kDrain, drain_frames(conn, cfg.max_payload));
  spawn_task(sh, conn, kMonitor, read_frames(conn, events, cfg.max_payload));
  spawn_task(sh, conn, kHeartbeat, run_heartbeat(conn, events, cfg.heartbeat_interval, cfg.keepalive_timeout));
  for (;;) {
    // Tested before the task ends, so that a stop which coincides with a loss still leads to the
    // flush.
    if (sh->stop) co_return RunEnd::Stopped;
    if (conn->first_ended >= 0) {
      switch (conn->first_ended) {
        case kWrite: log(kLogWarn, T, "[Ardo] Write task exited, reconnecting..."); break;
        case kMonitor: log(kLogWarn, T, "[Ardo] Monitor read task exited, reconnecting..."); break;
        case kDrain: log(kLogWarn, T, "[Ardo] Command read task exited, reconnecting..."); break;
        default: break;  // the heartbeat has logged its reason
      }
      co_return RunEnd::Lost;
    }
    // The slot is tied to this one receive and not to the coroutine, so a wake-up ends the wait
    // and the driver itself goes on uncancelled.
    auto wakeable = asio::bind_cancellation_slot(sh->wake_signal.slot(), nothrow);
    sh->receiving = true;
    auto r12_ = co_await sh->requests.async_receive(wakeable);
    sh->receiving = false;
    // Removes the handler of the finished receive, so that a later signal cannot reach it.
    sh->wake_signal.slot().clear();
    auto& ec = std::get<0>(r12_);
    auto& frame = std::get<1>(r12_);
    // A cancelled receive has taken no frame out of the queue, so nothing is lost by going back to
    // test the flags.
    if (ec == asio::experimental::error::channel_cancelled) continue;  // woken
    if (ec) co_return RunEnd::Stopped;
    // A frame taken from the user goes out, stop or not; only the flush time after a stop cuts this wait short.
    std::optional<Frame> item(std::move(frame));
    // When the write queue is full the driver waits here and takes no more requests. The request
    // queue then fills, and in the end Client::send waits too. Before a stop, flush_expired()
    // never completes, so only the write queue can end this wait.
    auto r = co_await (conn->write_q.async_send(std::error_code{}, std::move(item), nothrow) || sh->flush_expired());
    if (r.index() == 1) co_return RunEnd::Stopped;
    if (std::get<0>(std::get<0>(r))) co_return sh->stop ? RunEnd::Stopped : RunEnd::Lost;  // the write task has ended
  }
}

// After a stop: the frames still in the request queue go to the write task in order, then its end mark; it
// writes them, shuts down the sending side and ends. Bounded by the caller.
asio::awaitable<void> flush(Shared sh, ConnPtr conn) {
  // From here on the readers log the end of their streams at debug. The heartbeat is cancelled so
  // that it neither adds queries behind the user's frames nor reports a timeout.
  conn->stopping = true;
  conn->cancel_task(kHeartbeat);
  for (;;) {
    std::optional<Frame> item;
    // The handler is called within try_receive() and only if a frame is ready; an item that stays
    // empty means the request queue is drained.
    sh->requests.try_receive([&](std::error_code ec, Frame f) {
      if (!ec) item = std::move(f);
    });
    if (!item) break;
    auto r_ = co_await conn->write_q.async_send(std::error_code{}, std::move(item), nothrow);
    // The write task has ended and closed its queue, so there is nobody left to write the rest.
    if (std::get<0>(r_)) co_return;
  }
  std::optional<Frame> end;
  auto r_ = co_await conn->write_q.async_send(std::error_code{}, std::move(end), nothrow);
  if (std::get<0>(r_)) co_return;
  // The flag has to be tested first: write_done is cancelled once, at the end of the write task,
  // and a wait begun after that would never complete. Both run on the strand, so the task cannot
  // end in between.
  if (!conn->ended[kWrite]) co_await conn->write_done.async_wait(nothrow);
}

void cancel_all(const ConnPtr& conn) {
  for (int id = 0; id < 4; ++id) conn->cancel_task(TaskId(id));
}

// The driver: one pass of the loop is one connection attempt and, if it succeeds, the whole life
// of that connection. Every wait is paired with a stop or with the flush deadline, so a stop never
// has to sit out a retry delay or a full event queue.
asio::awaitable<void> run_connection(Shared sh, EventSender events) {
  const auto& cfg = sh->config;
  try {
    while (!sh->stop) {
      log(kLogInfo, T, "[Ardo] Connecting to {}:{}", cfg.host, cfg.port);
      auto r = co_await (attempt(sh) || sh->stop_wait());
      if (r.index() == 1) break;
      auto& res = std::get<0>(r);
      // The attempt can fail in the same moment as a stop arrives; the user then gets no error
      // event for it.
      if (!res && sh->stop) break;
      if (!res) {
        const ClientError& e = res.error();
        log(kLogError, T, "[Ardo] Connection failed: {}", e.display());
        ClientEvent ev = ClientEvent::make_error(e);
        co_await (events->send(std::move(ev)) || sh->stop_wait());
        // Retrying is kept for failures that may pass. A refused login ends the driver, and the
        // receiver then sees the end of the stream.
        if (e.kind() == ClientError::Kind::AuthenticationFailed) {
          log(kLogError, T, "[Ardo] Authentication failed — not retrying");
          break;
        }
        co_await (sh->sleep(cfg.retry_delay) || sh->stop_wait());
        continue;
      }
      log(kLogInfo, T, "[Ardo] Connected!");
      ClientEvent up = ClientEvent::connected();
      // Queued before the connection's tasks start, so Connected comes ahead of every frame of
      // this connection.
      co_await (events->send(std::move(up)) || sh->stop_wait());
      // A stop from here on still sends what was handed over: the connection runs and, stopped, flushes.
      auto conn = std::make_shared<Connection>(sh->strand, std::move(res->first), std::move(res->second),
                                               cfg.write_capacity);
      RunEnd end = co_await run_connected(sh, conn, events);
      // Stops the tasks that are still running from waking the driver on behalf of this
      // connection.
      conn->running = false;
      if (end == RunEnd::Stopped) {
        // The deadline counts from the stop request, not from here, so time already spent waiting
        // in run_connected is included.
        co_await (flush(sh, conn) || sh->flush_expired());
        cancel_all(conn);
        break;
      }
      // Connection lost.
      conn->cancel_task(kHeartbeat);
      // The write and monitor tasks are left running: the one may still have frames to write, the
      // other may still deliver frames that had already arrived.
      conn->cancel_task(kDrain);
      log(kLogWarn, T, "[Ardo] Disconnected, reconnecting in {} s…", seconds_number(cfg.reconnect_delay));
      ClientError why = ClientError::lost("stream error");
      // A reason exists only if the first task to end had refused a header; in other cases the
      // general text stands.
      if (conn->first_ended >= 0 && conn->reason[conn->first_ended]) why = *conn->reason[conn->first_ended];
      ClientEvent ev = ClientEvent::make_error(std::move(why));
      co_await (events->send(std::move(ev)) || sh->stop_wait());
      co_await (sh->sleep(cfg.reconnect_delay) || sh->stop_wait());
      if (sh->stop) {
        // a stop right behind the loss (the owner stopped reading events first): what was handed over still goes
        // out while the command connection's write task runs
        if (!conn->ended[kWrite]) co_await (flush(sh, conn) || sh->flush_expired());
        cancel_all(conn);
        break;
      }
      // Let go: the write task finishes its queue and shuts down its sending side; the monitor socket's sending
      // side is shut down so the server closes it and the old monitor reader ends.
      if (!conn->write_q.try_send(std::error_code{}, std::optional<Frame>())) close_channel(conn->write_q);
      std::error_code ignored;
      conn->mon->shutdown(tcp::socket::shutdown_send, ignored);
    }
  } catch (const std::exception& e) {
    // The cleanup below still runs after an exception, so shutdown() callers get their answer and
    // senders do not hang.
    log(kLogError, T, "[Ardo] Connection driver failed: {}", e.what());
  }
  std::vector<std::shared_ptr<AckChannel>> acks;
  {
    // Once ended is set under the lock, request_stop() adds no more acknowledgements, so the list
    // taken here is complete. It is swapped out so that it can be answered without holding the
    // lock.
    std::lock_guard lock(sh->mu);
    sh->ended = true;
    sh->stop = true;
    acks.swap(sh->acks);
  }
  // Fails waiting and later calls of Client::send. It comes before the acknowledgements, so once
  // an acknowledged shutdown() has returned, send() reports that the client has ended.
  close_channel(sh->requests);
  for (auto& a : acks) a->try_send(std::error_code{}, true);
}

}  // namespace

// ---- public pieces ----

std::uint8_t login_scramble_byte() {
  const char* v = std::getenv(kScrambleEnv);
  // An empty variable counts as unset.
  if (!v || !*v) return kDefaultScramble;
  std::string_view s(v);
  int base = 10;
  // The prefix is taken off because from_chars does not accept it. A bare "0x" is left as it is
  // and then fails the decimal parse.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // The whole text must be a number: "0x10" gives 16 and "010" gives 10, while "12a", "-1" and
  // "256" fall back to the default.
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || value > 255) return kDefaultScramble;
  return static_cast<std::uint8_t>(value);
}

// The exclusive-or undoes itself, so applying the same byte again restores the text. With user
// "ab", password "c" and scramble 0x01, the bytes 61 62 7C 63 become 60 63 7D 62.
std::vector<std::uint8_t> scramble_login(std::string_view user, std::string_view password, std::uint8_t scramble) {
  std::vector<std::uint8_t> out;
  out.reserve(user.size() + password.size() + 1);
  for (char c : user) out.push_back(static_cast<std::uint8_t>(c) ^ scramble);
  out.push_back(static_cast<std::uint8_t>('|') ^ scramble);
  for (char c : password) out.push_back(static_cast<std::uint8_t>(c) ^ scramble);
  return out;
}

// Keeps the code beside the text for callers that test it; comparing two errors looks only at kind
// and text.
ClientError ClientError::io(std::error_code ec) { return ClientError(Kind::Io, io_text(ec), ec); }

std::string ClientError::display() const {
  switch (kind_) {
    case Kind::Io: return "I/O error: " + detail_;
    case Kind::Disconnected: return "Disconnected: " + detail_;
    case Kind::InvalidFrame: return "Invalid frame: " + detail_;
    case Kind::AuthenticationFailed: return "Authentication failed: " + detail_;
    case Kind::Lost: return detail_;
  }
  return detail_;
}

// A ULong fits in the header, so the frame is nine bytes without a payload.
Frame relation_frame(std::uint32_t monitor_uid) {
  return Frame::make().with_scope(Scope::Write).with_param_id(kRelation).with_value(Value::ULong(monitor_uid));
}

Frame heartbeat_frame() {
  return Frame::make().with_scope(Scope::Read).with_param_id(kQueryTimestamp).with_value(Value::Byte(0));
}

asio::awaitable<std::expected<std::uint32_t, ClientError>> login_socket(tcp::socket& s, std::uint32_t param_id,
                                                                        std::string_view user,
                                                                        std::string_view password,
                                                                        const ClientConfig& cfg) {
  using R = std::expected<std::uint32_t, ClientError>;
  Frame frame = Frame::make().with_scope(Scope::Write).with_param_id(param_id).with_value(
      Value::Binary(scramble_login(user, password, cfg.scramble)));
  if (detail::log_enabled(kLogTrace, T)) {
    std::string text = frame.describe();
    // Relies on describe() writing "[value=" before the content. If that text changed, find()
    // would give npos and resize() would throw, so the two must be changed together.
    text.resize(text.find("[value="));  // never the login text, plain or scrambled
    log(kLogTrace, T, "[Ardo] Login frame (paramID=0x{:04X}): {}", param_id, text);
  }
  auto r13_ = co_await asio::async_write(s, asio::buffer(frame.bytes()), nothrow);
  auto& wec = std::get<0>(r13_);
  if (wec) co_return R(std::unexpect, ClientError::io(wec));

  Header h{};
  auto r14_ = co_await read_exact_timeout(s, asio::buffer(h), cfg.auth_header_timeout);
  auto& o1 = std::get<0>(r14_);
  auto& e1 = std::get<1>(r14_);
  if (o1 == ReadOutcome::Timeout) co_return R(std::unexpect, ClientError::disconnected("timeout waiting for auth preamble"));
  if (o1 == ReadOutcome::Error) co_return R(std::unexpect, ClientError::io(e1));
  // Nine zero bytes have a right check byte, so taken for the response they would be refused as
  // too short. That is why the preamble is recognised before any parsing. Anything else is treated
  // as the response itself, for servers that send no preamble.
  bool all_zero = std::all_of(h.begin(), h.end(), [](std::uint8_t b) { return b == 0; });
  if (!all_zero) {
    log(kLogDebug, T, "[Ardo] Unexpected preamble (non-zero): {} — trying as auth response", hex_list(h));
  } else {
    log(kLogTrace, T, "[Ardo] Auth preamble (9×0x00) received and discarded");
    // The second header read gets a full time limit of its own. With the defaults, the reads of
    // one login can take up to 10 + 10 + 5 seconds.
    auto r15_ = co_await read_exact_timeout(s, asio::buffer(h), cfg.auth_header_timeout);
    auto& o2 = std::get<0>(r15_);
    auto& e2 = std::get<1>(r15_);
    if (o2 == ReadOutcome::Timeout)
      co_return R(std::unexpect, ClientError::disconnected("timeout waiting for auth response"));
    if (o2 == ReadOutcome::Error) co_return R(std::unexpect, ClientError::io(e2));
  }
  co_return co_await read_auth_response(s, h, cfg);
}

// ---- Client ----

struct Client::Handle {
  explicit Handle(std::shared_ptr<detail::ClientShared> s) : shared(std::move(s)) {}
  // Destroying a Handle stops the client, so it must not be copied. Copies of Client share one
  // through a shared_ptr.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Asks without an acknowledgement, since a destructor cannot wait for one. Passing the pointer
  // on keeps the shared state alive for the posted work.
  ~Handle() { shared->request_stop(shared, nullptr); }  // the last handle is gone
  std::shared_ptr<detail::ClientShared> shared;
};

std::pair<Client, EventReceiver> Client::start(asio::any_io_executor ex, ClientConfig config) {
  // Reads the event capacity before config is moved away on the next line.
  auto events = std::make_shared<EventChannel>(ex, config.event_capacity);
  auto shared = std::make_shared<detail::ClientShared>(ex, std::move(config));
  auto sink = std::make_shared<EventSink>(events);
  // The sink is moved into the driver and no copy stays behind; one kept elsewhere would hold back
  // the end marker.
  asio::co_spawn(shared->strand, run_connection(shared, std::move(sink)), asio::detached);
  return {Client(std::make_shared<Handle>(shared)), EventReceiver(events)};
}

asio::awaitable<std::expected<void, ClientError>> Client::send(Frame frame) const {
  // Non-trivial values are named before a co_await: g++ 12 can destroy temporaries of a co_await expression twice.
  auto r16_ = co_await h_->shared->requests.async_send(std::error_code{}, std::move(frame), nothrow);
  auto& ec = std::get<0>(r16_);
  // The channel fails a send only by being cancelled or closed, which happens when the driver
  // ends.
  if (ec) co_return std::expected<void, ClientError>(std::unexpect, ClientError::disconnected("actor shut down"));
  co_return std::expected<void, ClientError>();
}

asio::awaitable<void> Client::shutdown() const {
  // Each caller brings its own channel, so several may shut down at the same time. Its one place
  // stores the answer even if the driver gives it before the wait below has begun.
  auto ack = std::make_shared<AckChannel>(h_->shared->ex, 1);
  if (!h_->shared->request_stop(h_->shared, ack)) co_return;
  co_await ack->async_receive(nothrow);
}

// ---- EventReceiver ----

EventReceiver::~EventReceiver() {
  // The pointer is null in a receiver that has been moved from. Closing the queue fails the tasks
  // waiting to send an event, so they do not hang on a reader that is gone.
  if (ch_) close_channel(*ch_);
}

asio::awaitable<std::optional<ClientEvent>> EventReceiver::recv() {
  // Nothing comes after the end marker, so another receive could wait forever.
  if (ended_) co_return std::nullopt;
  auto r17_ = co_await ch_->async_receive(nothrow);
  auto& ec = std::get<0>(r17_);
  auto& ev = std::get<1>(r17_);
  if (ec) {
    ended_ = true;
    co_return std::nullopt;
  }
  co_return std::move(ev);
}

std::optional<ClientEvent> EventReceiver::try_recv() {
  if (ended_) return std::nullopt;
  std::optional<ClientEvent> out;
  // The handler runs at once if an item is ready and not at all if the queue is empty, so out
  // stays empty both then and at the end marker; ended() tells the two apart.
  ch_->try_receive([&](std::error_code ec, ClientEvent ev) {
    if (ec) ended_ = true;
    else out = std::move(ev);
  });
  return out;
}

}  // namespace ardo
