/*
 * Builds the status panel strings from counts, sizes and progress reports. The three polygroup
 * texts share Counts and differ only in their labels. The zoom and elapsed texts format their
 * numbers without depending on the locale. ProgressStatusText sends each report stage to the
 * matching text, so a timed finish reads as an elapsed-time text.
 */
#include "session/status_texts.h"

#include <charconv>
#include <cstdio>

namespace quill::session {
namespace {

// Layers 3, Pixels 1200 and Polygons 45 with "Lyrs" and "Pxls" give "Lyrs(3)Pxls:1200->Plgns:45".
std::string Counts(const char* layers, const char* pixels, const core::PolyGroupStats& stats) {
  return std::string(layers) + "(" + std::to_string(stats.Layers) + ")" + pixels + ":" +
         std::to_string(stats.Pixels) + "->Plgns:" + std::to_string(stats.Polygons);
}

}  // namespace

std::string QuickStartStatusText(const core::PolyGroupStats& stats) {
  return Counts("Lyrs", "Pxls", stats);
}

std::string MenuStatusText(const core::PolyGroupStats& stats) {
  return Counts("Lyrs", "Pxl", stats);
}

std::string ViewStatusText(const core::PolyGroupStats& stats) {
  return Counts("Lyr", "Pxl", stats);
}

std::string PolygonStatusText(const core::PolygonCounts& counts) {
  return "Pxls:" + std::to_string(counts.Pixels) + " -> Pts:" + std::to_string(counts.Points);
}

std::string RefitStatusText(int64_t before, int64_t after) {
  return "Pts:" + std::to_string(before) + " -> " + std::to_string(after);
}

std::string ZoomStatusText(int32_t width, int32_t height, double zoom) {
  char number[64];
  // Locale-independent, two decimals as the status bar shows them.
  const auto r = std::to_chars(number, number + sizeof number, zoom, std::chars_format::fixed, 2);
  return std::to_string(width) + "*" + std::to_string(height) + "-Zoom:" + std::string(number, r.ptr);
}

std::string ImageStatusText(int32_t width, int32_t height, core::PixelFormat format) {
  return std::to_string(width) + "*" + std::to_string(height) + "-" + std::string(core::Name(format));
}

std::string ElapsedStatusText(int64_t seconds) {
  // A negative count clamps to 0. %2lld pads with spaces rather than zeros, so 3725 seconds gives
  // " 1: 2: 5 sec".
  if (seconds < 0) seconds = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%2lld:%2lld:%2lld sec", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string ProgressStatusText(const core::ProgressReport& report) {
  // For Prepared, done holds a raster action number; for Finished it holds milliseconds, so 65000
  // becomes " 0: 1: 5 sec". Any other stage gives an empty text.
  switch (report.stage) {
    case core::Stage::Prepared:
      return std::string(core::Name(static_cast<core::TRasterAction>(report.done)));
    case core::Stage::Traced:
      return "Polygons:" + std::to_string(report.done);
    case core::Stage::Finished:
      return ElapsedStatusText(report.done / 1000);
    default:
      return {};
  }
}

}  // namespace quill::session
