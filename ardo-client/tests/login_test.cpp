// The login exchange of one socket against the test server, case by case.
#include <gtest/gtest.h>

#include "harness.h"

using namespace ardo;
using namespace ardo_testing;
using ardo_test::LoginAnswer;
using ardo_test::LoginRequest;

namespace {

asio::awaitable<std::expected<std::uint32_t, ClientError>> login_once(std::uint16_t port, std::uint32_t id,
                                                                      std::string user, std::string password,
                                                                      ClientConfig cfg) {
  asio::ip::tcp::socket s(co_await asio::this_coro::executor);
  co_await s.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
  co_return co_await login_socket(s, id, user, password, cfg);
}

std::vector<std::uint8_t> raw_header(std::uint8_t kind, std::uint32_t len, bool good_sum = true) {
  std::vector<std::uint8_t> h{static_cast<std::uint8_t>(kind << 4), 0, 0, 0, std::uint8_t(len), std::uint8_t(len >> 8),
                              std::uint8_t(len >> 16), std::uint8_t(len >> 24), 0};
  h[8] = checksum(h);
  if (!good_sum) h[8] ^= 0x01;
  return h;
}

}  // namespace

TEST(Login, AnswersOfTheServer) {
  struct Case {
    const char* name;
    LoginAnswer answer;
    std::string password;
    std::optional<std::uint32_t> uid;  // expected UID, or the error below
    std::string error;
  };
  auto raw = [](std::vector<std::uint8_t> b) {
    LoginAnswer a;
    a.raw = std::move(b);
    return a;
  };
  std::vector<std::uint8_t> zeros(9, 0);
  auto cat = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"preamble then accept", {.preambles = 1, .uid = 77}, "admin", 77, ""},
      {"accept without preamble", {.preambles = 0, .uid = 1}, "admin", 1, ""},
      {"accept with a longer payload", {.uid = 5, .extra_payload = {9, 9}}, "admin", 5, ""},
      {"two preambles", {.preambles = 2}, "admin", std::nullopt,
       "Invalid frame: auth response payload too short: 0b (need 5)"},
      {"max clients", {.status = 1}, "admin", std::nullopt, "Authentication failed: server: max clients reached"},
      {"refused with status 0x7F", {.status = 0x7F}, "admin", std::nullopt,
       "Authentication failed: server: auth failed (status=0x7F)"},
      {"wrong password", {}, "nope", std::nullopt, "Authentication failed: server: auth failed (status=0x02)"},
      {"server never answers", {.stall = true}, "admin", std::nullopt,
       "Disconnected: timeout waiting for auth preamble"},
      {"server closes after the login frame", {.close = true}, "admin", std::nullopt, "I/O error: early eof"},
      {"response with a wrong check byte", raw(raw_header(13, 5, false)), "admin", std::nullopt,
       "Invalid frame: bad checksum on auth response: [D0, 00, 00, 00, 05, 00, 00, 00, D4]"},
      {"preamble and then silence", raw(zeros), "admin", std::nullopt,
       "Disconnected: timeout waiting for auth response"},
      {"payload cut short", raw(cat(raw_header(13, 5), {0, 1})), "admin", std::nullopt,
       "Disconnected: timeout reading auth payload"},
      {"small response kind has no payload", raw(raw_header(7, 5)), "admin", std::nullopt,
       "Invalid frame: auth response payload too short: 0b (need 5)"},
      {"huge payload length is refused before reading", raw(raw_header(13, 0xFFFFFFF0u)), "admin", std::nullopt,
       "Invalid frame: auth response payload too long: 4294967280b (limit 4096b)"},
  };
  Context ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ardo_test::TestServer server;
    const bool by_default = std::string(c.name) == "wrong password";
    if (!by_default) server.set_login_handler([a = c.answer](const LoginRequest&) { return a; });
    ClientConfig cfg = fast_config(server.port());
    cfg.auth_header_timeout = 200ms;
    cfg.auth_payload_timeout = 200ms;
    auto r = ctx.run(login_once(server.port(), kLoginCommand, "admin", c.password, cfg));
    if (c.uid) {
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(*r, *c.uid);
    } else {
      ASSERT_FALSE(r) << *r;
      EXPECT_EQ(r.error().display(), c.error);
    }
  }
}

TEST(Login, TextIsScrambledAndNeverLogged) {
  struct Case {
    std::string user, password;
  };
  const Case cases[] = {{"admin", "s3cr|t"}, {"", ""}, {"ü|x", "pässwörd"}};
  Context ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user + "|" + c.password);
    LogCapture logs;
    set_log_filter({});
    ardo_test::TestServer server;
    server.set_login_handler([](const LoginRequest&) { return LoginAnswer{}; });
    ClientConfig cfg = fast_config(server.port());
    auto r = ctx.run(login_once(server.port(), kLoginMonitor, c.user, c.password, cfg));
    ASSERT_TRUE(r) << r.error().display();
    // "|" is sent unescaped, so the server can only split at the first one; the joined text is exact.
    auto logins = server.logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].role, ardo_test::Role::Monitor);
    std::string joined = logins[0].user + "|" + logins[0].password;
    EXPECT_EQ(joined, c.user + "|" + c.password);
    auto scrambled = scramble_login(c.user, c.password, cfg.scramble);
    std::string scrambled_text(scrambled.begin(), scrambled.end());
    bool saw_login_line = false;
    for (auto& l : logs.lines()) {
      EXPECT_EQ(l.msg.rfind("[Ardo]", 0), 0u) << l.msg;
      if (!c.password.empty()) {
        EXPECT_EQ(l.msg.find(c.password), std::string::npos) << l.msg;
      }
      EXPECT_EQ(l.msg.find(scrambled_text), std::string::npos) << l.msg;
      if (l.msg.find("Login frame (paramID=0xF4241)") != std::string::npos) saw_login_line = true;
    }
    EXPECT_TRUE(saw_login_line);
  }
}

TEST(Login, ScrambleByteComesFromTheEnvironment) {
  struct Case {
    const char* value;
    std::uint8_t expected;
  };
  const Case cases[] = {{nullptr, kDefaultScramble}, {"0x3C", 0x3C}, {"200", 200}, {"256", kDefaultScramble},
                        {"zz", kDefaultScramble}, {"", kDefaultScramble}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) setenv(kScrambleEnv, c.value, 1);
    else unsetenv(kScrambleEnv);
    EXPECT_EQ(login_scramble_byte(), c.expected);
  }
  unsetenv(kScrambleEnv);
  EXPECT_EQ(scramble_login("", "", 0x21), std::vector<std::uint8_t>{'|' ^ 0x21});
}
