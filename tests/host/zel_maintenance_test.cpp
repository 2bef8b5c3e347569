// The server maintenance commands end to end: the lines and frames they send, and what they answer.
#include "zel/commands.h"
#include "zel/quantum.h"
#include "zel_support.h"

#include <gtest/gtest.h>

using namespace zel_test;
using ardo::Frame;
using ardo::Scope;
using ardo::Value;

namespace {
// Drives each command through a Program connected to a ZelServer, then checks two sides: the value
// the call returns and the lines or frames the server recorded. A test sets its shell answers and
// limits before it connects, so they hold from the first request. Where the server's answer comes
// back as an event instead of a return value, has_event waits until the host has one with exactly
// this name and payload, and gives false if the wait runs out.
bool has_event(const FakeHost& h, const std::string& name, const json& payload) {
  return h.wait_for([&](auto& evs) {
    for (auto& e : evs)
      if (e.name == name && e.payload == payload) return true;
    return false;
  });
}
}  // namespace

TEST(ZelMaintenance, ShellCommandsSendTheirLinesAndReadTheReplies) {
  ZelServer srv;
  // The fixed replies cover plain text, an "err" of "0" and an "err" of "1". Any other line comes
  // back as "ran " plus itself, so the expected status also proves which line was answered.
  srv.shell_answer = [](const std::string& line) -> std::optional<std::string> {
    if (line == "echo plain") return std::string("plain output\n");
    if (line == "tail -n 5") return std::string("{\"err\":\"0\",\"info\":\"last five\"}\n");
    if (line == "fails") return std::string("{\"err\":\"1\",\"info\":\"refused\"}");
    return json{{"err", "0"}, {"info", "ran " + line}}.dump();
  };
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  const std::string g = zel::kGuardianProgram;
  // lines holds just what this one call must send, in order; want is compared with the whole
  // returned value.
  struct Case {
    const char* name;
    json args;
    json want;
    std::vector<std::string> lines;
  };
  // zel_console wraps the text in "status" while zel_execute returns it bare, and a reply with
  // "err" "1" still counts as a result. For " -x | tail -n 5 " the trimmed text goes out whole
  // behind the program name, then "tail -n 5" goes out alone, and the last reply becomes the
  // status. A blank command sends one empty line without the program name.
  const Case cases[] = {
      {"zel_console", {{"command", "ls /"}}, {{"status", "ran ls /"}}, {"ls /"}},
      {"zel_console", {{"command", "echo plain"}, {"timeoutSecs", 120}}, {{"status", "plain output\n"}}, {"echo plain"}},
      {"zel_console", {{"command", "fails"}, {"timeoutSecs", nullptr}}, {{"status", "refused"}}, {"fails"}},
      {"zel_execute", {{"command", "echo plain"}}, "plain output\n", {"echo plain"}},
      {"zel_guardian", {{"command", " -x | tail -n 5 "}}, {{"status", "last five"}}, {g + " -x | tail -n 5", "tail -n 5"}},
      {"zel_guardian", {{"command", "-status"}}, {{"status", "ran " + g + " -status"}}, {g + " -status"}},
      {"zel_guardian", {{"command", "  "}}, {{"status", "ran "}}, {""}},
      {"zel_start_knx_gateway", json::object(), nullptr, {"/home/halvec/bin/knxd.sh start 15.15.250 15.15.251:2"}},
      {"zel_stop_knx_gateway", json::object(), nullptr, {"/home/halvec/bin/knxd.sh stop"}},
  };
  for (const auto& c : cases) {
    // The server keeps adding to one list, so the old size marks where this call's lines begin:
    // the piped guardian case starts at 4 and leaves 6.
    auto before = srv.shell_lines().size();
    auto r = prog.call(c.name, c.args);
    // Must stop here on failure, because the next check dereferences r. The streamed r.error() is
    // evaluated only when the assertion fails.
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.want) << c.name;
    // A local copy makes begin() and end() below belong to the same vector.
    auto lines = srv.shell_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()), c.lines) << c.name;
  }
  // Page text goes to the server exactly as given (the console is a shell by design), as a String value.
  auto shell = srv.frames(zel::code::QueryShell);
  // Guards the index below; frame 0 belongs to the first case, "ls /".
  ASSERT_FALSE(shell.empty());
  EXPECT_EQ(shell[0], frame(Scope::Write, zel::code::QueryShell, Value::String("ls /")));

  // Mistyped arguments are refused before anything is sent.
  auto before = srv.shell_lines().size();
  // The table above shows 120 and null accepted for timeoutSecs; a negative or fractional number
  // is an error.
  EXPECT_FALSE(prog.call("zel_console", {{"command", "ls"}, {"timeoutSecs", -1}}).has_value());
  EXPECT_FALSE(prog.call("zel_console", {{"command", "ls"}, {"timeoutSecs", 1.5}}).has_value());
  EXPECT_FALSE(prog.call("zel_guardian", {{"command", 5}}).has_value());
  EXPECT_EQ(srv.shell_lines().size(), before);
}

// "-x | wc" would need two lines. The first gets no reply, so the call must end with the timeout
// and "wc" must never reach the server.
TEST(ZelMaintenance, GuardianStopsAtTheFirstFailingLine) {
  ZelServer srv;
  srv.shell_answer = [](const std::string& line) -> std::optional<std::string> {
    // rfind with position 0 is a prefix test. A line without the program name would be answered
    // "x", so the test fails by the line count and not by a second timeout.
    if (line.rfind(zel::kGuardianProgram, 0) == 0) return std::nullopt;  // never answered
    return std::string("x");
  };
  Program prog;
  // Set before connecting; it keeps the wait short and is the number quoted in the expected error
  // text.
  prog.state->limits.request = 200ms;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  EXPECT_EQ(prog.call("zel_guardian", {{"command", "-x | wc"}}).error(), "timed out after 200ms");
  EXPECT_EQ(srv.shell_lines().size(), 1u);
}

TEST(ZelMaintenance, FramesOfBusDebugMessagesAndQuantum) {
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  // Success carries no data, so the value is JSON null; the frames are checked separately below.
  EXPECT_EQ(prog.call("zel_enable_bus_debug", {{"enable", true}}).value(), json(nullptr));
  EXPECT_EQ(prog.call("zel_enable_bus_debug", {{"enable", false}}).value(), json(nullptr));
  EXPECT_FALSE(prog.call("zel_enable_bus_debug", {{"enable", "yes"}}).has_value());
  // A returned call does not prove that the server has recorded its frame, so wait for both. The
  // string "yes" was refused and must not add a third. Asserting also guards bus[0] and bus[1].
  ASSERT_TRUE(srv.server.wait_until([&] { return srv.frames(zel::code::QueryBusDebug).size() == 2; }));
  auto bus = srv.frames(zel::code::QueryBusDebug);
  EXPECT_EQ(bus[0].bytes(), frame(Scope::Write, zel::code::QueryBusDebug, Value::Byte(1)).bytes());
  EXPECT_EQ(bus[1].bytes(), frame(Scope::Write, zel::code::QueryBusDebug, Value::Byte(0)).bytes());

  // A message goes out as a String; the server's answer on the message channel becomes "zel://message".
  EXPECT_EQ(prog.call("zel_message_send", {{"message", "hello"}}).value(), json(nullptr));
  // Waiting for the echo comes first on purpose: once it has arrived, the server must have
  // received the message, so frame 0 exists when the next line reads it.
  EXPECT_TRUE(has_event(prog.host, "zel://message", {{"data", "echo: hello"}}));
  EXPECT_EQ(srv.frames(zel::code::QueryMessage)[0], frame(Scope::Write, zel::code::QueryMessage, Value::String("hello")));

  // A quantum command goes out in its envelope (UTF-8 bytes); the answer becomes "zel://quantum".
  EXPECT_EQ(prog.call("zel_quantum_command", {{"payload", "grüß"}}).value(), json(nullptr));
  // The same order matters here: the acknowledgement proves that the quantum frame has arrived.
  EXPECT_TRUE(has_event(prog.host, "zel://quantum", {{"message", "ack grüß"}}));
  // Needs a name because the span below only borrows its bytes, which must outlive the encoding.
  std::string text = "grüß";
  auto env = zel::encode_quantum_envelope(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_EQ(srv.frames(zel::code::QueryQuantum)[0], frame(Scope::Write, zel::code::QueryQuantum, Value::Binary(env)));
}

TEST(ZelMaintenance, FolderAndFileRequestsGiveTheServersInfoText) {
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  // code selects which recorded frames to look at, and want is the server's text for that path.
  struct Case {
    const char* name;
    const char* path;
    uint32_t code;
    const char* want;
  };
  // Spaces, quotes and semicolons must reach the server unchanged, with no quoting or escaping
  // added.
  const Case cases[] = {
      {"zel_create_folder", "/tmp/a b", zel::code::QueryFolderCreate, "done /tmp/a b"},
      {"zel_delete_folder", "/tmp/a b", zel::code::QueryFolderDelete, "done /tmp/a b"},
      {"zel_delete_file", "/tmp/x'; rm -rf /", zel::code::QueryFileDelete, "done /tmp/x'; rm -rf /"},
      // A refusal of the server is the command's result, not its error.
      {"zel_delete_file", "/forbidden/f", zel::code::QueryFileDelete, "permission denied: /forbidden/f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prog.call(c.name, {{"path", c.path}}).value(), json(c.want)) << c.name;
    // back() is the frame of this call; zel_delete_file runs twice under one code, so the first
    // frame would be the wrong one the second time. No wait is needed, since the call already
    // returned the server's answer.
    EXPECT_EQ(srv.frames(c.code).back(), frame(Scope::Write, c.code, Value::String(c.path)));
  }
  EXPECT_FALSE(prog.call("zel_delete_file", {{"path", 3}}).has_value());
}
