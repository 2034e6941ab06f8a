/*
 * Derives two scale factors from the picture, image and vector sizes, then converts points with
 * them, rounding each coordinate with halves to even.
 */
#include "session/view_transform.h"

#include <algorithm>

#include "core/rounding.h"

namespace quill::session {

ViewTransform ViewTransform::For(int32_t pictureWidth, int32_t pictureHeight, int32_t imageWidth,
                                 int32_t imageHeight, double vectorWidth, double vectorHeight) {
  const double pw = std::max(1, pictureWidth);
  const double ph = std::max(1, pictureHeight);
  const double iw = std::max(1, imageWidth);
  const double ih = std::max(1, imageHeight);
  const double vw = std::max(1.0, vectorWidth);
  const double vh = std::max(1.0, vectorHeight);
  ViewTransform t;
  // Example: picture 800 x 600, image 100 x 100, vectors 1000 x 1000: 1.33 >= 1, so
  // BitmapPerScreen = 100 / 600 and ScreenPerVector = 0.6.
  if (pw / ph >= vw / vh) {
    t.BitmapPerScreen = ih / ph;
    t.ScreenPerVector = ph / vh;
  } else {
    t.BitmapPerScreen = iw / pw;
    t.ScreenPerVector = pw / vw;
  }
  return t;
}

core::TRVPoint ViewTransform::VectorToScreen(int32_t x, int32_t y) const {
  return {core::RoundHalfEven(x * ScreenPerVector), core::RoundHalfEven(y * ScreenPerVector)};
}

core::TRVPoint ViewTransform::ScreenToBitmap(int32_t x, int32_t y) const {
  return {core::RoundHalfEven(x * BitmapPerScreen), core::RoundHalfEven(y * BitmapPerScreen)};
}

core::TRVPoint ViewTransform::ScreenToVector(int32_t x, int32_t y) const {
  // Dividing is defined because both For and the default keep ScreenPerVector above zero.
  return {core::RoundHalfEven(x / ScreenPerVector), core::RoundHalfEven(y / ScreenPerVector)};
}

}  // namespace quill::session
