// The project file: an SQLite database with the table zel_project holding the project JSON ("objects")
// and the working copy's asset files ("image"). Saving builds the new file beside the old one and renames
// it into place; loading checks the whole file before it replaces the working copy.
#pragma once
#include "bridge_ops.h"
#include "commands.h"
#include "paths.h"

#include <optional>
#include <string>
#include <string_view>

namespace project_file {

// The answer of every load and save. The loads answer it as a JSON object (the project JSON a text member
// of it, escaped once); the saves as compact JSON text.
struct ProjectStatus {
  std::string status = "ok";  // "ok" or "error"
  std::optional<std::string> path, name, project, message;

  static ProjectStatus error(std::string message);
  bool ok() const { return status == "ok"; }
  std::string to_json() const;  // members in the order above, absent ones left out
  nlohmann::json to_value() &&;  // the same members as an object
};

// saveProject: <data>/project/assets (less the skin's icons) and json into the file at project_path.
ProjectStatus save_project(const paths::Roots& roots, std::string_view json, std::string_view project_path);
// loadProject: replaces <data>/project/project.data and the assets (seeded icons kept) from the file.
ProjectStatus load_project(const paths::Roots& roots, std::string_view project_path);
// loadProjectConfig: the project JSON of the file only; nothing under <data>/project is touched.
ProjectStatus load_project_config(std::string_view project_path);
// The worker of save_project_async: writes project.data first, then saves.
ProjectStatus save_project_blocking(const paths::Roots& roots, std::string_view json, std::string_view project_path);

// loadProject and loadProjectConfig answer the status object, saveProject its text.
void register_bridge_ops(bridge::Ops& ops);
// save_project_async {json, projectPath}: the ProjectStatus text, on the blocking pool.
void register_commands(commands::CommandTable& table);

}  // namespace project_file
