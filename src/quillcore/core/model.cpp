/*
 * Implements the allocator operations and queries of the polygon model. Every walk over a tree
 * uses an explicit list or ForEachPreOrder instead of recursion, so the nesting depth of groups
 * never grows the call stack. The TR2VPolyGroup destructor uses ReleaseChildren for the same
 * reason. The queries only read PolyPts or EdgeChain, except MeasurePolygon, which writes the
 * pixel box and area from the edge chain.
 */
#include "core/model.h"

#include <algorithm>

namespace quill::core {

PolyGroupPtr NewPolyGroup(int32_t x, int32_t y, int32_t color) {
  auto group = std::make_unique<TR2VPolyGroup>();
  group->Polygon.StartX = x;
  group->Polygon.StartY = y;
  group->Polygon.Color = color;
  return group;
}

void ClearPolygon(TR2VPolygonRec& polygon) {
  // Swapping with a fresh record releases the memory of the chains and arrays too.
  TR2VPolygonRec empty;
  std::swap(polygon, empty);
}

namespace {
// Deep trees are released iteratively so that no chain of nested groups can exhaust the stack:
// every group is emptied of its children before it is destroyed.
void ReleaseChildren(std::vector<PolyGroupPtr>& children) {
  // Taking the whole list first leaves children empty before any node is destroyed. Each popped
  // node moves its own children into pending and clears its list. When node goes out of scope at
  // the end of the iteration, its destructor has nothing to release, so no destructor call ever
  // nests inside another.
  std::vector<PolyGroupPtr> pending;
  pending.swap(children);
  while (!pending.empty()) {
    PolyGroupPtr node = std::move(pending.back());
    pending.pop_back();
    if (!node) continue;
    for (auto& child : node->Children)
      pending.push_back(std::move(child));
    node->Children.clear();
  }
}
}  // namespace

TR2VPolyGroup::~TR2VPolyGroup() {
  ReleaseChildren(Children);
}

void ClearPolyGroup(TR2VPolyGroup& group) {
  ClearPolygon(group.Polygon);
  ReleaseChildren(group.Children);
}

void DisposePolyGroup(PolyGroupPtr& group) {
  if (!group) return;
  ClearPolyGroup(*group);
  group.reset();
}

void AppendPointNode(TRVPointChain& chain, int32_t x, int32_t y) {
  chain.push_back({x, y});
}

void FreePointChain(TRVPointChain& chain) {
  TRVPointChain empty;
  chain.swap(empty);
}

PolyGroupPtr ClonePolyGroup(const TR2VPolyGroup& group) {
  // Copies level by level with an explicit list of (original, copy) pairs, so that the depth of a
  // tree never reaches the call stack. Null children stay null in the copy.
  auto root = std::make_unique<TR2VPolyGroup>();
  std::vector<std::pair<const TR2VPolyGroup*, TR2VPolyGroup*>> pending{{&group, root.get()}};
  while (!pending.empty()) {
    // Each copy is created empty and filled in when its pair is popped. The stored pointer to it
    // stays valid while later pushes grow the vectors, because only the owning pointers move and
    // the groups stay where they are.
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->Layer = from->Layer;
    to->Polygon = from->Polygon;
    to->Children.reserve(from->Children.size());
    for (const auto& child : from->Children) {
      if (!child) {
        to->Children.push_back(nullptr);
        continue;
      }
      to->Children.push_back(std::make_unique<TR2VPolyGroup>());
      pending.emplace_back(child.get(), to->Children.back().get());
    }
  }
  return root;
}

bool IsPolyGroupEmpty(const TR2VPolyGroup* group) {
  if (group == nullptr) return true;
  // The walk ends at the first group whose PolyPts is not empty and returns false, so the result
  // is true only when every reachable polygon is empty.
  return ForEachPreOrder(*group, [](const TR2VPolyGroup& g) { return IsPolygonEmpty(g.Polygon); });
}

TR2VPolygonRec CopyWithoutChains(const TR2VPolygonRec& p) {
  TR2VPolygonRec c;
  c.Color = p.Color;
  c.StartX = p.StartX;
  c.StartY = p.StartY;
  c.VecLeft = p.VecLeft;
  c.VecTop = p.VecTop;
  c.VecRight = p.VecRight;
  c.VecBottom = p.VecBottom;
  c.PolyPts = p.PolyPts;
  c.BezierPts = p.BezierPts;
  c.PxlLeft = p.PxlLeft;
  c.PxlTop = p.PxlTop;
  c.PxlRight = p.PxlRight;
  c.PxlBottom = p.PxlBottom;
  c.PxlArea = p.PxlArea;
  return c;
}

PolyGroupStats GetPolyGroupStats(const TR2VPolyGroup* group) {
  PolyGroupStats stats;
  if (group == nullptr) return stats;
  // The lambda returns nothing, so the walk never stops early and visits every non-null group.
  ForEachPreOrder(*group, [&](const TR2VPolyGroup& g) {
    stats.Layers = std::max(stats.Layers, g.Layer);
    stats.Pixels += static_cast<int64_t>(g.Polygon.EdgeChain.size());
    if (!g.Polygon.PolyPts.empty()) ++stats.Polygons;
  });
  return stats;
}

PolygonCounts GetPolygonCounts(const TR2VPolygonRec& polygon) {
  // A polygon that has PolyPts but no edge chain still reports zero points.
  if (polygon.EdgeChain.empty()) return {};
  return {CountChainNodes(polygon.EdgeChain), static_cast<int32_t>(polygon.PolyPts.size())};
}

TRect GetPolygonExtent(const TR2VPolygonRec& polygon) {
  TRect r;
  if (polygon.PolyPts.empty()) return r;
  r = {polygon.PolyPts[0].X, polygon.PolyPts[0].Y, polygon.PolyPts[0].X, polygon.PolyPts[0].Y};
  for (const auto& p : polygon.PolyPts) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

void MeasurePolygon(TR2VPolygonRec& polygon) {
  TRect r;
  if (!polygon.EdgeChain.empty()) {
    r = {polygon.EdgeChain[0].X, polygon.EdgeChain[0].Y, polygon.EdgeChain[0].X, polygon.EdgeChain[0].Y};
    for (const auto& p : polygon.EdgeChain) {
      r.Left = std::min(r.Left, p.X);
      r.Top = std::min(r.Top, p.Y);
      r.Right = std::max(r.Right, p.X);
      r.Bottom = std::max(r.Bottom, p.Y);
    }
    if (r.Left > r.Right || r.Top > r.Bottom) r = {};
  }
  polygon.PxlLeft = r.Left;
  polygon.PxlTop = r.Top;
  polygon.PxlRight = r.Right;
  polygon.PxlBottom = r.Bottom;
  // The area is the product of the differences of the inclusive edges: the edge chain (2,3),(5,7)
  // gives the box 2,3,5,7 and PxlArea 3 × 4 = 12, and a single pixel gives 0.
  polygon.PxlArea = static_cast<double>(r.Right - r.Left) * static_cast<double>(r.Bottom - r.Top);
}

}  // namespace quill::core
