// Serving page files to window "main": the request address reduced to an asset path, the page lookup,
// the content type, and the files of the asset protocol (absolute paths).
#pragma once
#include "ui_assets.h"

#include <string>
#include <string_view>
#include <vector>

namespace asset_serve {

// The page's origin, named by every CORS answer of the program's schemes.
constexpr std::string_view kPageOrigin = "halvec://localhost";
constexpr std::string_view kPageUrl = "halvec://localhost/";

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides the content type
};

// Percent-decodes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s);
// The path of a request address: scheme and authority, query and fragment removed, then percent-decoded
// ("halvec://localhost/a%20b.svg?x=1" -> "/a b.svg").
std::string request_path(std::string_view uri);
// By signature for names not ending in ".svg", then (no type, or text/plain) by the name's extension.
std::string content_type(std::string_view name, std::string_view bytes);

// A page request: never fails; a missing file answers the start page (an empty table answers 404).
Reply serve_page(const ui_assets::UiAssets& assets, std::string_view uri);
// An asset-protocol request ("asset://localhost/<percent-encoded absolute path>"): the file's bytes, 404
// when it is not a readable regular file, 403 when the path is not absolute.
Reply serve_absolute(std::string_view uri);

}  // namespace asset_serve
