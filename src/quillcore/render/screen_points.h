#pragma once
// Pieces both painters share: the screen point list of a polygon and the pre-order walk over a
// polygroup tree.
#include <vector>

#include "core/model.h"
#include "core/rounding.h"

namespace quill::render {

// The screen point list: every point scaled by screenPerVector, both coordinates rounded to the
// nearest integer with halves to the even neighbour, then a copy of the first point appended so
// the list is closed. out is cleared first and keeps its capacity, so a painter reuses one array
// for every polygon. An empty input gives an empty list.
inline void BuildScreenPoints(const core::TRVPointArray& points, double screenPerVector,
                              core::TRVPointArray& out) {
  out.clear();
  if (points.empty()) return;
  out.reserve(points.size() + 1);
  for (const auto& p : points) {
    out.push_back({core::RoundHalfEven(p.X * screenPerVector), core::RoundHalfEven(p.Y * screenPerVector)});
  }
  out.push_back(out.front());
}

// The same scaling without the closing point, for a Bezier point list that already ends where
// it starts.
inline void ScalePoints(const core::TRVPointArray& points, double screenPerVector, core::TRVPointArray& out) {
  out.clear();
  out.reserve(points.size());
  for (const auto& p : points) {
    out.push_back({core::RoundHalfEven(p.X * screenPerVector), core::RoundHalfEven(p.Y * screenPerVector)});
  }
}

// Calls visit(group) for the group and every group below it, a group before its children and
// children in list order; null children are skipped. Iterative, so a deeply nested tree cannot
// exhaust the stack. stack is scratch space the caller may reuse.
template <typename Visit>
void WalkPreOrder(const core::TR2VPolyGroup* root, std::vector<const core::TR2VPolyGroup*>& stack,
                  Visit&& visit) {
  stack.clear();
  if (root == nullptr) return;
  stack.push_back(root);
  while (!stack.empty()) {
    const core::TR2VPolyGroup* group = stack.back();
    stack.pop_back();
    visit(*group);
    for (auto it = group->Children.rbegin(); it != group->Children.rend(); ++it) {
      if (*it) stack.push_back(it->get());
    }
  }
}

}  // namespace quill::render
