#pragma once
// Playing the drawing records of an enhanced metafile onto a 24-bit picture: polygons,
// polylines, Beziers, rectangles, rounded rectangles, ellipses and paths, drawn with solid pens
// and brushes through the world transform and the mapping mode, plus the bitmap records.
#include <string>

#include "raster/codecs/codec_util.h"

namespace quill::raster::codecs {

// True for the records that draw shapes (as opposed to bitmaps and state changes): a metafile
// holding any of them is played with PlayEmf.
bool IsShapeRecord(uint32_t type);
// True for the records that would draw something PlayEmf cannot show (text, arcs, clipping...).
bool IsUnsupportedRecord(uint32_t type);

// The bitmap records (BitBlt, StretchBlt, SetDIBitsToDevice, StretchDIBits), shared with the
// player: the destination rectangle in logical units (x, y, width, height), the raster
// operation and whether a bitmap comes with it. False for a damaged record.
bool EmfBitmapDestination(uint32_t type, Bytes record, int32_t destination[4], uint32_t& rop,
                          bool& hasBitmap);
// Draws the record onto the canvas rectangle (x, y, width, height in canvas pixels; negative
// sizes mirror), adding the pixels visited to spent. False with the reason for a damaged bitmap.
bool DrawEmfBitmap(uint32_t type, Bytes record, int64_t x, int64_t y, int64_t width, int64_t height,
                   Bitmap& canvas, int64_t& spent, std::string* error);

// Plays the records of the metafile (header already checked by the caller) onto a white picture
// of the header's frame at 96 pixels per inch. Records that would draw something this player
// cannot show (text, clipping, hatched or pattern brushes, dashed pens, arcs, raster operations
// other than copying) make it fail with the record named in the reason; records that change no
// pixel are passed over.
bool PlayEmf(Bytes data, Bitmap& out, std::string* error);

}  // namespace quill::raster::codecs
