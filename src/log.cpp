#include "log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zlog {

// Minimal stand-in: everything at info and above goes to standard error.
void init(std::string_view, std::string_view) {}
void init_from_env() {}

bool enabled(Level level, std::string_view) { return level <= Level::Info; }

void write(Level level, std::string_view target, std::string_view message) {
  static const char* names[] = {"", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::fputs(fmt::format("[{} {:<5} {}] {}\n", stamp, names[static_cast<int>(level)], target, message).c_str(), stderr);
}

}  // namespace zlog
