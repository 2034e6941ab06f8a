#pragma once
// Plain versions of the two scans that the library does faster: the forward scan that separates
// coincident vertices and the pairwise nesting scan. Tests and benchmarks compare against them.
#include <algorithm>

#include "core/model.h"
#include "core/run_control.h"
#include "geometry/geometry.h"

namespace quill::vectorize::reference {

// For every i, scan forward for the first equal point; move the pair apart.
inline void SeparateByScan(core::TRVPointArray& pts) {
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    for (size_t j = i + 1; j < pts.size(); ++j) {
      if (pts[j] == pts[i]) {
        pts[i] = {pts[i].X - 1, pts[i].Y - 1};
        pts[j] = {pts[j].X + 1, pts[j].Y + 1};
        break;
      }
    }
  }
}

// For every child from the last to the second, try every earlier child from the nearest one back.
inline bool LayerByPairwiseScan(core::TR2VPolyGroup& group, const core::RunControl& run) {
  auto& c = group.Children;
  bool completed = true;
  for (size_t i = c.size(); i-- > 1;) {
    if (!c[i] || c[i]->Polygon.PolyPts.empty()) continue;
    if (run.StopRequested()) {
      completed = false;
      break;
    }
    const auto& pi = c[i]->Polygon;
    const core::TRVPoint probe{pi.PolyPts[0].X, pi.PolyPts[0].Y + 1};
    const core::TRect boxI{pi.PxlLeft, pi.PxlTop, pi.PxlRight, pi.PxlBottom};
    for (size_t j = i; j-- > 0;) {
      if (!c[j]) continue;
      const auto& pj = c[j]->Polygon;
      const core::TRect boxJ{pj.PxlLeft, pj.PxlTop, pj.PxlRight, pj.PxlBottom};
      if (geometry::RectInRect(boxI, boxJ) && geometry::PointInPolygon(probe, pj.PolyPts)) {
        c[j]->Children.push_back(std::move(c[i]));
        break;
      }
    }
  }
  std::erase_if(c, [](const core::PolyGroupPtr& g) { return !g; });
  return completed;
}

}  // namespace quill::vectorize::reference
