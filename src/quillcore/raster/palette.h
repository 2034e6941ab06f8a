#pragma once
// The fixed palettes used when converting to 1, 4 and 8 bits per pixel, and the exact
// nearest-colour mapping onto a palette (smallest squared RGB distance, ties to the lowest index).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "raster/bitmap.h"

namespace quill::raster {

// Black (index 0) and white (index 1).
const Palette& MonoPalette();
// The 16 VGA colours in their usual order: black, maroon, green, olive, navy, purple, teal,
// silver, grey, red, lime, yellow, blue, fuchsia, aqua, white.
const Palette& Vga16Palette();
// 256 colours spanning the colour cube evenly:
//   0..215   the 6 x 6 x 6 cube with the levels 0, 51, 102, 153, 204, 255 per channel,
//            index = 36 * red level + 6 * green level + blue level;
//   216..255 forty greys 6k + 3 for k = 0..41, leaving out 51 and 153 which the cube already
//            holds (3, 9, 15, ..., 249 without those two), so grey pictures keep more tones.
const Palette& Cube256Palette();
// The fixed palette for a palette format (1, 4 or 8 bit); empty for other formats.
const Palette& FixedPalette(PixelFormat format);
// A grey ramp of n entries from black to white (n is taken as at least 2).
Palette GreyPalette(int entries);

// True when both palettes have the same number of entries with the same red, green and blue
// values (the reserved byte does not count).
bool SameColors(const Palette& a, const Palette& b);

// The nearest entry by a plain scan of the first 256 entries (squared RGB distance, ties to the
// lowest index); 0 for an empty palette. Right for a single pixel; whole images go through
// PaletteMapper.
uint8_t NearestIndex(const Palette& palette, uint8_t r, uint8_t g, uint8_t b);

// Exact nearest-colour lookup onto one palette (its first 256 entries), built once per palette
// and then fast on whole images. The colour cube is cut into 64 x 64 x 64 cells of 4 x 4 x 4
// colours; each cell keeps, in index order, only the entries that can be nearest to some colour
// inside it: an entry whose smallest distance to the cell exceeds another entry's largest
// distance never wins, and neither does one that another entry beats (ties by index included)
// at every corner of the cell, because the difference of two squared distances is linear.
// Most cells keep one entry, the rest two to four, so a pixel costs one table read and a few
// distances. On the 256-colour palette this maps over 100 million pixels per second on one core
// (bench/bench_palette.cpp). Building takes tens of milliseconds (a plain scan is cheaper for
// a few thousand pixels). A built mapper is read-only and may be shared by threads.
class PaletteMapper {
 public:
  explicit PaletteMapper(const Palette& palette);
  ~PaletteMapper();
  PaletteMapper(PaletteMapper&&) noexcept;
  PaletteMapper& operator=(PaletteMapper&&) noexcept;

  // Index of the nearest entry (squared RGB distance, ties to the lowest index); 0 for an
  // empty palette.
  uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const;
  // Maps count pixels laid out as blue, green, red (bytesPerPixel 3) or blue, green, red,
  // reserved (bytesPerPixel 4) to palette indices.
  void MapPixels(const uint8_t* pixels, int bytesPerPixel, uint8_t* indices, size_t count) const;

  // Shared mappers of the fixed palettes of the 1-, 4- and 8-bit formats; null for other formats.
  static const PaletteMapper* ForFixed(PixelFormat format);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill::raster
