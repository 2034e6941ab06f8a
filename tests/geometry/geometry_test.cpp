/*
 * Checks the integer geometry helpers used on traced outlines: eight-way direction codes,
 * whole-degree angles, rectangle and even-odd polygon containment, classification of segment
 * crossings, and point constructions that round to whole coordinates. Every result is compared as
 * exact integers, so the rounding rules, half to even in the cases shown, are part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "geometry/geometry.h"

namespace quill::geometry {
namespace {

using K = TInsertionKind;

TEST(Geometry, DirectionCodes) {
  struct Case {
    int x1, y1, code;
  };
  // Code 0 is the same point; codes 1 to 8 follow the signs of dx and dy, which is why (7,-3) gets
  // the same code 2 as (1,-1) although it lies nearer the +x axis.
  const Case cases[] = {{0, 0, 0},  {1, 0, 1},  {1, -1, 2}, {0, -1, 3}, {-1, -1, 4},
                        {-1, 0, 5}, {-1, 1, 6}, {0, 1, 7},  {1, 1, 8},  {7, -3, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(DirectionCode(0, 0, c.x1, c.y1), c.code) << c.x1 << "," << c.y1;
}

TEST(Geometry, Angles) {
  struct Case {
    int x2, y2, degrees;
  };
  // Angles grow toward positive y, from 0 to 359; the same point gives 180, and (2,1) gives
  // atan(0.5) = 26.57, rounded to 27.
  const Case cases[] = {{0, 0, 180}, {5, 0, 0},    {-5, 0, 180},  {0, 5, 90},   {0, -5, 270},
                        {1, 1, 45},  {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315}, {2, 1, 27}};
  for (const auto& c : cases)
    EXPECT_EQ(Angle(0, 0, c.x2, c.y2), c.degrees) << c.x2 << "," << c.y2;
}

TEST(Geometry, RectTests) {
  const TRect r{10, 10, 0, 0};  // bounds in either order
  EXPECT_TRUE(PointInRect(5, 5, r));
  // Edges count as inside: (10, 0) lies on a corner.
  EXPECT_TRUE(PointInRect(10, 0, r));
  EXPECT_FALSE(PointInRect(11, 5, r));
  EXPECT_TRUE(RectInRect({1, 1, 5, 5}, {0, 0, 5, 5}));
  EXPECT_FALSE(RectInRect({1, 1, 6, 5}, {0, 0, 5, 5}));
  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {5, 5, 15, 15}));
  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {2, 2, 4, 4}));     // contained
  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {10, 0, 20, 10}));  // shared edge
  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {-5, 4, 15, 6}));   // a cross: no corner inside
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {11, 0, 20, 10}));
}

TEST(Geometry, PointInPolygonEvenOdd) {
  const TRVPointArray square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(PointInPolygon({5, 5}, square));
  EXPECT_FALSE(PointInPolygon({15, 5}, square));
  // An empty outline contains no point.
  EXPECT_FALSE(PointInPolygon({5, 5}, TRVPointArray{}));
  // A ring drawn as one outline that runs around twice: the inner square is covered twice.
  const TRVPointArray doubled{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                              {2, 2}, {8, 2},  {8, 8},   {2, 8},  {2, 2}};
  EXPECT_FALSE(PointInPolygon({5, 5}, doubled));
  EXPECT_TRUE(PointInPolygon({1, 5}, doubled));
}

TEST(Geometry, SegmentCrossings) {
  struct Case {
    TRVPoint a1, a2, b1, b2;
    K kind;
    int x, y;
  };
  // A result with nothing found reports 2147483647 for both coordinates; an Overlap reports an end
  // point that lies within the other segment, e.g. (10, 0), the end of A inside B.
  const Case cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, K::Insertion, 5, 5},
      {{0, 0}, {10, 0}, {5, 0}, {5, 10}, K::Touch, 5, 0},
      {{0, 0}, {10, 0}, {5, 0}, {20, 0}, K::Overlap, 10, 0},
      {{0, 0}, {0, 10}, {0, 5}, {0, 20}, K::Overlap, 0, 10},
      {{5, -5}, {5, 5}, {0, 0}, {10, 0}, K::Insertion, 5, 0},
      {{5, 0}, {5, 5}, {0, 0}, {10, 0}, K::Touch, 5, 0},
      {{0, 0}, {0, 10}, {1, 0}, {1, 10}, K::NoInsertion, 2147483647, 2147483647},
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, K::NoInsertion, 2147483647, 2147483647},
      // vertical against slanted: crossing, and an end on the line
      {{5, 0}, {5, 10}, {0, 0}, {10, 10}, K::Insertion, 5, 5},
      {{5, 5}, {5, 10}, {0, 0}, {10, 10}, K::Touch, 5, 5},
      // slanted against horizontal, crossing point rounded half to even: x = 2.5 -> 2
      {{0, 0}, {5, 10}, {0, 5}, {10, 5}, K::Insertion, 2, 5},
      // slanted against slanted, parallel on one line
      {{0, 0}, {4, 4}, {2, 2}, {6, 6}, K::Overlap, 4, 4},
      {{0, 0}, {4, 4}, {0, 1}, {4, 5}, K::NoInsertion, 2147483647, 2147483647},
      // an end of B on A, A not crossing B's line
      {{0, 0}, {10, 10}, {5, 5}, {9, 1}, K::Touch, 5, 5},
      // degenerate
      {{1, 1}, {1, 1}, {0, 0}, {5, 5}, K::NoInsertion, 2147483647, 2147483647},
      // apart
      {{0, 0}, {2, 2}, {5, 0}, {3, 1}, K::NoInsertion, 2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    const Crossing r = SegmentCrossing(c.a1, c.a2, c.b1, c.b2);
    EXPECT_EQ(r.kind, c.kind) << c.a1.X << "," << c.a1.Y << "-" << c.a2.X << "," << c.a2.Y;
    EXPECT_EQ(r.X, c.x);
    EXPECT_EQ(r.Y, c.y);
    EXPECT_EQ(r.Found(), c.kind != K::NoInsertion);
  }
}

TEST(Geometry, CollinearSlantedSegmentsAreNeverACrossing) {
  // Points on one slanted line, far from the origin so that a rounded slope would misplace them.
  uint32_t seed = 12345;
  const auto next = [&seed](int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < 20000; ++i) {
    const int32_t dx = 1 + next(97), dy = 1 + next(89) * (next(2) ? 1 : -1);
    const int32_t x0 = 100000 + next(1000000), y0 = -500000 + next(1000000);
    // Segment ends are whole steps k along (dx, dy) from (x0, y0), so every end lies exactly on
    // one line.
    const auto at = [&](int32_t k) { return TRVPoint{x0 + k * dx, y0 + k * dy}; };
    // The ranges of c and d let B start before, inside or after A, so some pairs share no points
    // at all.
    const int32_t a = next(50), b = a + 1 + next(50), c = next(120), d = c + 1 + next(50);
    const Crossing r = SegmentCrossing(at(a), at(b), at(c), at(d));
    ASSERT_NE(r.kind, K::Insertion) << i;
    // When the segments share points the result must be an Overlap whose X lies a whole number of
    // steps from x0.
    if (r.Found()) {
      EXPECT_EQ(r.kind, K::Overlap);
      EXPECT_EQ((r.X - x0) % dx, 0) << "an end point of one of the segments";
    }
  }
}

TEST(Geometry, PointConstructions) {
  EXPECT_EQ(PointAtDistance(0, 0, 100, 0, 7.5), (TRVPoint{8, 0}));  // 7.5 -> 8, to even
  EXPECT_EQ(PointAtDistance(0, 0, -100, 0, 3), (TRVPoint{-3, 0}));
  EXPECT_EQ(PointAtDistance(0, 0, 0, -9, 4), (TRVPoint{0, -4}));
  // A zero-length direction gives back the start point.
  EXPECT_EQ(PointAtDistance(0, 0, 0, 0, 4), (TRVPoint{0, 0}));
  // (30, 40) has length 50, so distance 10 is a fifth of it: (6, 8).
  EXPECT_EQ(PointAtDistance(0, 0, 30, 40, 10), (TRVPoint{6, 8}));
  EXPECT_EQ(RotatePoint(0, 0, 10, 0, std::numbers::pi / 2), (TRVPoint{0, 10}));
  // Rotating about (5, 5) by pi turns the offset (10, 0) into (-10, 0), which gives (-5, 5).
  EXPECT_EQ(RotatePoint(5, 5, 15, 5, std::numbers::pi), (TRVPoint{-5, 5}));
  // Midpoint (5, 0) rotated about (0, 0) by atan(5 / 5) = 45 degrees.
  EXPECT_EQ(BulgePoint(0, 0, 10, 0, 5), (TRVPoint{4, 4}));
  int a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  // SwapBlocks exchanges the given number of bytes between the two blocks, here all three ints.
  SwapBlocks(a, b, sizeof a);
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(b[2], 3);
}

}  // namespace
}  // namespace quill::geometry
