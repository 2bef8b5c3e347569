// Image services of the bridge: RGBA pixel lists written as PNG, image sizes read from PNG, GIF and JPEG
// headers, and files turned into data URLs.
#pragma once
#include "bridge_ops.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace image_ops {

// Writes "width,height,r,g,b,a,..." as an 8-bit RGBA PNG at path (parent folders created). A text that begins
// with "data:" (after white space) is written as decoded Base64 instead, through `data_url_writer`
// (the bridge passes fs_ops::write_base64_file).
using DataUrlWriter = std::function<std::expected<bridge::json, std::string>(const std::string& path, std::string_view data)>;
std::expected<bridge::json, std::string> write_image_data_png(const std::string& path, std::string_view data,
                                                              const DataUrlWriter& data_url_writer);

// (width, height) from the header of a PNG, GIF or JPEG image; none for anything else.
std::optional<std::pair<uint32_t, uint32_t>> image_dimensions(std::string_view bytes);

// {"height":H,"path":P,"width":W} for the bytes (0 and 0 when none or unrecognised).
std::string image_info_document(const std::string& path_text, const std::optional<std::string>& bytes);
// The document of a file read from the disk only.
std::string image_file_info_on_disk(const std::string& path);

// "data:{media type by extension};base64,{bytes}".
std::string data_url(const std::string& path_text, std::string_view bytes);

// Ops "writeFileAbsoluteFromImageData", "imageFileInfo" and "fileDataUrl".
void register_bridge_ops(bridge::Ops& ops);

}  // namespace image_ops
