// The project file given at launch: picked from the command line, waiting in OpenFileState until the page
// takes it, and files of later launches (second instance) handed to the page.
#pragma once
#include "host.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace open_file {

constexpr const char* kOpenFileEvent = "zel://open-file";

struct OpenFileState {
  std::mutex mutex;
  std::optional<std::string> path;  // the file waiting for the page
  bool taken = false;               // the page has called take_startup_file; never cleared
};

// The file-argument rule over arguments without the program path: the first "file:" URL naming a local file,
// or the first argument not starting with "-" that, joined to cwd, is an existing file (not a folder, not a link).
std::optional<std::string> file_from_args(const std::vector<std::string>& args,
                                          const std::optional<std::filesystem::path>& cwd);
// The rule over this process's arguments and current folder; logs "open file: {}" when found.
std::optional<std::string> startup_file_from_args(int argc, char** argv);
// Marks the state taken and moves the waiting path out.
std::optional<std::string> take_startup_path(OpenFileState& state);
// A file from a later launch: waits for the page when it has not taken its launch file yet, else brings
// window "main" forward and emits "zel://open-file" to it.
void deliver_open_file(host::Host& host, OpenFileState& state, const std::string& path);
// What a later launch hands over on the single-instance socket: {"args":[texts],"cwd":text}; none for anything
// else (nesting is refused before it is read).
std::optional<std::pair<std::vector<std::string>, std::string>> parse_handoff(std::string_view body);
// The callback of a second launch: args with the program path first, cwd the second start's folder.
void handle_second_instance(host::Host& host, OpenFileState& state, const std::vector<std::string>& args,
                            const std::string& cwd);

}  // namespace open_file
