/*
 * Converts a text list of pixels into a PNG file, reads width and height from image headers, and
 * wraps file bytes as data URLs. In write_image_data_png the text is split at commas, one cursor
 * walks the fields through the size and byte parsers, and the byte count must match the size
 * before a file is created. encode_png then runs libpng on a PngJob, which carries the input in
 * and the failing stage and message out. For sizes, image_dimensions picks a header layout by
 * signature and image_info_document puts the result into JSON. register_bridge_ops offers these
 * paths to the bridge.
 */
#include "image_ops.h"

#include "codec.h"
#include "file_io.h"
#include "fs_ops.h"
#include "path_rules.h"
#include "text.h"

#include <fmt/format.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace image_ops {

namespace fs = std::filesystem;

namespace {

using Fields = std::vector<std::string_view>;

constexpr const char* kEmpty = "cannot parse integer from empty string";
constexpr const char* kInvalid = "invalid digit found in string";
constexpr const char* kTooLarge = "number too large to fit in target type";

// Unsigned decimal with an optional "+", checked digit by digit as it is read.
std::expected<uint64_t, const char*> parse_unsigned(std::string_view s, uint64_t max) {
  if (s.empty()) return std::unexpected(kEmpty);
  // A lone "+" is reported as an invalid digit, not as an empty string; a "-" fails in the digit
  // loop.
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty()) return std::unexpected(kInvalid);
  }
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::unexpected(kInvalid);
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps v at or below max, so with the limits used here v * 10 + 9
    // cannot overflow 64 bits. With max 255, "256" passes as 2 and 25 and fails at 256.
    if (v > max) return std::unexpected(kTooLarge);
  }
  return v;
}

// Moves the cursor past the field it reads. A blank field is an error here, while parse_image_byte
// skips blanks.
std::expected<uint32_t, std::string> parse_image_dimension(Fields& fields, size_t& at, const char* name) {
  if (at >= fields.size()) return std::unexpected(fmt::format("imageData: missing {}", name));
  auto v = parse_unsigned(text::trim_space(fields[at++]), UINT32_MAX);
  if (!v) return std::unexpected(fmt::format("imageData: bad {}: {}", name, v.error()));
  return static_cast<uint32_t>(*v);
}

// The next pixel byte; none at the end of the list.
std::expected<std::optional<uint8_t>, std::string> parse_image_byte(Fields& fields, size_t& at) {
  while (at < fields.size()) {
    std::string_view raw = fields[at++];
    std::string_view t = text::trim_space(raw);
    // Blank fields add no byte, so a doubled or trailing comma does no harm: "1,1,9,,8,7,6," still
    // gives the four bytes 9, 8, 7 and 6.
    if (t.empty()) continue;
    auto v = parse_unsigned(t, 255);
    if (!v) return std::unexpected(fmt::format("imageData: bad byte {}: {}", path_rules::quoted(raw), v.error()));
    return std::optional<uint8_t>(static_cast<uint8_t>(*v));
  }
  return std::optional<uint8_t>();
}

// Also serves as libpng's error pointer, which is how on_png_error finds it. The stage is the
// index into kStage in write_image_data_png, so the two must keep the same order.
struct PngJob {
  std::FILE* file;
  uint32_t width, height;
  const uint8_t* pixels;
  char message[256];
  int stage;  // 0 header, 1 data, 2 finish
};

// libpng requires that this handler does not return. The message is copied first, cut to 255
// characters, and the jump lands in the setjmp branch of encode_png.
void on_png_error(png_structp png, png_const_charp msg) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg);
  std::longjmp(png_jmpbuf(png), 1);
}
// Having a handler, even an empty one, keeps libpng from printing its warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

// Runs libpng; answers false with job.stage and job.message set on failure. Only plain data lives here,
// as libpng reports errors by a long jump.
bool encode_png(PngJob& job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(job.message, sizeof job.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp answers 0 on the first pass; after a jump from on_png_error it answers 1 and this
  // branch cleans up. Neither png nor info is assigned between the two, so both still hold their
  // values. The null test comes first so that a failed allocation goes straight to the cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(job.message, sizeof job.message, "out of memory");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  // The stage is set before the calls it covers, so that a jump out of them reports the right one.
  job.stage = 0;
  // Raises libpng's default limit of a million pixels per side to 2147483647, the largest side PNG
  // allows. A larger value makes png_set_IHDR fail through on_png_error.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_init_io(png, job.file);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, job.width, job.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  job.stage = 1;
  // Widened before the multiplication: a width of 1073741824 times 4 would wrap to 0 in 32 bits.
  // The row pointers rely on the caller having checked that pixels holds stride * height bytes.
  const size_t stride = static_cast<size_t>(job.width) * 4;
  for (uint32_t y = 0; y < job.height; ++y) png_write_row(png, job.pixels + stride * y);
  job.stage = 2;
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

std::optional<std::string> read_disk(const std::string& path) {
  auto bytes = file_io::read_bytes(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Each byte goes through uint8_t because a signed char of 0xFF would otherwise widen to
// 0xFFFFFFFF. There is no bounds check in these readers: the caller must know that the bytes
// exist.
uint32_t be32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint32_t(uint8_t(b[at + 3]));
}
uint32_t be16(std::string_view b, size_t at) { return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]); }
uint32_t le16(std::string_view b, size_t at) { return uint8_t(b[at]) | (uint32_t(uint8_t(b[at + 1])) << 8); }

// Without a dot the whole text is taken as the extension, so "png" alone gives image/png.
// Lower-casing touches ASCII letters only and does not depend on the locale.
std::string media_type(const std::string& path_text) {
  size_t dot = path_text.rfind('.');
  std::string ext = dot == std::string::npos ? path_text : path_text.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "bmp") return "image/bmp";
  if (ext == "svg") return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace

std::expected<bridge::json, std::string> write_image_data_png(const std::string& path, std::string_view data,
                                                              const DataUrlWriter& data_url_writer) {
  // Trimming is for the test alone; the writer receives the text as it came, white space included.
  if (text::trim_space(data).starts_with("data:")) return data_url_writer(path, data);

  Fields fields;
  // The fields are views into data, not copies. Text without a comma gives one field, and empty
  // text gives one empty field, which then fails as the width.
  for (size_t start = 0;;) {
    size_t comma = data.find(',', start);
    fields.push_back(data.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  size_t at = 0;
  auto width = parse_image_dimension(fields, at, "width");
  if (!width) return std::unexpected(width.error());
  auto height = parse_image_dimension(fields, at, "height");
  if (!height) return std::unexpected(height.error());
  std::vector<uint8_t> pixels;
  for (;;) {
    auto b = parse_image_byte(fields, at);
    if (!b) return std::unexpected(b.error());
    // Two layers: the outer one fails on a bad byte, the inner one is empty at the end of the
    // list.
    if (!*b) break;
    pixels.push_back(**b);
  }
  const uint64_t count = uint64_t(*width) * uint64_t(*height);
  // The product of two 32-bit values fits in 64 bits, but four times it may not. With count at
  // most 2^62 - 1, count * 4 is at most 2^64 - 4.
  if (count > (uint64_t(1) << 62) - 1) return std::unexpected(std::string("imageData: implausible dimensions"));
  if (pixels.size() != count * 4)
    return std::unexpected(fmt::format("imageData: got {} bytes for {}x{} RGBA, expected {}", pixels.size(), *width,
                                       *height, count * 4));

  // Written to a temporary file beside the target and renamed over it when complete: a failed or
  // interrupted write keeps the previous file.
  std::error_code ec;
  fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // Tested before the temporary file is made, so a path that names a folder leaves nothing to
  // remove.
  if (fs::is_directory(target, ec)) return std::unexpected(fmt::format("create {}: {}", path, errno_text(EISDIR)));
  auto tmp = file_io::create_temp_beside(target);
  if (!tmp) return std::unexpected(fmt::format("create {}: {}", path, tmp.error().message()));
  std::FILE* f = std::fopen(tmp->c_str(), "wb");
  if (!f) {
    // Saved at once, as the removal below may change errno.
    int e = errno;
    fs::remove(*tmp, ec);
    return std::unexpected(fmt::format("create {}: {}", path, errno_text(e)));
  }
  // The stream uses this buffer until fclose, so it must outlive the stream, and setvbuf has to
  // come before the first write.
  std::vector<char> buffer(8192);
  std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  PngJob job{f, *width, *height, pixels.data(), {0}, 0};
  bool ok = true;
  // A 0x5 image with no bytes passes the count check and is refused here. Stage 0 makes it "png
  // header for ...: Zero width not allowed", and the shared cleanup below closes and removes the
  // temporary file.
  if (*width == 0 || *height == 0) {
    ok = false;
    std::snprintf(job.message, sizeof job.message, "%s", *width == 0 ? "Zero width not allowed" : "Zero height not allowed");
  }
  if (ok) ok = encode_png(job);
  // Buffered writes can hide a full disk until now, so the flush must succeed before the file may
  // replace the target.
  if (ok && std::fflush(f) != 0) {
    ok = false;
    job.stage = 2;
    std::snprintf(job.message, sizeof job.message, "%s", errno_text(errno).c_str());
  }
  // The file is closed even after an earlier failure, whose message is then kept.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    job.stage = 2;
    std::snprintf(job.message, sizeof job.message, "%s", errno_text(errno).c_str());
  }
  if (ok) {
    if (auto placed = file_io::commit_temp(*tmp, target); !placed) {
      ok = false;
      job.stage = 2;
      std::snprintf(job.message, sizeof job.message, "%s", placed.error().message().c_str());
    }
  }
  if (!ok) {
    fs::remove(*tmp, ec);
    static constexpr const char* kStage[] = {"png header for {}: {}", "png data for {}: {}", "png finish for {}: {}"};
    // The format string is picked at run time, which fmt accepts only through fmt::runtime.
    return std::unexpected(fmt::format(fmt::runtime(kStage[job.stage]), path, job.message));
  }
  return true;
}

// A WebP file: "RIFF", size, "WEBP", then its first chunk: VP8 (lossy: 14-bit sizes after the start
// code), VP8L (lossless: 14-bit sizes less one after the signature byte) or VP8X (extended: 24-bit sizes
// less one).
static std::optional<std::pair<uint32_t, uint32_t>> webp_dimensions(std::string_view b) {
  // The furthest read below ends at byte 29, so 30 bytes cover the three layouts.
  if (b.size() < 30 || !b.starts_with("RIFF") || b.substr(8, 4) != "WEBP") return std::nullopt;
  auto le24 = [&](size_t at) { return le16(b, at) | (uint32_t(uint8_t(b[at + 2])) << 16); };
  std::string_view chunk = b.substr(12, 4);
  // The start code follows the 8-byte chunk header at 12 and a 3-byte frame tag. The mask drops
  // the top two bits of each size field, which hold a scaling hint.
  if (chunk == "VP8 " && uint8_t(b[23]) == 0x9D && uint8_t(b[24]) == 0x01 && uint8_t(b[25]) == 0x2A)
    return std::make_pair(le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF);
  if (chunk == "VP8L" && uint8_t(b[20]) == 0x2F) {
    // The two sizes are packed across byte borders, so four bytes are joined first. For 640x480
    // the value is 479 * 16384 + 639 = 7848575: the low 14 bits give 639 and the next 14 give 479,
    // each plus one.
    uint32_t bits = le16(b, 21) | (le16(b, 23) << 16);
    return std::make_pair((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") return std::make_pair(le24(24) + 1, le24(27) + 1);
  return std::nullopt;
}

std::optional<std::pair<uint32_t, uint32_t>> image_dimensions(std::string_view b) {
  // The signature takes 8 bytes and the length and type of the IHDR chunk another 8, so width is
  // at 16 and height at 20.
  if (b.size() >= 24 && b.starts_with("\x89PNG")) return std::make_pair(be32(b, 16), be32(b, 20));
  if (b.starts_with("RIFF")) return webp_dimensions(b);
  if (b.size() >= 10 && (b.starts_with("GIF87a") || b.starts_with("GIF89a")))
    return std::make_pair(le16(b, 6), le16(b, 8));
  if (b.size() >= 12 && b.starts_with("\xFF\xD8")) {
    size_t pos = 2;
    // Leaves room for the furthest read in the loop, the width's second byte at pos + 8.
    while (pos + 9 < b.size()) {
      if (uint8_t(b[pos]) != 0xFF) {
        ++pos;
        continue;
      }
      uint8_t m = uint8_t(b[pos + 1]);
      // C0 to CF are the frame headers that carry the size, except C4 (Huffman tables), C8
      // (reserved) and CC (arithmetic coding tables). Height is stored before width, hence the
      // swapped offsets.
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
        return std::make_pair(be16(b, pos + 7), be16(b, pos + 5));
      // The segment length counts its own two bytes but not the marker: a length of 16 at pos 2
      // leads to 20. Even a length of 0 moves forward, so the loop ends.
      pos += 2 + be16(b, pos + 2);
    }
  }
  return std::nullopt;
}

std::string image_info_document(const std::string& path_text, const std::optional<std::string>& bytes) {
  auto dims = bytes ? image_dimensions(*bytes) : std::nullopt;
  nlohmann::ordered_json doc;
  doc["height"] = dims ? dims->second : 0;
  doc["path"] = path_text;
  doc["width"] = dims ? dims->first : 0;
  // The replace handler puts a substitute character for bytes of the path that are not valid
  // UTF-8, where the default would throw.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string image_file_info_on_disk(const std::string& path) { return image_info_document(path, read_disk(path)); }

std::string data_url(const std::string& path_text, std::string_view bytes) {
  return fmt::format("data:{};base64,{}", media_type(path_text), codec::base64_encode(bytes));
}

void register_bridge_ops(bridge::Ops& ops) {
  using Value = std::expected<bridge::json, std::string>;
  ops.add("writeFileAbsoluteFromImageData", [](const bridge::json& args, const bridge::Env&) -> Value {
    auto path = bridge::string_arg(args, 0, "writeFileAbsoluteFromImageData");
    if (!path) return std::unexpected(path.error());
    auto data = bridge::string_arg(args, 1, "writeFileAbsoluteFromImageData");
    if (!data) return std::unexpected(data.error());
    if (auto p = path_rules::verbatim(*path); !p) return std::unexpected(p.error());
    return write_image_data_png(*path, *data, fs_ops::write_base64_file);
  });
  ops.add("imageFileInfo", [](const bridge::json& args, const bridge::Env& env) -> Value {
    auto path = bridge::string_arg(args, 0, "imageFileInfo");
    if (!path) return std::unexpected(path.error());
    auto p = path_rules::verbatim(*path);
    if (!p) return std::unexpected(p.error());
    auto bytes = path_rules::read_asset_or_file(env.roots, env.assets, *p);
    // Falls back to the disk when neither the assets nor the roots have the file. If that fails
    // too, the answer is a document with sizes 0 and 0, whereas fileDataUrl returns an error.
    if (!bytes) bytes = read_disk(*path);
    return image_info_document(*path, bytes);
  });
  ops.add("fileDataUrl", [](const bridge::json& args, const bridge::Env& env) -> Value {
    auto path = bridge::string_arg(args, 0, "fileDataUrl");
    if (!path) return std::unexpected(path.error());
    auto p = path_rules::verbatim(*path);
    if (!p) return std::unexpected(p.error());
    auto bytes = path_rules::read_asset_or_file(env.roots, env.assets, *p);
    if (!bytes) {
      auto disk = file_io::read_bytes(*p);
      if (!disk) return std::unexpected(fmt::format("fileDataUrl {}: {}", *path, disk.error().message()));
      bytes = std::move(*disk);
    }
    return data_url(*path, *bytes);
  });
}

}  // namespace image_ops
