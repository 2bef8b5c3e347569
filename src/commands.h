// Named commands from the page: the table that routes them, their arguments and their answers.
#pragma once
#include "host.h"
#include "state.h"

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace commands {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
// A command's answer: the JSON result (its keys keep the order they were set in), or the error text the
// page's promise is rejected with. A plain json converts to it implicitly.
using Result = std::expected<ordered_json, std::string>;

// The rejection of a name that is no command: "Command {name} not found".
std::string not_found(const std::string& name);

// One call of a named command.
struct Invocation {
  std::string name;
  json args = json::object();
  std::string window = "main";  // label of the calling window
  States* states = nullptr;
  host::Host* host = nullptr;
  // Turns the page's channel reference (an argument value) into a channel; null when it is none.
  std::function<host::ChannelPtr(const json&)> make_channel;

  // A required argument: "invalid args `{key}` for command `{name}`: {reason}" when absent or mistyped.
  template <class T>
  std::expected<T, std::string> arg(const std::string& key) const;
  // An optional argument: absent and null both give nullopt.
  template <class T>
  std::expected<std::optional<T>, std::string> opt_arg(const std::string& key) const;
  std::expected<host::ChannelPtr, std::string> channel(const std::string& key) const;

  std::string arg_error(const std::string& key, const std::string& reason) const;
};

using SyncBody = std::function<Result(Invocation&)>;
using AsyncBody = std::function<asio::awaitable<Result>(Invocation)>;
using Answer = std::function<void(Result)>;
// Runs on the calling thread without waiting there, and answers exactly once through the answer, at once or later
// from any thread.
using DirectBody = std::function<void(Invocation&, Answer)>;

class CommandTable {
 public:
  void add_sync(std::string name, SyncBody body);
  void add_async(std::string name, AsyncBody body);
  void add_direct(std::string name, DirectBody body);
  bool has(const std::string& name) const;
  // Routes one call: false when the name is not a command (the caller then rejects with
  // "Command {} not found"); otherwise the command answers exactly once through answer.
  // Synchronous and direct bodies run on the calling thread; asynchronous ones as tasks on runtime::io().
  bool invoke(Invocation call, Answer answer) const;

 private:
  struct Entry {
    SyncBody sync;
    AsyncBody async;
    DirectBody direct;
  };
  std::map<std::string, Entry> entries_;
};

// ---- template definitions ----

namespace detail {
template <class T>
bool fits(const json& v) {
  if constexpr (std::is_same_v<T, std::string>) return v.is_string();
  else if constexpr (std::is_same_v<T, bool>) return v.is_boolean();
  else if constexpr (std::is_integral_v<T>) {
    // Integers, and floats that hold a whole number, inside the range of T.
    if (!v.is_number()) return false;
    double d = v.get<double>();
    if (v.is_number_float() && d != static_cast<double>(static_cast<long long>(d))) return false;
    if (v.is_number_unsigned()) return v.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<T>::max());
    if (v.is_number_integer()) {
      long long n = v.get<long long>();
      if constexpr (std::is_unsigned_v<T>) return n >= 0 && static_cast<unsigned long long>(n) <= std::numeric_limits<T>::max();
      else return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
    }
    return d >= static_cast<double>(std::numeric_limits<T>::min()) && d <= static_cast<double>(std::numeric_limits<T>::max());
  } else if constexpr (std::is_floating_point_v<T>) return v.is_number();
  else return true;  // json
}
template <class T>
const char* type_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_integral_v<T>) return "an integer";
  else if constexpr (std::is_floating_point_v<T>) return "a number";
  else return "a value";
}
}  // namespace detail

template <class T>
std::expected<T, std::string> Invocation::arg(const std::string& key) const {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) return std::unexpected(arg_error(key, "command " + name + " missing required key " + key));
  if (!detail::fits<T>(*it))
    return std::unexpected(arg_error(key, std::string("invalid type: ") + it->type_name() + ", expected " + detail::type_name<T>()));
  if constexpr (std::is_same_v<T, json>) return *it;
  else return it->template get<T>();
}

template <class T>
std::expected<std::optional<T>, std::string> Invocation::opt_arg(const std::string& key) const {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end() || it->is_null()) return std::optional<T>{};
  auto v = arg<T>(key);
  if (!v) return std::unexpected(v.error());
  return std::optional<T>(std::move(*v));
}

}  // namespace commands
