// The process-wide logger: one line per call, each with its target (the module path of the code).
#pragma once
#include <fmt/format.h>
#include <string>
#include <string_view>

namespace zlog {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

// Installs the logger: filter directives ("info,halvec_manager_lib=debug") and the colour style
// ("always", "never", anything else automatic).
void init(std::string_view filter, std::string_view style);
// Reads ZEL_LOG and ZEL_LOG_STYLE.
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
