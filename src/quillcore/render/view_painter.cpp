/*
 * Paints vectorization results onto a Canvas. DrawPolyGroup walks a polygroup tree with
 * WalkPreOrder and hands each group to DrawGroupPolygon, while DrawPolygon paints one lone polygon
 * with a pen mode and colour chosen by the caller. Both turn the polygon's vector points into the
 * shared points_ buffer at ScreenPerVector, choose fill, pen and shape by the settings' gDispMode,
 * and then call DrawMarkAndLabel, which reads points_.front(). points_, bezier_ and stack_ are
 * reused buffers kept between calls. The display flags and the sequence counter live in the
 * ViewDisplayState shared with the owner, and OverlayWorkingImage is meant to run after painting.
 */
#include "render/view_painter.h"

#include <cstdint>

#include "render/screen_points.h"

namespace quill::render {
namespace {

using core::TDisplayMode;

// Sets the brush style on every call because DrawPolygon's hollow path sets a clear brush on the
// same canvas, and a later fill would otherwise stay hollow.
void SetFill(Canvas& canvas, int32_t brush, int32_t pen) {
  canvas.SetBrushStyle(BrushStyle::Solid);
  canvas.SetBrushColor(brush);
  canvas.SetPenColor(pen);
}

}  // namespace

// Counter 7 on layer 2 gives "7(L2) ". The trailing space keeps an sxy label appended after it in
// DrawGroupPolygon from running into it.
std::string ViewPainter::SequenceLabel(int32_t counter, int32_t layer) {
  return std::to_string(counter) + "(L" + std::to_string(layer) + ") ";
}

// x = -4, y = 12 gives "sxy(-4,12)", because std::to_string keeps the minus sign.
std::string ViewPainter::StartXYLabel(int32_t x, int32_t y) {
  return "sxy(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

int32_t ViewPainter::LayerColor(int32_t layer) const {
  // mod keeps the sign of the layer; folding it into 0..9 keeps a negative layer (never made by
  // the vectorizer, but possible in an edited tree) from indexing outside the table.
  int32_t index = layer % core::kLayerColorCount;
  // With kLayerColorCount 10, layer -3 gives -3 % 10 = -3, which folds to 7, so layer -3 shares a
  // colour with layer 7.
  if (index < 0) index += core::kLayerColorCount;
  return settings_.LayerColors[static_cast<size_t>(index)];
}

void ViewPainter::DrawSegments(Canvas& canvas, std::span<const core::TRVPoint> closed) {
  // An empty list draws nothing and leaves the pen width untouched.
  if (closed.empty()) return;
  // Keeps the caller's pen width so the restore at the end leaves the canvas as it was found.
  const int32_t width = canvas.PenWidth();
  canvas.SetPenWidth(1);
  // Starting at the last point makes the first LineTo the closing segment. With four points the
  // lines are 3→0, 0→1, 1→2 and 2→3, in colour entries 0, 1, 2 and 3.
  canvas.MoveTo(closed.back().X, closed.back().Y);
  for (size_t i = 0; i < closed.size(); ++i) {
    // LineTo uses the current pen, so the colour is set before each segment.
    canvas.SetPenColor(settings_.LayerColors[i % core::kLayerColorCount]);
    canvas.LineTo(closed[i].X, closed[i].Y);
  }
  canvas.SetPenWidth(width);
}

void ViewPainter::DrawBezierOutline(Canvas& canvas, const core::TR2VPolygonRec& polygon) {
  const size_t n = polygon.BezierPts.size();
  // A usable list is one start point plus three points per cubic curve. n = 4 gives one curve and
  // n = 7 gives two, while n = 5 or 6 falls back to the polyline.
  if (n >= 4 && (n - 1) % 3 == 0) {
    // bezier_ is scaled by the same factor as points_, so the curves line up with the polygon and
    // the marks.
    ScalePoints(polygon.BezierPts, ScreenPerVector, bezier_);
    canvas.PolyBezier(bezier_);
  } else {
    // The fallback draws points_, so the caller must already have built it from this same polygon.
    canvas.Polyline(points_);
  }
}

void ViewPainter::DrawMarkAndLabel(Canvas& canvas, const core::TR2VPolygonRec& polygon,
                                   const std::string& label) {
  // Both callers rebuild points_ from this polygon just before calling, so front() is this
  // polygon's first point on screen.
  const int32_t fx = points_.front().X, fy = points_.front().Y;
  if (state_.ShowFirstPoint) {
    // 64-bit sums: a first point near the int32 limits must not overflow.
    for (int64_t d = -3; d <= 3; ++d) {
      const int64_t x = fx + d;
      if (x >= INT32_MIN && x <= INT32_MAX) canvas.DrawPixel(static_cast<int32_t>(x), fy, MarkerColor);
    }
    for (int64_t d = -3; d <= 3; ++d) {
      const int64_t y = fy + d;
      if (y >= INT32_MIN && y <= INT32_MAX) canvas.DrawPixel(fx, static_cast<int32_t>(y), MarkerColor);
    }
    // The centre pixel is drawn again in the polygon's own colour, so the cross shows which
    // polygon it belongs to.
    canvas.DrawPixel(fx, fy, polygon.Color);
  }
  if (!label.empty()) {
    // With a canvas 800 wide the limit is 740. A first point at x = 770 puts the label at 710,
    // while one at x = 700 keeps the label at 700.
    const int64_t limit = static_cast<int64_t>(canvas.Width()) - kLabelRightMargin;
    const int32_t x = fx > limit ? static_cast<int32_t>(static_cast<int64_t>(fx) - kLabelRightMargin) : fx;
    canvas.SetFontColor(MarkerColor);
    canvas.TextOut(x, fy, label);
  }
}

// Per-group painting. The empty check comes before the counter, so a skipped group takes no
// sequence number.
void ViewPainter::DrawGroupPolygon(Canvas& canvas, const core::TR2VPolyGroup& group) {
  const core::TR2VPolygonRec& polygon = group.Polygon;
  if (core::IsPolygonEmpty(polygon)) return;
  // Rebuilds points_ for this group. DrawSegments, DrawBezierOutline and DrawMarkAndLabel all read
  // this buffer afterwards.
  BuildScreenPoints(polygon.PolyPts, ScreenPerVector, points_);
  const bool segments = state_.ShowLineSegment;
  switch (settings_.gDispMode) {
    case TDisplayMode::Raster:
      SetFill(canvas, polygon.Color, polygon.Color);
      canvas.Polygon(points_);
      if (segments) DrawSegments(canvas, points_);
      break;
    case TDisplayMode::Polyline:
      if (segments) {
        DrawSegments(canvas, points_);
      } else {
        // Without segments, Polyline mode shows white shapes with grey edges.
        SetFill(canvas, kWhite, kOutlineGrey);
        canvas.Polygon(points_);
      }
      break;
    case TDisplayMode::RasterPolyline:
      SetFill(canvas, polygon.Color, kOutlineGrey);
      canvas.Polygon(points_);
      if (segments) DrawSegments(canvas, points_);
      break;
    case TDisplayMode::Gerber: {
      // Islands and holes alternate layer by layer, as on a printed board's copper.
      const int32_t color = group.Layer % 2 != 0 ? kBlack : kLime;
      SetFill(canvas, color, color);
      canvas.Polygon(points_);
      if (segments) DrawSegments(canvas, points_);
      break;
    }
    case TDisplayMode::LayerdPolygon: {
      const int32_t color = LayerColor(group.Layer);
      SetFill(canvas, color, color);
      canvas.Polygon(points_);
      if (segments) DrawSegments(canvas, points_);
      break;
    }
    case TDisplayMode::PolyBezier:
      if (segments) {
        DrawSegments(canvas, points_);
      } else {
        canvas.SetPenColor(kOutlineGrey);
        DrawBezierOutline(canvas, polygon);
      }
      break;
    default:
      break;
  }

  // The count goes up in every mode, including ones that draw nothing. The first painted group
  // after the view resets the counter is therefore number 1, in pre-order.
  ++state_.PolygonSeqCounter;
  std::string label;
  if (state_.ShowPolySeq) label += SequenceLabel(state_.PolygonSeqCounter, group.Layer);
  // With both flags on, the joined label reads like "3(L1) sxy(10,20)".
  if (state_.ShowStartXY) label += StartXYLabel(points_.front().X, points_.front().Y);
  DrawMarkAndLabel(canvas, polygon, label);
}

void ViewPainter::DrawPolyGroup(Canvas& canvas, const core::TR2VPolyGroup* group) {
  // Copy is set once for the whole tree, since a DrawPolygon highlight may have left the canvas in
  // Xor mode.
  canvas.SetPenMode(PenMode::Copy);
  // stack_ is handed to the walk as a reusable buffer, so repeated paints do not allocate a new
  // stack.
  WalkPreOrder(group, stack_, [&](const core::TR2VPolyGroup& g) { DrawGroupPolygon(canvas, g); });
}

void ViewPainter::DrawPolygon(Canvas& canvas, const core::TR2VPolygonRec& polygon, PenMode mode,
                              bool segments, int32_t color) {
  // With fewer than two points nothing is drawn, no mark or label either, and the pen mode stays
  // as it was.
  if (polygon.PolyPts.size() < 2) return;
  canvas.SetPenMode(mode);
  BuildScreenPoints(polygon.PolyPts, ScreenPerVector, points_);
  // The `segments` argument only matters in Polyline mode; the other modes follow ShowLineSegment.
  const bool showSegments = state_.ShowLineSegment;
  // A clear brush makes Polygon draw only the outline, in the given pen colour.
  const auto hollow = [&](int32_t pen) {
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetPenColor(pen);
  };
  switch (settings_.gDispMode) {
    case TDisplayMode::Raster:
    case TDisplayMode::LayerdPolygon:
      SetFill(canvas, color, color);
      canvas.Polygon(points_);
      if (showSegments) DrawSegments(canvas, points_);
      break;
    case TDisplayMode::Polyline:
      if (segments) {
        DrawSegments(canvas, points_);
      } else {
        hollow(color);
        canvas.Polygon(points_);
      }
      break;
    case TDisplayMode::RasterPolyline:
      SetFill(canvas, color, kOutlineGrey);
      canvas.Polygon(points_);
      if (showSegments) DrawSegments(canvas, points_);
      break;
    case TDisplayMode::Gerber:
      // A lone polygon has no layer, so Gerber mode always paints it lime.
      SetFill(canvas, kLime, kLime);
      canvas.Polygon(points_);
      if (showSegments) DrawSegments(canvas, points_);
      break;
    case TDisplayMode::PolyBezier:
      if (showSegments) {
        DrawSegments(canvas, points_);
      } else {
        hollow(kOutlineGrey);
        DrawBezierOutline(canvas, polygon);
      }
      break;
    default:
      break;
  }
  // No sequence number is counted here. Only the start-point label can appear, and it is empty
  // when ShowStartXY is off.
  DrawMarkAndLabel(canvas, polygon,
                   state_.ShowStartXY ? StartXYLabel(points_.front().X, points_.front().Y) : "");
}

void ApplyWorkingImageOverlay(Canvas& canvas, const raster::Bitmap& working) {
  // Source AND NOT destination would blacken nearly everything (every bit set in a light
  // polygon masks the image); the overlay is meant to show the image through the white of
  // the painted picture and leave the polygons visible.
  canvas.BlockTransfer(0, 0, canvas.Width(), canvas.Height(), working, 0, 0, RasterOp::SrcOnWhite);
}

bool ViewPainter::OverlayWorkingImage(Canvas& canvas, const raster::Bitmap& working,
                                      const core::TR2VPolyGroup* painted) const {
  // Returns false without touching the canvas when the flag is off or nothing was painted, so the
  // caller can tell whether the overlay happened.
  if (!state_.XorPaintSourceBmp || core::IsPolyGroupEmpty(painted)) return false;
  ApplyWorkingImageOverlay(canvas, working);
  return true;
}

bool ViewPainter::OverlayWorkingImage(Canvas& canvas, const raster::Bitmap& working,
                                      const core::TR2VPolygonRec& painted) const {
  if (!state_.XorPaintSourceBmp || core::IsPolygonEmpty(painted)) return false;
  ApplyWorkingImageOverlay(canvas, working);
  return true;
}

}  // namespace quill::render
