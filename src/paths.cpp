// Stand-in until the folders module lands: the data root from ZEL_DATA_ROOT or the user data folder.
#include "paths.h"

#include <glib.h>

#include <cstdlib>

namespace paths {

Roots resolve_roots() {
  Roots r;
  const char* env = std::getenv("ZEL_DATA_ROOT");
  r.data = env ? std::filesystem::path(env).lexically_normal()
               : std::filesystem::path(g_get_user_data_dir()) / "com.halvec.manager" / "data";
  r.app = r.data.has_parent_path() ? r.data.parent_path() : r.data;
  r.html = r.data / "html";
  std::error_code ec;
  r.ui_on_disk = std::filesystem::is_regular_file(r.html / "index.html", ec);
  r.storage = std::filesystem::path(g_get_user_config_dir()) / "com.halvec.manager";
  r.temp = std::filesystem::temp_directory_path(ec);
  return r;
}

Roots setup_app(ui_assets::UiAssets& assets) {
  Roots r = resolve_roots();
  if (r.ui_on_disk) assets.set_disk_root(r.html);
  return r;
}

std::string skin_name() { return "halvec"; }

}  // namespace paths
