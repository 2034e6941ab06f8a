// The crossing search against a plain rendering of the double loop: every pair of edges in order,
// each crossing inserted after the node found by its start vertex's position (scanning the list
// from the start), one further crossing on the same edge of A behind the one before, every run of
// crossings sorted by distance. The booleaner keeps crossings per edge instead of scanning; both
// must give the same lists wherever no crossing was rounded onto a vertex's position and no
// outline visits a point twice (there the scan finds the crossing or the first visit instead of
// the vertex and puts later crossings on the wrong edge).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "boolean/boolean_test_util.h"
#include "boolean/polygon_booleaner.h"
#include "geometry/geometry.h"

namespace quill::boolean {
namespace {

using core::TRVPoint;
using core::TRVPointArray;
using testing::Poly;
using testing::StarPolygon;

struct Lists {
  TOutlineNodeList a;
  TOutlineNodeList b;
  core::TInsertionPointAry crossings;
  core::TInsertionPointAry found;  // before pairs rounded onto one point were dropped
};

bool OnSegment(const TRVPoint& p, const TRVPoint& a, const TRVPoint& b) {
  const int64_t cross =
      (int64_t{b.X} - a.X) * (int64_t{p.Y} - a.Y) - (int64_t{b.Y} - a.Y) * (int64_t{p.X} - a.X);
  return cross == 0 && p.X >= std::min(a.X, b.X) && p.X <= std::max(a.X, b.X) && p.Y >= std::min(a.Y, b.Y) &&
         p.Y <= std::max(a.Y, b.Y);
}

double Distance(const TRVPoint& p, int32_t x, int32_t y) {
  const double dx = double(x) - p.X;
  const double dy = double(y) - p.Y;
  return std::sqrt(dx * dx + dy * dy);
}

// pa and pb closed and counter-clockwise.
Lists PlainDoubleLoop(const TRVPointArray& pa, const TRVPointArray& pb) {
  Lists l;
  for (const auto& p : pa)
    l.a.push_back({p.X, p.Y, -1, 0});
  for (const auto& p : pb)
    l.b.push_back({p.X, p.Y, -1, 0});
  const auto find = [](const TOutlineNodeList& list, const TRVPoint& p, size_t fallback) {
    for (size_t k = 0; k + 1 < list.size(); ++k) {
      if (list[k].X == p.X && list[k].Y == p.Y) return k;
    }
    return fallback;
  };
  for (size_t i = 0; i + 1 < pa.size(); ++i) {
    size_t posA = find(l.a, pa[i], i);
    for (size_t j = 0; j + 1 < pb.size(); ++j) {
      const size_t posB = find(l.b, pb[j], j);
      const auto c = geometry::SegmentCrossing(pa[i], pa[i + 1], pb[j], pb[j + 1]);
      if (c.kind != core::TInsertionKind::Insertion) continue;
      if (OnSegment(pa[i], pb[j], pb[j + 1]) || OnSegment(pa[i + 1], pb[j], pb[j + 1]) ||
          OnSegment(pb[j], pa[i], pa[i + 1]) || OnSegment(pb[j + 1], pa[i], pa[i + 1])) {
        continue;  // an end on the other edge: a touch
      }
      const auto index = static_cast<int32_t>(l.crossings.size());
      l.crossings.push_back({c.X, c.Y, -1, -1});
      l.a.insert(l.a.begin() + static_cast<std::ptrdiff_t>(posA) + 1,
                 {c.X, c.Y, index, Distance(pa[i], c.X, c.Y)});
      ++posA;
      l.b.insert(l.b.begin() + static_cast<std::ptrdiff_t>(posB) + 1,
                 {c.X, c.Y, index, Distance(pb[j], c.X, c.Y)});
    }
  }
  l.found = l.crossings;
  // An even number of crossings rounded onto one point is dropped.
  std::map<std::pair<int32_t, int32_t>, int> at;
  for (const auto& c : l.crossings)
    ++at[{c.X, c.Y}];
  std::vector<int32_t> renumber(l.crossings.size(), -1);
  core::TInsertionPointAry kept;
  for (size_t c = 0; c < l.crossings.size(); ++c) {
    const int n = at[{l.crossings[c].X, l.crossings[c].Y}];
    if (n >= 2 && n % 2 == 0) continue;
    renumber[c] = static_cast<int32_t>(kept.size());
    kept.push_back(l.crossings[c]);
  }
  l.crossings = kept;
  for (auto* list : {&l.a, &l.b}) {
    std::erase_if(*list, [&](const TOutlineNode& n) {
      return n.CrossingIndex >= 0 && renumber[static_cast<size_t>(n.CrossingIndex)] < 0;
    });
    for (auto& n : *list) {
      if (n.CrossingIndex >= 0) n.CrossingIndex = renumber[static_cast<size_t>(n.CrossingIndex)];
    }
  }
  const auto sortRuns = [&](TOutlineNodeList& list, bool isA) {
    size_t p = 0;
    while (p + 1 < list.size()) {
      if (list[p].CrossingIndex < 0) {
        ++p;
        continue;
      }
      size_t q = p;
      while (q + 1 < list.size() && list[q].CrossingIndex >= 0)
        ++q;
      std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(p),
                       list.begin() + static_cast<std::ptrdiff_t>(q),
                       [](const TOutlineNode& x, const TOutlineNode& y) { return x.Distance < y.Distance; });
      for (size_t r = p; r < q; ++r) {
        auto& c = l.crossings[static_cast<size_t>(list[r].CrossingIndex)];
        (isA ? c.PosA : c.PosB) = static_cast<int32_t>(r);
      }
      p = q;
    }
  };
  sortRuns(l.a, true);
  sortRuns(l.b, false);
  return l;
}

bool SameNodes(const TOutlineNodeList& x, const TOutlineNodeList& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const TOutlineNode& p, const TOutlineNode& q) {
    return p.X == q.X && p.Y == q.Y && p.CrossingIndex == q.CrossingIndex && p.Distance == q.Distance;
  });
}

// An outline that visits a point twice: the scan finds the first visit for both.
bool RepeatsAPoint(const TRVPointArray& closed) {
  std::vector<std::pair<int32_t, int32_t>> points;
  for (size_t i = 0; i + 1 < closed.size(); ++i)
    points.emplace_back(closed[i].X, closed[i].Y);
  std::sort(points.begin(), points.end());
  return std::adjacent_find(points.begin(), points.end()) != points.end();
}

bool CrossingOnAVertex(const Lists& l, const TRVPointArray& pa, const TRVPointArray& pb) {
  for (const auto& c : l.found) {
    for (const auto* pts : {&pa, &pb}) {
      if (std::any_of(pts->begin(), pts->end(),
                      [&](const TRVPoint& p) { return p.X == c.X && p.Y == c.Y; })) {
        return true;
      }
    }
  }
  return false;
}

TEST(CrossingSearch, SameListsAsThePlainDoubleLoop) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> vertices(3, 60);
  std::uniform_int_distribution<int32_t> offset(-30, 30);
  int compared = 0;
  int leftOut = 0;
  size_t crossings = 0;
  for (int n = 0; n < 400; ++n) {
    // Small coordinates make crossings rounded onto vertices and touching vertices common.
    const int32_t scale = n % 2 == 0 ? 1000 : 40;
    TR2VPolygonRec a = Poly(StarPolygon(rng, 0, 0, vertices(rng), scale / 4, scale));
    TR2VPolygonRec b = Poly(StarPolygon(rng, offset(rng) * scale / 60, offset(rng) * scale / 60,
                                        vertices(rng), scale / 4, scale));
    TPolygonBooleaner booleaner;
    booleaner.FindCrossings(a, b);
    const Lists plain = PlainDoubleLoop(a.PolyPts, b.PolyPts);
    crossings += plain.crossings.size();
    if (CrossingOnAVertex(plain, a.PolyPts, b.PolyPts) || RepeatsAPoint(a.PolyPts) ||
        RepeatsAPoint(b.PolyPts)) {
      ++leftOut;
      continue;
    }
    ++compared;
    ASSERT_TRUE(SameNodes(booleaner.NodesA, plain.a)) << "case " << n;
    ASSERT_TRUE(SameNodes(booleaner.NodesB, plain.b)) << "case " << n;
    ASSERT_EQ(booleaner.Crossings.size(), plain.crossings.size()) << "case " << n;
    for (size_t c = 0; c < plain.crossings.size(); ++c) {
      EXPECT_EQ(booleaner.Crossings[c].X, plain.crossings[c].X);
      EXPECT_EQ(booleaner.Crossings[c].Y, plain.crossings[c].Y);
      EXPECT_EQ(booleaner.Crossings[c].PosA, plain.crossings[c].PosA);
      EXPECT_EQ(booleaner.Crossings[c].PosB, plain.crossings[c].PosB);
    }
  }
  EXPECT_GT(compared, 200);
  EXPECT_GT(crossings, 2000u);
  std::cout << "compared " << compared << " pairs (" << crossings << " crossings); " << leftOut
            << " pairs with a crossing rounded onto a vertex or a point visited twice left out\n";
}

// The case the scan gets wrong: the crossing rounded onto B's corner (986, 708) precedes that
// corner in B's list, so the scan for the corner finds it, and the crossing of the next edge is
// put in front of the corner. Kept per edge, it follows the corner.
TEST(CrossingSearch, CrossingRoundedOntoAVertexStaysOnItsEdge) {
  TR2VPolygonRec a = Poly({{953, 529}, {1012, 850}, {900, 900}});
  TR2VPolygonRec b = Poly({{938, 702}, {986, 708}, {986, 824}, {900, 824}});
  TPolygonBooleaner booleaner;
  booleaner.FindCrossings(a, b);
  ASSERT_GE(booleaner.Crossings.size(), 2u);
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const auto& n : booleaner.NodesB)
    order.emplace_back(n.X, n.Y);
  const auto corner = std::find(order.begin(), order.end(), std::make_pair(986, 708));
  const auto below = std::find(order.begin(), order.end(), std::make_pair(986, 709));
  ASSERT_NE(below, order.end());
  EXPECT_LT(corner, below);
  const Lists plain = PlainDoubleLoop(a.PolyPts, b.PolyPts);
  EXPECT_FALSE(SameNodes(booleaner.NodesB, plain.b));
}

}  // namespace
}  // namespace quill::boolean
