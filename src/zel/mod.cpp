#include "zel/mod.h"

#include "log.h"
#include "runtime.h"
#include "zel/quantum.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <set>

namespace zel {

Error Error::timeout(Duration limit) { return Error{Kind::Timeout, format_duration(limit)}; }

std::string error_text(const Error& e) {
  switch (e.kind) {
    case Error::Kind::NotConnected: return std::string(kNotConnected);
    case Error::Kind::Stopped: return std::string(kActorStopped);
    case Error::Kind::Dropped: return std::string(kActorDropped);
    case Error::Kind::Abandoned: return "request abandoned";
    case Error::Kind::SendFailed: return "send failed: " + e.text;
    case Error::Kind::Disconnected: return "disconnected: " + e.text;
    case Error::Kind::Timeout: return "timed out after " + e.text;
    case Error::Kind::StreamEnded: return "transfer: connection dropped mid-stream";
    case Error::Kind::StreamIdle: return "transfer: no frame for " + e.text;
  }
  return e.text;
}

bool is_connection_error(const Error& e) {
  using K = Error::Kind;
  return e.kind == K::NotConnected || e.kind == K::SendFailed || e.kind == K::Disconnected;
}

using namespace asio::experimental::awaitable_operators;

namespace detail {

using ReplyChannel = asio::experimental::concurrent_channel<void(std::error_code, Reply)>;

// The answering end of one request. Dropped without an answer, it tells the caller so.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel> ch) : ch_(std::move(ch)) {}
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() {
    if (!done_) ch_->try_send(asio::error::eof, Reply{});
  }
  void send(Reply r) {
    done_ = true;
    ch_->try_send(std::error_code{}, std::move(r));
  }

 private:
  std::shared_ptr<ReplyChannel> ch_;
  bool done_ = false;
};

struct ActorRequest {
  enum class Kind { SendFrame, Request, Subscribe, Shutdown };
  Kind kind = Kind::Shutdown;
  ardo::Frame frame;
  uint32_t reply_id = 0;
  std::shared_ptr<ReplySender> reply;
  std::vector<uint32_t> ids;
  std::shared_ptr<FrameChannel> sink;
};

using RequestChannel = asio::experimental::concurrent_channel<void(std::error_code, ActorRequest)>;
// Wakes the actor: rung after every request put on its queue, every client event taken, and on closing.
using Doorbell = asio::experimental::concurrent_channel<void(std::error_code, bool)>;
using EventChannel = asio::experimental::concurrent_channel<void(std::error_code, ardo::ClientEvent)>;

inline constexpr std::size_t kRequestCapacity = 64;
// Client events on their way to the actor: room for a burst, so the two sides do not take turns frame by frame.
inline constexpr std::size_t kEventRelayCapacity = 64;
// Frames a transfer has not taken yet; past them the actor waits for the transfer (the connection's own
// back-pressure), so a download holds a few frames in memory, not the file.
inline constexpr std::size_t kSubscriptionCapacity = 64;

// The sending end of an actor's request queue. When the last handle goes the actor serves what is queued and
// ends (closing the queue here would drop the requests it holds).
struct SenderCore {
  std::shared_ptr<RequestChannel> ch;
  std::shared_ptr<Doorbell> bell;
  // Rung by the actor once it has told the page its end.
  std::shared_ptr<Doorbell> ended;
  std::shared_ptr<std::atomic<bool>> released;
  SenderCore(std::shared_ptr<RequestChannel> c, std::shared_ptr<Doorbell> b, std::shared_ptr<Doorbell> e,
             std::shared_ptr<std::atomic<bool>> r)
      : ch(std::move(c)), bell(std::move(b)), ended(std::move(e)), released(std::move(r)) {}
  ~SenderCore() {
    released->store(true);
    bell->try_send(std::error_code{}, true);
  }
};

// The connected flag and the connection-state events. Only the actor of the current generation (the one whose
// sender was put into the slot last) writes the flag and emits states, both in one step under one lock, so the
// page's last state and the flag always agree. A generation taken out of the slot may still tell its end, but may
// never set the flag again.
struct FlagCell {
  std::mutex m;
  uint64_t current = 0;
  uint64_t counter = 0;
  bool live = false;  // the current generation is still in the slot
  std::atomic<bool> value{false};

  uint64_t begin_new() {
    std::lock_guard lock(m);
    current = ++counter;
    live = true;
    value = false;
    return current;
  }
  void invalidate() {
    std::lock_guard lock(m);
    live = false;
    value = false;
  }
  // Sets the flag to v and emits `state` (when given), if gen is current; an actor out of the slot only reports
  // that it is down.
  void publish(uint64_t gen, bool v, const Emitter& emit, const std::string* state) {
    std::lock_guard lock(m);
    if (gen != current || (v && !live)) return;
    value = v;
    if (state) emit_connection_state(emit, *state);
  }

  // Waiters for a change of the flag or the slot (wait_connected): each bell is rung, never blocking, after
  // every change, and looks again.
  std::mutex watch_m;
  std::vector<std::shared_ptr<Doorbell>> watchers;
  void watch(const std::shared_ptr<Doorbell>& bell) {
    std::lock_guard lock(watch_m);
    watchers.push_back(bell);
  }
  void unwatch(const std::shared_ptr<Doorbell>& bell) {
    std::lock_guard lock(watch_m);
    std::erase(watchers, bell);
  }
  // Called with no other lock held.
  void ring() {
    std::vector<std::shared_ptr<Doorbell>> bells;
    {
      std::lock_guard lock(watch_m);
      bells = watchers;
    }
    for (auto& b : bells) b->try_send(std::error_code{}, true);
  }
};

}  // namespace detail

using detail::ActorRequest;
using detail::FrameChannel;
using detail::ReplyChannel;
using detail::RequestChannel;

namespace {

// Request codes the page never sees as events: replies only host code uses.
bool is_dropped_code(uint32_t id) {
  return (id >= 1010001 && id <= 1010005) || (id >= 1010007 && id <= 1010017) || id == 1010024;
}
constexpr uint32_t kQueryMessage = 1010025;
constexpr uint32_t kQueryQuantum = 1010033;

struct Subscription {
  std::set<uint32_t> ids;
  std::shared_ptr<FrameChannel> sink;
};

// A full queue cannot take the end mark: closing it ends the subscription after the frames it holds.
void end_subscription(const Subscription& s) {
  if (!s.sink->try_send(asio::error::eof, ardo::Frame{})) s.sink->close();
}

class Actor {
 public:
  Actor(ardo::Client client, std::shared_ptr<detail::EventChannel> events, Emitter emit,
        std::shared_ptr<RequestChannel> requests, std::shared_ptr<detail::Doorbell> bell,
        std::shared_ptr<detail::FlagCell> flag, uint64_t generation, Duration shutdown_wait,
        std::shared_ptr<detail::Doorbell> ended, std::shared_ptr<std::atomic<bool>> released)
      : client_(std::move(client)),
        events_(std::move(events)),
        emit_(std::move(emit)),
        requests_(std::move(requests)),
        bell_(std::move(bell)),
        flag_(std::move(flag)),
        generation_(generation),
        shutdown_wait_(shutdown_wait),
        ended_(std::move(ended)),
        released_(std::move(released)) {}

  asio::awaitable<void> run() {
    for (;;) {
      // Fixed order: the request queue first, then the client's events.
      std::optional<ActorRequest> req;
      if (requests_->try_receive([&](std::error_code ec, ActorRequest r) {
            if (!ec) req = std::move(r);
          })) {
        if (req && !co_await handle_request(std::move(*req))) break;
        continue;
      }
      if (!requests_->is_open()) break;
      // Every handle is gone: what was queued before the last one went has been looked at above.
      if (released_->load()) {
        if (requests_->try_receive([&](std::error_code ec, ActorRequest r) {
              if (!ec) req = std::move(r);
            })) {
          if (req && !co_await handle_request(std::move(*req))) break;
          continue;
        }
        break;
      }
      std::optional<ardo::ClientEvent> ev;
      bool ended = false;
      if (events_->try_receive([&](std::error_code ec, ardo::ClientEvent e) {
            if (ec) ended = true;
            else ev = std::move(e);
          })) {
        if (ended) break;
        co_await handle_event(std::move(*ev));
        continue;
      }
      if (!events_->is_open()) break;
      co_await bell_->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    }
    co_await finish();
  }

 private:
  // The flag and, when given, the page's connection state, together.
  void set_connected(bool v, const std::string* state = nullptr) {
    connected_ = v;
    flag_->publish(generation_, v, emit_, state);
    flag_->ring();
  }

  // False when the actor is to end.
  asio::awaitable<bool> handle_request(ActorRequest r) {
    switch (r.kind) {
      case ActorRequest::Kind::SendFrame: {
        if (!connected_) {
          zlog::warn(kTarget, "ZEL send failed: {}", kNotConnected);
          co_return true;
        }
        auto sent = co_await client_.send(std::move(r.frame));
        if (!sent) zlog::warn(kTarget, "ZEL send failed: {}", sent.error().display());
        co_return true;
      }
      case ActorRequest::Kind::Request: {
        if (!connected_) {
          r.reply->send(std::unexpected(Error{Error::Kind::NotConnected, {}}));
          co_return true;
        }
        auto sent = co_await client_.send(std::move(r.frame));
        if (!sent) {
          r.reply->send(std::unexpected(Error{Error::Kind::SendFailed, sent.error().display()}));
          co_return true;
        }
        waiters_[r.reply_id].push_back(std::move(r.reply));
        co_return true;
      }
      case ActorRequest::Kind::Subscribe:
        subscriptions_.push_back(Subscription{{r.ids.begin(), r.ids.end()}, std::move(r.sink)});
        co_return true;
      case ActorRequest::Kind::Shutdown:
        co_return false;
    }
    co_return true;
  }

  asio::awaitable<void> handle_event(ardo::ClientEvent ev) {
    switch (ev.kind) {
      case ardo::ClientEvent::Kind::Connected: {
        const std::string ready = "Connection Ready";
        set_connected(true, &ready);
        break;
      }
      case ardo::ClientEvent::Kind::Error: {
        set_connected(false);
        const ardo::ClientError why = ev.error.value_or(ardo::ClientError::lost("stream error"));
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto& [id, list] : waiters)
          for (auto& w : list) w->send(std::unexpected(Error{Error::Kind::Disconnected, why.display()}));
        for (auto& s : subscriptions_) end_subscription(s);
        subscriptions_.clear();
        if (why.kind() == ardo::ClientError::Kind::AuthenticationFailed) auth_failed_ = true;
        std::string text = connection_state_text(why);
        set_connected(false, &text);
        break;
      }
      case ardo::ClientEvent::Kind::Frame:
        co_await route(std::move(ev.frame));
        break;
    }
  }

  asio::awaitable<void> route(ardo::Frame frame) {
    uint32_t id = frame.param_id();
    if (!subscriptions_.empty()) {
      std::erase_if(subscriptions_, [](const Subscription& s) { return !s.sink->is_open(); });
      bool taken = false;
      // The last subscription that takes the frame gets it moved, the others a copy (counted, not by iterator:
      // an erase below moves the elements after it).
      auto takers = std::ranges::count_if(subscriptions_, [id](const Subscription& s) { return s.ids.count(id) > 0; });
      for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        if (!it->ids.count(id)) {
          ++it;
          continue;
        }
        taken = true;
        ardo::Frame mine = --takers == 0 ? std::move(frame) : frame;
        bool kept = it->sink->try_send(std::error_code{}, std::move(mine));
        if (!kept && it->sink->is_open()) {  // full: wait until the transfer takes a frame, or ends
          auto [ec] = co_await it->sink->async_send(std::error_code{}, std::move(mine), asio::experimental::as_tuple(asio::use_awaitable));
          kept = !ec;
        }
        if (!kept) it = subscriptions_.erase(it);
        else ++it;
      }
      if (taken) co_return;
    }
    if (frame.scope() == ardo::Scope::Response) {
      auto it = waiters_.find(id);
      if (it != waiters_.end() && !it->second.empty()) {
        auto w = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) waiters_.erase(it);
        w->send(frame.value());
        co_return;
      }
    }
    dispatch_frame_to_ui(emit_, frame);
  }

  asio::awaitable<void> finish() {
    const std::string down = "Connection State Disconnected";
    const bool was_up = connected_;
    set_connected(false, auth_failed_ ? nullptr : &down);
    ended_->try_send(std::error_code{}, true);
    // Frames handed over behind the stop still go out; requests still queued are answered "dropped" as their
    // reply senders go.
    for (;;) {
      std::optional<ActorRequest> req;
      bool more = requests_->try_receive([&](std::error_code ec, ActorRequest r) {
        if (!ec) req = std::move(r);
      });
      if (!more) break;
      if (req && req->kind == ActorRequest::Kind::SendFrame && was_up) {
        auto sent = co_await client_.send(std::move(req->frame));
        if (!sent) zlog::warn(kTarget, "ZEL send failed: {}", sent.error().display());
      }
    }
    requests_->close();
    flag_->ring();  // a waiter for the connection sees the closed queue
    requests_->cancel();
    events_->cancel();  // frees a forwarder waiting on a full relay (closing alone leaves it waiting)
    events_->close();   // ends the event forwarder
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(shutdown_wait_);
    co_await (client_.shutdown() || timer.async_wait(asio::use_awaitable));
    waiters_.clear();
    for (auto& s : subscriptions_) end_subscription(s);
    subscriptions_.clear();
  }

  ardo::Client client_;
  std::shared_ptr<detail::EventChannel> events_;
  Emitter emit_;
  std::shared_ptr<RequestChannel> requests_;
  std::shared_ptr<detail::Doorbell> bell_;
  std::shared_ptr<detail::FlagCell> flag_;
  uint64_t generation_;
  Duration shutdown_wait_;
  std::shared_ptr<detail::Doorbell> ended_;
  std::shared_ptr<std::atomic<bool>> released_;
  bool connected_ = false;
  bool auth_failed_ = false;
  std::map<uint32_t, std::deque<std::shared_ptr<detail::ReplySender>>> waiters_;
  std::vector<Subscription> subscriptions_;
};

void wire_client_log() {
  static std::once_flag once;
  std::call_once(once, [] {
    ardo::set_log_filter([](int level, std::string_view target) {
      return zlog::enabled(static_cast<zlog::Level>(level), target);
    });
    ardo::set_log_sink([](int level, std::string_view target, std::string_view msg) {
      zlog::write(static_cast<zlog::Level>(level), target, msg);
    });
  });
}

// The sender of the current actor. No actor: NotConnected; an actor that ended by itself: Stopped;
// an actor whose connection is not up: NotConnected at once, instead of waiting for a connection.
std::expected<std::shared_ptr<detail::SenderCore>, Error> actor_sender(ZelState& state) {
  auto s = state.sender();
  if (!s) return std::unexpected(Error{Error::Kind::NotConnected, {}});
  if (!s->ch->is_open()) return std::unexpected(Error{Error::Kind::Stopped, {}});
  if (!state.is_connected()) return std::unexpected(Error{Error::Kind::NotConnected, {}});
  return s;
}

asio::awaitable<std::expected<void, Error>> enqueue(const std::shared_ptr<detail::SenderCore>& s, ActorRequest r) {
  auto sent = co_await s->ch->async_send(std::error_code{}, std::move(r), asio::experimental::as_tuple(asio::use_awaitable));
  if (std::get<0>(sent)) co_return std::unexpected(Error{Error::Kind::Stopped, {}});
  s->bell->try_send(std::error_code{}, true);
  co_return std::expected<void, Error>{};
}

}  // namespace

// ---- FrameSubscription ----

// Cancelling first frees an actor waiting on a full queue (closing alone leaves a waiting sender waiting).
FrameSubscription::~FrameSubscription() {
  if (ch_) {
    ch_->cancel();
    ch_->close();
  }
}

FrameSubscription& FrameSubscription::operator=(FrameSubscription&& other) noexcept {
  if (this != &other) {
    if (ch_) {
      ch_->cancel();
      ch_->close();
    }
    ch_ = std::move(other.ch_);
    ended_ = other.ended_;
  }
  return *this;
}

asio::awaitable<std::expected<ardo::Frame, Error>> FrameSubscription::next(Duration limit) {
  if (ended_ || !ch_) co_return std::unexpected(Error{Error::Kind::StreamEnded, {}});
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(limit);
  auto r = co_await (ch_->async_receive(asio::experimental::as_tuple(asio::use_awaitable)) ||
                     timer.async_wait(asio::use_awaitable));
  if (r.index() == 1) co_return std::unexpected(Error{Error::Kind::StreamIdle, format_duration(limit)});
  auto& [ec, frame] = std::get<0>(r);
  if (ec) {
    ended_ = true;
    co_return std::unexpected(Error{Error::Kind::StreamEnded, {}});
  }
  co_return std::move(frame);
}

// ---- AsyncMutex ----

AsyncMutex::AsyncMutex() {
  tokens_ = std::make_unique<Tokens>(home_.get_executor(), 1);
  tokens_->try_send(std::error_code{}, true);
}

AsyncMutex::Guard::~Guard() {
  if (m_) m_->tokens_->try_send(std::error_code{}, true);
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  co_await tokens_->async_receive(asio::use_awaitable);
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  bool got = false;
  tokens_->try_receive([&](std::error_code ec, bool) { got = !ec; });
  if (!got) return std::nullopt;
  return Guard(this);
}

// A timed lock: a helper task waits for the lock and hands it over, or lets it go again when the waiter has given
// up. (Cancelling the wait for the token itself could lose a token that arrives just as the deadline passes.)
struct AsyncMutex::Attempt {
  explicit Attempt(asio::any_io_executor ex) : ready(ex, 1) {}
  std::mutex m;
  std::optional<Guard> guard;
  bool abandoned = false;
  asio::experimental::concurrent_channel<void(std::error_code, bool)> ready;
};

asio::awaitable<void> AsyncMutex::acquire(AsyncMutex* m, std::shared_ptr<Attempt> attempt) {
  auto g = co_await m->lock();
  {
    std::lock_guard lock(attempt->m);
    if (attempt->abandoned) co_return;  // `g` lets the lock go
    attempt->guard.emplace(std::move(g));
  }
  attempt->ready.try_send(std::error_code{}, true);
}

asio::awaitable<std::optional<AsyncMutex::Guard>> AsyncMutex::lock_until(std::chrono::steady_clock::time_point deadline) {
  if (auto now = try_lock()) co_return std::move(now);
  auto ex = co_await asio::this_coro::executor;
  auto attempt = std::make_shared<Attempt>(ex);
  asio::co_spawn(ex, acquire(this, attempt), asio::detached);
  asio::steady_timer timer(ex);
  timer.expires_at(deadline);
  auto r = co_await (attempt->ready.async_receive(asio::experimental::as_tuple(asio::use_awaitable)) ||
                     timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  (void)r;
  std::optional<Guard> out;
  {
    std::lock_guard lock(attempt->m);
    if (attempt->guard) out.emplace(std::move(*attempt->guard));
    else attempt->abandoned = true;
  }
  co_return out;
}

// ---- ZelState ----

ZelState::ZelState() : flag_(std::make_shared<detail::FlagCell>()) {}
ZelState::~ZelState() = default;

bool ZelState::is_connected() const { return flag_->value.load(); }

std::string ZelState::host() const {
  std::lock_guard lock(host_mutex_);
  return host_;
}

void ZelState::set_host(std::string host) {
  std::lock_guard lock(host_mutex_);
  host_ = std::move(host);
}

std::shared_ptr<detail::SenderCore> ZelState::sender() const {
  std::lock_guard lock(slot_mutex_);
  return sender_;
}

std::pair<uint64_t, std::shared_ptr<detail::SenderCore>> ZelState::install(std::shared_ptr<detail::SenderCore> sender) {
  std::pair<uint64_t, std::shared_ptr<detail::SenderCore>> r;
  {
    std::lock_guard lock(slot_mutex_);
    auto old = std::exchange(sender_, std::move(sender));
    r = {flag_->begin_new(), std::move(old)};
  }
  flag_->ring();
  return r;
}

std::shared_ptr<detail::SenderCore> ZelState::take_sender() {
  std::shared_ptr<detail::SenderCore> old;
  {
    std::lock_guard lock(slot_mutex_);
    flag_->invalidate();
    old = std::exchange(sender_, nullptr);
  }
  flag_->ring();
  return old;
}

// ---- request interface ----

asio::awaitable<std::expected<void, Error>> send_frame_only(ZelState& state, ardo::Frame frame) {
  auto s = actor_sender(state);
  if (!s) co_return std::unexpected(s.error());
  ActorRequest r;
  r.kind = ActorRequest::Kind::SendFrame;
  r.frame = std::move(frame);
  co_return co_await enqueue(*s, std::move(r));
}

void hand_over_frame(ZelState& state, ardo::Frame frame, std::function<void(std::expected<void, Error>)> done) {
  auto s = actor_sender(state);
  if (!s) return done(std::unexpected(s.error()));
  ActorRequest r;
  r.kind = ActorRequest::Kind::SendFrame;
  r.frame = std::move(frame);
  // A refused try_send leaves the request as it was.
  if ((*s)->ch->try_send(std::error_code{}, std::move(r))) {
    (*s)->bell->try_send(std::error_code{}, true);
    return done({});
  }
  // Full: queued behind the senders already waiting, in order.
  auto core = *s;
  core->ch->async_send(std::error_code{}, std::move(r), [core, done = std::move(done)](std::error_code ec) {
    if (ec) return done(std::unexpected(Error{Error::Kind::Stopped, {}}));
    core->bell->try_send(std::error_code{}, true);
    done({});
  });
}

std::chrono::steady_clock::time_point deadline_after(Duration limit) {
  auto now = std::chrono::steady_clock::now();
  if (limit > std::chrono::steady_clock::time_point::max() - now) return std::chrono::steady_clock::time_point::max();
  return now + limit;
}

namespace {

// Queues the request, then waits for its reply until `deadline`, or `limit` after the queueing when none is given.
asio::awaitable<Reply> send_and_await(ZelState& state, ardo::Frame frame, uint32_t reply_id,
                                      std::optional<std::chrono::steady_clock::time_point> deadline, Duration limit) {
  auto ex = co_await asio::this_coro::executor;
  auto ch = std::make_shared<ReplyChannel>(ex, 1);
  auto s = actor_sender(state);
  if (!s) co_return std::unexpected(s.error());
  ActorRequest r;
  r.kind = ActorRequest::Kind::Request;
  r.frame = std::move(frame);
  r.reply_id = reply_id;
  r.reply = std::make_shared<detail::ReplySender>(ch);
  auto sent = co_await enqueue(*s, std::move(r));
  s->reset();
  if (!sent) co_return std::unexpected(sent.error());

  asio::steady_timer timer(ex);
  timer.expires_at(deadline ? *deadline : deadline_after(limit));
  // The reply is looked at first: a value that is already there wins over a passed deadline.
  std::optional<Reply> ready;
  ch->try_receive([&](std::error_code ec, Reply rep) {
    ready = ec ? Reply(std::unexpected(Error{Error::Kind::Dropped, {}})) : std::move(rep);
  });
  if (ready) co_return std::move(*ready);
  auto res = co_await (ch->async_receive(asio::experimental::as_tuple(asio::use_awaitable)) ||
                       timer.async_wait(asio::use_awaitable));
  if (res.index() == 1) co_return std::unexpected(Error::timeout(limit));
  auto& [ec, rep] = std::get<0>(res);
  if (ec) co_return std::unexpected(Error{Error::Kind::Dropped, {}});
  co_return std::move(rep);
}

}  // namespace

asio::awaitable<Reply> request_reply(ZelState& state, ardo::Frame frame, uint32_t reply_id, Duration limit) {
  std::optional<std::chrono::steady_clock::time_point> none;
  co_return co_await send_and_await(state, std::move(frame), reply_id, none, limit);
}

asio::awaitable<Reply> request_reply_until(ZelState& state, ardo::Frame frame, uint32_t reply_id,
                                          std::chrono::steady_clock::time_point deadline, Duration limit) {
  std::optional<std::chrono::steady_clock::time_point> at = deadline;
  co_return co_await send_and_await(state, std::move(frame), reply_id, at, limit);
}

asio::awaitable<std::expected<std::string, Error>> query_text(ZelState& state, uint32_t param_id,
                                                              ardo::Value value) {
  auto frame = ardo::Frame::make().with_scope(ardo::Scope::Read).with_param_id(param_id).with_value(std::move(value));
  auto r = co_await request_reply(state, std::move(frame), param_id, state.limits.request);
  if (!r) co_return std::unexpected(r.error());
  co_return value_text(*r);
}

asio::awaitable<std::expected<FrameSubscription, Error>> subscribe_frames(ZelState& state,
                                                                          std::vector<uint32_t> ids) {
  auto ch = std::make_shared<FrameChannel>(co_await asio::this_coro::executor, detail::kSubscriptionCapacity);
  auto s = actor_sender(state);
  if (!s) co_return std::unexpected(s.error());
  ActorRequest r;
  r.kind = ActorRequest::Kind::Subscribe;
  r.ids = std::move(ids);
  r.sink = ch;
  auto sent = co_await enqueue(*s, std::move(r));
  if (!sent) co_return std::unexpected(sent.error());
  co_return FrameSubscription(std::move(ch));
}

asio::awaitable<bool> wait_connected(ZelState& state, Duration limit) {
  const auto deadline = deadline_after(limit);
  auto ex = co_await asio::this_coro::executor;
  // Watching starts before the first look, so a change between a look and the wait still rings.
  auto changed = std::make_shared<detail::Doorbell>(ex, 1);
  auto flag = state.flag();
  flag->watch(changed);
  struct Unwatch {
    detail::FlagCell& flag;
    const std::shared_ptr<detail::Doorbell>& bell;
    ~Unwatch() { flag.unwatch(bell); }
  } unwatch{*flag, changed};
  asio::steady_timer timer(ex);
  timer.expires_at(deadline);
  for (;;) {
    if (state.is_connected()) co_return true;
    auto s = state.sender();
    if (!s || !s->ch->is_open()) co_return false;
    s.reset();
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    co_await (changed->async_receive(asio::experimental::as_tuple(asio::use_awaitable)) ||
              timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  }
}

// Tells the actor behind `s` to stop. A full queue must not hold the caller: closing the queue (as the last
// handle goes) ends the actor too.
void tell_to_stop(const std::shared_ptr<detail::SenderCore>& s) {
  if (!s) return;
  ActorRequest r;
  r.kind = ActorRequest::Kind::Shutdown;
  if (s->ch->try_send(std::error_code{}, std::move(r))) s->bell->try_send(std::error_code{}, true);
}

asio::awaitable<void> disconnect_actor(ZelState& state) {
  tell_to_stop(state.take_sender());
  co_return;
}

asio::awaitable<void> connect(ZelState& state, ardo::ClientConfig config, Emitter emit) {
  wire_client_log();
  // The previous actor tells the page its end before the new one may speak (bounded by its shutdown time).
  if (auto old = state.take_sender()) {
    tell_to_stop(old);
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(state.limits.actor_shutdown);
    auto ended = old->ended;
    old.reset();
    co_await (ended->async_receive(asio::experimental::as_tuple(asio::use_awaitable)) ||
              timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  }
  state.set_host(config.host);
  config.heartbeat_interval = state.limits.heartbeat_interval;
  config.keepalive_timeout = state.limits.keepalive_timeout;
  config.retry_delay = state.limits.retry_delay;
  config.reconnect_delay = state.limits.reconnect_delay;
  config.flush_timeout = state.limits.flush;
  config.request_capacity = 64;
  config.event_capacity = 128;
  // The client, the relay and the actor share the connection's thread.
  asio::any_io_executor ex = runtime::connection_io().get_executor();
  auto requests = std::make_shared<RequestChannel>(ex, detail::kRequestCapacity);
  auto bell = std::make_shared<detail::Doorbell>(ex, 1);
  auto ended = std::make_shared<detail::Doorbell>(ex, 1);
  auto released = std::make_shared<std::atomic<bool>>(false);
  // The slot and the generation change in one step; an actor another connect put there meanwhile is stopped.
  auto [gen, displaced] = state.install(std::make_shared<detail::SenderCore>(requests, bell, ended, released));
  tell_to_stop(displaced);
  displaced.reset();
  auto started = ardo::Client::start(ex, std::move(config));
  auto events = std::make_shared<detail::EventChannel>(ex, detail::kEventRelayCapacity);
  // The forwarder moves the client's events to the actor in order; a full relay holds it (and so the client's queue).
  asio::co_spawn(
      ex,
      [receiver = std::make_shared<ardo::EventReceiver>(std::move(started.second)), events, bell]() -> asio::awaitable<void> {
        for (;;) {
          auto ev = co_await receiver->recv();
          if (!ev) break;
          auto sent = co_await events->async_send(std::error_code{}, std::move(*ev), asio::experimental::as_tuple(asio::use_awaitable));
          if (std::get<0>(sent)) co_return;
          bell->try_send(std::error_code{}, true);
        }
        // The end marker, once there is room (or the actor has ended).
        ardo::ClientEvent end;
        co_await events->async_send(asio::error::eof, std::move(end), asio::experimental::as_tuple(asio::use_awaitable));
        bell->try_send(std::error_code{}, true);
      },
      asio::detached);
  auto actor = std::make_shared<Actor>(std::move(started.first), events, std::move(emit), requests, bell, state.flag(),
                                       gen, state.limits.actor_shutdown, ended, released);
  asio::co_spawn(ex, [actor]() -> asio::awaitable<void> { co_await actor->run(); }, asio::detached);
}

// ---- texts ----

std::string value_text(const ardo::Value& v) {
  if (auto s = v.as_string()) return *s;
  if (auto b = v.as_binary()) return utf8_lossy(*b);
  return v.display();
}

std::string format_duration(Duration d) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  if (ns < 0) ns = 0;
  auto part = [](long long whole, long long frac, int digits, const char* unit) {
    if (frac == 0) return fmt::format("{}{}", whole, unit);
    std::string f = fmt::format("{:0{}}", frac, digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    return fmt::format("{}.{}{}", whole, f, unit);
  };
  if (ns >= 1'000'000'000) return part(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
  if (ns >= 1'000'000) return part(ns / 1'000'000, ns % 1'000'000, 6, "ms");
  if (ns >= 1'000) return part(ns / 1'000, ns % 1'000, 3, "\xC2\xB5s");
  return fmt::format("{}ns", ns);
}

std::string timeout_text(Duration limit) { return error_text(Error::timeout(limit)); }

// ---- page events ----

std::string connection_state_text(const ardo::ClientError& error) {
  switch (error.kind()) {
    case ardo::ClientError::Kind::AuthenticationFailed: return "Connection State Authentication Failed";
    case ardo::ClientError::Kind::Io: return "Can Not Reach The Host";
    case ardo::ClientError::Kind::Disconnected:
    case ardo::ClientError::Kind::InvalidFrame:
    case ardo::ClientError::Kind::Lost: break;
  }
  return "Connection State " + error.display();
}

void emit_connection_state(const Emitter& emit, const std::string& text) {
  if (emit) emit(kEventConnection, json{{"connection", text}});
}

std::string format_float_value(double x) {
  if (x == 0) return "0";
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

json parameter_event_payload(const ardo::Frame& frame) {
  ardo::Value v = frame.value();
  std::string text;
  switch (v.type()) {
    case ardo::Value::Type::Unknown:
    case ardo::Value::Type::Binary:
      break;
    case ardo::Value::Type::Float:
    case ardo::Value::Type::Double:
      text = format_float_value(*v.as_number());
      break;
    default:
      text = v.display();
  }
  return json{{"ParameterID", std::to_string(frame.param_id())},
              {"value", text},
              {"frameScope", std::string(ardo::scope_name(frame.scope()))}};
}

void dispatch_frame_to_ui(const Emitter& emit, const ardo::Frame& frame) {
  if (!emit) return;
  uint32_t id = frame.param_id();
  if (is_dropped_code(id)) return;
  if (id == kQueryMessage) {
    emit(kEventMessage, json{{"data", value_text(frame.value())}});
    return;
  }
  if (id == kQueryQuantum) {
    ardo::Value v = frame.value();
    if (auto b = v.as_binary())
      if (auto text = decode_quantum_envelope(*b)) emit(kEventQuantum, json{{"message", *text}});
    return;
  }
  emit(kEventParameter, parameter_event_payload(frame));
}

}  // namespace zel
