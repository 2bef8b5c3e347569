#include "commands.h"

#include "runtime.h"

#include <atomic>

namespace commands {

std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

std::string Invocation::arg_error(const std::string& key, const std::string& reason) const {
  return "invalid args `" + key + "` for command `" + name + "`: " + reason;
}

std::expected<host::ChannelPtr, std::string> Invocation::channel(const std::string& key) const {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) return std::unexpected(arg_error(key, "command " + name + " missing required key " + key));
  host::ChannelPtr ch = make_channel ? make_channel(*it) : nullptr;
  if (!ch) return std::unexpected(arg_error(key, "invalid type: expected a channel reference"));
  return ch;
}

void CommandTable::add_sync(std::string name, SyncBody body) { entries_[std::move(name)] = Entry{std::move(body), {}, {}}; }
void CommandTable::add_async(std::string name, AsyncBody body) { entries_[std::move(name)] = Entry{{}, std::move(body), {}}; }
void CommandTable::add_direct(std::string name, DirectBody body) { entries_[std::move(name)] = Entry{{}, {}, std::move(body)}; }
bool CommandTable::has(const std::string& name) const { return entries_.count(name) != 0; }

bool CommandTable::invoke(Invocation call, Answer answer) const {
  auto it = entries_.find(call.name);
  if (it == entries_.end()) return false;
  if (it->second.direct) {
    // A body that throws before it answers is answered here; an answer it gave stays the only one.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Answer once = [answered, answer](Result r) {
      if (!answered->exchange(true)) answer(std::move(r));
    };
    try {
      it->second.direct(call, once);
    } catch (const std::exception& e) {
      once(std::unexpected(std::string(e.what())));
    }
    return true;
  }
  if (it->second.sync) {
    Result r = [&]() -> Result {
      try {
        return it->second.sync(call);
      } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
      }
    }();
    answer(std::move(r));
    return true;
  }
  AsyncBody body = it->second.async;
  asio::co_spawn(
      runtime::io(),
      [body, call = std::move(call)]() mutable -> asio::awaitable<Result> { co_return co_await body(std::move(call)); },
      [answer = std::move(answer)](std::exception_ptr ep, Result r) {
        if (ep) {
          try {
            std::rethrow_exception(ep);
          } catch (const std::exception& e) {
            r = std::unexpected(std::string(e.what()));
          } catch (...) {
            r = std::unexpected(std::string("task failed"));
          }
        }
        answer(std::move(r));
      });
  return true;
}

}  // namespace commands
