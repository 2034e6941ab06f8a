#include "raster/palette.h"

#include <array>

namespace quill::raster {
namespace {

Palette MakeMono() { return {{0, 0, 0, 0}, {255, 255, 255, 0}}; }

Palette MakeVga16() {
  // The 16 VGA colours in their usual order: black, dark red, dark green, olive, navy, purple,
  // teal, silver, grey, red, lime, yellow, blue, fuchsia, aqua, white (stored blue, green, red).
  const std::array<int32_t, 16> rgb{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                    0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                    0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  Palette p;
  for (int32_t c : rgb) p.push_back({BlueOf(c), GreenOf(c), RedOf(c), 0});
  return p;
}

Palette MakeCube256() {
  // Entries 0..215: the 6 x 6 x 6 cube with levels 0, 51, 102, 153, 204, 255, index
  // 36 r + 6 g + b. Entries 216..255: forty greys between the cube's levels, 6 * k + 3 for k =
  // 1..40 skipping values the cube already has, so that grey pictures keep more tones.
  Palette p;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        p.push_back({static_cast<uint8_t>(b * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(r * 51), 0});
      }
    }
  }
  for (int k = 0; p.size() < 256; ++k) {
    const int v = 6 * k + 3;
    if (v % 51 == 0) continue;
    p.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0});
  }
  return p;
}

}  // namespace

const Palette& MonoPalette() {
  static const Palette p = MakeMono();
  return p;
}
const Palette& Vga16Palette() {
  static const Palette p = MakeVga16();
  return p;
}
const Palette& Cube256Palette() {
  static const Palette p = MakeCube256();
  return p;
}
const Palette& FixedPalette(PixelFormat format) {
  static const Palette none;
  switch (format) {
    case PixelFormat::Bit1: return MonoPalette();
    case PixelFormat::Bit4: return Vga16Palette();
    case PixelFormat::Bit8: return Cube256Palette();
    default: return none;
  }
}

Palette GreyPalette(int entries) {
  Palette p;
  if (entries < 2) entries = 2;
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<uint8_t>((i * 255) / (entries - 1));
    p.push_back({v, v, v, 0});
  }
  return p;
}

// A plain scan of the palette. Exact, but slow for whole images: replace by an indexed search
// before using it in a pixel loop.
struct PaletteMapper::Impl {
  Palette palette;
};

PaletteMapper::PaletteMapper(const Palette& palette) : impl_(std::make_unique<Impl>(Impl{palette})) {}
PaletteMapper::~PaletteMapper() = default;
PaletteMapper::PaletteMapper(PaletteMapper&&) noexcept = default;
PaletteMapper& PaletteMapper::operator=(PaletteMapper&&) noexcept = default;

uint8_t PaletteMapper::Nearest(uint8_t r, uint8_t g, uint8_t b) const {
  int best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < impl_->palette.size() && i < 256; ++i) {
    const auto& e = impl_->palette[i];
    const int dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace quill::raster
