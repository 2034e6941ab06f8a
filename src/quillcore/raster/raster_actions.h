#pragma once
// The raster actions by number (1 to 24, the TRasterAction ordinals) and the outcome every
// pixel operation reports. The operations live in tone.h, effects.h and filters.h; this header
// dispatches an action number to them.
#include <string>

#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"

namespace quill::raster {

// How a pixel operation ended: the run-control result. A stop leaves what the operation says it
// leaves (as a rule the rows already done stay changed); a failure leaves the image as far as it
// got when working in place, and callers working on a copy must not draw the copy back.
using OpStatus = core::RunStatus;
using OpResult = core::RunResult;

inline constexpr int kFirstRasterAction = 1;
inline constexpr int kLastRasterAction = 24;

// Runs the operation of one action on a 32-bit image in place. Actions outside 1..24 and
// action 24 do nothing. Reads Level, Threshold and blAutoThreshHold; the two-level image with
// the automatic threshold writes Threshold. Fails (without throwing) for an image that is not
// 32-bit.
OpResult RunRasterAction(Bitmap& image, int action, core::QuillSettings& settings,
                         const core::RunControl& run);

// The dispatcher: does nothing unless 1 <= action <= 24 and the image is not empty. An image
// of another pixel format is worked on through a 32-bit copy that is drawn back (keeping the
// image's format) unless the operation failed.
OpResult ApplyRasterActionTo(Bitmap& image, int action, core::QuillSettings& settings,
                             const core::RunControl& run = {});

// The working-image variant: the image is first converted to 32 bits in place when it is not
// (also for an action out of range), then the action runs on it directly.
OpResult ApplyWorkActionTo(Bitmap& work, int action, core::QuillSettings& settings,
                           const core::RunControl& run = {});

}  // namespace quill::raster
