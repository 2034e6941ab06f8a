/*
 * Closes, orients and normalises polygon outlines held in vector units. GetOrientation decides the
 * direction, OrientPolygon reverses a closed outline when the direction is wrong, and
 * NormalizePolygon refreshes the boxes, area and start point. The group functions apply these to
 * every polygon of a tree.
 */
#include "boolean/orientation.h"

#include <algorithm>
#include <vector>

namespace quill::boolean {

using core::TRVPoint;

void ClosePolygon(TR2VPolygonRec& polygon) {
  auto& pts = polygon.PolyPts;
  if (!pts.empty() && pts.back() != pts.front()) pts.push_back(pts.front());
}

TOrientation GetOrientation(const TR2VPolygonRec& polygon) {
  const auto& pts = polygon.PolyPts;
  if (pts.empty()) return TOrientation::CCW;
  double sum = 0.0;
  const size_t n = pts.size();
  // Edges of the closed outline; the closing edge from the last point back to the first adds
  // nothing when the outline is already closed.
  for (size_t i = 0; i < n; ++i) {
    const TRVPoint& a = pts[i];
    const TRVPoint& b = pts[(i + 1) % n];
    // Each product is exact in 64 bits; the sum is accumulated in double.
    sum += static_cast<double>(static_cast<int64_t>(a.X) * b.Y) -
           static_cast<double>(static_cast<int64_t>(a.Y) * b.X);
  }
  // A zero sum, as for a flat or single-point outline, counts as CCW.
  return sum >= 0 ? TOrientation::CCW : TOrientation::CW;
}

void OrientPolygon(TR2VPolygonRec& polygon, TOrientation wanted) {
  // An outline that already has the wanted orientation is returned unchanged, so it is not closed
  // here.
  if (polygon.PolyPts.empty() || GetOrientation(polygon) == wanted) return;
  ClosePolygon(polygon);
  auto& pts = polygon.PolyPts;
  const size_t m = pts.size() - 1;
  // Reversing the whole closed array keeps it closed, because the first and last points are equal.
  // For q0 q1 q2 q0, m = 3 swaps index pairs (0,3) and (1,2), giving q0 q2 q1 q0.
  for (size_t i = 0; i < (m + 1) / 2; ++i)
    std::swap(pts[i], pts[m - i]);
}

void OrientPolyGroup(TR2VPolyGroup& group, TOrientation wanted) {
  if (core::IsPolyGroupEmpty(&group)) return;
  core::ForEachPreOrder(group, [&](TR2VPolyGroup& g) { OrientPolygon(g.Polygon, wanted); });
}

void NormalizePolygon(TR2VPolygonRec& polygon, int32_t vectorResolution) {
  if (core::IsPolygonEmpty(polygon)) return;
  // A resolution of zero or less is treated as 1, so the divisions below never divide by zero.
  const int32_t res = vectorResolution > 0 ? vectorResolution : 1;
  ClosePolygon(polygon);
  auto& pts = polygon.PolyPts;
  int32_t left = pts[0].X, top = pts[0].Y, right = pts[0].X, bottom = pts[0].Y;
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    left = std::min(left, pts[i].X);
    right = std::max(right, pts[i].X);
    top = std::min(top, pts[i].Y);
    bottom = std::max(bottom, pts[i].Y);
    // The strict comparisons keep the earliest minimum. Because the closing copy equals pts[0], k
    // is never the last index.
    if (pts[i].Y < pts[k].Y || (pts[i].Y == pts[k].Y && pts[i].X < pts[k].X)) k = i;
  }
  polygon.VecLeft = left;
  polygon.VecTop = top;
  polygon.VecRight = right;
  polygon.VecBottom = bottom;
  // Integer division truncates toward zero. With res 10, 25 gives 2 and -15 gives -1.
  polygon.PxlLeft = left / res;
  polygon.PxlTop = top / res;
  polygon.PxlRight = right / res;
  polygon.PxlBottom = bottom / res;
  polygon.PxlArea = static_cast<double>(polygon.PxlRight - polygon.PxlLeft) *
                    static_cast<double>(polygon.PxlBottom - polygon.PxlTop);
  if (k > 0) {
    // q0..qm with qm = q0 becomes qk..qm, q1..qk: drop the closing copy, rotate, close again.
    pts.pop_back();
    std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(k), pts.end());
    pts.push_back(pts.front());
  }
  polygon.StartX = pts[0].X / res;
  polygon.StartY = pts[0].Y / res;
}

void NormalizePolyGroup(TR2VPolyGroup& group, int32_t vectorResolution) {
  if (core::IsPolyGroupEmpty(&group)) return;
  core::ForEachPreOrder(group, [&](TR2VPolyGroup& g) { NormalizePolygon(g.Polygon, vectorResolution); });
}

}  // namespace quill::boolean
