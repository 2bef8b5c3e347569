// Builds the embedded asset table image from a folder: every regular file becomes one entry keyed by its
// path below the folder ("/js/a.js"), Brotli-compressed.
// Usage: assetgen <folder> <output image> [quality]
#include "asset_table.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Returns 2 for missing arguments, 1 when reading, building or writing fails, and 0 only once the
// finished image has its final name.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: assetgen <folder> <output> [quality]\n");
    return 2;
  }
  fs::path root = argv[1];
  int quality = 9;
  // Text that does not start with a number leaves the default 9 in place; "11" gives 11.
  if (argc > 3) std::from_chars(argv[3], argv[3] + std::char_traits<char>::length(argv[3]), quality);
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  // With `ec` passed in, a failed open or step ends the loop instead of throwing, so the check
  // after the loop tells an error from a normal end.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "assetgen: cannot read %s\n", it->path().c_str());
      return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // For root "web", the file "web/js/a.js" becomes "js/a.js" and gets the key "/js/a.js";
    // generic_string keeps forward slashes on every platform.
    files.emplace_back("/" + it->path().lexically_relative(root).generic_string(), std::move(bytes));
  }
  if (ec) {
    std::fprintf(stderr, "assetgen: walk %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  auto image = asset_table::build_image(std::move(files), quality);
  if (!image) {
    std::fprintf(stderr, "%s\n", image.error().c_str());
    return 1;
  }
  fs::path out = argv[2];
  fs::path tmp = out;
  // Appending keeps the temporary file in the output's own folder, so the rename need not cross
  // file systems.
  tmp += ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(image->data(), static_cast<std::streamsize>(image->size()));
    if (!o) {
      std::fprintf(stderr, "assetgen: write %s failed\n", tmp.c_str());
      return 1;
    }
  }
  // The stream's scope has ended, so its buffer is flushed and the file closed before it replaces
  // the old image.
  fs::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "assetgen: rename %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
