#include "log.h"

#include <gtest/gtest.h>

using zlog::Level;

TEST(LogFilter, DirectivesPickTheLongestMatchingTarget) {
  struct Case {
    const char* filter;
    const char* target;
    Level level;
  };
  const Case cases[] = {
      // The default: info everywhere, debug for the program's own targets.
      {"info,halvec_manager_lib=debug", "halvec_manager_lib", Level::Debug},
      {"info,halvec_manager_lib=debug", "halvec_manager_lib::zel::transfer", Level::Debug},
      {"info,halvec_manager_lib=debug", "ardo_client::client", Level::Info},
      {"info,halvec_manager_lib=debug", "js", Level::Info},
      // The longest name wins, whatever the order.
      {"halvec_manager_lib::zel=trace,halvec_manager_lib=warn", "halvec_manager_lib::zel::commands", Level::Trace},
      {"halvec_manager_lib=warn,halvec_manager_lib::zel=trace", "halvec_manager_lib::misc", Level::Warn},
      // A later directive for the same name replaces the earlier one.
      {"js=debug,js=error", "js", Level::Error},
      // Levels are case-insensitive; a bare target name enables every level; off silences.
      {"WARN", "anything", Level::Warn},
      {"ardo_client", "ardo_client::frame", Level::Trace},
      {"ardo_client", "halvec_manager_lib", Level::Off},
      {"info,js=off", "js", Level::Off},
      // Nothing given: errors only. Unknown levels and empty directives are skipped.
      {"", "halvec_manager_lib", Level::Error},
      {"loud,,info", "x", Level::Info},
      {"js=loud", "js", Level::Error},
      {" debug , js = trace ", "js", Level::Trace},
      {"\tdebug\t,js\t=\ttrace", "js", Level::Trace},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zlog::parse_filter(c.filter).level_for(c.target), c.level) << c.filter << " / " << c.target;
  }
}

TEST(LogLine, ShapeIsBracketTimeLevelTargetBracketMessage) {
  auto when = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours{3} + std::chrono::minutes{4} +
              std::chrono::seconds{5} + std::chrono::milliseconds{678};
  struct Case {
    Level level;
    const char* line;
  };
  const Case cases[] = {
      {Level::Info, "[2026-01-02T03:04:05Z INFO  halvec_manager_lib] hello\n"},
      {Level::Error, "[2026-01-02T03:04:05Z ERROR halvec_manager_lib] hello\n"},
      {Level::Warn, "[2026-01-02T03:04:05Z WARN  halvec_manager_lib] hello\n"},
      {Level::Trace, "[2026-01-02T03:04:05Z TRACE halvec_manager_lib] hello\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(zlog::format_line(when, c.level, "halvec_manager_lib", "hello", false), c.line);
  std::string coloured = zlog::format_line(when, Level::Warn, "t", "m", true);
  EXPECT_EQ(coloured, "\x1b[2m[\x1b[0m2026-01-02T03:04:05Z \x1b[33mWARN \x1b[0m t\x1b[2m]\x1b[0m m\n");
}

TEST(LogStyle, OnlyExactSpellingsForceOrForbidColour) {
  struct Case {
    const char* style;
    bool terminal;
    bool colour;
  };
  const Case cases[] = {
      {"always", false, true}, {"never", true, false}, {"Always", false, false}, {"Always", true, true},
      {"NEVER", true, true},   {"", true, true},       {"", false, false},      {"auto", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(zlog::colour_for(c.style, c.terminal), c.colour) << c.style << c.terminal;
}
