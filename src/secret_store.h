// The protected password store: one secret per name in the user's Secret Service keyring (libsecret).
// Without a running secret service every operation fails with a clear error; nothing is kept elsewhere.
// Every operation is cancelled when the service has not answered within the time limit (a keyring waiting to
// be unlocked, a service that never starts), so a caller never waits longer than that.
#pragma once
#include "bridge_ops.h"
#include "commands.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace secret_store {

// How long one operation waits for the password store before it fails.
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{10000};
void set_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds time_limit();

// The secret stored under name, or none.
std::expected<std::optional<std::string>, std::string> read(const std::string& name);
// Stores (or replaces) the secret under name.
std::expected<void, std::string> write(const std::string& name, const std::string& secret);
// Removes the secret under name; removing a missing one is no error.
std::expected<void, std::string> remove(const std::string& name);

// The name of a connection history entry's password: distinct for every address, port and user.
std::string history_secret_name(const std::string& address, const std::string& port, const std::string& user);
// The name of the saved project login's digest.
inline constexpr const char* kProjectLoginSecret = "project-login";

// Ops "secretRead" [name] -> text ("" when none), "secretWrite" [name, secret] -> true,
// "secretRemove" [name] -> true, "secretName" [address, port, user] -> the history entry's name.
void register_bridge_ops(bridge::Ops& ops);

// Commands "secret_write" {name, secret} and "secret_remove" {name}: the same as the ops, off the page's
// thread; each resolves with true or rejects with the store's error text.
void register_commands(commands::CommandTable& table);

}  // namespace secret_store
