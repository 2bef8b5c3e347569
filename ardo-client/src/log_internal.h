// Internal logging helpers of the client library.
#pragma once

#include <fmt/format.h>

#include "ardo/log.h"

namespace ardo::detail {

bool log_enabled(int level, std::string_view target);
void log_write(int level, std::string_view target, std::string_view msg);

template <class... A>
void log(int level, std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (log_enabled(level, target)) log_write(level, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace ardo::detail
