// The program's start-up (run), its setup hook and the dispatcher of every named page command.
#pragma once
#include "app.h"
#include "commands.h"
#include "host.h"
#include "state.h"
#include "ui_assets.h"

#include <expected>
#include <string>

namespace lib {

// Assembles the application in the fixed start-up order and runs the event loop, then ends the process with
// the loop's exit status. Returns only when start-up fails: 101 when the application context cannot be built.
int run(int argc, char** argv, const app::BuilderFactory& make_builder);

// The command table of every page command the program routes.
commands::CommandTable command_table();
// The shell's own commands: exit_app, smoke_report, open_devtools, set_window_title, take_startup_file.
void register_commands(commands::CommandTable& table);
// Routes one call; false when the name is not a command.
bool invoke_handler(const commands::CommandTable& table, commands::Invocation call, commands::Answer answer);

// The bridge self-test report written by smoke_report, and its failure count.
std::string smoke_report_text(const nlohmann::json& results, int& failures);

// The setup hook: folders through paths::setup_app, paths::Roots managed, and with ZEL_SMOKE_TEST window
// "main" sent to the bridge self-test page.
std::expected<void, std::string> setup_app(host::Host& host, States& states, ui_assets::UiAssets& assets);

}  // namespace lib
