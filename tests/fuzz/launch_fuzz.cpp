// Fuzz target: what a later launch hands over (the message on the single-instance socket) and the rule that
// finds the project file among launch arguments ("file:" URIs, relative paths, options).
#include "fuzz_support.h"
#include "open_file.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  static const std::filesystem::path cwd = [] {
    auto dir = fuzz::Scratch::path();
    std::ofstream(dir / "house.zel") << "x";
    std::filesystem::create_directories(dir / "folder.zel");
    return dir;
  }();
  std::string_view text = fuzz::text(data, size);
  std::vector<std::string> args;
  std::string at = cwd.string();
  if (auto handed = open_file::parse_handoff(text)) {
    args = std::move(handed->first);
    at = std::move(handed->second);
  } else {
    // the bytes as arguments, one per line, after the program's path
    args.push_back("halvec-manager");
    for (auto& line : fuzz::lines(text)) args.push_back(std::move(line));
  }
  if (auto file = open_file::file_from_args(args, std::filesystem::path(at))) {
    fuzz::check(file->find('\0') == std::string::npos, "a launch file has no NUL");
    fuzz::check(!file->empty(), "a launch file is named");
  }
  return 0;
}
