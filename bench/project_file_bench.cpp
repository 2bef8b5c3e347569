// saveProject and loadProject of a project with 2,000 images (50 MB in all) against the sqlite3 tool
// inserting the same rows in one transaction (then syncing its file, as the save syncs its own) and writing them
// back out, side by side in one run.
#include "log.h"
#include "paths.h"
#include "project_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds_of(auto&& f) {
  auto t0 = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace

int main() {
  zlog::init_from_env();
  if (sh("command -v sqlite3 >/dev/null") != 0) {
    std::puts("project file: no sqlite3 tool, skipped");
    return 0;
  }
  char tmpl[] = "/tmp/halvec-bench-XXXXXX";
  fs::path base = ::mkdtemp(tmpl);
  paths::Roots roots;
  roots.data = base / "data";
  roots.app = base;
  roots.html = roots.data / "html";
  fs::path assets = roots.data / "project/assets";
  constexpr int kFiles = 2000;
  constexpr size_t kSize = 50'000'000 / kFiles;
  std::mt19937 rng(7);
  std::string sql = "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;\n"
                    "CREATE TABLE IF NOT EXISTS 'zel_project' ('type' text,'info'  TEXT,'data'  blob );\nBEGIN;\n"
                    "INSERT INTO zel_project VALUES ('objects', '{}', NULL);\n";
  for (int i = 0; i < kFiles; ++i) {
    fs::path rel = fs::path("img/backgrounds") / std::to_string(i / 100) / (std::to_string(i) + ".png");
    fs::create_directories((assets / rel).parent_path());
    std::string bytes(kSize, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    std::ofstream(assets / rel, std::ios::binary) << bytes;
    sql += "INSERT INTO zel_project VALUES ('image', '/project/assets/" + rel.string() + "', readfile('" +
           (assets / rel).string() + "'));\n";
  }
  sql += "COMMIT;\n";
  std::ofstream(base / "insert.sql") << sql;
  std::ofstream(base / "dump.sql") << "SELECT count(writefile('" << (base / "out").string()
                                   << "' || replace(info, '/', '_'), data)) FROM zel_project WHERE type = 'image';\n";

  const int rounds = 3;
  double ours_save = 1e9, cli_save = 1e9, ours_load = 1e9, cli_load = 1e9;
  for (int r = 0; r < rounds; ++r) {
    fs::remove(base / "cli.zel");
    cli_save = std::min(cli_save, seconds_of([&] {
      sh("sqlite3 " + (base / "cli.zel").string() + " < " + (base / "insert.sql").string() + " >/dev/null && sync " +
         (base / "cli.zel").string() + " " + base.string());
    }));
    ours_save = std::min(ours_save, seconds_of([&] {
      auto s = project_file::save_project(roots, "{}", (base / "ours.zel").string());
      if (!s.ok()) std::fprintf(stderr, "save failed: %s\n", s.to_json().c_str());
    }));
    fs::remove_all(base / "out");
    fs::create_directories(base / "out");
    cli_load = std::min(cli_load, seconds_of([&] { sh("sqlite3 " + (base / "cli.zel").string() + " < " + (base / "dump.sql").string() + " >/dev/null"); }));
    ours_load = std::min(ours_load, seconds_of([&] {
      auto s = project_file::load_project(roots, (base / "ours.zel").string());
      if (!s.ok()) std::fprintf(stderr, "load failed: %s\n", s.to_json().c_str());
    }));
  }
  std::printf("project file, %d images, 50 MB (best of %d): saveProject %.3f s vs sqlite3 insert and fsync %.3f s: ratio %.2f (goal <= 1.2)\n",
              kFiles, rounds, ours_save, cli_save, ours_save / cli_save);
  std::printf("project file: loadProject %.3f s vs sqlite3 dump %.3f s: ratio %.2f (goal <= 1.2)\n", ours_load, cli_load,
              ours_load / cli_load);
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
