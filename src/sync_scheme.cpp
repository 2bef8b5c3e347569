#include "sync_scheme.h"

#include "ets_archive.h"
#include "image_ops.h"
#include "misc.h"
#include "secret_store.h"

#include "fs_ops.h"
#include "json_read.h"
#include "log.h"
#include "path_rules.h"
#include "project_file.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <set>

namespace sync_scheme {

namespace {

using json = nlohmann::json;

constexpr std::string_view kTarget = "halvec_manager_lib::sync_scheme";
constexpr std::string_view kPromise = "[object Promise]";

struct Call {
  std::string op;
  json args = json::array();
};

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

HttpReply json_response(std::string body) {
  HttpReply r;
  r.body = std::move(body);
  return r;
}

HttpReply error_response(const std::string& text) {
  zlog::warn(kTarget, "sync bridge error: {}", text);
  return json_response(dump(json{{"error", text}, {"ok", false}}));
}

// Line (from 1) and column (bytes after the last line break) of the position after `bytes` bytes.
std::pair<size_t, size_t> line_column(std::string_view body, size_t bytes) {
  bytes = std::min(bytes, body.size());
  size_t line = 1, col = 0;
  for (size_t i = 0; i < bytes; ++i) {
    if (body[i] == '\n') ++line, col = 0;
    else ++col;
  }
  return {line, col};
}

// How a value that is not what was expected is described.
std::string unexpected_kind(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return "string " + path_rules::quoted(v.get<std::string>());
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::null: return "null";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// The body as a Call, or the reader's description of the fault with its position.
std::expected<Call, std::string> parse_call(std::string_view body) {
  auto at = [&](size_t bytes) {
    auto [l, c] = line_column(body, bytes);
    return fmt::format(" at line {} column {}", l, c);
  };
  auto end = body.find_last_not_of(" \t\r\n");
  size_t used = end == std::string_view::npos ? body.size() : end + 1;
  if (end == std::string_view::npos) return std::unexpected("EOF while parsing a value" + at(body.size()));

  std::string duplicate;
  bool top_object = false;
  std::set<std::string> seen;
  json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 0 && event == json::parse_event_t::object_start) top_object = true;
    if (top_object && depth == 1 && event == json::parse_event_t::key && parsed.is_string()) {
      auto key = parsed.get<std::string>();
      if ((key == "op" || key == "args") && !seen.insert(key).second && duplicate.empty()) duplicate = key;
    }
    return true;
  };
  // Nothing recursive may touch a deeply nested body: refuse it before the reader builds it.
  if (auto deep = json_read::too_deep_at(body)) return std::unexpected("recursion limit exceeded" + at(*deep));
  json v;
  try {
    v = json::parse(body.begin(), body.end(), watch);
  } catch (const json::parse_error& e) {
    // The reader quotes the text it last read; the body may be file content, so that part is left out.
    return std::unexpected(json_read::reader_text(e.what()) + at(e.byte > 0 ? e.byte - 1 : 0));
  } catch (const json::exception&) {
    auto fault = json_read::locate_fault(body);
    return std::unexpected(fault.text + at(fault.byte));
  }
  if (!duplicate.empty()) return std::unexpected("duplicate field `" + duplicate + "`" + at(used));

  Call call;
  const json* op = nullptr;
  const json* args = nullptr;
  if (v.is_object()) {
    auto it = v.find("op");
    if (it == v.end()) return std::unexpected("missing field `op`" + at(used));
    op = &*it;
    if (auto a = v.find("args"); a != v.end()) args = &*a;
  } else if (v.is_array()) {
    if (v.empty()) return std::unexpected("invalid length 0, expected struct Call with 2 elements" + at(used));
    if (v.size() > 2)
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", v.size()) + at(used));
    op = &v[0];
    if (v.size() == 2) args = &v[1];
  } else {
    return std::unexpected("invalid type: " + unexpected_kind(v) + ", expected struct Call" + at(used));
  }
  if (!op->is_string()) return std::unexpected("invalid type: " + unexpected_kind(*op) + ", expected a string" + at(used));
  call.op = op->get<std::string>();
  if (args) {
    if (!args->is_array())
      return std::unexpected("invalid type: " + unexpected_kind(*args) + ", expected a sequence" + at(used));
    call.args = *args;
  }
  return call;
}

// Sizes and kinds of the arguments, never their content.
std::string describe_args(const json& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (i) out += ", ";
    if (a.is_string()) out += fmt::format("string({} bytes)", a.get_ref<const std::string&>().size());
    else if (a.is_array()) out += fmt::format("array({})", a.size());
    else if (a.is_object()) out += fmt::format("object({})", a.size());
    else out += a.type_name();
  }
  return out + "]";
}

std::string path_value(const std::filesystem::path& p) {
  auto s = path_rules::path_text(p);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The length of each byte as a JSON string writes it (ensure_ascii off): 1, or 2 for '"', '\\' and the
// control characters with a short escape, 6 for the other control characters.
constexpr std::array<unsigned char, 256> kWidth = [] {
  std::array<unsigned char, 256> t{};
  for (auto& w : t) w = 1;
  for (int c = 0; c < 0x20; ++c) t[c] = 6;
  for (int c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) t[c] = 2;
  return t;
}();

// Appends s as a JSON string, byte for byte as the JSON library writes it. False (out unchanged) for text
// that is not valid UTF-8 or holds a NUL byte: the library's replacement rule is left to the library.
bool append_string(std::string& out, std::string_view s) {
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return false;
  size_t size = 2;
  for (unsigned char c : s) size += kWidth[c];
  size_t at = out.size();
  out.resize(at + size);
  char* o = out.data() + at;
  *o++ = '"';
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : s) {
    if (kWidth[c] == 1) {
      *o++ = static_cast<char>(c);
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\b': *o++ = 'b'; break;
      case '\f': *o++ = 'f'; break;
      case '\n': *o++ = 'n'; break;
      case '\r': *o++ = 'r'; break;
      case '\t': *o++ = 't'; break;
      default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 15];
    }
  }
  *o = '"';
  return true;
}

}  // namespace

std::string ok_reply(const json& value) {
  // A string answer (file contents) is written in one pass, without the copy and the per-character checks of
  // the library's writer.
  if (value.is_string()) {
    std::string out = R"({"ok":true,"value":)";
    if (append_string(out, value.get_ref<const std::string&>())) {
      out += '}';
      return out;
    }
  }
  return dump(json{{"ok", true}, {"value", value}});
}

HttpReply ok_response(const json& value) {
  auto raw = [](const json& v) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    return s.size() >= kRawTextFrom && g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
  };
  const json* text = nullptr;
  std::string envelope;
  if (raw(value)) {
    text = &value;
    envelope = R"({"ok":true,"raw":true})";
  } else if (value.is_object()) {
    // the largest text goes raw, the other members stay in the envelope
    for (auto it = value.begin(); it != value.end(); ++it)
      if (raw(it.value()) && (!text || it.value().get_ref<const std::string&>().size() > text->get_ref<const std::string&>().size()))
        text = &it.value();
    if (text) {
      json rest = json::object();
      std::string key;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (&it.value() == text) key = it.key();
        else rest[it.key()] = it.value();
      }
      envelope = dump(json{{"ok", true}, {"raw", key}, {"value", std::move(rest)}});
    }
  }
  if (!text) return json_response(ok_reply(value));
  const auto& s = text->get_ref<const std::string&>();
  HttpReply r;
  r.content_type = "text/plain; charset=utf-8";
  r.body.reserve(envelope.size() + 1 + s.size());
  r.body += envelope;
  r.body += '\n';
  r.body += s;
  return r;
}

HttpReply sync_scheme_protocol(std::string_view method, std::string_view /*path*/, std::string_view body,
                               const bridge::Ops& ops, const bridge::Env& env) {
  if (method == "OPTIONS") return json_response(R"({"ok":true})");
  auto call = parse_call(body);
  if (!call) return error_response("malformed sync call: " + call.error());
  if (zlog::enabled(zlog::Level::Debug, kTarget)) zlog::debug(kTarget, "sync op: {} {}", call->op, describe_args(call->args));
  for (const auto& a : call->args) {
    if (a.is_string() && a.get_ref<const std::string&>().find(kPromise) != std::string::npos)
      return error_response(fmt::format(
          "{}: got a Promise where a string was expected ({}). A native dialog result was not awaited — the "
          "calling function needs `await` and `async`. See `npm run codemod:dialogs`.",
          call->op, path_rules::quoted(a.get_ref<const std::string&>())));
  }
  const bridge::Op* op = ops.find(call->op);
  if (!op) return error_response("unknown sync op: " + call->op);
  std::expected<json, std::string> result;
  try {
    result = (*op)(call->args, env);
  } catch (const std::exception& e) {
    result = std::unexpected(fmt::format("{}: {}", call->op, e.what()));
  }
  if (!result) return error_response(result.error());
  return ok_response(*result);
}

void register_bridge_ops(bridge::Ops& ops) {
  ops.add("jsLog", [](const json& args, const bridge::Env&) -> std::expected<json, std::string> {
    std::string level = args.size() > 0 && args[0].is_string() ? args[0].get<std::string>() : "error";
    std::string message = args.size() > 1 && args[1].is_string() ? args[1].get<std::string>() : "";
    auto lv = level == "warn" ? zlog::Level::Warn : level == "info" ? zlog::Level::Info : zlog::Level::Error;
    zlog::log(lv, "js", "{}", message);
    return true;
  });
  ops.add("applicationPath", [](const json&, const bridge::Env& env) -> std::expected<json, std::string> {
    return json(path_value(env.roots.app));
  });
  ops.add("getStoragePath", [](const json&, const bridge::Env& env) -> std::expected<json, std::string> {
    return json(path_value(env.roots.storage));
  });
  ops.add("getTempPath", [](const json&, const bridge::Env& env) -> std::expected<json, std::string> {
    return json(path_value(env.roots.temp));
  });
  ops.add("getQTRelease", [](const json&, const bridge::Env&) -> std::expected<json, std::string> {
    return json(json{{"build", HALVEC_VERSION}, {"runtime", "webkitgtk"}, {"version", "210"}}.dump());
  });
}

const bridge::Ops& all_ops() {
  static const bridge::Ops ops = [] {
    bridge::Ops o;
    register_bridge_ops(o);
    fs_ops::register_bridge_ops(o);
    project_file::register_bridge_ops(o);
    image_ops::register_bridge_ops(o);
    ets_archive::register_bridge_ops(o);
    misc::register_bridge_ops(o);
    secret_store::register_bridge_ops(o);
    return o;
  }();
  return ops;
}

}  // namespace sync_scheme
