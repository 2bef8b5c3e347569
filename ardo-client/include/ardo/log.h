// Where the client library's log lines go. Targets: "ardo_client::client", "ardo_client::frame".
// Levels use the host logger's numbering: 1 error, 2 warn, 3 info, 4 debug, 5 trace.
// Every line begins "[Ardo]" (codec lines "[Frame]"); no line carries the login text.
#pragma once

#include <functional>
#include <string_view>

namespace ardo {

inline constexpr int kLogError = 1;
inline constexpr int kLogWarn = 2;
inline constexpr int kLogInfo = 3;
inline constexpr int kLogDebug = 4;
inline constexpr int kLogTrace = 5;

inline constexpr std::string_view kClientTarget = "ardo_client::client";
inline constexpr std::string_view kFrameTarget = "ardo_client::frame";

using LogSink = std::function<void(int level, std::string_view target, std::string_view msg)>;
using LogFilter = std::function<bool(int level, std::string_view target)>;

// Replaces the sink (default: warn and error lines to stderr). An empty function drops every line.
void set_log_sink(LogSink sink);
// Lines the filter refuses are not even formatted (default: every line goes to the sink).
void set_log_filter(LogFilter filter);

}  // namespace ardo
