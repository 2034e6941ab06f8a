// The software canvas: coverage rules of lines, fills, curves and text, Xor drawing, block
// transfers, and clipping at the edges.
#include "render/bitmap_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

#include "render/bitmap_font.h"
#include "render_test_util.h"

namespace quill::render {
namespace {

using core::TRVPoint;
using testing::CountColor;
using testing::MakePicture;
using testing::PixelMap;
using testing::Rows;

// Colours are ints with red in the low byte; see the byte-order test below.
constexpr int32_t kPen = 0x0000FF;    // red
constexpr int32_t kBrush = 0xFF0000;  // blue
// Maps colours to the letters PixelMap uses when drawing a picture as rows of text.
const std::map<int32_t, char> kLegend = {{kWhite, '.'}, {kPen, 'P'}, {kBrush, 'B'}, {kBlack, '#'}};

// Lists every pixel that has exactly the given colour, sorted by x and then y, to match the lists
// in LineCase.
std::vector<std::pair<int, int>> PixelsOf(const raster::Bitmap& picture, int32_t color) {
  std::vector<std::pair<int, int>> pixels;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x) {
      if (picture.PixelColor(x, y) == color) pixels.emplace_back(x, y);
    }
  }
  std::sort(pixels.begin(), pixels.end());
  return pixels;
}

TEST(BitmapCanvas, RefusesBitmapsThatAreNot32Bit) {
  raster::Bitmap picture(4, 4, raster::PixelFormat::Bit24);
  // The constructor throws for any bitmap that is not 32-bit.
  EXPECT_THROW(BitmapCanvas canvas(picture), std::invalid_argument);
}

TEST(BitmapCanvas, ColorValuesMapToBlueGreenRedBytes) {
  auto picture = MakePicture(1, 1);
  BitmapCanvas canvas(picture);
  // In memory the pixel is stored as blue, green, red, the reverse of the int's byte order.
  canvas.DrawPixel(0, 0, 0x332211);  // red 0x11, green 0x22, blue 0x33
  const uint8_t* p = picture.ScanLine(0);
  EXPECT_EQ(p[0], 0x33);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(ColorOfPixel(PixelOfColor(0x123456)), 0x123456);
}

struct LineCase {
  TRVPoint from;
  TRVPoint to;
  std::vector<std::pair<int, int>> pixels;  // sorted by x, then y
};

class LineRule : public ::testing::TestWithParam<LineCase> {};

// The start pixel is drawn and the end pixel is not, and the pen position ends at the end point.
TEST_P(LineRule, CoversTheDescribedPixelsWithoutTheEnd) {
  const LineCase& c = GetParam();
  auto picture = MakePicture(8, 8);
  BitmapCanvas canvas(picture);
  canvas.SetPenColor(kPen);
  canvas.MoveTo(c.from.X, c.from.Y);
  canvas.LineTo(c.to.X, c.to.Y);
  EXPECT_EQ(PixelsOf(picture, kPen), c.pixels);
  EXPECT_EQ(canvas.PenPos(), c.to);
}

// For (0, 0) to (4, 2), the row at x = 1 is 0.5 and goes to 1, and at x = 3 it is 1.5 and goes to
// 2. Reversed, x = 3 goes to 1 and x = 1 goes to 0. A zero-length line draws nothing.
INSTANTIATE_TEST_SUITE_P(Cases, LineRule,
                         ::testing::Values(LineCase{{0, 0}, {4, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
                                           LineCase{{4, 0}, {0, 0}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
                                           LineCase{{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
                                           // Half steps round away from the start, so direction matters.
                                           LineCase{{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
                                           LineCase{{4, 2}, {0, 0}, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
                                           LineCase{{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}}},
                                           LineCase{{1, 4}, {5, 1}, {{1, 4}, {2, 3}, {3, 2}, {4, 2}}},
                                           LineCase{{2, 2}, {2, 2}, {}}));

TEST(BitmapCanvas, WidePenStampsASquareAtEveryLinePixel) {
  struct Case {
    int32_t width;
    int expectedPixels;
    std::pair<int, int> corner;  // top-left pixel of the covered block
  };
  // The line covers x 2..5 on row 4. A width-2 square reaches right and down from each pixel: 5 x
  // 2 = 10 pixels, top-left (2, 4). A width-3 square is centred: 6 x 3 = 18 pixels, top-left (1,
  // 3).
  for (const Case& c : {Case{2, 5 * 2, {2, 4}}, Case{3, 6 * 3, {1, 3}}}) {
    auto picture = MakePicture(10, 10);
    BitmapCanvas canvas(picture);
    canvas.SetPenColor(kPen);
    canvas.SetPenWidth(c.width);
    canvas.MoveTo(2, 4);
    canvas.LineTo(6, 4);
    const auto pixels = PixelsOf(picture, kPen);
    EXPECT_EQ(static_cast<int>(pixels.size()), c.expectedPixels) << "width " << c.width;
    EXPECT_EQ(pixels.front(), c.corner) << "width " << c.width;
  }
}

// A width of 0 becomes 1, and INT_MAX is capped at kMaxPenWidth. A one-pixel line at (3, 3) with
// the capped square then covers all 64 pixels of the 8 x 8 picture.
TEST(BitmapCanvas, PenWidthIsKeptWithinLimits) {
  auto picture = MakePicture(8, 8);
  BitmapCanvas canvas(picture);
  canvas.SetPenWidth(0);
  EXPECT_EQ(canvas.PenWidth(), 1);
  canvas.SetPenWidth(INT_MAX);
  EXPECT_EQ(canvas.PenWidth(), BitmapCanvas::kMaxPenWidth);
  canvas.SetPenColor(kPen);
  canvas.MoveTo(3, 3);
  canvas.LineTo(4, 3);
  EXPECT_EQ(CountColor(picture, kPen), 64);
}

// The fill covers pixel centres inside the 10 x 5 rectangle. The outline is drawn over it, taking
// in column 10 and row 5, so the pen block is 11 x 6.
TEST(BitmapCanvas, PolygonFillsInsideAndOutlinesRightAndBottomEdges) {
  auto picture = MakePicture(12, 7);
  BitmapCanvas canvas(picture);
  canvas.SetPenColor(kPen);
  canvas.SetBrushColor(kBrush);
  const std::vector<TRVPoint> rect = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  canvas.Polygon(rect);
  EXPECT_EQ(PixelMap(picture, kLegend), Rows({
                                            "PPPPPPPPPPP.",
                                            "PBBBBBBBBBP.",
                                            "PBBBBBBBBBP.",
                                            "PBBBBBBBBBP.",
                                            "PBBBBBBBBBP.",
                                            "PPPPPPPPPPP.",
                                            "............",
                                        }));
}

// With the clear brush only the outline's pixels change; the inside stays white.
TEST(BitmapCanvas, HollowBrushLeavesTheInsideUntouched) {
  auto picture = MakePicture(6, 6);
  BitmapCanvas canvas(picture);
  canvas.SetPenColor(kPen);
  canvas.SetBrushStyle(BrushStyle::Clear);
  const std::vector<TRVPoint> rect = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  canvas.Polygon(rect);
  EXPECT_EQ(PixelMap(picture, kLegend), Rows({
                                            "......",
                                            ".PPPP.",
                                            ".P..P.",
                                            ".P..P.",
                                            ".PPPP.",
                                            "......",
                                        }));
}

// Reference even-odd test of a pixel centre by brute force over all edges: the centre is inside
// when an odd number of edges cross its row at or left of it.
bool CentreInside(const std::vector<TRVPoint>& polygon, int x, int y) {
  // Counts the edges crossed by a ray from the pixel centre (x + 0.5, y + 0.5) toward the left.
  int crossings = 0;
  for (size_t k = 0; k < polygon.size(); ++k) {
    TRVPoint a = polygon[k], b = polygon[(k + 1) % polygon.size()];
    // Horizontal edges never cross a row centre.
    if (a.Y == b.Y) continue;
    // Ordering a above b makes h positive, so the comparison below keeps its direction.
    if (a.Y > b.Y) std::swap(a, b);
    // The half-open range counts a vertex shared by a rising and a falling edge only once.
    if (!(a.Y <= y && y < b.Y)) continue;  // the centre row y + 0.5 lies in [a.Y, b.Y)
    const int64_t h = b.Y - a.Y;
    // The edge crosses the row at a.X + (y + 0.5 - a.Y) (b.X - a.X) / h. Scaling by 2h keeps the
    // maths in whole numbers. For edge (0, 0)-(4, 4) at y = 1: lhs = 3 * 4 = 12.
    const int64_t lhs = 2LL * a.X * h + (2LL * (y - a.Y) + 1) * (b.X - a.X);  // 2h * crossing x
    // A crossing exactly at the centre counts. In the example, x = 1 gives (2 + 1) * 4 = 12, so it
    // is counted.
    if (lhs <= (2LL * x + 1) * h) ++crossings;
  }
  return crossings % 2 == 1;
}

// Compares the canvas with the reference: every inside centre must be brush, or pen where the
// outline covers it. Outside pixels may be pen but never brush.
void ExpectFillMatchesReference(const std::vector<TRVPoint>& polygon, int32_t width, int32_t height) {
  auto picture = MakePicture(width, height);
  BitmapCanvas canvas(picture);
  canvas.SetPenColor(kPen);
  canvas.SetBrushColor(kBrush);
  canvas.Polygon(polygon);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t c = picture.PixelColor(x, y);
      if (CentreInside(polygon, x, y)) {
        // Inside: filled, unless the outline was drawn over it.
        ASSERT_TRUE(c == kBrush || c == kPen) << "pixel " << x << "," << y;
      } else {
        ASSERT_NE(c, kBrush) << "pixel " << x << "," << y;
      }
    }
  }
}

// The star's centre (10, 10) lies inside two of its edge loops, so even-odd leaves it white, while
// the point (10, 4) is filled.
TEST(BitmapCanvas, EvenOddFillLeavesDoublyCoveredAreasEmpty) {
  // A pentagram: the centre is enclosed twice.
  const std::vector<TRVPoint> star = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  ExpectFillMatchesReference(star, 21, 21);
  auto picture = MakePicture(21, 21);
  BitmapCanvas canvas(picture);
  canvas.SetPenColor(kPen);
  canvas.SetBrushColor(kBrush);
  canvas.Polygon(star);
  EXPECT_EQ(picture.PixelColor(10, 10), kWhite);
  EXPECT_EQ(picture.PixelColor(10, 4), kBrush);

  // Two overlapping squares traced as one outline, joined by a there-and-back diagonal.
  const std::vector<TRVPoint> twoSquares = {{1, 1}, {7, 1},  {7, 7},   {1, 7},  {1, 1},
                                            {4, 4}, {10, 4}, {10, 10}, {4, 10}, {4, 4}};
  ExpectFillMatchesReference(twoSquares, 12, 12);
  auto second = MakePicture(12, 12);
  BitmapCanvas secondCanvas(second);
  secondCanvas.SetPenColor(kPen);
  secondCanvas.SetBrushColor(kBrush);
  secondCanvas.Polygon(twoSquares);
  EXPECT_EQ(second.PixelColor(5, 5), kWhite);  // covered by both squares
  EXPECT_EQ(second.PixelColor(2, 5), kBrush);  // first square only
  EXPECT_EQ(second.PixelColor(8, 8), kBrush);  // second square only
}

// The fixed seed makes the 300 polygons repeat on every run. Their coordinates reach past the 20 x
// 20 surface on all sides, and their edges often cross.
TEST(BitmapCanvas, FillMatchesBruteForceOnRandomPolygons) {
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> coordinate(-6, 26);
  std::uniform_int_distribution<int> count(3, 9);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<TRVPoint> polygon(static_cast<size_t>(count(random)));
    for (auto& p : polygon)
      p = {coordinate(random), coordinate(random)};
    SCOPED_TRACE("trial " + std::to_string(trial));
    ExpectFillMatchesReference(polygon, 20, 20);
  }
}

// With corners at the int limits, the fill covers all 64 pixels and the outline runs entirely
// outside the surface.
TEST(BitmapCanvas, ShapesFarOutsideAreClippedWithoutWalkingThem) {
  auto picture = MakePicture(8, 8);
  BitmapCanvas canvas(picture);
  canvas.SetPenColor(kPen);
  canvas.SetBrushColor(kBrush);
  // A polygon around the whole surface fills it; its outline lies outside.
  const std::vector<TRVPoint> huge = {
      {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
  canvas.Polygon(huge);
  EXPECT_EQ(CountColor(picture, kBrush), 64);

  // A triangle whose long side is the exact diagonal through the surface.
  auto second = MakePicture(8, 8);
  BitmapCanvas secondCanvas(second);
  secondCanvas.SetPenColor(kPen);
  secondCanvas.SetBrushColor(kBrush);
  const std::vector<TRVPoint> triangle = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
  secondCanvas.Polygon(triangle);
  // The long side passes exactly through each pixel (i, i), so the pen covers the diagonal. Pixel
  // (0, 5) below it is filled and (5, 0) above it stays white.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(second.PixelColor(i, i), kPen) << i;
  EXPECT_EQ(second.PixelColor(0, 5), kBrush);
  EXPECT_EQ(second.PixelColor(5, 0), kWhite);

  // Lines across the full coordinate range touch only the surface's pixels.
  auto third = MakePicture(8, 8);
  BitmapCanvas thirdCanvas(third);
  thirdCanvas.SetPenColor(kPen);
  thirdCanvas.SetPenWidth(3);
  thirdCanvas.MoveTo(INT_MIN, 3);
  thirdCanvas.LineTo(INT_MAX, 3);
  thirdCanvas.MoveTo(5, INT_MAX);
  thirdCanvas.LineTo(5, INT_MIN);
  // A width-3 horizontal line covers rows 2..4 and a width-3 vertical one covers columns 4..6.
  // That is 24 + 24 pixels, minus the 9 they share.
  EXPECT_EQ(CountColor(third, kPen), 3 * 8 + 3 * 8 - 9);
  const std::vector<TRVPoint> curve = {
      {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}};
  // These calls have no checks; they only have to return with coordinates at the int limits.
  thirdCanvas.PolyBezier(curve);
  thirdCanvas.SetFontColor(kPen);
  thirdCanvas.TextOut(INT_MAX - 2, INT_MAX - 2, "far away");
  thirdCanvas.TextOut(INT_MIN, INT_MIN, "far away");
}

// A zero-size 32-bit bitmap is accepted. Every call in both pen modes leaves it empty.
TEST(BitmapCanvas, EveryCallOnAnEmptyBitmapDoesNothing) {
  raster::Bitmap empty(0, 0, raster::PixelFormat::Bit32);
  BitmapCanvas canvas(empty);
  const std::vector<TRVPoint> points = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  for (PenMode mode : {PenMode::Copy, PenMode::Xor}) {
    canvas.SetPenMode(mode);
    canvas.MoveTo(-1, -1);
    canvas.LineTo(5, 5);
    canvas.Polyline(points);
    canvas.Polygon(points);
    canvas.PolyBezier(points);
    canvas.DrawPixel(0, 0, kPen);
    canvas.FillRect({0, 0, 10, 10});
    canvas.TextOut(0, 0, "x");
    canvas.BlockTransfer(0, 0, 4, 4, MakePicture(4, 4), 0, 0, RasterOp::SrcErase);
  }
  EXPECT_TRUE(empty.Empty());
}

// Only 3n + 1 points with n of 1 or more draw anything, so 4 and 7 draw while 1 draws nothing.
TEST(BitmapCanvas, BezierDrawsOnlyForThreeNPlusOnePoints) {
  const std::vector<TRVPoint> pool = {{1, 1},   {1, 12}, {12, 12}, {12, 1}, {14, 1},
                                      {14, 14}, {1, 14}, {2, 2},   {3, 3}};
  for (size_t n = 0; n <= pool.size(); ++n) {
    auto picture = MakePicture(16, 16);
    BitmapCanvas canvas(picture);
    canvas.SetPenColor(kPen);
    canvas.PolyBezier(std::span(pool).first(n));
    const bool drawn = CountColor(picture, kPen) > 0;
    EXPECT_EQ(drawn, n == 4 || n == 7) << n << " points";
  }
}

TEST(BitmapCanvas, BezierStartsAtItsFirstPointAndFollowsTheCurve) {
  auto picture = MakePicture(12, 12);
  BitmapCanvas canvas(picture);
  canvas.SetPenColor(kPen);
  const std::vector<TRVPoint> arch = {{0, 0}, {0, 8}, {10, 8}, {10, 0}};
  canvas.PolyBezier(arch);
  EXPECT_EQ(picture.PixelColor(0, 0), kPen);
  // B(1/2) is (P0 + 3 P1 + 3 P2 + P3) / 8: x = (0 + 0 + 30 + 10) / 8 = 5 and y = (0 + 24 + 24 + 0)
  // / 8 = 6. The curve never reaches the control height 8.
  EXPECT_EQ(picture.PixelColor(5, 6), kPen);  // B(1/2) = (5, 6)
  EXPECT_EQ(picture.PixelColor(5, 8), kWhite);
  EXPECT_EQ(picture.PixelColor(10, 0), kWhite);  // the end pixel is excluded like a line's

  // A curve with its control points on a straight line is that line.
  auto straight = MakePicture(12, 2);
  BitmapCanvas straightCanvas(straight);
  straightCanvas.SetPenColor(kPen);
  const std::vector<TRVPoint> flat = {{0, 0}, {3, 0}, {6, 0}, {9, 0}};
  straightCanvas.PolyBezier(flat);
  // A flat curve from 0 to 9 covers x 0..8, leaving out the end like a line does.
  EXPECT_EQ(PixelMap(straight, kLegend), Rows({"PPPPPPPPP...", "............"}));
}

// Drawing in Xor mode on black must give exactly what copy mode gives: one call changes each
// pixel once, even where lines, joints, pen squares or outline and fill overlap.
TEST(BitmapCanvas, XorOnBlackEqualsCopyForEveryPrimitive) {
  const std::vector<TRVPoint> star = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  const std::vector<std::pair<const char*, std::function<void(Canvas&)>>> draws = {
      {"polygon", [&](Canvas& c) { c.Polygon(star); }},
      {"polyline", [&](Canvas& c) { c.Polyline(star); }},
      {"wide polyline",
       [&](Canvas& c) {
         c.SetPenWidth(4);
         c.Polyline(star);
       }},
      {"wide polygon",
       [&](Canvas& c) {
         c.SetPenWidth(3);
         c.Polygon(star);
       }},
      {"bezier", [&](Canvas& c) { c.PolyBezier(std::span(star).first(4)); }},
      {"text", [&](Canvas& c) { c.TextOut(1, 2, "Quill 42"); }},
  };
  // Xor onto black (0) gives the drawn colour. A pixel hit twice would go back to black, so
  // equality with copy mode shows each pixel changed exactly once.
  for (const auto& [name, draw] : draws) {
    auto copied = MakePicture(22, 22, kBlack);
    auto xored = MakePicture(22, 22, kBlack);
    for (auto* picture : {&copied, &xored}) {
      BitmapCanvas canvas(*picture);
      canvas.SetPenColor(kPen);
      canvas.SetBrushColor(kBrush);
      canvas.SetFontColor(0x00FFFF);
      canvas.SetPenMode(picture == &xored ? PenMode::Xor : PenMode::Copy);
      draw(canvas);
    }
    EXPECT_TRUE(copied == xored) << name;
    // Makes sure each primitive drew something, so equality is not met by two untouched pictures.
    EXPECT_GT(22 * 22 - CountColor(copied, kBlack), 0) << name;
  }
}

TEST(BitmapCanvas, XorTwiceRestoresThePicture) {
  auto picture = MakePicture(24, 24);
  std::mt19937 random(7);
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 24; ++x)
      picture.SetPixelColor(x, y, static_cast<int32_t>(random() & 0xFFFFFF));
  }
  const raster::Bitmap before = picture;
  BitmapCanvas canvas(picture);
  canvas.SetPenMode(PenMode::Xor);
  canvas.SetPenColor(kYellow);
  canvas.SetBrushColor(kOutlineGrey);
  canvas.SetFontColor(MarkerColor);
  const std::vector<TRVPoint> shape = {{2, 2}, {20, 5}, {8, 22}, {14, 1}, {3, 18}};
  // Each round xors the same shapes again, so the second round undoes the first.
  for (int round = 0; round < 2; ++round) {
    canvas.Polygon(shape);
    canvas.PolyBezier(std::span(shape).first(4));
    canvas.DrawPixel(5, 5, kLime);
    canvas.TextOut(0, 10, "sxy(1,2)");
    // Checks that the first round changed the picture, so the final equality is not met by drawing
    // nothing.
    if (round == 0) {
      EXPECT_FALSE(picture == before);
    }
  }
  EXPECT_TRUE(picture == before);
}

TEST(BitmapCanvas, FillRectStoresTheBrushInEveryModeAndClips) {
  auto picture = MakePicture(5, 4, kBlack);
  BitmapCanvas canvas(picture);
  canvas.SetPenMode(PenMode::Xor);
  canvas.SetBrushColor(kBrush);
  // The rect is clipped to x 0..2 and y 1..3, and its right edge at 3 is left out. Two fills in
  // Xor mode still give brush rather than black, because the fill stores the colour.
  canvas.FillRect({-100, 1, 3, INT_MAX});
  canvas.FillRect({-100, 1, 3, INT_MAX});
  EXPECT_EQ(PixelMap(picture, kLegend), Rows({"#####", "BBB##", "BBB##", "BBB##"}));
}

TEST(BitmapCanvas, TextUsesTheBuiltInGlyphsOnATransparentBackground) {
  auto picture = MakePicture(10, 10, kBlack);
  BitmapCanvas canvas(picture);
  canvas.SetFontColor(kPen);
  canvas.TextOut(2, 1, "1");
  const GlyphRows& one = Glyph('1');
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const int gx = x - 2, gy = y - 1;
      // Each glyph row keeps its leftmost pixel in bit kGlyphWidth - 1. Unset bits leave the black
      // background.
      const bool set = gx >= 0 && gx < kGlyphWidth && gy >= 0 && gy < kGlyphHeight &&
                       ((one[static_cast<size_t>(gy)] >> (kGlyphWidth - 1 - gx)) & 1u);
      EXPECT_EQ(picture.PixelColor(x, y), set ? kPen : kBlack) << x << "," << y;
    }
  }
  // Every character takes kCellWidth, so eight characters measure 8 cells.
  EXPECT_EQ(canvas.TextWidth("sxy(1,2)"), 8 * kCellWidth);
  EXPECT_EQ(canvas.TextHeight(), kCellHeight);
}

TEST(BitmapCanvas, TextIsClippedAtEveryEdge) {
  // The same text drawn inside a large picture, then cut out, must equal the text drawn
  // partly outside a small one.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-3, -2}, {4, 5}, {-14, 3}, {6, -6}}) {
    auto big = MakePicture(40, 40);
    BitmapCanvas bigCanvas(big);
    bigCanvas.SetFontColor(kPen);
    bigCanvas.TextOut(x + 15, y + 15, "W#@8");
    auto small = MakePicture(10, 8);
    BitmapCanvas smallCanvas(small);
    smallCanvas.SetFontColor(kPen);
    smallCanvas.TextOut(x, y, "W#@8");
    for (int32_t yy = 0; yy < 8; ++yy) {
      for (int32_t xx = 0; xx < 10; ++xx) {
        // The large picture's region offset by 15 must match the small picture pixel for pixel, so
        // clipping neither drops nor moves any glyph pixel.
        ASSERT_EQ(small.PixelColor(xx, yy), big.PixelColor(xx + 15, yy + 15)) << x << "," << y;
      }
    }
  }
}

TEST(BitmapFont, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<GlyphRows> seen;
  // Every printable character from 33 to 126 has a non-blank glyph whose rows fit in 5 bits, and
  // no two of these glyphs are the same.
  for (int c = 33; c <= 126; ++c) {
    const GlyphRows& rows = Glyph(static_cast<char>(c));
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](uint8_t r) { return r != 0; }))
        << static_cast<char>(c);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](uint8_t r) { return r < 32; }));
    EXPECT_TRUE(seen.insert(rows).second) << "duplicate glyph for " << static_cast<char>(c);
  }
  const GlyphRows& space = Glyph(' ');
  EXPECT_TRUE(std::all_of(space.begin(), space.end(), [](uint8_t r) { return r == 0; }));
  // A control character and a byte above 127 both fall back to the glyph of '?'.
  EXPECT_EQ(Glyph('\n'), Glyph('?'));
  EXPECT_EQ(Glyph(static_cast<char>(0xE9)), Glyph('?'));
}

// Destination and source colours are mixed from the coordinates and masked to 24 bits, so
// neighbouring pixels differ.
class BlockTransferTest : public ::testing::Test {
 protected:
  // Destination 4 x 3 and a source of the same size with varied colours.
  static int32_t DestColor(int x, int y) { return (x * 0x3F1507 + y * 0x0A7E31) & 0xFFFFFF; }
  static int32_t SourceColor(int x, int y) { return (x * 0x51A0C3 + y * 0x1F0F99 + 0x123456) & 0xFFFFFF; }
  raster::Bitmap Dest() const {
    raster::Bitmap d(4, 3, raster::PixelFormat::Bit32);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x)
        d.SetPixelColor(x, y, DestColor(x, y));
    }
    return d;
  }
  static raster::Bitmap Source(raster::PixelFormat format, int w = 4, int h = 3) {
    raster::Bitmap s(w, h, format);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        s.SetPixelColor(x, y, SourceColor(x, y));
    }
    return s;
  }
};

// SrcErase stores source AND NOT destination. The expectation reads the source back through
// PixelColor, so 8-bit and 16-bit sources are compared with the colours they actually hold.
TEST_F(BlockTransferTest, SrcEraseStoresSourceAndNotDestinationForEveryFormat) {
  for (auto format : {raster::PixelFormat::Bit32, raster::PixelFormat::Bit24, raster::PixelFormat::Bit8,
                      raster::PixelFormat::Bit16}) {
    auto dest = Dest();
    const auto source = Source(format);
    BitmapCanvas canvas(dest);
    canvas.BlockTransfer(0, 0, 4, 3, source, 0, 0, RasterOp::SrcErase);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dest.PixelColor(x, y), source.PixelColor(x, y) & ~DestColor(x, y) & 0xFFFFFF)
            << "format " << static_cast<int>(format) << " at " << x << "," << y;
      }
    }
  }
}

// Only exact white 0xFFFFFF is replaced. Colours one bit short of white in red or blue keep their
// old value.
TEST_F(BlockTransferTest, SrcOnWhiteReplacesOnlyWhitePixels) {
  for (auto format : {raster::PixelFormat::Bit32, raster::PixelFormat::Bit8}) {
    auto dest = Dest();
    // White, and colours one bit short of white in each channel, which must stay.
    dest.SetPixelColor(0, 0, 0xFFFFFF);
    dest.SetPixelColor(2, 1, 0xFFFFFF);
    dest.SetPixelColor(1, 0, 0xFFFFFE);
    dest.SetPixelColor(1, 1, 0xFEFFFF);
    const auto before = dest;
    const auto source = Source(format);
    BitmapCanvas canvas(dest);
    canvas.BlockTransfer(0, 0, 4, 3, source, 0, 0, RasterOp::SrcOnWhite);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool white = (x == 0 && y == 0) || (x == 2 && y == 1);
        EXPECT_EQ(dest.PixelColor(x, y), white ? source.PixelColor(x, y) : before.PixelColor(x, y))
            << "format " << static_cast<int>(format) << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(BlockTransferTest, ClipsToSourceAndSurfaceAndLeavesTheRestAlone) {
  auto dest = Dest();
  const auto source = Source(raster::PixelFormat::Bit32, 2, 2);
  BitmapCanvas canvas(dest);
  // Asks for more than the source has, partly off the surface.
  canvas.BlockTransfer(-1, 1, 10, 10, source, 0, 0, RasterOp::SrcCopy);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool covered = x == 0 && (y == 1 || y == 2);
      EXPECT_EQ(dest.PixelColor(x, y), covered ? SourceColor(1, y - 1) : DestColor(x, y)) << x << "," << y;
    }
  }
  // Arguments at the int limits must return without touching the surface; there is no check beyond
  // that.
  canvas.BlockTransfer(INT_MAX, INT_MIN, INT_MAX, INT_MAX, source, INT_MIN, 0, RasterOp::SrcCopy);
}

TEST_F(BlockTransferTest, ReadsTheOriginalWhenSourceAndSurfaceAreTheSame) {
  auto dest = Dest();
  BitmapCanvas canvas(dest);
  // Copying row 0 one pixel to the right within the same bitmap must read the old values. So each
  // x gets DestColor(x - 1, 0) instead of column 0 repeated.
  canvas.BlockTransfer(1, 0, 3, 1, dest, 0, 0, RasterOp::SrcCopy);
  for (int x = 1; x < 4; ++x)
    EXPECT_EQ(dest.PixelColor(x, 0), DestColor(x - 1, 0));
}

}  // namespace
}  // namespace quill::render
