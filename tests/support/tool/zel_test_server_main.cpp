// zel-test-server: the protocol test server with the server's side of the connection's commands, as a process
// for end-to-end tests. Shell lines run for real with /bin/sh in a private folder.
// Usage: zel-test-server [--user U] [--password P] [--serial S] [--root DIR]
// Listens on 127.0.0.1 (ephemeral port), prints the port on one line, runs until SIGINT/SIGTERM.
#include "stop_signals.h"
#include "zel_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

int usage() {
  std::fprintf(stderr, "usage: zel-test-server [--user U] [--password P] [--serial S] [--root DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ardo_test::StopSignals stop;

  ardo_test::ServerConfig cfg;
  std::string serial = "SN-0042";
  std::filesystem::path root;
  bool own_root = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string_view v = argv[++i];
    if (a == "--user") cfg.user = v;
    else if (a == "--password") cfg.password = v;
    else if (a == "--serial") serial = v;
    else if (a == "--root") root = std::string(v);
    else return usage();
  }
  if (root.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zel-test-server-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    root = tmpl;
    own_root = true;
  }

  zel_test::ZelServer server(cfg);
  server.serial = serial;
  server.use_real_shell(root);
  stop.announce_and_wait(server.server.port());
  std::error_code ec;
  if (own_root) std::filesystem::remove_all(root, ec);
  return 0;
}
