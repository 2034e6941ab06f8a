#pragma once
// The bitmap every raster operation works on: top-down rows, each padded to a multiple of four
// bytes, with a palette for 1, 4 and 8 bits per pixel. A 32-bit pixel lies in memory as blue,
// green, red, reserved; a 24-bit pixel as blue, green, red; 15- and 16-bit pixels are
// little-endian words (x1555 and 565). Colour values handed around as one integer have red in
// the lowest byte (0x00BBGGRR). In 1- and 4-bit rows the leftmost pixel sits in the high bits of
// a byte.
//
// Reading a 15- or 16-bit pixel widens each channel by shifting (the low bits become zero), so a
// colour reduced to 16 bits keeps exactly the high 5, 6 and 5 bits of its channels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/enums.h"

namespace quill::raster {

using core::PixelFormat;

// Largest accepted side and pixel count; decoders and allocations refuse anything beyond.
inline constexpr int32_t kMaxSide = 32768;
inline constexpr int64_t kMaxPixels = 512LL * 1024 * 1024;

// A palette entry as stored in a bitmap (blue, green, red, reserved).
struct PaletteEntry {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
  uint8_t Reserved = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
using Palette = std::vector<PaletteEntry>;

inline int32_t ColorValue(uint8_t r, uint8_t g, uint8_t b) {
  return r | (g << 8) | (b << 16);
}
inline uint8_t RedOf(int32_t c) {
  return static_cast<uint8_t>(c & 0xFF);
}
inline uint8_t GreenOf(int32_t c) {
  return static_cast<uint8_t>((c >> 8) & 0xFF);
}
inline uint8_t BlueOf(int32_t c) {
  return static_cast<uint8_t>((c >> 16) & 0xFF);
}

// Bits per pixel of a format; Device counts as 32 bits and Custom as 0.
int BitsPerPixel(PixelFormat format);
// The format for a bit count (1, 4, 8, 15, 16, 24, 32), or Custom for anything else.
PixelFormat FormatForBits(int bits);

class Bitmap {
 public:
  Bitmap() = default;
  // An image of the given size, all bytes zero; a palette format gets the fixed palette of its
  // depth (see palette.h). Throws std::length_error for sizes beyond the limits above.
  Bitmap(int32_t width, int32_t height, PixelFormat format);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Device is stored as Bit32; Custom is never stored.
  PixelFormat Format() const { return format_; }
  int Bits() const { return BitsPerPixel(format_); }
  // Bytes per row, a multiple of four.
  size_t Stride() const { return stride_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  uint8_t* ScanLine(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* ScanLine(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  uint8_t* Data() { return pixels_.data(); }
  const uint8_t* Data() const { return pixels_.data(); }
  size_t DataSize() const { return pixels_.size(); }

  Palette& Colors() { return palette_; }
  const Palette& Colors() const { return palette_; }
  void SetPalette(Palette palette) { palette_ = std::move(palette); }

  // Resizes to the given size and format; the contents become all zero bytes. A palette format
  // keeps the current palette when it has the right number of entries, else gets the fixed one.
  // Throws std::length_error beyond the limits.
  void Reset(int32_t width, int32_t height, PixelFormat format);
  // Releases the pixels: 0 x 0, format unchanged.
  void Clear();

  // The colour value of a pixel (palette looked up, 0 for an index beyond the palette; 15/16 bit
  // widened by shifting); 0 outside the image.
  int32_t PixelColor(int32_t x, int32_t y) const;
  // Stores a colour value at a pixel: exact for 24 and 32 bit, truncated to 5/6 bits for 15/16,
  // and the nearest palette entry for palette formats. Outside the image nothing happens.
  void SetPixelColor(int32_t x, int32_t y, int32_t color);

  friend bool operator==(const Bitmap&, const Bitmap&) = default;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  PixelFormat format_ = PixelFormat::Bit32;
  size_t stride_ = 0;
  std::vector<uint8_t> pixels_;
  Palette palette_;
};

// Row-pointer views of a bitmap's pixel memory: element i points to the first byte of row i.
// They own nothing and become invalid when the bitmap is resized, reformatted or freed.
using PByteAry2D = std::vector<uint8_t*>;
struct RGB24 {
  uint8_t Blue;
  uint8_t Green;
  uint8_t Red;
};
using pRGB24Ary2D = std::vector<RGB24*>;

PByteAry2D RowPointers(Bitmap& bitmap);
// Only for 24-bit bitmaps; empty otherwise.
pRGB24Ary2D RGB24RowPointers(Bitmap& bitmap);

// Absent, or width 0 or height 0.
inline bool IsGraphicEmpty(const Bitmap* bitmap) {
  return bitmap == nullptr || bitmap->Empty();
}

// Size checks used before any allocation: false with a reason for sizes that are negative, over
// kMaxSide on a side or over kMaxPixels in all.
bool CheckImageSize(int64_t width, int64_t height, std::string* reason = nullptr);

}  // namespace quill::raster
