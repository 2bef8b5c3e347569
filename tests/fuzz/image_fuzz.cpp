// Fuzz target: the image header reader (PNG, GIF, JPEG sizes), the image information and data URL answers, and
// the reader of the page's image data (RGBA text) that writes a PNG.
#include "fs_ops.h"
#include "fuzz_support.h"
#include "image_ops.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)image_ops::image_dimensions(bytes);
  auto info = nlohmann::json::parse(image_ops::image_info_document("/x/a.png", bytes), nullptr, false);
  fuzz::check(info.is_object() && info.contains("width") && info.contains("height"), "the information is a document");
  auto url = image_ops::data_url("/x/a.png", bytes);
  fuzz::check(url.starts_with("data:"), "a data URL");
  auto target = (fuzz::Scratch::path() / "out.png").string();
  auto written = image_ops::write_image_data_png(target, bytes, [](const std::string& path, std::string_view d) {
    return fs_ops::write_base64_file(path, d);
  });
  (void)written;
  return 0;
}
