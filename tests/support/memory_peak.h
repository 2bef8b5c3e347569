// The process's peak resident size, for tests that bound what a reader holds: reset, run, read.
#pragma once
#include <cstddef>
#include <fstream>
#include <string>

namespace test_support {

// Starts a new peak at the present resident size.
inline void reset_memory_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak resident size since the last reset, in bytes.
inline size_t memory_peak() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

}  // namespace test_support
