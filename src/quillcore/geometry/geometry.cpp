/*
 * Integer-plane helpers for direction codes, angles, point and rectangle containment, segment
 * crossings and a few constructed points, with no state shared between calls. SegmentCrossing
 * sorts both segments into vertical, horizontal or slanted and picks a case. Each case first
 * decides which side of a line each end lies on, exactly in integers through Line::Side, and only
 * then works out a crossing point in doubles, rounded half to even. RectsOverlap builds on
 * SegmentCrossing through SegmentsMeet to test rectangle edges against each other.
 */
#include "geometry/geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/rounding.h"

namespace quill::geometry {

using core::RoundHalfEven;

// Equal points are handled first, then vertical pieces by the sign of the y change, then the east
// half (x1 > x0) and the west half; for example (0,0) to (5,-3) has x rising and y falling, so it
// returns 2.
int DirectionCode(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 == x1 && y0 == y1) return 0;
  if (x1 == x0) return y1 < y0 ? 3 : 7;
  if (x1 > x0) {
    if (y1 == y0) return 1;
    return y1 < y0 ? 2 : 8;
  }
  if (y1 == y0) return 5;
  return y1 < y0 ? 4 : 6;
}

// Axis-parallel pieces return exact angles without atan2; any other angle is converted to degrees,
// rounded half to even, and moved from -180..180 into 0..359. For example, (0,0) to (1,-1) gives
// atan2 of -45 degrees, which becomes 315.
int Angle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  if (dy == 0) return dx > 0 ? 0 : 180;
  if (dx == 0) return dy > 0 ? 90 : 270;
  int a = RoundHalfEven(std::atan2(dy, dx) * 180.0 / std::numbers::pi);
  if (a < 0) a += 360;
  return a;
}

// The distances to both ends add up to the span only when v lies in the closed range, whichever
// end is larger: for v=3, a=5, b=1 this is 2+2=4, but for v=6 it is 1+5=6, not 4. The int64
// arguments keep int32 differences from overflowing.
bool IsBetween(int64_t v, int64_t a, int64_t b) {
  return std::llabs(v - a) + std::llabs(v - b) == std::llabs(a - b);
}

// Each axis goes through IsBetween, so a rect whose Left exceeds Right still works and points on
// its edges count as inside.
bool PointInRect(int32_t x, int32_t y, const TRect& r) {
  return IsBetween(x, r.Left, r.Right) && IsBetween(y, r.Top, r.Bottom);
}

// Edges are compared directly, so both rects must have Left <= Right and Top <= Bottom; shared
// edges and equal rects count as inside.
bool RectInRect(const TRect& a, const TRect& b) {
  return a.Left >= b.Left && a.Right <= b.Right && a.Top >= b.Top && a.Bottom <= b.Bottom;
}

// Counts the edges that cross the horizontal line through p to the right of p. The half-open test
// on Y counts a vertex on that line only once and skips horizontal edges. j trails i and starts at
// the last point, so the closing edge is tested too.
bool PointInPolygon(const TRVPoint& p, const TRVPoint* pts, size_t n) {
  bool inside = false;
  if (n == 0) return false;
  size_t j = n - 1;
  for (size_t i = 0; i < n; ++i) {
    const TRVPoint& pi = pts[i];
    const TRVPoint& pj = pts[j];
    if ((pi.Y <= p.Y && p.Y < pj.Y) || (pj.Y <= p.Y && p.Y < pi.Y)) {
      // This is the x of edge i-j at height p.Y. The half-open test above guarantees that pj.Y
      // differs from pi.Y, so the division is never by zero.
      const double x = pi.X + static_cast<double>(static_cast<int64_t>(pj.X - pi.X) * (p.Y - pi.Y)) /
                                  static_cast<double>(pj.Y - pi.Y);
      if (p.X < x) inside = !inside;
    }
    j = i;
  }
  return inside;
}

bool PointInPolygon(const TRVPoint& p, const TRVPointArray& pts) {
  return PointInPolygon(p, pts.data(), pts.size());
}

namespace {

// 128-bit products of 64-bit differences: exact for any pair of int32 points.
__extension__ typedef __int128 Wide;

// A non-vertical line through (px, py) with slope m = dy / dx. The side of a point is the sign
// of (m * Q.x - Q.y) - (m * px - py); it is worked out exactly in integers (as the sign of
// dy * (Q.x - px) - dx * (Q.y - py), times the sign of dx) so that points on the line are
// always found on it: rounding the slope would put some of them a hair to one side.
struct Line {
  // m serves only for the rounded crossing points (YAt, XAt and the both-slanted case); Side never
  // reads it.
  double m;
  double px;
  double py;
  int64_t dx;
  int64_t dy;
  int32_t x0;
  int32_t y0;
  // If the line is built from its other end, dx, dy and cross all change sign and the final flip
  // cancels this, so each point keeps its side. For example, the line (0,0)-(2,2) with q=(1,0)
  // gives cross = 2*1 - 2*0 = 2 and dx > 0, so the result is +1.
  int Side(const TRVPoint& q) const {
    const Wide cross = static_cast<Wide>(dy) * (static_cast<int64_t>(q.X) - x0) -
                       static_cast<Wide>(dx) * (static_cast<int64_t>(q.Y) - y0);
    if (cross == 0) return 0;
    const int sign = cross > 0 ? 1 : -1;
    return dx > 0 ? sign : -sign;
  }
  double YAt(double x) const { return py + m * (x - px); }
  // The caller must pass a slanted line, because m must not be zero here.
  double XAt(double y) const { return px + (y - py) / m; }
};

// a.X must differ from b.X, otherwise m is a division by zero. SegmentCrossing calls this only for
// slanted segments.
Line LineOf(const TRVPoint& a, const TRVPoint& b) {
  const int64_t dx = static_cast<int64_t>(b.X) - a.X;
  const int64_t dy = static_cast<int64_t>(b.Y) - a.Y;
  return {static_cast<double>(dy) / static_cast<double>(dx),
          static_cast<double>(a.X),
          static_cast<double>(a.Y),
          dx,
          dy,
          a.X,
          a.Y};
}

// Equal slopes, compared exactly.
bool SameSlope(const Line& a, const Line& b) {
  // Cross-multiplying avoids dividing, and this works because both dx are nonzero: 1/2 against 2/4
  // gives 1*4 == 2*2.
  return static_cast<Wide>(a.dy) * b.dx == static_cast<Wide>(b.dy) * a.dx;
}

// Make rounds a computed crossing half to even; MakeAt keeps an existing endpoint exactly.
Crossing Make(TInsertionKind kind, double x, double y) {
  return {kind, RoundHalfEven(x), RoundHalfEven(y)};
}
Crossing MakeAt(TInsertionKind kind, const TRVPoint& p) {
  return {kind, p.X, p.Y};
}

bool Vertical(const TRVPoint& a, const TRVPoint& b) {
  return a.X == b.X;
}
// Equal points are excluded here. Vertical would accept them, but SegmentCrossing rejects
// degenerate segments before either test runs.
bool Horizontal(const TRVPoint& a, const TRVPoint& b) {
  return a.Y == b.Y && a.X != b.X;
}

// The first of a1, a2, b1, b2 whose coordinate (chosen by get) lies between the other segment's
// end values.
template <typename Get>
Crossing FirstOverlap(const TRVPoint& a1, const TRVPoint& a2, const TRVPoint& b1, const TRVPoint& b2,
                      Get get) {
  // Only one coordinate is compared, so callers must already know the segments lie on one line.
  // For example, a=(0,0)-(0,10) and b=(0,5)-(0,20) with kGetY: a1's 0 lies outside 5..20, but a2's
  // 10 lies inside, so the result is an Overlap at a2. With no shared range the default Crossing
  // (NoInsertion) is returned.
  if (IsBetween(get(a1), get(b1), get(b2))) return MakeAt(TInsertionKind::Overlap, a1);
  if (IsBetween(get(a2), get(b1), get(b2))) return MakeAt(TInsertionKind::Overlap, a2);
  if (IsBetween(get(b1), get(a1), get(a2))) return MakeAt(TInsertionKind::Overlap, b1);
  if (IsBetween(get(b2), get(a1), get(a2))) return MakeAt(TInsertionKind::Overlap, b2);
  return {};
}

const auto kGetX = [](const TRVPoint& p) { return static_cast<int64_t>(p.X); };
const auto kGetY = [](const TRVPoint& p) { return static_cast<int64_t>(p.Y); };

// Vertical a against slanted b (and, with the roles recorded by the caller, the mirror case):
// ends of the vertical one touching the slanted line come first.
Crossing VerticalSlanted(const TRVPoint& v1, const TRVPoint& v2, const TRVPoint& s1, const TRVPoint& s2) {
  // Example: v=(2,0)-(2,10) against s=(0,0)-(4,8). x=2 lies in 0..4. Side gives 8*2-4*0=16 (+1)
  // for v1 and 16-40=-24 (-1) for v2. The ends differ, so the result is an Insertion at (2,
  // YAt(2)=4).
  if (!IsBetween(v1.X, s1.X, s2.X)) return {};
  const Line line = LineOf(s1, s2);
  const int side1 = line.Side(v1);
  const int side2 = line.Side(v2);
  if (side1 == 0) return MakeAt(TInsertionKind::Touch, v1);
  if (side2 == 0) return MakeAt(TInsertionKind::Touch, v2);
  if (side1 == side2) return {};
  return Make(TInsertionKind::Insertion, v1.X, line.YAt(v1.X));
}

Crossing HorizontalSlanted(const TRVPoint& h1, const TRVPoint& h2, const TRVPoint& s1, const TRVPoint& s2) {
  // This is the mirror of VerticalSlanted, using y ranges and XAt; m is nonzero because a slanted
  // segment has dy != 0.
  if (!IsBetween(h1.Y, s1.Y, s2.Y)) return {};
  const Line line = LineOf(s1, s2);
  const int side1 = line.Side(h1);
  const int side2 = line.Side(h2);
  if (side1 == 0) return MakeAt(TInsertionKind::Touch, h1);
  if (side2 == 0) return MakeAt(TInsertionKind::Touch, h2);
  if (side1 == side2) return {};
  return Make(TInsertionKind::Insertion, line.XAt(h1.Y), h1.Y);
}

}  // namespace

// Degenerate segments never cross. Touch marks a meeting at a segment end, Insertion a crossing
// inside both, and Overlap a shared stretch of one line. The tests run in order: vertical pairs,
// vertical-horizontal, vertical-slanted, then the horizontal cases, and finally slanted a against
// each kind of b.
Crossing SegmentCrossing(const TRVPoint& a1, const TRVPoint& a2, const TRVPoint& b1, const TRVPoint& b2) {
  if (a1 == a2 || b1 == b2) return {};
  const bool aV = Vertical(a1, a2);
  const bool bV = Vertical(b1, b2);
  const bool aH = Horizontal(a1, a2);
  const bool bH = Horizontal(b1, b2);

  if (aV && bV) {
    // Parallel verticals on different x never meet; on the same x, only the y ranges decide.
    if (a1.X != b1.X) return {};
    return FirstOverlap(a1, a2, b1, b2, kGetY);
  }
  if (aV && bH) {
    if (IsBetween(a1.X, b1.X, b2.X) && IsBetween(b1.Y, a1.Y, a2.Y)) {
      // The crossing is a touch when it falls on an end of either segment.
      const bool touch = a1.X == b1.X || a1.X == b2.X || b1.Y == a1.Y || b1.Y == a2.Y;
      return MakeAt(touch ? TInsertionKind::Touch : TInsertionKind::Insertion, {a1.X, b1.Y});
    }
    return {};
  }
  if (aV) return VerticalSlanted(a1, a2, b1, b2);
  if (aH && bV) {
    if (IsBetween(b1.X, a1.X, a2.X) && IsBetween(a1.Y, b1.Y, b2.Y)) {
      const bool touch = b1.X == a1.X || b1.X == a2.X || a1.Y == b1.Y || a1.Y == b2.Y;
      return MakeAt(touch ? TInsertionKind::Touch : TInsertionKind::Insertion, {b1.X, a1.Y});
    }
    return {};
  }
  if (aH && bH) {
    if (a1.Y != b1.Y) return {};
    return FirstOverlap(a1, a2, b1, b2, kGetX);
  }
  if (aH) return HorizontalSlanted(a1, a2, b1, b2);
  // A is slanted from here on.
  if (bV) {
    // This mirrors VerticalSlanted with the roles swapped: b's ends are tested against a's line,
    // so ends of the vertical b come first.
    if (!IsBetween(b1.X, a1.X, a2.X)) return {};
    const Line line = LineOf(a1, a2);
    const int s1 = line.Side(b1);
    const int s2 = line.Side(b2);
    if (s1 == 0) return MakeAt(TInsertionKind::Touch, b1);
    if (s2 == 0) return MakeAt(TInsertionKind::Touch, b2);
    if (s1 == s2) return {};
    return Make(TInsertionKind::Insertion, b1.X, line.YAt(b1.X));
  }
  if (bH) {
    // This mirrors HorizontalSlanted with a as the slanted segment.
    if (!IsBetween(b1.Y, a1.Y, a2.Y)) return {};
    const Line line = LineOf(a1, a2);
    const int s1 = line.Side(b1);
    const int s2 = line.Side(b2);
    if (s1 == 0) return MakeAt(TInsertionKind::Touch, b1);
    if (s2 == 0) return MakeAt(TInsertionKind::Touch, b2);
    if (s1 == s2) return {};
    return Make(TInsertionKind::Insertion, line.XAt(b1.Y), b1.Y);
  }
  // Both slanted.
  const Line lineA = LineOf(a1, a2);
  const Line lineB = LineOf(b1, b2);
  // All four side tests are exact, so an end lying on the other line always gives 0.
  const int b1Side = lineA.Side(b1);
  const int b2Side = lineA.Side(b2);
  const int a1Side = lineB.Side(a1);
  const int a2Side = lineB.Side(a2);
  // b's ends lie strictly on opposite sides of line A. a's ends then decide: an a end on line B is
  // a Touch, opposite sides give an Insertion, and the same side gives nothing.
  if (b1Side * b2Side < 0) {
    if (a1Side == 0) return MakeAt(TInsertionKind::Touch, a1);
    if (a2Side == 0) return MakeAt(TInsertionKind::Touch, a2);
    if (a1Side == a2Side) return {};
    // x comes from equating y = mA*x + cA with y = mB*x + cB, and y is then read off line A; Make
    // rounds both.
    const double cA = a1.Y - lineA.m * a1.X;
    const double cB = b1.Y - lineB.m * b1.X;
    const double x = (cA - cB) / (lineB.m - lineA.m);
    const double y = x * lineA.m + cA;
    return Make(TInsertionKind::Insertion, x, y);
  }
  // a straddles line B but b does not strictly straddle line A, so only a b end lying on line A
  // can be a contact.
  if (a1Side * a2Side < 0) {
    if (b1Side == 0) return MakeAt(TInsertionKind::Touch, b1);
    if (b2Side == 0) return MakeAt(TInsertionKind::Touch, b2);
    return {};
  }
  // Neither segment straddles the other's line. Parallel lines meet only when collinear, which b1
  // lying on line A shows. Comparing y is then enough, since a slanted line has a different y at
  // each point.
  if (SameSlope(lineA, lineB)) {
    if (b1Side != 0) return {};  // parallel, not on one line
    return FirstOverlap(a1, a2, b1, b2, kGetY);
  }
  // For non-parallel lines, this case needs both an a end on line B and a b end on line A; the
  // point returned is the a end.
  const bool bOnA = b1Side == 0 || b2Side == 0;
  if (a1Side == 0 && bOnA) return MakeAt(TInsertionKind::Touch, a1);
  if (a2Side == 0 && bOnA) return MakeAt(TInsertionKind::Touch, a2);
  return {};
}

namespace {
bool SegmentsMeet(const TRVPoint& a1, const TRVPoint& a2, const TRVPoint& b1, const TRVPoint& b2) {
  // Any kind counts here, including Touch and Overlap.
  return SegmentCrossing(a1, a2, b1, b2).Found();
}
}  // namespace

bool RectsOverlap(const TRect& a, const TRect& b) {
  // Corner tests: Left and Top included, Right and Bottom excluded.
  const auto cornerIn = [](int32_t x, int32_t y, const TRect& r) {
    // Each rect is normalised first, so the order of its edges does not matter.
    const int32_t l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
    const int32_t t = std::min(r.Top, r.Bottom), bb = std::max(r.Top, r.Bottom);
    return x >= l && x < rr && y >= t && y < bb;
  };
  const auto anyCorner = [&](const TRect& p, const TRect& q) {
    return cornerIn(p.Left, p.Top, q) || cornerIn(p.Right, p.Top, q) || cornerIn(p.Left, p.Bottom, q) ||
           cornerIn(p.Right, p.Bottom, q);
  };
  // When no corner lies inside, the edges can still cross, or meet only at the excluded Right or
  // Bottom bounds. The outline test below catches both through SegmentCrossing.
  if (anyCorner(a, b) || anyCorner(b, a)) return true;
  const auto outline = [](const TRect& r) {
    // The fifth point repeats the first so that i+1 always names the end of edge i; the loop then
    // tries all 16 edge pairings.
    return std::vector<TRVPoint>{
        {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}, {r.Left, r.Top}, {r.Left, r.Bottom}};
  };
  const auto pa = outline(a);
  const auto pb = outline(b);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (SegmentsMeet(pa[i], pa[i + 1], pb[j], pb[j + 1])) return true;
    }
  }
  return false;
}

// Steps d from the first point toward the second, and may go beyond it. Axis-parallel pieces round
// d itself; equal points return the start. For example, (0,0) to (3,4) with d=10 has length 5 and
// gives (6,8).
TRVPoint PointAtDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d) {
  if (x1 == x2) {
    if (y2 == y1) return {x1, y1};
    const int32_t dy = RoundHalfEven(d);
    return {x1, y2 > y1 ? y1 + dy : y1 - dy};
  }
  if (y1 == y2) {
    const int32_t dx = RoundHalfEven(d);
    return {x2 > x1 ? x1 + dx : x1 - dx, y1};
  }
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  return {x1 + RoundHalfEven(d / length * dx), y1 + RoundHalfEven(d / length * dy)};
}

TRVPoint RotatePoint(int32_t cx, int32_t cy, int32_t px, int32_t py, double a) {
  const double dx = static_cast<double>(px) - cx;
  const double dy = static_cast<double>(py) - cy;
  // With y downwards, a positive a turns clockwise on screen: (1,0) about the origin by pi/2
  // becomes (0,1). Each coordinate is rounded half to even.
  return {cx + RoundHalfEven(std::cos(a) * dx - std::sin(a) * dy),
          cy + RoundHalfEven(std::cos(a) * dy + std::sin(a) * dx)};
}

TRVPoint BulgePoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d) {
  // The sum is taken in int64 so two large int32 values cannot overflow; the division truncates
  // toward zero.
  const int32_t mx = static_cast<int32_t>((static_cast<int64_t>(x1) + x2) / 2);
  const int32_t my = static_cast<int32_t>((static_cast<int64_t>(y1) + y2) / 2);
  const double hx = static_cast<double>(mx) - x1;
  const double hy = static_cast<double>(my) - y1;
  const double h = std::sqrt(hx * hx + hy * hy);
  // Turns the midpoint about the first point by the angle whose tangent is d over the half-length
  // h, so the result stays h from the first point and the sign of d picks the side. For example,
  // (0,0)-(10,0) with d=5 gives h=5 and an angle of pi/4, so (3.54,3.54) rounds to (4,4).
  return RotatePoint(x1, y1, mx, my, std::atan2(d, h));
}

void SwapBlocks(void* a, void* b, size_t size) {
  if (a == b || size == 0) return;
  // The exchange goes through a heap buffer with memcpy, so the two blocks must not partly
  // overlap.
  std::vector<unsigned char> temp(size);
  std::memcpy(temp.data(), a, size);
  std::memcpy(a, b, size);
  std::memcpy(b, temp.data(), size);
}

}  // namespace quill::geometry
