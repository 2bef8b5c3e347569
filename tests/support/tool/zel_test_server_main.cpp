// zel-test-server: the protocol test server with the server's side of the connection's commands, as a process
// for end-to-end tests. Shell lines run for real with /bin/sh in a private folder, several at once, answered in
// the order they came in.
// Usage: zel-test-server [--user U] [--password P] [--serial S] [--root DIR] [--max-size BYTES]
//                        [--shell real|record] [--db-file PATH] [--logic SCRIPT] [--logic-log FILE]
//                        [--shell-reply TEXT] [--drop-on-upload yes]
// Listens on 127.0.0.1 (ephemeral port), prints the port on one line, runs until SIGINT/SIGTERM.
// --shell record answers shell lines without running them and prints each to standard error as
// "shell: LINE" (their info text is --shell-reply's, empty without it); --drop-on-upload yes drops the
// connection at the first chunk of a file written to the server (once); --db-file writes the database to PATH whenever a commit changes it. A standard-input
// line "set UID TYPE VALUE" (TYPE bool, int, uint, double or string; VALUE the rest of the line) stores
// the value and broadcasts it as a Write frame.
// --logic answers the logic channel (UId 999997) from the JSON script SCRIPT (LogicStandIn); --logic-log
// appends one JSON line per value written there (requests, acknowledgements, "" replies).
// The shell line "zel-test-burst N" is not run: the server pushes N parameter frames (ids 5000 + i, Write,
// UInt i) to the monitors at once, then answers it.
#include "logic_stand_in.h"
#include "stop_signals.h"
#include "zel_support.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

int usage() {
  std::fprintf(stderr, "usage: zel-test-server [--user U] [--password P] [--serial S] [--root DIR] [--max-size BYTES]"
                       " [--shell real|record] [--db-file PATH] [--logic SCRIPT] [--logic-log FILE]"
                       " [--shell-reply TEXT] [--drop-on-upload yes]\n");
  return 2;
}

template <typename T>
std::optional<T> number(std::string_view text) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<ardo::Value> typed_value(std::string_view type, std::string_view text) {
  if (type == "string") return ardo::Value::String(std::string(text));
  if (type == "bool") {
    if (text == "1" || text == "true") return ardo::Value::Bool(true);
    if (text == "0" || text == "false") return ardo::Value::Bool(false);
    return std::nullopt;
  }
  if (type == "int") {
    if (auto v = number<std::int32_t>(text)) return ardo::Value::Int(*v);
  } else if (type == "uint") {
    if (auto v = number<std::uint32_t>(text)) return ardo::Value::UInt(*v);
  } else if (type == "double") {
    if (auto v = number<double>(text)) return ardo::Value::Double(*v);
  }
  return std::nullopt;
}

// Writes bytes to path through a temporary file beside it.
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  auto tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
}

// "set UID TYPE VALUE" lines from standard input until it ends.
void read_commands(zel_test::ZelServer& server) {
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string verb, uid_text, type;
    in >> verb >> uid_text >> type;
    std::string value;
    std::getline(in >> std::ws, value);
    auto uid = number<std::uint32_t>(uid_text);
    auto v = verb == "set" && uid ? typed_value(type, value) : std::nullopt;
    if (!v) {
      std::fprintf(stderr, "zel-test-server: bad command: %s\n", line.c_str());
      continue;
    }
    server.server.set_parameter(*uid, *v);
    server.server.broadcast(zel_test::frame(ardo::Scope::Write, *uid, *v));
    std::fprintf(stderr, "set: %u\n", unsigned(*uid));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ardo_test::StopSignals stop;

  ardo_test::ServerConfig cfg;
  std::string serial = "SN-0042";
  std::filesystem::path root;
  bool own_root = false;
  unsigned long max_size = 64ul << 20;
  bool record_shell = false;
  std::filesystem::path db_file, logic_script, logic_log;
  std::string shell_reply;
  bool drop_on_upload = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string_view v = argv[++i];
    if (a == "--user") cfg.user = v;
    else if (a == "--password") cfg.password = v;
    else if (a == "--serial") serial = v;
    else if (a == "--root") root = std::string(v);
    else if (a == "--max-size") max_size = std::stoul(std::string(v));
    else if (a == "--shell" && (v == "real" || v == "record")) record_shell = v == "record";
    else if (a == "--db-file") db_file = std::string(v);
    else if (a == "--logic") logic_script = std::string(v);
    else if (a == "--logic-log") logic_log = std::string(v);
    else if (a == "--shell-reply") shell_reply = v;
    else if (a == "--drop-on-upload" && v == "yes") drop_on_upload = true;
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
  server.write_drops = drop_on_upload;
  if (record_shell) {
    const std::string reply = nlohmann::json{{"err", "0"}, {"info", shell_reply}}.dump();
    server.shell_answer = [reply](const std::string& line) -> std::optional<std::string> {
      std::fprintf(stderr, "shell: %s\n", line.c_str());
      std::fflush(stderr);
      return reply;
    };
  } else {
    server.use_real_shell(root);
    server.shell_in_parallel = true;
  }
  if (!db_file.empty()) {
    server.on_db_change = [db_file](const zel_test::ZelServer::Bytes& db) { write_file(db_file, db); };
  }
  std::unique_ptr<zel_test::LogicStandIn> logic;
  std::unique_ptr<std::ofstream> logic_out;
  if (!logic_script.empty()) {
    std::ifstream in(logic_script);
    std::stringstream text;
    text << in.rdbuf();
    auto script = zel_test::LogicStandIn::parse_script(text.str());
    if (!in || !script) {
      std::fprintf(stderr, "zel-test-server: %s\n", script ? "logic script not readable" : script.error().c_str());
      return 2;
    }
    logic = std::make_unique<zel_test::LogicStandIn>(*script);
    if (!logic_log.empty()) {
      logic_out = std::make_unique<std::ofstream>(logic_log, std::ios::app);
      logic->on_record = [out = logic_out.get()](const nlohmann::json& rec) { *out << rec.dump() << std::endl; };
    }
    logic->attach(server.server);
  }
  std::thread commands([&server] { read_commands(server); });
  commands.detach();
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
  server.server.stop();  // before the logic stand-in its handler uses goes
  std::error_code ec;
  if (own_root) std::filesystem::remove_all(root, ec);
  return 0;
}
