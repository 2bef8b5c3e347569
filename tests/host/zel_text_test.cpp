// Texts of the server connection: value types, guardian lines, reply info, quoting, ports, flags, events.
#include "text.h"
#include "zel/commands.h"
#include "zel/mod.h"
#include "zel/quantum.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using ardo::Value;
using namespace std::chrono_literals;

TEST(ZelValueTypes, ParseParameterValueFollowsTheTypeTable) {
  struct Case {
    const char* type;
    const char* value;
    std::optional<Value> want;  // nullopt: refused
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"int", "-2147483648", Value::Int(-2147483648)},
      {"INT", "2147483647", Value::Int(2147483647)},
      {"Int", "+007", Value::Int(7)},
      {"int", "2147483648", std::nullopt},
      {"int", " 1", std::nullopt},
      {"int", "", std::nullopt},
      {"int", "-", std::nullopt},
      {"long", "3000000000", std::nullopt},
      {"long", "-5", Value::Long(-5)},
      {"short", "-32768", Value::Short(-32768)},
      {"short", " 1", std::nullopt},
      {"short", "32768", std::nullopt},
      {"uint", "4294967295", Value::UInt(4294967295u)},
      {"uint", "-1", std::nullopt},
      {"ulong", "4294967295", Value::ULong(4294967295u)},
      {"ulong", "4294967296", std::nullopt},
      {"ushort", "-0", std::nullopt},
      {"ushort", "65535", Value::UShort(65535)},
      {"byte", "255", Value::Byte(255)},
      {"char", "65", Value::Byte(65)},
      {"byte", "256", std::nullopt},
      {"byte", "A", std::nullopt},
      {"float", "1e3", Value::Float(1000.0f)},
      {"float", "-.5", Value::Float(-0.5f)},
      {"float", "inf", Value::Float(inf)},
      {"float", "1e40", Value::Float(inf)},
      {"float", "-1e40", Value::Float(-inf)},
      {"float", "1,5", std::nullopt},
      {"float", "0x10", std::nullopt},
      {"float", "1e", std::nullopt},
      {"float", ".", std::nullopt},
      {"double", "2.5E-3", Value::Double(0.0025)},
      {"double", "1e400", Value::Double(std::numeric_limits<double>::infinity())},
      {"bool", "1", Value::Bool(true)},
      {"boolean", "true", Value::Bool(true)},
      {"bool", "True", Value::Bool(true)},
      {"bool", "TRUE", Value::Bool(false)},
      {"bool", "yes", Value::Bool(false)},
      {"bool", "", Value::Bool(false)},
      {"text", " x ", Value::String(" x ")},
      {"string", "", Value::String("")},
      {"integer", "12", Value::String("12")},
      {" int", "12", Value::String("12")},
      {"", "abc", Value::String("abc")},
  };
  for (const auto& c : cases) {
    auto got = zel::parse_parameter_value(c.type, c.value);
    SCOPED_TRACE(std::string(c.type) + " / " + c.value);
    if (!c.want) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), fmt::format("sendParameterValue: value {} is not a valid {}", text::quoted(c.value), c.type));
    } else {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.want);
    }
  }
  auto nan = zel::parse_parameter_value("float", "NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan->as_number()));
  EXPECT_EQ(zel::parse_parameter_value("Float", "x").error(), "sendParameterValue: value \"x\" is not a valid Float");
}

TEST(ZelGuardian, CommandSplitting) {
  struct Case {
    const char* command;
    std::vector<std::string> lines;
  };
  const std::string g = zel::kGuardianProgram;
  const Case cases[] = {
      {"-x", {g + " -x"}},
      {" -x | tail -n 5 ", {g + " -x | tail -n 5", "tail -n 5"}},
      {"-a | b | c", {g + " -a | b | c", "b | c"}},
      {"-x|", {g + " -x|"}},
      {"-x |   ", {g + " -x |"}},
      {"ls | wc", {"ls | wc"}},
      {"", {""}},
      {"   ", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(zel::guardian_commands(c.command), c.lines) << c.command;
}

TEST(ZelReplies, ReplyInfoText) {
  struct Case {
    std::string reply, want;
  };
  const Case cases[] = {
      {R"({"info":"done"})", "done"},
      {"{\"info\":\"done\"}\n", "done"},
      {R"({"info":"say \"hi\""})", "say \"hi\""},
      {"{\"info\":\"say \\\"hi\\\"\"}\n", "say \\"},
      {"{\"info\":\"two\nlines\"}", "two\nlines"},
      {"plain text\n", "plain text\n"},
      {"{\"info\": \"spaced\"}\n", "{\"info\": \"spaced\"}\n"},
      {R"({"err":"0"})", R"({"err":"0"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(zel::reply_info_text(c.reply), c.want) << c.reply;
}

TEST(ZelTexts, QuotedText) {
  EXPECT_EQ(text::quoted("a\"b\\c\td\re\nf"), R"("a\"b\\c\td\re\nf")");
  EXPECT_EQ(text::quoted(std::string("x\0y", 3)), R"("x\0y")");
  EXPECT_EQ(text::quoted("\x01\x7f"), R"("\u{1}\u{7f}")");
  EXPECT_EQ(text::quoted("\xC2\x85"), R"("\u{85}")");
  EXPECT_EQ(text::quoted("grüße"), "\"grüße\"");
}

TEST(ZelTexts, PortText) {
  struct Case {
    const char* text;
    uint16_t port;
  };
  const Case cases[] = {{" 8080 ", 8080}, {"+8080", 8080}, {"\xC2\xA0" "8080\t", 8080}, {"-1", 18000}, {"80a", 18000},
                        {"65536", 18000}, {"word", 18000}, {"", 18000},     {"+", 18000},     {"0", 0},
                        {"65535", 65535}, {"99999999999999999999999", 18000}};
  for (const auto& c : cases) EXPECT_EQ(zel::parse_port(c.text), c.port) << c.text;
}

TEST(ZelTexts, EnvFlag) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<bool> fallback;
    bool want;
  };
  const Case cases[] = {{" Yes ", std::nullopt, true}, {"on", false, true},  {"0", true, false},
                        {"OFF", true, false},          {"enabled", true, true}, {"", true, true},
                        {"", std::nullopt, false},     {nullptr, true, true}, {"\xFF", true, true}};
  for (const auto& c : cases) {
    if (c.value) setenv("ZEL_TEST_FLAG", c.value, 1);
    else unsetenv("ZEL_TEST_FLAG");
    EXPECT_EQ(zel::env_flag("ZEL_TEST_FLAG", c.fallback), c.want) << (c.value ? c.value : "(unset)");
  }
  unsetenv("ZEL_TEST_FLAG");
}

// A quoted word read back by a real shell gives exactly the original text.
TEST(ZelTexts, ShellQuoteSurvivesHostileInput) {
  const std::string cases[] = {"plain", "it's", "'; rm -rf / #", "$(touch /tmp/zel_pwned)", "`id`", "a b\tc\nd",
                               "\\'\\\"", "*", "--help", "", "$HOME ${IFS} !! ~"};
  for (const auto& text : cases) {
    auto word = zel::shell_quote(text);
    ASSERT_TRUE(word.has_value());
    std::string cmd = "printf '%s' " + *word;
    FILE* p = popen(("sh -c " + *zel::shell_quote(cmd)).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    EXPECT_EQ(out, text) << *word;
  }
  EXPECT_FALSE(zel::shell_quote(std::string("a\0b", 3)).has_value());
}

TEST(ZelEvents, FloatValueTextHasSixSignificantDigits) {
  struct Case {
    double x;
    const char* want;
  };
  const Case cases[] = {{static_cast<double>(0.1f), "0.1"},
                        {-0.0, "0"},
                        {1e-5, "1e-05"},
                        {123456.7, "123457"},
                        {1234567.0, "1.23457e+06"},
                        {0.00001234, "1.234e-05"},
                        {1e100, "1e+100"},
                        {123.456, "123.456"},
                        {100000, "100000"},
                        {999999.5, "1e+06"},
                        {0.0001, "0.0001"},
                        {2.5, "2.5"},
                        {3.0, "3"},
                        {-0.5, "-0.5"},
                        {INFINITY, "inf"},
                        {-INFINITY, "-inf"},
                        {NAN, "NaN"}};
  for (const auto& c : cases) EXPECT_EQ(zel::format_float_value(c.x), c.want) << c.x;
}

TEST(ZelEvents, ConnectionStateTexts) {
  using ardo::ClientError;
  struct Case {
    ClientError error;
    const char* want;
  };
  const Case cases[] = {
      {ClientError::authentication_failed("server: max clients reached"), "Connection State Authentication Failed"},
      {ClientError::authentication_failed("server: auth failed (status=0x02)"), "Connection State Authentication Failed"},
      {ClientError::io(std::string()), "Can Not Reach The Host"},
      {ClientError::io("Connection refused"), "Can Not Reach The Host"},
      {ClientError::io(std::make_error_code(std::errc::connection_refused)), "Can Not Reach The Host"},
      {ClientError::lost("stream error"), "Connection State stream error"},
      {ClientError::lost("keepalive timeout"), "Connection State keepalive timeout"},
      {ClientError::disconnected("actor shut down"), "Connection State Disconnected: actor shut down"},
      {ClientError::invalid_frame("payload length 9b exceeds the limit of 8b"),
       "Connection State Invalid frame: payload length 9b exceeds the limit of 8b"},
      // The kind decides, never the wording.
      {ClientError::lost("I/O error: early eof"), "Connection State I/O error: early eof"},
      {ClientError::lost("Authentication failed: no"), "Connection State Authentication failed: no"},
      {ClientError::lost("Authenticatio"), "Connection State Authenticatio"},
  };
  for (const auto& c : cases) EXPECT_EQ(zel::connection_state_text(c.error), c.want) << c.error.display();
}

TEST(ZelEvents, RequestErrorTextsAndConnectionErrors) {
  using K = zel::Error::Kind;
  struct Case {
    zel::Error error;
    const char* text;
    bool connection;
  };
  const Case cases[] = {
      {{K::NotConnected, {}}, "not connected to an ZEL server", true},
      {{K::SendFailed, "Disconnected: actor shut down"}, "send failed: Disconnected: actor shut down", true},
      {{K::Disconnected, "stream error"}, "disconnected: stream error", true},
      {{K::Stopped, {}}, "ZEL actor stopped", false},
      {{K::Dropped, {}}, "ZEL actor dropped the request", false},
      {{K::Abandoned, {}}, "request abandoned", false},
      {zel::Error::timeout(1500ms), "timed out after 1.5s", false},
      {{K::StreamEnded, {}}, "transfer: connection dropped mid-stream", false},
      {{K::StreamIdle, "50ms"}, "transfer: no frame for 50ms", false},
      // A detail that reads like another kind's text changes nothing.
      {{K::Timeout, "disconnected: x"}, "timed out after disconnected: x", false},
      {{K::Stopped, "not connected to an ZEL server"}, "ZEL actor stopped", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zel::error_text(c.error), c.text);
    EXPECT_EQ(zel::is_connection_error(c.error), c.connection) << c.text;
  }
}

TEST(ZelEvents, DurationShortForm) {
  EXPECT_EQ(zel::timeout_text(30s), "timed out after 30s");
  EXPECT_EQ(zel::format_duration(1500ms), "1.5s");
  EXPECT_EQ(zel::format_duration(200ms), "200ms");
  EXPECT_EQ(zel::format_duration(10us), "10\xC2\xB5s");
  EXPECT_EQ(zel::format_duration(5ns), "5ns");
  EXPECT_EQ(zel::format_duration(180s), "180s");
}

namespace {
struct Recorded {
  std::string event;
  nlohmann::json payload;
};
std::vector<Recorded> dispatch(const ardo::Frame& f) {
  std::vector<Recorded> out;
  zel::dispatch_frame_to_ui([&](const std::string& e, const nlohmann::json& p) { out.push_back({e, p}); }, f);
  return out;
}
ardo::Frame frame(ardo::Scope s, uint32_t id, Value v) {
  return ardo::Frame::make().with_scope(s).with_param_id(id).with_value(std::move(v));
}
}  // namespace

TEST(ZelEvents, FramesBecomeTheirPageEvents) {
  using S = ardo::Scope;
  struct Case {
    const char* name;
    ardo::Frame f;
    std::vector<Recorded> want;
  };
  std::vector<uint8_t> env;
  {
    std::string ok = "OK";
    auto e = zel::encode_quantum_envelope(std::span(reinterpret_cast<const uint8_t*>(ok.data()), ok.size()));
    env = e;
  }
  auto scope7 = frame(S::Read, 42, Value::Int(-3));
  {
    // Scope nibble 7 is read as Read.
    std::array<uint8_t, 9> h;
    std::copy_n(scope7.bytes().begin(), 9, h.begin());
    h[0] = (h[0] & 0xF0) | 7;
    h[8] = ardo::checksum(std::span(h).first(8));
    scope7 = *ardo::Frame::from_header(h);
  }
  const Case cases[] = {
      {"late serial reply is dropped", frame(S::Response, 1010017, Value::String("SN")), {}},
      {"shell reply is dropped", frame(S::Response, 1010024, Value::String("x")), {}},
      {"version reply nobody awaits",
       frame(S::Response, 1010028, Value::String("1.2")),
       {{"zel://parameter", {{"ParameterID", "1010028"}, {"value", "1.2"}, {"frameScope", "Response"}}}}},
      {"heartbeat code", frame(S::Response, 1010021, Value::Byte(0)),
       {{"zel://parameter", {{"ParameterID", "1010021"}, {"value", "0"}, {"frameScope", "Response"}}}}},
      {"db download code 1010006 is not dropped", frame(S::Write, 1010006, Value::Byte(1)),
       {{"zel://parameter", {{"ParameterID", "1010006"}, {"value", "1"}, {"frameScope", "Write"}}}}},
      {"message binary", frame(S::Write, 1010025, Value::Binary({'h', 0xFF, 'i'})),
       {{"zel://message", {{"data", "h\xEF\xBF\xBDi"}}}}},
      {"message unknown", frame(S::Write, 1010025, Value::Unknown()), {{"zel://message", {{"data", "<unknown>"}}}}},
      {"quantum envelope", frame(S::Write, 1010033, Value::Binary(env)), {{"zel://quantum", {{"message", "OK"}}}}},
      {"quantum as string", frame(S::Write, 1010033, Value::String("OK")), {}},
      {"quantum bad envelope", frame(S::Write, 1010033, Value::Binary({1, 2, 3})), {}},
      {"float parameter", frame(S::Physical, 7, Value::Float(0.1f)),
       {{"zel://parameter", {{"ParameterID", "7"}, {"value", "0.1"}, {"frameScope", "Physical"}}}}},
      {"unknown parameter", frame(S::Write, 8, Value::Unknown()),
       {{"zel://parameter", {{"ParameterID", "8"}, {"value", ""}, {"frameScope", "Write"}}}}},
      {"binary parameter", frame(S::Write, 9, Value::Binary({1})),
       {{"zel://parameter", {{"ParameterID", "9"}, {"value", ""}, {"frameScope", "Write"}}}}},
      {"scope nibble 7", scope7, {{"zel://parameter", {{"ParameterID", "42"}, {"value", "-3"}, {"frameScope", "Read"}}}}},
  };
  for (const auto& c : cases) {
    auto got = dispatch(c.f);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].event, c.want[i].event) << c.name;
      EXPECT_EQ(got[i].payload, c.want[i].payload) << c.name;
      if (got[i].event == "zel://parameter") EXPECT_TRUE(got[i].payload["ParameterID"].is_string());
    }
  }
}
