// Fuzz target: the project-file loader (loadProjectConfig, then loadProject into a working copy of its own).
// A load writes only below <data>/project, leaves no staging folder, and what it answers is what it wrote.
#include "file_io.h"
#include "fuzz_support.h"
#include "path_rules.h"
#include "project_file.h"

#include <nlohmann/json.hpp>

#include <set>

namespace fs = std::filesystem;

namespace {

// Every path below root (links not followed), as text relative to root.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.insert(it->path().lexically_relative(root).string());
  return out;
}

void check_status(const project_file::ProjectStatus& s) {
  auto j = nlohmann::json::parse(s.to_json(), nullptr, false);
  fuzz::check(!j.is_discarded() && j.is_object() && j.contains("status"), "the answer is a JSON status");
  if (!s.ok()) fuzz::check(s.message && !s.message->empty() && !s.project, "a failure says why and has no project");
  else fuzz::check(s.project.has_value() && path_rules::valid_utf8(*s.project), "a success has the project text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  const fs::path& base = fuzz::Scratch::path();
  std::error_code ec;
  fs::remove_all(base / "app", ec);
  for (const char* side : {"input.zel-journal", "input.zel-wal", "input.zel-shm"}) fs::remove(base / side, ec);
  paths::Roots roots;
  roots.app = base / "app";
  roots.data = roots.app / "data";
  roots.html = roots.data / "html";
  roots.storage = base / "app" / "storage";
  roots.temp = base / "app" / "temp";
  fs::create_directories(roots.data / "project" / "assets" / "old", ec);
  fuzz::check(!ec, "working copy made");
  fuzz::put_file("app/data/project/assets/old/kept-or-cleared.png", "old");
  fuzz::put_file("app/data/project/project.data", "{\"old\":true}");
  const std::set<std::string> outside_before = tree(base);
  auto file = fuzz::put_file("input.zel", fuzz::text(data, size));

  auto config = project_file::load_project_config(file.string());
  check_status(config);

  auto loaded = project_file::load_project(roots, file.string());
  check_status(loaded);
  fuzz::check(config.ok() || !loaded.ok(), "a file that loads also reads as a project");
  if (config.ok() && loaded.ok()) fuzz::check(config.project == loaded.project, "both loads read the same project");

  for (const auto& p : tree(roots.data / "project"))
    fuzz::check(!p.starts_with(".loading-"), "no staging folder is left");
  for (const auto& p : tree(base)) {
    // SQLite's own files beside the project file (a journal, WAL files) are not the loader's.
    if (p.starts_with("input.zel") || outside_before.contains(p)) continue;
    fuzz::check(p.starts_with("app/data/project/assets/") || p == "app/data/project/assets", "writes stay in the assets");
  }
  auto kept = file_io::read_bytes(roots.data / "project" / "project.data");
  fuzz::check(kept.has_value(), "project.data is there");
  const std::string& kept_text = *kept;
  if (loaded.ok()) fuzz::check(kept_text == *loaded.project, "project.data is the loaded project");
  else fuzz::check(kept_text == "{\"old\":true}", "a failed load keeps project.data");
  return 0;
}
