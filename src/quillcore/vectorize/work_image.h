#pragma once
// Fast, exact building blocks for the pipeline's 8-bit working image.
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"

namespace quill::vectorize {

// Draws image onto the 8-bit destination at (0, 0), each colour mapped to the nearest entry of
// the destination's palette (squared RGB distance, ties to the lowest index): the result of
// raster::DrawBitmap, reached faster for 32-bit sources by mapping each run of equal pixels once.
// The destination must be 8-bit and at least as large as the image.
void MapOntoIndexed(raster::Bitmap& destination, const raster::Bitmap& image);

// Applies a raster action that is a point operation (each pixel's result depends on its own
// colour alone; "Gray Levelize Image" is one) to an 8-bit image with the result that
// raster::ApplyRasterActionTo gives - a 32-bit copy, the action, the copy mapped back to the
// palette - by working on the 256 palette colours once and translating the indices. Fails, with
// the image unchanged, for an image that is not 8-bit. A stop raised while the palette is worked
// on leaves the image unchanged and is reported as Stopped.
core::RunResult ApplyPointActionByPalette(raster::Bitmap& image, int action, core::QuillSettings& settings,
                                          const core::RunControl& run = {});

}  // namespace quill::vectorize
