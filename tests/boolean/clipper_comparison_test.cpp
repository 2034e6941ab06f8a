// Our union, intersection and differences against Clipper's on the same outlines: the covered
// areas must agree within one square unit per crossing (crossing points are rounded to whole
// units), and every result outline must be closed and start at its top-most, left-most vertex.
#include <gtest/gtest.h>
#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "boolean/boolean_test_util.h"
#include "boolean/polygon_booleaner.h"
#include "geometry/geometry.h"

namespace quill::boolean {
namespace {

using core::TRVPoint;
using core::TRVPointArray;
using testing::CoveredArea;
using testing::ExpectNormalised;
using testing::Poly;
using testing::Rect;
using testing::StarPolygon;

// Clipper rounds its crossing points too; at 1024 times the scale its areas are exact enough
// to measure ours against.
constexpr double kClipperScale = 1024;

ClipperLib::Path ToPath(const TRVPointArray& pts) {
  ClipperLib::Path path;
  for (const auto& p : pts) {
    path.emplace_back(static_cast<ClipperLib::cInt>(p.X * kClipperScale),
                      static_cast<ClipperLib::cInt>(p.Y * kClipperScale));
  }
  return path;
}

double ClipperArea(const TRVPointArray& subject, const TRVPointArray& clip, ClipperLib::ClipType type) {
  ClipperLib::Clipper clipper;
  clipper.AddPath(ToPath(subject), ClipperLib::ptSubject, true);
  clipper.AddPath(ToPath(clip), ClipperLib::ptClip, true);
  ClipperLib::Paths solution;
  clipper.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  double area = 0;
  // Outer outlines come out with a positive signed area, holes with a negative one.
  for (const auto& path : solution)
    area += ClipperLib::Area(path);
  return area / (kClipperScale * kClipperScale);
}

std::string Describe(const TRVPointArray& pts) {
  std::ostringstream out;
  for (const auto& p : pts)
    out << "{" << p.X << "," << p.Y << "},";
  return out.str();
}

double Length(const TRVPoint& p, const TRVPoint& q) {
  return std::hypot(double(q.X) - p.X, double(q.Y) - p.Y);
}

// The most that rounding the crossings to whole units can change a result's area: a crossing
// moves by at most half a diagonal, sweeping at most that distance times half the edges that
// meet there.
double RoundingBound(const TRVPointArray& a, const TRVPointArray& b) {
  TRVPointArray ca = a, cb = b;
  ca.push_back(a.front());
  cb.push_back(b.front());
  double bound = 0;
  for (size_t i = 0; i + 1 < ca.size(); ++i) {
    for (size_t j = 0; j + 1 < cb.size(); ++j) {
      const auto c = geometry::SegmentCrossing(ca[i], ca[i + 1], cb[j], cb[j + 1]);
      if (c.kind == core::TInsertionKind::Insertion) {
        bound += 0.3536 * (Length(ca[i], ca[i + 1]) + Length(cb[j], cb[j + 1]));
      }
    }
  }
  return bound;
}

struct Comparison {
  size_t crossings = 0;
  double worst = 0;             // the largest difference of the four areas
  double worstPerCrossing = 0;  // the same divided by the number of crossings
  double worstOfBound = 0;      // the same as a share of the rounding bound
  bool refused = false;
};

// OnePerCrossing: whole crossing points. RoundingBound: rounded crossings. RefusalAllowed: as
// RoundingBound, but the operation may refuse outlines with a vertex on the other outline.
enum class Tolerance { OnePerCrossing, RoundingBound, RefusalAllowed };

bool OnSegment(const TRVPoint& p, const TRVPoint& a, const TRVPoint& b) {
  const int64_t cross =
      (int64_t{b.X} - a.X) * (int64_t{p.Y} - a.Y) - (int64_t{b.Y} - a.Y) * (int64_t{p.X} - a.X);
  return cross == 0 && p.X >= std::min(a.X, b.X) && p.X <= std::max(a.X, b.X) && p.Y >= std::min(a.Y, b.Y) &&
         p.Y <= std::max(a.Y, b.Y);
}

bool VertexOnOtherOutline(const TRVPointArray& a, const TRVPointArray& b) {
  const auto onOutline = [](const TRVPoint& p, const TRVPointArray& pts) {
    for (size_t i = 0; i < pts.size(); ++i) {
      if (OnSegment(p, pts[i], pts[(i + 1) % pts.size()])) return true;
    }
    return false;
  };
  return std::any_of(a.begin(), a.end(), [&](const TRVPoint& p) { return onOutline(p, b); }) ||
         std::any_of(b.begin(), b.end(), [&](const TRVPoint& p) { return onOutline(p, a); });
}

// Runs all four operations and compares their areas with Clipper's.
Comparison Compare(const TRVPointArray& a, const TRVPointArray& b, Tolerance mode) {
  Comparison result;
  {
    TPolygonBooleaner finder;
    TR2VPolygonRec ca = Poly(a), cb = Poly(b);
    finder.FindCrossings(ca, cb);
    result.crossings = finder.Crossings.size();
  }
  TPolygonBooleaner booleaner;
  const bool combined = booleaner.CombinePolygons(Poly(a, 0x010101), Poly(b, 0x020202), kBoolAnd | kBoolNot);
  if (!combined && mode == Tolerance::RefusalAllowed && VertexOnOtherOutline(a, b)) {
    // The outlines pass through each other where a vertex lies on the other outline: no
    // crossing to trace from, and the operation says so. Nothing of it may be left behind.
    for (const auto& group : booleaner.Results.Groups)
      EXPECT_TRUE(group.Children.empty());
    result.refused = true;
    return result;
  }
  EXPECT_TRUE(combined) << "A: " << Describe(a) << "\nB: " << Describe(b);
  if (!combined) return result;
  const auto& r = booleaner.Results;
  const double crossings = std::max<double>(1.0, static_cast<double>(result.crossings));
  const double bound = std::max(1.0, RoundingBound(a, b));
  const double tolerance = mode == Tolerance::OnePerCrossing ? crossings : bound;
  const struct {
    const char* name;
    double ours;
    double theirs;
  } areas[] = {
      {"union", CoveredArea(r[kUnion]), ClipperArea(a, b, ClipperLib::ctUnion)},
      {"intersection", CoveredArea(r[kIntersection]), ClipperArea(a, b, ClipperLib::ctIntersection)},
      {"A minus B", CoveredArea(r[kAMinusB]), ClipperArea(a, b, ClipperLib::ctDifference)},
      {"B minus A", CoveredArea(r[kBMinusA]), ClipperArea(b, a, ClipperLib::ctDifference)},
  };
  for (const auto& area : areas) {
    const double difference = std::abs(area.ours - area.theirs);
    result.worst = std::max(result.worst, difference);
    result.worstPerCrossing = std::max(result.worstPerCrossing, difference / crossings);
    result.worstOfBound = std::max(result.worstOfBound, difference / bound);
    EXPECT_LE(difference, tolerance) << area.name << ": ours " << area.ours << ", Clipper " << area.theirs
                                     << ", crossings " << result.crossings << "\nA: " << Describe(a)
                                     << "\nB: " << Describe(b);
  }
  for (const auto& group : r.Groups)
    ExpectNormalised(group);
  return result;
}

// A histogram: columns of random height standing on a common base (y grows downwards). Rotated,
// its bars lie along y. Only axis-parallel edges, so its crossings with another such outline are
// whole points and the areas must agree exactly.
TRVPointArray Histogram(std::mt19937& rng, int32_t left, int32_t base, int columns, int32_t width,
                        bool rotated, int32_t parity) {
  std::uniform_int_distribution<int32_t> height(5, 60);
  TRVPointArray pts;
  const auto add = [&](int32_t x, int32_t y) { pts.push_back(rotated ? TRVPoint{y, x} : TRVPoint{x, y}); };
  std::vector<int32_t> heights;
  for (int c = 0; c < columns; ++c)
    heights.push_back(height(rng) * 2);
  add(left + parity, base + parity);
  add(left + columns * width + parity, base + parity);
  for (int c = columns - 1; c >= 0; --c) {
    add(left + (c + 1) * width + parity, base - heights[static_cast<size_t>(c)] + parity);
    add(left + c * width + parity, base - heights[static_cast<size_t>(c)] + parity);
  }
  return pts;
}

TEST(ClipperComparison, HandMadeCases) {
  const struct {
    const char* name;
    TRVPointArray a;
    TRVPointArray b;
    Tolerance tolerance;
  } cases[] = {
      {"overlapping squares", Rect(0, 0, 100, 100).PolyPts, Rect(50, 50, 150, 150).PolyPts,
       Tolerance::OnePerCrossing},
      {"horseshoe and bar",
       {{0, 0}, {30, 0}, {30, 70}, {70, 70}, {70, 0}, {100, 0}, {100, 100}, {0, 100}},
       Rect(-10, -20, 110, 20).PolyPts,
       Tolerance::OnePerCrossing},
      {"bar and horseshoe",
       Rect(-10, -20, 110, 20).PolyPts,
       {{0, 0}, {30, 0}, {30, 70}, {70, 70}, {70, 0}, {100, 0}, {100, 100}, {0, 100}},
       Tolerance::OnePerCrossing},
      {"cross of two bars", Rect(0, 40, 100, 60).PolyPts, Rect(40, 0, 60, 100).PolyPts,
       Tolerance::OnePerCrossing},
      {"comb and bar",
       {{0, 0},
        {10, 0},
        {10, 50},
        {20, 50},
        {20, 0},
        {30, 0},
        {30, 50},
        {40, 50},
        {40, 0},
        {50, 0},
        {50, 100},
        {0, 100}},
       Rect(-5, 20, 55, 30).PolyPts,
       Tolerance::OnePerCrossing},
      {"touch from outside",
       Rect(0, 0, 100, 100).PolyPts,
       {{100, 50}, {150, 0}, {150, 100}},
       Tolerance::OnePerCrossing},
      {"shared edge", Rect(0, 0, 100, 100).PolyPts, Rect(100, 0, 200, 100).PolyPts,
       Tolerance::OnePerCrossing},
      {"partly shared edge", Rect(0, 0, 100, 100).PolyPts, Rect(100, 20, 200, 60).PolyPts,
       Tolerance::OnePerCrossing},
      {"inside with a shared edge", Rect(0, 0, 100, 100).PolyPts, Rect(0, 20, 50, 60).PolyPts,
       Tolerance::OnePerCrossing},
      {"nested", Rect(0, 0, 100, 100).PolyPts, Rect(10, 10, 20, 20).PolyPts, Tolerance::OnePerCrossing},
      {"apart", Rect(0, 0, 100, 100).PolyPts, Rect(300, 0, 400, 100).PolyPts, Tolerance::OnePerCrossing},
      {"identical", Rect(0, 0, 100, 100).PolyPts, Rect(0, 0, 100, 100).PolyPts, Tolerance::OnePerCrossing},
      {"crossing with a touching vertex",
       Rect(0, 0, 100, 100).PolyPts,
       {{50, 0}, {150, 30}, {150, 70}, {50, 100}},
       Tolerance::OnePerCrossing},
      {"slanted crossing",
       {{0, 0}, {97, 13}, {83, 101}, {-7, 88}},
       {{41, -30}, {140, 47}, {65, 151}},
       Tolerance::RoundingBound},
      {"peak poking in by a quarter unit",
       {{0, 50}, {200, 51}, {200, 0}, {0, 0}},
       {{40, 100}, {50, 50}, {60, 100}},
       Tolerance::RoundingBound},
      {"overlap along shared edge lines", Rect(0, 0, 100, 100).PolyPts, Rect(50, 0, 150, 100).PolyPts,
       Tolerance::OnePerCrossing},
      {"passing through at vertices",
       Rect(0, 0, 100, 100).PolyPts,
       {{50, -50}, {50, 0}, {50, 50}, {100, 50}, {150, 50}, {150, -50}},
       Tolerance::OnePerCrossing},
      {"crossing with a shared edge piece",
       Rect(0, 0, 100, 100).PolyPts,
       {{60, 50}, {100, 50}, {100, 80}, {150, 80}, {150, -20}, {60, -20}},
       Tolerance::OnePerCrossing},
      {"shared edge lines with slanted edges",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
       {{50, 0}, {150, 0}, {100, 100}},
       Tolerance::RoundingBound},
      {"spike poking out by half a unit",
       {{1006, 1223}, {931, 1492}, {883, 1375}, {900, 1000}},
       {{1036, 1223}, {1118, 1511}, {879, 1486}, {850, 1300}},
       Tolerance::RoundingBound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Compare(c.a, c.b, c.tolerance);
  }
}

// Random simple polygons with slanted edges: their crossings are rounded to whole units, so the
// areas may differ by what that rounding moves.
TEST(ClipperComparison, RandomStarPolygons) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> vertices(3, 40);
  std::uniform_int_distribution<int32_t> offset(-350, 350);
  int cases = 0;
  int overOnePerCrossing = 0;
  int refused = 0;
  Comparison worst;
  size_t crossingsSeen = 0;
  while (cases < 300 && !::testing::Test::HasFailure()) {
    const TRVPointArray a = StarPolygon(rng, 1000, 1000, vertices(rng), 150, 500);
    const TRVPointArray b = StarPolygon(rng, 1000 + offset(rng), 1000 + offset(rng), vertices(rng), 150, 500);
    TPolygonBooleaner finder;
    TR2VPolygonRec ca = Poly(a), cb = Poly(b);
    finder.FindCrossings(ca, cb);
    if (finder.Crossings.empty()) continue;
    ++cases;
    const Comparison c = Compare(a, b, Tolerance::RefusalAllowed);
    if (c.refused) ++refused;
    worst.worst = std::max(worst.worst, c.worst);
    worst.worstPerCrossing = std::max(worst.worstPerCrossing, c.worstPerCrossing);
    worst.worstOfBound = std::max(worst.worstOfBound, c.worstOfBound);
    if (c.worstPerCrossing > 1) ++overOnePerCrossing;
    crossingsSeen += c.crossings;
  }
  EXPECT_EQ(cases, 300);
  // Exact vertex-on-edge meetings are rare between such polygons.
  EXPECT_LE(refused, 3);
  std::cout << "star polygons: " << cases << " cases (" << refused << " refused), " << crossingsSeen
            << " crossings; worst area difference " << worst.worst << ", worst per crossing "
            << worst.worstPerCrossing << " (" << overOnePerCrossing
            << " cases above one per crossing), worst share of the rounding bound " << worst.worstOfBound
            << "\n";
}

// Random axis-parallel outlines (A on even, B on odd coordinates, so that they never touch): every
// crossing is a whole point and the areas agree within one unit per crossing.
TEST(ClipperComparison, RandomHistograms) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> columns(1, 30);
  std::uniform_int_distribution<int32_t> offset(-40, 40);
  std::uniform_int_distribution<int32_t> width(2, 12);
  int cases = 0;
  Comparison worst;
  size_t crossingsSeen = 0;
  while (cases < 200 && !::testing::Test::HasFailure()) {
    const TRVPointArray a = Histogram(rng, 0, 100, columns(rng), width(rng) * 2, false, 0);
    const TRVPointArray b =
        Histogram(rng, offset(rng) * 2, 40 + offset(rng) * 2, columns(rng), width(rng) * 2, true, 1);
    TPolygonBooleaner finder;
    TR2VPolygonRec ca = Poly(a), cb = Poly(b);
    finder.FindCrossings(ca, cb);
    if (finder.Crossings.empty()) continue;
    ++cases;
    const Comparison c = Compare(a, b, Tolerance::OnePerCrossing);
    worst.worst = std::max(worst.worst, c.worst);
    crossingsSeen += c.crossings;
  }
  EXPECT_EQ(cases, 200);
  std::cout << "histograms: " << cases << " cases, " << crossingsSeen << " crossings; worst area difference "
            << worst.worst << "\n";
}

// The same outlines on one grid (both on even coordinates): edges lie on each other and vertices
// on the other's edges all the time. Those are touches, not crossings, so the booleaner moves B
// off A by a fraction of a unit and combines again; the areas still agree exactly.
TEST(ClipperComparison, RandomHistogramsOnSharedLines) {
  std::mt19937 rng(78);
  std::uniform_int_distribution<int> columns(1, 12);
  std::uniform_int_distribution<int32_t> offset(-10, 10);
  std::uniform_int_distribution<int32_t> width(1, 6);
  int cases = 0;
  int refused = 0;
  double worst = 0;
  while (cases < 200 && !::testing::Test::HasFailure()) {
    const TRVPointArray a = Histogram(rng, 0, 100, columns(rng), width(rng) * 10, false, 0);
    const TRVPointArray b = Histogram(rng, offset(rng) * 10, 60 + offset(rng) * 10, columns(rng),
                                      width(rng) * 10, rng() % 2 == 0, 0);
    if (!VertexOnOtherOutline(a, b)) continue;
    ++cases;
    const Comparison c = Compare(a, b, Tolerance::OnePerCrossing);
    if (c.refused) ++refused;
    worst = std::max(worst, c.worst);
  }
  EXPECT_EQ(cases, 200);
  EXPECT_EQ(refused, 0);
  std::cout << "histograms on shared lines: " << cases << " cases; worst area difference " << worst << "\n";
}

}  // namespace
}  // namespace quill::boolean
