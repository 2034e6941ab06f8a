#pragma once
// Region effects on 32-bit images: water painting, outline, de-noise and phosphorescent
// (raster actions 20 to 23).
//
// Colours are compared by blue, green and red only; the reserved byte never takes part.
#include <cstdint>

#include "core/run_control.h"
#include "raster/bitmap.h"
#include "raster/raster_actions.h"

namespace quill::raster {

// The widest window the water painting's tally handles; the bitmap limits keep every picture
// below it (a side of 32768 pixels gives 164). Rows of any width the bitmap limits allow are
// handled by every effect.
inline constexpr int kMaxWaterPaintWindow = 254;

// The marker colour of the outline effect (1, 1, 1).
inline constexpr uint8_t kOutlineMark = 1;

// Window edge of the water painting: 2 * (max(width, height) div 400) + 2.
int WaterPaintWindow(int32_t width, int32_t height);

// "WaterPaint Image": maps the image onto the 256-colour palette, then replaces every pixel by
// the most frequent value of the m x m window right of and below it (rows top-down, pixels left
// to right), then of the window left of and above it (bottom-up, right to left). Positions
// outside the image sample the pixel itself; ties go to the value seen first. One stop check
// before each row of each pass; a stop or a failure (window above 254, i.e. a side of 50800
// pixels or more) leaves the image as it was. The reserved bytes stay. Other pixel formats go
// through a 32-bit copy drawn back on success.
OpResult WaterPaintImage(Bitmap& image, const core::RunControl& run);

// "Get Outline": the water painting, then in rows 1 .. height-2 the inner pixels of every run of
// at least three equal pixels whose upper neighbour has the run's colour or the mark colour and
// whose lower neighbour has the run's colour become the mark colour (1, 1, 1). A stop check
// before each of those rows; on a stop the rows done stay changed (and the water painting
// stays). Nothing happens for an image that is not 32-bit.
OpResult GetOutline(Bitmap& image, const core::RunControl& run);

// "DeNoise": the same row and run scan without the water painting; single pixels and
// one-pixel-wide lines are widened to at least 2 x 2 by painting right and down. A stop check
// before each row; done rows stay changed. Nothing happens for an image that is not 32-bit.
OpResult DeNoise(Bitmap& image, const core::RunControl& run);

// "phosphorescent": one stop check (a stop changes nothing), then pixels darker than the mean
// intensity are scaled up toward it with their hue kept (reserved byte set to 0 in changed
// pixels). Nothing happens for an image that is not 32-bit.
OpResult Phosphorescent(Bitmap& image, const core::RunControl& run);

}  // namespace quill::raster
