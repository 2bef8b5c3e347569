// Shared by the fuzz targets: a silent logger, a private scratch folder per process, and the check that ends
// a run with a report when a target finds its code breaking a rule.
#pragma once
#include "log.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

// Aborts with the rule that was broken; the fuzzer keeps the input as a crash.
[[noreturn]] inline void fail(std::string_view rule) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(rule.size()), rule.data());
  std::abort();
}
inline void check(bool ok, std::string_view rule) {
  if (!ok) fail(rule);
}

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text's lines (split at "\n"; the last one may be empty).
inline std::deque<std::string> lines(std::string_view s) {
  std::deque<std::string> out;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t lf = s.find('\n', pos);
    if (lf == std::string_view::npos) lf = s.size();
    out.emplace_back(s.substr(pos, lf - pos));
    pos = lf + 1;
  }
  return out;
}

// Once per process: no log lines (the inputs make the code warn a lot).
inline void quiet() {
  static bool done = [] {
    zlog::init("off", "never");
    return true;
  }();
  (void)done;
}

// A private folder for this process, under $HALVEC_FUZZ_SCRATCH (else the system temp folder), removed when
// the process ends. Made on first use, so each process the fuzzer forks gets its own.
class Scratch {
 public:
  static const std::filesystem::path& path() {
    static Scratch s;
    return s.path_;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path_.empty() && ::getpid() == owner_) std::filesystem::remove_all(path_, ec);
  }

 private:
  Scratch() : owner_(::getpid()) {
    const char* base = std::getenv("HALVEC_FUZZ_SCRATCH");
    std::error_code ec;
    std::filesystem::path dir = base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path(ec);
    std::filesystem::create_directories(dir, ec);
    std::string t = (dir / "fuzz.XXXXXX").string();
    if (!::mkdtemp(t.data())) fail("no scratch folder");
    path_ = t;
  }
  std::filesystem::path path_;
  pid_t owner_;
};

// Writes bytes to a file of the scratch folder and answers its path.
inline std::filesystem::path put_file(const std::string& name, std::string_view bytes) {
  auto p = Scratch::path() / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  check(out.good(), "scratch file written");
  return p;
}

}  // namespace fuzz
