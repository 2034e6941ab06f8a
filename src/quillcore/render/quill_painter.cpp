#include "render/quill_painter.h"

#include <memory>

#include "render/screen_points.h"

namespace quill::render {

void TQuillPainter::ClearCanvas(Canvas& canvas, int32_t width, int32_t height, int32_t color) {
  canvas.SetPenColor(color);
  canvas.SetBrushColor(color);
  canvas.SetBrushStyle(BrushStyle::Solid);
  canvas.FillRect({0, 0, width, height});
}

void TQuillPainter::PaintPolyGroup(Canvas& canvas, int32_t /*width*/, const core::TR2VPolyGroup* group,
                                   int32_t /*height*/) {
  canvas.SetPenMode(PenMode::Copy);
  // A resolution of 0 would scale every point to infinity; the settings reader never stores
  // one, but a record filled by hand might.
  const int32_t resolution = settings_.VectorResolution < 1 ? 1 : settings_.VectorResolution;
  const double scale = 1.0 / resolution;
  WalkPreOrder(group, stack_, [&](const core::TR2VPolyGroup& g) {
    if (core::IsPolygonEmpty(g.Polygon)) return;
    BuildScreenPoints(g.Polygon.PolyPts, scale, points_);
    canvas.SetBrushStyle(BrushStyle::Solid);
    canvas.SetBrushColor(g.Polygon.Color);
    canvas.SetPenColor(g.Polygon.Color);
    canvas.Polygon(points_);
  });
  points_.clear();
}

core::CountedInstance<TQuillPainter> MakeQuillPainterInstance(const core::QuillSettings& settings) {
  return core::CountedInstance<TQuillPainter>(
      [&settings] { return std::make_unique<TQuillPainter>(settings); });
}

}  // namespace quill::render
