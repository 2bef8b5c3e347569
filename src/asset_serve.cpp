#include "asset_serve.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace asset_serve {
namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts(std::string_view b, std::string_view sig, size_t at = 0) {
  return b.size() >= at + sig.size() && b.substr(at, sig.size()) == sig;
}

// Signatures of common binary kinds.
std::string sniff(std::string_view b) {
  using namespace std::literals;
  struct Sig { std::string_view bytes; size_t at; const char* type; };
  static const Sig sigs[] = {
      {"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
      {"\xff\xd8\xff"sv, 0, "image/jpeg"},
      {"GIF87a"sv, 0, "image/gif"},
      {"GIF89a"sv, 0, "image/gif"},
      {"BM"sv, 0, "image/bmp"},
      {"\x00\x00\x01\x00"sv, 0, "image/x-icon"},
      {"II*\x00"sv, 0, "image/tiff"},
      {"MM\x00*"sv, 0, "image/tiff"},
      {"wOFF"sv, 0, "application/font-woff"},
      {"wOF2"sv, 0, "application/font-woff"},
      {"\x00\x01\x00\x00\x00"sv, 0, "application/font-sfnt"},
      {"OTTO"sv, 0, "application/font-sfnt"},
      {"LP"sv, 34, "application/vnd.ms-fontobject"},
      {"PK\x03\x04"sv, 0, "application/zip"},
      {"\x1f\x8b"sv, 0, "application/gzip"},
      {"%PDF"sv, 0, "application/pdf"},
      {"SQLite format 3\x00"sv, 0, "application/vnd.sqlite3"},
      {"ID3"sv, 0, "audio/mpeg"},
      {"OggS"sv, 0, "audio/ogg"},
      {"fLaC"sv, 0, "audio/x-flac"},
      {"\x1a\x45\xdf\xa3"sv, 0, "video/webm"},
      {"ftyp"sv, 4, "video/mp4"},
      {"7z\xbc\xaf\x27\x1c"sv, 0, "application/x-7z-compressed"},
      {"Rar!\x1a\x07"sv, 0, "application/vnd.rar"},
      {"\x00asm"sv, 0, "application/wasm"},
  };
  if (starts(b, "RIFF") && starts(b, "WEBP", 8)) return "image/webp";
  if (starts(b, "RIFF") && starts(b, "WAVE", 8)) return "audio/x-wav";
  if (starts(b, "RIFF") && starts(b, "AVI ", 8)) return "video/x-msvideo";
  for (const auto& s : sigs)
    if (starts(b, s.bytes, s.at)) return s.type;
  return {};
}

std::string by_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
  struct Ext { const char* ext; const char* type; };
  static const Ext table[] = {
      {"bin", "application/octet-stream"}, {"css", "text/css"},  {"less", "text/css"},
      {"sass", "text/css"},                {"styl", "text/css"}, {"csv", "text/csv"},
      {"html", "text/html"},               {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},           {"mjs", "text/javascript"},
      {"json", "application/json"},        {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},                {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},            {"txt", "text/plain"},
  };
  for (const auto& e : table)
    if (ext == e.ext) return e.type;
  return "text/html";
}

std::string after_authority(std::string_view uri) {
  size_t scheme = uri.find("://");
  if (scheme != std::string_view::npos) {
    uri.remove_prefix(scheme + 3);
    size_t slash = uri.find('/');
    uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
  }
  size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  return std::string(uri);
}

std::vector<std::pair<std::string, std::string>> cors() {
  return {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}};
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string request_path(std::string_view uri) { return percent_decode(after_authority(uri)); }

std::string content_type(std::string_view name, std::string_view bytes) {
  if (!name.ends_with(".svg")) {
    std::string t = sniff(bytes);
    if (!t.empty() && t != "text/plain") return t;
  }
  return by_extension(name);
}

Reply serve_page(const ui_assets::UiAssets& assets, std::string_view uri) {
  std::string path = request_path(uri);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  // The name that answered decides the type: the path, path.html, path/index.html, else index.html.
  std::string served;
  std::optional<std::string> body;
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    body = assets.get("/" + candidate);
    if (body) {
      served = candidate;
      break;
    }
  }
  Reply r;
  r.headers = cors();
  if (!body) {
    r.status = 404;
    r.content_type = "text/plain";
    r.body = "not found";
    return r;
  }
  r.content_type = content_type(served, *body);
  r.body = std::move(*body);
  return r;
}

Reply serve_absolute(std::string_view uri) {
  Reply r;
  r.headers = cors();
  r.content_type = "text/plain";
  // The path segment is the whole percent-encoded absolute path.
  std::string path = request_path(uri);
  if (path.starts_with('/')) path.erase(0, 1);
  std::filesystem::path p(path);
  if (!p.is_absolute()) {
    r.status = 403;
    r.body = "not an absolute path";
    return r;
  }
  for (const auto& part : p)
    if (part == "..") {
      r.status = 403;
      r.body = "\"..\" in the path";
      return r;
    }
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(p, ec)) in.open(p, std::ios::binary);
  if (!in.is_open() || !in) {
    r.status = 404;
    r.body = "not found";
    return r;
  }
  r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  r.content_type = content_type(path, r.body);
  return r;
}

}  // namespace asset_serve
