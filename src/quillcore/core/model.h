#pragma once
// The polygon data model: points, pixel chains, polygons and the polygroup tree, the allocator
// operations on them, the emptiness rules and the model queries.
//
// A polygroup holds one closed outline of a single-colour region and, as children, the regions
// that lie inside it (one layer deeper). There are no holes: a hole is a child drawn over its
// parent, so painting a tree parents-first reproduces the picture. A tree owns its children.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace quill::core {

struct TRVPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TRVPoint&, const TRVPoint&) = default;
};

// A dynamic array of points; "empty" when it has no elements.
using TRVPointArray = std::vector<TRVPoint>;

// A pixel chain: pixels appended one at a time at the tail, walked from the head. The head is
// front() and the tail back(); an empty chain has neither.
using TRVPointChain = std::vector<TRVPoint>;

struct TR2VPolygonRec {
  // While tracing: the traced pixel value. After the colour pass: an RGB colour 0x00BBGGRR.
  int32_t Color = 0;
  int32_t StartX = 0;
  int32_t StartY = 0;
  // Boundary pixels of the region in tracing order, starting at the start pixel (not repeated).
  TRVPointChain EdgeChain;
  // Background pixels met around each edge pixel while tracing, in tracing order.
  TRVPointChain OuterChain;
  // Box of PolyPts in vector units, taken after scaling and before the outline shift.
  int32_t VecLeft = 0;
  int32_t VecTop = 0;
  int32_t VecRight = 0;
  int32_t VecBottom = 0;
  // Closed polyline; the last vertex joins the first implicitly.
  TRVPointArray PolyPts;
  // Cubic Bezier outline: 3n+1 points, the last anchor equal to the first.
  TRVPointArray BezierPts;
  // Inclusive box of the edge chain in pixels; all zero when the chain is empty.
  int32_t PxlLeft = 0;
  int32_t PxlTop = 0;
  int32_t PxlRight = 0;
  int32_t PxlBottom = 0;
  double PxlArea = 0.0;
};

struct TR2VPolyGroup;
using PolyGroupPtr = std::unique_ptr<TR2VPolyGroup>;

struct TR2VPolyGroup {
  TR2VPolyGroup() = default;
  TR2VPolyGroup(TR2VPolyGroup&&) noexcept = default;
  TR2VPolyGroup& operator=(TR2VPolyGroup&&) noexcept = default;
  // Releases the subtree without recursion: the implicit destructor would nest one call per
  // layer, and a picture of concentric rings can be deeper than the stack.
  ~TR2VPolyGroup();

  int32_t Layer = 0;
  TR2VPolygonRec Polygon;
  // Child groups in order. Entries may be null; every walk skips them.
  std::vector<PolyGroupPtr> Children;
};

// One point of the booleaner's node lists: a position and two links that are -1 until set.
struct TInsertionPoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t PosA = -1;
  int32_t PosB = -1;
};
using TInsertionPointAry = std::vector<TInsertionPoint>;

// --- The allocator operations -------------------------------------------------------------

// A new group: layer 0, polygon all zero except the start point and colour, no children.
PolyGroupPtr NewPolyGroup(int32_t x, int32_t y, int32_t color);
// Frees both chains, empties both point arrays, then zeroes every field.
void ClearPolygon(TR2VPolygonRec& polygon);
// Clears the group's polygon and disposes every child; the group record itself stays.
void ClearPolyGroup(TR2VPolyGroup& group);
// Clears the group and frees it; a null pointer is ignored.
void DisposePolyGroup(PolyGroupPtr& group);
void AppendPointNode(TRVPointChain& chain, int32_t x, int32_t y);
void FreePointChain(TRVPointChain& chain);

// A deep copy of a polygon or of a whole subtree (null children are kept as null).
PolyGroupPtr ClonePolyGroup(const TR2VPolyGroup& group);

// --- Emptiness ---------------------------------------------------------------------------------

inline bool IsPointArrayEmpty(const TRVPointArray& points) {
  return points.empty();
}
inline bool IsPolygonEmpty(const TR2VPolygonRec& polygon) {
  return polygon.PolyPts.empty();
}
// Absent, or its polygon is empty and every child is empty (recursively).
bool IsPolyGroupEmpty(const TR2VPolyGroup* group);
template <typename List>
bool IsListEmpty(const List* list) {
  return list == nullptr || list->empty();
}

// --- Queries -----------------------------------------------------------------------------------

inline int32_t CountChainNodes(const TRVPointChain& chain) {
  return static_cast<int32_t>(chain.size());
}

struct PolyGroupStats {
  int32_t Layers = 0;    // the largest Layer met
  int64_t Pixels = 0;    // edge-chain nodes in total
  int32_t Polygons = 0;  // groups whose PolyPts is not empty
};
// Walks the group and its whole subtree, parents before children.
PolyGroupStats GetPolyGroupStats(const TR2VPolyGroup* group);

struct PolygonCounts {
  int32_t Pixels = 0;
  int32_t Points = 0;
};
// Edge-chain node count and PolyPts length; both 0 when the edge chain is empty.
PolygonCounts GetPolygonCounts(const TR2VPolygonRec& polygon);

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};
// Bounding rectangle of PolyPts; all zero when the array is empty.
TRect GetPolygonExtent(const TR2VPolygonRec& polygon);
// Sets the pixel box and PxlArea from the edge chain (all zero for an empty chain).
void MeasurePolygon(TR2VPolygonRec& polygon);

// The polygon without its pixel chains, which can be large and which outline work does not read
// (every other field is copied).
TR2VPolygonRec CopyWithoutChains(const TR2VPolygonRec& polygon);

// Calls fn(group) for the group and its subtree in pre-order, skipping null children, and ends
// as soon as fn returns false (fn may also return nothing). fn may change the visited group's own
// children list; the walk reads the list after fn returns. The walk keeps its own stack, so no
// depth of nesting can exhaust the call stack. Returns false when fn ended the walk.
template <typename Group, typename Fn>
bool ForEachPreOrder(Group& group, Fn&& fn) {
  std::vector<Group*> stack{&group};
  while (!stack.empty()) {
    Group* g = stack.back();
    stack.pop_back();
    if constexpr (std::is_same_v<decltype(fn(*g)), bool>) {
      if (!fn(*g)) return false;
    } else {
      fn(*g);
    }
    for (auto it = g->Children.rbegin(); it != g->Children.rend(); ++it) {
      if (*it) stack.push_back(it->get());
    }
  }
  return true;
}

}  // namespace quill::core
