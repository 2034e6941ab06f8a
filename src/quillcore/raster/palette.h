#pragma once
// The fixed palettes used when converting to 1, 4 and 8 bits per pixel, and the exact
// nearest-colour mapping onto a palette (smallest squared RGB distance, ties to the lowest index).
#include <cstdint>
#include <memory>

#include "raster/bitmap.h"

namespace quill::raster {

// Black and white.
const Palette& MonoPalette();
// The 16 VGA colours.
const Palette& Vga16Palette();
// 256 colours spanning the colour cube evenly.
const Palette& Cube256Palette();
// The fixed palette for a palette format (1, 4 or 8 bit); empty for other formats.
const Palette& FixedPalette(PixelFormat format);
// A grey ramp of n entries from black to white (n >= 2).
Palette GreyPalette(int entries);

// Exact nearest-colour lookup onto one palette. Building it costs a little; mapping is fast.
class PaletteMapper {
 public:
  explicit PaletteMapper(const Palette& palette);
  ~PaletteMapper();
  PaletteMapper(PaletteMapper&&) noexcept;
  PaletteMapper& operator=(PaletteMapper&&) noexcept;
  // Index of the nearest entry (squared RGB distance, ties to the lowest index).
  uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill::raster
