// ardo-test-server: the protocol test server as a process for end-to-end tests.
// Usage: ardo-test-server [--port N] [--user U] [--password P] [--reply CODE=TEXT]...
// Listens on 127.0.0.1 (ephemeral port unless given), prints the port on one line, runs until SIGINT/SIGTERM.
#include <ardo_test_server.h>
#include <stop_signals.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool parse_u32(std::string_view s, std::uint32_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

int usage() {
  std::fprintf(stderr, "usage: ardo-test-server [--port N] [--user U] [--password P] [--reply CODE=TEXT]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ardo_test::StopSignals stop;

  ardo_test::ServerConfig cfg;
  std::vector<std::pair<std::uint32_t, std::string>> replies;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string_view v = argv[++i];
    if (a == "--port") {
      std::uint32_t p;
      if (!parse_u32(v, p) || p > 65535) return usage();
      cfg.port = static_cast<std::uint16_t>(p);
    } else if (a == "--user") {
      cfg.user = v;
    } else if (a == "--password") {
      cfg.password = v;
    } else if (a == "--reply") {
      auto eq = v.find('=');
      std::uint32_t code;
      if (eq == std::string_view::npos || !parse_u32(v.substr(0, eq), code)) return usage();
      replies.emplace_back(code, std::string(v.substr(eq + 1)));
    } else {
      return usage();
    }
  }
  ardo_test::TestServer server(cfg);
  for (auto& [code, text] : replies) server.set_reply(code, ardo::Value::String(text));
  stop.announce_and_wait(server.port());
  return 0;
}
