/*
 * Checks the orientation helpers by their results: GetOrientation reads the sign of the shoelace
 * sum, with an empty outline counted as CCW. OrientPolygon reverses an outline of the other
 * orientation, keeping its first point and closing it, and leaves one already in the wanted
 * orientation untouched. ClosePolygon repeats the first point only when it is missing.
 * NormalizePolygon rotates the outline to start at its smallest y, then smallest x, and fills the
 * vector and pixel fields, the pixel ones divided by the given resolution. The group versions
 * apply this to the children and pass over null entries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "boolean/orientation.h"

namespace quill::boolean {
namespace {

using core::TRVPoint;
using core::TRVPointArray;

// Sets only the points; every other field keeps its default.
TR2VPolygonRec Poly(TRVPointArray pts) {
  TR2VPolygonRec p;
  p.PolyPts = std::move(pts);
  return p;
}

TEST(Orientation, SignOfTheShoelaceSum) {
  // With 64-bit products the sign stays exact for any 32-bit coordinates.
  EXPECT_EQ(GetOrientation(Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}})), TOrientation::CCW);
  EXPECT_EQ(GetOrientation(Poly({{0, 10}, {10, 10}, {10, 0}, {0, 0}})), TOrientation::CW);
  EXPECT_EQ(GetOrientation(Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})), TOrientation::CCW);
  // An empty outline has sum 0, which is reported as CCW, not CW.
  EXPECT_EQ(GetOrientation(Poly({})), TOrientation::CCW);
  // Products beyond 32 bits stay exact.
  EXPECT_EQ(GetOrientation(Poly({{0, 0}, {0, 2000000000}, {2000000000, 2000000000}})), TOrientation::CW);
}

TEST(Orientation, OrientReversesAndKeepsTheFirstPoint) {
  auto p = Poly({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  ASSERT_EQ(GetOrientation(p), TOrientation::CW);
  OrientPolygon(p, TOrientation::CCW);
  // Reversing the CW square from (0,0) gives (0,0),(10,0),(10,10),(0,10), and the closing (0,0) is
  // added as well.
  EXPECT_EQ(p.PolyPts, (TRVPointArray{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  EXPECT_EQ(GetOrientation(p), TOrientation::CCW);

  auto open = Poly({{0, 0}, {10, 0}, {10, 10}});
  const auto before = open.PolyPts;
  OrientPolygon(open, TOrientation::CCW);  // already so: untouched, not even closed
  EXPECT_EQ(open.PolyPts, before);
}

TEST(Orientation, CloseAppendsOnlyWhenOpen) {
  auto p = Poly({{1, 1}, {5, 1}, {5, 5}});
  ClosePolygon(p);
  EXPECT_EQ(p.PolyPts.size(), 4u);
  // The second call finds the last point equal to the first and appends nothing.
  ClosePolygon(p);
  EXPECT_EQ(p.PolyPts.size(), 4u);
  auto empty = Poly({});
  ClosePolygon(empty);
  EXPECT_TRUE(empty.PolyPts.empty());
}

TEST(Orientation, NormalizeStartsAtTheTopLeftVertex) {
  auto p = Poly({{10, 20}, {0, 0}, {20, 0}, {10, 20}});
  NormalizePolygon(p, 10);
  EXPECT_EQ(p.PolyPts, (TRVPointArray{{0, 0}, {20, 0}, {10, 20}, {0, 0}}));
  EXPECT_EQ(p.VecLeft, 0);
  EXPECT_EQ(p.VecRight, 20);
  EXPECT_EQ(p.VecBottom, 20);
  // With resolution 10, VecRight 20 gives PxlRight 2 and VecBottom 20 gives PxlBottom 2, so the 2
  // by 2 pixel box gives PxlArea 4.
  EXPECT_EQ(p.PxlRight, 2);
  EXPECT_EQ(p.PxlBottom, 2);
  EXPECT_EQ(p.PxlArea, 4.0);
  EXPECT_EQ(p.StartX, 0);

  // Negative coordinates divide toward zero; ties in y go to the smaller x, then the earliest.
  auto q = Poly({{35, -15}, {-25, -15}, {-25, 40}, {35, 40}});
  // -25/10 gives -2 and -15/10 gives -1, where rounding down would give -3 and -2.
  NormalizePolygon(q, 10);
  EXPECT_EQ(q.PolyPts.front(), (TRVPoint{-25, -15}));
  EXPECT_EQ(q.PolyPts.back(), (TRVPoint{-25, -15}));
  EXPECT_EQ(q.PolyPts.size(), 5u);
  EXPECT_EQ(q.PxlLeft, -2);
  EXPECT_EQ(q.PxlTop, -1);
  EXPECT_EQ(q.StartX, -2);
  EXPECT_EQ(q.StartY, -1);
}

TEST(Orientation, GroupsInPreOrderSkippingEmptyTrees) {
  auto root = core::NewPolyGroup(0, 0, 0);
  root->Children.push_back(core::NewPolyGroup(0, 0, 0));
  root->Children.back()->Polygon.PolyPts = {{0, 0}, {0, 10}, {10, 10}};
  // A null child must be skipped, not dereferenced.
  root->Children.push_back(nullptr);
  OrientPolyGroup(*root, TOrientation::CCW);
  EXPECT_EQ(GetOrientation(root->Children[0]->Polygon), TOrientation::CCW);
  NormalizePolyGroup(*root, 10);
  EXPECT_EQ(root->Children[0]->Polygon.PolyPts.front(), (TRVPoint{0, 0}));
  // The root's own empty outline is not closed by normalising.
  EXPECT_TRUE(root->Polygon.PolyPts.empty());
}

}  // namespace
}  // namespace quill::boolean

namespace quill::boolean {
namespace {

TEST(Orientation, CoordinatesAtTheEndsOfTheRange) {
  // Products near 2^62 at the ends of the coordinate range.
  TR2VPolygonRec p;
  p.PolyPts = {{-2147483647, 2147483647}, {2147483647, 2147483647}, {2147483647, -2147483647}};
  EXPECT_EQ(GetOrientation(p), TOrientation::CW);
  // Reversing the points flips the sign of the sum.
  std::reverse(p.PolyPts.begin(), p.PolyPts.end());
  EXPECT_EQ(GetOrientation(p), TOrientation::CCW);
}

}  // namespace
}  // namespace quill::boolean
