#pragma once
// The view transform of the main window's picture: which picture pixel a vector point is drawn
// at, and which working-image pixel a picture pixel shows. A value type computed from the sizes
// involved, so the window, the zoom window and the tests compute it alike.
#include <cstdint>

#include "core/model.h"

namespace quill::session {

struct ViewTransform {
  double ScreenPerVector = 1.0;  // picture pixels per vector unit
  double BitmapPerScreen = 1.0;  // working-image pixels per picture pixel

  // The transform for a picture of pictureWidth x pictureHeight showing a working image of
  // imageWidth x imageHeight whose vectors span vectorWidth x vectorHeight units (image size times
  // VectorResolution): the side that limits the picture decides. When the picture is at least as
  // wide, relative to its height, as the vectors are, the heights are compared; otherwise the
  // widths. Sizes below 1 count as 1, so the transform is always finite.
  static ViewTransform For(int32_t pictureWidth, int32_t pictureHeight, int32_t imageWidth,
                           int32_t imageHeight, double vectorWidth, double vectorHeight);

  // Vector point -> picture point, each coordinate rounded to the nearest integer, halves to even.
  core::TRVPoint VectorToScreen(int32_t x, int32_t y) const;
  // Picture point -> working-image pixel, rounded the same way.
  core::TRVPoint ScreenToBitmap(int32_t x, int32_t y) const;
  // Picture point -> vector units (the inverse of VectorToScreen), rounded the same way.
  core::TRVPoint ScreenToVector(int32_t x, int32_t y) const;

  friend bool operator==(const ViewTransform&, const ViewTransform&) = default;
};

}  // namespace quill::session
