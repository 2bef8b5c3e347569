// The client end to end against the test server on 127.0.0.1, with time limits shortened.
#include <gtest/gtest.h>

#include "harness.h"

using namespace ardo;
using namespace ardo_testing;
using ardo_test::LoginAnswer;
using ardo_test::LoginRequest;
using ardo_test::Role;
using Kind = ClientEvent::Kind;

namespace {

Frame read_frame(std::uint32_t id, Value v) {
  return Frame::make().with_scope(Scope::Read).with_param_id(id).with_value(std::move(v));
}
Frame write_frame(std::uint32_t id, Value v) {
  return Frame::make().with_scope(Scope::Write).with_param_id(id).with_value(std::move(v));
}

std::vector<std::vector<std::uint8_t>> received_by(const ardo_test::TestServer& s, Role role,
                                                   std::uint32_t skip_id = kQueryTimestamp) {
  std::vector<std::vector<std::uint8_t>> out;
  for (auto& r : s.received())
    if (r.role == role && r.frame().param_id() != skip_id) out.push_back(r.bytes);
  return out;
}

struct Running {
  Running(Context& ctx, ClientConfig cfg) {
    auto [c, rx] = Client::start(ctx.ex(), std::move(cfg));
    client.emplace(std::move(c));
    events.emplace(ctx, std::move(rx));
  }
  std::optional<Client> client;
  std::optional<Events> events;
};

}  // namespace

TEST(Client, ConnectsInOrderAndExchangesParameters) {
  Context ctx;
  ardo_test::TestServer server;
  server.set_parameter(500, Value::Int(-7));
  Running r(ctx, fast_config(server.port()));
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));

  auto logins = server.logins();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].role, Role::Command);
  EXPECT_EQ(logins[1].role, Role::Monitor);
  ASSERT_TRUE(server.wait_until([&] { return server.sessions_bound() == 1; }));
  auto cmd = received_by(server, Role::Command);
  ASSERT_GE(cmd.size(), 1u);
  EXPECT_EQ(cmd[0], relation_frame(1001).bytes());  // the monitor got the second UID

  // A read of a stored parameter comes back as a Response on the monitor socket; a write is broadcast.
  ASSERT_TRUE(ctx.run(r.client->send(read_frame(500, Value::UInt(500)))));
  ASSERT_TRUE(ctx.run(r.client->send(write_frame(501, Value::String("on")))));
  // The answers to the client's own timestamp queries may come between them.
  ASSERT_TRUE(r.events->wait([](const auto& l, bool) {
    std::size_t n = 0;
    for (auto& e : l) n += e.kind == Kind::Frame && e.frame.param_id() != kQueryTimestamp;
    return n >= 2;
  }));
  auto frames = r.events->frames();
  std::vector<Frame> mine;
  for (auto& f : frames)
    if (f.param_id() != kQueryTimestamp) mine.push_back(f);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].scope(), Scope::Response);
  EXPECT_EQ(mine[0].value(), Value::Int(-7));
  EXPECT_EQ(mine[1].scope(), Scope::Write);
  EXPECT_EQ(mine[1].value(), Value::String("on"));
  EXPECT_EQ(server.parameter(501), Value::String("on"));

  ctx.run(r.client->shutdown());
  EXPECT_TRUE(r.events->wait_end());
  auto after = ctx.run(r.client->send(Frame::make()));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().display(), "Disconnected: actor shut down");
}

TEST(Client, FramesSentWhileUnreachableGoOutInOrderOnceConnected) {
  Context ctx;
  LogCapture logs;
  std::uint16_t port = free_port();
  Running r(ctx, fast_config(port));
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(ctx.run(r.client->send(write_frame(600 + i, Value::UInt(i)))));
  ASSERT_TRUE(r.events->wait([](const auto& l, bool) { return Events::count(l, Kind::Error) >= 2; }));
  for (auto& e : r.events->errors()) EXPECT_EQ(e.rfind("I/O error: ", 0), 0u) << e;
  EXPECT_TRUE(logs.has("[Ardo] Connection failed: I/O error: "));

  ardo_test::TestServer server({.port = port});
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
  ASSERT_TRUE(server.wait_until([&] { return received_by(server, Role::Command).size() >= 4; }));
  auto cmd = received_by(server, Role::Command);
  EXPECT_EQ(cmd[0], relation_frame(1001).bytes());
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(cmd[1 + i], write_frame(600 + i, Value::UInt(i)).bytes());
  ctx.run(r.client->shutdown());
}

TEST(Client, RefusedLoginStopsForGood) {
  struct Case {
    const char* name;
    Role refuse_on;
    std::uint8_t status;
    std::string error;
  };
  const Case cases[] = {
      {"wrong password on the command socket", Role::Command, 2,
       "Authentication failed: server: auth failed (status=0x02)"},
      {"max clients on the monitor socket", Role::Monitor, 1, "Authentication failed: server: max clients reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx;
    LogCapture logs;
    ardo_test::TestServer server;
    server.set_login_handler([&c](const LoginRequest& req) {
      LoginAnswer a;
      if (req.role == c.refuse_on) a.status = c.status;
      return a;
    });
    Running r(ctx, fast_config(server.port()));
    ASSERT_TRUE(r.events->wait_end());
    EXPECT_EQ(r.events->errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(r.events->error_kinds(), std::vector{ClientError::Kind::AuthenticationFailed});
    EXPECT_EQ(Events::count(r.events->list(), Kind::Connected), 0u);
    EXPECT_TRUE(logs.has("[Ardo] Authentication failed — not retrying"));
    EXPECT_EQ(server.logins().size(), c.refuse_on == Role::Command ? 1u : 2u);
    auto after = ctx.run(r.client->send(Frame::make()));
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().display(), "Disconnected: actor shut down");
    ctx.run(r.client->shutdown());  // returns at once on an ended client
  }
}

TEST(Client, ReconnectsAfterLosingTheConnection) {
  struct Case {
    const char* name;
    std::function<void(ardo_test::TestServer&)> fault;
    const char* warn;
    const char* error = "stream error";  // the text of the Error event
    ClientError::Kind kind = ClientError::Kind::Lost;  // and its kind
  };
  const Case cases[] = {
      {"monitor socket closed", [](auto& s) { s.close_monitors(); }, "[Ardo] Monitor read task exited, reconnecting..."},
      {"every connection dropped", [](auto& s) { s.drop_all(); }, "reconnecting..."},
      {"garbled header on the monitor socket",
       [](auto& s) { s.broadcast_raw({0x30, 0x50, 0x96, 0xF6, 0, 0, 0, 0, 0x01}); },
       "[Ardo][MON] Invalid checksum — raw header: [30, 50, 96, F6, 00, 00, 00, 00, 01]"},
      // The refused header is named in the event, not only in the log.
      {"payload length beyond the limit",
       [](auto& s) {
         auto h = Frame::make().with_value(Value::Binary({})).bytes();
         h[4] = 0;
         h[5] = 0;
         h[6] = 0;
         h[7] = 0x10;  // 256 MiB
         h[8] = checksum(h);
         s.broadcast_raw(h);
       },
       "[Ardo][MON] Invalid frame: payload length 268435456b exceeds the limit of 67108864b",
       "Invalid frame: payload length 268435456b exceeds the limit of 67108864b", ClientError::Kind::InvalidFrame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx;
    LogCapture logs;
    ardo_test::TestServer server;
    Running r(ctx, fast_config(server.port()));
    ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
    ASSERT_TRUE(server.wait_until([&] { return server.sessions_bound() == 1; }));
    c.fault(server);
    ASSERT_TRUE(r.events->wait_error(c.error));
    ASSERT_TRUE(r.events->wait_count(Kind::Connected, 2));
    EXPECT_EQ(r.events->errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(r.events->error_kinds(), std::vector{c.kind});
    EXPECT_TRUE(logs.has(c.warn));
    EXPECT_TRUE(logs.has("[Ardo] Disconnected, reconnecting in 0.03 s…"));
    EXPECT_EQ(server.logins().size(), 4u);
    // The new connection works.
    ASSERT_TRUE(server.wait_until([&] { return server.sessions_bound() == 2; }));
    server.set_parameter(9, Value::Bool(true));
    ASSERT_TRUE(ctx.run(r.client->send(read_frame(9, Value::UInt(9)))));
    ASSERT_TRUE(r.events->wait([](const auto& l, bool) {
      for (auto& e : l)
        if (e.kind == Kind::Frame && e.frame.param_id() == 9) return true;
      return false;
    }));
    ctx.run(r.client->shutdown());
  }
}

TEST(Client, HeartbeatKeepsAnIdleConnectionAlive) {
  Context ctx;
  ardo_test::TestServer server;
  ClientConfig cfg = fast_config(server.port());
  cfg.heartbeat_interval = 20ms;
  cfg.keepalive_timeout = 2s;
  Running r(ctx, cfg);
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
  auto heartbeats = [&] {
    std::size_t n = 0;
    for (auto& f : server.received()) n += f.bytes == heartbeat_frame().bytes();
    return n;
  };
  ASSERT_TRUE(server.wait_until([&] { return heartbeats() >= 5; }));
  EXPECT_TRUE(r.events->errors().empty());
  EXPECT_EQ(server.logins().size(), 2u);
  ctx.run(r.client->shutdown());
}

TEST(Client, SilenceEndsTheConnectionWithAKeepaliveTimeout) {
  struct Case {
    const char* name;
    std::function<void(ardo_test::TestServer&)> fault;
  };
  const Case cases[] = {
      {"server stops answering", [](auto& s) { s.set_stalled(true); }},
      {"payload that never arrives",
       [](auto& s) {
         s.set_stalled(true);
         auto h = Frame::make().with_value(Value::Binary(std::vector<std::uint8_t>(100))).bytes();
         h.resize(kHeaderLen);
         s.broadcast_raw(h);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx;
    LogCapture logs;
    ardo_test::TestServer server;
    ClientConfig cfg = fast_config(server.port());
    cfg.heartbeat_interval = 20ms;
    cfg.keepalive_timeout = 200ms;
    Running r(ctx, cfg);
    ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
    c.fault(server);
    ASSERT_TRUE(r.events->wait_error("keepalive timeout"));
    ASSERT_TRUE(r.events->wait_error("stream error"));
    EXPECT_TRUE(logs.has("triggering reconnect"));
    auto errors = r.events->errors();
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], "keepalive timeout");
    EXPECT_EQ(errors[1], "stream error");
    auto kinds = r.events->error_kinds();
    EXPECT_EQ(kinds[0], ClientError::Kind::Lost);
    EXPECT_EQ(kinds[1], ClientError::Kind::Lost);
    server.set_stalled(false);
    ASSERT_TRUE(r.events->wait_count(Kind::Connected, 2));
    ctx.run(r.client->shutdown());
  }
}

TEST(Client, StrayZeroBytesBeforeAHeaderAreSkipped) {
  Context ctx;
  LogCapture logs;
  ardo_test::TestServer server;
  Running r(ctx, fast_config(server.port()));
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
  ASSERT_TRUE(server.wait_until([&] { return server.sessions_bound() == 1; }));
  server.set_answer_heartbeat(false);
  auto frame = Frame::make().with_scope(Scope::Physical).with_param_id(321).with_value(Value::Short(-2));
  std::vector<std::uint8_t> bytes{0, 0};
  bytes.insert(bytes.end(), frame.bytes().begin(), frame.bytes().end());
  server.broadcast_raw(bytes);
  server.broadcast_raw(std::vector<std::uint8_t>(9, 0));  // nine zeros pass the check: an Unknown frame
  ASSERT_TRUE(r.events->wait([](const auto& l, bool) { return Events::count(l, Kind::Frame) >= 2; }));
  auto frames = r.events->frames();
  EXPECT_EQ(frames[0], frame);
  EXPECT_EQ(frames[1], Frame::make());
  EXPECT_TRUE(logs.has("[Ardo][MON] skipped 2 padding byte(s) before a frame"));
  EXPECT_TRUE(r.events->errors().empty());
  ctx.run(r.client->shutdown());
}

// A received frame is logged by its kind, length and first bytes: a large payload never becomes a large line.
TEST(Client, LargeFramesAreLoggedByLengthAndHead) {
  Context ctx;
  LogCapture logs;
  ardo_test::TestServer server;
  Running r(ctx, fast_config(server.port()));
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
  ASSERT_TRUE(server.wait_until([&] { return server.sessions_bound() == 1; }));
  struct Case {
    const char* name;
    Value value;
    const char* line;
  };
  std::vector<std::uint8_t> big(4u << 20, 0xAB);
  big[0] = 0x01;
  const Case cases[] = {
      {"a short text stays whole", Value::String("on"), "[Big][scope=Write][kind=String][param_id=0x00309][chk=0x"},
      {"4 MiB of bytes", Value::Binary(big), "[Big][scope=Write][kind=Binary][param_id=0x0030A][chk=0x"},
  };
  std::uint32_t id = 777;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.broadcast(Frame::make().with_scope(Scope::Write).with_param_id(id++).with_value(c.value));
  }
  ASSERT_TRUE(r.events->wait([](const auto& l, bool) {
    return std::any_of(l.begin(), l.end(), [](const auto& e) { return e.kind == Kind::Frame && e.frame.param_id() == 778; });
  }));
  std::vector<std::string> rx;
  for (auto& l : logs.lines()) {
    EXPECT_LT(l.msg.size(), 400u) << l.msg.substr(0, 200);
    if (l.msg.starts_with("[Ardo][MON] RX [Big]")) rx.push_back(l.msg);
  }
  ASSERT_EQ(rx.size(), 2u);
  EXPECT_TRUE(rx[0].starts_with(std::string("[Ardo][MON] RX ") + cases[0].line)) << rx[0];
  EXPECT_TRUE(rx[0].ends_with("[value=on]")) << rx[0];
  EXPECT_TRUE(rx[1].starts_with(std::string("[Ardo][MON] RX ") + cases[1].line)) << rx[1];
  EXPECT_NE(rx[1].find("[len=4194304][head=01 AB AB"), std::string::npos) << rx[1].substr(0, 200);
  ctx.run(r.client->shutdown());
}

TEST(Client, StopsInEveryPhase) {
  struct Case {
    const char* name;
    bool listening;
    bool stall_login;
    bool drop_handles;  // stop by dropping every handle instead of shutdown
  };
  const Case cases[] = {
      {"waiting between attempts to an unreachable server", false, false, false},
      {"logging in to a server that never answers", true, true, false},
      {"running", true, false, false},
      {"running, every handle dropped", true, false, true},
      {"unreachable, every handle dropped", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx;
    std::optional<ardo_test::TestServer> server;
    std::uint16_t port = free_port();
    if (c.listening) {
      server.emplace(ardo_test::ServerConfig{.port = port});
      if (c.stall_login) server->set_login_handler([](const LoginRequest&) { return LoginAnswer{.stall = true}; });
    }
    ClientConfig cfg = fast_config(port);
    cfg.retry_delay = 1h;  // a stop must not wait for these
    cfg.auth_header_timeout = 1h;
    Running r(ctx, cfg);
    if (!c.listening) ASSERT_TRUE(r.events->wait_count(Kind::Error, 1));
    else if (c.stall_login) ASSERT_TRUE(server->wait_until([&] { return server->logins().size() == 1; }));
    else ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
    if (c.drop_handles) r.client.reset();
    else ctx.run(r.client->shutdown());
    EXPECT_TRUE(r.events->wait_end());
  }
}

// A stop is no failure: nothing it cancels is logged as a warning or an error.
TEST(Client, AStopLogsNoFailure) {
  struct Case {
    const char* name;
    bool stall_login;
  };
  const Case cases[] = {{"stopped while running", false}, {"stopped while logging in", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx;
    LogCapture logs;
    ardo_test::TestServer server;
    if (c.stall_login) server.set_login_handler([](const LoginRequest&) { return LoginAnswer{.stall = true}; });
    ClientConfig cfg = fast_config(server.port());
    cfg.auth_header_timeout = 1h;
    Running r(ctx, cfg);
    if (c.stall_login) ASSERT_TRUE(server.wait_until([&] { return server.logins().size() == 1; }));
    else ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
    ctx.run(r.client->shutdown());
    EXPECT_TRUE(r.events->wait_end());
    for (auto& l : logs.lines()) EXPECT_GT(l.level, ardo::kLogWarn) << l.msg;
  }
}

TEST(Client, MonitorLoginFailureRetriesAfterTheDelay) {
  Context ctx;
  ardo_test::TestServer server;
  std::atomic<int> monitor_logins{0};
  server.set_login_handler([&](const LoginRequest& req) {
    LoginAnswer a;
    if (req.role == Role::Monitor && monitor_logins++ == 0) a.close = true;
    return a;
  });
  Running r(ctx, fast_config(server.port()));
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
  EXPECT_EQ(r.events->errors(), std::vector<std::string>{"I/O error: early eof"});
  EXPECT_EQ(server.logins().size(), 4u);
  ctx.run(r.client->shutdown());
}

TEST(Client, FullRequestQueueMakesSendWait) {
  Context ctx;
  ClientConfig cfg = fast_config(free_port());
  cfg.request_capacity = 2;
  cfg.retry_delay = 1h;
  Running r(ctx, cfg);
  ASSERT_TRUE(ctx.run(r.client->send(Frame::make())));
  ASSERT_TRUE(ctx.run(r.client->send(Frame::make())));
  auto third = asio::co_spawn(ctx.io(), r.client->send(Frame::make()), asio::use_future);
  EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
  ctx.run(r.client->shutdown());
  auto res = third.get();  // released by the stop
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().display(), "Disconnected: actor shut down");
}

TEST(TestServer, ReplacedHandlersAnswerOnTheBoundMonitor) {
  Context ctx;
  ardo_test::TestServer server;
  constexpr std::uint32_t kQueryShell = 1010024, kQuerySerial = 1010017, kQueryMessage = 1010025;
  server.on_shell([](const std::string& cmd) -> std::optional<std::string> {
    if (cmd == "silent") return std::nullopt;
    return "ran " + cmd;
  });
  server.set_reply(kQuerySerial, Value::String("SN-42"));
  server.on_request(kQueryMessage, [](const Frame& f, const ardo_test::SessionPtr& s) {
    s->reply(Frame::make().with_scope(Scope::Write).with_param_id(kQueryMessage).with_value(f.value()));
  });
  Running r(ctx, fast_config(server.port()));
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
  ASSERT_TRUE(server.wait_until([&] { return server.sessions_bound() == 1; }));
  ASSERT_TRUE(ctx.run(r.client->send(write_frame(kQueryShell, Value::String("silent")))));
  ASSERT_TRUE(ctx.run(r.client->send(write_frame(kQueryShell, Value::String("ls /")))));
  ASSERT_TRUE(ctx.run(r.client->send(read_frame(kQuerySerial, Value::Byte(0)))));
  ASSERT_TRUE(ctx.run(r.client->send(write_frame(kQueryMessage, Value::String("hi")))));
  auto mine = [&] {
    std::vector<Frame> out;
    for (auto& f : r.events->frames())
      if (f.param_id() != kQueryTimestamp) out.push_back(f);
    return out;
  };
  ASSERT_TRUE(r.events->wait([&](const auto& l, bool) {
    std::size_t n = 0;
    for (auto& e : l) n += e.kind == Kind::Frame && e.frame.param_id() != kQueryTimestamp;
    return n >= 3;
  }));
  auto got = mine();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], Frame::make().with_scope(Scope::Response).with_param_id(kQueryShell).with_value(Value::String("ran ls /")));
  EXPECT_EQ(got[1].value(), Value::String("SN-42"));
  EXPECT_EQ(got[2].scope(), Scope::Write);
  EXPECT_EQ(got[2].value(), Value::String("hi"));
  ctx.run(r.client->shutdown());
}

TEST(Client, LostConnectionLeavesTheWholeRequestQueueToTheUser) {
  // The heartbeat ends while the driver waits for room in the write queue; once the connection is lost and the
  // server refuses new ones, the user can still queue request_capacity frames before send waits.
  Context ctx;
  LogCapture logs;
  std::atomic<bool> accept{false};
  ardo_test::TestServer server;
  server.set_login_handler([&accept](const LoginRequest&) { return LoginAnswer{.close = !accept}; });
  // A frame that holds the server's thread, so nothing more is read from the command socket until it opens.
  struct Gate {
    std::promise<void> p;
    std::shared_future<void> opened = p.get_future().share();
    bool open_ = false;
    void open() {
      if (!open_) p.set_value();
      open_ = true;
    }
    ~Gate() { open(); }
  } gate;
  constexpr std::uint32_t kHold = 700;
  server.on_request(kHold, [f = gate.opened](const Frame&, const ardo_test::SessionPtr&) { f.wait(); });

  ClientConfig cfg = fast_config(server.port());
  cfg.write_capacity = 1;
  cfg.heartbeat_interval = 400ms;  // the idle connection is declared dead at the second beat
  cfg.keepalive_timeout = 200ms;
  const std::size_t capacity = cfg.request_capacity;
  Running r(ctx, cfg);
  ASSERT_TRUE(r.events->wait_error("I/O error: early eof"));

  // Queued before the connection: the hold; a frame larger than the socket buffers, on which the write task
  // stays; one for the write queue; one the driver keeps waiting for room with.
  ASSERT_TRUE(ctx.run(r.client->send(write_frame(kHold, Value::Byte(0)))));
  ASSERT_TRUE(ctx.run(r.client->send(read_frame(701, Value::Binary(std::vector<std::uint8_t>(24u << 20))))));
  ASSERT_TRUE(ctx.run(r.client->send(read_frame(702, Value::Byte(0)))));
  ASSERT_TRUE(ctx.run(r.client->send(read_frame(703, Value::Byte(0)))));
  accept = true;
  ASSERT_TRUE(r.events->wait_error("keepalive timeout"));
  accept = false;
  gate.open();
  ASSERT_TRUE(r.events->wait([](const auto& l, bool) {
    bool lost = false;
    for (auto& e : l) {
      if (e.kind != Kind::Error) continue;
      if (e.error_text() == "stream error") lost = true;
      else if (lost && e.error_text() == "I/O error: early eof") return true;  // a refused attempt after the loss
    }
    return false;
  }));

  std::uint32_t next = 800;
  auto send = [&] {
    return asio::co_spawn(ctx.io(), r.client->send(read_frame(next++, Value::Byte(0))), asio::use_future);
  };
  for (std::size_t i = 0; i < capacity; ++i) {
    auto f = send();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready) << "frame " << i << " waited";
    ASSERT_TRUE(f.get());
  }
  auto extra = send();
  EXPECT_EQ(extra.wait_for(100ms), std::future_status::timeout);

  // Everything queued goes out, in order, on the next connection.
  accept = true;
  ASSERT_EQ(extra.wait_for(20s), std::future_status::ready);
  ASSERT_TRUE(extra.get());
  auto mine = [&] {
    std::vector<std::uint32_t> ids;
    for (auto& f : server.received())
      if (auto id = f.frame().param_id(); id >= 800 && id < next) ids.push_back(id);
    return ids;
  };
  ASSERT_TRUE(server.wait_until([&] { return mine().size() >= capacity + 1; }));
  std::vector<std::uint32_t> want;
  for (std::uint32_t id = 800; id < next; ++id) want.push_back(id);
  EXPECT_EQ(mine(), want);
  ctx.run(r.client->shutdown());
}

// A stop sends what the user handed over first, but a server that reads nothing more holds it only for the
// flush time: the stop completes and the client ends.
TEST(Client, AStopOutlastsNoServerThatStopsReading) {
  Context ctx;
  ardo_test::TestServer server;
  struct Hold {  // opened when the test ends, however it ends, before the server stops
    std::promise<void> p;
    std::shared_future<void> opened = p.get_future().share();
    ~Hold() { p.set_value(); }
  } hold;
  auto released = hold.opened;
  constexpr std::uint32_t kHold = 700;
  server.on_request(kHold, [released](const Frame&, const ardo_test::SessionPtr&) { released.wait(); });
  ClientConfig cfg = fast_config(server.port());
  cfg.heartbeat_interval = 1h;
  cfg.flush_timeout = 300ms;
  Running r(ctx, cfg);
  ASSERT_TRUE(r.events->wait_count(Kind::Connected, 1));
  ASSERT_TRUE(ctx.run(r.client->send(write_frame(kHold, Value::Byte(0)))));
  ASSERT_TRUE(server.wait_until([&] { return !received_by(server, Role::Command, kRelation).empty(); }));
  // Larger than the socket buffers: the write task stays on it while the server's thread is held.
  ASSERT_TRUE(ctx.run(r.client->send(write_frame(701, Value::Binary(std::vector<std::uint8_t>(24u << 20))))));
  for (std::uint32_t id = 702; id < 710; ++id) ASSERT_TRUE(ctx.run(r.client->send(write_frame(id, Value::Byte(0)))));
  auto stopped = asio::co_spawn(ctx.io(), r.client->shutdown(), asio::use_future);
  EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(r.events->wait_end());
}

// A stop that falls between the login and the user taking the Connected event (here the user never reads events)
// still sends the frames handed over: they go out on the new connection before it closes.
TEST(Client, AStopRightAfterTheLoginSendsWhatWasHandedOver) {
  Context ctx;
  LogCapture logs;
  ardo_test::TestServer server;
  ClientConfig cfg = fast_config(server.port());
  cfg.event_capacity = 0;  // the Connected event waits for a reader that never comes
  cfg.heartbeat_interval = 1h;
  auto [client, events] = Client::start(ctx.ex(), cfg);
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(ctx.run(client.send(write_frame(900 + i, Value::UInt(i)))));
  // logged once the login is complete, just before the driver offers the Connected event
  ASSERT_TRUE(server.wait_until([&] { return logs.has("[Ardo] Connected!") && server.sessions_bound() == 1; }));
  ctx.run(client.shutdown());
  std::uint32_t cmd_conn = 0;
  for (auto& r : server.received())
    if (r.role == Role::Command) cmd_conn = r.connection;
  ASSERT_TRUE(server.wait_until([&] {
    auto ended = server.ended_by_peer();
    return std::find(ended.begin(), ended.end(), cmd_conn) != ended.end();
  })) << "the command connection ends from the client's side";
  auto cmd = received_by(server, Role::Command, kRelation);
  ASSERT_EQ(cmd.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(cmd[i], write_frame(900 + i, Value::UInt(i)).bytes());
}
