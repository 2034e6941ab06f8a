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
                         core::Interaction& interaction) {
  if (image.Empty() || !InRange(action)) return OpResult::Ok();
  if (image.Format() != PixelFormat::Bit32) return OpResult::Fail("raster actions work on 32-bit images");
  using core::TRasterAction;
  switch (static_cast<TRasterAction>(action)) {
    case TRasterAction::WaterPaintImage:
      return WaterPaintImage(image, interaction);
    case TRasterAction::GetOutline:
      return GetOutline(image, interaction);
    case TRasterAction::DeNoise:
      return DeNoise(image, interaction);
    case TRasterAction::Phosphorescent:
      return Phosphorescent(image, interaction);
    case TRasterAction::No:
      return OpResult::Ok();
    default:
      return ApplyToneAction(image, action, settings, interaction);
  }
}

OpResult ApplyRasterActionTo(Bitmap& image, int action, core::QuillSettings& settings,
                             core::Interaction& interaction) {
  if (!InRange(action) || image.Empty()) return OpResult::Ok();
  core::BusyScope busy(interaction);
  try {
    if (image.Format() == PixelFormat::Bit32) return RunRasterAction(image, action, settings, interaction);
    Bitmap copy = Converted(image, PixelFormat::Bit32);
    OpResult result = RunRasterAction(copy, action, settings, interaction);
    // A failed operation leaves the image as it was; a stopped one shows the rows it finished.
    if (result.status != OpStatus::Failed) DrawBitmap(image, copy, 0, 0);
    return result;
  } catch (const std::exception& e) {
    return OpResult::Fail(e.what());
  }
}

OpResult ApplyWorkActionTo(Bitmap& work, int action, core::QuillSettings& settings,
                           core::Interaction& interaction) {
  try {
    if (work.Format() != PixelFormat::Bit32) ConvertFormat(work, PixelFormat::Bit32);
  } catch (const std::exception& e) {
    return OpResult::Fail(e.what());
  }
  if (!InRange(action) || work.Empty()) return OpResult::Ok();
  core::BusyScope busy(interaction);
  try {
    return RunRasterAction(work, action, settings, interaction);
  } catch (const std::exception& e) {
    return OpResult::Fail(e.what());
  }
}

}  // namespace quill::raster
