#pragma once
// Colour reduction to at most 256 colours for writers that need a palette.
#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

namespace quill::raster::codecs {

// Chooses a palette of at most 256 entries for the image and fills `indices` (width x height,
// row by row) with the palette index of every pixel. A picture with 256 colours or fewer keeps
// them exactly; otherwise median cut on a 5-bit-per-channel histogram picks the palette (each
// entry the mean of its box) and every pixel maps to its exact nearest entry (smallest squared
// RGB distance, ties to the lowest index).
Palette QuantizeTo256(const Bitmap& image, std::vector<uint8_t>& indices);

}  // namespace quill::raster::codecs
