// The page's server commands (connection, parameters, maintenance) and the request operations they are built on.
// Every command reaches the server through the request interface of zel/mod.h.
#pragma once
#include "../commands.h"
#include "zel/mod.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

inline constexpr std::string_view kCommandsTarget = "halvec_manager_lib::zel::commands";

// Request codes of the server.
namespace code {
inline constexpr uint32_t QueryParametersUid = 1010001;
inline constexpr uint32_t QueryDbDownload = 1010006;
inline constexpr uint32_t QueryDbMd5 = 1010007;
inline constexpr uint32_t QueryDbMaxSize = 1010008;
inline constexpr uint32_t QueryFolderDelete = 1010010;
inline constexpr uint32_t QueryFolderCreate = 1010011;
inline constexpr uint32_t QueryFileDelete = 1010012;
inline constexpr uint32_t QueryFileCreate = 1010013;
inline constexpr uint32_t QueryFileWrite = 1010014;
inline constexpr uint32_t QueryFileMd5 = 1010015;
inline constexpr uint32_t QueryDbChange = 1010016;
inline constexpr uint32_t QuerySerial = 1010017;
inline constexpr uint32_t DbDownloadSide = 1010022;
inline constexpr uint32_t QueryShell = 1010024;
inline constexpr uint32_t QueryMessage = 1010025;
inline constexpr uint32_t QueryServerVersion = 1010028;
inline constexpr uint32_t QueryBusDebug = 1010030;
inline constexpr uint32_t QueryQuantum = 1010033;
}  // namespace code

inline constexpr uint16_t kDefaultPort = 18000;
inline constexpr const char* kKnxStart = "/home/halvec/bin/knxd.sh start 15.15.250 15.15.251:2";
inline constexpr const char* kKnxStop = "/home/halvec/bin/knxd.sh stop";
inline constexpr const char* kGuardianProgram = "/halvec/bin/halvec_guardian";

// Registers every page command of the server connection (transfers included).
void register_commands(commands::CommandTable& table);

// ---- request operations ----

// One shell command line on the server (reply code 1010024), answered within `timeout` (default limits.request).
// Shell requests are serialised: each waits for the previous one's reply (or time limit) first, and that wait
// counts toward its own time limit.
asio::awaitable<std::expected<std::string, Error>> run_shell_command(ZelState& state, std::string command,
                                                                     std::optional<Duration> timeout = {});
// run_shell_command with the default limit.
asio::awaitable<std::expected<std::string, Error>> run_shell_script(ZelState& state, std::string command);
// A request about one server path (folder delete/create, file delete): the reply's info text.
asio::awaitable<std::expected<std::string, Error>> file_op_request(ZelState& state, std::string path,
                                                                   uint32_t request_code);

// ---- texts ----

// The informative part of a server reply: the "info" string of a JSON object, else the raw info field, else all.
std::string reply_info_text(std::string_view text);
// A typed value from a value-type name and a text ("sendParameterValue: value {} is not a valid {}").
std::expected<ardo::Value, std::string> parse_parameter_value(std::string_view value_type, std::string_view value);
// A boolean environment setting: 1/on/yes/true, 0/no/off/false (trimmed, any case); otherwise the default.
bool env_flag(const char* name, std::optional<bool> fallback = {});
// The shell lines of a guardian command (one or two).
std::vector<std::string> guardian_commands(std::string_view command);
// The port of a zel_connect text: an optional "+" and digits up to 65535, blanks trimmed; else 18000.
uint16_t parse_port(std::string_view text);
// The server-connection state an invocation's program manages; null when it manages none, which a command
// answers with kNoState.
std::shared_ptr<ZelState> zel_state(const commands::Invocation& inv);
inline constexpr std::string_view kNoState = "server connection state is not managed";
// A command body that works on the server connection, and its binder: the command looks the state up first and
// answers kNoState when there is none.
using ConnectionBody = std::function<asio::awaitable<commands::Result>(commands::Invocation, ZelState&)>;
commands::AsyncBody on_connection(ConnectionBody body);
// One shell word in single-quote form ('it'\''s'); a text holding a NUL byte cannot be one and is refused.
std::expected<std::string, std::string> shell_quote(std::string_view text);

}  // namespace zel
