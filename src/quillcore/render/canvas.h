#pragma once
// The drawing surface the painters use. Painters draw only through this interface: the software
// canvas on a Bitmap (bitmap_canvas.h) serves the command-line tool and the tests, the app puts a
// QPainter behind it.
//
// Coordinates are surface pixels, x to the right and y downwards, (0, 0) the top-left pixel; an
// integer point addresses the pixel it names. Colours are colour values 0x00BBGGRR. Drawing
// outside the surface is clipped; nothing is ever written outside it.
//
// The state mirrors the classic device context: a pen (colour, width, mode) for lines and
// outlines, a brush (colour, solid or hollow) for fills, a font colour for text, and a current
// position for MoveTo/LineTo. Defaults: black pen of width 1 in copy mode, white solid brush,
// black font, current position (0, 0).
#include <cstdint>
#include <span>
#include <string_view>

#include "core/model.h"
#include "raster/bitmap.h"

namespace quill::render {

// How drawn pixels combine with the surface. Copy replaces; Xor combines the drawing colour with
// the pixel bit by bit, so drawing the same thing twice in Xor restores the surface.
enum class PenMode : uint8_t { Copy = 0, Xor = 1 };

// A solid brush fills polygons; a hollow (clear) brush leaves their inside untouched.
enum class BrushStyle : uint8_t { Solid = 0, Clear = 1 };

// Raster operations of a block transfer from a bitmap: SrcCopy stores the source pixel,
// SrcErase stores source AND NOT destination, SrcOnWhite stores the source pixel where the
// surface is white (0xFFFFFF) and leaves every other surface pixel as it is.
enum class RasterOp : uint8_t { SrcCopy = 0, SrcErase = 1, SrcOnWhite = 2 };

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;

  virtual void SetPenColor(int32_t color) = 0;
  virtual int32_t PenColor() const = 0;
  // A width below 1 counts as 1.
  virtual void SetPenWidth(int32_t width) = 0;
  virtual int32_t PenWidth() const = 0;
  virtual void SetPenMode(PenMode mode) = 0;
  virtual PenMode GetPenMode() const = 0;

  virtual void SetBrushColor(int32_t color) = 0;
  virtual int32_t BrushColor() const = 0;
  virtual void SetBrushStyle(BrushStyle style) = 0;
  virtual BrushStyle GetBrushStyle() const = 0;

  virtual void SetFontColor(int32_t color) = 0;
  virtual int32_t FontColor() const = 0;

  // Every drawing call below combines its pixels by the pen mode, except FillRect and
  // BlockTransfer, which always store (the first clears, the second has its own raster
  // operation). One call changes each pixel at most once, so Xor drawing is always undone by
  // the same call repeated.

  // Sets the current position without drawing.
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  // A pen line from the current position to (x, y), the end pixel excluded; the current
  // position moves to (x, y). A line of length zero draws nothing.
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // Pen lines through the points in order, the final end pixel excluded; fewer than two points
  // draw nothing. The current position is neither used nor changed.
  virtual void Polyline(std::span<const core::TRVPoint> points) = 0;
  // The closed polygon through the points: filled by the even-odd rule with the brush (unless
  // hollow), then outlined with the pen, the last point joined back to the first. Fewer than two
  // points draw nothing.
  virtual void Polygon(std::span<const core::TRVPoint> points) = 0;
  // Cubic Bezier curves with the pen: the first point starts the curve, each following group of
  // three gives two control points and an end point. Nothing is drawn unless the number of
  // points is 3n + 1 with n >= 1. The current position is neither used nor changed.
  virtual void PolyBezier(std::span<const core::TRVPoint> points) = 0;
  // One pixel in the given colour.
  virtual void DrawPixel(int32_t x, int32_t y, int32_t color) = 0;
  // Stores the brush colour into the pixels Left <= x < Right, Top <= y < Bottom.
  virtual void FillRect(const core::TRect& rect) = 0;
  // Text in the font colour on a transparent background, its top-left corner at (x, y).
  virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
  // Size of the box TextOut covers for the text.
  virtual int32_t TextWidth(std::string_view text) const = 0;
  virtual int32_t TextHeight() const = 0;
  // Combines the width x height block of the source whose top-left pixel is (sourceX, sourceY)
  // into the surface at (x, y), unscaled, by the raster operation. The block is clipped to both
  // the surface and the source; surface pixels with no source pixel stay as they are. Source
  // bitmaps of any pixel format are read as colour values.
  virtual void BlockTransfer(int32_t x, int32_t y, int32_t width, int32_t height,
                             const raster::Bitmap& source, int32_t sourceX, int32_t sourceY, RasterOp op) = 0;
};

}  // namespace quill::render
