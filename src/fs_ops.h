// The bridge's file operations (reading, writing, listing, copying, hashing, deleting) and clearProject,
// with the codecs they use. Every write replaces its file atomically.
#pragma once
#include "bridge_ops.h"
#include "paths.h"
#include "ui_assets.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace fs_ops {

using json = nlohmann::json;

// Pairs of hex digits; reasons "Odd number of digits", "Invalid character 'x' at position n".
std::expected<std::string, std::string> hex_decode(std::string_view text);

// writeFile: a resolved page path; creates the parent folders ("mkdir {}: {}"), then "writeFile {}: {}".
std::expected<json, std::string> write_file(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                            std::string_view path, std::string_view content);
// The same for a relative page path only (no absolute-path check), as the project save writes project.data.
std::expected<json, std::string> write_data_file(const paths::Roots& roots, std::string_view path,
                                                 std::string_view content);
// The verbatim path text's parents created (failures ignored), then the bytes; "write {}: {}".
std::expected<json, std::string> write_bytes_creating_dirs(std::string_view path, std::string_view bytes);
// writeFileAbsoluteFromBase64: the Base64 after the last "," (blanks trimmed) written as with
// write_bytes_creating_dirs; "base64 decode for {}: {}" with codec::base64_decode's reason.
std::expected<json, std::string> write_base64_file(std::string_view path, std::string_view data);
// clearProject: empties <data>/project except "assets" and the preferences "config.json", or creates it.
// true or an error text.
std::expected<json, std::string> clear_project(const paths::Roots& roots);

// MD5, MD5file, MD5string, readFile, readAbsoluteFile, writeFile, writeFileAbsolute,
// writeFileAbsoluteFromBase64, writeFileAbsoluteFromHEXString, deleteFile, deleteAbsoluteFile,
// createFolder, fileList, folderList, fileCopy, fileCopyAbsolute, clearProject.
void register_bridge_ops(bridge::Ops& ops);

}  // namespace fs_ops
