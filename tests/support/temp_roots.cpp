#include "temp_roots.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

namespace {
fs::path make_temp() {
  std::string tmpl = (fs::temp_directory_path() / "halvec-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}
}  // namespace

TempRoots::TempRoots()
    : base(make_temp()),
      embedded(std::make_shared<std::map<std::string, std::string>>()),
      assets([m = embedded](std::string_view key) -> std::optional<std::string> {
        auto it = m->find(std::string(key));
        if (it == m->end()) return std::nullopt;
        return it->second;
      }) {
  roots.app = base / "app";
  roots.data = roots.app / "data";
  roots.html = roots.data / "html";
  roots.storage = base / "storage";
  roots.temp = base / "tmp";
  fs::create_directories(roots.html);
  fs::create_directories(roots.storage);
  fs::create_directories(roots.temp);
}

TempRoots::~TempRoots() {
  std::error_code ec;
  fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(base, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(base, ec);
}

fs::path TempRoots::put(const fs::path& p, const std::string& bytes) const {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string TempRoots::slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
