/*
 * Checks TPolygonBooleaner from the search for crossings through to the result groups.
 * FindCrossings fills Crossings, NodesA and NodesB, and each crossing's PosA and PosB index the
 * nodes that name it. CombinePolygons runs that search, traces the groups selected by the flag
 * bits into Results, normalises them, clears the working lists, and returns false for an empty
 * input, zero flags, a raised stop or crossings that cannot be traced. The trace methods are also
 * called directly on lists altered by hand, to show that a failed trace empties its groups.
 * Further tests cover outlines that touch without crossing, the resolution of pixel fields and the
 * counted program-wide instance.
 */
#include "boolean/polygon_booleaner.h"

#include <gtest/gtest.h>

#include <thread>

#include <stdexcept>

#include "boolean/boolean_test_util.h"
#include "boolean/orientation.h"

namespace quill::boolean {
namespace {

using core::TRVPointArray;
using testing::CoveredArea;
using testing::ExpectNormalised;
using testing::OutlineArea;
using testing::Poly;
using testing::Rect;

// Two different colours, so each result shows which input's colour it took over.
constexpr int32_t kColorA = 0x112233;
constexpr int32_t kColorB = 0x445566;
// BoolOpFlag gives 3 for this pair and 12 for kDifferences.
constexpr uint8_t kUnionAndIntersection = kBoolAnd | kBoolOr;
constexpr uint8_t kDifferences = kBoolNot | kBoolXor;
constexpr uint8_t kAll = kUnionAndIntersection | kDifferences;

// Counts only the direct children, not any holes nested inside them.
size_t ChildCount(const TR2VPolyGroup& g) {
  return g.Children.size();
}
// at() throws on a missing child rather than reading past the end.
const TR2VPolygonRec& Child(const TR2VPolyGroup& g, size_t i) {
  return g.Children.at(i)->Polygon;
}

// Each operation has its own bit, so flags can be ORed together and tested one at a time.
TEST(BoolFlags, OneBitPerOperation) {
  EXPECT_EQ(BoolOpFlag(TBoolOp::And), kBoolAnd);
  EXPECT_EQ(BoolOpFlag(TBoolOp::Or), kBoolOr);
  EXPECT_EQ(BoolOpFlag(TBoolOp::Not), kBoolNot);
  EXPECT_EQ(BoolOpFlag(TBoolOp::Xor), kBoolXor);
  EXPECT_EQ(kUnionAndIntersection, 3);
  EXPECT_EQ(kDifferences, 12);
}

// A spans (0,0)-(100,100) and B spans (50,50)-(150,150); they overlap in (50,50)-(100,100), and
// their outlines cross at (100,50) and (50,100).
class OverlappingSquares : public ::testing::Test {
 protected:
  TR2VPolygonRec a = Rect(0, 0, 100, 100, kColorA);
  TR2VPolygonRec b = Rect(50, 50, 150, 150, kColorB);
  TPolygonBooleaner booleaner;
};

// Works on copies because FindCrossings takes its outlines by non-const reference.
TEST_F(OverlappingSquares, TwoCrossingsInsertedIntoBothLists) {
  TR2VPolygonRec ca = a, cb = b;
  booleaner.FindCrossings(ca, cb);
  ASSERT_EQ(booleaner.Crossings.size(), 2u);
  // Edge (100,0)-(100,100) of A meets B's top edge first, then A's bottom edge meets B's left edge.
  EXPECT_EQ(booleaner.Crossings[0].X, 100);
  EXPECT_EQ(booleaner.Crossings[0].Y, 50);
  EXPECT_EQ(booleaner.Crossings[1].X, 50);
  EXPECT_EQ(booleaner.Crossings[1].Y, 100);
  // Seven nodes per list: the five points of the closed square plus the two crossings.
  EXPECT_EQ(booleaner.NodesA.size(), 7u);
  EXPECT_EQ(booleaner.NodesB.size(), 7u);
  // Each crossing and its two nodes must agree on the index and the position, or a trace would
  // follow the wrong node.
  for (size_t c = 0; c < booleaner.Crossings.size(); ++c) {
    const auto& crossing = booleaner.Crossings[c];
    const auto& nodeA = booleaner.NodesA.at(static_cast<size_t>(crossing.PosA));
    const auto& nodeB = booleaner.NodesB.at(static_cast<size_t>(crossing.PosB));
    EXPECT_EQ(nodeA.CrossingIndex, static_cast<int32_t>(c));
    EXPECT_EQ(nodeB.CrossingIndex, static_cast<int32_t>(c));
    EXPECT_EQ(nodeA.X, crossing.X);
    EXPECT_EQ(nodeB.Y, crossing.Y);
    // Distance runs from the edge's start vertex; (100,50) lies 50 from (100,0).
    EXPECT_DOUBLE_EQ(nodeA.Distance, 50.0);
  }
  // The inserted crossing follows the start vertex of its edge.
  EXPECT_EQ(booleaner.NodesA[2].X, 100);
  EXPECT_EQ(booleaner.NodesA[2].Y, 50);
}

// All four operations in one call; each selected group gets exactly one outline here.
TEST_F(OverlappingSquares, UnionIntersectionAndDifferences) {
  ASSERT_TRUE(booleaner.CombinePolygons(a, b, kAll));
  const auto& r = booleaner.Results;
  ASSERT_EQ(ChildCount(r[kIntersection]), 1u);
  EXPECT_EQ(Child(r[kIntersection], 0).PolyPts,
            (TRVPointArray{{50, 50}, {100, 50}, {100, 100}, {50, 100}, {50, 50}}));
  EXPECT_EQ(Child(r[kIntersection], 0).Color, kColorA ^ 0x7D007D);
  ASSERT_EQ(ChildCount(r[kUnion]), 1u);
  // Union: 8 corners plus the closing point.
  EXPECT_EQ(Child(r[kUnion], 0).PolyPts.size(), 9u);
  EXPECT_EQ(Child(r[kUnion], 0).Color, kColorB ^ 0x007D00);
  // Union area 10000 + 10000 - 2500 of overlap is 17500.
  EXPECT_DOUBLE_EQ(OutlineArea(Child(r[kUnion], 0).PolyPts), 17500.0);
  ASSERT_EQ(ChildCount(r[kAMinusB]), 1u);
  EXPECT_EQ(Child(r[kAMinusB], 0).PolyPts.size(), 7u);
  EXPECT_EQ(Child(r[kAMinusB], 0).Color, kColorA);
  ASSERT_EQ(ChildCount(r[kBMinusA]), 1u);
  EXPECT_EQ(Child(r[kBMinusA], 0).PolyPts,
            (TRVPointArray{{100, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 100}, {100, 100}, {100, 50}}));
  EXPECT_EQ(Child(r[kBMinusA], 0).Color, kColorB);
  EXPECT_EQ(GetOrientation(Child(r[kBMinusA], 0)), TOrientation::CCW);
  // No operation fills the spare group when the inputs overlap like this.
  EXPECT_TRUE(core::IsPolyGroupEmpty(&r[kSpare]));
  // Results are held only in the children; the group's own outline stays empty.
  for (const auto& group : r.Groups) {
    EXPECT_TRUE(core::IsPolygonEmpty(group.Polygon));
    ExpectNormalised(group);
  }
  // The boxes and start point are recomputed from the result's points.
  const auto& inter = Child(r[kIntersection], 0);
  EXPECT_EQ(inter.VecLeft, 50);
  EXPECT_EQ(inter.VecBottom, 100);
  // The default resolution divides by 10: VecLeft 50 gives PxlLeft 5 and StartX 5.
  EXPECT_EQ(inter.PxlLeft, 5);
  EXPECT_EQ(inter.StartX, 5);
  // The working data lives only during the operation.
  EXPECT_TRUE(booleaner.Crossings.empty());
  EXPECT_TRUE(booleaner.NodesA.empty());
  EXPECT_TRUE(booleaner.NodesB.empty());
}

// A stop raised (from any thread) ends the search for crossings: the selected groups are
// emptied, the operation says it was stopped, and no retry with moved outlines follows.
TEST_F(OverlappingSquares, AStopEmptiesTheSelectedGroupsAndSaysSo) {
  ASSERT_TRUE(booleaner.CombinePolygons(a, b, kAll));
  core::StopToken stop;
  booleaner.SetStopToken(&stop);
  // Joining the thread means the stop is raised before the call below begins.
  std::thread([&stop] { stop.RaiseStop(); }).join();
  EXPECT_FALSE(booleaner.CombinePolygons(a, b, kUnionAndIntersection));
  EXPECT_TRUE(booleaner.Stopped());
  EXPECT_EQ(ChildCount(booleaner.Results[kUnion]), 0u);
  EXPECT_EQ(ChildCount(booleaner.Results[kIntersection]), 0u);
  // The earlier full run's A-minus-B result survives because kUnionAndIntersection does not select
  // it.
  EXPECT_EQ(ChildCount(booleaner.Results[kAMinusB]), 1u);  // not selected: kept
  // Once the stop is cleared the same booleaner works again and Stopped() turns false.
  stop.ClearStop();
  EXPECT_TRUE(booleaner.CombinePolygons(a, b, kAll));
  EXPECT_FALSE(booleaner.Stopped());
}

// CombinePolygons closes and orients its own copies, never the caller's outlines.
TEST_F(OverlappingSquares, CallersPolygonsAreNotChanged) {
  const TR2VPolygonRec aBefore = a;
  // B given clockwise and unclosed: the booleaner works on its own copy.
  b = Poly({{50, 50}, {50, 150}, {150, 150}, {150, 50}}, kColorB);
  const TR2VPolygonRec bBefore = b;
  ASSERT_TRUE(booleaner.CombinePolygons(a, b, kAll));
  EXPECT_EQ(a.PolyPts, aBefore.PolyPts);
  EXPECT_EQ(b.PolyPts, bBefore.PolyPts);
  // A clockwise B gives the same results as the counter-clockwise one.
  EXPECT_EQ(Child(booleaner.Results[kIntersection], 0).PolyPts.size(), 5u);
}

// The overload that takes a result set writes into that set, not into Results.
TEST_F(OverlappingSquares, FlagsSelectTheGroupsThatAreReplaced) {
  TBoolPolyGroup results;
  // A hand-made child, recognised afterwards by StartX 1, shows whether A-minus-B was replaced.
  results[kAMinusB].Children.push_back(core::NewPolyGroup(1, 2, 3));
  ASSERT_TRUE(booleaner.CombinePolygons(a, b, kBoolAnd, results));
  EXPECT_EQ(ChildCount(results[kIntersection]), 1u);
  EXPECT_EQ(ChildCount(results[kUnion]), 1u);
  ASSERT_EQ(ChildCount(results[kAMinusB]), 1u);
  EXPECT_EQ(results[kAMinusB].Children[0]->Polygon.StartX, 1);  // untouched

  // kBoolXor must empty this stale spare child.
  results[kSpare].Children.push_back(core::NewPolyGroup(0, 0, 9));
  ASSERT_TRUE(booleaner.CombinePolygons(a, b, kBoolXor, results));
  EXPECT_EQ(Child(results[kAMinusB], 0).Color, kColorA);
  EXPECT_TRUE(results[kSpare].Children.empty());
  EXPECT_EQ(ChildCount(results[kIntersection]), 1u);

  // Zero flags select nothing, and the call reports false.
  EXPECT_FALSE(booleaner.CombinePolygons(a, b, 0, results));
}

// Repeated points in A leave the results of the clean square unchanged: 5 and 7 points as above.
TEST_F(OverlappingSquares, RepeatedPointsAreDropped) {
  TR2VPolygonRec repeated =
      Poly({{0, 0}, {0, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}}, kColorA);
  ASSERT_TRUE(booleaner.CombinePolygons(repeated, b, kAll));
  EXPECT_EQ(Child(booleaner.Results[kIntersection], 0).PolyPts.size(), 5u);
  EXPECT_EQ(Child(booleaner.Results[kAMinusB], 0).PolyPts.size(), 7u);
}

// Either empty input fails before anything is written, so Results keeps its earlier child.
TEST(PolygonBooleaner, EmptyPolygonGivesFalseAndKeepsResults) {
  TPolygonBooleaner booleaner;
  booleaner.Results[kUnion].Children.push_back(core::NewPolyGroup(0, 0, 7));
  EXPECT_FALSE(booleaner.CombinePolygons(Poly({}), Rect(0, 0, 10, 10), kAll));
  EXPECT_FALSE(booleaner.CombinePolygons(Rect(0, 0, 10, 10), Poly({}), kAll));
  EXPECT_EQ(ChildCount(booleaner.Results[kUnion]), 1u);
}

// The horseshoe is a 100 by 100 square with a 40 wide, 70 deep notch open at y 0; the bar spans y
// -20 to 20 and closes the notch, leaving a 40 by 50 hole.
TEST(PolygonBooleaner, HorseshoeAndBarEncloseAHole) {
  const auto horseshoe =
      Poly({{0, 0}, {30, 0}, {30, 70}, {70, 70}, {70, 0}, {100, 0}, {100, 100}, {0, 100}}, kColorA);
  const auto bar = Rect(-10, -20, 110, 20, kColorB);
  int layered = 0;
  // The second constructor argument is a callback that receives a result group; the count shows
  // how often it runs.
  TPolygonBooleaner booleaner(nullptr, [&](TR2VPolyGroup&) { ++layered; });
  ASSERT_TRUE(booleaner.CombinePolygons(horseshoe, bar, kAll));
  const auto& r = booleaner.Results;
  EXPECT_EQ(layered, 1);
  ASSERT_EQ(ChildCount(r[kUnion]), 2u);
  // The outer outline keeps the union colour; the enclosed hole is drawn in colour 0, CCW.
  const TR2VPolygonRec* hole = nullptr;
  const TR2VPolygonRec* outer = nullptr;
  for (const auto& c : r[kUnion].Children)
    (c->Polygon.Color == 0 ? hole : outer) = &c->Polygon;
  ASSERT_NE(hole, nullptr);
  ASSERT_NE(outer, nullptr);
  // The hole is bounded by the bar's top edge at y 20 and the notch's end at y 70.
  EXPECT_EQ(hole->PolyPts, (TRVPointArray{{30, 20}, {70, 20}, {70, 70}, {30, 70}, {30, 20}}));
  EXPECT_EQ(GetOrientation(*hole), TOrientation::CCW);
  EXPECT_EQ(outer->Color, kColorB ^ 0x007D00);
  EXPECT_EQ(outer->PolyPts.size(), 9u);
  EXPECT_EQ(ChildCount(r[kIntersection]), 2u);
  // Two 30 by 20 pieces where the bar covers the horseshoe's legs.
  EXPECT_DOUBLE_EQ(CoveredArea(r[kIntersection]), 2 * 30 * 20);
  EXPECT_EQ(ChildCount(r[kAMinusB]), 1u);
  // 10000, less the 40 by 70 notch and the two pieces that went to the intersection, gives 6000.
  EXPECT_DOUBLE_EQ(CoveredArea(r[kAMinusB]), 10000 - 40 * 70 - 2 * 30 * 20);
  EXPECT_EQ(ChildCount(r[kBMinusA]), 1u);
  // The bar less the two leg pieces: 12 corners plus the closing point.
  EXPECT_EQ(Child(r[kBMinusA], 0).PolyPts.size(), 13u);
  for (const auto& group : r.Groups)
    ExpectNormalised(group);
}

// Each B only touches or overlaps the square's edges, so none of its meetings may count as a
// crossing.
TEST(PolygonBooleaner, TouchesAndOverlapsMakeNoCrossing) {
  struct Case {
    const char* name;
    TR2VPolygonRec b;
  };
  const Case cases[] = {
      {"edge of A through a vertex of B", Poly({{100, 50}, {150, 0}, {150, 100}})},
      {"edge of B through a vertex of A", Poly({{50, -50}, {150, 50}, {150, -50}})},
      {"edges on each other", Rect(100, 0, 200, 100)},
      {"partly shared edge", Rect(100, 20, 200, 60)},
      {"corner to corner", Rect(100, 100, 200, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh booleaner for each case, so no lists carry over from one case to the next.
    TPolygonBooleaner booleaner;
    TR2VPolygonRec a = Rect(0, 0, 100, 100);
    TR2VPolygonRec b = c.b;
    booleaner.FindCrossings(a, b);
    EXPECT_TRUE(booleaner.Crossings.empty());
  }
}

TEST(PolygonBooleaner, CrossingsRoundedToOnePointCancel) {
  // A's long, nearly level edge crosses both sides of B's narrow peak; both crossings round to
  // the peak (50, 50). Kept alone, either would have no partner; both are dropped.
  TR2VPolygonRec a = Poly({{0, 50}, {200, 51}, {200, 0}, {0, 0}});
  TR2VPolygonRec b = Poly({{40, 100}, {50, 50}, {60, 100}});
  TPolygonBooleaner booleaner;
  booleaner.FindCrossings(a, b);
  // Both nodes of each crossing go with it, so every CrossingIndex left is -1.
  EXPECT_TRUE(booleaner.Crossings.empty());
  for (const auto& node : booleaner.NodesA)
    EXPECT_EQ(node.CrossingIndex, -1);
  for (const auto& node : booleaner.NodesB)
    EXPECT_EQ(node.CrossingIndex, -1);

  // A crossing close to such a pair stays, with its nodes.
  TR2VPolygonRec a2 = Poly({{0, 50}, {200, 51}, {200, 0}, {0, 0}});
  TR2VPolygonRec wide =
      Poly({{40, 100}, {50, 50}, {60, 100}, {100, 100}, {100, 20}, {120, 20}, {120, 110}, {0, 110}});
  booleaner.FindCrossings(a2, wide);
  ASSERT_EQ(booleaner.Crossings.size(), 2u);
  // The kept crossings still point at nodes with their own coordinates, and neither lies at the
  // peak.
  for (const auto& crossing : booleaner.Crossings) {
    EXPECT_EQ(booleaner.NodesA.at(static_cast<size_t>(crossing.PosA)).X, crossing.X);
    EXPECT_EQ(booleaner.NodesB.at(static_cast<size_t>(crossing.PosB)).Y, crossing.Y);
    EXPECT_NE(crossing.X, 50);
  }
}

// A trace that would never return to where it started must stop and report failure, not loop
// forever.
TEST(PolygonBooleaner, RunawayTraceClearsItsGroupsAndFails) {
  TPolygonBooleaner booleaner;
  TR2VPolygonRec a = Rect(0, 0, 100, 100);
  TR2VPolygonRec b = Rect(50, 50, 150, 150);
  booleaner.FindCrossings(a, b);
  ASSERT_EQ(booleaner.Crossings.size(), 2u);
  // Lists set up by hand in which no node leads back to crossing 0: a trace from it never ends.
  booleaner.NodesA[static_cast<size_t>(booleaner.Crossings[0].PosA)].CrossingIndex = 1;
  booleaner.NodesB[static_cast<size_t>(booleaner.Crossings[0].PosB)].CrossingIndex = 1;
  booleaner.Crossings.push_back({12345, 50, 1, 1});
  // Pre-filled groups show that a failed trace empties them.
  TR2VPolyGroup unionGroup, intersection, aMinusB, bMinusA, spare;
  unionGroup.Children.push_back(core::NewPolyGroup(0, 0, 1));
  aMinusB.Children.push_back(core::NewPolyGroup(0, 0, 1));
  EXPECT_FALSE(booleaner.TraceUnionIntersection(a, b, unionGroup, intersection));
  EXPECT_TRUE(unionGroup.Children.empty());
  EXPECT_TRUE(intersection.Children.empty());
  EXPECT_FALSE(booleaner.TraceDifferences(a, b, aMinusB, bMinusA, spare));
  EXPECT_TRUE(aMinusB.Children.empty());
}

// The check runs before any outline is traced, so the seeded union child is removed, not added to.
TEST(PolygonBooleaner, InconsistentCrossingsAreRefusedBeforeTracing) {
  TPolygonBooleaner booleaner;
  TR2VPolygonRec a = Rect(0, 0, 100, 100);
  TR2VPolygonRec b = Rect(50, 50, 150, 150);
  booleaner.FindCrossings(a, b);
  // Both crossing nodes on A now name one crossing: A would enter B twice in a row.
  booleaner.NodesA[static_cast<size_t>(booleaner.Crossings[0].PosA)].CrossingIndex = 1;
  TR2VPolyGroup unionGroup, intersection;
  unionGroup.Children.push_back(core::NewPolyGroup(0, 0, 1));
  EXPECT_FALSE(booleaner.TraceUnionIntersection(a, b, unionGroup, intersection));
  EXPECT_TRUE(unionGroup.Children.empty());
}

// Outlines without a proper crossing: apart, nested or identical.
struct NoCrossingCase {
  const char* name;
  TR2VPolygonRec a;
  TR2VPolygonRec b;
  size_t unionCount, intersectionCount, aMinusBCount, bMinusACount;
  double unionArea, intersectionArea, aMinusBArea, bMinusAArea;
};

class NoCrossing : public ::testing::TestWithParam<NoCrossingCase> {};

// Without a proper crossing, the results must come from how the two outlines lie towards each
// other.
TEST_P(NoCrossing, ResultsAreComputed) {
  const auto& c = GetParam();
  TPolygonBooleaner booleaner;
  // Stale results of an earlier operation must not survive.
  ClearBoolPolyGroup(booleaner.Results);
  // One stale child in every group; each must be replaced or removed.
  for (auto& group : booleaner.Results.Groups)
    group.Children.push_back(core::NewPolyGroup(0, 0, 5));
  ASSERT_TRUE(booleaner.CombinePolygons(c.a, c.b, kAll));
  const auto& r = booleaner.Results;
  EXPECT_EQ(ChildCount(r[kUnion]), c.unionCount);
  EXPECT_EQ(ChildCount(r[kIntersection]), c.intersectionCount);
  EXPECT_EQ(ChildCount(r[kAMinusB]), c.aMinusBCount);
  EXPECT_EQ(ChildCount(r[kBMinusA]), c.bMinusACount);
  EXPECT_TRUE(r[kSpare].Children.empty());
  EXPECT_DOUBLE_EQ(CoveredArea(r[kUnion]), c.unionArea);
  EXPECT_DOUBLE_EQ(CoveredArea(r[kIntersection]), c.intersectionArea);
  EXPECT_DOUBLE_EQ(CoveredArea(r[kAMinusB]), c.aMinusBArea);
  EXPECT_DOUBLE_EQ(CoveredArea(r[kBMinusA]), c.bMinusAArea);
  for (const auto& group : r.Groups)
    ExpectNormalised(group);
  // The outer minus the inner holds the inner outline as a hole in colour 0.
  for (const auto* group : {&r[kAMinusB], &r[kBMinusA]}) {
    for (const auto& child : group->Children) {
      for (const auto& hole : child->Children) {
        EXPECT_EQ(hole->Polygon.Color, 0);
        // Holes sit one layer below the outline that holds them.
        EXPECT_EQ(hole->Layer, child->Layer + 1);
      }
    }
  }
}

// Triangles of legs 100 and 60 give 5000 and 1800, so 6800 for the union; an inscribed diamond
// covers half its square.
INSTANTIATE_TEST_SUITE_P(
    PolygonBooleaner, NoCrossing,
    ::testing::Values(
        NoCrossingCase{"apart", Rect(0, 0, 100, 100, kColorA), Rect(200, 0, 250, 50, kColorB), 2, 0, 1, 1,
                       12500, 0, 10000, 2500},
        NoCrossingCase{"boxes overlap, outlines apart", Poly({{0, 0}, {100, 0}, {0, 100}}, kColorA),
                       Poly({{100, 100}, {100, 40}, {40, 100}}, kColorB), 2, 0, 1, 1, 6800, 0, 5000, 1800},
        NoCrossingCase{"B inside A", Rect(0, 0, 100, 100, kColorA), Rect(20, 20, 40, 40, kColorB), 1, 1, 1, 0,
                       10000, 400, 9600, 0},
        NoCrossingCase{"A inside B", Rect(20, 20, 40, 40, kColorA), Rect(0, 0, 100, 100, kColorB), 1, 1, 0, 1,
                       10000, 400, 0, 9600},
        NoCrossingCase{"identical", Rect(0, 0, 100, 100, kColorA), Rect(0, 0, 100, 100, kColorB), 1, 1, 0, 0,
                       10000, 10000, 0, 0},
        NoCrossingCase{"identical with an extra vertex", Rect(0, 0, 100, 100, kColorA),
                       Poly({{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}, kColorB), 1, 1, 0, 0, 10000,
                       10000, 0, 0},
        NoCrossingCase{"sharing an edge from outside", Rect(0, 0, 100, 100, kColorA),
                       Rect(100, 0, 200, 100, kColorB), 2, 0, 1, 1, 20000, 0, 10000, 10000},
        NoCrossingCase{"inside, sharing a corner and edges", Rect(0, 0, 100, 100, kColorA),
                       Rect(0, 0, 50, 50, kColorB), 1, 1, 1, 0, 10000, 2500, 7500, 0},
        NoCrossingCase{"inscribed diamond", Poly({{50, 0}, {100, 50}, {50, 100}, {0, 50}}, kColorA),
                       Rect(0, 0, 100, 100, kColorB), 1, 1, 0, 1, 10000, 5000, 0, 5000}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_'.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(PolygonBooleaner, OutlinesMeetingAtVerticesAreMovedApartAndCombined) {
  // Overlapping squares on shared edge lines: no crossing counts, yet A's right edge runs
  // through B. Moved apart by a fraction of a unit, the results come out exact.
  TPolygonBooleaner booleaner;
  // The squares overlap in (50,0)-(100,100), but their edges on y 0 and y 100 lie on each other.
  ASSERT_TRUE(booleaner.CombinePolygons(Rect(0, 0, 100, 100, kColorA), Rect(50, 0, 150, 100, kColorB), kAll));
  const auto& r = booleaner.Results;
  ASSERT_EQ(ChildCount(r[kUnion]), 1u);
  EXPECT_DOUBLE_EQ(CoveredArea(r[kUnion]), 15000);
  ASSERT_EQ(ChildCount(r[kIntersection]), 1u);
  EXPECT_EQ(Child(r[kIntersection], 0).PolyPts,
            (TRVPointArray{{50, 0}, {100, 0}, {100, 100}, {50, 100}, {50, 0}}));
  EXPECT_EQ(Child(r[kIntersection], 0).Color, kColorA ^ 0x7D007D);
  ASSERT_EQ(ChildCount(r[kAMinusB]), 1u);
  EXPECT_EQ(Child(r[kAMinusB], 0).PolyPts, (TRVPointArray{{0, 0}, {50, 0}, {50, 100}, {0, 100}, {0, 0}}));
  ASSERT_EQ(ChildCount(r[kBMinusA]), 1u);
  EXPECT_EQ(Child(r[kBMinusA], 0).PolyPts,
            (TRVPointArray{{100, 0}, {150, 0}, {150, 100}, {100, 100}, {100, 0}}));
  EXPECT_EQ(Child(r[kBMinusA], 0).Color, kColorB);
  for (const auto& group : r.Groups)
    ExpectNormalised(group);
  // The boxes are worked out again from the exact result points.
  EXPECT_EQ(Child(r[kBMinusA], 0).VecLeft, 100);
}

TEST(PolygonBooleaner, VertexOnAVerySteepEdgeIsRefused) {
  // B passes through A's edge of slope 7 at its vertex (7, 49): moved by (1, 7) / 64 of a unit,
  // that vertex stays on the edge's line, and no crossing can be traced there.
  TPolygonBooleaner booleaner;
  // Every group is seeded, so the check below shows that the failure emptied all five.
  for (auto& group : booleaner.Results.Groups)
    group.Children.push_back(core::NewPolyGroup(0, 0, 5));
  const auto a = Poly({{0, 0}, {14, 98}, {-60, 98}});
  const auto b = Poly({{7, 49}, {100, 40}, {100, 120}, {-20, 60}});
  EXPECT_FALSE(booleaner.CombinePolygons(a, b, kAll));
  for (int g = 0; g < 5; ++g)
    EXPECT_TRUE(booleaner.Results[g].Children.empty()) << g;
}

// Only the points may decide the search; stored box fields can be stale.
TEST(PolygonBooleaner, ShiftedOutlineIsNotHiddenByItsStoredBox) {
  // The stored box of a shifted outline is smaller than its points.
  TR2VPolygonRec a = Rect(0, 0, 100, 100);
  TR2VPolygonRec b = Rect(90, 90, 200, 200);
  // A box starting at 120 would miss A, yet B's points reach down to 90.
  b.VecLeft = 120;
  b.VecTop = 120;
  TPolygonBooleaner booleaner;
  ASSERT_TRUE(booleaner.CombinePolygons(a, b, kBoolAnd));
  // The overlap is (90,90)-(100,100), area 100.
  EXPECT_DOUBLE_EQ(CoveredArea(booleaner.Results[kIntersection]), 100);
}

// With resolution 25, the intersection (50,50)-(100,100) gives PxlLeft 2, PxlRight 4 and a 2 by 2
// pixel area of 4.
TEST(PolygonBooleaner, VectorResolutionScalesThePixelFields) {
  core::QuillSettings settings;
  settings.VectorResolution = 25;
  TPolygonBooleaner booleaner(&settings);
  ASSERT_TRUE(booleaner.CombinePolygons(Rect(0, 0, 100, 100), Rect(50, 50, 150, 150), kBoolAnd));
  const auto& inter = Child(booleaner.Results[kIntersection], 0);
  EXPECT_EQ(inter.PxlLeft, 2);
  EXPECT_EQ(inter.PxlRight, 4);
  EXPECT_DOUBLE_EQ(inter.PxlArea, 4.0);
}

TEST(PolygonBooleaner, ProgramWideInstanceIsCounted) {
  // Needs a count of zero, so no other test may keep an instance acquired.
  ASSERT_EQ(PolygonBooleanerReferences(), 0);
  TPolygonBooleaner& first = AcquirePolygonBooleaner();
  TPolygonBooleaner& second = AcquirePolygonBooleaner();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(PolygonBooleanerReferences(), 2);
  for (int i = 2; i < 255; ++i)
    AcquirePolygonBooleaner();
  // The count stops at 255: one more acquire throws, and the count stays at 255.
  EXPECT_THROW(AcquirePolygonBooleaner(), std::overflow_error);
  EXPECT_EQ(PolygonBooleanerReferences(), 255);
  for (int i = 0; i < 255; ++i)
    ReleasePolygonBooleaner();
  EXPECT_EQ(PolygonBooleanerReferences(), 0);
  ReleasePolygonBooleaner();  // one release too many does nothing
  EXPECT_EQ(PolygonBooleanerReferences(), 0);
}

}  // namespace
}  // namespace quill::boolean
