// The scripted logic service of the test server: what it answers to each kind of write and what it records.
#include "codec.h"
#include "logic_stand_in.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;

std::string request(const std::string& plugin, const std::string& cmd, const json& args) {
  json params{{"cmd", cmd}, {"args", args}};
  return json{{"plugin", plugin}, {"command", "request"}, {"sender", "ZEL_Manager"}, {"receiver", "ZEL_Logic"},
              {"timestamp", "16/12/2026, 13:00:00"}, {"componentreference", "-1"},
              {"parameters", codec::base64_encode(params.dump())}}
      .dump();
}

json message_of(const json& env) {
  auto bytes = codec::base64_decode(env["message"].get<std::string>());
  return bytes ? json::parse(*bytes) : json();
}

const json kScript = json::parse(R"({
  "Matter": {"get_qr": [{"command": "qr", "message": {"qr": "data:image/png;base64,AA==", "pairingCode": "34970112332"}}]},
  "SNMP_Manager": {"create_components": [
    {"plugin": "SNMP", "command": "create_component", "seq": 1, "message": {"part": 1, "nodes": []}},
    {"plugin": "SNMP", "command": "done", "seq": 2, "message": {"parts": 1}}]},
  "Hykon": {"getConfiguration": [{"command": "state", "message": "not_connected"}]}
})");

TEST(LogicStandIn, AnswersScriptedRequestsAndRecordsEveryWrite) {
  struct Case {
    const char* name;
    std::string written;
    std::vector<std::string> commands;  // of the answers, in order
    json record;
  };
  std::string hykon = json{{"plugin", "Hykon"}, {"command", "getConfiguration"}, {"sender", "ZEL_Manager"},
                           {"receiver", "ZEL_Logic"}, {"parameters", codec::base64_encode("42")}}
                          .dump();
  std::string echoed = json{{"plugin", "Matter"}, {"command", "qr"}, {"sender", "ZEL_Logic"}, {"receiver", "ZEL_Manager"},
                            {"message", ""}}
                           .dump();
  const Case cases[] = {
      {"a scripted request", request("Matter", "get_qr", {{"gateway", "7"}}), {"qr"},
       {{"plugin", "Matter"}, {"cmd", "get_qr"}, {"args", {{"gateway", "7"}}}}},
      {"several answers, in order", request("SNMP_Manager", "create_components", {{"gateway", "8"}}),
       {"create_component", "done"}, {{"plugin", "SNMP_Manager"}, {"cmd", "create_components"}, {"args", {{"gateway", "8"}}}}},
      {"an acknowledgement is recorded, not answered", request("SNMP_Manager", "ack", {{"seq", 2}}), {},
       {{"plugin", "SNMP_Manager"}, {"cmd", "ack"}, {"args", {{"seq", 2}}}}},
      {"a command the script does not name", request("Matter", "reset_qr", json::object()), {},
       {{"plugin", "Matter"}, {"cmd", "reset_qr"}, {"args", json::object()}}},
      {"a bare value under the envelope's command", hykon, {"state"},
       {{"plugin", "Hykon"}, {"cmd", "getConfiguration"}, {"args", "42"}}},
      {"the empty reply", "", {}, {{"raw", ""}}},
      {"a plain text reply", "ok", {}, {{"raw", "ok"}}},
      {"the service's own envelope is no request", echoed, {}, {{"raw", echoed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zel_test::LogicStandIn logic(kScript);
    std::vector<json> heard;
    logic.on_record = [&heard](const json& r) { heard.push_back(r); };
    auto answers = logic.answer(c.written);
    ASSERT_EQ(answers.size(), c.commands.size());
    for (size_t i = 0; i < answers.size(); ++i) {
      auto env = json::parse(answers[i]);
      EXPECT_EQ(env["command"], c.commands[i]);
      EXPECT_EQ(env["sender"], "ZEL_Logic");
      EXPECT_EQ(env["receiver"], "ZEL_Manager");
    }
    ASSERT_EQ(logic.records().size(), 1u);
    EXPECT_EQ(logic.records()[0], c.record);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], c.record);
  }
}

TEST(LogicStandIn, AnswerEnvelopesCarryTheScriptsMembersAndTheMessageAsBase64) {
  zel_test::LogicStandIn logic(kScript);
  auto answers = logic.answer(request("SNMP_Manager", "create_components", json::object()));
  ASSERT_EQ(answers.size(), 2u);
  auto first = json::parse(answers[0]);
  EXPECT_EQ(first["plugin"], "SNMP");
  EXPECT_EQ(first["seq"], 1);
  EXPECT_EQ(message_of(first), json::parse(R"({"part": 1, "nodes": []})"));
  // the key order the page's envelope reader sees first
  EXPECT_EQ(answers[0].rfind(R"({"plugin":"SNMP","command":"create_component","sender":"ZEL_Logic")", 0), 0u);
  auto hykon = logic.answer(json{{"plugin", "Hykon"}, {"command", "getConfiguration"}, {"sender", "ZEL_Manager"},
                                 {"receiver", "ZEL_Logic"}, {"parameters", codec::base64_encode("1")}}
                                .dump());
  ASSERT_EQ(hykon.size(), 1u);
  EXPECT_EQ(message_of(json::parse(hykon[0])), "not_connected");
}

TEST(LogicStandIn, DelayedAndSilentAnswers) {
  const json script = json::parse(R"({
    "ZWZEL_Manager": {
      "node_add_start": [{"command": "status", "message": {"message": "node_add_start"}},
                         {"command": "log", "delay_ms": 1500, "message": {"message": "node 7 found"}},
                         {"command": "status", "delay_ms": 250, "message": {"message": "node_add_stop"}}],
      "node_remove_start": []
    }
  })");
  zel_test::LogicStandIn logic(script);
  auto timed = logic.timed_answer(request("ZWZEL_Manager", "node_add_start", json::object()));
  ASSERT_EQ(timed.size(), 3u);
  std::vector<long> delays;
  for (auto& a : timed) {
    delays.push_back(static_cast<long>(a.delay.count()));
    EXPECT_FALSE(json::parse(a.text).contains("delay_ms")) << a.text;
  }
  EXPECT_EQ(delays, (std::vector<long>{0, 1500, 250}));
  EXPECT_EQ(message_of(json::parse(timed[1].text))["message"], "node 7 found");
  // a command scripted with no answers is recorded and left unanswered
  EXPECT_TRUE(logic.timed_answer(request("ZWZEL_Manager", "node_remove_start", json::object())).empty());
  EXPECT_EQ(logic.records().size(), 2u);
}

TEST(LogicStandIn, RoundsPlayOneListPerRequestThenTheLastAgain) {
  const json script = json::parse(R"({
    "DahuaIvs": {"getConfiguration": [[{"command": "state", "message": "not_connected"}],
                                      [{"command": "setConfiguration"}, {"command": "state", "message": "success"}]],
                 "silent": [[]]},
    "Hykon": {"getConfiguration": [[{"command": "state", "message": "not_connected"}]]}
  })");
  ASSERT_TRUE(zel_test::LogicStandIn::parse_script(script.dump()).has_value());
  zel_test::LogicStandIn logic(script);
  auto bare = [](const std::string& plugin, const std::string& cmd) {
    return json{{"plugin", plugin}, {"command", cmd}, {"sender", "ZEL_Manager"}, {"receiver", "ZEL_Logic"},
                {"parameters", codec::base64_encode("5")}}
        .dump();
  };
  auto commands = [&](const std::string& plugin, const std::string& cmd) {
    std::vector<std::string> out;
    for (auto& a : logic.answer(bare(plugin, cmd))) out.push_back(json::parse(a)["command"]);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(commands("DahuaIvs", "getConfiguration"), V{"state"});
  // another command counts its own rounds
  EXPECT_EQ(commands("Hykon", "getConfiguration"), V{"state"});
  EXPECT_EQ(commands("DahuaIvs", "getConfiguration"), (V{"setConfiguration", "state"}));
  EXPECT_EQ(commands("DahuaIvs", "getConfiguration"), (V{"setConfiguration", "state"}));
  EXPECT_EQ(commands("Hykon", "getConfiguration"), V{"state"});
  EXPECT_EQ(commands("DahuaIvs", "silent"), V{});
  EXPECT_EQ(logic.records().size(), 6u);
}

TEST(LogicStandIn, RefusesScriptsOfTheWrongShape) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[]", "logic script: not a JSON object"},
      {"{\"Matter\": []}", "logic script: Matter is not an object"},
      {"{\"Matter\": {\"get_qr\": {}}}", "logic script: Matter/get_qr is not a list"},
      {"{\"Matter\": ", "logic script: not a JSON object"},
      {"{\"Matter\": {\"get_qr\": [[], {}]}}", "logic script: Matter/get_qr mixes answers and rounds"},
      {"{\"Matter\": {\"get_qr\": [{}, []]}}", "logic script: Matter/get_qr mixes answers and rounds"},
  };
  for (const auto& c : cases) {
    auto s = zel_test::LogicStandIn::parse_script(c.text);
    ASSERT_FALSE(s.has_value()) << c.text;
    EXPECT_EQ(s.error(), c.error);
  }
  EXPECT_TRUE(zel_test::LogicStandIn::parse_script(kScript.dump()).has_value());
}

}  // namespace
