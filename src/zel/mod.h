// The server connection: `ZelState` (the managed state) and the Zel actor, the one task that owns the protocol
// client. Commands reach the server only through the request interface below; the actor matches replies to
// waiting requests, feeds frame subscriptions and turns the rest of the server's traffic into page events.
//
// For other modules (the web configurator proxy among them):
//   ZelState::is_connected()  the connected flag, read without waiting;
//   ZelState::host()          the host text of the latest zel_connect (host_of_state);
//   run_shell_script()        (src/zel/commands.h) one shell command line on the server, 30 s limit.
#pragma once
#include "ardo/client.h"
#include "ardo/frame.h"

#include <asio.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zel {

inline constexpr std::string_view kTarget = "halvec_manager_lib::zel";

inline constexpr std::string_view kNotConnected = "not connected to an ZEL server";
inline constexpr std::string_view kActorStopped = "ZEL actor stopped";
inline constexpr std::string_view kActorDropped = "ZEL actor dropped the request";

using Duration = std::chrono::steady_clock::duration;
using json = nlohmann::json;

// Why a request of the server connection failed. Callers decide by `kind`; the page's text is error_text.
struct Error {
  enum class Kind {
    NotConnected,  // no actor, or its connection is not up
    Stopped,       // the actor ended by itself
    Dropped,       // the actor let go of the request unanswered
    Abandoned,     // a request under way ended without a reply
    SendFailed,    // the client refused the frame; text: the client's error
    Disconnected,  // the connection went down while the request waited; text: the client's error
    Timeout,       // no reply in time; text: the limit ("30s")
    StreamEnded,   // the actor ended a frame subscription
    StreamIdle,    // no subscribed frame in time; text: the limit
  };
  Kind kind;
  std::string text;

  static Error timeout(Duration limit);
  friend bool operator==(const Error&, const Error&) = default;
};
// "not connected to an ZEL server", "send failed: {text}", "disconnected: {text}", "timed out after {text}", ...
std::string error_text(const Error& error);
// True when the connection is down or went down while the request waited, as opposed to anything the server
// answered.
bool is_connection_error(const Error& error);

// Time limits of the connection and its requests: settings, so that tests can shorten them.
struct Limits {
  Duration request = std::chrono::seconds(30);       // query_text, shell lines, file requests
  Duration max_size_query = std::chrono::seconds(10);
  Duration commit = std::chrono::seconds(120);
  Duration fast_shell = std::chrono::seconds(90);
  Duration stream_frame = std::chrono::seconds(180);
  Duration verify_pause = std::chrono::seconds(1);
  // How long the checks after an upload's commit wait, in all, for a dropped connection to come back.
  Duration reconnect_wait = std::chrono::seconds(30);
  Duration actor_shutdown = std::chrono::seconds(5);  // how long an ending actor waits for its client to stop
  // How long an ending connection gives the frames already handed over to go out (below actor_shutdown).
  Duration flush = std::chrono::seconds(2);
  // Passed to the client.
  Duration heartbeat_interval = std::chrono::seconds(3);
  Duration keepalive_timeout = std::chrono::seconds(10);
  Duration retry_delay = std::chrono::seconds(3);
  Duration reconnect_delay = std::chrono::milliseconds(2500);
};

// Emits a page event to every page of the application; failures are ignored.
using Emitter = std::function<void(const std::string& event, const json& payload)>;

// The reply of one request: the reply frame's value or why there is none.
using Reply = std::expected<ardo::Value, Error>;

namespace detail {
struct SenderCore;
struct FlagCell;
using FrameChannel = asio::experimental::concurrent_channel<void(std::error_code, ardo::Frame)>;
}  // namespace detail

// The receiving end of a frame subscription. Dropping it ends the subscription.
class FrameSubscription {
 public:
  FrameSubscription() = default;
  explicit FrameSubscription(std::shared_ptr<detail::FrameChannel> ch) : ch_(std::move(ch)) {}
  FrameSubscription(FrameSubscription&&) = default;
  // Assigning over a subscription ends it, as dropping it does.
  FrameSubscription& operator=(FrameSubscription&& other) noexcept;
  ~FrameSubscription();

  // The next frame within `limit`: StreamEnded when the actor ended the subscription, StreamIdle when the time
  // ran out.
  asio::awaitable<std::expected<ardo::Frame, Error>> next(Duration limit);

 private:
  std::shared_ptr<detail::FrameChannel> ch_;
  bool ended_ = false;
};

// A mutex whose lock is awaited (a semaphore of one).
class AsyncMutex {
 public:
  AsyncMutex();
  class Guard {
   public:
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    AsyncMutex* m_;
  };
  asio::awaitable<Guard> lock();
  // The lock when it is free now.
  std::optional<Guard> try_lock();
  // The lock, unless `deadline` passes first.
  asio::awaitable<std::optional<Guard>> lock_until(std::chrono::steady_clock::time_point deadline);

 private:
  struct Attempt;
  static asio::awaitable<void> acquire(AsyncMutex* m, std::shared_ptr<Attempt> attempt);
  using Tokens = asio::experimental::concurrent_channel<void(std::error_code, bool)>;
  // The channel's own context, never run: completions go to the waiting coroutine's executor, and the channel
  // does not outlive the runtime's context at exit.
  asio::io_context home_;
  std::unique_ptr<Tokens> tokens_;
};

// The server connection's managed state; one for the process, never replaced.
class ZelState {
 public:
  ZelState();
  ~ZelState();

  // True only between the current connection's login and its next error, disconnect or end.
  bool is_connected() const;
  // The `ip` of the latest zel_connect (kept after a disconnect; empty before the first connect).
  std::string host() const;

  // Time limits; change them before connecting.
  Limits limits;
  // Every shell request holds this while it waits for its reply, so that replies of the shared shell code
  // cannot be taken by the wrong caller.
  AsyncMutex shell_lock;

  // Used by zel_connect and disconnect_actor.
  void set_host(std::string host);
  std::shared_ptr<detail::SenderCore> sender() const;
  // Puts a new actor's sender into the slot and makes its generation the current one (the one whose connected flag
  // and states count), in one step; answers that generation and the sender it displaced.
  std::pair<uint64_t, std::shared_ptr<detail::SenderCore>> install(std::shared_ptr<detail::SenderCore> sender);
  // Takes the sender out; the connected flag becomes false and no earlier actor may write it again.
  std::shared_ptr<detail::SenderCore> take_sender();
  std::shared_ptr<detail::FlagCell> flag() const { return flag_; }

 private:
  mutable std::mutex slot_mutex_;
  std::shared_ptr<detail::SenderCore> sender_;
  std::shared_ptr<detail::FlagCell> flag_;
  mutable std::mutex host_mutex_;
  std::string host_;
};

// ---- the request interface ----

// Hands a frame to the actor; success means only that the actor has it.
asio::awaitable<std::expected<void, Error>> send_frame_only(ZelState& state, ardo::Frame frame);
// The same without a task: called on any thread, it hands the frame over at once when the actor's queue has room,
// else as soon as it has (frames handed over from one thread keep their order). `done` is called once, on the
// calling thread or, after a wait, on the connection's.
void hand_over_frame(ZelState& state, ardo::Frame frame, std::function<void(std::expected<void, Error>)> done);
// now + limit, or the end of time where that would not fit.
std::chrono::steady_clock::time_point deadline_after(Duration limit);
// Sends a frame and waits up to `limit` (counted once the request is queued) for the Response frame of reply_id.
asio::awaitable<Reply> request_reply(ZelState& state, ardo::Frame frame, uint32_t reply_id, Duration limit);
// The same until a deadline the caller set earlier; a timeout's text names `limit`, the caller's whole limit.
asio::awaitable<Reply> request_reply_until(ZelState& state, ardo::Frame frame, uint32_t reply_id,
                                          std::chrono::steady_clock::time_point deadline, Duration limit);
// A Read of param_id with `value`, answered within limits.request, as text (value_text).
// (No default argument: a temporary argument of a coroutine call inside co_await trips g++ 12.)
asio::awaitable<std::expected<std::string, Error>> query_text(ZelState& state, uint32_t param_id,
                                                              ardo::Value value);
// Every later frame whose id is in `ids` goes to the returned subscription (before waiters and the page).
asio::awaitable<std::expected<FrameSubscription, Error>> subscribe_frames(ZelState& state,
                                                                          std::vector<uint32_t> ids);
// Waits until the current actor's connection is up; false when `limit` passes first or there is no running actor.
asio::awaitable<bool> wait_connected(ZelState& state, Duration limit);
// Tells the current actor to stop (without waiting for it) and empties the slot. Never fails.
asio::awaitable<void> disconnect_actor(ZelState& state);

// Starts a client with `config` (its timings taken from state.limits) and an actor for it, replacing any
// previous actor. Returns once both are started; the outcome arrives as connection events.
asio::awaitable<void> connect(ZelState& state, ardo::ClientConfig config, Emitter emit);

// ---- texts ----

// The text form of a reply value: a String's text, a Binary's bytes as lossy UTF-8, else the display text.
std::string value_text(const ardo::Value& value);
// "30s", "1.5s", "200ms", "10µs", "5ns".
std::string format_duration(Duration d);
// "timed out after {}".
std::string timeout_text(Duration limit);

// ---- page events ----

inline constexpr const char* kEventConnection = "zel://connection";
inline constexpr const char* kEventParameter = "zel://parameter";
inline constexpr const char* kEventMessage = "zel://message";
inline constexpr const char* kEventQuantum = "zel://quantum";

// The page's connection-state text of a client error, chosen by its kind.
std::string connection_state_text(const ardo::ClientError& error);
void emit_connection_state(const Emitter& emit, const std::string& text);
// Emits at most one event for a frame that nobody took (the host's own reply codes are dropped).
void dispatch_frame_to_ui(const Emitter& emit, const ardo::Frame& frame);
json parameter_event_payload(const ardo::Frame& frame);
// Six significant digits, as a C++ "%g" would give in the C locale ("1.23457e+06", "0.1", "inf", "NaN").
std::string format_float_value(double x);

}  // namespace zel
