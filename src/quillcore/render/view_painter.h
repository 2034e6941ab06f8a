#pragma once
// The view painter: draws the vectorization result in the current display mode (gDispMode),
// either a whole polygroup tree or one polygon, with optional first-point marks, sequence and
// start-point labels, outlines in segment colours and the working-image overlay. The main
// window's view paints with it onto its picture after clearing that to white; "Apply Polygroup
// Image" paints with it onto the working image; `quill render` paints with it onto a file.
//
// The caller gives the surface and the scale (ScreenPerVector); this painter decides colours,
// pens, fills, marks and the order of drawing.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "render/canvas.h"

namespace quill::render {

// The fixed colours of the display modes (colour values 0x00BBGGRR).
inline constexpr int32_t kOutlineGrey = 0x507D7D;  // red 125, green 125, blue 80
inline constexpr int32_t kWhite = 0xFFFFFF;
inline constexpr int32_t kLime = 0x00FF00;
inline constexpr int32_t kBlack = 0x000000;
inline constexpr int32_t kBlue = 0xFF0000;    // the stand-alone polygon in the view
inline constexpr int32_t kYellow = 0x00FFFF;  // the highlight of a picked polygon
// Colour of the first-point marks and of the labels: red.
inline constexpr int32_t MarkerColor = 0x0000FF;

// A label placed with its left edge at a first point closer than this to the right edge of the
// picture moves this far left, so that it stays readable.
inline constexpr int32_t kLabelRightMargin = 60;

// The display flags and the polygon counter of the main window; all off and 0 at start. The
// main window owns one of these and shares it with its view painter.
struct ViewDisplayState {
  bool ShowFirstPoint = false;     // cross mark at each polygon's first point
  bool ShowPolySeq = false;        // sequence label "%d(L%d) " at each polygroup's first point
  bool ShowStartXY = false;        // coordinate label "sxy(%d,%d)" at the first point
  bool XorPaintSourceBmp = false;  // overlay of the working image after painting
  bool ShowLineSegment = false;    // outlines drawn as segments coloured by position
  // Running number of the polygroups painted; the view sets it to 0 before each repaint.
  int32_t PolygonSeqCounter = 0;
};

class ViewPainter {
 public:
  // Reads gDispMode and LayerColors from the settings at every paint; both the settings and
  // the display state must outlive the painter.
  ViewPainter(const core::QuillSettings& settings, ViewDisplayState& state)
      : settings_(settings), state_(state) {}

  // Surface pixels per vector unit; the caller sets it before painting.
  double ScreenPerVector = 1.0;

  // Sets the pen mode to copy and paints the group and everything below it, each group's own
  // polygon (with its marks and labels) before its children, children in list order. A group
  // whose polygon is empty is skipped, without mark or count, but its children are painted.
  // A null group paints nothing.
  //
  // By gDispMode (fill / outline / what is drawn); "segments" means DrawSegments of the
  // polygon's screen point list, drawn after the polygon when ShowLineSegment is on:
  //   0 Raster          Color         / Color        / polygon, segments
  //   1 Polyline        white         / outline grey / segments only when ShowLineSegment,
  //                                                    else the polygon
  //   2 RasterPolyline  Color         / outline grey / polygon, segments
  //   3 Gerber          black on odd layers, lime on even ones (both) / polygon, segments
  //   4 LayerdPolygon   LayerColors[Layer mod 10] (both)              / polygon, segments
  //   5 PolyBezier      -             / outline grey / segments only when ShowLineSegment,
  //                                                    else the Bezier outline (see below)
  // Any other mode draws no polygon; marks and labels still appear.
  //
  // The Bezier outline is the polygon's fitted BezierPts scaled like the screen point list and
  // drawn as cubic curves, so the mode shows the curves the writers would save. A polygon
  // without a usable Bezier list (empty, or not 3n + 1 points) shows its polyline outline.
  void DrawPolyGroup(Canvas& canvas, const core::TR2VPolyGroup* group);

  // Paints one polygon (at least two points) with the given pen mode for everything drawn and
  // the colour C:
  //   0  C / C              polygon, segments when ShowLineSegment
  //   1  hollow / C         segments only when `segments`, else the outline
  //   2  C / outline grey   polygon, segments when ShowLineSegment
  //   3  lime / lime        polygon, segments when ShowLineSegment
  //   4  C / C              polygon, segments when ShowLineSegment
  //   5  hollow / grey      segments only when ShowLineSegment, else the Bezier outline
  // then the cross mark and the "sxy(%d,%d)" label; no sequence number is counted.
  // The view passes copy, ShowLineSegment and blue; a picked polygon is highlighted with Xor,
  // ShowLineSegment and yellow, so painting it again removes the highlight.
  void DrawPolygon(Canvas& canvas, const core::TR2VPolygonRec& polygon, PenMode mode, bool segments,
                   int32_t color);

  // The outline as separate lines coloured by position: pen width 1 (restored afterwards),
  // from the last point of the closed list to point i in LayerColors[i mod 10] for every i, so
  // segment i (point i - 1 to point i) shows colour i mod 10.
  void DrawSegments(Canvas& canvas, std::span<const core::TRVPoint> closed);

  // The working-image overlay, when XorPaintSourceBmp is on and the painted tree (or polygon)
  // is not empty: the working image shows through, at (0, 0) and unscaled, wherever the painted
  // picture is white; every other pixel (the polygons, outlines and marks) stays as painted.
  // Returns whether it was applied.
  bool OverlayWorkingImage(Canvas& canvas, const raster::Bitmap& working,
                           const core::TR2VPolyGroup* painted) const;
  bool OverlayWorkingImage(Canvas& canvas, const raster::Bitmap& working,
                           const core::TR2VPolygonRec& painted) const;

  // The label texts.
  static std::string SequenceLabel(int32_t counter, int32_t layer);  // "%d(L%d) "
  static std::string StartXYLabel(int32_t x, int32_t y);             // "sxy(%d,%d)"

  // The colour of a layer in LayerdPolygon mode: entry Layer mod 10 of LayerColors, a negative
  // layer wrapping the same way into 0..9.
  int32_t LayerColor(int32_t layer) const;

 private:
  void DrawGroupPolygon(Canvas& canvas, const core::TR2VPolyGroup& group);
  void DrawBezierOutline(Canvas& canvas, const core::TR2VPolygonRec& polygon);
  void DrawMarkAndLabel(Canvas& canvas, const core::TR2VPolygonRec& polygon, const std::string& label);

  const core::QuillSettings& settings_;
  ViewDisplayState& state_;
  core::TRVPointArray points_;
  core::TRVPointArray bezier_;
  std::vector<const core::TR2VPolyGroup*> stack_;
};

// Applies the working-image overlay unconditionally (see ViewPainter::OverlayWorkingImage).
void ApplyWorkingImageOverlay(Canvas& canvas, const raster::Bitmap& working);

}  // namespace quill::render
