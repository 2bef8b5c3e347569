// A scripted stand-in for the server's logic service on the logic channel (UId 999997). Every string written
// on the channel is recorded; a request whose plugin and command the script names is answered with the
// script's answers, broadcast on the monitor sockets in order, as the logic service writes them.
//
// Script: {"<plugin>": {"<cmd>": [answer, ...]}}. An answer: "command", "message" (any JSON: sent as the
// Base64 of its text), optionally "plugin" (the answering name, default the request's), "delay_ms" (the answer
// goes out that long after the one before it, or after the request; kept out of the envelope) and further
// envelope members copied as they are ("seq", "session", "client"). A command scripted with no answers is
// silent. A list of lists is played in rounds: the nth request of that command gets the nth list, later
// ones the last list. A request's command is the `cmd` of its decoded
// parameters, else its envelope's `command` (the plugins that take a bare value). Records:
// {"plugin", "cmd", "args"} for requests, {"raw": text} for any other value ("" and "ok" replies).
#pragma once
#include "../ardo_server/ardo_test_server.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zel_test {

class LogicStandIn {
 public:
  static constexpr std::uint32_t kUid = 999997;

  explicit LogicStandIn(nlohmann::json script);
  // The script from a file's JSON text; "logic script: ..." when it is not an object of objects.
  static std::expected<nlohmann::json, std::string> parse_script(const std::string& text);

  struct Timed {
    std::string text;
    std::chrono::milliseconds delay{0};  // after the answer before it
  };
  // Records one written value and answers the envelope texts to send back, with their delays.
  std::vector<Timed> timed_answer(const std::string& written);
  std::vector<std::string> answer(const std::string& written);
  std::vector<nlohmann::json> records() const;

  // Answers the writes on the logic channel of `server`; `on_record` hears every record as it is made.
  // Delayed answers are sent by a thread of the stand-in, ended (unsent ones dropped) when it goes.
  void attach(ardo_test::TestServer& server);
  std::function<void(const nlohmann::json&)> on_record;

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    std::string text;
  };
  void send_later(ardo_test::TestServer& server, std::vector<Timed> answers);

  nlohmann::json script_;
  mutable std::mutex mu_;
  std::vector<nlohmann::json> records_;
  std::map<std::string, std::size_t> rounds_;  // requests so far per plugin and command, for scripted rounds
  std::mutex due_mu_;
  std::condition_variable_any due_cv_;
  std::deque<Due> due_;    // in the order they go out
  std::jthread sender_;    // last: stopped and joined first
};

}  // namespace zel_test
