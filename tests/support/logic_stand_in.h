// A scripted stand-in for the server's logic service on the logic channel (UId 999997). Every string written
// on the channel is recorded; a request whose plugin and command the script names is answered with the
// script's answers, broadcast on the monitor sockets in order, as the logic service writes them.
//
// Script: {"<plugin>": {"<cmd>": [answer, ...]}}. An answer: "command", "message" (any JSON: sent as the
// Base64 of its text), optionally "plugin" (the answering name, default the request's) and further envelope
// members copied as they are ("seq", "session", "client"). A request's command is the `cmd` of its decoded
// parameters, else its envelope's `command` (the plugins that take a bare value). Records:
// {"plugin", "cmd", "args"} for requests, {"raw": text} for any other value ("" and "ok" replies).
#pragma once
#include "../ardo_server/ardo_test_server.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zel_test {

class LogicStandIn {
 public:
  static constexpr std::uint32_t kUid = 999997;

  explicit LogicStandIn(nlohmann::json script);
  // The script from a file's JSON text; "logic script: ..." when it is not an object of objects.
  static std::expected<nlohmann::json, std::string> parse_script(const std::string& text);

  // Records one written value and answers the envelope texts to send back.
  std::vector<std::string> answer(const std::string& written);
  std::vector<nlohmann::json> records() const;

  // Answers the writes on the logic channel of `server`; `on_record` hears every record as it is made.
  void attach(ardo_test::TestServer& server);
  std::function<void(const nlohmann::json&)> on_record;

 private:
  nlohmann::json script_;
  mutable std::mutex mu_;
  std::vector<nlohmann::json> records_;
};

}  // namespace zel_test
