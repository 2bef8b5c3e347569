// The process-wide logger: one line per call, each with its target (the module path of the code).
#pragma once
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zlog {

enum class Level { Off = 0, Error = 1, Warn, Info, Debug, Trace };

// The usual directive list: "info,halvec_manager_lib=debug,ardo_client::client=trace". A bare level sets the
// default; "target=level" sets the level of every target that begins with that name (the longest name wins);
// a bare target name enables it at every level. Unknown levels and empty directives are skipped.
struct Filter {
  Level fallback = Level::Error;
  std::vector<std::pair<std::string, Level>> targets;  // longest name first
  Level level_for(std::string_view target) const;
};
Filter parse_filter(std::string_view text);

constexpr std::string_view kDefaultFilter = "info,halvec_manager_lib=debug";

// The line shape: "[2026-01-02T03:04:05Z INFO  target] message"; with colour the level is coloured.
std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message, bool colour);

// Installs the logger: filter directives and the colour style ("always", "never", anything else automatic:
// colour only when standard error is a terminal).
void init(std::string_view filter, std::string_view style);
// Reads ZEL_LOG (default kDefaultFilter) and ZEL_LOG_STYLE.
void init_from_env();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

template <class... A>
void log(Level level, std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(level, target)) write(level, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void error(std::string_view t, fmt::format_string<A...> f, A&&... a) { log(Level::Error, t, f, std::forward<A>(a)...); }
template <class... A> void warn(std::string_view t, fmt::format_string<A...> f, A&&... a) { log(Level::Warn, t, f, std::forward<A>(a)...); }
template <class... A> void info(std::string_view t, fmt::format_string<A...> f, A&&... a) { log(Level::Info, t, f, std::forward<A>(a)...); }
template <class... A> void debug(std::string_view t, fmt::format_string<A...> f, A&&... a) { log(Level::Debug, t, f, std::forward<A>(a)...); }
template <class... A> void trace(std::string_view t, fmt::format_string<A...> f, A&&... a) { log(Level::Trace, t, f, std::forward<A>(a)...); }

}  // namespace zlog
