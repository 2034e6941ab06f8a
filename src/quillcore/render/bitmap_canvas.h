#pragma once
// The software canvas: draws on a 32-bit raster::Bitmap, deterministically, so the command-line
// tool's pictures and the tests' expected pixels are the same on every machine.
//
// Pixel coverage rules (a pixel (x, y) is the unit square with its centre at (x + 0.5, y + 0.5);
// integer points lie on pixel corners' grid, so point (x, y) names pixel (x, y)):
// - Lines step along the longer axis (x when both are equal) from the start pixel, one pixel per
//   step, the end pixel excluded. At step i of n the shorter axis moves by i * d / n rounded to
//   the nearest integer, halves away from the start. Chained lines (polylines, outlines) thus
//   cover every joint exactly once.
// - A pen wider than 1 stamps a width x width square at every line pixel, from -((width-1)/2) to
//   width/2 around it.
// - Polygon fill: a pixel is filled when its centre lies inside the polygon by the even-odd rule.
//   Centres never fall on a vertex's row, and a centre exactly on a sloped edge counts as inside
//   when the edge is its left boundary and outside when it is its right one. So the fill of an
//   axis-aligned rectangle (0,0)-(10,5) covers x 0..9, y 0..4, and the pen outline adds the right
//   and bottom sides, as on the platform the program was first written for.
// - Bezier curves are flattened into chained lines: each curve into k equal parameter steps with
//   k = ceil(sqrt(3 * d)) (at least 1, at most 1024), where d is the larger length of the control
//   polygon's two second differences, which keeps the chords within a quarter pixel of the curve;
//   intermediate points are rounded half to even.
// - Text uses the built-in 5 x 7 font (bitmap_font.h) in 6 x 8 cells.
// - In Xor mode one drawing call changes each pixel at most once; where a polygon's outline and
//   fill meet, the outline's colour is used, as in copy mode.
//
// The bitmap must be 32 bits per pixel; the 4th byte of every pixel written is left as it was
// by Xor and set to 0 otherwise.
#include <cstdint>
#include <vector>

#include "render/canvas.h"

namespace quill::render {

class BitmapCanvas final : public Canvas {
 public:
  // Wider pens are drawn this wide: a line costs its length times the pen's area, and nothing
  // the program draws comes near it.
  static constexpr int32_t kMaxPenWidth = 1024;

  // Draws on the bitmap, which must outlive the canvas. Throws std::invalid_argument when the
  // bitmap is not 32 bits per pixel. The bitmap may be resized between calls.
  explicit BitmapCanvas(raster::Bitmap& target);

  int32_t Width() const override { return target_.Width(); }
  int32_t Height() const override { return target_.Height(); }

  void SetPenColor(int32_t color) override { penColor_ = color; }
  int32_t PenColor() const override { return penColor_; }
  void SetPenWidth(int32_t width) override {
    penWidth_ = width < 1 ? 1 : (width > kMaxPenWidth ? kMaxPenWidth : width);
  }
  int32_t PenWidth() const override { return penWidth_; }
  void SetPenMode(PenMode mode) override { penMode_ = mode; }
  PenMode GetPenMode() const override { return penMode_; }

  void SetBrushColor(int32_t color) override { brushColor_ = color; }
  int32_t BrushColor() const override { return brushColor_; }
  void SetBrushStyle(BrushStyle style) override { brushStyle_ = style; }
  BrushStyle GetBrushStyle() const override { return brushStyle_; }

  void SetFontColor(int32_t color) override { fontColor_ = color; }
  int32_t FontColor() const override { return fontColor_; }

  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Polyline(std::span<const core::TRVPoint> points) override;
  void Polygon(std::span<const core::TRVPoint> points) override;
  void PolyBezier(std::span<const core::TRVPoint> points) override;
  void DrawPixel(int32_t x, int32_t y, int32_t color) override;
  void FillRect(const core::TRect& rect) override;
  void TextOut(int32_t x, int32_t y, std::string_view text) override;
  int32_t TextWidth(std::string_view text) const override;
  int32_t TextHeight() const override;
  void BlockTransfer(int32_t x, int32_t y, int32_t width, int32_t height, const raster::Bitmap& source,
                     int32_t sourceX, int32_t sourceY, RasterOp op) override;

  // The current position.
  core::TRVPoint PenPos() const { return {penX_, penY_}; }

 private:
  struct Edge {
    int32_t yFirst;  // first scan row the edge crosses
    int32_t yEnd;    // one past the last
    // The first pixel at or right of the crossing on the current row is ceil(num / den); kept as
    // floor q and remainder r in [0, den) and advanced exactly by (stepQ, stepR) per row.
    int64_t q;
    int64_t r;
    int64_t stepQ;
    int64_t stepR;
    int64_t den;
  };

  // Starts one drawing call: takes the bitmap's size and, in Xor mode, a fresh generation of
  // the "already changed" marks.
  void BeginDraw();
  void Plot(int64_t x, int64_t y, uint32_t pixel);
  void Stamp(int64_t x, int64_t y, uint32_t pixel);
  void Stroke(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel);
  void StrokeChain(std::span<const core::TRVPoint> points, bool closed, uint32_t pixel);
  void FillEvenOdd(std::span<const core::TRVPoint> points, uint32_t pixel);
  void FillSpan(int32_t y, int64_t from, int64_t to, uint32_t pixel);

  raster::Bitmap& target_;
  int32_t width_ = 0;
  int32_t height_ = 0;

  int32_t penColor_ = 0x000000;
  int32_t penWidth_ = 1;
  PenMode penMode_ = PenMode::Copy;
  int32_t brushColor_ = 0xFFFFFF;
  BrushStyle brushStyle_ = BrushStyle::Solid;
  int32_t fontColor_ = 0x000000;
  int32_t penX_ = 0;
  int32_t penY_ = 0;

  // Xor bookkeeping: a pixel whose mark equals the current generation was already changed by
  // this call. Allocated on the first Xor drawing only.
  std::vector<uint32_t> marks_;
  uint32_t generation_ = 0;

  // Scratch reused by every call so drawing allocates only while the buffers grow.
  std::vector<Edge> edges_;
  std::vector<int32_t> active_;
  std::vector<int64_t> crossings_;
  std::vector<core::TRVPoint> flattened_;
  raster::Bitmap sourceCopy_;
};

// Colour value 0x00BBGGRR as the 32-bit pixel a Bitmap stores (bytes blue, green, red, 0), and
// back. Exposed for the tests and the painters' callers that read pictures back.
uint32_t PixelOfColor(int32_t color);
int32_t ColorOfPixel(uint32_t pixel);

}  // namespace quill::render
