// Test helpers for the server connection: a Host that records page events, a channel that records messages,
// a command caller, and the protocol test server taught the server's side of the connection's commands.
#pragma once
#include "../ardo_server/ardo_test_server.h"
#include "commands.h"
#include "host.h"
#include "state.h"
#include "zel/mod.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zel_test {

using json = nlohmann::json;
using namespace std::chrono_literals;

// A frame of scope s for parameter id carrying v.
inline ardo::Frame frame(ardo::Scope s, uint32_t id, ardo::Value v) {
  return ardo::Frame::make().with_scope(s).with_param_id(id).with_value(std::move(v));
}

struct Event {
  std::string name;
  json payload;
};

// Records every emitted event.
class FakeHost : public host::Host {
 public:
  ~FakeHost() override;
  void emit(const std::string& event, const json& payload) override;
  void emit_to(const std::string& window, const std::string& event, const json& payload) override { emit(event, payload); }
  void exit(int) override {}
  void on_main(std::function<void()> fn) override { fn(); }

  std::vector<Event> events() const;
  // The connection-state texts in order.
  std::vector<std::string> states() const;
  // Waits until some recorded event satisfies pred; false after `limit` (only a guard).
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& pred, std::chrono::milliseconds limit = 20s) const;
  bool wait_state(const std::string& text, std::size_t count = 1, std::chrono::milliseconds limit = 20s) const;
  void clear();

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
};

// Records the messages of one progress channel, each also as the exact text it was sent as (key order kept).
class RecordingChannel : public host::Channel {
 public:
  void send(const json& message) override;
  void send_ordered(const nlohmann::ordered_json& message) override;
  std::vector<json> messages() const;
  std::vector<std::string> texts() const;

 private:
  mutable std::mutex mu_;
  std::vector<json> messages_;
  std::vector<std::string> texts_;
};

// The program's side: a command table with the connection's commands, the managed ZelState, a fake host.
class Program {
 public:
  Program();
  ~Program();
  commands::Result call(const std::string& name, json args = json::object(), std::chrono::milliseconds limit = 60s);
  // Starts a command without waiting for its answer.
  std::future<commands::Result> start(const std::string& name, json args = json::object());
  // Connects to 127.0.0.1:port and waits for "Connection Ready".
  bool connect(uint16_t port, const std::string& user = "admin", const std::string& password = "admin");
  // Channels given as {"__channel__": name} in arguments are recorded here.
  std::shared_ptr<RecordingChannel> channel(const std::string& name);

  std::shared_ptr<zel::ZelState> state;
  FakeHost host;
  States states;
  commands::CommandTable table;

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<RecordingChannel>> channels_;
};

// The test server with the server's side of the commands: serial, version, database MD5, parameter list,
// the message and quantum channels, file requests and the shell (every command line is recorded; the answer
// comes from `shell_answer`, by default the line itself in an info object).
class ZelServer {
 public:
  explicit ZelServer(ardo_test::ServerConfig config = {});
  // The server thread ends first, then the shell lines still running: both use the members below.
  ~ZelServer();
  ardo_test::TestServer server;

  std::string serial = "SN-0042";
  std::string version = "4.2.1";
  std::vector<uint32_t> parameter_uids;

  // ---- the server's files (guarded; use the accessors while traffic runs) ----
  using Bytes = std::vector<uint8_t>;
  void set_db(Bytes db);
  Bytes db() const;
  std::optional<Bytes> file(const std::string& name) const;
  // The database MD5 the server reports; empty: the MD5 of the database.
  void set_db_md5(std::string md5);
  void set_file_md5(std::string md5);  // QueryFileMd5 answer; empty: the real MD5
  std::atomic<uint32_t> max_size{64u << 20};
  // QueryDbChange: adopt the staged file when its MD5 matches (true) or leave the database alone (false);
  // the reply text (empty: {"err":"0","info":"db changed"}).
  std::atomic<bool> commit_adopts{true};
  void set_commit_reply(std::string text);
  // Called with the new database after a commit adopted it (on the server thread, no lock held).
  std::function<void(const Bytes&)> on_db_change;
  // QueryDbChange does its work, then drops the connection instead of replying.
  std::atomic<bool> commit_drops{false};
  // The next chunk write drops the connection instead of storing the chunk (once: the flag clears).
  std::atomic<bool> write_drops{false};
  // Completion code of the download stream (the stream sends 1 by itself when the client's MD5 is current).
  std::atomic<int> download_code{0};
  std::atomic<std::size_t> stream_frame_size{65536};
  // Chunk writes answered with this text instead of the normal reply (empty: normal).
  void set_write_reply(std::string text);

  // ---- faults: the n-th transfer frame (counted from 1 over chunk writes, file and database MD5s, commits,
  // shell replies and stream frames) is replaced by a dropped connection or by garbled bytes ----
  enum class Fault { None, Drop, Garble };
  void set_fault(Fault kind, std::size_t at);
  std::size_t transfer_frames() const;

  // Runs shell lines for real with `sh -c` (without the proxy variables of the environment), the server
  // database path standing for a file under `root`.
  void use_real_shell(const std::filesystem::path& root);

  // A shell line in, its output out (nothing: no answer).
  std::function<std::optional<std::string>(const std::string&)> shell_answer;
  // Each shell line runs on a thread of its own, several at once, and the answers go out in the order the lines
  // came in (a server working on several commands); false: one after the other on the server thread.
  std::atomic<bool> shell_in_parallel{false};
  std::vector<std::string> shell_lines() const;
  // Frames received for a code.
  std::vector<ardo::Frame> frames(uint32_t code) const;

 private:
  // True when the frame was replaced by the fault.
  bool fault_hit(const ardo_test::SessionPtr& s);
  mutable std::mutex mu_;
  std::vector<std::string> shell_lines_;
  Bytes db_;
  std::map<std::string, Bytes> files_;
  std::string db_md5_, file_md5_, commit_reply_, write_reply_;
  Fault fault_ = Fault::None;
  std::size_t fault_at_ = 0, counted_ = 0;
  uint64_t db_version_ = 0;  // counts the changes of db_
  // Parallel shell lines: answers that wait for an earlier line, by line number.
  struct ShellAnswer {
    ardo_test::SessionPtr session;
    std::optional<std::string> out;
  };
  void answer_in_order(uint64_t seq, ShellAnswer answer);
  std::mutex shell_mu_;
  std::condition_variable shell_cv_;
  uint64_t shell_seq_ = 0, shell_next_ = 0;
  std::size_t shell_running_ = 0;
  std::map<uint64_t, ShellAnswer> shell_done_;
};

}  // namespace zel_test
