// A fresh private folder under the system temp folder, removed with everything in it at the end.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testing_support {

struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& prefix = "halvec-test") {
    std::string t = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace testing_support
