// The server connection end to end against the protocol test server on 127.0.0.1: connection states, requests
// and their matching, time limits, drops and reconnects.
#include "zel/commands.h"
#include "zel/mod.h"
#include "log.h"
#include "zel/transfer.h"
#include "runtime.h"
#include "zel_support.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace zel_test;
using ardo::Frame;
using ardo::Scope;
using ardo::Value;

namespace {

// Runs a request-interface coroutine on the runtime and waits for its result.
template <class T>
T run(asio::awaitable<T> a) {
  std::promise<T> p;
  auto f = p.get_future();
  asio::co_spawn(runtime::io(), std::move(a), [&p](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    p.set_value(std::move(v));
  });
  return f.get();
}

// Polls a condition that follows from an event the test cannot observe directly.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

// A request started now, answered later.
std::future<zel::Reply> start_request(zel::ZelState& st, uint32_t id, std::chrono::milliseconds limit) {
  auto p = std::make_shared<std::promise<zel::Reply>>();
  auto f = p->get_future();
  asio::co_spawn(runtime::io(), zel::request_reply(st, frame(Scope::Read, id, Value::Byte(0)), id, limit),
                 [p](std::exception_ptr, zel::Reply r) { p->set_value(std::move(r)); });
  return f;
}

// Server handler that keeps its sessions so the test answers when it likes.
// Keeps the sessions of the requests of one code unanswered, for the test to answer later.
struct Held {
  std::mutex mu;
  std::vector<ardo_test::SessionPtr> sessions;
  void hold(ZelServer& srv, uint32_t code) {
    srv.server.on_request(code, [this](const Frame&, const ardo_test::SessionPtr& s) {
      std::lock_guard l(mu);
      sessions.push_back(s);
    });
  }
  std::size_t count() {
    std::lock_guard l(mu);
    return sessions.size();
  }
};

}  // namespace

TEST(ZelConnection, ConnectReportsReadyAndAnswersSerialVersionAndMd5) {
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  EXPECT_EQ(prog.host.states(), std::vector<std::string>{"Connection Ready"});
  EXPECT_EQ(prog.call("zel_is_connected").value(), json(true));
  EXPECT_EQ(prog.state->host(), "127.0.0.1");
  EXPECT_EQ(prog.call("zel_serial").value(), json("SN-0042"));
  EXPECT_EQ(prog.call("zel_server_version").value(), json("4.2.1"));
  EXPECT_EQ(prog.call("zel_database_md5").value(), json(zel::md5_hex(std::span<const uint8_t>{})));
  // The serial request went out as a Read of 1010017 with Byte 0.
  auto serial = srv.frames(zel::code::QuerySerial);
  ASSERT_EQ(serial.size(), 1u);
  EXPECT_EQ(serial[0], frame(Scope::Read, 1010017, Value::Byte(0)));

  ASSERT_TRUE(prog.call("zel_disconnect").has_value());
  ASSERT_TRUE(prog.host.wait_state("Connection State Disconnected"));
  EXPECT_EQ(prog.call("zel_is_connected").value(), json(false));
  EXPECT_EQ(prog.state->host(), "127.0.0.1");
  EXPECT_EQ(prog.call("zel_serial").error(), "not connected to an ZEL server");
}

TEST(ZelConnection, WithoutConnectionRequestsFailAtOnce) {
  Program prog;
  prog.state->limits.request = 30s;  // a wait would show as a test time-out
  const char* names[] = {"zel_serial", "zel_server_version", "zel_database_md5", "zel_query_parameters_uid",
                         "zel_start_knx_gateway", "zel_stop_knx_gateway"};
  for (auto n : names) EXPECT_EQ(prog.call(n, json::object(), 5s).error(), "not connected to an ZEL server") << n;
  EXPECT_EQ(prog.call("zel_console", {{"command", "ls"}}, 5s).error(), "not connected to an ZEL server");
  EXPECT_EQ(prog.call("zel_message_send", {{"message", "x"}}, 5s).error(), "not connected to an ZEL server");
  EXPECT_EQ(prog.call("zel_delete_file", {{"path", "/x"}}, 5s).error(), "not connected to an ZEL server");
  EXPECT_EQ(prog.call("zel_is_connected").value(), json(false));
  // Disconnect without an actor: nothing emitted, nothing fails.
  EXPECT_TRUE(prog.call("zel_disconnect").has_value());
  EXPECT_TRUE(prog.host.events().empty());
}

TEST(ZelConnection, WhileTheServerIsUnreachableRequestsFailAtOnce) {
  uint16_t port;
  {
    ardo_test::TestServer gone;  // a port that nobody listens on any more
    port = gone.port();
  }
  Program prog;
  prog.state->limits.request = 30s;
  ASSERT_TRUE(prog.call("zel_connect", {{"ip", "127.0.0.1"}, {"port", std::to_string(port)}, {"user", "a"}, {"password", "b"}}));
  ASSERT_TRUE(prog.host.wait_state("Can Not Reach The Host"));
  EXPECT_EQ(prog.call("zel_serial", json::object(), 5s).error(), "not connected to an ZEL server");
}

TEST(ZelConnection, ConnectArgumentsAreChecked) {
  Program prog;
  auto r = prog.call("zel_connect", {{"ip", "127.0.0.1"}, {"port", 18000}, {"user", "a"}, {"password", "b"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("port"), std::string::npos);
  EXPECT_EQ(prog.state->host(), "");
  EXPECT_FALSE(prog.call("zel_connect", {{"ip", "127.0.0.1"}, {"port", "1"}, {"user", "a"}}).has_value());
}

TEST(ZelConnection, RefusedLoginIsTheLastState) {
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.call("zel_connect", {{"ip", "127.0.0.1"}, {"port", std::to_string(srv.server.port())},
                                        {"user", "admin"}, {"password", "wrong"}}));
  ASSERT_TRUE(prog.host.wait_state("Connection State Authentication Failed"));
  // The client ends for good; the actor ends with it and later requests find it stopped.
  EXPECT_TRUE(eventually([&] { return prog.call("zel_serial").error() == "ZEL actor stopped"; }));
  EXPECT_TRUE(prog.call("zel_disconnect").has_value());
  std::this_thread::sleep_for(200ms);  // room for a wrong late event
  EXPECT_EQ(prog.host.states(), std::vector<std::string>{"Connection State Authentication Failed"});
}

TEST(ZelConnection, DropFailsWaitersThenReconnects) {
  ZelServer srv;
  Held held;
  held.hold(srv, 4711);
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  auto a = start_request(*prog.state, 4711, 10s);
  auto b = start_request(*prog.state, 4711, 10s);
  auto c = start_request(*prog.state, 4712, 10s);
  ASSERT_TRUE(srv.server.wait_until([&] { return held.count() == 2 && srv.frames(4712).size() == 1; }));
  srv.server.drop_all();
  for (auto* f : {&a, &b, &c}) {
    auto r = f->get();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, zel::Error::Kind::Disconnected);
    EXPECT_TRUE(zel::is_connection_error(r.error()));
    EXPECT_EQ(zel::error_text(r.error()), "disconnected: stream error");
  }
  ASSERT_TRUE(prog.host.wait_state("Connection Ready", 2));
  auto states = prog.host.states();
  EXPECT_EQ(states, (std::vector<std::string>{"Connection Ready", "Connection State stream error", "Connection Ready"}));
  EXPECT_EQ(prog.call("zel_serial").value(), json("SN-0042"));
}

TEST(ZelConnection, RepliesMatchTheOldestWaiterOfTheirCode) {
  ZelServer srv;
  Held held;
  held.hold(srv, 4711);
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  auto answer = [&](Scope scope, const std::string& text) {
    std::lock_guard l(held.mu);
    held.sessions.front()->reply(frame(scope, 4711, Value::String(text)));
  };

  // Two waiters: the first Response answers the first request.
  auto first = start_request(*prog.state, 4711, 10s);
  ASSERT_TRUE(srv.server.wait_until([&] { return held.count() == 1; }));
  auto second = start_request(*prog.state, 4711, 10s);
  ASSERT_TRUE(srv.server.wait_until([&] { return held.count() == 2; }));
  // A Write frame with the awaited id answers nobody and goes to the page.
  answer(Scope::Write, "not a reply");
  ASSERT_TRUE(prog.host.wait_for([](auto& evs) {
    for (auto& e : evs)
      if (e.name == "zel://parameter" && e.payload["value"] == "not a reply") return true;
    return false;
  }));
  answer(Scope::Response, "one");
  answer(Scope::Response, "two");
  EXPECT_EQ(zel::value_text(first.get().value()), "one");
  EXPECT_EQ(zel::value_text(second.get().value()), "two");

  // A timed-out waiter stays: it takes the next reply, and the following request gets the one after.
  auto late = start_request(*prog.state, 4711, 100ms);
  EXPECT_EQ(zel::error_text(late.get().error()), "timed out after 100ms");
  auto next = start_request(*prog.state, 4711, 10s);
  ASSERT_TRUE(srv.server.wait_until([&] { return held.count() == 4; }));
  answer(Scope::Response, "for the late one");
  answer(Scope::Response, "for next");
  EXPECT_EQ(zel::value_text(next.get().value()), "for next");

  // A Response nobody waits for reaches the page.
  answer(Scope::Response, "unasked");
  ASSERT_TRUE(prog.host.wait_for([](auto& evs) {
    for (auto& e : evs)
      if (e.name == "zel://parameter" && e.payload["value"] == "unasked" && e.payload["frameScope"] == "Response") return true;
    return false;
  }));
}

TEST(ZelConnection, SubscriptionsTakeFramesBeforeWaitersAndThePage) {
  ZelServer srv;
  Held held;
  held.hold(srv, 4711);
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  auto sub1 = run(zel::subscribe_frames(*prog.state, {4711, 4711}));
  auto sub2 = run(zel::subscribe_frames(*prog.state, {4711}));
  auto empty = run(zel::subscribe_frames(*prog.state, {}));
  ASSERT_TRUE(sub1 && sub2 && empty);
  auto waiter = start_request(*prog.state, 4711, 300ms);
  ASSERT_TRUE(srv.server.wait_until([&] { return held.count() == 1; }));
  {
    std::lock_guard l(held.mu);
    held.sessions[0]->reply(frame(Scope::Response, 4711, Value::String("streamed")));
  }
  auto f1 = run(sub1->next(5s));
  auto f2 = run(sub2->next(5s));
  ASSERT_TRUE(f1 && f2);
  EXPECT_EQ(zel::value_text(f1->value()), "streamed");
  EXPECT_EQ(zel::value_text(f2->value()), "streamed");
  auto timed_out = waiter.get().error();
  EXPECT_EQ(timed_out.kind, zel::Error::Kind::Timeout);
  EXPECT_FALSE(zel::is_connection_error(timed_out));
  EXPECT_EQ(zel::error_text(timed_out), "timed out after 300ms");
  auto idle = run(empty->next(50ms)).error();
  EXPECT_EQ(idle.kind, zel::Error::Kind::StreamIdle);
  EXPECT_EQ(zel::error_text(idle), "transfer: no frame for 50ms");
  for (auto& e : prog.host.events()) EXPECT_NE(e.name, "zel://parameter");

  // A connection error ends every subscription.
  srv.server.drop_all();
  auto ended = run(sub1->next(5s)).error();
  EXPECT_EQ(ended.kind, zel::Error::Kind::StreamEnded);
  EXPECT_EQ(zel::error_text(ended), "transfer: connection dropped mid-stream");
}

TEST(ZelConnection, ServerThatNeverAnswersGivesTheTimeLimitText) {
  ZelServer srv;
  srv.server.on_request(zel::code::QuerySerial, [](const Frame&, const ardo_test::SessionPtr&) {});
  Program prog;
  prog.state->limits.request = 250ms;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  EXPECT_EQ(prog.call("zel_serial").error(), "timed out after 250ms");
  srv.server.on_shell([](const std::string&) { return std::nullopt; });
  EXPECT_EQ(prog.call("zel_console", {{"command", "sleep 99"}, {"timeoutSecs", 1}}).error(), "timed out after 1s");
}

// However connects and disconnects overlap (they run at once, so any of them may take effect last), the end is
// one state: an actor left in the slot comes up, the flag turns true and the page's last state is "Connection
// Ready", and requests reach the server; an empty slot ends with the flag false and another last state.
TEST(ZelConnection, OverlappingConnectsAndDisconnectsLeaveFlagAndStateAgreeing) {
  ZelServer srv;
  Program prog;
  const json to_server = {{"ip", "127.0.0.1"}, {"port", std::to_string(srv.server.port())}, {"user", "admin"}, {"password", "admin"}};
  struct Case {
    const char* name;
    std::vector<std::string> calls;  // started at once
  };
  const Case cases[] = {
      {"two connects", {"zel_connect", "zel_connect"}},
      {"disconnect then connect", {"zel_disconnect", "zel_connect"}},
      {"connect then disconnect", {"zel_connect", "zel_disconnect"}},
      {"connect, disconnect, connect", {"zel_connect", "zel_disconnect", "zel_connect"}},
      {"three connects", {"zel_connect", "zel_connect", "zel_connect"}},
  };
  const auto agree = [&](bool want_up) {
    return prog.host.wait_for(
        [&](const std::vector<Event>& events) {
          const Event* last = nullptr;
          for (auto& e : events)
            if (e.name == "zel://connection") last = &e;
          if (!last) return false;
          bool ready = last->payload.value("connection", "") == "Connection Ready";
          return ready == want_up && prog.state->is_connected() == want_up;
        },
        5s);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 100; ++round) {
      std::vector<std::future<commands::Result>> answers;
      for (const auto& name : c.calls) answers.push_back(prog.start(name, name == "zel_connect" ? to_server : json::object()));
      for (auto& a : answers) ASSERT_TRUE(a.get().has_value());
      bool ends_up = prog.state->sender() != nullptr;
      ASSERT_TRUE(agree(ends_up)) << "round " << round << ": flag " << prog.state->is_connected() << ", last state "
                                  << (prog.host.states().empty() ? "" : prog.host.states().back());
      if (ends_up) ASSERT_EQ(prog.call("zel_serial").value(), json("SN-0042")) << "round " << round;
    }
  }
}

// A limit of 0 seconds is a limit like any other: the line goes out and its reply is looked for once.
TEST(ZelConnection, AZeroShellLimitStillSendsTheLine) {
  ZelServer srv;
  srv.server.on_shell([](const std::string&) { return std::nullopt; });
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  const char* commands[] = {"zel_console", "zel_execute"};
  for (const char* name : commands) {
    SCOPED_TRACE(name);
    std::string line = std::string("echo ") + name;
    EXPECT_EQ(prog.call(name, {{"command", line}, {"timeoutSecs", 0}}).error(), "timed out after 0ns");
    auto frames = [&] { return srv.frames(zel::code::QueryShell); };
    ASSERT_TRUE(srv.server.wait_until([&] { return !frames().empty() && zel::value_text(frames().back().value()) == line; }));
  }
}

TEST(ZelConnection, ParameterTrafficAndValueWrites) {
  ZelServer srv;
  srv.parameter_uids = {42, 43};
  srv.server.set_parameter(42, Value::Int(-7));
  srv.server.set_parameter(43, Value::Float(0.1f));
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));

  // A broadcast of the server becomes a parameter event.
  srv.server.broadcast(frame(Scope::Write, 77, Value::Double(1234567.0)));
  ASSERT_TRUE(prog.host.wait_for([](auto& evs) {
    for (auto& e : evs)
      if (e.name == "zel://parameter" &&
          e.payload == json{{"ParameterID", "77"}, {"value", "1.23457e+06"}, {"frameScope", "Write"}})
        return true;
    return false;
  }));

  // The page's value arrives as the exact frame bytes.
  EXPECT_EQ(prog.call("zel_send_parameter_value", {{"uid", " 42 "}, {"valueType", "int"}, {"value", "-1"}}).value(), json(nullptr));
  ASSERT_TRUE(srv.server.wait_until([&] { return srv.frames(42).size() == 1; }));
  EXPECT_EQ(srv.frames(42)[0].bytes(), frame(Scope::Write, 42, Value::Int(-1)).bytes());
  // The test server echoes a write as a broadcast: the page sees the new value.
  ASSERT_TRUE(prog.host.wait_for([](auto& evs) {
    for (auto& e : evs)
      if (e.name == "zel://parameter" && e.payload["ParameterID"] == "42" && e.payload["value"] == "-1") return true;
    return false;
  }));

  struct Refusal {
    json args;
    std::string error;
  };
  const Refusal refusals[] = {
      {{{"uid", ""}, {"valueType", "int"}, {"value", "1"}}, "sendParameterValue: non-numeric uid \"\""},
      {{{"uid", "-1"}, {"valueType", "int"}, {"value", "1"}}, "sendParameterValue: non-numeric uid \"-1\""},
      {{{"uid", "4x"}, {"valueType", "int"}, {"value", "x"}}, "sendParameterValue: non-numeric uid \"4x\""},
      {{{"uid", "4294967296"}, {"valueType", "int"}, {"value", "1"}}, "sendParameterValue: non-numeric uid \"4294967296\""},
      {{{"uid", "1048576"}, {"valueType", "int"}, {"value", "1"}}, "sendParameterValue: uid 1048576 is above 1048575"},
      {{{"uid", "42"}, {"valueType", "byte"}, {"value", "256"}}, "sendParameterValue: value \"256\" is not a valid byte"},
  };
  for (auto& r : refusals) EXPECT_EQ(prog.call("zel_send_parameter_value", r.args).error(), r.error);
  EXPECT_EQ(prog.call("zel_query_parameter_value", {{"uid", 1048576}}).error(), "queryParameterValue: uid 1048576 is above 1048575");

  // Reading one parameter and the whole list: the answers come as events.
  prog.host.clear();
  EXPECT_EQ(prog.call("zel_query_parameter_value", {{"uid", 43}}).value(), json(nullptr));
  ASSERT_TRUE(srv.server.wait_until([&] { return !srv.frames(43).empty(); }));
  EXPECT_EQ(srv.frames(43).back(), frame(Scope::Read, 43, Value::UInt(43)));
  EXPECT_EQ(prog.call("zel_query_parameters_uid").value(), json(nullptr));
  ASSERT_TRUE(prog.host.wait_for([](auto& evs) {
    int n42 = 0, n43 = 0;
    for (auto& e : evs) {
      if (e.name != "zel://parameter") continue;
      if (e.payload == json{{"ParameterID", "42"}, {"value", "-1"}, {"frameScope", "Response"}}) ++n42;
      if (e.payload == json{{"ParameterID", "43"}, {"value", "0.1"}, {"frameScope", "Response"}}) ++n43;
    }
    return n42 == 1 && n43 == 2;
  }));
}

TEST(ZelConnection, ParameterListReplies) {
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  // Ten bytes: two UIDs, the last two bytes ignored.
  srv.server.on_request(zel::code::QueryParametersUid, [](const Frame&, const ardo_test::SessionPtr& s) {
    s->respond(zel::code::QueryParametersUid, Value::Binary({5, 0, 0, 0, 6, 0, 0, 0, 7, 0}));
  });
  EXPECT_EQ(prog.call("zel_query_parameters_uid").value(), json(nullptr));
  ASSERT_TRUE(srv.server.wait_until([&] { return srv.frames(6).size() == 1; }));
  EXPECT_EQ(srv.frames(5).size(), 1u);
  EXPECT_EQ(srv.frames(7).size(), 0u);
  srv.server.on_request(zel::code::QueryParametersUid, [](const Frame&, const ardo_test::SessionPtr& s) {
    s->respond(zel::code::QueryParametersUid, Value::String("no"));
  });
  EXPECT_EQ(prog.call("zel_query_parameters_uid").error(), "ZELQueryParametersUID: unexpected reply String(\"no\")");
}

TEST(ZelConnection, ANewConnectionIsNotMarkedDownByTheOldOne) {
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  ASSERT_TRUE(prog.connect(srv.server.port()));
  // The first actor's end is reported whenever it happens; the flag stays with the new connection.
  ASSERT_TRUE(prog.host.wait_state("Connection State Disconnected"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(prog.call("zel_is_connected").value(), json(true));
  EXPECT_EQ(prog.call("zel_serial").value(), json("SN-0042"));
}

TEST(ZelConnection, PasswordNeverReachesTheLog) {
  // The log goes to stderr; capture it around a connect with a recognisable password.
  ZelServer srv(ardo_test::ServerConfig{.user = "admin", .password = "S3cr3t-Pa55"});
  Program prog;
  testing::internal::CaptureStderr();
  zlog::init("trace", "never");
  bool ok = prog.connect(srv.server.port(), "admin", "S3cr3t-Pa55");
  prog.call("zel_disconnect");
  prog.host.wait_state("Connection State Disconnected");
  std::string log = testing::internal::GetCapturedStderr();
  zlog::init("info", "never");
  ASSERT_TRUE(ok);
  EXPECT_NE(log.find("zel_connect"), std::string::npos) << log;
  EXPECT_EQ(log.find("S3cr3t-Pa55"), std::string::npos);
}

// A frame handed over counts as sent: however the connection ends, the frames queued before the end go out in
// the order they were handed over, and only then does the program close the command connection.
TEST(ZelConnection, FramesHandedOverBeforeTheEndAllArriveInOrder) {
  struct Case {
    const char* name;
    uint32_t frames;
    bool reconnect_elsewhere;  // ended by a connect to another server instead of a disconnect
  };
  const Case cases[] = {
      {"one frame, then disconnect", 1, false},
      {"200 frames, then disconnect", 200, false},
      {"more frames than the queues hold, then disconnect", 400, false},
      {"200 frames, then a connect to another server", 200, true},
  };
  constexpr uint32_t kUid = 42;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZelServer srv;
    ZelServer other;
    Program prog;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    ASSERT_TRUE(srv.server.wait_until([&] { return srv.server.sessions_bound() == 1; }));
    zel::ZelState& st = *prog.state;
    // Handed over back to back on the runtime, the end right behind the last one.
    bool all_taken = run([&]() -> asio::awaitable<bool> {
      for (uint32_t i = 0; i < c.frames; ++i) {
        auto sent = co_await zel::send_frame_only(st, frame(Scope::Write, kUid, Value::UInt(i)));
        if (!sent) co_return false;
      }
      if (!c.reconnect_elsewhere) {
        co_await zel::disconnect_actor(st);
      } else {
        ardo::ClientConfig cfg;
        cfg.host = "127.0.0.1";
        cfg.port = other.server.port();
        cfg.user = cfg.password = "admin";
        co_await zel::connect(st, cfg, [&prog](const std::string& e, const json& p) { prog.host.emit(e, p); });
      }
      co_return true;
    }());
    ASSERT_TRUE(all_taken);

    uint32_t cmd_conn = 0;
    for (auto& r : srv.server.received())
      if (r.role == ardo_test::Role::Command) cmd_conn = r.connection;
    ASSERT_NE(cmd_conn, 0u);
    ASSERT_TRUE(srv.server.wait_until([&] {
      auto ended = srv.server.ended_by_peer();
      return std::find(ended.begin(), ended.end(), cmd_conn) != ended.end();
    })) << "the command connection did not end from the program's side";
    std::vector<uint32_t> got;
    for (auto& f : srv.frames(kUid)) got.push_back(static_cast<uint32_t>(f.value().as_integer().value_or(-1)));
    std::vector<uint32_t> want(c.frames);
    for (uint32_t i = 0; i < c.frames; ++i) want[i] = i;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want);
  }
}

// The page's frames are handed to the actor from the calling thread, at once while its queue has room, and in
// their order when it is full: here the connection's thread is held while more frames are handed over than the
// queue takes.
TEST(ZelConnection, PageFramesKeepTheirOrderWhenTheActorsQueueIsFull) {
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  constexpr uint32_t kUid = 42, kFrames = 300;
  std::promise<void> release;
  std::promise<std::thread::id> held;
  asio::post(runtime::connection_io(), [&] {
    held.set_value(std::this_thread::get_id());
    release.get_future().wait();
  });
  const auto connection_thread = held.get_future().get();
  std::vector<std::future<commands::Result>> answers;
  std::vector<std::thread::id> answered_on(kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    auto p = std::make_shared<std::promise<commands::Result>>();
    answers.push_back(p->get_future());
    commands::Invocation inv;
    inv.name = "zel_send_parameter_value";
    inv.args = {{"uid", std::to_string(kUid)}, {"valueType", "uint"}, {"value", std::to_string(i)}};
    inv.states = &prog.states;
    inv.host = &prog.host;
    ASSERT_TRUE(prog.table.invoke(std::move(inv), [p, &answered_on, i](commands::Result r) {
      answered_on[i] = std::this_thread::get_id();
      p->set_value(std::move(r));
    }));
  }
  // The first ones are answered on this thread, before the actor has run.
  ASSERT_EQ(answers[0].wait_for(0s), std::future_status::ready);
  EXPECT_EQ(answered_on[0], std::this_thread::get_id());
  ASSERT_NE(answers.back().wait_for(0s), std::future_status::ready);
  release.set_value();
  for (auto& a : answers) EXPECT_EQ(a.get().value(), json(nullptr));
  EXPECT_EQ(answered_on.back(), connection_thread);
  ASSERT_TRUE(srv.server.wait_until([&] { return srv.frames(kUid).size() == kFrames; }));
  std::vector<uint32_t> got, want;
  for (auto& f : srv.frames(kUid)) got.push_back(static_cast<uint32_t>(f.value().as_integer().value_or(-1)));
  for (uint32_t i = 0; i < kFrames; ++i) want.push_back(i);
  EXPECT_EQ(got, want);
}

// wait_connected answers at the change it waits for, long before its limit; only a wait that sees no change
// runs to the limit.
TEST(ZelConnection, WaitingForTheConnectionEndsAtTheChange) {
  auto start_wait = [](zel::ZelState& st, zel::Duration limit) {
    auto p = std::make_shared<std::promise<bool>>();
    auto f = p->get_future();
    asio::co_spawn(runtime::io(), zel::wait_connected(st, limit), [p](std::exception_ptr, bool v) { p->set_value(v); });
    return f;
  };
  auto ready_soon = [](std::future<bool>& f) { return f.wait_for(10s) == std::future_status::ready; };
  uint16_t gone_port;
  {
    ardo_test::TestServer gone;
    gone_port = gone.port();
  }
  auto connect_to = [](Program& prog, uint16_t port) {
    return prog.call("zel_connect", {{"ip", "127.0.0.1"}, {"port", std::to_string(port)}, {"user", "a"}, {"password", "b"}})
        .has_value();
  };

  {  // no actor: false at once
    Program prog;
    auto f = start_wait(*prog.state, 60s);
    ASSERT_TRUE(ready_soon(f));
    EXPECT_FALSE(f.get());
  }
  {  // a dropped connection that comes back: true once it is ready again
    ZelServer srv;
    Program prog;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    srv.server.drop_all();
    ASSERT_TRUE(eventually([&] { return !prog.state->is_connected(); }));
    auto f = start_wait(*prog.state, 60s);
    ASSERT_TRUE(ready_soon(f));
    EXPECT_TRUE(f.get());
  }
  {  // a disconnect while the host cannot be reached: false at the disconnect
    Program prog;
    ASSERT_TRUE(connect_to(prog, gone_port));
    ASSERT_TRUE(prog.host.wait_state("Can Not Reach The Host"));
    auto f = start_wait(*prog.state, 60s);
    EXPECT_EQ(f.wait_for(100ms), std::future_status::timeout);  // still waiting for the retry
    ASSERT_TRUE(prog.call("zel_disconnect").has_value());
    ASSERT_TRUE(ready_soon(f));
    EXPECT_FALSE(f.get());
  }
  {  // nothing changes: false at the limit
    Program prog;
    ASSERT_TRUE(connect_to(prog, gone_port));
    auto f = start_wait(*prog.state, 300ms);
    ASSERT_TRUE(ready_soon(f));
    EXPECT_FALSE(f.get());
  }
}

// A program that manages no server-connection state: every command that needs it answers the one error, before
// it reads its arguments; disconnect and the flag need none.
TEST(ZelConnection, WithoutTheStateEveryConnectionCommandAnswersTheOneError) {
  runtime::start(4);
  commands::CommandTable table;
  zel::register_commands(table);
  auto call = [&](const std::string& name) {
    auto p = std::make_shared<std::promise<commands::Result>>();
    auto f = p->get_future();
    commands::Invocation inv;
    inv.name = name;
    EXPECT_TRUE(table.invoke(std::move(inv), [p](commands::Result r) { p->set_value(std::move(r)); })) << name;
    if (f.wait_for(10s) != std::future_status::ready) return commands::Result(std::unexpected(std::string("test: no answer")));
    return f.get();
  };
  const char* names[] = {"zel_connect", "zel_serial", "zel_server_version", "zel_database_md5",
                         "zel_query_parameter_value", "zel_query_parameters_uid", "zel_send_parameter_value",
                         "zel_console", "zel_execute", "zel_guardian", "zel_start_knx_gateway", "zel_stop_knx_gateway",
                         "zel_enable_bus_debug", "zel_message_send", "zel_quantum_command", "zel_create_folder",
                         "zel_delete_folder", "zel_delete_file", "zel_upload", "zel_download", "zel_copy_file"};
  for (auto n : names) EXPECT_EQ(call(n).error(), zel::kNoState) << n;
  EXPECT_EQ(call("zel_disconnect").value(), json(nullptr));
  EXPECT_EQ(call("zel_is_connected").value(), json(false));
}
