#pragma once
// Pictures the session and shell tests open.
#include "raster/bitmap.h"

namespace quill::session::testing {

inline constexpr int32_t kWhite = 0xFFFFFF;
inline constexpr int32_t kBlack = 0x000000;

// A white page with a black frame holding a white window holding a black dot.
inline raster::Bitmap Nested() {
  raster::Bitmap bmp(60, 40, core::PixelFormat::Bit32);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 60; ++x) {
      const bool frame = x >= 10 && x <= 49 && y >= 5 && y <= 34;
      const bool window = x >= 20 && x <= 39 && y >= 12 && y <= 27;
      const bool dot = x >= 27 && x <= 32 && y >= 17 && y <= 22;
      bmp.SetPixelColor(x, y, (frame && !window) || dot ? kBlack : kWhite);
    }
  }
  return bmp;
}

}  // namespace quill::session::testing
