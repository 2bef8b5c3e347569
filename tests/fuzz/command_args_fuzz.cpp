// Fuzz target: the arguments of a page command (a JSON object as the page sends it) read as the commands read
// them: required and optional keys of every type the commands take.
#include "commands.h"
#include "fuzz_support.h"
#include "json_read.h"

namespace {

template <class T>
void read_as(const commands::Invocation& inv, const std::string& key) {
  auto v = inv.arg<T>(key);
  if (!v) fuzz::check(v.error().starts_with("invalid args `" + key + "` for command `c`: "), "the error names key and command");
  auto o = inv.opt_arg<T>(key);
  // null stands for absent where a key is optional
  if (v && !inv.args.at(key).is_null()) fuzz::check(o && o->has_value(), "a required value is also an optional one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  auto parsed = json_read::parse(fuzz::text(data, size));
  if (!parsed) return 0;
  commands::Invocation inv;
  inv.name = "c";
  inv.args = std::move(*parsed);
  std::vector<std::string> keys = {"path", "port", "title", "timeoutMs", "json", "value"};
  if (inv.args.is_object())
    for (auto it = inv.args.begin(); it != inv.args.end() && keys.size() < 16; ++it) keys.push_back(it.key());
  for (const auto& k : keys) {
    read_as<std::string>(inv, k);
    read_as<bool>(inv, k);
    read_as<uint16_t>(inv, k);
    read_as<int32_t>(inv, k);
    read_as<uint32_t>(inv, k);
    read_as<int64_t>(inv, k);
    read_as<uint64_t>(inv, k);
    read_as<double>(inv, k);
    read_as<nlohmann::json>(inv, k);
  }
  (void)inv.make_channel;
  return 0;
}
