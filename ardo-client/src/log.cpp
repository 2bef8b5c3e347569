#include <cstdio>
#include <memory>
#include <mutex>

#include "log_internal.h"

namespace ardo {
namespace {

struct LogState {
  std::mutex mu;
  std::shared_ptr<const LogSink> sink = std::make_shared<const LogSink>(
      [](int level, std::string_view target, std::string_view msg) {
        if (level <= kLogWarn) std::fprintf(stderr, "%.*s %.*s\n", int(target.size()), target.data(),
                                            int(msg.size()), msg.data());
      });
  std::shared_ptr<const LogFilter> filter;
};

LogState& state() {
  static LogState s;
  return s;
}

}  // namespace

void set_log_sink(LogSink sink) {
  auto next = std::make_shared<const LogSink>(std::move(sink));
  std::lock_guard lock(state().mu);
  state().sink = std::move(next);
}

void set_log_filter(LogFilter filter) {
  auto next = filter ? std::make_shared<const LogFilter>(std::move(filter)) : nullptr;
  std::lock_guard lock(state().mu);
  state().filter = std::move(next);
}

namespace detail {

bool log_enabled(int level, std::string_view target) {
  std::shared_ptr<const LogSink> sink;
  std::shared_ptr<const LogFilter> filter;
  {
    std::lock_guard lock(state().mu);
    sink = state().sink;
    filter = state().filter;
  }
  if (!sink || !*sink) return false;
  return !filter || (*filter)(level, target);
}

void log_write(int level, std::string_view target, std::string_view msg) {
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(state().mu);
    sink = state().sink;
  }
  if (sink && *sink) (*sink)(level, target, msg);
}

}  // namespace detail
}  // namespace ardo
