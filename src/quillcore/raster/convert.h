#pragma once
// Pixel-format conversion and block transfers between bitmaps: the drawing of one image onto
// another, nearest-pixel stretching and copying a rectangle out.
//
// Whenever pixels land in another format they are converted on the way: palette formats are
// looked up, 15- and 16-bit pixels are widened by shifting, and colours going into a palette
// format are mapped to the exact nearest entry of the destination's palette (squared RGB
// distance, ties to the lowest index). Pixels going into 15 or 16 bits keep the high 5 (6 for
// green in 16 bits) bits of each channel. A 32-bit pixel drawn onto a 32-bit image keeps its
// reserved byte; a pixel coming from any other format gets reserved byte 0.
//
// Rectangles follow the drawing convention: Left and Top are inside, Right and Bottom are the
// first column and row outside, so the width is Right - Left.
#include <cstdint>

#include "core/model.h"
#include "raster/bitmap.h"

namespace quill::raster {

// Converts the bitmap in place to another format. Going to 1, 4 or 8 bits gives the format's
// fixed palette (MonoPalette, Vga16Palette, Cube256Palette) and maps every pixel to its nearest
// entry. Converting to the bitmap's own format changes nothing (its palette stays). Device means
// 32 bits. An empty bitmap only takes the new format. Throws std::invalid_argument for Custom,
// which is no storage format; the bitmap is unchanged then.
void ConvertFormat(Bitmap& bitmap, PixelFormat format);
// A converted copy.
Bitmap Converted(const Bitmap& bitmap, PixelFormat format);

// Draws src onto dst with its top-left pixel at (x, y), converting to dst's format and palette;
// the parts outside dst are clipped. Drawing a bitmap onto itself works as with a copy.
void DrawBitmap(Bitmap& dst, const Bitmap& src, int32_t x, int32_t y);

// Stretches the srcRect part of src onto the dstRect part of dst, nearest pixel. Destination
// pixel i of the rectangle (counted from its left edge) takes source pixel
// floor((i + 1/2) * srcWidth / dstWidth) of the source rectangle: the source pixel under the
// destination pixel's centre. Rows likewise. A rectangle whose Right < Left (or Bottom < Top)
// mirrors the picture on that axis, as the platform's stretching transfer does. Destination
// pixels outside dst, and those whose source pixel falls outside src, are left unchanged. Empty
// rectangles draw nothing.
void StretchDraw(Bitmap& dst, const core::TRect& dstRect, const Bitmap& src, const core::TRect& srcRect);

// A new bitmap of the rectangle's size with src's format and palette holding the rectangle's
// pixels unchanged; the parts of the rectangle outside src are zero bytes. A rectangle with no
// area gives an empty bitmap of src's format. Throws std::length_error beyond the size limits.
Bitmap CopyRect(const Bitmap& src, const core::TRect& rect);

}  // namespace quill::raster
