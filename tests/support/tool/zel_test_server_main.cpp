// zel-test-server: the protocol test server with the server's side of the connection's commands, as a process
// for end-to-end tests. Shell lines run for real with /bin/sh in a private folder.
// Usage: zel-test-server [--user U] [--password P] [--serial S] [--root DIR] [--max-size BYTES]
// Listens on 127.0.0.1 (ephemeral port), prints the port on one line, runs until SIGINT/SIGTERM.
// The shell line "zel-test-burst N" is not run: the server pushes N parameter frames (ids 5000 + i, Write,
// UInt i) to the monitors at once, then answers it.
#include "stop_signals.h"
#include "zel_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

int usage() {
  std::fprintf(stderr, "usage: zel-test-server [--user U] [--password P] [--serial S] [--root DIR] [--max-size BYTES]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ardo_test::StopSignals stop;

  ardo_test::ServerConfig cfg;
  std::string serial = "SN-0042";
  std::filesystem::path root;
  bool own_root = false;
  unsigned long max_size = 64ul << 20;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string_view v = argv[++i];
    if (a == "--user") cfg.user = v;
    else if (a == "--password") cfg.password = v;
    else if (a == "--serial") serial = v;
    else if (a == "--root") root = std::string(v);
    else if (a == "--max-size") max_size = std::stoul(std::string(v));
    else return usage();
  }
  if (root.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zel-test-server-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    root = tmpl;
    own_root = true;
  }

  cfg.record_frames = false;  // nobody reads them out of process
  zel_test::ZelServer server(cfg);
  server.serial = serial;
  server.max_size = static_cast<uint32_t>(max_size);
  server.use_real_shell(root);
  auto shell = server.shell_answer;
  server.shell_answer = [&server, shell](const std::string& line) -> std::optional<std::string> {
    constexpr std::string_view kBurst = "zel-test-burst ";
    if (!line.starts_with(kBurst)) return shell(line);
    unsigned n = static_cast<unsigned>(std::stoul(line.substr(kBurst.size())));
    for (unsigned i = 0; i < n; ++i)
      server.server.broadcast(zel_test::frame(ardo::Scope::Write, 5000 + i, ardo::Value::UInt(i)));
    return std::string(R"({"err":"0","info":"burst sent"})");
  };
  stop.announce_and_wait(server.server.port());
  std::error_code ec;
  if (own_root) std::filesystem::remove_all(root, ec);
  return 0;
}
