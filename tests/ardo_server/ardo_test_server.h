// A test stand-in for the server's side of the protocol on 127.0.0.1: logins of the command and monitor sockets
// (accept, refuse, max clients, with or without the nine-zero preamble), the relation frame, heartbeat answers, a
// parameter store for reads and writes, fixed replies per request code, broadcasts on the monitor sockets, and
// faults on demand (drop connections, garbled bytes, stalls). Every frame received is recorded.
//
// It runs on a thread of its own. Public methods may be called from any thread; handlers run on the server's
// thread and may keep the Session to answer later. Further behaviour (shell commands, transfers) is added from
// other files with on_request / on_shell without changing this one.
#pragma once

#include <ardo/frame.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ardo_test {

enum class Role { Command, Monitor, Unknown };

struct LoginRequest {
  Role role = Role::Unknown;
  std::uint32_t param_id = 0;
  std::string user;      // unscrambled
  std::string password;  // unscrambled
};

struct LoginAnswer {
  int preambles = 1;         // blocks of nine zero bytes before the response
  std::uint8_t status = 0;   // 0 accepted, 1 max clients, other refused
  std::uint32_t uid = 0;     // 0: the server assigns the next UID
  std::vector<std::uint8_t> extra_payload{};          // appended after the five status/UID bytes
  std::optional<std::vector<std::uint8_t>> raw{};     // sent instead of preamble and response
  bool stall = false;        // never answer (the connection stays open)
  bool close = false;        // close right after the login frame
};

using LoginHandler = std::function<LoginAnswer(const LoginRequest&)>;

struct ServerConfig {
  std::uint16_t port = 0;  // 0: ephemeral
  std::string user = "admin";
  std::string password = "admin";
  std::uint8_t scramble = 0;  // 0 here means ardo::login_scramble_byte()
  std::uint32_t max_payload = 64u << 20;
  bool record_frames = true;  // false: received() stays empty (benchmarks moving many megabytes)
};

// One logged-in command connection and the monitor connection it was bound to by the relation frame.
class Session {
 public:
  virtual ~Session() = default;
  virtual std::uint32_t uid() const = 0;
  virtual std::uint32_t monitor_uid() const = 0;  // 0 until the relation frame
  // Sends on the bound monitor socket (dropped when none is bound).
  virtual void reply(ardo::Frame frame) = 0;
  // reply() of a Response frame with this code and value.
  void respond(std::uint32_t code, ardo::Value value) {
    reply(ardo::Frame::make().with_scope(ardo::Scope::Response).with_param_id(code).with_value(std::move(value)));
  }
  virtual void reply_raw(std::vector<std::uint8_t> bytes) = 0;  // raw bytes on the monitor socket
  virtual void send_on_command(std::vector<std::uint8_t> bytes) = 0;
  virtual void close() = 0;  // closes both sockets
};

using SessionPtr = std::shared_ptr<Session>;
using RequestHandler = std::function<void(const ardo::Frame& frame, const SessionPtr& session)>;
// A shell command line in, its output out (nothing: no answer).
using ShellHandler = std::function<std::optional<std::string>(const std::string& command)>;

struct Received {
  Role role;
  std::uint32_t connection;  // the server's number for the connection (1, 2, ... in accept order)
  std::vector<std::uint8_t> bytes;  // the whole frame as received
  ardo::Frame frame() const;
};

class TestServer {
 public:
  explicit TestServer(ServerConfig config = {});
  ~TestServer();
  // Closes every connection and ends the server thread; handlers have returned when it returns. Idempotent.
  void stop();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const;
  std::uint8_t scramble() const;

  // ---- behaviour ----
  void set_login_handler(LoginHandler handler);  // default: accept the configured user and password, else status 2
  // Replaces the handler of a request code (frames on the command socket after login).
  void on_request(std::uint32_t code, RequestHandler handler);
  // Frames with no handler of their own (default: the parameter store).
  void on_other(RequestHandler handler);
  // Request 1010024 (QueryShell): the handler's output is answered as a String Response.
  void on_shell(ShellHandler handler);
  // Answers every frame with this code by a Response carrying the value (serial, version, MD5, ...).
  void set_reply(std::uint32_t code, ardo::Value value);
  // Heartbeat queries answered with a Response (default true).
  void set_answer_heartbeat(bool on);
  // While stalled nothing is answered and no handler runs (frames are still recorded).
  void set_stalled(bool on);

  // ---- parameter store: a Read of a stored UID answers Response with its value; a Write stores the value and
  // broadcasts it (scope Write) on every monitor socket ----
  void set_parameter(std::uint32_t uid, ardo::Value value);
  std::optional<ardo::Value> parameter(std::uint32_t uid) const;

  // ---- pushes and faults ----
  void broadcast(ardo::Frame frame);                  // on every bound monitor socket
  void broadcast_raw(std::vector<std::uint8_t> bytes);  // garbled bytes, stray zeros, half frames
  void close_monitors();                              // closes every monitor connection
  void drop_all();                                    // closes every connection

  // ---- observation ----
  std::vector<Received> received() const;          // every frame after login, in arrival order
  std::vector<LoginRequest> logins() const;        // every login frame, in arrival order
  std::size_t connections_accepted() const;
  std::size_t sessions_bound() const;              // relation frames seen
  // Connections (numbered as in Received) whose peer ended its sending side after a whole frame, in that order;
  // every frame of such a connection was recorded before its number.
  std::vector<std::uint32_t> ended_by_peer() const;
  // Waits until pred() holds (checked after every event); false after `limit`. The limit is only a guard.
  bool wait_until(const std::function<bool()>& pred,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) const;
  // Runs fn on the server thread and waits for it (for handlers kept by extensions).
  void run_on_server(std::function<void()> fn);

  struct Impl;  // implementation detail

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace ardo_test
