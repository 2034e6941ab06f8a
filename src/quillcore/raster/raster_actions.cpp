/*
 * Maps a raster action number to its pixel operation and wraps that in two entry points.
 * ApplyRasterActionTo works on the caller's image, through a 32-bit copy when the format differs.
 * ApplyWorkActionTo converts the working image itself to 32 bits first. Both turn any exception
 * into a Failed result.
 */
#include "raster/raster_actions.h"

#include <exception>

#include "raster/convert.h"
#include "raster/effects.h"
#include "raster/tone.h"

namespace quill::raster {

namespace {
bool InRange(int action) {
  return action >= kFirstRasterAction && action <= kLastRasterAction;
}
}  // namespace

OpResult RunRasterAction(Bitmap& image, int action, core::QuillSettings& settings,
                         const core::RunControl& run) {
  // Empty images and out-of-range numbers end as Done before the format test, so they never fail,
  // even when the image is not 32-bit.
  if (image.Empty() || !InRange(action)) return OpResult::Done();
  if (image.Format() != PixelFormat::Bit32) return OpResult::Failed("raster actions work on 32-bit images");
  using core::TRasterAction;
  switch (static_cast<TRasterAction>(action)) {
    case TRasterAction::WaterPaintImage:
      return WaterPaintImage(image, run);
    case TRasterAction::GetOutline:
      return GetOutline(image, run);
    case TRasterAction::DeNoise:
      return DeNoise(image, run);
    case TRasterAction::Phosphorescent:
      return Phosphorescent(image, run);
    case TRasterAction::No:
      return OpResult::Done();
    default:
      // Every other in-range number goes to ApplyToneAction, which returns Done for numbers it
      // does not handle.
      return ApplyToneAction(image, action, settings, run);
  }
}

OpResult ApplyRasterActionTo(Bitmap& image, int action, core::QuillSettings& settings,
                             const core::RunControl& run) {
  if (!InRange(action) || image.Empty()) return OpResult::Done();
  try {
    if (image.Format() == PixelFormat::Bit32) return RunRasterAction(image, action, settings, run);
    // Only the copy is changed; the original keeps its format and is drawn over afterwards, so a
    // Failed result leaves it untouched.
    Bitmap copy = Converted(image, PixelFormat::Bit32);
    OpResult result = RunRasterAction(copy, action, settings, run);
    // A failed operation leaves the image as it was; a stopped one shows the rows it finished.
    if (result.status != OpStatus::Failed) DrawBitmap(image, copy, 0, 0);
    return result;
  } catch (const std::exception& e) {
    return OpResult::Failed(e.what());
  }
}

OpResult ApplyWorkActionTo(Bitmap& work, int action, core::QuillSettings& settings,
                           const core::RunControl& run) {
  try {
    // The conversion comes before the range and empty checks, so even a call that then does
    // nothing leaves the image in 32 bits. A conversion error is reported as Failed.
    if (work.Format() != PixelFormat::Bit32) ConvertFormat(work, PixelFormat::Bit32);
  } catch (const std::exception& e) {
    return OpResult::Failed(e.what());
  }
  if (!InRange(action) || work.Empty()) return OpResult::Done();
  try {
    return RunRasterAction(work, action, settings, run);
  } catch (const std::exception& e) {
    return OpResult::Failed(e.what());
  }
}

}  // namespace quill::raster
