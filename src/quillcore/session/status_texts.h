#pragma once
// The texts the main window's status bar shows, as functions of the values they report, so the
// app, the command-line tool and the tests share one wording.
#include <cstdint>
#include <string>

#include "core/enums.h"
#include "core/model.h"
#include "core/run_control.h"

namespace quill::session {

// After a quick-start vectorization: "Lyrs(%d)Pxls:%d->Plgns:%d" (layers, pixels, polygons).
std::string QuickStartStatusText(const core::PolyGroupStats& stats);
// After the menu's vectorizing commands: "Lyrs(%d)Pxl:%d->Plgns:%d".
std::string MenuStatusText(const core::PolyGroupStats& stats);
// The polygroup view: "Lyr(%d)Pxl:%d->Plgns:%d".
std::string ViewStatusText(const core::PolyGroupStats& stats);
// The polygon view: "Pxls:%d -> Pts:%d".
std::string PolygonStatusText(const core::PolygonCounts& counts);
// The quality step: "Pts:%d -> %d".
std::string RefitStatusText(int64_t before, int64_t after);
// Picture size and zoom: "%d*%d-Zoom:%.2f".
std::string ZoomStatusText(int32_t width, int32_t height, double zoom);
// The working image: "%d*%d-%s" with the pixel-format name.
std::string ImageStatusText(int32_t width, int32_t height, core::PixelFormat format);
// Elapsed time of a vectorization: "%2d:%2d:%2d sec" (hours, minutes, seconds, each padded to two).
std::string ElapsedStatusText(int64_t seconds);
// What the status bar shows for a progress report, or empty when the stage shows nothing there:
// Prepared -> the raster action's name, Traced -> "Polygons:%d", Finished -> the elapsed time.
std::string ProgressStatusText(const core::ProgressReport& report);

}  // namespace quill::session
