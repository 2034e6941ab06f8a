#pragma once
// Contour tracing: regions of equal pixel value in an indexed working image become polygons.
//
// Two pixels belong to one region when they have the same value and are 8-connected, with one
// exception: where two values cross at a 2 x 2 checkerboard (a b over b a), only the darker pair
// connects across it (lower luminance of its palette entry; on a tie the lower value), so a
// one-pixel dark outline stays unbroken and the light inside it stays a region of its own. A traced
// polygon receives the region's boundary pixels in walking order (the edge chain) and the
// background pixels met around each of them (the outer chain), both in pixels of the traced
// image. Refit later turns the chains into outlines.
//
// Neighbour direction codes 1..8 run counter-clockwise on screen (y grows downwards) starting
// to the right: 1 (x+1, y), 2 (x+1, y-1), 3 (x, y-1), 4 (x-1, y-1), 5 (x-1, y), 6 (x-1, y+1),
// 7 (x, y+1), 8 (x+1, y+1).
//
// Pixel values by format, and what a position outside the image reads as while the outer
// chain is collected: 1 bit (most significant bit leftmost) reads 0 outside; 4 bit (high nibble
// for even x) reads 1 outside; 8 bit reads 0 outside for the region tracer and the marker value
// for the image tracer.
#include <cstdint>

#include "core/model.h"
#include "core/run_control.h"
#include "raster/bitmap.h"

namespace quill::vectorize {

// Traces the single region under (x, y) of a 1-, 4- or 8-bit image into polygon.
//
// variant is the pixel format the caller expects (chosen from pfQuillBmp); when the image is
// empty or has another format nothing happens and the result is false. Otherwise the polygon is
// cleared and receives Color (the traced value), StartX/StartY and both chains; a point outside
// the image is replaced by the image centre. gapTolerance: differing runs shorter than this
// many pixels on the way left from the click to the region's left boundary are bridged (0
// bridges nothing). True when a trace ran; on an internal failure the polygon is left cleared
// and the result is false. The image is not changed.
bool TraceRegionAt(const raster::Bitmap& image, core::PixelFormat variant, int32_t x, int32_t y,
                   int32_t gapTolerance, core::TR2VPolygonRec& polygon);

// Traces every region of an 8-bit image, one polygroup per traced region under root.
//
// root is cleared first and its pixel box becomes the image's. With applyTransparentColor the
// value of the top-left pixel marks background (regions of that value produce nothing); without
// it every pixel of value 1 is first rewritten to 2 and 1 serves as the marker. The image is
// scratch: traced boundaries are painted with the marker. Each new group holds Color (the
// traced value), its start pixel, both chains and its pixel box and area; groups keep seed
// order (top to bottom, left to right). The stop token is polled before each row of the seed scan
// and before each seed is traced; a stop clears root and ends with 0 and a Stopped outcome.
// Running out of memory clears root too (outcome Failed with the reason): a partial tree is never
// left behind as if it were the picture. Progress: Stage::Tracing with seeds traced of all seeds.
// Returns the number of groups left under root. An empty or non-8-bit image does nothing and
// returns 0 (outcome Done). Runs on the caller's thread; the token may be raised from any other.
int32_t TraceAllRegions(raster::Bitmap& image, core::TR2VPolyGroup& root, bool applyTransparentColor,
                        const core::RunControl& run = {}, core::RunResult* outcome = nullptr);

}  // namespace quill::vectorize
