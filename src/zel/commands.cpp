#include "zel/commands.h"

#include "log.h"
#include "text.h"
#include "zel/quantum.h"
#include "zel/transfer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zel {

using commands::Invocation;
using commands::Result;

namespace {

constexpr uint32_t kMaxUid = ardo::kMaxParamId;  // 1048575: the frame's code field has 20 bits

using text::ascii_lower;
using text::decode_utf8;
using text::trim_space;

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    char32_t cp = decode_utf8(s, i, len);
    if (cp == 0xFFFD && len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    i += len;
  }
  return true;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// An unsigned decimal with an optional "+", no blanks, at most `max`.
std::optional<uint64_t> parse_unsigned(std::string_view s, uint64_t max) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v > max) return std::nullopt;
  return v;
}

std::optional<int64_t> parse_signed(std::string_view s, int64_t min, int64_t max) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  uint64_t mag = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), mag);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (neg) {
    if (mag > static_cast<uint64_t>(-(min + 1)) + 1) return std::nullopt;
    int64_t v = mag == 0 ? 0 : -static_cast<int64_t>(mag - 1) - 1;
    return v;
  }
  if (mag > static_cast<uint64_t>(max)) return std::nullopt;
  return static_cast<int64_t>(mag);
}

// The decimal floating-point grammar the value types accept (no blanks, no hexadecimal).
bool float_syntax(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  std::string low = ascii_lower(s);
  if (low == "inf" || low == "infinity" || low == "nan") return true;
  std::size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t e = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++e;
    if (e == 0) return false;
  }
  return i == s.size();
}

// Rounds to the nearest value of T; too large gives an infinity, too small a zero.
template <class T>
T parse_float(std::string_view s) {
  bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  T v{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    long double ld{};
    auto r2 = std::from_chars(s.data(), s.data() + s.size(), ld);
    if (r2.ec == std::errc()) v = static_cast<T>(ld);
    else {
      auto epos = s.find_first_of("eE");
      bool big = epos != std::string_view::npos && (epos + 1 >= s.size() || s[epos + 1] != '-');
      v = big ? std::numeric_limits<T>::infinity() : T(0);
    }
  }
  return neg ? -v : v;
}

Emitter emitter_for(host::Host* h) {
  return [h](const std::string& event, const json& payload) {
    if (!h) return;
    try {
      h->emit(event, payload);
    } catch (...) {
    }
  };
}

ardo::Frame make_frame(ardo::Scope scope, uint32_t id, ardo::Value v) {
  return ardo::Frame::make().with_scope(scope).with_param_id(id).with_value(std::move(v));
}

Duration secs_limit(uint64_t secs) {
  // Beyond a century the limit is as good as none (and would overflow the clock).
  if (secs > 100ull * 365 * 24 * 3600) return Duration::max();
  return std::chrono::seconds(secs);
}

template <class T>
Result fail(std::expected<T, std::string> e) {
  return std::unexpected(std::move(e.error()));
}

// A request's failure as the page's text.
template <class T>
Result fail(const std::expected<T, Error>& e) {
  return std::unexpected(error_text(e.error()));
}

// ---- command bodies ----

asio::awaitable<Result> cmd_connect(Invocation inv, ZelState& state) {
  auto ip = inv.arg<std::string>("ip");
  if (!ip) co_return fail(ip);
  auto port = inv.arg<std::string>("port");
  if (!port) co_return fail(port);
  auto user = inv.arg<std::string>("user");
  if (!user) co_return fail(user);
  auto password = inv.arg<std::string>("password");
  if (!password) co_return fail(password);
  ardo::ClientConfig config;
  config.host = *ip;
  config.port = parse_port(*port);
  config.user = std::move(*user);
  config.password = std::move(*password);
  zlog::info(kCommandsTarget, "zel_connect: {}:{}", text::quoted(config.host), config.port);
  Emitter emit = emitter_for(inv.host);
  co_await connect(state, std::move(config), std::move(emit));
  co_return json(nullptr);
}

asio::awaitable<Result> cmd_disconnect(Invocation inv) {
  if (auto state = zel_state(inv)) co_await disconnect_actor(*state);
  co_return json(nullptr);
}

asio::awaitable<Result> cmd_query_text(Invocation inv, ZelState& state, uint32_t request_code) {
  ardo::Value zero = ardo::Value::Byte(0);
  auto r = co_await query_text(state, request_code, std::move(zero));
  if (!r) co_return fail(r);
  co_return json(*r);
}

// The frame a command sends, built from its arguments, or the page's error text.
using Built = std::expected<ardo::Frame, std::string>;

Built query_parameter_value_frame(const Invocation& inv) {
  auto uid = inv.arg<uint32_t>("uid");
  if (!uid) return std::unexpected(uid.error());
  if (*uid > kMaxUid) return std::unexpected(fmt::format("queryParameterValue: uid {} is above {}", *uid, kMaxUid));
  return make_frame(ardo::Scope::Read, *uid, ardo::Value::UInt(*uid));
}

asio::awaitable<Result> cmd_query_parameters_uid(Invocation inv, ZelState& state) {
  ardo::Frame f = make_frame(ardo::Scope::Read, code::QueryParametersUid, ardo::Value::Bool(false));
  auto r = co_await request_reply(state, std::move(f), code::QueryParametersUid, state.limits.request);
  if (!r) co_return fail(r);
  const auto* bytes = r->as_binary();
  if (!bytes) co_return std::unexpected("ZELQueryParametersUID: unexpected reply " + r->debug());
  std::vector<uint32_t> uids;
  for (std::size_t i = 0; i + 4 <= bytes->size(); i += 4)
    uids.push_back(static_cast<uint32_t>((*bytes)[i]) | (static_cast<uint32_t>((*bytes)[i + 1]) << 8) |
                   (static_cast<uint32_t>((*bytes)[i + 2]) << 16) | (static_cast<uint32_t>((*bytes)[i + 3]) << 24));
  zlog::info(kCommandsTarget, "ZELQueryParametersUID: {} parameters, querying their values", uids.size());
  for (uint32_t uid : uids) {
    if (uid > kMaxUid) {
      // Its low 20 bits would name another parameter.
      zlog::warn(kCommandsTarget, "ZELQueryParametersUID: uid {} is above {}, not queried", uid, kMaxUid);
      continue;
    }
    ardo::Frame read = make_frame(ardo::Scope::Read, uid, ardo::Value::UInt(uid));
    auto s = co_await send_frame_only(state, std::move(read));
    if (!s) co_return fail(s);
  }
  co_return json(nullptr);
}

Built send_parameter_value_frame(const Invocation& inv) {
  auto uid_text = inv.arg<std::string>("uid");
  if (!uid_text) return std::unexpected(uid_text.error());
  auto type = inv.arg<std::string>("valueType");
  if (!type) return std::unexpected(type.error());
  auto value_text_arg = inv.arg<std::string>("value");
  if (!value_text_arg) return std::unexpected(value_text_arg.error());
  auto uid = parse_unsigned(trim_space(*uid_text), std::numeric_limits<uint32_t>::max());
  if (!uid) return std::unexpected("sendParameterValue: non-numeric uid " + text::quoted(*uid_text));
  if (*uid > kMaxUid) return std::unexpected(fmt::format("sendParameterValue: uid {} is above {}", *uid, kMaxUid));
  auto value = parse_parameter_value(*type, *value_text_arg);
  if (!value) return std::unexpected(value.error());
  return make_frame(ardo::Scope::Write, static_cast<uint32_t>(*uid), std::move(*value));
}

// zel_console and zel_execute: the same request, two result forms.
asio::awaitable<Result> cmd_shell(Invocation inv, ZelState& state, bool console) {
  auto command = inv.arg<std::string>("command");
  if (!command) co_return fail(command);
  auto secs = inv.opt_arg<uint64_t>("timeoutSecs");
  if (!secs) co_return fail(secs);
  std::optional<Duration> limit;
  if (*secs) limit = secs_limit(**secs);
  auto out = co_await run_shell_command(state, std::move(*command), limit);
  if (!out) co_return fail(out);
  if (console) co_return json{{"status", reply_info_text(*out)}};
  co_return json(*out);
}

asio::awaitable<Result> cmd_guardian(Invocation inv, ZelState& state) {
  auto command = inv.arg<std::string>("command");
  if (!command) co_return fail(command);
  std::string last;
  for (const auto& line : guardian_commands(*command)) {
    zlog::info(kCommandsTarget, "ZELGuardian({}) -> shell {}", text::quoted(*command), text::quoted(line));
    std::string shell_line = line;
    auto out = co_await run_shell_script(state, std::move(shell_line));
    if (!out) co_return fail(out);
    zlog::info(kCommandsTarget, "ZELGuardian: server reply {}", text::quoted(*out));
    last = std::move(*out);
  }
  co_return json{{"status", reply_info_text(last)}};
}

asio::awaitable<Result> cmd_fixed_script(Invocation inv, ZelState& state, const char* line) {
  std::string shell_line = line;
  auto out = co_await run_shell_script(state, std::move(shell_line));
  if (!out) co_return fail(out);
  co_return json(nullptr);
}

Built bus_debug_frame(const Invocation& inv) {
  auto enable = inv.arg<bool>("enable");
  if (!enable) return std::unexpected(enable.error());
  return make_frame(ardo::Scope::Write, code::QueryBusDebug, ardo::Value::Byte(*enable ? 1 : 0));
}

Built message_frame(const Invocation& inv) {
  auto message = inv.arg<std::string>("message");
  if (!message) return std::unexpected(message.error());
  return make_frame(ardo::Scope::Write, code::QueryMessage, ardo::Value::String(*message));
}

Built quantum_frame(const Invocation& inv) {
  auto payload = inv.arg<std::string>("payload");
  if (!payload) return std::unexpected(payload.error());
  auto env = encode_quantum_envelope(std::span(reinterpret_cast<const uint8_t*>(payload->data()), payload->size()));
  return make_frame(ardo::Scope::Write, code::QueryQuantum, ardo::Value::Binary(std::move(env)));
}

// A command that sends one frame: built on the calling thread and handed straight to the actor (no task), so
// the page's frames reach it in the order they were sent. Answers null once the actor has the frame.
commands::DirectBody hand_over(Built (*build)(const Invocation&)) {
  return [build](Invocation& inv, commands::Answer answer) {
    auto state = zel_state(inv);
    if (!state) return answer(std::unexpected(std::string(kNoState)));
    Built frame = build(inv);
    if (!frame) return answer(std::unexpected(std::move(frame.error())));
    hand_over_frame(*state, std::move(*frame), [state, answer = std::move(answer)](std::expected<void, Error> r) {
      answer(r ? Result(json(nullptr)) : Result(std::unexpected(error_text(r.error()))));
    });
  };
}

asio::awaitable<Result> cmd_file_op(Invocation inv, ZelState& state, uint32_t request_code) {
  auto path = inv.arg<std::string>("path");
  if (!path) co_return fail(path);
  auto r = co_await file_op_request(state, std::move(*path), request_code);
  if (!r) co_return fail(r);
  co_return json(*r);
}

}  // namespace

std::shared_ptr<ZelState> zel_state(const Invocation& inv) {
  return inv.states ? inv.states->try_get<ZelState>() : nullptr;
}

namespace {
asio::awaitable<Result> run_on_connection(ConnectionBody body, Invocation inv) {
  auto state = zel_state(inv);
  if (!state) co_return std::unexpected(std::string(kNoState));
  co_return co_await body(std::move(inv), *state);  // state is held until the body ends
}
}  // namespace

commands::AsyncBody on_connection(ConnectionBody body) {
  return [body = std::move(body)](Invocation inv) { return run_on_connection(body, std::move(inv)); };
}

// ---- request operations ----

asio::awaitable<std::expected<std::string, Error>> run_shell_command(ZelState& state, std::string command,
                                                                     std::optional<Duration> timeout) {
  // The wait for the shell counts toward the request's limit.
  const Duration limit = timeout.value_or(state.limits.request);
  const auto deadline = deadline_after(limit);
  auto guard = co_await state.shell_lock.lock_until(deadline);
  // No line goes out once its time is up; a zero limit still sends its line when the shell was free at once,
  // then looks for the reply once.
  bool late = limit > Duration::zero() && std::chrono::steady_clock::now() >= deadline;
  if (!guard || late) co_return std::unexpected(Error::timeout(limit));
  ardo::Frame f = make_frame(ardo::Scope::Write, code::QueryShell, ardo::Value::String(std::move(command)));
  auto r = co_await request_reply_until(state, std::move(f), code::QueryShell, deadline, limit);
  if (!r) co_return std::unexpected(r.error());
  co_return value_text(*r);
}

asio::awaitable<std::expected<std::string, Error>> run_shell_script(ZelState& state, std::string command) {
  co_return co_await run_shell_command(state, std::move(command));
}

asio::awaitable<std::expected<std::string, Error>> file_op_request(ZelState& state, std::string path,
                                                                   uint32_t request_code) {
  ardo::Frame f = make_frame(ardo::Scope::Write, request_code, ardo::Value::String(std::move(path)));
  auto r = co_await request_reply(state, std::move(f), request_code, state.limits.request);
  if (!r) co_return std::unexpected(r.error());
  co_return reply_info_text(value_text(*r));
}

// ---- texts ----

std::expected<std::string, std::string> shell_quote(std::string_view s) {
  if (s.find('\0') != std::string_view::npos) return std::unexpected(std::string("shell word holds a NUL byte"));
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

uint16_t parse_port(std::string_view text) {
  auto v = parse_unsigned(trim_space(text), 65535);
  return v ? static_cast<uint16_t>(*v) : kDefaultPort;
}

bool env_flag(const char* name, std::optional<bool> fallback) {
  bool def = fallback.value_or(false);
  const char* raw = std::getenv(name);
  if (!raw) return def;
  std::string_view v(raw);
  if (!valid_utf8(v)) return def;
  std::string word = ascii_lower(trim_space(v));
  if (word == "1" || word == "on" || word == "yes" || word == "true") return true;
  if (word == "0" || word == "no" || word == "off" || word == "false") return false;
  return def;
}

std::vector<std::string> guardian_commands(std::string_view command) {
  std::string_view text = trim_space(command);
  if (text.empty() || text[0] != '-') return {std::string(text)};
  std::vector<std::string> lines{fmt::format("{} {}", kGuardianProgram, text)};
  if (auto bar = text.find('|'); bar != std::string_view::npos) {
    std::string_view rest = trim_space(text.substr(bar + 1));
    if (!rest.empty()) lines.emplace_back(rest);
  }
  return lines;
}

std::string reply_info_text(std::string_view text) {
  json doc = reply_document(text);
  if (!doc.is_discarded() && doc.is_object()) {
    auto it = doc.find("info");
    if (it != doc.end() && it->is_string()) return it->get<std::string>();
  }
  if (auto field = json_string_field(text, "info")) return *field;
  return std::string(text);
}

std::expected<ardo::Value, std::string> parse_parameter_value(std::string_view value_type, std::string_view value) {
  std::string type = ascii_lower(value_type);
  auto refuse = [&]() -> std::expected<ardo::Value, std::string> {
    return std::unexpected(fmt::format("sendParameterValue: value {} is not a valid {}", text::quoted(value), value_type));
  };
  using L = std::numeric_limits<int32_t>;
  if (type == "int" || type == "long" || type == "short") {
    int64_t lo = type == "short" ? -32768 : L::min(), hi = type == "short" ? 32767 : L::max();
    auto v = parse_signed(value, lo, hi);
    if (!v) return refuse();
    if (type == "int") return ardo::Value::Int(static_cast<int32_t>(*v));
    if (type == "long") return ardo::Value::Long(static_cast<int32_t>(*v));
    return ardo::Value::Short(static_cast<int16_t>(*v));
  }
  if (type == "uint" || type == "ulong" || type == "ushort" || type == "byte" || type == "char") {
    uint64_t hi = type == "ushort" ? 65535 : (type == "byte" || type == "char") ? 255 : 4294967295ull;
    auto v = parse_unsigned(value, hi);
    if (!v) return refuse();
    if (type == "uint") return ardo::Value::UInt(static_cast<uint32_t>(*v));
    if (type == "ulong") return ardo::Value::ULong(static_cast<uint32_t>(*v));
    if (type == "ushort") return ardo::Value::UShort(static_cast<uint16_t>(*v));
    return ardo::Value::Byte(static_cast<uint8_t>(*v));
  }
  if (type == "float" || type == "double") {
    if (!float_syntax(value)) return refuse();
    if (type == "float") return ardo::Value::Float(parse_float<float>(value));
    return ardo::Value::Double(parse_float<double>(value));
  }
  if (type == "bool" || type == "boolean") return ardo::Value::Bool(value == "1" || value == "true" || value == "True");
  return ardo::Value::String(std::string(value));
}

// ---- registration ----

void register_commands(commands::CommandTable& t) {
  t.add_async("zel_connect", on_connection(cmd_connect));
  t.add_async("zel_disconnect", cmd_disconnect);
  t.add_sync("zel_is_connected", [](Invocation& inv) -> Result {
    auto state = zel_state(inv);
    return json(state && state->is_connected());
  });
  t.add_async("zel_serial", on_connection([](Invocation inv, ZelState& state) { return cmd_query_text(std::move(inv), state, code::QuerySerial); }));
  t.add_direct("zel_query_parameter_value", hand_over(query_parameter_value_frame));
  t.add_async("zel_query_parameters_uid", on_connection(cmd_query_parameters_uid));
  t.add_direct("zel_send_parameter_value", hand_over(send_parameter_value_frame));
  t.add_async("zel_console", on_connection([](Invocation inv, ZelState& state) { return cmd_shell(std::move(inv), state, true); }));
  t.add_async("zel_execute", on_connection([](Invocation inv, ZelState& state) { return cmd_shell(std::move(inv), state, false); }));
  t.add_async("zel_guardian", on_connection(cmd_guardian));
  t.add_async("zel_start_knx_gateway", on_connection([](Invocation inv, ZelState& state) { return cmd_fixed_script(std::move(inv), state, kKnxStart); }));
  t.add_async("zel_stop_knx_gateway", on_connection([](Invocation inv, ZelState& state) { return cmd_fixed_script(std::move(inv), state, kKnxStop); }));
  t.add_direct("zel_enable_bus_debug", hand_over(bus_debug_frame));
  t.add_direct("zel_message_send", hand_over(message_frame));
  t.add_direct("zel_quantum_command", hand_over(quantum_frame));
  t.add_async("zel_create_folder", on_connection([](Invocation inv, ZelState& state) { return cmd_file_op(std::move(inv), state, code::QueryFolderCreate); }));
  t.add_async("zel_delete_folder", on_connection([](Invocation inv, ZelState& state) { return cmd_file_op(std::move(inv), state, code::QueryFolderDelete); }));
  t.add_async("zel_delete_file", on_connection([](Invocation inv, ZelState& state) { return cmd_file_op(std::move(inv), state, code::QueryFileDelete); }));
  t.add_async("zel_server_version", on_connection([](Invocation inv, ZelState& state) { return cmd_query_text(std::move(inv), state, code::QueryServerVersion); }));
  t.add_async("zel_database_md5", on_connection([](Invocation inv, ZelState& state) { return cmd_query_text(std::move(inv), state, code::QueryDbMd5); }));
  register_transfer_commands(t);
}

}  // namespace zel
