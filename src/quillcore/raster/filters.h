#pragma once
// The nine 3 x 3 convolution filters.
//
// Filtering reads a padded copy of the image whose one-pixel border wraps around (the row above
// the top row is the last row, the column left of the first column is the last column, and so
// on), except the four corners, which repeat the image's own corner pixel on that side. Each of
// red, green and blue becomes clamp(trunc(sum / divisor)) into 0..255; the reserved byte stays.
// Every result depends on the unfiltered pixels only. There is no stop check.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "raster/bitmap.h"
#include "raster/raster_actions.h"

namespace quill::raster {

inline constexpr int kFilterCount = 9;

struct FilterKernel {
  std::array<int16_t, 9> weights{};  // row by row, top-left first
  int32_t divisor = 1;
};

// The menu captions by filter number: "LapPlace", "Hipass", ..., "Soften Less".
std::span<const std::string_view> FilterCaptions();
// The kernel of a filter number 0..8; nullptr for any other number.
const FilterKernel* FilterKernelFor(int filterNo);

// Filters a 32-bit image in place (other formats: Done, nothing changed); rows of any width the
// bitmap limits allow. Fails without changing anything for a zero divisor. The stop token
// (optional) is polled before each row; a stop leaves the rows done filtered (Stopped).
OpResult ConvolveImage(Bitmap& image, const FilterKernel& kernel, const core::StopToken* stop = nullptr);

// Filters an image of any pixel format, keeping the format: other formats go through a 32-bit
// copy that is drawn back only when filtering succeeded. A filter number outside 0..8 does
// nothing. An empty image does nothing. A stop (see ConvolveImage) leaves an image of another
// format as it was.
OpResult ApplyFilterTo(Bitmap& image, int filterNo, const core::StopToken* stop = nullptr);

}  // namespace quill::raster
