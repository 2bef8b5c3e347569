/*
 * Turns each string written on the logic channel into a record, looks up the scripted answers for
 * its plugin and command, and broadcasts them as envelopes. The handler set by attach() passes a
 * write to timed_answer() and the result to send_later(), which sends at once or queues for one
 * sender thread. mu_ guards the records and round counters, due_mu_ the queue; the script is only
 * read once constructed.
 */
#include "logic_stand_in.h"

#include "codec.h"
#include "zel_support.h"

#include <algorithm>

namespace zel_test {

namespace {

constexpr const char* kLogic = "ZEL_Logic";
constexpr const char* kManager = "ZEL_Manager";

// The request of a written value, else a raw record.
nlohmann::json record_of(const std::string& written) {
  // With exceptions off, text that is not JSON parses to a discarded value, which is no object, so
  // a reply such as "ok" ends up as a raw record.
  auto env = nlohmann::json::parse(written, nullptr, false);
  if (!env.is_object() || !env.contains("plugin") || !env["plugin"].is_string() || env.value("sender", "") != kManager ||
      env.value("receiver", "") != kLogic)
    return {{"raw", written}};
  nlohmann::json rec{{"plugin", env["plugin"]}, {"cmd", env.value("command", "")}, {"args", nullptr}};
  if (env.contains("parameters") && env["parameters"].is_string()) {
    // Parameters decoding to {"cmd":"x"} give cmd "x" and args {}. Other decoded text becomes args
    // as it is and the envelope's command stays; text that does not decode leaves args null.
    auto bytes = codec::base64_decode(env["parameters"].get<std::string>());
    if (bytes) {
      auto p = nlohmann::json::parse(*bytes, nullptr, false);
      if (p.is_object() && p.contains("cmd") && p["cmd"].is_string()) {
        rec["cmd"] = p["cmd"];
        rec["args"] = p.value("args", nlohmann::json::object());
      } else {
        rec["args"] = *bytes;
      }
    }
  } else if (env.contains("parameters")) {
    rec["args"] = env["parameters"];
  }
  return rec;
}

}  // namespace

LogicStandIn::LogicStandIn(nlohmann::json script) : script_(std::move(script)) {}

std::expected<nlohmann::json, std::string> LogicStandIn::parse_script(const std::string& text) {
  auto script = nlohmann::json::parse(text, nullptr, false);
  if (!script.is_object()) return std::unexpected("logic script: not a JSON object");
  for (auto& [plugin, cmds] : script.items()) {
    if (!cmds.is_object()) return std::unexpected("logic script: " + plugin + " is not an object");
    for (auto& [cmd, answers] : cmds.items()) {
      if (!answers.is_array()) return std::unexpected("logic script: " + plugin + "/" + cmd + " is not a list");
      // The first entry decides the form and the others must match it, so timed_answer() need look
      // only at entry 0. An empty list passes: that command is silent.
      bool rounds = !answers.empty() && answers[0].is_array();
      for (const auto& a : answers)
        if (a.is_array() != rounds) return std::unexpected("logic script: " + plugin + "/" + cmd + " mixes answers and rounds");
    }
  }
  return script;
}

std::vector<std::string> LogicStandIn::answer(const std::string& written) {
  std::vector<std::string> out;
  for (auto& a : timed_answer(written)) out.push_back(std::move(a.text));
  return out;
}

std::vector<LogicStandIn::Timed> LogicStandIn::timed_answer(const std::string& written) {
  auto rec = record_of(written);
  {
    std::lock_guard lock(mu_);
    records_.push_back(rec);
  }
  // Called after mu_ is released, so the callback may call records(), which takes the same lock.
  if (on_record) on_record(rec);
  std::vector<Timed> out;
  if (!rec.contains("plugin")) return out;
  auto plugin = rec["plugin"].get<std::string>();
  auto cmd = rec["cmd"].is_string() ? rec["cmd"].get<std::string>() : std::string();
  if (!script_.contains(plugin) || !script_[plugin].contains(cmd)) return out;
  const nlohmann::json* answers = &script_[plugin][cmd];
  if (!answers->empty() && (*answers)[0].is_array()) {
    // rounds: the nth request plays the nth list, the last one again after that
    std::size_t n;
    {
      std::lock_guard lock(mu_);
      // With two lists, successive requests draw n = 0, 1, 2 and play lists 0, 1, 1. The newline
      // in the key keeps "a" + "bc" apart from "ab" + "c".
      n = rounds_[plugin + "\n" + cmd]++;
    }
    answers = &(*answers)[std::min(n, answers->size() - 1)];
  }
  for (const auto& a : *answers) {
    if (!a.is_object()) continue;
    nlohmann::ordered_json env;
    env["plugin"] = a.value("plugin", plugin);
    env["command"] = a.value("command", "");
    env["sender"] = kLogic;
    env["receiver"] = kManager;
    env["message"] = codec::base64_encode(a.contains("message") ? a["message"].dump() : std::string("{}"));
    // Copied after the fixed members, so a scripted "sender" or "receiver" replaces the default.
    for (auto& [k, v] : a.items())
      if (k != "plugin" && k != "command" && k != "message" && k != "delay_ms") env[k] = v;
    std::chrono::milliseconds delay{0};
    if (a.contains("delay_ms") && a["delay_ms"].is_number_unsigned()) delay = std::chrono::milliseconds(a["delay_ms"].get<std::uint32_t>());
    out.push_back({env.dump(), delay});
  }
  return out;
}

std::vector<nlohmann::json> LogicStandIn::records() const {
  std::lock_guard lock(mu_);
  return records_;
}

void LogicStandIn::attach(ardo_test::TestServer& server) {
  // The handler holds this object and the server by reference, so both must outlive its last call.
  server.on_request(kUid, [this, &server](const ardo::Frame& f, const ardo_test::SessionPtr&) {
    if (f.scope() != ardo::Scope::Write) return;
    auto value = f.value();
    const std::string* text = value.as_string();
    if (!text) return;
    send_later(server, timed_answer(*text));
  });
}

void LogicStandIn::send_later(ardo_test::TestServer& server, std::vector<Timed> answers) {
  auto send = [&server](const std::string& text) { server.broadcast(frame(ardo::Scope::Write, kUid, ardo::Value::String(text))); };
  std::lock_guard lock(due_mu_);
  // with nothing waiting, the leading answers without a delay go out at once
  std::size_t i = 0;
  // Skipped while answers are waiting, since a new one sent now would overtake them.
  if (due_.empty())
    for (; i < answers.size() && answers[i].delay.count() == 0; ++i) send(answers[i].text);
  if (i == answers.size()) return;
  // Delays add up from the last queued answer: 0, 100 and 50 ms on an empty queue mean one sent
  // now and two due at 100 and 150 ms. Due times therefore never decrease towards the back, and
  // the front is the next to go.
  auto at = due_.empty() ? std::chrono::steady_clock::now() : due_.back().at;
  for (; i < answers.size(); ++i) {
    at += answers[i].delay;
    due_.push_back({at, std::move(answers[i].text)});
  }
  if (!sender_.joinable()) {
    sender_ = std::jthread([this, send](std::stop_token stop) {
      std::unique_lock lock(due_mu_);
      while (!stop.stop_requested()) {
        if (due_.empty()) {
          due_cv_.wait(lock, stop, [this] { return !due_.empty(); });
          continue;
        }
        auto at = due_.front().at;
        // The predicate is constantly false, so a notification for newly queued answers does not
        // end the wait; only the due time or a stop request does.
        due_cv_.wait_until(lock, stop, at, [] { return false; });
        if (stop.stop_requested()) break;
        if (std::chrono::steady_clock::now() < due_.front().at) continue;
        auto text = std::move(due_.front().text);
        due_.pop_front();
        // Sent with due_mu_ still held, so send_later() cannot slip a direct answer in between the
        // removal and the broadcast.
        send(text);
      }
    });
  }
  due_cv_.notify_all();
}

}  // namespace zel_test
