#pragma once
// Small builders and measures shared by the booleaner tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "boolean/polygon_booleaner.h"

namespace quill::boolean::testing {

using core::TRVPoint;
using core::TRVPointArray;

inline TR2VPolygonRec Poly(TRVPointArray pts, int32_t color = 0) {
  TR2VPolygonRec p;
  p.Color = color;
  p.PolyPts = std::move(pts);
  const core::TRect box = core::GetPolygonExtent(p);
  p.VecLeft = box.Left;
  p.VecTop = box.Top;
  p.VecRight = box.Right;
  p.VecBottom = box.Bottom;
  return p;
}

inline TR2VPolygonRec Rect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t color = 0) {
  return Poly({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, color);
}

// Absolute area of a closed or open outline.
inline double OutlineArea(const TRVPointArray& pts) {
  double sum = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const TRVPoint& a = pts[i];
    const TRVPoint& b = pts[(i + 1) % pts.size()];
    sum += static_cast<double>(a.X) * b.Y - static_cast<double>(a.Y) * b.X;
  }
  return std::abs(sum) / 2;
}

// The area a result group covers: its children, less those drawn in colour 0 at the top level
// (the union's holes before any layering) and less every grandchild (a hole nested under its
// outline).
inline double CoveredArea(const TR2VPolyGroup& group) {
  double area = 0;
  for (const auto& child : group.Children) {
    if (!child) continue;
    const double a = OutlineArea(child->Polygon.PolyPts);
    area += child->Polygon.Color == 0 ? -a : a;
    for (const auto& grandchild : child->Children) {
      if (grandchild) area -= OutlineArea(grandchild->Polygon.PolyPts);
    }
  }
  return area;
}

// Every result outline is closed and starts at its top-most, left-most vertex.
inline void ExpectNormalised(const TR2VPolyGroup& group) {
  core::ForEachPreOrder(group, [](const TR2VPolyGroup& g) {
    const auto& pts = g.Polygon.PolyPts;
    if (pts.empty()) return;
    EXPECT_EQ(pts.front(), pts.back());
    for (const auto& p : pts) {
      EXPECT_TRUE(p.Y > pts[0].Y || (p.Y == pts[0].Y && p.X >= pts[0].X))
          << "outline starts at (" << pts[0].X << "," << pts[0].Y << ") but (" << p.X << "," << p.Y
          << ") lies above or left of it";
    }
  });
}

// A simple star-shaped polygon: vertices at evenly spread angles (with jitter that keeps their
// order) and random radii around a centre.
inline TRVPointArray StarPolygon(std::mt19937& rng, int32_t cx, int32_t cy, int n, int32_t rMin,
                                 int32_t rMax) {
  std::uniform_real_distribution<double> jitter(0.0, 0.7);
  std::uniform_int_distribution<int32_t> radius(rMin, rMax);
  TRVPointArray pts;
  for (int k = 0; k < n; ++k) {
    const double angle = (k + jitter(rng)) / n * 2 * std::numbers::pi;
    const double r = radius(rng);
    pts.push_back({cx + static_cast<int32_t>(std::lround(r * std::cos(angle))),
                   cy + static_cast<int32_t>(std::lround(r * std::sin(angle)))});
  }
  return pts;
}

}  // namespace quill::boolean::testing
