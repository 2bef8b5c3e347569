/*
 * Picks one project file out of launch arguments and gets it to the page. The process's own
 * arguments and those of a later launch both run through file_from_args, without the program path.
 * A later launch's file then goes to deliver_open_file, which parks it in OpenFileState until
 * take_startup_path has run and emits an event after that. The state's mutex guards both sides.
 */
#include "open_file.h"

#include "json_read.h"
#include "log.h"

#include <glib.h>

#include <unistd.h>

namespace open_file {
namespace {
constexpr const char* kTarget = "halvec_manager_lib::open_file";

// A "file:" URL's local path, or nothing when it does not parse or names another host.
std::optional<std::filesystem::path> path_of_file_url(const std::string& url) {
  gchar* hostname = nullptr;
  GError* err = nullptr;
  gchar* p = g_filename_from_uri(url.c_str(), &hostname, &err);
  if (err) g_error_free(err);
  std::optional<std::filesystem::path> out;
  if (p && (!hostname || std::string_view(hostname) == "localhost")) out = std::filesystem::path(p);
  g_free(p);
  g_free(hostname);
  return out;
}

bool qualifies(const std::filesystem::path& p) {
  std::error_code ec;
  // exists follows links, so a dangling link fails here; the last test looks at the name itself
  // and refuses links that do lead somewhere.
  if (!std::filesystem::exists(p, ec) || ec) return false;
  if (std::filesystem::is_directory(p, ec)) return false;
  return !std::filesystem::is_symlink(p, ec);
}

std::string to_text(const std::filesystem::path& p) {
  const std::string& raw = p.native();
  gchar* valid = g_utf8_make_valid(raw.c_str(), static_cast<gssize>(raw.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}
}  // namespace

std::optional<std::pair<std::vector<std::string>, std::string>> parse_handoff(std::string_view body) {
  auto j = json_read::parse(body);
  if (!j || !j->is_object()) return std::nullopt;
  auto args = j->find("args");
  auto cwd = j->find("cwd");
  if (args == j->end() || !args->is_array() || cwd == j->end() || !cwd->is_string()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& a : *args) {
    // One argument that is not a text refuses the whole message rather than being skipped.
    if (!a.is_string()) return std::nullopt;
    out.push_back(a.get<std::string>());
  }
  return std::pair{std::move(out), cwd->get<std::string>()};
}

std::optional<std::string> file_from_args(const std::vector<std::string>& args,
                                          const std::optional<std::filesystem::path>& cwd) {
  for (const auto& arg : args) {
    std::filesystem::path candidate;
    if (arg.size() >= 5 && arg.starts_with("file:")) {
      auto p = path_of_file_url(arg);
      if (!p) continue;
      candidate = *p;
    } else if (arg.starts_with("-")) {
      continue;
    } else {
      // An absolute arg replaces cwd in this join: with cwd "/w", "a.zel" becomes "/w/a.zel" and
      // "/b/a.zel" stays as it is.
      candidate = cwd ? *cwd / arg : std::filesystem::path(arg);
    }
    if (qualifies(candidate)) return to_text(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> startup_file_from_args(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::error_code ec;
  std::optional<std::filesystem::path> cwd;
  auto here = std::filesystem::current_path(ec);
  if (!ec) cwd = here;
  auto found = file_from_args(args, cwd);
  if (found) zlog::info(kTarget, "open file: {}", *found);
  return found;
}

std::optional<std::string> take_startup_path(OpenFileState& state) {
  std::lock_guard lock(state.mutex);
  state.taken = true;
  std::optional<std::string> out = std::move(state.path);
  // A moved-from optional still holds a value, so it is emptied explicitly.
  state.path.reset();
  return out;
}

void deliver_open_file(host::Host& host, OpenFileState& state, const std::string& path) {
  zlog::info(kTarget, "open file: {}", path);
  {
    // Testing taken and storing the path under one lock keeps a take from slipping between them
    // and stranding the path. The lock ends before the host is called.
    std::lock_guard lock(state.mutex);
    if (!state.taken) {
      // A newer file replaces one still waiting.
      state.path = path;
      return;
    }
  }
  if (host.has_window("main")) host.present("main");
  host.emit_to("main", kOpenFileEvent, path);
}

void handle_second_instance(host::Host& host, OpenFileState& state, const std::vector<std::string>& args,
                            const std::string& cwd) {
  // With empty args, begin() + 1 would pass the end.
  std::vector<std::string> rest(args.empty() ? args.begin() : args.begin() + 1, args.end());
  if (auto file = file_from_args(rest, std::filesystem::path(cwd))) {
    deliver_open_file(host, state, *file);
    return;
  }
  if (host.has_window("main")) host.present("main");
}

}  // namespace open_file
