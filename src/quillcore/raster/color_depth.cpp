#include "raster/color_depth.h"

#include <algorithm>
#include <exception>

#include "raster/convert.h"
#include "raster/palette.h"

namespace quill::raster {

void ChangeColorBits(Bitmap& bitmap, PixelFormat format) {
  if (bitmap.Empty() || format == PixelFormat::Custom) return;
  // 24 and 32 bits hold every colour: nothing to reduce, and the reserved bytes stay as well.
  if (format == PixelFormat::Device || format == PixelFormat::Bit24 || format == PixelFormat::Bit32) return;
  try {
    // Through a temporary of the smaller format and back; the image's own format and palette
    // stay. The temporary is complete before the image is touched, so a failure changes nothing.
    Bitmap reduced(bitmap.Width(), bitmap.Height(), format);
    reduced.SetPalette(FixedPalette(format));
    DrawBitmap(reduced, bitmap, 0, 0);
    DrawBitmap(bitmap, reduced, 0, 0);
  } catch (const std::exception&) {
    // Swallowed: a colour reduction that cannot run leaves the picture as it was.
  }
}

bool GroupAndAssimulateColor(Bitmap& bitmap, int level) {
  if (bitmap.Empty()) return true;
  try {
    ConvertFormat(bitmap, PixelFormat::Bit24);
  } catch (const std::exception&) {
    return false;
  }
  if (level <= 0) return true;
  const int s = 255 / level;
  const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 3;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (size_t i = 0; i < rowBytes; ++i)
      row[i] = static_cast<uint8_t>(s * (row[i] / s));
  }
  return true;
}

CmykColor RGBToCMYK(uint8_t r, uint8_t g, uint8_t b) {
  CmykColor c{static_cast<uint8_t>(255 - r), static_cast<uint8_t>(255 - g), static_cast<uint8_t>(255 - b), 0};
  c.K = std::min({c.C, c.M, c.Y});
  if (c.K > 0) {
    c.C = static_cast<uint8_t>(c.C - c.K);
    c.M = static_cast<uint8_t>(c.M - c.K);
    c.Y = static_cast<uint8_t>(c.Y - c.K);
  }
  return c;
}

CmykColor AddUnderColor(CmykColor color) {
  int a = std::min({color.C, color.M, color.Y});
  if (a + color.K > 255) a = 255 - color.K;
  color.C = static_cast<uint8_t>(color.C - a);
  color.M = static_cast<uint8_t>(color.M - a);
  color.Y = static_cast<uint8_t>(color.Y - a);
  color.K = static_cast<uint8_t>(color.K + a);
  return color;
}

}  // namespace quill::raster
