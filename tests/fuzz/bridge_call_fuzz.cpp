// Fuzz target: the bridge's call parser and reply (a body POSTed to zel://localhost/call). The ops are the
// bridge's own harmless ones plus "echo", which answers its arguments; no op that touches files is reachable.
#include "fuzz_support.h"
#include "sync_scheme.h"
#include "ui_assets.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

const bridge::Ops& ops() {
  static const bridge::Ops table = [] {
    bridge::Ops o;
    sync_scheme::register_bridge_ops(o);
    o.add("echo", [](const json& args, const bridge::Env&) -> std::expected<json, std::string> { return args; });
    return o;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  static const paths::Roots roots{"/nonexistent/app", "/nonexistent/app/data", "/nonexistent/app/data/html",
                                  "/nonexistent/storage", "/nonexistent/temp", std::nullopt, false};
  static const ui_assets::UiAssets assets([](std::string_view) { return std::optional<std::string>{}; });
  std::string_view body = fuzz::text(data, size);
  auto reply = sync_scheme::sync_scheme_protocol("POST", "/call", body, ops(), bridge::Env{roots, assets});

  // Every reply is 200 with a JSON object {"ok": true, "value": V} or {"error": text, "ok": false}; a large
  // text may follow the envelope line instead, put back in its place here as the page does.
  fuzz::check(reply.status == 200, "status 200");
  json r;
  try {
    if (reply.body.starts_with(R"({"ok":true,"raw":)")) {
      auto nl = reply.body.find('\n');
      fuzz::check(nl != std::string::npos, "a raw text follows its envelope line");
      r = json::parse(reply.body.substr(0, nl));
      std::string text = reply.body.substr(nl + 1);
      fuzz::check(text.size() >= sync_scheme::kRawTextFrom, "only a large text goes raw");
      if (r["raw"] == true) r["value"] = text;
      else r["value"][r["raw"].get<std::string>()] = text;
      r.erase("raw");
    } else {
      r = json::parse(reply.body);
    }
  } catch (const json::exception&) {
    fuzz::fail("the reply is JSON");
  }
  fuzz::check(r.is_object() && r.contains("ok") && r["ok"].is_boolean(), "the reply has a boolean ok");
  if (r["ok"].get<bool>()) {
    fuzz::check(r.size() == 2 && r.contains("value"), "a success carries a value");
  } else {
    fuzz::check(r.size() == 2 && r.contains("error") && r["error"].is_string(), "a failure carries an error text");
  }

  // What "echo" answers is what was sent: parse the body the plain way and compare.
  if (r["ok"].get<bool>()) {
    json call = json::parse(body, nullptr, false);
    if (!call.is_discarded()) {
      const json* op = call.is_object() ? (call.contains("op") ? &call["op"] : nullptr)
                                        : (call.is_array() && !call.empty() ? &call[0] : nullptr);
      if (op && op->is_string() && op->get<std::string>() == "echo") {
        json args = call.is_object() ? call.value("args", json::array()) : (call.size() > 1 ? call[1] : json::array());
        // The call reader keeps the first 16 arguments, each container as an empty one of its kind (no op reads
        // inside an argument).
        json kept = json::array();
        for (const auto& a : args) {
          if (kept.size() == 16) break;
          kept.push_back(a.is_array() ? json::array() : a.is_object() ? json::object() : a);
        }
        fuzz::check(r["value"] == kept, "echo answers its arguments");
      }
    }
  }
  return 0;
}
