#pragma once
// Walks over a polygroup tree without recursion, so that deeply nested trees (thousands of
// layers are possible in a picture of concentric rings) cannot exhaust the stack.
#include <vector>

#include "core/model.h"

namespace quill::vectorize {

// Calls fn(group) for the group and its subtree in pre-order, skipping null children. fn may
// change the visited group's own children list; the walk reads the list after fn returns.
template <typename Fn>
void WalkPreOrder(core::TR2VPolyGroup& root, Fn&& fn) {
  std::vector<core::TR2VPolyGroup*> stack{&root};
  while (!stack.empty()) {
    core::TR2VPolyGroup* g = stack.back();
    stack.pop_back();
    fn(*g);
    for (auto it = g->Children.rbegin(); it != g->Children.rend(); ++it) {
      if (*it) stack.push_back(it->get());
    }
  }
}

}  // namespace quill::vectorize
