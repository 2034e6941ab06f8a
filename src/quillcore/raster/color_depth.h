#pragma once
// Colour-depth reduction and colour-space conversion: reducing a picture to the colours a
// smaller pixel format can hold, levelling its channels, and RGB to CMYK for the printers'
// colour model. There is no adaptive palette and no dithering.
#include <cstdint>

#include "raster/bitmap.h"

namespace quill::raster {

// Reduces the image's colours to those that `format` can hold while the image keeps its own
// pixel format: every pixel goes through a temporary image of that format (with its fixed
// palette: black and white, the 16 VGA colours or the 256-colour cube, nearest colour) and back.
// 24 and 32 bits leave the pixels unchanged; 15 and 16 bits keep the high 5 (6 for green in 16
// bits) bits of each channel. Device counts as 32 bits; Custom and an empty image change nothing.
// Failures (such as no memory for the temporary image) leave the image unchanged.
void ChangeColorBits(Bitmap& bitmap, PixelFormat format);

// Converts the image to 24 bits per pixel (when it is not) and levels each of its channels:
// with s = 255 div level, c := s * (c div s). Level 10 gives the levels 0, 25, ..., 250; a level
// from 128 up leaves the values unchanged; level 0 (or below) leaves them unchanged too. An
// empty image changes nothing. Returns false when the conversion fails (no memory); the image is
// unchanged then.
bool GroupAndAssimulateColor(Bitmap& bitmap, int level);

// Four bytes cyan, magenta, yellow, black.
struct CmykColor {
  uint8_t C = 0;
  uint8_t M = 0;
  uint8_t Y = 0;
  uint8_t K = 0;
  friend bool operator==(const CmykColor&, const CmykColor&) = default;
};

// C, M, Y := 255 - R, G, B; K := min(C, M, Y) taken out of all three.
CmykColor RGBToCMYK(uint8_t r, uint8_t g, uint8_t b);
// Moves the grey part a = min(C, M, Y) from C, M, Y into K, as far as K stays within 255. After
// RGBToCMYK one of C, M, Y is 0 already, so this changes nothing there.
CmykColor AddUnderColor(CmykColor color);

}  // namespace quill::raster
