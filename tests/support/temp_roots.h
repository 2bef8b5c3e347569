// A data root in a fresh temporary folder, with an embedded asset table held in a map.
#pragma once
#include "bridge_ops.h"
#include "paths.h"
#include "ui_assets.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace test_support {

struct TempRoots {
  TempRoots();
  ~TempRoots();
  TempRoots(const TempRoots&) = delete;

  std::filesystem::path base;  // the temporary folder (removed at the end)
  paths::Roots roots;          // data = base/app/data, html = data/html, storage, temp under base
  std::shared_ptr<std::map<std::string, std::string>> embedded;
  ui_assets::UiAssets assets;

  bridge::Env env() const { return bridge::Env{roots, assets}; }
  // Writes a file (creating folders) and answers its path.
  std::filesystem::path put(const std::filesystem::path& p, const std::string& bytes) const;
  static std::string slurp(const std::filesystem::path& p);
};

}  // namespace test_support
