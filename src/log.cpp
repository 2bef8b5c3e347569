/*
 * Turns a directive string into a filter and writes log lines to standard error. init builds one
 * Logger and publishes its pointer atomically; enabled and write then read it through current,
 * which supplies an info-level stand-by until that happens. The header's templates ask enabled
 * before they format, and write does no filtering of its own, so a direct call to write prints
 * whatever it is given. The mutex covers the output alone, since the published Logger no longer
 * changes.
 */
#include "log.h"

#include "text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace zlog {
namespace {

// Ignores case and leaves out untouched when the word is no level; parse_filter relies on the
// false result to read a bare word as a target name.
bool parse_level(std::string_view s, Level& out) {
  std::string low(s);
  std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, Level> names[] = {{"off", Level::Off},     {"error", Level::Error},
                                                        {"warn", Level::Warn},   {"info", Level::Info},
                                                        {"debug", Level::Debug}, {"trace", Level::Trace}};
  for (auto& [n, l] : names)
    if (low == n) {
      out = l;
      return true;
    }
  return false;
}

const char* level_name(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    default: return "";
  }
}

const char* level_colour(Level l) {
  switch (l) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[36m";
    default: return "";
  }
}

struct Logger {
  Filter filter;
  bool colour = false;
};

// Installed once; read without locking afterwards. Before init, info and above go out uncoloured.
std::atomic<const Logger*> g_logger{nullptr};
const Logger& current() {
  static const Logger fallback{parse_filter("info"), false};
  // Acquire pairs with the exchange in init, so a thread that sees the pointer also sees the
  // finished Filter behind it.
  const Logger* l = g_logger.load(std::memory_order_acquire);
  return l ? *l : fallback;
}
std::mutex g_write;

}  // namespace

Level Filter::level_for(std::string_view target) const {
  // The first match is the longest one only because parse_filter sorts the list that way. Names
  // are compared as plain text, so "misc" also covers "misc2::x".
  for (const auto& [name, level] : targets)
    if (target.starts_with(name)) return level;
  return fallback;
}

Filter parse_filter(std::string_view text) {
  Filter f;
  bool have_default = false;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view d = text::trim_blank(text.substr(0, comma));
    // Each round cuts off one directive; without a further comma the rest becomes empty and the
    // loop ends.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (d.empty()) continue;
    size_t eq = d.find('=');
    Level level{};
    if (eq == std::string_view::npos) {
      if (parse_level(d, level)) {
        f.fallback = level;
        have_default = true;
      } else {
        f.targets.emplace_back(std::string(d), Level::Trace);
      }
      continue;
    }
    std::string_view name = text::trim_blank(d.substr(0, eq));
    // Drops "=debug" for its missing name and "a=loud" for its unknown level, without disturbing
    // the other directives.
    if (name.empty() || !parse_level(text::trim_blank(d.substr(eq + 1)), level)) continue;
    f.targets.emplace_back(std::string(name), level);
  }
  // Without a bare level: error only when nothing is given, else only the named targets.
  if (!have_default) f.fallback = f.targets.empty() ? Level::Error : Level::Off;
  // A later directive for the same name wins; then the longest name is tried first.
  std::vector<std::pair<std::string, Level>> unique;
  // Walking backwards meets the last directive first: "a=info,a=debug" keeps a at Debug.
  for (auto it = f.targets.rbegin(); it != f.targets.rend(); ++it)
    if (std::none_of(unique.begin(), unique.end(), [&](auto& u) { return u.first == it->first; })) unique.push_back(*it);
  std::stable_sort(unique.begin(), unique.end(), [](auto& a, auto& b) { return a.first.size() > b.first.size(); });
  f.targets = std::move(unique);
  return f;
}

std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message, bool colour) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  // UTC matches the literal Z in the stamp, and the reentrant call is needed because several
  // threads may format at once.
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  if (colour)
    return fmt::format("\x1b[2m[\x1b[0m{} {}{:<5}\x1b[0m {}\x1b[2m]\x1b[0m {}\n", stamp, level_colour(level),
                       level_name(level), target, message);
  return fmt::format("[{} {:<5} {}] {}\n", stamp, level_name(level), target, message);
}

bool colour_for(std::string_view style, bool terminal) {
  if (style == "always") return true;
  if (style == "never") return false;
  return terminal;
}

void init(std::string_view filter, std::string_view style) {
  if (g_logger.load()) return;
  // Once published, the Logger is never freed, because current hands out references to it without
  // a lock.
  auto* l = new Logger{parse_filter(filter), colour_for(style, isatty(STDERR_FILENO) != 0)};
  const Logger* expected = nullptr;
  // If two threads get this far, the loser deletes its own copy and the first Logger stays.
  if (!g_logger.compare_exchange_strong(expected, l)) delete l;
}

void init_from_env() {
  const char* filter = std::getenv("ZEL_LOG");
  const char* style = std::getenv("ZEL_LOG_STYLE");
  init(filter ? std::string_view(filter) : kDefaultFilter, style ? std::string_view(style) : std::string_view{});
}

bool enabled(Level level, std::string_view target) {
  // Higher numbers mean more detail: with a target at Info (3), Warn (2) passes and Debug (4) does
  // not. Off (0) lets nothing through.
  return level != Level::Off && level <= current().filter.level_for(target);
}

void write(Level level, std::string_view target, std::string_view message) {
  std::string line = format_line(std::chrono::system_clock::now(), level, target, message, current().colour);
  std::lock_guard lock(g_write);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zlog
