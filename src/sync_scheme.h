// The synchronous bridge: blocking POSTs of {"op", "args"} to zel://localhost/call.
#pragma once
#include "bridge_ops.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sync_scheme {

struct HttpReply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers{{"Cache-Control", "no-store"}};
};

// The largest request body the bridge reads: well above the largest project text (a save carries the whole
// project) and the Base64 of a large image. A longer one is refused before it is read as JSON; the desktop
// layer stops reading a body one byte past it.
inline constexpr size_t kMaxBodyBytes = 128u << 20;

// Answers one request of the "zel" scheme. The desktop layer adds the CORS headers of the page origin.
HttpReply sync_scheme_protocol(std::string_view method, std::string_view path, std::string_view body,
                               const bridge::Ops& ops, const bridge::Env& env);

// The body of a successful answer: {"ok":true,"value":value} as compact JSON text.
std::string ok_reply(const nlohmann::json& value);

// The texts a reply sends after its envelope instead of inside it: from this size on.
inline constexpr size_t kRawTextFrom = 64 * 1024;

// A successful answer. A value that is a large text, or an object with a large text member (a project's
// text, file contents), is sent as one envelope line {"ok":true,"raw":true} or {"ok":true,"raw":"key",
// "value":{other members}}, a line break, then the text as it is: the page neither unescapes nor parses it.
HttpReply ok_response(const nlohmann::json& value);

// Every bridge operation of the program.
const bridge::Ops& all_ops();

// The bridge's own operations: jsLog, applicationPath, getStoragePath, getTempPath, getQTRelease.
void register_bridge_ops(bridge::Ops& ops);

}  // namespace sync_scheme
