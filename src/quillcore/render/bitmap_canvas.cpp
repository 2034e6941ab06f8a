/*
 * Rasterizes pen lines, even-odd polygon fills, flattened Bezier curves, 5 x 7 text and block
 * transfers into a 32-bit bitmap, with only integer arithmetic on the line and fill paths. Each
 * public drawing call first calls BeginDraw, except FillRect and BlockTransfer, which refresh the
 * size themselves. BeginDraw refreshes the cached surface size and, in Xor mode, starts a new mark
 * generation. Lines go Stroke → Stamp → Plot. Fills go FillEvenOdd → FillSpan, which stores
 * directly in copy mode and calls Plot in Xor mode. Plot clips every pixel and uses the shared
 * marks so that one call changes a pixel at most once.
 */
#include "render/bitmap_canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/rounding.h"
#include "render/bitmap_font.h"

namespace quill::render {
namespace {

// Load and Store copy a uint32_t byte for byte, so the colour layout from PixelOfColor lands as
// bytes blue, green, red, 0 only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "32-bit pixels are read as little-endian words");

// Wide enough for products of two 33-bit coordinate differences.
__extension__ using Int128 = __int128;

// Keeps the three colour bytes and clears the fourth.
constexpr uint32_t kColorMask = 0x00FFFFFFu;
constexpr int kMaxBezierSteps = 1024;

// memcpy reads through a byte pointer at any alignment without breaking aliasing rules.
inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, sizeof v);
}

// Floor division and remainder in [0, den) for den > 0.
inline void FloorDivMod(Int128 num, int64_t den, int64_t& q, int64_t& r) {
  // C++ division truncates toward zero, so a negative remainder is moved into [0, den). For
  // example, num -7 and den 4 give -1 rem -3, which becomes -2 rem 1.
  Int128 qq = num / den;
  Int128 rr = num % den;
  if (rr < 0) {
    qq -= 1;
    rr += den;
  }
  q = static_cast<int64_t>(qq);
  r = static_cast<int64_t>(rr);
}

}  // namespace

uint32_t PixelOfColor(int32_t color) {
  const auto c = static_cast<uint32_t>(color);
  // Swaps bytes 0 and 2 and drops the top byte. Red 0x0000FF becomes 0x00FF0000, which is stored
  // as bytes 0, 0, FF, 0.
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

int32_t ColorOfPixel(uint32_t pixel) {
  // The byte swap is its own inverse, so masking off the fourth byte and swapping again restores
  // 0x00BBGGRR.
  return static_cast<int32_t>(PixelOfColor(static_cast<int32_t>(pixel & kColorMask)));
}

BitmapCanvas::BitmapCanvas(raster::Bitmap& target) : target_(target) {
  if (target.Bits() != 32) throw std::invalid_argument("the software canvas draws on 32-bit bitmaps only");
  width_ = target.Width();
  height_ = target.Height();
}

void BitmapCanvas::BeginDraw() {
  // The bitmap may be resized between calls, so every call rereads its size before clipping.
  width_ = target_.Width();
  height_ = target_.Height();
  if (penMode_ != PenMode::Xor) return;
  const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  // The marks are reallocated whenever the surface size changes, so their index y * width + x
  // always matches the bitmap.
  if (marks_.size() != pixels) {
    marks_.assign(pixels, 0);
    generation_ = 0;
  }
  // Raising the generation makes every older mark stale without touching the array.
  if (++generation_ == 0) {
    // After 2^32 calls the marks wrap around; start them afresh.
    std::fill(marks_.begin(), marks_.end(), 0u);
    generation_ = 1;
  }
}

void BitmapCanvas::Plot(int64_t x, int64_t y, uint32_t pixel) {
  // This is the one clip that every pen pixel passes through, so no out-of-range coordinate
  // reaches ScanLine.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = target_.ScanLine(static_cast<int32_t>(y)) + 4 * static_cast<size_t>(x);
  if (penMode_ == PenMode::Copy) {
    Store(p, pixel);
    return;
  }
  uint32_t& mark = marks_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  // A pixel already marked in this call is skipped, so overlapping pen squares and shared joints
  // toggle it only once.
  if (mark == generation_) return;
  mark = generation_;
  Store(p, Load(p) ^ pixel);
}

void BitmapCanvas::Stamp(int64_t x, int64_t y, uint32_t pixel) {
  if (penWidth_ == 1) {
    Plot(x, y, pixel);
    return;
  }
  // The offsets run from lo to hi. A width of 4 gives -1..2 and a width of 3 gives -1..1, so each
  // covers exactly penWidth pixels.
  const int64_t lo = -((penWidth_ - 1) / 2);
  const int64_t hi = penWidth_ / 2;
  const int64_t y0 = std::max<int64_t>(y + lo, 0), y1 = std::min<int64_t>(y + hi, height_ - 1);
  const int64_t x0 = std::max<int64_t>(x + lo, 0), x1 = std::min<int64_t>(x + hi, width_ - 1);
  for (int64_t yy = y0; yy <= y1; ++yy) {
    for (int64_t xx = x0; xx <= x1; ++xx)
      Plot(xx, yy, pixel);
  }
}

void BitmapCanvas::Stroke(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  // The step count is n, so step n, the end pixel, is never reached.
  const int64_t n = xMajor ? adx : ady;  // steps; the end pixel is not drawn
  if (n == 0) return;
  const int64_t minorDelta = xMajor ? ady : adx;
  const int64_t majorSign = (xMajor ? dx : dy) > 0 ? 1 : -1;
  // When the minor delta is 0 the sign has no effect, because q stays 0.
  const int64_t minorSign = (xMajor ? dy : dx) >= 0 ? 1 : -1;
  const int64_t major0 = xMajor ? x0 : y0;
  const int64_t minor0 = xMajor ? y0 : x0;
  const int64_t extent = xMajor ? width_ : height_;

  // Only steps whose pen square can reach the surface along the major axis are walked, so a
  // line far outside costs nothing and no line costs more than the surface's size.
  const int64_t lo = -((penWidth_ - 1) / 2), hi = penWidth_ / 2;
  // A pen square at major position m covers m + lo .. m + hi, so it touches the surface only when
  // -hi <= m <= extent - 1 - lo.
  const int64_t minMajor = -hi, maxMajor = extent - 1 - lo;
  // This converts that range into step indices. For example, with majorSign 1, major0 = -100 and
  // hi = 0, the first useful step is 100.
  int64_t first = majorSign > 0 ? minMajor - major0 : major0 - maxMajor;
  int64_t last = majorSign > 0 ? maxMajor - major0 : major0 - minMajor;
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, n - 1);
  if (first > last) return;

  // Minor offset at step i: floor((2 * i * minorDelta + n) / (2n)), i.e. i * minorDelta / n
  // rounded with halves away from the start, walked exactly with a remainder.
  const int64_t den = 2 * n;
  const int64_t step = 2 * minorDelta;  // <= den
  int64_t q, r;
  // The 128-bit product keeps 2 * first * minorDelta exact. For the line (0,0)-(4,1): n = 4, den =
  // 8, step = 2, and the start is q = 0, r = 4. Steps 0..3 then give minor 0, 0, 1, 1, so the half
  // at i = 2 rounds away from the start.
  FloorDivMod(static_cast<Int128>(2) * first * minorDelta + n, den, q, r);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t major = major0 + majorSign * i;
    const int64_t minor = minor0 + minorSign * q;
    if (xMajor) {
      Stamp(major, minor, pixel);
    } else {
      Stamp(minor, major, pixel);
    }
    // Each step adds 2 * minorDelta to the numerator. Because step <= den, at most one carry into
    // q is needed.
    r += step;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
}

// Every segment leaves out its end pixel, which the next segment draws as its start, so each joint
// is covered once. A list that already ends on its first point makes the closing stroke
// zero-length, so it draws nothing.
void BitmapCanvas::StrokeChain(std::span<const core::TRVPoint> points, bool closed, uint32_t pixel) {
  for (size_t i = 1; i < points.size(); ++i) {
    Stroke(points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y, pixel);
  }
  if (closed && points.size() >= 2) {
    Stroke(points.back().X, points.back().Y, points.front().X, points.front().Y, pixel);
  }
}

// The span is half-open [from, to). Callers pass only rows inside [0, height_).
void BitmapCanvas::FillSpan(int32_t y, int64_t from, int64_t to, uint32_t pixel) {
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, width_);
  if (from >= to) return;
  if (penMode_ == PenMode::Copy) {
    uint8_t* p = target_.ScanLine(y) + 4 * static_cast<size_t>(from);
    for (int64_t x = from; x < to; ++x, p += 4)
      Store(p, pixel);
    return;
  }
  for (int64_t x = from; x < to; ++x)
    Plot(x, y, pixel);
}

void BitmapCanvas::FillEvenOdd(std::span<const core::TRVPoint> points, uint32_t pixel) {
  edges_.clear();
  const size_t count = points.size();
  for (size_t k = 0; k < count; ++k) {
    core::TRVPoint a = points[k];
    core::TRVPoint b = points[(k + 1) % count];
    if (a.Y == b.Y) continue;  // a horizontal edge crosses no pixel centre row
    if (a.Y > b.Y) std::swap(a, b);
    // Rows whose centre line y + 0.5 lies in [a.Y, b.Y).
    const int32_t yFirst = std::max<int32_t>(a.Y, 0);
    const int32_t yEnd = std::min<int32_t>(b.Y, height_);
    if (yFirst >= yEnd) continue;
    const int64_t h = static_cast<int64_t>(b.Y) - a.Y;
    const int64_t w = static_cast<int64_t>(b.X) - a.X;
    // The crossing on row y lies at xc = a.X + (y + 0.5 - a.Y) * w / h; the first pixel whose
    // centre is at or right of it is ceil(xc - 0.5) = ceil(num / den) with:
    const int64_t den = 2 * h;
    // This expands xc - 0.5 over the common denominator 2h. For a vertical edge at X = 10 with h =
    // 5: num = 95, den = 10, and ceil gives 10, so a span ending there fills up to pixel 9.
    const Int128 num = static_cast<Int128>(2) * a.X * h +
                       static_cast<Int128>(2 * (yFirst - static_cast<int64_t>(a.Y)) + 1) * w - h;
    Edge e{};
    e.yFirst = yFirst;
    e.yEnd = yEnd;
    e.den = den;
    FloorDivMod(num, den, e.q, e.r);
    // Moving down one row adds 2w to num. The step is kept as floor and remainder so the sum stays
    // exact.
    FloorDivMod(static_cast<Int128>(2) * w, den, e.stepQ, e.stepR);
    edges_.push_back(e);
  }
  if (edges_.empty()) return;
  // Sorting by first row lets the scan activate edges in order through next.
  std::sort(edges_.begin(), edges_.end(), [](const Edge& l, const Edge& r) { return l.yFirst < r.yFirst; });

  active_.clear();
  size_t next = 0;
  int32_t y = edges_.front().yFirst;
  while (next < edges_.size() || !active_.empty()) {
    // When no edge is active, the scan jumps straight to the next edge's first row and skips the
    // empty rows between.
    if (active_.empty()) y = std::max(y, edges_[next].yFirst);
    while (next < edges_.size() && edges_[next].yFirst == y)
      active_.push_back(static_cast<int32_t>(next++));

    crossings_.clear();
    size_t kept = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
      Edge& e = edges_[static_cast<size_t>(active_[i])];
      // The ceiling is recovered from the floor: q, plus 1 when the remainder is nonzero.
      crossings_.push_back(e.q + (e.r != 0 ? 1 : 0));
      e.q += e.stepQ;
      e.r += e.stepR;
      if (e.r >= e.den) {
        e.r -= e.den;
        ++e.q;
      }
      // An edge stays active only while it still crosses row y + 1. The list is compacted in
      // place.
      if (e.yEnd > y + 1) active_[kept++] = active_[i];
    }
    active_.resize(kept);
    // Crossings come in pairs on every row (each closed outline crosses a line an even number
    // of times); the pixels from one crossing up to the next are inside by the even-odd rule.
    std::sort(crossings_.begin(), crossings_.end());
    // An odd leftover crossing is ignored.
    for (size_t i = 0; i + 1 < crossings_.size(); i += 2)
      FillSpan(y, crossings_[i], crossings_[i + 1], pixel);
    ++y;
  }
}

void BitmapCanvas::MoveTo(int32_t x, int32_t y) {
  penX_ = x;
  penY_ = y;
}

void BitmapCanvas::LineTo(int32_t x, int32_t y) {
  BeginDraw();
  // The current position moves even when the line has length zero and nothing is drawn.
  Stroke(penX_, penY_, x, y, PixelOfColor(penColor_));
  penX_ = x;
  penY_ = y;
}

void BitmapCanvas::Polyline(std::span<const core::TRVPoint> points) {
  if (points.size() < 2) return;
  BeginDraw();
  StrokeChain(points, false, PixelOfColor(penColor_));
}

void BitmapCanvas::Polygon(std::span<const core::TRVPoint> points) {
  if (points.size() < 2) return;
  BeginDraw();
  const uint32_t pen = PixelOfColor(penColor_);
  const uint32_t brush = PixelOfColor(brushColor_);
  const bool fill = brushStyle_ == BrushStyle::Solid;
  // In copy mode the outline is drawn after the fill, so it overwrites the fill's border pixels.
  if (penMode_ == PenMode::Copy) {
    if (fill) FillEvenOdd(points, brush);
    StrokeChain(points, true, pen);
  } else {
    // Outline first: each pixel changes once per call, and the outline's colour should win
    // where it meets the fill, as in copy mode.
    StrokeChain(points, true, pen);
    if (fill) FillEvenOdd(points, brush);
  }
}

void BitmapCanvas::PolyBezier(std::span<const core::TRVPoint> points) {
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return;
  flattened_.clear();
  flattened_.push_back(points[0]);
  for (size_t k = 0; k + 3 < points.size(); k += 3) {
    const double x0 = points[k].X, y0 = points[k].Y;
    const double x1 = points[k + 1].X, y1 = points[k + 1].Y;
    const double x2 = points[k + 2].X, y2 = points[k + 2].Y;
    const double x3 = points[k + 3].X, y3 = points[k + 3].Y;
    // d is the larger second difference of the control polygon. Collinear, evenly spaced control
    // points give 0, which means one straight chord; d = 12 gives ceil(sqrt(36)) = 6 steps.
    const double d = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                              std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const double wanted = std::ceil(std::sqrt(3.0 * d));
    const int steps =
        wanted < 1.0 ? 1 : (wanted > kMaxBezierSteps ? kMaxBezierSteps : static_cast<int>(wanted));
    // Only interior parameters are computed. The curve's end points are copied exactly, so
    // consecutive curves join on the given points.
    for (int s = 1; s < steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      const double u = 1.0 - t;
      const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      flattened_.push_back({core::RoundHalfEven(b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3),
                            core::RoundHalfEven(b0 * y0 + b1 * y1 + b2 * y2 + b3 * y3)});
    }
    flattened_.push_back(points[k + 3]);
  }
  BeginDraw();
  StrokeChain(flattened_, false, PixelOfColor(penColor_));
}

void BitmapCanvas::DrawPixel(int32_t x, int32_t y, int32_t color) {
  BeginDraw();
  Plot(x, y, PixelOfColor(color));
}

// This always stores, so the Xor marks are not needed; only the size is refreshed.
void BitmapCanvas::FillRect(const core::TRect& rect) {
  width_ = target_.Width();
  height_ = target_.Height();
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, width_);
  const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, height_);
  if (left >= right || top >= bottom) return;
  // The brush colour is used whatever the brush style is.
  const uint32_t pixel = PixelOfColor(brushColor_);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = target_.ScanLine(y) + 4 * static_cast<size_t>(left);
    for (int32_t x = left; x < right; ++x, p += 4)
      Store(p, pixel);
  }
}

void BitmapCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  BeginDraw();
  const uint32_t pixel = PixelOfColor(fontColor_);
  int64_t cellX = x;
  for (char c : text) {
    // Text stops at the first cell that starts at or beyond the right edge. Cells entirely left of
    // the surface are skipped but still advance cellX.
    if (cellX >= width_) break;
    if (cellX + kGlyphWidth > 0) {
      const GlyphRows& rows = Glyph(c);
      for (int32_t row = 0; row < kGlyphHeight; ++row) {
        for (int32_t col = 0; col < kGlyphWidth; ++col) {
          // Column 0 reads bit kGlyphWidth - 1, the leftmost pixel of the row.
          if ((rows[static_cast<size_t>(row)] >> (kGlyphWidth - 1 - col)) & 1u)
            Plot(cellX + col, static_cast<int64_t>(y) + row, pixel);
        }
      }
    }
    cellX += kCellWidth;
  }
}

int32_t BitmapCanvas::TextWidth(std::string_view text) const {
  const auto width = static_cast<int64_t>(text.size()) * kCellWidth;
  // Sizes are clamped to INT32_MAX instead of wrapping.
  return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

int32_t BitmapCanvas::TextHeight() const {
  return kCellHeight;
}

void BitmapCanvas::BlockTransfer(int32_t x, int32_t y, int32_t width, int32_t height,
                                 const raster::Bitmap& source, int32_t sourceX, int32_t sourceY,
                                 RasterOp op) {
  width_ = target_.Width();
  height_ = target_.Height();
  // Reading and writing the same pixels would let earlier results feed later ones.
  const raster::Bitmap* src = &source;
  if (src == &target_) {
    // The copy is taken before any write, so every read sees the surface as it was at the call.
    sourceCopy_ = source;
    src = &sourceCopy_;
  }
  // Clip the block to the surface and to the source; work in 64 bits so no sum overflows.
  int64_t dx0 = x, dy0 = y, dx1 = static_cast<int64_t>(x) + std::max(width, 0),
          dy1 = static_cast<int64_t>(y) + std::max(height, 0);
  const int64_t offX = static_cast<int64_t>(sourceX) - x, offY = static_cast<int64_t>(sourceY) - y;
  // The destination is clipped where the source coordinate would be negative. For example, x = 5
  // and sourceX = -2 give offX = -7, so drawing starts at x = 7, source column 0.
  dx0 = std::max({dx0, int64_t{0}, -offX});
  dy0 = std::max({dy0, int64_t{0}, -offY});
  dx1 = std::min({dx1, static_cast<int64_t>(width_), static_cast<int64_t>(src->Width()) - offX});
  dy1 = std::min({dy1, static_cast<int64_t>(height_), static_cast<int64_t>(src->Height()) - offY});
  if (dx0 >= dx1 || dy0 >= dy1) return;

  const int srcBits = src->Bits();
  for (int64_t yy = dy0; yy < dy1; ++yy) {
    uint8_t* d = target_.ScanLine(static_cast<int32_t>(yy)) + 4 * static_cast<size_t>(dx0);
    const auto sy = static_cast<int32_t>(yy + offY);
    const uint8_t* srow = src->ScanLine(sy);
    for (int64_t xx = dx0; xx < dx1; ++xx, d += 4) {
      const auto sx = static_cast<int32_t>(xx + offX);
      uint32_t s;
      if (srcBits == 32) {
        // The fourth byte of a 32-bit source is dropped.
        s = Load(srow + 4 * static_cast<size_t>(sx)) & kColorMask;
      } else if (srcBits == 24) {
        // Packed 24-bit pixels are read as B, G, R bytes into the same layout as a 32-bit pixel.
        const uint8_t* p = srow + 3 * static_cast<size_t>(sx);
        s = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
            (static_cast<uint32_t>(p[2]) << 16);
      } else {
        s = PixelOfColor(src->PixelColor(sx, sy));
      }
      // s keeps only bits that are set in the source and clear in the destination, and its fourth
      // byte stays 0.
      if (op == RasterOp::SrcErase) s &= ~Load(d) & kColorMask;
      // Only pure white destination pixels are replaced; the fourth byte is ignored in the
      // comparison.
      if (op == RasterOp::SrcOnWhite && (Load(d) & kColorMask) != kColorMask) continue;
      Store(d, s);
    }
  }
}

}  // namespace quill::render
