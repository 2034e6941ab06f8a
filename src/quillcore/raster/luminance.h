#pragma once
// Which of two colours is the darker one, the same way everywhere a picture's light and dark
// parts are told apart (tracing junctions, Gerber polarity).
#include <cstdint>

#include "raster/bitmap.h"

namespace quill::raster {

// Luminance in thousandths of a level, 0 .. 255000: television luma weights, so a saturated
// blue counts as dark and a saturated green as light, as the eye sees them.
constexpr int32_t Luminance1000(uint8_t r, uint8_t g, uint8_t b) {
  return 299 * r + 587 * g + 114 * b;
}

inline int32_t Luminance1000(int32_t color) {
  return Luminance1000(RedOf(color), GreenOf(color), BlueOf(color));
}

// Dark: luminance below the middle of the range (a grey of 128 or more is light).
inline bool IsDarkColor(int32_t color) {
  return Luminance1000(color) < 128 * 1000;
}

}  // namespace quill::raster
