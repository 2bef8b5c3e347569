// Stand-in until the bridge lands: every call answers that the operation is unknown.
#include "sync_scheme.h"

#include <nlohmann/json.hpp>

namespace sync_scheme {

HttpReply sync_scheme_protocol(std::string_view method, std::string_view path, std::string_view body,
                               const bridge::Ops& ops, const bridge::Env& env) {
  HttpReply r;
  r.body = nlohmann::json({{"ok", false}, {"error", "bridge not available"}}).dump();
  return r;
}

const bridge::Ops& all_ops() {
  static const bridge::Ops ops;
  return ops;
}

}  // namespace sync_scheme
