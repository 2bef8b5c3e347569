#include "app_config.h"

#include "asset_table.h"

namespace app_config {

app::Context app_context() {
  app::Context c;
  c.identifier = kIdentifier;
  c.product_name = kProductName;
  c.version = kVersion;
  c.description = "Halvec Manager: the desktop shell of its web user interface";
  app::WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Loading...";
  main.width = 1343;
  main.height = 972;
  main.background[0] = main.background[1] = main.background[2] = 32;
  main.background[3] = 255;
  main.file_drop = false;
  c.windows.push_back(main);
  c.assets = [](std::string_view key) { return asset_table::embedded().get(key); };
  return c;
}

}  // namespace app_config
