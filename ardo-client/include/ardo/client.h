// The protocol client: logs in on a command and a monitor connection, binds them, keeps them alive with a
// heartbeat, reconnects when they drop, and hands the user an event stream. Start it with Client::start; send
// frames with Client::send; read ClientEvents from the EventReceiver; stop it with Client::shutdown (or by
// dropping every Client handle).
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "ardo/frame.h"
#include "ardo/log.h"

namespace ardo {

// Parameter ids the client itself writes.
inline constexpr std::uint32_t kLoginMonitor = 1000001;
inline constexpr std::uint32_t kLoginCommand = 1000002;
inline constexpr std::uint32_t kRelation = 1000003;
inline constexpr std::uint32_t kQueryTimestamp = 1010021;

// The environment variable naming the login scramble byte (decimal, or hexadecimal with 0x) and its default.
inline constexpr const char* kScrambleEnv = "ARDO_LOGIN_SCRAMBLE";
inline constexpr std::uint8_t kDefaultScramble = 0x5A;
// ARDO_LOGIN_SCRAMBLE when set and valid (0-255), else kDefaultScramble. Shared by client and test server.
std::uint8_t login_scramble_byte();
// "{user}|{password}" with every byte XOR `scramble`.
std::vector<std::uint8_t> scramble_login(std::string_view user, std::string_view password, std::uint8_t scramble);

using Duration = std::chrono::steady_clock::duration;

struct ClientConfig {
  std::string host;
  std::uint16_t port = 18000;
  std::string user;
  std::string password;

  // Heartbeat period and idle time before a timestamp query.
  Duration heartbeat_interval = std::chrono::seconds(3);
  // Idle time after which the connection counts as dead.
  Duration keepalive_timeout = std::chrono::seconds(10);
  std::size_t request_capacity = 64;
  std::size_t event_capacity = 128;

  // Wait after a failed connection attempt.
  Duration retry_delay = std::chrono::seconds(3);
  // Wait after losing a working connection.
  Duration reconnect_delay = std::chrono::milliseconds(2500);
  // Each 9-byte header read of a login (preamble, response).
  Duration auth_header_timeout = std::chrono::seconds(10);
  // Reading the authentication response payload.
  Duration auth_payload_timeout = std::chrono::seconds(5);
  std::size_t write_capacity = 64;
  // How long a stop waits for the frames already handed over (and the end of the sending side) to go out.
  Duration flush_timeout = std::chrono::seconds(2);

  // Largest payload accepted from the server; a larger length ends that connection as an invalid frame.
  std::uint32_t max_payload = 64u << 20;
  // Largest authentication response payload accepted.
  std::uint32_t max_auth_payload = 4096;
  // The login scramble byte (must equal the server's).
  std::uint8_t scramble = login_scramble_byte();
};

class ClientError {
 public:
  // Lost: a working connection ended ("stream error": a task's stream broke; "keepalive timeout").
  enum class Kind { Io, Disconnected, InvalidFrame, AuthenticationFailed, Lost };

  static ClientError io(std::error_code ec);
  // An I/O error known by its text only ("early eof").
  static ClientError io(std::string text) { return ClientError(Kind::Io, std::move(text)); }
  static ClientError disconnected(std::string text) { return ClientError(Kind::Disconnected, std::move(text)); }
  static ClientError invalid_frame(std::string text) { return ClientError(Kind::InvalidFrame, std::move(text)); }
  static ClientError authentication_failed(std::string text) {
    return ClientError(Kind::AuthenticationFailed, std::move(text));
  }
  static ClientError lost(std::string text) { return ClientError(Kind::Lost, std::move(text)); }

  Kind kind() const { return kind_; }
  // The text after the prefix.
  const std::string& detail() const { return detail_; }
  // The OS error of an Io error built from one (else empty).
  std::error_code code() const { return code_; }
  // "I/O error: ...", "Disconnected: ...", "Invalid frame: ...", "Authentication failed: ..."; Lost: the detail.
  std::string display() const;

  friend bool operator==(const ClientError& a, const ClientError& b) {
    return a.kind_ == b.kind_ && a.detail_ == b.detail_;
  }

 private:
  ClientError(Kind k, std::string d, std::error_code c = {}) : kind_(k), detail_(std::move(d)), code_(c) {}
  Kind kind_;
  std::string detail_;
  std::error_code code_;
};

struct ClientEvent {
  enum class Kind { Connected, Error, Frame };
  Kind kind = Kind::Connected;
  std::optional<ClientError> error;  // Error: the reason
  ardo::Frame frame;  // Frame: the frame received on the monitor socket

  // The reason's display text; empty for other events.
  std::string error_text() const { return error ? error->display() : std::string(); }

  static ClientEvent connected() { return {}; }
  static ClientEvent make_error(ClientError e) { return {Kind::Error, std::move(e), {}}; }
  static ClientEvent make_frame(ardo::Frame f) { return {Kind::Frame, {}, std::move(f)}; }
};

// The raw event queue. An item with a non-zero error code (eof) marks the end of the stream.
using EventChannel = asio::experimental::concurrent_channel<void(std::error_code, ClientEvent)>;

// The receiving end of the event queue (move-only). Dropping it closes the queue.
class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<EventChannel> ch) : ch_(std::move(ch)) {}
  EventReceiver(EventReceiver&&) = default;
  EventReceiver& operator=(EventReceiver&&) = default;
  ~EventReceiver();

  // The next event; nothing once the client and every connection task have ended.
  asio::awaitable<std::optional<ClientEvent>> recv();
  // The next event if one is ready now. Sets ended() when the end marker is taken.
  std::optional<ClientEvent> try_recv();
  bool ended() const { return ended_; }
  // For callers that wait on several sources with their own completion tokens.
  EventChannel& channel() { return *ch_; }

 private:
  std::shared_ptr<EventChannel> ch_;
  bool ended_ = false;
};

namespace detail {
struct ClientShared;
}

// The handle; copies are equivalent. When the last copy is dropped the client stops.
class Client {
 public:
  // Starts the connection driver on `ex` (an executor of a multi-threaded context is fine) and returns at once.
  static std::pair<Client, EventReceiver> start(asio::any_io_executor ex, ClientConfig config);

  // Queues a frame for the command socket, waiting while the queue is full. Fails only when the client has
  // ended: Disconnected "actor shut down". Success says nothing about the connection.
  asio::awaitable<std::expected<void, ClientError>> send(Frame frame) const;
  // Stops the client (in any phase, connecting and waiting included) and waits for the driver to acknowledge.
  // On a working connection the frames already sent go out first, in order, within flush_timeout.
  asio::awaitable<void> shutdown() const;

 private:
  struct Handle;
  explicit Client(std::shared_ptr<Handle> h) : h_(std::move(h)) {}
  std::shared_ptr<Handle> h_;
};

// The login exchange of one socket, exposed for tests and tools: writes the login frame, reads the optional
// nine-zero preamble and the authentication response; answers the socket's UID.
asio::awaitable<std::expected<std::uint32_t, ClientError>> login_socket(asio::ip::tcp::socket& socket,
                                                                        std::uint32_t param_id,
                                                                        std::string_view user,
                                                                        std::string_view password,
                                                                        const ClientConfig& config);
// The relation frame binding the command socket to the monitor socket's UID.
Frame relation_frame(std::uint32_t monitor_uid);
// The heartbeat query (Read, QueryTimestamp, Byte 0).
Frame heartbeat_frame();

}  // namespace ardo
