// One running instance per user: a Unix socket in the user's private runtime folder. A later start hands
// its arguments and working folder to the running one (the peer's user is checked both ways).
#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace desktop::single_instance {

using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

enum class Outcome { Primary, Forwarded, ForwardFailed };

// Becomes the primary instance (callback then runs on a listener thread for each later start), or forwards
// args and cwd to the running one, waiting at most timeout for its receipt.
Outcome acquire(const std::string& identifier, const std::vector<std::string>& args, const std::string& cwd,
                Callback callback, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The user's private folder for the identifier: $XDG_RUNTIME_DIR/<id>, else /tmp/<id>-<uid> (mode 0700,
// owned by the user, not a link).
std::expected<std::string, std::string> private_dir(const std::string& identifier);

}  // namespace desktop::single_instance
