// The table of synchronous bridge operations ("op" of a call to zel://localhost/call).
#pragma once
#include "paths.h"
#include "ui_assets.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace bridge {

using json = nlohmann::json;

// What an operation may use.
struct Env {
  const paths::Roots& roots;
  const ui_assets::UiAssets& assets;
};

// An operation takes the call's positional arguments (a JSON array) and answers a value or an error text.
using Op = std::function<std::expected<json, std::string>(const json& args, const Env& env)>;

class Ops {
 public:
  void add(std::string name, Op op) { ops_[std::move(name)] = std::move(op); }
  const Op* find(const std::string& name) const {
    auto it = ops_.find(name);
    return it == ops_.end() ? nullptr : &it->second;
  }
  size_t size() const { return ops_.size(); }

 private:
  std::map<std::string, Op> ops_;
};

}  // namespace bridge

namespace bridge {

// Positional argument i when it is a JSON string; otherwise "{op}: missing string arg #{i}".
inline std::expected<std::string, std::string> string_arg(const json& args, size_t i, std::string_view op) {
  if (args.is_array() && i < args.size() && args[i].is_string()) return args[i].get<std::string>();
  return std::unexpected(std::string(op) + ": missing string arg #" + std::to_string(i));
}

}  // namespace bridge
