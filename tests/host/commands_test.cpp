#include "commands.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using commands::CommandTable;
using commands::Invocation;
using commands::Result;
using nlohmann::json;

namespace {

CommandTable table() {
  CommandTable t;
  t.add_sync("echo_sync", [](Invocation& c) -> Result {
    auto s = c.arg<std::string>("text");
    if (!s) return std::unexpected(s.error());
    return json(*s);
  });
  t.add_sync("opt_secs", [](Invocation& c) -> Result {
    auto s = c.opt_arg<double>("timeoutSecs");
    if (!s) return std::unexpected(s.error());
    return s->has_value() ? json(**s) : json(nullptr);
  });
  t.add_async("echo_async", [](Invocation c) -> asio::awaitable<Result> {
    auto n = c.arg<uint32_t>("uid");
    if (!n) co_return std::unexpected(n.error());
    co_return json(*n + 1);
  });
  t.add_direct("direct_now", [](Invocation&, commands::Answer answer) { answer(json("now")); });
  t.add_direct("direct_later", [](Invocation&, commands::Answer answer) {
    std::thread([answer] { answer(json("later")); }).detach();
  });
  t.add_direct("direct_throws", [](Invocation&, commands::Answer) { throw std::runtime_error("boom"); });
  t.add_direct("direct_answers_then_throws", [](Invocation&, commands::Answer answer) {
    answer(json("first"));
    throw std::runtime_error("boom");
  });
  return t;
}

Result call(const CommandTable& t, const std::string& name, json args, bool* found = nullptr) {
  std::promise<Result> p;
  Invocation inv;
  inv.name = name;
  inv.args = std::move(args);
  bool ok = t.invoke(std::move(inv), [&](Result r) { p.set_value(std::move(r)); });
  if (found) *found = ok;
  if (!ok) return std::unexpected(std::string("not routed"));
  return p.get_future().get();
}

}  // namespace

TEST(CommandRouting, NamesMatchExactlyAndCaseSensitively) {
  runtime::start(2);
  auto t = table();
  bool found = true;
  call(t, "Echo_sync", json::object(), &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(call(t, "echo_sync", json::object({{"text", "hi"}})).value(), json("hi"));
  EXPECT_EQ(call(t, "echo_async", json::object({{"uid", 41}})).value(), json(42));
}

TEST(CommandRouting, ArgumentErrorsNameKeyCommandAndReason) {
  runtime::start(2);
  auto t = table();
  struct Case { const char* name; json args; std::string error; };
  const Case cases[] = {
      {"echo_sync", json::object(),
       "invalid args `text` for command `echo_sync`: command echo_sync missing required key text"},
      {"echo_async", json::object(),
       "invalid args `uid` for command `echo_async`: command echo_async missing required key uid"},
  };
  for (const auto& c : cases) {
    auto r = call(t, c.name, c.args);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.error);
  }
  auto wrong = call(t, "echo_sync", json::object({{"text", 5}}));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(wrong.error().starts_with("invalid args `text` for command `echo_sync`: ")) << wrong.error();
  auto negative = call(t, "echo_async", json::object({{"uid", -1}}));
  EXPECT_FALSE(negative.has_value());
}

TEST(CommandRouting, OptionalArgumentTakesAbsentAndNullAlike) {
  auto t = table();
  EXPECT_EQ(call(t, "opt_secs", json::object()).value(), json(nullptr));
  EXPECT_EQ(call(t, "opt_secs", json::object({{"timeoutSecs", nullptr}})).value(), json(nullptr));
  EXPECT_EQ(call(t, "opt_secs", json::object({{"timeoutSecs", 3}})).value(), json(3.0));
}

TEST(Runtime, BlockingWorkRunsOnThePoolAndResumesTheCaller) {
  runtime::start(2);
  auto f = asio::co_spawn(
      runtime::io(),
      []() -> asio::awaitable<std::pair<std::string, bool>> {
        auto here = std::this_thread::get_id();
        auto job = [here] {
          bool elsewhere = std::this_thread::get_id() != here;
          return std::expected<std::string, std::string>(std::string(elsewhere ? 1000 : 1, 'x'));
        };
        auto r = co_await runtime::spawn_blocking(job);
        auto thrower = []() -> int { throw std::runtime_error("boom"); };
        bool threw = false;
        try {
          co_await runtime::spawn_blocking(thrower);
        } catch (const std::runtime_error&) {
          threw = true;
        }
        co_return std::pair{r.value(), threw};
      },
      asio::use_future);
  auto [text, threw] = f.get();
  EXPECT_EQ(text.size(), 1000u);
  EXPECT_TRUE(threw);
}

TEST(CommandRouting, DirectBodiesAnswerOnceFromWhereverTheyAnswer) {
  auto t = table();
  // Answered on the calling thread, before invoke returns.
  Invocation inv;
  inv.name = "direct_now";
  int answers = 0;
  std::thread::id where;
  t.invoke(std::move(inv), [&](Result) { ++answers, where = std::this_thread::get_id(); });
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_EQ(call(t, "direct_later", json::object()).value(), json("later"));
  EXPECT_EQ(call(t, "direct_throws", json::object()).error(), "boom");
  // An answer given before the body throws stays the only one.
  Invocation twice;
  twice.name = "direct_answers_then_throws";
  std::vector<Result> got;
  t.invoke(std::move(twice), [&](Result r) { got.push_back(std::move(r)); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value(), json("first"));
}
