// The built-in seed tree of the project assets: our own small drawings, made when first asked for.
// "icons/..." (sheets of 100 x 102 cells, their "selected_" variants and an animated GIF) and
// "pemu-icons/..." (SVG drawings stored without an extension), in their fixed order.
#pragma once
#include <string>
#include <vector>

namespace seed_assets {

struct SeedFile {
  std::string path;   // relative to the tree root, "/"-separated
  std::string bytes;
};

// The 39 files in writing order.
const std::vector<SeedFile>& seed_tree();

// 8-bit RGBA pixels (width * height * 4 bytes) as a PNG file; empty on failure.
std::string encode_png(unsigned width, unsigned height, const std::string& rgba);

}  // namespace seed_assets
