#include "seed_assets.h"

#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace seed_assets {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr unsigned kCellW = 100, kCellH = 102;

// One icon sheet: cols x rows cells, each a rounded tile with a simple glyph.
std::string draw_sheet(unsigned cols, unsigned rows, Rgb tile, Rgb ink, bool selected, unsigned variant) {
  unsigned w = cols * kCellW, h = rows * kCellH;
  std::string px(static_cast<size_t>(w) * h * 4, '\0');
  auto put = [&](unsigned x, unsigned y, Rgb c, uint8_t a) {
    size_t i = (static_cast<size_t>(y) * w + x) * 4;
    px[i] = static_cast<char>(c.r), px[i + 1] = static_cast<char>(c.g), px[i + 2] = static_cast<char>(c.b);
    px[i + 3] = static_cast<char>(a);
  };
  for (unsigned cy = 0; cy < rows; ++cy)
    for (unsigned cx = 0; cx < cols; ++cx) {
      unsigned shape = (cy * cols + cx + variant) % 5;
      for (unsigned y = 0; y < kCellH; ++y)
        for (unsigned x = 0; x < kCellW; ++x) {
          double dx = x - 50.0, dy = y - 51.0;
          // rounded tile
          double ex = std::max(0.0, std::abs(dx) - 34.0), ey = std::max(0.0, std::abs(dy) - 34.0);
          bool in_tile = ex * ex + ey * ey <= 100.0;
          if (!in_tile) continue;
          bool glyph = false;
          switch (shape) {
            case 0: glyph = dx * dx + dy * dy <= 22.0 * 22.0 && dx * dx + dy * dy >= 14.0 * 14.0; break;  // ring
            case 1: glyph = std::abs(dx) <= 18 && std::abs(dy) <= 18; break;                                 // square
            case 2: glyph = dy <= 18 && dy >= -18 && std::abs(dx) <= (dy + 18) * 0.6; break;                  // triangle
            case 3: glyph = std::abs(dx) <= 6 || std::abs(dy) <= 6; break;                                   // plus
            default: glyph = std::abs(dx) + std::abs(dy) <= 22; break;                                       // diamond
          }
          Rgb c = glyph ? ink : tile;
          if (selected && !glyph) c = Rgb{static_cast<uint8_t>(c.r / 2 + 20), static_cast<uint8_t>(c.g / 2 + 90),
                                          static_cast<uint8_t>(c.b / 2 + 127)};
          put(cx * kCellW + x, cy * kCellH + y, c, 255);
        }
    }
  return encode_png(w, h, px);
}

// A small GIF of rainbow stripes (six colours), written with clear codes often enough that every code
// stays 4 bits wide.
std::string rainbow_gif() {
  constexpr unsigned w = 48, h = 24;
  const std::array<Rgb, 8> palette = {Rgb{230, 40, 40}, {245, 150, 30}, {245, 230, 40}, {60, 200, 60},
                                      {40, 120, 230},   {140, 60, 200}, {255, 255, 255}, {0, 0, 0}};
  std::string out = "GIF89a";
  auto u16 = [&](unsigned v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8); };
  u16(w), u16(h);
  out += static_cast<char>(0xF2);  // global table of 8 colours
  out += '\0', out += '\0';
  for (auto c : palette) out += static_cast<char>(c.r), out += static_cast<char>(c.g), out += static_cast<char>(c.b);
  out += "\x21\xF9\x04";  // graphic control: no transparency, no delay
  out += std::string("\x00\x00\x00\x00\x00", 5);
  out += ',';
  u16(0), u16(0), u16(w), u16(h);
  out += '\0';
  out += '\x03';  // minimum code size: codes are 4 bits, clear = 8, end = 9
  std::string codes;
  uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](unsigned code) {
    acc |= code << bits;
    bits += 4;
    while (bits >= 8) codes += static_cast<char>(acc & 0xFF), acc >>= 8, bits -= 8;
  };
  unsigned n = 0;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      if (n++ % 4 == 0) emit(8);
      emit(std::min(5u, (y + x / 8) * 6 / h % 6));
    }
  emit(9);
  if (bits) codes += static_cast<char>(acc & 0xFF);
  for (size_t i = 0; i < codes.size(); i += 255) {
    auto block = codes.substr(i, 255);
    out += static_cast<char>(block.size());
    out += block;
  }
  out += '\0';
  out += ';';
  return out;
}

struct Glyph {
  const char* family;
  const char* body;
};

// Our own line drawings, one per family; the number picks the ink.
constexpr Glyph kGlyphs[] = {
    {"appliances", R"(<rect x="16" y="12" width="32" height="40" rx="3"/><circle cx="32" cy="36" r="10"/><line x1="20" y1="19" x2="28" y2="19"/>)"},
    {"arrows", R"(<path d="M14 32h30M34 20l12 12-12 12"/>)"},
    {"buttons", R"(<circle cx="32" cy="32" r="18"/><circle cx="32" cy="32" r="6"/>)"},
    {"generic", R"(<rect x="14" y="14" width="36" height="36" rx="6"/><circle cx="32" cy="32" r="4"/>)"},
    {"hvac", R"(<path d="M32 12v40M15 22l34 20M15 42l34-20"/><circle cx="32" cy="32" r="5"/>)"},
    {"irrigation", R"(<path d="M32 12c8 12 14 20 14 27a14 14 0 0 1-28 0c0-7 6-15 14-27z"/>)"},
    {"lighting", R"(<path d="M24 40a14 14 0 1 1 16 0v6H24z"/><line x1="26" y1="52" x2="38" y2="52"/>)"},
    {"multimedia", R"(<rect x="12" y="16" width="40" height="32" rx="4"/><path d="M28 25v14l11-7z"/>)"},
    {"openings", R"(<rect x="18" y="10" width="28" height="44"/><circle cx="40" cy="33" r="2"/>)"},
    {"security", R"(<path d="M32 10l18 7v13c0 11-8 19-18 24-10-5-18-13-18-24V17z"/>)"},
    {"shading", R"(<rect x="14" y="12" width="36" height="6"/><path d="M16 24h32M16 30h32M16 36h32M16 42h32"/>)"},
};

std::string drawing(const std::string& name) {
  auto dash = name.rfind('-');
  std::string family = name.substr(0, dash);
  int number = std::stoi(name.substr(dash + 1));
  const char* body = kGlyphs[3].body;
  for (const auto& g : kGlyphs)
    if (family == g.family) body = g.body;
  static constexpr const char* kInk[] = {"#2f6fb5", "#3a9a5b", "#c0672b", "#7a4fb0", "#b03a4f", "#2a8f96"};
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
      "<g fill=\"none\" stroke=\"{}\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
      "{}</g></svg>\n",
      kInk[number % 6], body);
}

}  // namespace

std::string encode_png(unsigned width, unsigned height, const std::string& rgba) {
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return {};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  std::string out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t len) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), len);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned y = 0; y < height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

const std::vector<SeedFile>& seed_tree() {
  static const std::vector<SeedFile> tree = [] {
    std::vector<SeedFile> t;
    const Rgb blue{52, 101, 164}, green{78, 154, 6}, grey{85, 87, 83}, amber{196, 160, 0}, white{250, 250, 250};
    t.push_back({"icons/ZELIcons2.png", draw_sheet(5, 4, green, white, false, 1)});
    t.push_back({"icons/ZELIcons3.png", draw_sheet(5, 4, amber, white, false, 2)});
    t.push_back({"icons/audio.png", draw_sheet(4, 2, grey, white, false, 3)});
    t.push_back({"icons/zel-icons.png", draw_sheet(5, 4, blue, white, false, 0)});
    t.push_back({"icons/nyan-cat-rainbow.gif", rainbow_gif()});
    t.push_back({"icons/selected_ZELIcons2.png", draw_sheet(5, 4, green, white, true, 1)});
    t.push_back({"icons/selected_ZELIcons3.png", draw_sheet(5, 4, amber, white, true, 2)});
    t.push_back({"icons/selected_audio.png", draw_sheet(4, 2, grey, white, true, 3)});
    t.push_back({"icons/selected_zel-icons.png", draw_sheet(5, 4, blue, white, true, 0)});
    for (const char* name :
         {"appliances-01", "arrows-17",   "buttons-06",    "buttons-12",    "generic-04",    "generic-31",
          "generic-41",    "hvac-01",     "hvac-03",       "hvac-05",       "hvac-06",       "hvac-10",
          "hvac-12",       "hvac-13",     "hvac-15",       "hvac-16",       "hvac-17",       "hvac-23",
          "hvac-27",       "irrigation-03", "lighting-02", "lighting-03",   "lighting-66",   "multimedia-02",
          "multimedia-03", "openings-27", "security-01",   "security-08",   "security-15",   "shading-17"})
      t.push_back({std::string("pemu-icons/") + name, drawing(name)});
    return t;
  }();
  return tree;
}

}  // namespace seed_assets
