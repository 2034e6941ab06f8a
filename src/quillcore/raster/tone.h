#pragma once
// Point operations on 32-bit images: channel images, the two-level image, levelizing,
// brightness, contrast, saturation and the per-channel steps (raster actions 1 to 19).
//
// Every operation here:
// - changes nothing and reports Done when the image is empty or not 32-bit;
// - never touches the reserved (fourth) byte of a pixel;
// - asks run.StopRequested() before each row, top row first; on a stop the rows
//   already done stay changed and the rest stay as they were (the two-level image differs,
//   see DichotomizeImage).
// Rows of any width the bitmap limits allow are handled.
#include <cstdint>

#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/raster_actions.h"

namespace quill::raster {

// Intensity of a pixel: (R + G + B) div 3.
inline int Intensity(uint8_t r, uint8_t g, uint8_t b) {
  return (r + g + b) / 3;
}

// Mean intensity: the sum over i = 0..255 of (count[i] / N) * i in double precision, each counter
// divided by N before it is multiplied. 0 for an empty image. Pixels are read as 32-bit.
double MeanIntensity(const Bitmap& image);

// Any of the actions 1 to 19 (other numbers do nothing). Levelizing reads settings.Level; the
// two-level image reads blAutoThreshHold and Threshold and may write Threshold.
OpResult ApplyToneAction(Bitmap& image, int action, core::QuillSettings& settings,
                         const core::RunControl& run);

// "Dichotomize Image". With blAutoThreshHold: one stop check first (a stop changes nothing),
// then Threshold := the mean intensity rounded half to even. Then, without stop checks, pixels
// with intensity above Threshold become white and the others black.
OpResult DichotomizeImage(Bitmap& image, core::QuillSettings& settings, const core::RunControl& run);

// "Gray Levelize Image": with s = 255 div level, B, G, R := (I div s) * s. A level of 0 changes
// nothing and returns at once; from 128 up s = 1, which changes nothing either.
OpResult GrayLevelizeImage(Bitmap& image, uint8_t level, const core::RunControl& run);

// "Color Levelize Image": with s = 255 div level, each channel c := s * (c div s); level 0
// changes nothing.
OpResult ColorLevelizeImage(Bitmap& image, uint8_t level, const core::RunControl& run);

}  // namespace quill::raster
