#pragma once
// Shared helpers of the codec tests: fixture paths, a reference PPM reader of its own (so that
// references do not go through the decoders under test) and pattern images in every format.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace quill::raster::testing {

inline std::filesystem::path FixtureDir() {
  return std::filesystem::path(QUILL_SOURCE_DIR) / "tests/data/images";
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // r, g, b per pixel, row by row
};

// Reads the binary "P6 w h 255" files the fixture script writes (no comments).
inline bool ReadReferencePpm(const std::filesystem::path& path, RgbImage& image) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  size_t pos = 0;
  const auto token = [&]() {
    while (pos < bytes.size() && std::isspace(bytes[pos]))
      ++pos;
    std::string t;
    while (pos < bytes.size() && !std::isspace(bytes[pos]))
      t += static_cast<char>(bytes[pos++]);
    return t;
  };
  if (token() != "P6") return false;
  image.width = std::stoi(token());
  image.height = std::stoi(token());
  if (token() != "255") return false;
  ++pos;
  const size_t size = static_cast<size_t>(image.width) * image.height * 3;
  if (bytes.size() - pos < size) return false;
  image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                   bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return true;
}

// Largest difference of any channel of any pixel between the bitmap and the reference. 15- and
// 16-bit pictures hold only the high 5 (or 6) bits of a channel, so those are what is compared.
inline int MaxDifference(const Bitmap& image, const RgbImage& ref) {
  int worst = 0;
  const bool words = image.Format() == PixelFormat::Bit15 || image.Format() == PixelFormat::Bit16;
  const int shiftRB = words ? 3 : 0;
  const int shiftG = image.Format() == PixelFormat::Bit16 ? 2 : shiftRB;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      const int32_t c = image.PixelColor(x, y);
      const uint8_t* r = ref.rgb.data() + 3 * (static_cast<size_t>(y) * ref.width + x);
      worst = std::max({worst, std::abs((RedOf(c) >> shiftRB) - (r[0] >> shiftRB)),
                        std::abs((GreenOf(c) >> shiftG) - (r[1] >> shiftG)),
                        std::abs((BlueOf(c) >> shiftRB) - (r[2] >> shiftRB))});
    }
  }
  return worst;
}

// A reproducible pseudo-random picture in the given format; palette formats get a palette of
// their full size with distinct colours.
inline Bitmap PatternImage(PixelFormat format, int32_t width = 29, int32_t height = 13, uint32_t seed = 1) {
  Bitmap image(width, height, format);
  uint32_t state = seed * 2654435761u + 12345u;
  const auto next = [&]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  };
  if (image.Bits() <= 8) {
    Palette palette(size_t{1} << image.Bits());
    for (size_t i = 0; i < palette.size(); ++i) {
      palette[i] = {static_cast<uint8_t>(i * 7 + 3), static_cast<uint8_t>(255 - i),
                    static_cast<uint8_t>(i * 13), 0};
    }
    image.SetPalette(palette);
  }
  const int bits = image.Bits() == 15 ? 16 : image.Bits();
  const size_t used = (static_cast<size_t>(width) * bits + 7) / 8;  // padding stays zero
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (size_t i = 0; i < used; ++i)
      row[i] = next();
    // Bits of a last partial byte beyond the row's end stay clear, as a decoder leaves them.
    if ((static_cast<size_t>(width) * bits) % 8 != 0) {
      const int spare = 8 - static_cast<int>((static_cast<size_t>(width) * bits) % 8);
      row[used - 1] = static_cast<uint8_t>(row[used - 1] & (0xFF << spare));
    }
  }
  return image;
}

}  // namespace quill::raster::testing
