/*
 * Implements the edit operations on a polygroup tree: picking by point, clearing, moving and
 * re-parenting groups, plus the cursor-name table. Picking and the subtree check each walk the
 * whole tree, so their cost grows with its size. Coordinate shifts use a 64-bit sum clamped to the
 * 32-bit range. Re-parenting hands the child's owning pointer to the target's Children and
 * renumbers layers only inside the moved subtree.
 */
#include "vectorize/edit_actions.h"

#include <array>
#include <limits>
#include <vector>

#include "geometry/geometry.h"
#include "vectorize/layering.h"
#include "vectorize/tree_walk.h"

namespace quill::vectorize {

using core::TR2VPolygonRec;
using core::TR2VPolyGroup;

namespace {

// Sums in 64 bits so no int32 overflow occurs, then clamps: value 2147483000 with delta 1000 gives
// 2147484000, which is returned as 2147483647.
int32_t Shifted(int32_t value, int32_t delta) {
  const int64_t sum = static_cast<int64_t>(value) + delta;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

void MoveOutline(TR2VPolygonRec& polygon, int32_t dx, int32_t dy) {
  // The vector box and polyline move only when a polyline exists; the Bezier points below move
  // even when PolyPts is empty.
  if (!polygon.PolyPts.empty()) {
    polygon.VecLeft = Shifted(polygon.VecLeft, dx);
    polygon.VecRight = Shifted(polygon.VecRight, dx);
    polygon.VecTop = Shifted(polygon.VecTop, dy);
    polygon.VecBottom = Shifted(polygon.VecBottom, dy);
    for (auto& p : polygon.PolyPts)
      p = {Shifted(p.X, dx), Shifted(p.Y, dy)};
  }
  for (auto& p : polygon.BezierPts)
    p = {Shifted(p.X, dx), Shifted(p.Y, dy)};
}

bool Matches(const TR2VPolyGroup& group, int32_t x, int32_t y) {
  const TR2VPolygonRec& p = group.Polygon;
  // An emptied polygon never matches, so a cleared group cannot be picked; the box test rejects
  // cheaply before the even-odd polygon test runs.
  if (p.PolyPts.empty()) return false;
  const core::TRect box{p.VecLeft, p.VecTop, p.VecRight, p.VecBottom};
  return geometry::PointInRect(x, y, box) && geometry::PointInPolygon({x, y}, p.PolyPts);
}

bool InSubtree(TR2VPolyGroup& top, const TR2VPolyGroup* wanted) {
  bool found = false;
  WalkPreOrder(top, [&](TR2VPolyGroup& g) { found = found || &g == wanted; });
  return found;
}

constexpr std::array<std::string_view, 27> kCursorNames = {
    "",
    "RASTTOPOLYGON",
    "QUERYPOLYGON",
    "ADDPOLYGON",
    "ADDPOLYGRP",
    "DELPOLYGON",
    "DELPOLYGRP",
    "MOVEPOLYGON",
    "MOVEPOLYGRP",
    "ROTATEPOLYGON",
    "ROTATEPOLYGRP",
    "MRXPOLYGON",
    "MRXPOLYGRP",
    "MRYPOLYGON",
    "MRYPOLYGRP",
    "SCALEPOLYGON",
    "SCALEPOLYGRP",
    "LayerPOLYGON",
    "LayerPOLYGRP",
    "ChangeColor",
    "CcwPolygon",
    "CwPolygon",
    "AndPolygon",
    "OrPolygon",
    "NotPolygon",
    "XorPolygon",
    "",
};

}  // namespace

PolyGroupPick FindPolyGroupAt(TR2VPolyGroup& root, int32_t x, int32_t y) {
  PolyGroupPick pick;
  // Parents before children, without recursion: deeply nested pictures exist.
  struct Visit {
    TR2VPolyGroup* group;
    TR2VPolyGroup* parent;
    int32_t index;
  };
  std::vector<Visit> stack{{&root, nullptr, -1}};
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    if (Matches(*v.group, x, y)) pick = {v.group, v.parent, v.index};
    auto& children = v.group->Children;
    // Children are pushed in reverse so the first child is popped first, giving pre-order with
    // siblings left to right; that order is why a later sibling's match replaces an earlier one.
    for (size_t i = children.size(); i-- > 0;) {
      if (children[i]) stack.push_back({children[i].get(), v.group, static_cast<int32_t>(i)});
    }
  }
  return pick;
}

bool DeletePolygon(TR2VPolyGroup* group) {
  if (core::IsPolyGroupEmpty(group)) return false;
  core::ClearPolygon(group->Polygon);
  return true;
}

bool DeletePolyGroup(TR2VPolyGroup* group) {
  if (core::IsPolyGroupEmpty(group)) return false;
  core::ClearPolyGroup(*group);
  return true;
}

void MovePolygon(TR2VPolyGroup* group, int32_t dx, int32_t dy) {
  if (core::IsPolyGroupEmpty(group)) return;
  MoveOutline(group->Polygon, dx, dy);
}

void MovePolyGroup(TR2VPolyGroup* group, int32_t dx, int32_t dy) {
  if (core::IsPolyGroupEmpty(group)) return;
  WalkPreOrder(*group, [&](TR2VPolyGroup& g) { MoveOutline(g.Polygon, dx, dy); });
}

core::TQuillMessage AssignToPolyGroup(TR2VPolyGroup* parent, int32_t index, TR2VPolyGroup* target) {
  using core::TQuillMessage;
  if (parent == nullptr || target == nullptr || index < 0 ||
      static_cast<size_t>(index) >= parent->Children.size()) {
    return TQuillMessage::DataIsEmpty;
  }
  auto& slot = parent->Children[static_cast<size_t>(index)];
  if (core::IsPolyGroupEmpty(slot.get())) return TQuillMessage::DataIsEmpty;
  // Checked before anything moves: if the target lay inside the child's subtree, pushing the child
  // into it would make the child a descendant of itself, cut off from root.
  if (InSubtree(*slot, target)) return TQuillMessage::CantAssignToSelfOrChild;
  core::PolyGroupPtr child = std::move(slot);
  parent->Children.erase(parent->Children.begin() + index);
  // Only the moved subtree is renumbered: the child gets target's Layer + 1, its children one
  // more, and so on; the layers of the rest of the tree are left as they were.
  NumberLayers(*child, target->Layer + 1);
  target->Children.push_back(std::move(child));
  return TQuillMessage::ActionSucceeded;
}

std::span<const std::string_view> EditActionCursorNames() {
  return kCursorNames;
}

std::string_view EditActionCursorName(core::TEditAction action) {
  const auto index = static_cast<size_t>(action);
  return index < kCursorNames.size() ? kCursorNames[index] : std::string_view{};
}

}  // namespace quill::vectorize
