/*
 * Maps pixel formats to bit depths and back, checks image sizes against the limits, and implements
 * Bitmap's storage and per-pixel colour access. Reset alone sizes the pixel buffer and stride,
 * which ScanLine, PixelColor and SetPixelColor rely on for addressing, and Clear frees that
 * buffer. Palette formats read and write indices into palette_, while the others pack channels
 * directly. The row-pointer helpers hand out raw pointers into the buffer Reset allocated.
 */
#include "raster/bitmap.h"

#include <stdexcept>

#include "raster/palette.h"

namespace quill::raster {

int BitsPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::Bit1:
      return 1;
    case PixelFormat::Bit4:
      return 4;
    case PixelFormat::Bit8:
      return 8;
    case PixelFormat::Bit15:
      return 15;
    case PixelFormat::Bit16:
      return 16;
    case PixelFormat::Bit24:
      return 24;
    case PixelFormat::Device:
    case PixelFormat::Bit32:
      return 32;
    case PixelFormat::Custom:
      return 0;
  }
  return 0;
}

// This is the inverse of BitsPerPixel for the concrete formats; Device is never returned because
// 32 maps to Bit32.
PixelFormat FormatForBits(int bits) {
  switch (bits) {
    case 1:
      return PixelFormat::Bit1;
    case 4:
      return PixelFormat::Bit4;
    case 8:
      return PixelFormat::Bit8;
    case 15:
      return PixelFormat::Bit15;
    case 16:
      return PixelFormat::Bit16;
    case 24:
      return PixelFormat::Bit24;
    case 32:
      return PixelFormat::Bit32;
    default:
      return PixelFormat::Custom;
  }
}

bool CheckImageSize(int64_t width, int64_t height, std::string* reason) {
  const auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (width < 0 || height < 0) return fail("negative image size");
  if (width > kMaxSide || height > kMaxSide) {
    return fail("image of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is larger than 32768 pixels on a side");
  }
  // Both sides are at most 32768 here, so the 64-bit product cannot overflow; 32768 x 32768 passes
  // the side test but fails this one.
  if (width * height > kMaxPixels) {
    return fail("image of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels has more than 512 million pixels");
  }
  return true;
}

Bitmap::Bitmap(int32_t width, int32_t height, PixelFormat format) {
  Reset(width, height, format);
}

void Bitmap::Reset(int32_t width, int32_t height, PixelFormat format) {
  std::string reason;
  // Both validity checks run before any member changes, so a rejected size or format leaves the
  // bitmap's fields as they were.
  if (!CheckImageSize(width, height, &reason)) throw std::length_error(reason);
  if (format == PixelFormat::Device) format = PixelFormat::Bit32;
  if (format == PixelFormat::Custom) throw std::invalid_argument("custom pixel format");
  // A 15-bit pixel occupies a whole 16-bit word, so it is sized as 16.
  const int bits = BitsPerPixel(format) == 15 ? 16 : BitsPerPixel(format);
  // Rows are rounded up to whole 32-bit words: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
  // bytes.
  stride_ = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
  width_ = width;
  height_ = height;
  format_ = format;
  pixels_.assign(stride_ * static_cast<size_t>(height), 0);
  const Palette& fixed = FixedPalette(format);
  // A palette of the right length, such as one set before Reset, is kept; only a mismatched entry
  // count brings in the fixed one.
  if (palette_.size() != fixed.size()) palette_ = fixed;
}

void Bitmap::Clear() {
  width_ = 0;
  height_ = 0;
  stride_ = 0;
  pixels_.clear();
  // shrink_to_fit gives the memory back rather than only emptying the vector; palette_ is left as
  // it is.
  pixels_.shrink_to_fit();
}

int32_t Bitmap::PixelColor(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = ScanLine(y);
  const auto fromPalette = [&](unsigned index) {
    if (index >= palette_.size()) return 0;
    const PaletteEntry& e = palette_[index];
    return ColorValue(e.Red, e.Green, e.Blue);
  };
  switch (format_) {
    case PixelFormat::Bit1:
      // Bit 7 holds the leftmost pixel, so x = 10 reads byte 1 shifted right by 5.
      return fromPalette((row[x >> 3] >> (7 - (x & 7))) & 1u);
    case PixelFormat::Bit4:
      return fromPalette((x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4));
    case PixelFormat::Bit8:
      return fromPalette(row[x]);
    case PixelFormat::Bit15: {
      const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      return ColorValue(static_cast<uint8_t>(((w >> 10) & 31) << 3),
                        static_cast<uint8_t>(((w >> 5) & 31) << 3), static_cast<uint8_t>((w & 31) << 3));
    }
    case PixelFormat::Bit16: {
      const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      // A word of 0xFFFF gives red 248, green 252 and blue 248.
      return ColorValue(static_cast<uint8_t>(((w >> 11) & 31) << 3),
                        static_cast<uint8_t>(((w >> 5) & 63) << 2), static_cast<uint8_t>((w & 31) << 3));
    }
    case PixelFormat::Bit24:
      return ColorValue(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    // Bit32 lands here, as Reset turns Device into Bit32 and refuses Custom; each pixel is four
    // bytes, blue first.
    default:
      return ColorValue(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
}

void Bitmap::SetPixelColor(int32_t x, int32_t y, int32_t color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* row = ScanLine(y);
  const uint8_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  switch (format_) {
    case PixelFormat::Bit1:
    case PixelFormat::Bit4:
    case PixelFormat::Bit8: {
      // The palette search is shared by all three depths; the 1- and 4-bit formats keep only the
      // low bit or nibble of the index.
      const uint8_t index = NearestIndex(palette_, r, g, b);
      if (format_ == PixelFormat::Bit8) {
        row[x] = index;
      } else if (format_ == PixelFormat::Bit4) {
        uint8_t& byte = row[x >> 1];
        // Even x sits in the high nibble and odd x in the low one; the other pixel in the byte is
        // preserved.
        byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | (index & 0x0F))
                       : static_cast<uint8_t>((byte & 0x0F) | (index << 4));
      } else {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = (index & 1) ? static_cast<uint8_t>(row[x >> 3] | mask)
                                  : static_cast<uint8_t>(row[x >> 3] & ~mask);
      }
      break;
    }
    case PixelFormat::Bit15: {
      const unsigned w = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      row[2 * x] = static_cast<uint8_t>(w);
      row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
      break;
    }
    case PixelFormat::Bit16: {
      const unsigned w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      row[2 * x] = static_cast<uint8_t>(w);
      row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
      break;
    }
    case PixelFormat::Bit24:
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
      break;
    default:
      row[4 * x] = b;
      row[4 * x + 1] = g;
      row[4 * x + 2] = r;
      break;
  }
}

PByteAry2D RowPointers(Bitmap& bitmap) {
  PByteAry2D rows(static_cast<size_t>(bitmap.Height()));
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    rows[static_cast<size_t>(y)] = bitmap.ScanLine(y);
  return rows;
}

pRGB24Ary2D RGB24RowPointers(Bitmap& bitmap) {
  pRGB24Ary2D rows;
  if (bitmap.Format() != PixelFormat::Bit24) return rows;
  rows.resize(static_cast<size_t>(bitmap.Height()));
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    rows[static_cast<size_t>(y)] = reinterpret_cast<RGB24*>(bitmap.ScanLine(y));
  }
  return rows;
}

}  // namespace quill::raster
