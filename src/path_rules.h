// How the page's path texts become file-system paths: lexical normalisation, confinement under the data
// root, the page-asset lookup for paths inside the html root, and reading text files.
#pragma once
#include "paths.h"
#include "ui_assets.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace path_rules {

namespace fs = std::filesystem;

// "." dropped, ".." removes the last name (never the root); nothing is asked of the file system.
fs::path normalize_path(const fs::path& p);
// True when the components of p begin with all components of root.
bool is_within(const fs::path& p, const fs::path& root);

// A page text is absolute when it begins with "/" and its first name is an entry at the file-system root
// that is not a top-level entry of the page's own folder (nor a page asset itself). Everything else is
// relative (Windows-style texts included).
bool is_absolute(const paths::Roots& roots, const ui_assets::UiAssets& assets, std::string_view text);

// A relative page text under the html root, normalised and confined to the data root ("\" counts as "/";
// leading "/" are dropped). Error: "path escapes data root: {} -> {}", or the NUL refusal.
std::expected<fs::path, std::string> resolve_data_path(const paths::Roots& roots, std::string_view text);
// The resolved treatment: an absolute text unchanged, any other through resolve_data_path.
std::expected<fs::path, std::string> resolve(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                             std::string_view text);
// The verbatim treatment: the text is the path (relative to the working folder); only a NUL is refused.
std::expected<fs::path, std::string> verbatim(std::string_view text);

// The asset name ("css/site.css") of a path inside the html root, or nothing.
std::optional<std::string> html_relative_path(const paths::Roots& roots, const fs::path& p);
// One page asset through the page-asset lookup; an answer equal to index.html stands for no asset.
std::optional<std::string> read_page_asset(const ui_assets::UiAssets& assets, std::string_view name);
// The content of a path inside the html root, from the disk page folder or the assets; nothing otherwise.
std::optional<std::string> read_asset_or_file(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                              const fs::path& p);
// read_asset_or_file for a file read again and again: a page asset of the embedded table is unpacked once
// and kept (UiAssets::kept).
std::shared_ptr<const std::string> read_asset_kept(const paths::Roots& roots, const ui_assets::UiAssets& assets,
                                                   const fs::path& p);
// A disk file as a JSON string: a missing file is "", other failures "{label} {path}: {reason}".
std::expected<nlohmann::json, std::string> read_text_file(std::string_view label, const fs::path& p);

// Text helpers shared by the bridge modules.
std::string path_text(const fs::path& p);           // invalid UTF-8 replaced by U+FFFD
std::string quoted(std::string_view text);          // "..." with \" \\ and control characters escaped
bool valid_utf8(std::string_view text);
std::string to_valid_utf8(std::string_view bytes);  // invalid sequences replaced by U+FFFD

}  // namespace path_rules
