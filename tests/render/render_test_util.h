/*
 * Tests fill a 32-bit picture with one colour and draw into it through a canvas. They then check
 * it by counting pixels of a colour, or by comparing a character map of it with expected rows
 * written as text. The recording canvas wraps a BitmapCanvas built over the caller's picture, so
 * every call still reaches that bitmap. It also keeps copies of the polygon, Bézier and text
 * calls, so a test can check the arguments as well as the pixels.
 */
#pragma once
// Small helpers for the rendering tests: pictures, pixel maps as text, and a canvas that records
// the calls the painters make while still drawing them.
#include <map>
#include <string>
#include <vector>

#include "render/bitmap_canvas.h"
#include "render/view_painter.h"

namespace quill::render::testing {

// Every pixel is set one by one to the colour, white unless given, and the bitmap is returned by
// value.
inline raster::Bitmap MakePicture(int32_t width, int32_t height, int32_t color = kWhite) {
  raster::Bitmap picture(width, height, raster::PixelFormat::Bit32);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      picture.SetPixelColor(x, y, color);
  }
  return picture;
}

// The picture as rows of characters, one per pixel, by the legend; '?' for colours not in it.
inline std::string PixelMap(const raster::Bitmap& picture, const std::map<int32_t, char>& legend) {
  std::string text;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const auto it = legend.find(picture.PixelColor(x, y));
      // Colours must match a legend entry exactly; any other value shows as '?'.
      text += it == legend.end() ? '?' : it->second;
    }
    // Each row, the last one included, ends in a newline, matching what Rows builds.
    text += '\n';
  }
  return text;
}

// Joins rows into the PixelMap format, so {"ab", "cd"} gives "ab\ncd\n".
inline std::string Rows(std::initializer_list<const char*> rows) {
  std::string text;
  for (const char* row : rows)
    text += std::string(row) + '\n';
  return text;
}

// Counts pixels exactly equal to the colour; a picture filled with one colour gives width times
// height.
inline int CountColor(const raster::Bitmap& picture, int32_t color) {
  int count = 0;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x)
      count += picture.PixelColor(x, y) == color ? 1 : 0;
  }
  return count;
}

// One recorded TextOut call, with the font colour current when it was made. The defaulted equality
// compares all four fields, so whole lists of calls can be checked with one EXPECT_EQ.
struct TextCall {
  int32_t x;
  int32_t y;
  std::string text;
  int32_t color;
  friend bool operator==(const TextCall&, const TextCall&) = default;
};

// Forwards everything to a BitmapCanvas and remembers the text and curve calls.
class RecordingCanvas final : public Canvas {
 public:
  explicit RecordingCanvas(raster::Bitmap& picture) : inner_(picture) {}

  // Calls are appended in the order made and never cleared, so each count needs a fresh canvas.
  std::vector<TextCall> texts;
  std::vector<std::vector<core::TRVPoint>> beziers;
  std::vector<std::vector<core::TRVPoint>> polygons;

  // Pen, brush and font state is read back from the wrapped canvas, so the test sees the state a
  // painter set, unchanged.
  int32_t Width() const override { return inner_.Width(); }
  int32_t Height() const override { return inner_.Height(); }
  void SetPenColor(int32_t color) override { inner_.SetPenColor(color); }
  int32_t PenColor() const override { return inner_.PenColor(); }
  void SetPenWidth(int32_t width) override { inner_.SetPenWidth(width); }
  int32_t PenWidth() const override { return inner_.PenWidth(); }
  void SetPenMode(PenMode mode) override { inner_.SetPenMode(mode); }
  PenMode GetPenMode() const override { return inner_.GetPenMode(); }
  void SetBrushColor(int32_t color) override { inner_.SetBrushColor(color); }
  int32_t BrushColor() const override { return inner_.BrushColor(); }
  void SetBrushStyle(BrushStyle style) override { inner_.SetBrushStyle(style); }
  BrushStyle GetBrushStyle() const override { return inner_.GetBrushStyle(); }
  void SetFontColor(int32_t color) override { inner_.SetFontColor(color); }
  int32_t FontColor() const override { return inner_.FontColor(); }
  void MoveTo(int32_t x, int32_t y) override { inner_.MoveTo(x, y); }
  void LineTo(int32_t x, int32_t y) override { inner_.LineTo(x, y); }
  void Polyline(std::span<const core::TRVPoint> points) override { inner_.Polyline(points); }
  // The points are copied as passed, so a list the painter closed shows its repeated first point.
  void Polygon(std::span<const core::TRVPoint> points) override {
    polygons.emplace_back(points.begin(), points.end());
    inner_.Polygon(points);
  }
  void PolyBezier(std::span<const core::TRVPoint> points) override {
    beziers.emplace_back(points.begin(), points.end());
    inner_.PolyBezier(points);
  }
  void DrawPixel(int32_t x, int32_t y, int32_t color) override { inner_.DrawPixel(x, y, color); }
  void FillRect(const core::TRect& rect) override { inner_.FillRect(rect); }
  void TextOut(int32_t x, int32_t y, std::string_view text) override {
    // The font colour is taken before the text is drawn.
    texts.push_back({x, y, std::string(text), inner_.FontColor()});
    inner_.TextOut(x, y, text);
  }
  int32_t TextWidth(std::string_view text) const override { return inner_.TextWidth(text); }
  int32_t TextHeight() const override { return inner_.TextHeight(); }
  void BlockTransfer(int32_t x, int32_t y, int32_t width, int32_t height, const raster::Bitmap& source,
                     int32_t sourceX, int32_t sourceY, RasterOp op) override {
    inner_.BlockTransfer(x, y, width, height, source, sourceX, sourceY, op);
  }

 private:
  BitmapCanvas inner_;
};

}  // namespace quill::render::testing
