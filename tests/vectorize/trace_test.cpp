#include "vectorize/trace.h"
#include "scripted_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace quill::vectorize {
namespace {

using core::PixelFormat;
using core::TRVPoint;
using core::TRVPointChain;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// An 8-bit image from rows of digits ('0'..'9' give the values 0..9).
raster::Bitmap Image8(const std::vector<std::string>& rows) {
  raster::Bitmap bmp(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()),
                     PixelFormat::Bit8);
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      bmp.ScanLine(static_cast<int32_t>(y))[x] = static_cast<uint8_t>(rows[y][x] - '0');
    }
  }
  return bmp;
}

// A 1- or 4-bit image holding the digits as pixel values.
raster::Bitmap ImagePacked(const std::vector<std::string>& rows, PixelFormat format) {
  raster::Bitmap bmp(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), format);
  for (size_t y = 0; y < rows.size(); ++y) {
    uint8_t* row = bmp.ScanLine(static_cast<int32_t>(y));
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const int v = rows[y][x] - '0';
      if (format == PixelFormat::Bit1) {
        if (v) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        row[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
      }
    }
  }
  return bmp;
}

uint8_t At(const raster::Bitmap& bmp, int x, int y) {
  return bmp.ScanLine(y)[x];
}

// ---- Region tracer -----------------------------------------------------------------------------

TEST(TraceRegionAt, IsolatedPixelHasOneEdgeNodeAndAllEightNeighboursOutside) {
  const auto img = Image8({"000", "050", "000"});
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, 1, 1, 2, poly));
  EXPECT_EQ(poly.Color, 5);
  EXPECT_EQ(poly.StartX, 1);
  EXPECT_EQ(poly.StartY, 1);
  EXPECT_THAT(poly.EdgeChain, ElementsAre(TRVPoint{1, 1}));
  // Counter-clockwise from direction 2 (up-right) round to direction 1 (right).
  EXPECT_THAT(poly.OuterChain, ElementsAre(TRVPoint{2, 0}, TRVPoint{1, 0}, TRVPoint{0, 0}, TRVPoint{0, 1},
                                           TRVPoint{0, 2}, TRVPoint{1, 2}, TRVPoint{2, 2}, TRVPoint{2, 1}));
}

TEST(TraceRegionAt, OnePixelWideBarIsWalkedOutAndBack) {
  const auto img = Image8({"00000", "05550", "00000"});
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, 3, 1, 2, poly));
  EXPECT_EQ(poly.StartX, 1);
  EXPECT_THAT(poly.EdgeChain, ElementsAre(TRVPoint{1, 1}, TRVPoint{2, 1}, TRVPoint{3, 1}, TRVPoint{2, 1}));
  const TRVPointChain outer{{2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2},
                            {3, 2}, {4, 2}, {4, 1}, {4, 0}, {3, 0}, {2, 0}, {1, 0}};
  EXPECT_THAT(poly.OuterChain, ElementsAreArray(outer));
}

TEST(TraceRegionAt, SquareIsWalkedCounterClockwise) {
  const auto img = Image8({"0000", "0550", "0550", "0000"});
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, 2, 1, 2, poly));
  EXPECT_THAT(poly.EdgeChain, ElementsAre(TRVPoint{1, 1}, TRVPoint{1, 2}, TRVPoint{2, 2}, TRVPoint{2, 1}));
  const TRVPointChain outer{{2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3},
                            {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
  EXPECT_THAT(poly.OuterChain, ElementsAreArray(outer));
}

TEST(TraceRegionAt, StopsAtFirstReturnToStartEvenAtAJunction) {
  // An X of the darker value (so its crossing connects): the start pixel (0, 0) is not a
  // junction, but (1, 1) is; the walk still ends at the first return to (0, 0), which happens
  // only after the whole outline was walked.
  const auto img = Image8({"252", "525", "252"});
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, 0, 0, 0, poly));
  EXPECT_THAT(poly.EdgeChain, ElementsAre(TRVPoint{0, 0}, TRVPoint{1, 1}, TRVPoint{0, 2}, TRVPoint{1, 1},
                                          TRVPoint{2, 2}, TRVPoint{1, 1}, TRVPoint{2, 0}, TRVPoint{1, 1}));
}

TEST(TraceRegionAt, ClickInsideAThinDiagonalOutlineTracesOnlyTheInside) {
  // A 1-pixel diamond of black (0) on dark blue (2), the lighter one: the inside does not reach
  // the ground through the diagonal steps of the outline.
  const auto img = Image8({"22222", "22022", "20202", "22022", "22222"});
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, 2, 2, 0, poly));
  EXPECT_EQ(poly.Color, 2);
  EXPECT_THAT(poly.EdgeChain, ElementsAre(TRVPoint{2, 2}));
  EXPECT_THAT(poly.OuterChain, ElementsAre(TRVPoint{2, 1}, TRVPoint{1, 2}, TRVPoint{2, 3}, TRVPoint{3, 2}));
}

struct GapCase {
  const char* row;
  int clickX;
  int gapTolerance;
  int expectedStartX;
};

class TraceRegionGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(TraceRegionGap, FindsTheStartPixelWalkingLeft) {
  const GapCase& c = GetParam();
  const std::string blank(std::string(c.row).size(), '0');
  const auto img = Image8({blank, c.row, blank});
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, c.clickX, 1, c.gapTolerance, poly));
  EXPECT_EQ(poly.StartX, c.expectedStartX);
  EXPECT_EQ(poly.StartY, 1);
  EXPECT_EQ(poly.Color, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceRegionGap,
    ::testing::Values(GapCase{"5550555000", 6, 2, 0},    // a one-pixel gap is bridged with the default
                      GapCase{"5550555000", 6, 1, 4},    // ... but not when the tolerance is 1
                      GapCase{"5550555000", 6, 0, 4},    // 0 bridges nothing
                      GapCase{"5500555000", 6, 2, 4},    // a two-pixel gap needs tolerance 3
                      GapCase{"5500555000", 6, 3, 0},    //
                      GapCase{"0550000000", 2, 2, 1},    // column 0 differs: start in column 1
                      GapCase{"5005500000", 4, 10, 3},   // column 0 is never examined for the far side
                      GapCase{"5555500000", 4, 2, 0}));  // the region reaches column 0

TEST(TraceRegionAt, ClickOutsideTracesTheRegionUnderTheCentre) {
  const auto img = Image8({"00000", "00000", "00700", "00000"});
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, -3, 99, 2, poly));
  EXPECT_EQ(poly.Color, 7);
  EXPECT_EQ(poly.StartX, 2);
  EXPECT_EQ(poly.StartY, 2);
  EXPECT_EQ(poly.EdgeChain.size(), 1u);
}

TEST(TraceRegionAt, WrongFormatOrEmptyImageDoesNothing) {
  const auto img = Image8({"050"});
  core::TR2VPolygonRec poly;
  poly.Color = 42;
  poly.EdgeChain.push_back({9, 9});
  EXPECT_FALSE(TraceRegionAt(img, PixelFormat::Bit4, 1, 0, 2, poly));
  EXPECT_FALSE(TraceRegionAt(raster::Bitmap(), PixelFormat::Bit8, 0, 0, 2, poly));
  EXPECT_EQ(poly.Color, 42);
  EXPECT_EQ(poly.EdgeChain.size(), 1u);
}

TEST(TraceRegionAt, ClearsThePolygonFirst) {
  const auto img = Image8({"050"});
  core::TR2VPolygonRec poly;
  poly.PolyPts = {{1, 2}, {3, 4}};
  poly.OuterChain = {{7, 7}};
  ASSERT_TRUE(TraceRegionAt(img, PixelFormat::Bit8, 1, 0, 2, poly));
  EXPECT_TRUE(poly.PolyPts.empty());
  EXPECT_EQ(poly.OuterChain.front(), (TRVPoint{2, -1}));
}

// The same full 3 x 3 region in each format: the walk is the same, but positions outside the
// image read as 0 (1 and 8 bit) or 1 (4 bit), so only where that differs from the traced value do
// outside positions join the outer chain.
struct FormatCase {
  PixelFormat format;
  char digit;
  bool outerHasOutsidePositions;
};

class TraceRegionFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TraceRegionFormats, OutsideValueDecidesTheOuterChain) {
  const FormatCase& c = GetParam();
  const std::vector<std::string> rows(3, std::string(3, c.digit));
  const auto img = c.format == PixelFormat::Bit8 ? Image8(rows) : ImagePacked(rows, c.format);
  core::TR2VPolygonRec poly;
  ASSERT_TRUE(TraceRegionAt(img, c.format, 1, 1, 2, poly));
  EXPECT_EQ(poly.Color, c.digit - '0');
  EXPECT_EQ(poly.StartX, 0);
  EXPECT_THAT(poly.EdgeChain, ElementsAre(TRVPoint{0, 1}, TRVPoint{0, 2}, TRVPoint{1, 2}, TRVPoint{2, 2},
                                          TRVPoint{2, 1}, TRVPoint{2, 0}, TRVPoint{1, 0}, TRVPoint{0, 0}));
  EXPECT_EQ(!poly.OuterChain.empty(), c.outerHasOutsidePositions);
  for (const auto& p : poly.OuterChain) {
    EXPECT_TRUE(p.X == -1 || p.Y == -1 || p.X == 3 || p.Y == 3) << p.X << "," << p.Y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TraceRegionFormats,
    ::testing::Values(FormatCase{PixelFormat::Bit1, '0', false}, FormatCase{PixelFormat::Bit1, '1', true},
                      FormatCase{PixelFormat::Bit4, '0', true}, FormatCase{PixelFormat::Bit4, '1', false},
                      FormatCase{PixelFormat::Bit4, '9', true}, FormatCase{PixelFormat::Bit8, '0', false},
                      FormatCase{PixelFormat::Bit8, '5', true}));

TEST(TraceRegionAt, PackedFormatsReadTheRightBitsAndNibbles) {
  // Wider than one byte so that the bit and nibble addressing is exercised across bytes.
  const std::vector<std::string> rows{"0000000000", "0000000110", "0000000110", "0000000000"};
  for (PixelFormat f : {PixelFormat::Bit1, PixelFormat::Bit4}) {
    const auto img = ImagePacked(rows, f);
    core::TR2VPolygonRec poly;
    ASSERT_TRUE(TraceRegionAt(img, f, 8, 1, 2, poly));
    EXPECT_EQ(poly.Color, 1);
    EXPECT_THAT(poly.EdgeChain, ElementsAre(TRVPoint{7, 1}, TRVPoint{7, 2}, TRVPoint{8, 2}, TRVPoint{8, 1}));
  }
}

// ---- Image tracer ------------------------------------------------------------------------------

struct Traced {
  int32_t count = 0;
  core::TR2VPolyGroup root;
  testing::ScriptedRun run;
};

std::unique_ptr<Traced> TraceAll(raster::Bitmap& img, bool transparent) {
  auto t = std::make_unique<Traced>();
  core::RunResult outcome = core::RunResult::Failed("not run");
  t->count = TraceAllRegions(img, t->root, transparent, t->run, &outcome);
  EXPECT_TRUE(outcome.Ok()) << outcome.reason;
  return t;
}

std::vector<TRVPoint> Starts(const core::TR2VPolyGroup& root) {
  std::vector<TRVPoint> s;
  for (const auto& g : root.Children)
    s.push_back({g->Polygon.StartX, g->Polygon.StartY});
  return s;
}

TEST(TraceAllRegions, AllOnesBecomeOneRegionOfTwo) {
  auto img = Image8({"111", "111", "111"});
  auto t = TraceAll(img, false);
  ASSERT_EQ(t->count, 1);
  const auto& p = t->root.Children[0]->Polygon;
  EXPECT_EQ(p.Color, 2);
  EXPECT_THAT(p.EdgeChain, ElementsAre(TRVPoint{0, 0}, TRVPoint{0, 1}, TRVPoint{0, 2}, TRVPoint{1, 2},
                                       TRVPoint{2, 2}, TRVPoint{2, 1}, TRVPoint{2, 0}, TRVPoint{1, 0}));
  EXPECT_EQ(p.PxlRight, 2);
  EXPECT_EQ(p.PxlBottom, 2);
  EXPECT_DOUBLE_EQ(p.PxlArea, 4.0);
  // Outside positions read as the marker, so they appear in the outer chain.
  EXPECT_EQ(p.OuterChain.front(), (TRVPoint{1, -1}));
  // The root's box is the image's; the traced boundary is painted with the marker, the inside kept.
  EXPECT_EQ(t->root.Polygon.PxlRight, 2);
  EXPECT_EQ(t->root.Polygon.PxlBottom, 2);
  EXPECT_EQ(At(img, 0, 0), 1);
  EXPECT_EQ(At(img, 1, 1), 2);
}

TEST(TraceAllRegions, IndexOneAndTwoMergeWithoutTransparency) {
  auto img = Image8({"000000", "012210", "011220", "000000"});
  auto t = TraceAll(img, false);
  ASSERT_EQ(t->count, 2);
  EXPECT_EQ(t->root.Children[1]->Polygon.Color, 2);
  EXPECT_EQ(t->root.Children[1]->Polygon.EdgeChain.size(), 8u);
}

TEST(TraceAllRegions, RingWithIsolatedHole) {
  auto img = Image8({"00000", "05550", "05050", "05550", "00000"});
  auto t = TraceAll(img, false);
  ASSERT_EQ(t->count, 3);
  EXPECT_THAT(Starts(t->root), ElementsAre(TRVPoint{0, 0}, TRVPoint{1, 1}, TRVPoint{2, 2}));
  EXPECT_EQ(t->root.Children[0]->Polygon.Color, 0);
  EXPECT_EQ(t->root.Children[0]->Polygon.EdgeChain.size(), 16u);
  EXPECT_EQ(t->root.Children[1]->Polygon.Color, 5);
  EXPECT_EQ(t->root.Children[1]->Polygon.EdgeChain.size(), 8u);
  EXPECT_EQ(t->root.Children[2]->Polygon.Color, 0);
  EXPECT_EQ(t->root.Children[2]->Polygon.EdgeChain.size(), 1u);
  // One stop check per row and one per seed: seeds (0,0), (1,1), (4,1), (2,2), (4,2), (4,3).
  EXPECT_EQ(t->run.stop.polls, 5 + 6);
}

// The region of 5 has a hole whose lower edge holds a run of 5 with only hole pixels above: that
// run is a seed on the region's inner boundary, traced after the hole and discarded because its
// boundary reaches above it.
const std::vector<std::string> kHoleImage{"5555555", "5555555", "5500055", "5505055", "5555555", "5555555"};

TEST(TraceAllRegions, InnerBoundarySeedIsDiscarded) {
  auto img = Image8(kHoleImage);
  auto t = TraceAll(img, false);
  ASSERT_EQ(t->count, 2);
  EXPECT_THAT(Starts(t->root), ElementsAre(TRVPoint{0, 0}, TRVPoint{2, 2}));
  EXPECT_EQ(t->root.Children[0]->Polygon.Color, 5);
  EXPECT_EQ(t->root.Children[1]->Polygon.Color, 0);
  EXPECT_EQ(t->root.Children[1]->Polygon.PxlTop, 2);
  EXPECT_EQ(t->run.stop.polls, 6 + 3);
}

TEST(TraceAllRegions, TransparentColourRegionsAreAbsentEvenInside) {
  auto img = Image8(kHoleImage);
  auto t = TraceAll(img, true);
  ASSERT_EQ(t->count, 1);
  EXPECT_EQ(t->root.Children[0]->Polygon.Color, 0);
  EXPECT_EQ(t->root.Children[0]->Polygon.StartX, 2);
  // Outside positions read as the marker (5 here); the hole's outer chain stays inside.
  for (const auto& p : t->root.Children[0]->Polygon.OuterChain)
    EXPECT_GE(p.X, 1);
}

TEST(TraceAllRegions, TransparentKeepsIndexOne) {
  auto img = Image8({"000", "010", "000"});
  auto t = TraceAll(img, true);
  ASSERT_EQ(t->count, 1);
  EXPECT_EQ(t->root.Children[0]->Polygon.Color, 1);
}

TEST(TraceAllRegions, RunInTheLastColumnIsAlwaysASeed) {
  // (2, 1) has a 5 above it, yet as a run in the last column it is a seed: seeds (0,0), (1,0)
  // and (2,1), one stop check each after the three row checks. It lies on the outline traced from
  // (1,0), so it is then discarded.
  auto img = Image8({"055", "005", "000"});
  auto t = TraceAll(img, false);
  EXPECT_EQ(t->run.stop.polls, 3 + 3);
  EXPECT_THAT(Starts(t->root), ElementsAre(TRVPoint{0, 0}, TRVPoint{1, 0}));
}

TEST(TraceAllRegions, CheckerboardConnectsOnlyTheDarkerValue) {
  // 0 (black) is darker than 5 (blue): the zeros stay one region across every crossing, each 5
  // is a region of its own.
  auto img = Image8({"0505", "5050", "0505", "5050"});
  auto t = TraceAll(img, false);
  ASSERT_EQ(t->count, 9);
  EXPECT_THAT(t->root.Children[0]->Polygon.EdgeChain,
              ElementsAre(TRVPoint{0, 0}, TRVPoint{1, 1}, TRVPoint{0, 2}, TRVPoint{1, 3}, TRVPoint{2, 2},
                          TRVPoint{3, 3}, TRVPoint{2, 2}, TRVPoint{3, 1}, TRVPoint{2, 0}, TRVPoint{1, 1}));
  for (int i = 1; i < 9; ++i) {
    const auto& p = t->root.Children[static_cast<size_t>(i)]->Polygon;
    EXPECT_EQ(p.Color, 5);
    EXPECT_EQ(p.EdgeChain.size(), 1u);
    // The ring around a lone 5 is its four zeros, not the 5s across the crossings.
    for (const auto& q : p.OuterChain) {
      const bool inside = q.X >= 0 && q.Y >= 0 && q.X < 4 && q.Y < 4;
      EXPECT_TRUE(!inside || (q.X + q.Y) % 2 == 0) << q.X << "," << q.Y;
    }
  }
  // Every pixel started a run with the other value above it: 16 seeds.
  EXPECT_EQ(t->run.stop.polls, 4 + 16);
}

// One-pixel-wide outlines whose sides are diagonal steps: the dark outline connects through every
// crossing, so the light inside is a region of its own and does not leak into the light ground.
raster::Bitmap DiagonalOutline(const std::string& shape, uint8_t ground, uint8_t line) {
  const int n = 21;
  const int c = n / 2;
  raster::Bitmap bmp(n, n, PixelFormat::Bit8);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int dx = x - c;
      const int dy = y - c;
      bool on = false;
      if (shape == "diamond") on = std::abs(dx) + std::abs(dy) == 8;
      // An octagon-like digital circle: diagonal sides and short straight ones.
      if (shape == "circle")
        on = std::max(std::abs(dx), std::abs(dy)) <= 8 && std::abs(dx) + std::abs(dy) == 11;
      if (shape == "circle")
        on = on || ((std::abs(dx) == 8 || std::abs(dy) == 8) && std::abs(dx) + std::abs(dy) <= 11);
      // A triangle: two diagonal sides from the apex (c, 3) and a flat base on row 3 + 8.
      if (shape == "triangle")
        on = (y >= 3 && y <= 11 && std::abs(dx) == y - 3) || (y == 11 && std::abs(dx) <= 8);
      bmp.ScanLine(y)[x] = on ? line : ground;
    }
  }
  return bmp;
}

TEST(TraceAllRegions, OnePixelDiagonalOutlinesKeepTheirInside) {
  // Cube palette: 0 is black, 215 white.
  for (const std::string shape : {"diamond", "circle", "triangle"}) {
    auto img = DiagonalOutline(shape, 215, 0);
    auto t = TraceAll(img, false);
    ASSERT_EQ(t->count, 3) << shape;
    EXPECT_EQ(t->root.Children[0]->Polygon.Color, 215) << shape;
    EXPECT_EQ(t->root.Children[1]->Polygon.Color, 0) << shape;
    const auto& inside = t->root.Children[2]->Polygon;
    EXPECT_EQ(inside.Color, 215) << shape;
    // The inside's boundary and the ring around it stay within the outline's box.
    const auto& outline = t->root.Children[1]->Polygon;
    for (const auto* chain : {&inside.EdgeChain, &inside.OuterChain}) {
      for (const auto& q : *chain) {
        EXPECT_TRUE(q.X >= outline.PxlLeft && q.X <= outline.PxlRight && q.Y >= outline.PxlTop &&
                    q.Y <= outline.PxlBottom)
            << shape << " " << q.X << "," << q.Y;
      }
    }
  }
  // A light outline on a dark ground is the lighter pair at every crossing: the ground connects
  // through and the outline falls apart into its straight pieces.
  auto light = DiagonalOutline("diamond", 0, 215);
  auto t = TraceAll(light, false);
  EXPECT_EQ(t->root.Children[0]->Polygon.Color, 0);
  EXPECT_GT(t->count, 3);
}

TEST(TraceAllRegions, LargeCheckerboardFinishes) {
  const int n = 256;
  raster::Bitmap img(n, n, PixelFormat::Bit8);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x)
      img.ScanLine(y)[x] = static_cast<uint8_t>((x + y) % 2 ? 9 : 0);
  }
  auto t = TraceAll(img, false);
  EXPECT_GE(t->count, 2);
  EXPECT_EQ(t->run.stop.polls, n + n * n);
  for (const auto& g : t->root.Children) {
    EXPECT_FALSE(g->Polygon.EdgeChain.empty());
    EXPECT_GE(g->Polygon.PxlTop, g->Polygon.StartY);
  }
}

TEST(TraceAllRegions, OnePixelAndOneColourImages) {
  auto one = Image8({"7"});
  auto t1 = TraceAll(one, false);
  ASSERT_EQ(t1->count, 1);
  EXPECT_EQ(t1->root.Children[0]->Polygon.EdgeChain.size(), 1u);
  EXPECT_EQ(t1->root.Children[0]->Polygon.OuterChain.size(), 8u);

  auto flat = Image8({"3333", "3333"});
  auto t2 = TraceAll(flat, false);
  ASSERT_EQ(t2->count, 1);
  EXPECT_EQ(t2->root.Children[0]->Polygon.EdgeChain.size(), 8u);

  auto t3 = TraceAll(flat, true);  // everything is the transparent colour
  EXPECT_EQ(t3->count, 0);
}

TEST(TraceAllRegions, EmptyOrWrongFormatDoesNothing) {
  core::TR2VPolyGroup root;
  root.Children.push_back(core::NewPolyGroup(1, 1, 1));
  testing::ScriptedRun run;
  raster::Bitmap empty;
  EXPECT_EQ(TraceAllRegions(empty, root, false, run), 0);
  raster::Bitmap four(4, 4, PixelFormat::Bit4);
  EXPECT_EQ(TraceAllRegions(four, root, false, run), 0);
  EXPECT_EQ(root.Children.size(), 1u);
  EXPECT_EQ(run.stop.polls, 0);
}

TEST(TraceAllRegions, StopDuringEitherPhaseLeavesAnEmptyResult) {
  for (int stopAt : {1, 3, 6, 8}) {  // rows 0..4 are checks 1..5, seeds follow
    auto img = Image8({"00000", "05550", "05050", "05550", "00000"});
    core::TR2VPolyGroup root;
    testing::ScriptedRun run;
    core::ScriptedStop::StopAfter(run.stop, stopAt - 1);
    core::RunResult outcome;
    EXPECT_EQ(TraceAllRegions(img, root, false, run, &outcome), 0) << stopAt;
    EXPECT_EQ(outcome.status, core::RunStatus::Stopped) << stopAt;
    EXPECT_TRUE(root.Children.empty()) << stopAt;
    EXPECT_EQ(run.stop.polls, stopAt);
  }
}

}  // namespace
}  // namespace quill::vectorize
