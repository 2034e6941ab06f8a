#pragma once
// Walks over a polygroup tree without recursion, so that deeply nested trees (thousands of
// layers are possible in a picture of concentric rings) cannot exhaust the stack. Both are the
// model's one pre-order walk.
#include "core/model.h"

namespace quill::vectorize {

// Calls fn(group) for the group and its subtree in pre-order, skipping null children. fn may
// change the visited group's own children list; the walk reads the list after fn returns.
template <typename Fn>
void WalkPreOrder(core::TR2VPolyGroup& root, Fn&& fn) {
  core::ForEachPreOrder(root, [&fn](core::TR2VPolyGroup& g) { fn(g); });
}

// The same walk that ends as soon as fn returns false; returns false when it ended early.
template <typename Fn>
bool WalkPreOrderWhile(core::TR2VPolyGroup& root, Fn&& fn) {
  return core::ForEachPreOrder(root, [&fn](core::TR2VPolyGroup& g) -> bool { return fn(g); });
}

}  // namespace quill::vectorize
