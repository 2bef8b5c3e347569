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
#include <optional>
#include <set>

namespace sync_scheme {

namespace {

using json = nlohmann::json;

constexpr std::string_view kTarget = "halvec_manager_lib::sync_scheme";
constexpr std::string_view kPromise = "[object Promise]";

struct Call {
  std::string op;
  json args = json::array();  // the first arguments
  size_t arg_count = 0;       // all of them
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

// Reads a Call in one pass without building the body's value: members other than "op" and "args" and
// everything nested in an argument are skipped, and only the first kKeptArgs arguments are held (no op reads
// more), so memory stays near the size of the strings kept.
class CallReader final : public json::json_sax_t {
 public:
  static constexpr size_t kKeptArgs = 16;

  enum class Top { None, Object, Array, Scalar };
  Top top = Top::None;
  json scalar;                 // a top-level value that is no container
  std::optional<json> op;      // a container stands as an empty one of its kind
  std::optional<json> args;    // the same, for an "args" that is no array
  bool args_array = false;
  json kept = json::array();   // the first arguments
  size_t arg_count = 0;
  size_t top_elements = 0;     // array form
  std::string duplicate;
  struct ParseFault {
    size_t position;
    int id;
    std::string text;
  };
  std::optional<ParseFault> fault;

  bool null() override { return value(json(nullptr)); }
  bool boolean(bool v) override { return value(json(v)); }
  bool number_integer(number_integer_t v) override { return value(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(json(v)); }
  bool string(string_t& v) override { return value(json(std::move(v))); }
  bool binary(binary_t&) override { return value(json(nullptr)); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ != 1) return true;
    slot_ = k == "op" ? Slot::Op : k == "args" ? Slot::Args : Slot::Ignored;
    if (slot_ != Slot::Ignored && !seen_.insert(k).second && duplicate.empty()) duplicate = k;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    fault = ParseFault{position, ex.id, ex.id == 406 ? "number out of range" : json_read::reader_text(ex.what())};
    return false;
  }

 private:
  enum class Slot { None, Op, Args, Ignored };

  // A value beginning at the present depth (a container's start counts as its value).
  void place(json v, bool container) {
    if (depth_ == 0) {
      top = container ? (v.is_object() ? Top::Object : Top::Array) : Top::Scalar;
      if (!container) scalar = std::move(v);
      return;
    }
    if (depth_ == 1) {
      if (top == Top::Array) {
        size_t i = top_elements++;
        slot_ = i == 0 ? Slot::Op : i == 1 ? Slot::Args : Slot::Ignored;
      }
      if (slot_ == Slot::Op) op = std::move(v);
      else if (slot_ == Slot::Args) {
        args_array = container && v.is_array();
        if (args_array) args.reset(), kept = json::array(), arg_count = 0;
        else args = std::move(v);
      }
      return;
    }
    if (depth_ == 2 && slot_ == Slot::Args && args_array) {
      if (arg_count++ < kKeptArgs) kept.push_back(std::move(v));
    }
  }
  bool value(json v) {
    place(std::move(v), false);
    return true;
  }
  bool open(json empty) {
    place(std::move(empty), true);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  size_t depth_ = 0;
  Slot slot_ = Slot::None;
  std::set<std::string> seen_;
};

// The body as a Call, or the reader's description of the fault with its position.
std::expected<Call, std::string> parse_call(std::string_view body) {
  auto at = [&](size_t bytes) {
    auto [l, c] = line_column(body, bytes);
    return fmt::format(" at line {} column {}", l, c);
  };
  auto end = body.find_last_not_of(" \t\r\n");
  size_t used = end == std::string_view::npos ? body.size() : end + 1;
  if (end == std::string_view::npos) return std::unexpected("EOF while parsing a value" + at(body.size()));

  // Deep nesting is refused before anything reads it, with the position where it passes the limit.
  if (auto deep = json_read::too_deep_at(body)) return std::unexpected("recursion limit exceeded" + at(*deep));
  CallReader r;
  try {
    json::sax_parse(body.begin(), body.end(), &r);
  } catch (const std::exception& e) {
    return std::unexpected(json_read::reader_text(e.what()) + at(0));
  }
  if (r.fault) {
    // The reader quotes the text it last read; the body may be file content, so that part is left out.
    size_t pos = r.fault->id == 406 ? r.fault->position : (r.fault->position > 0 ? r.fault->position - 1 : 0);
    return std::unexpected(r.fault->text + at(pos));
  }
  if (!r.duplicate.empty()) return std::unexpected("duplicate field `" + r.duplicate + "`" + at(used));

  Call call;
  if (r.top == CallReader::Top::Object) {
    if (!r.op) return std::unexpected("missing field `op`" + at(used));
  } else if (r.top == CallReader::Top::Array) {
    if (r.top_elements == 0) return std::unexpected("invalid length 0, expected struct Call with 2 elements" + at(used));
    if (r.top_elements > 2)
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", r.top_elements) + at(used));
  } else {
    return std::unexpected("invalid type: " + unexpected_kind(r.scalar) + ", expected struct Call" + at(used));
  }
  if (!r.op->is_string()) return std::unexpected("invalid type: " + unexpected_kind(*r.op) + ", expected a string" + at(used));
  call.op = std::move(r.op->get_ref<std::string&>());
  if (r.args) return std::unexpected("invalid type: " + unexpected_kind(*r.args) + ", expected a sequence" + at(used));
  call.args = std::move(r.kept);
  call.arg_count = r.arg_count;
  return call;
}

// Sizes and kinds of the arguments, never their content.
std::string describe_args(const json& args, size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (i) out += ", ";
    if (a.is_string()) out += fmt::format("string({} bytes)", a.get_ref<const std::string&>().size());
    else if (a.is_array()) out += fmt::format("array({})", a.size());
    else if (a.is_object()) out += fmt::format("object({})", a.size());
    else out += a.type_name();
  }
  if (count > args.size()) out += fmt::format(", {} more", count - args.size());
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
  if (body.size() > kMaxBodyBytes)
    return error_response(fmt::format("sync call too large: {} bytes or more, the limit is {} bytes", body.size(), kMaxBodyBytes));
  auto call = parse_call(body);
  if (!call) return error_response("malformed sync call: " + call.error());
  if (zlog::enabled(zlog::Level::Debug, kTarget)) zlog::debug(kTarget, "sync op: {} {}", call->op, describe_args(call->args, call->arg_count));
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
