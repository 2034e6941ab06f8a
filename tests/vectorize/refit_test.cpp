#include "vectorize/refit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "vectorize/refit_layering_reference.h"
#include "vectorize/trace.h"

namespace quill::vectorize {
namespace {

using core::QuillSettings;
using core::TRVPoint;
using core::TRVPointArray;
using core::TRVPointChain;
using V = TRVVectorNode;

using reference::SeparateByScan;

QuillSettings Settings(int vec, int deg, int smooth = 75, int profile = 0) {
  QuillSettings s;
  s.VecTolerance = vec;
  s.DegTolerance = deg;
  s.bzSmoothFactor = smooth;
  s.ProfileMode = static_cast<core::TProfileMode>(static_cast<uint8_t>(profile));
  return s;
}

// A horizontal run from (x0, y) to (x1, y), one node per pixel.
void HorizontalRun(TRVPointChain& c, int x0, int x1, int y) {
  const int step = x1 >= x0 ? 1 : -1;
  for (int x = x0;; x += step) {
    c.push_back({x, y});
    if (x == x1) break;
  }
}

struct ChainCase {
  const char* name;
  TRVPointChain chain;
  TRVVectorList pieces;
};

TEST(ChainToVectors, CutsTheChainAtEveryChangeOfDirection) {
  TRVPointChain tenThenDown;
  HorizontalRun(tenThenDown, 0, 9, 0);
  tenThenDown.push_back({9, 1});
  const std::vector<ChainCase> cases = {
      {"empty", {}, {}},
      {"one pixel", {{4, 4}}, {}},
      {"two pixels", {{0, 0}, {1, 1}}, {V{0, 0, 1, 1}}},
      {"ten then one down", tenThenDown, {V{0, 0, 9, 0}, V{9, 0, 9, 1}}},
      // The ring around a 3 x 3 block; the closing step back to the head is not a piece.
      {"ring",
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},
       {V{0, 0, 2, 0}, V{2, 0, 2, 2}, V{2, 2, 0, 2}, V{0, 2, 0, 1}}},
      // A repeated node opens a run of length zero, which is dropped.
      {"repeated node", {{0, 0}, {0, 0}, {1, 0}}, {V{0, 0, 1, 0}}},
      // A spur walked out and back.
      {"spur", {{0, 0}, {1, 0}, {2, 0}, {1, 0}}, {V{0, 0, 2, 0}, V{2, 0, 1, 0}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChainToVectors(c.chain), c.pieces) << c.name;
}

struct MergeCase {
  const char* name;
  TRVVectorList input;
  int count;
  int angle;
  TRVVectorList output;
};

TEST(MergeVectors, GathersShortPiecesAndCombinesLongOnes) {
  const TRVVectorList bend = {V{0, 0, 10, 0}, V{10, 0, 20, 1}, V{20, 1, 20, 11}};  // 0, 6 and 90 degrees
  const TRVVectorList stairs = {V{0, 0, 1, 0}, V{1, 0, 1, 1}, V{1, 1, 2, 1}, V{2, 1, 2, 2}};
  const std::vector<MergeCase> cases = {
      {"every turn kept at 0 degrees", bend, 2, 0, bend},
      {"6 degrees absorbed at 10", bend, 2, 10, {V{0, 0, 20, 1}, V{20, 1, 20, 11}}},
      // Nothing closes a piece: the list stays as it was.
      {"straight line", {V{0, 0, 10, 0}, V{10, 0, 20, 0}}, 2, 5, {V{0, 0, 10, 0}, V{10, 0, 20, 0}}},
      // The last open piece continues the first output piece: they join at S.
      {"closing join",
       {V{5, 0, 10, 0}, V{10, 0, 10, 10}, V{10, 10, 0, 10}, V{0, 10, 0, 0}, V{0, 0, 4, 0}},
       2,
       5,
       {V{0, 0, 10, 0}, V{10, 0, 10, 10}, V{10, 10, 0, 10}, V{0, 10, 0, 0}}},
      {"every second step", stairs, 2, 5, {V{0, 0, 1, 0}, V{1, 0, 2, 1}, V{2, 1, 2, 2}}},
      // With a limit of 1 the first short piece closes an empty piece at its own start.
      {"every step",
       stairs,
       1,
       5,
       {V{0, 0, 0, 0}, V{0, 0, 1, 0}, V{1, 0, 1, 1}, V{1, 1, 2, 1}, V{2, 1, 2, 2}}},
      // 359 and 1 degrees differ by 358: the seam always keeps a vertex.
      {"seam", {V{0, 0, 100, -2}, V{100, -2, 200, 0}}, 2, 90, {V{0, 0, 100, -2}, V{100, -2, 200, 0}}},
  };
  for (const auto& c : cases) {
    TRVVectorList list = c.input;
    MergeVectors(list, c.count, c.angle);
    EXPECT_EQ(list, c.output) << c.name;
  }
}

// The merge pass written directly against geometry::Angle.
void MergeByHand(TRVVectorList& list, int n, int a) {
  if (list.empty()) return;
  TRVVectorList out;
  TRVPoint s{list[0].X1, list[0].Y1};
  int r = geometry::Angle(list[0].X1, list[0].Y1, list[0].X2, list[0].Y2);
  int c = 0;
  for (const auto& p : list) {
    if (std::abs(p.X1 - p.X2) <= 1 && std::abs(p.Y1 - p.Y2) <= 1) {
      if (++c >= n) {
        out.push_back({s.X, s.Y, p.X1, p.Y1});
        s = {p.X1, p.Y1};
        c = 0;
      }
    } else if (const int pa = geometry::Angle(p.X1, p.Y1, p.X2, p.Y2); std::abs(r - pa) > a) {
      out.push_back({s.X, s.Y, p.X1, p.Y1});
      s = {p.X1, p.Y1};
      r = pa;
      c = 0;
    }
  }
  if (out.empty()) return;
  const auto& f = out.front();
  if (std::abs(geometry::Angle(s.X, s.Y, list.back().X2, list.back().Y2) -
               geometry::Angle(f.X1, f.Y1, f.X2, f.Y2)) < a) {
    out.front().X1 = s.X;
    out.front().Y1 = s.Y;
  } else {
    out.push_back({s.X, s.Y, list.back().X2, list.back().Y2});
  }
  list = out;
}

TEST(MergeVectors, MatchesTheMergeWrittenOutOnRandomPieces) {
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    TRVVectorList list;
    TRVPoint at{static_cast<int32_t>(rng() % 50), static_cast<int32_t>(rng() % 50)};
    const int count = 1 + static_cast<int>(rng() % 40);
    const int reach = round % 3 == 0 ? 200 : 4;  // beyond and within the short-piece table
    for (int k = 0; k < count; ++k) {
      const TRVPoint to{at.X + static_cast<int32_t>(rng() % (2 * reach + 1)) - reach,
                        at.Y + static_cast<int32_t>(rng() % (2 * reach + 1)) - reach};
      list.push_back({at.X, at.Y, to.X, to.Y});
      at = to;
    }
    const int n = static_cast<int>(rng() % 4);
    const int a = static_cast<int>(rng() % 91);
    TRVVectorList expected = list;
    MergeByHand(expected, n, a);
    MergeVectors(list, n, a);
    ASSERT_EQ(list, expected) << "round " << round;
  }
}

struct SeparateCase {
  const char* name;
  TRVPointArray input;
  TRVPointArray output;
};

TEST(SeparateCoincidentVertices, MovesPairsApartInScanOrder) {
  const std::vector<SeparateCase> cases = {
      {"none", {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
      {"neck", {{0, 0}, {5, 5}, {0, 0}}, {{-1, -1}, {5, 5}, {1, 1}}},
      {"first match only", {{0, 0}, {0, 0}, {0, 0}}, {{-1, -1}, {1, 1}, {0, 0}}},
      // The moved point lands on a later one and is separated again when its turn comes.
      {"chain reaction",
       {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {2, 1}},
       {{-1, -1}, {0, 0}, {1, 0}, {2, 2}, {2, 1}}},
      // A point already passed is not looked at again, even when a later one moves onto it.
      {"passed point stays", {{1, 1}, {0, 0}, {0, 0}}, {{1, 1}, {-1, -1}, {1, 1}}},
  };
  for (const auto& c : cases) {
    TRVPointArray pts = c.input;
    SeparateCoincidentVertices(pts);
    EXPECT_EQ(pts, c.output) << c.name;
    TRVPointArray scanned = c.input;
    SeparateByScan(scanned);
    EXPECT_EQ(scanned, c.output) << c.name << " (hand scan)";
  }
}

TEST(SeparateCoincidentVertices, MatchesTheForwardScanOnRandomPoints) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    // Small ranges give many coincidences and chains of moves; a few long arrays among them.
    const bool longOne = round % 40 == 0;
    const int n = 1 + static_cast<int>(rng() % (longOne ? 3000 : 300));
    const int range = 1 + static_cast<int>(rng() % (longOne ? 60 : 12));
    TRVPointArray pts(static_cast<size_t>(n));
    for (auto& p : pts)
      p = {static_cast<int32_t>(rng() % range), static_cast<int32_t>(rng() % range)};
    TRVPointArray expected = pts;
    SeparateByScan(expected);
    SeparateCoincidentVertices(pts);
    ASSERT_EQ(pts, expected) << "round " << round;
  }
}

TEST(RefitLimits, AreReadModuloTheirRanges) {
  EXPECT_EQ(RefitCountLimit(Settings(32, 0)), 1);
  EXPECT_EQ(RefitCountLimit(Settings(30, 0)), 30);
  EXPECT_EQ(RefitAngleLimit(Settings(2, 95)), 4);
  EXPECT_EQ(RefitAngleLimit(Settings(2, 90)), 90);
  EXPECT_EQ(RefitSmoothFactor(Settings(2, 5, 151)), 0);
  EXPECT_EQ(RefitSmoothFactor(Settings(2, 5, 150)), 150);
}

TEST(RefitPolyline, WorkedChains) {
  TRVPointArray pts{{9, 9}};
  RefitPolyline({{3, 3}}, pts, Settings(2, 5));
  EXPECT_TRUE(pts.empty()) << "a one-pixel chain gives no polyline";

  TRVPointChain chain;
  HorizontalRun(chain, 0, 9, 0);
  chain.push_back({9, 1});
  RefitPolyline(chain, pts, Settings(2, 5));
  EXPECT_EQ(pts, (TRVPointArray{{0, 0}, {9, 0}}));

  // The outline of a 6 x 4 block: four runs, every turn 90 degrees.
  TRVPointChain block;
  HorizontalRun(block, 0, 5, 0);
  for (int y = 1; y <= 3; ++y)
    block.push_back({5, y});
  HorizontalRun(block, 4, 0, 3);
  for (int y = 2; y >= 1; --y)
    block.push_back({0, y});
  RefitPolyline(block, pts, Settings(2, 5));
  EXPECT_EQ(pts, (TRVPointArray{{0, 0}, {5, 0}, {5, 3}, {0, 3}}));
  // With 90 degrees a vertex stays only where the direction turns by more than 90 degrees from
  // the one that opened the current piece: at (5, 3), 180 against 0.
  RefitPolyline(block, pts, Settings(2, 90));
  EXPECT_EQ(pts, (TRVPointArray{{0, 0}, {5, 3}}));
}

TEST(RefitPolyline, SeparatesTheVerticesOfAOnePixelNeck) {
  // Two 3 x 3 rings sharing the corner pixel (2, 2): the traced chain passes it twice.
  const TRVPointChain chain = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 2}, {4, 2}, {4, 3},
                               {4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
  TRVPointArray pts;
  RefitPolyline(chain, pts, Settings(2, 5));
  TRVPointArray expected = {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
  SeparateByScan(expected);
  EXPECT_EQ(pts, expected);
  EXPECT_EQ(pts[2], (TRVPoint{1, 1}));
  EXPECT_EQ(pts[6], (TRVPoint{3, 3}));
}

struct ControlCase {
  TRVPoint a, b, c;
  int smooth;
  TRVPoint expected;
};

TEST(BezierControl, IntegerRuleTruncatesTowardZero) {
  const std::vector<ControlCase> cases = {
      {{0, 0}, {8, 0}, {0, 8}, 0, {2, 0}},     // a quarter of the way to b
      {{0, 0}, {8, 0}, {-8, 0}, 100, {4, 0}},  // tangent parallel to the chord c -> b
      {{0, 0}, {-3, 0}, {5, 0}, 75, {-1, 0}},  // t = -3, u = -3/2 = -1, v = -1: (-1 - 1)/2
      {{10, 20}, {30, 20}, {10, 0}, 75, {15, 23}}, {{0, 0}, {0, -3}, {0, 5}, 75, {0, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BezierControl(c.a, c.b, c.c, c.smooth), c.expected)
        << c.a.X << "," << c.a.Y << " " << c.b.X << "," << c.b.Y << " " << c.smooth;
  }
}

TEST(PolylineToBezier, BuildsThreeMPlusOnePoints) {
  TRVPointArray pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  PolylineToBezier(pts, 0);
  const TRVPointArray expected = {{0, 0},  {2, 0},  {7, 0},  {10, 0}, {10, 2}, {10, 7}, {10, 10},
                                  {7, 10}, {2, 10}, {0, 10}, {0, 7},  {0, 2},  {0, 0}};
  EXPECT_EQ(pts, expected);

  // An outline that is already closed is not closed again: m = 3 gives 10 points.
  TRVPointArray closed = {{0, 0}, {8, 0}, {0, 8}, {0, 0}};
  PolylineToBezier(closed, 75);
  ASSERT_EQ(closed.size(), 10u);
  EXPECT_EQ(closed.front(), closed.back());
  EXPECT_EQ(closed[3], (TRVPoint{8, 0}));
  EXPECT_EQ(closed[6], (TRVPoint{0, 8}));
  EXPECT_EQ(closed[1], BezierControl({0, 0}, {8, 0}, {0, 8}, 75));
  EXPECT_EQ(closed[8], BezierControl({0, 0}, {0, 8}, {8, 0}, 75));
  EXPECT_EQ(closed[4], BezierControl({8, 0}, {0, 8}, {0, 0}, 75));

  TRVPointArray two = {{1, 1}, {5, 5}};
  PolylineToBezier(two, 75);
  EXPECT_EQ(two, (TRVPointArray{{1, 1}, {5, 5}})) << "fewer than three points are left alone";
}

TEST(RefitBezier, FollowsThePolylineVertices) {
  TRVPointChain block;
  HorizontalRun(block, 0, 5, 0);
  for (int y = 1; y <= 3; ++y)
    block.push_back({5, y});
  HorizontalRun(block, 4, 0, 3);
  for (int y = 2; y >= 1; --y)
    block.push_back({0, y});
  const auto settings = Settings(2, 5, 151 + 40);  // read as 40
  TRVPointArray poly;
  RefitPolyline(block, poly, settings);
  TRVPointArray expected = poly;
  PolylineToBezier(expected, 40);
  TRVPointArray bez;
  RefitBezier(block, bez, settings);
  EXPECT_EQ(bez, expected);
  EXPECT_EQ(bez.size(), 3 * poly.size() + 1);

  RefitBezier({{1, 1}}, bez, settings);
  EXPECT_TRUE(bez.empty());
}

// The edge and outer chains of a filled shape traced from a picture.
core::TR2VPolygonRec TracedShape(const std::string& shape) {
  const int n = 120;
  raster::Bitmap img(n, n, core::PixelFormat::Bit8);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      bool in = false;
      if (shape == "rectangle") in = x >= 10 && x < 100 && y >= 30 && y < 70;
      if (shape == "triangle") in = y >= 15 && y <= 95 && std::abs(x - 60) <= (y - 15) / 2;
      if (shape == "circle") in = (x - 60) * (x - 60) + (y - 60) * (y - 60) <= 40 * 40;
      // Squares joined by one-pixel necks, which the outline walks out and back.
      if (shape == "necks") in = y >= 40 && y < 80 && x >= 10 && x < 110 && ((x - 10) % 20 < 14 || y == 60);
      img.ScanLine(y)[x] = in ? 5 : 0;
    }
  }
  core::TR2VPolyGroup root;
  EXPECT_EQ(TraceAllRegions(img, root, false), 2);
  return root.Children.size() == 2 ? root.Children[1]->Polygon : core::TR2VPolygonRec{};
}

double DistanceToChain(double x, double y, const TRVPointChain& chain) {
  double best = 1e300;
  for (size_t j = 0; j < chain.size(); ++j) {
    const TRVPoint a = chain[j];
    const TRVPoint b = chain[(j + 1) % chain.size()];
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((x - a.X) * dx + (y - a.Y) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(x - (a.X + t * dx), y - (a.Y + t * dy)));
  }
  return best;
}

// Distance of control point c from the line through a and b.
double OffLine(const TRVPoint& c, const TRVPoint& a, const TRVPoint& b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  return std::abs((c.X - a.X) * dy - (c.Y - a.Y) * dx) / std::hypot(dx, dy);
}

TEST(RefitBezier, KeepsCornersAndStaysCloseToItsChain) {
  for (const int profile : {0, 1}) {
    for (const std::string shape : {"rectangle", "triangle", "circle", "necks"}) {
      const auto polygon = TracedShape(shape);
      const TRVPointChain& chain = BezierChain(polygon, profile);
      const auto settings = Settings(2, 5, 75, profile);
      TRVPointArray poly;
      RefitPolyline(chain, poly, settings);
      TRVPointArray bez;
      RefitBezier(chain, bez, settings);
      ASSERT_EQ(bez.size(), 3 * poly.size() + 1) << shape;
      EXPECT_EQ(bez.front(), bez.back()) << shape;
      // Each curve stays within a pixel of its chain, and never more than half a pixel further
      // from it than the straight polyline piece between the same vertices.
      size_t curved = 0;
      for (size_t k = 0; k < poly.size(); ++k) {
        const TRVPoint p0 = bez[3 * k];
        const TRVPoint c1 = bez[3 * k + 1];
        const TRVPoint c2 = bez[3 * k + 2];
        const TRVPoint p3 = bez[3 * k + 3];
        EXPECT_EQ(p0, poly[k]) << shape;
        if (OffLine(c1, p0, p3) > 0.5 || OffLine(c2, p0, p3) > 0.5) ++curved;
        double curve = 0.0;
        double chord = 0.0;
        for (int i = 1; i < 32; ++i) {
          const double t = i / 32.0;
          const double u = 1 - t;
          const double x = u * u * u * p0.X + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * p3.X;
          const double y = u * u * u * p0.Y + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * p3.Y;
          curve = std::max(curve, DistanceToChain(x, y, chain));
          chord = std::max(chord, DistanceToChain(u * p0.X + t * p3.X, u * p0.Y + t * p3.Y, chain));
        }
        EXPECT_LE(curve, std::max(1.0, chord + 0.5)) << shape << " profile " << profile << " piece " << k;
      }
      if (shape == "rectangle") {
        // Four corners, straight sides: every control point on its chord.
        EXPECT_EQ(curved, 0u) << profile;
        const auto [minX, maxX] =
            std::minmax_element(bez.begin(), bez.end(), [](auto a, auto b) { return a.X < b.X; });
        const auto [minY, maxY] =
            std::minmax_element(bez.begin(), bez.end(), [](auto a, auto b) { return a.Y < b.Y; });
        const int grow = profile == 0 ? 0 : 1;  // the outer chain lies one pixel out
        EXPECT_EQ(minX->X, 10 - grow);
        EXPECT_EQ(maxX->X, 99 + grow);
        EXPECT_EQ(minY->Y, 30 - grow);
        EXPECT_EQ(maxY->Y, 69 + grow);
      }
      // The circle keeps its smoothness on the curved parts.
      if (shape == "circle") {
        EXPECT_GT(curved, poly.size() / 3) << profile;
      }
    }
  }
}

TEST(RefitBezier, VerticesOffTheChainAreFittedToo) {
  // Vertices moved off the chain by one pixel (as coincident vertices are moved apart) are placed
  // by their neighbouring node; the outline keeps its anchors and stays near the chain.
  const auto polygon = TracedShape("circle");
  const TRVPointChain& chain = polygon.EdgeChain;
  TRVPointArray poly;
  RefitPolyline(chain, poly, Settings(2, 5));
  ASSERT_GT(poly.size(), 8u);
  poly[3].X += 1;
  poly[3].Y += 1;
  poly[7].X -= 1;
  poly[7].Y -= 1;
  TRVPointArray bez;
  FitBezierOutline(chain, poly, bez, 75);
  ASSERT_EQ(bez.size(), 3 * poly.size() + 1);
  for (size_t k = 0; k < poly.size(); ++k)
    EXPECT_EQ(bez[3 * k], poly[k]);
  for (const auto& p : bez)
    EXPECT_LE(DistanceToChain(p.X, p.Y, chain), 4.0) << p.X << "," << p.Y;
  // Fewer than three vertices stay as they are.
  TRVPointArray two = {{1, 1}, {5, 1}};
  FitBezierOutline(chain, two, bez, 75);
  EXPECT_EQ(bez, two);
}

TEST(RefitAll, BeziersAlongFreshPolylinesEqualAFullBezierRefit) {
  for (const int profile : {0, 1, 2}) {
    core::TR2VPolyGroup a;
    core::TR2VPolyGroup b;
    for (const std::string shape : {"rectangle", "triangle", "circle"}) {
      auto g = core::NewPolyGroup(0, 0, 5);
      g->Polygon = TracedShape(shape);
      a.Children.push_back(std::move(g));
      auto h = core::NewPolyGroup(0, 0, 5);
      h->Polygon = TracedShape(shape);
      b.Children.push_back(std::move(h));
    }
    const auto settings = Settings(2, 5, 75, profile);
    RefitAllPolylines(a, settings);
    RefitAllBeziers(a, settings);
    RefitAllPolylines(b, settings);
    RefitAllBeziersAlongPolylines(b, settings);
    for (size_t i = 0; i < a.Children.size(); ++i) {
      EXPECT_FALSE(a.Children[i]->Polygon.BezierPts.empty());
      EXPECT_EQ(a.Children[i]->Polygon.BezierPts, b.Children[i]->Polygon.BezierPts) << profile << " " << i;
    }
  }
}

TEST(RefitAll, ChoosesTheChainAndCountsPoints) {
  core::TR2VPolyGroup root;
  root.Polygon.PolyPts = {{1, 1}, {2, 2}, {3, 1}};  // no chain: kept
  auto child = core::NewPolyGroup(0, 0, 5);
  TRVPointChain edge;
  HorizontalRun(edge, 0, 5, 0);
  for (int y = 1; y <= 3; ++y)
    edge.push_back({5, y});
  HorizontalRun(edge, 4, 0, 3);
  for (int y = 2; y >= 1; --y)
    edge.push_back({0, y});
  child->Polygon.EdgeChain = edge;
  child->Polygon.OuterChain = {{-1, -1}, {3, -1}, {3, 4}};
  child->Polygon.PolyPts = {{0, 0}};
  auto grandchild = core::NewPolyGroup(1, 1, 6);
  grandchild->Polygon.EdgeChain = {{1, 1}};  // one pixel: refitted to nothing
  grandchild->Polygon.PolyPts = {{7, 7}, {8, 8}};
  child->Children.push_back(std::move(grandchild));
  child->Children.push_back(nullptr);
  root.Children.push_back(std::move(child));

  const RefitCounts inner = RefitAllPolylines(root, Settings(2, 5, 75, 0));
  EXPECT_EQ(inner.Before, 3 + 1 + 2);
  EXPECT_EQ(inner.After, 3 + 4 + 0);
  EXPECT_EQ(root.Polygon.PolyPts.size(), 3u);
  EXPECT_EQ(root.Children[0]->Polygon.PolyPts, (TRVPointArray{{0, 0}, {5, 0}, {5, 3}, {0, 3}}));

  const RefitCounts outer = RefitAllPolylines(root, Settings(2, 5, 75, 2));
  EXPECT_EQ(outer.Before, 3 + 4 + 0);
  EXPECT_EQ(root.Children[0]->Polygon.PolyPts, (TRVPointArray{{-1, -1}, {3, -1}}));
  // The grandchild has no outer chain: its (empty) points are kept.
  EXPECT_TRUE(root.Children[0]->Children[0]->Polygon.PolyPts.empty());

  RefitAllBeziers(root, Settings(2, 5, 0));
  EXPECT_TRUE(root.Polygon.BezierPts.empty());
  EXPECT_EQ(root.Children[0]->Polygon.BezierPts.size(), 13u);
  EXPECT_TRUE(root.Children[0]->Children[0]->Polygon.BezierPts.empty());
  // The Bezier outline follows the polyline's chain: the outer one gives two vertices here,
  // too few for curves, so they stay as they are; the grandchild falls back on its edge chain.
  RefitAllBeziers(root, Settings(2, 5, 0, 2));
  EXPECT_EQ(root.Children[0]->Polygon.BezierPts, (TRVPointArray{{-1, -1}, {3, -1}}));
  EXPECT_TRUE(root.Children[0]->Children[0]->Polygon.BezierPts.empty());
}

}  // namespace
}  // namespace quill::vectorize
