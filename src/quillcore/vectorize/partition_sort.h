#pragma once
// The partition sort the polygroup lists are ordered with: the key of the middle item is the
// pivot; from the left we move while items sort before the pivot and from the right while they
// sort after it, swap and step both sides while the left index does not pass the right one, then
// sort both parts. Items with equal keys end in the order this exact procedure leaves them, which
// is what later layering depends on, so no other sort may replace it.
#include <cstddef>
#include <utility>
#include <vector>

namespace quill::vectorize {

// keyOf(item) gives a copyable key; before(a, b) is true when key a sorts before key b.
template <typename T, typename KeyOf, typename Before>
void PartitionSort(std::vector<T>& items, KeyOf keyOf, Before before) {
  if (items.size() < 2) return;
  // The two parts of a partition are disjoint, so sorting the smaller one first (by recursion)
  // and the larger one in the loop gives the same result with a stack depth of log n.
  auto sortRange = [&](auto& self, std::ptrdiff_t l, std::ptrdiff_t r) -> void {
    while (l < r) {
      std::ptrdiff_t i = l;
      std::ptrdiff_t j = r;
      const auto pivot = keyOf(items[static_cast<size_t>(l + (r - l) / 2)]);
      do {
        while (before(keyOf(items[static_cast<size_t>(i)]), pivot))
          ++i;
        while (before(pivot, keyOf(items[static_cast<size_t>(j)])))
          --j;
        if (i <= j) {
          if (i != j) std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      // Parts [l, j] and [i, r].
      if (j - l < r - i) {
        if (l < j) self(self, l, j);
        l = i;
      } else {
        if (i < r) self(self, i, r);
        r = j;
      }
    }
  };
  sortRange(sortRange, 0, static_cast<std::ptrdiff_t>(items.size()) - 1);
}

}  // namespace quill::vectorize
