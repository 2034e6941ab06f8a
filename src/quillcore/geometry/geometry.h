#pragma once
// Integer-plane primitives shared by tracing, refit, layering, picking and the booleaner.
// Coordinates are signed 32-bit integers, x to the right and y downwards. Slopes and crossing
// points are computed in double precision and rounded to the nearest integer, halves to even.
#include <cstddef>
#include <cstdint>

#include "core/enums.h"
#include "core/model.h"

namespace quill::geometry {

using core::TInsertionKind;
using core::TRect;
using core::TRVPoint;
using core::TRVPointArray;

// 0..8: 0 for equal points; 1 east, 2 north-east, 3 north, 4 north-west, 5 west, 6 south-west,
// 7 south, 8 south-east (north is y decreasing).
int DirectionCode(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Whole degrees 0..359 of the piece from the first point to the second.
int Angle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Bounds included, whatever their order.
bool PointInRect(int32_t x, int32_t y, const TRect& r);
// A lies in B.
bool RectInRect(const TRect& a, const TRect& b);
bool RectsOverlap(const TRect& a, const TRect& b);
// Even-odd test against the closed polygon of pts; an empty array gives false.
bool PointInPolygon(const TRVPoint& p, const TRVPointArray& pts);
bool PointInPolygon(const TRVPoint& p, const TRVPoint* pts, size_t count);
// |v - a| + |v - b| = |a - b|.
bool IsBetween(int64_t v, int64_t a, int64_t b);

struct Crossing {
  TInsertionKind kind = TInsertionKind::NoInsertion;
  int32_t X = 2147483647;
  int32_t Y = 2147483647;
  bool Found() const { return kind != TInsertionKind::NoInsertion; }
};
// How segment a1-a2 meets segment b1-b2.
Crossing SegmentCrossing(const TRVPoint& a1, const TRVPoint& a2, const TRVPoint& b1, const TRVPoint& b2);

TRVPoint PointAtDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d);
// (px, py) rotated about (cx, cy) by a radians.
TRVPoint RotatePoint(int32_t cx, int32_t cy, int32_t px, int32_t py, double a);
TRVPoint BulgePoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d);
// Exchanges two memory blocks of size bytes.
void SwapBlocks(void* a, void* b, size_t size);

}  // namespace quill::geometry
