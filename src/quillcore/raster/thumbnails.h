#pragma once
// Scaling images to a given size: area averaging when shrinking, a centred crop stretched
// onto the destination when enlarging; plain crops; the mosaic tile size.
#include <cstdint>

#include "core/interaction.h"
#include "core/run_control.h"
#include "raster/bitmap.h"

namespace quill::raster {

inline constexpr int kMinThumbSize = 40;
inline constexpr int kMaxThumbSize = 120;

// Fills destination (whose size the caller has set) with the scaled source. False, with nothing
// done, when either image is empty.
//
// Shrinking (source at least as wide and as high): both images are converted to 24 bits per
// pixel - the source in place, a side effect callers see - and every destination pixel gets the
// fixed-point average (sum * (65535 div n)) div 65536 of its n-pixel source block, or the
// exact average sum div n where the fixed point would come out more than one level below it
// (large blocks, where the factor falls to 1 or 0). The block edges are trunc(k * step) with the
// step ratio stored as a single-precision float, so a uniform value v comes out v or v - 1 and
// the last source columns or rows may go unread. When the averaging fails, "Src:%d*%d  dest:%d*%d"
// is shown through interaction.Inform and the result is false.
//
// Enlarging in either direction: the centred crop of the source with the destination's aspect
// ratio is stretched onto the whole destination (nearest pixel); formats are kept.
//
// The stop token (optional) is polled once per destination row of the average; a stop ends the
// scaling with false and the destination half filled (the source may be converted already).
bool MakeThumbnail(Bitmap& source, Bitmap& destination, core::Interaction& interaction,
                   const core::StopToken* stop = nullptr);

// Does nothing (false) when the source is empty. An empty destination becomes a new 32-bit
// bitmap; the destination gets width x height and MakeThumbnail fills it. False for a size
// that is not positive or beyond the bitmap limits (the destination is then left as it was).
bool ResizeBitmap(Bitmap& source, Bitmap& destination, int32_t width, int32_t height,
                  core::Interaction& interaction, const core::StopToken* stop = nullptr);

// Replaces the bitmap by the width x height block whose top-left corner is (left, top), pixel
// for pixel, in the same format and palette. The block is clipped to the image; false (bitmap
// unchanged) when nothing of it lies inside. Note the argument order: height before width.
bool CropBitmap(Bitmap& bitmap, int32_t left, int32_t top, int32_t height, int32_t width);

// The mosaic tile edge: size clamped to 40..120.
uint16_t ClampThumbSize(int64_t size);

}  // namespace quill::raster
