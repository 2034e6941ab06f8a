#include "vectorize/layering.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "boolean/orientation.h"
#include "core/rounding.h"
#include "geometry/geometry.h"
#include "vectorize/refit.h"
#include "vectorize/tree_walk.h"

namespace quill::vectorize {

using core::PolyGroupPtr;
using core::QuillSettings;
using core::TR2VPolygonRec;
using core::TR2VPolyGroup;
using core::TRect;
using core::TRVPoint;
using core::TRVPointArray;

namespace {

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TRect PixelBox(const TR2VPolygonRec& p) {
  return {p.PxlLeft, p.PxlTop, p.PxlRight, p.PxlBottom};
}
TRect VectorBox(const TR2VPolygonRec& p) {
  return {p.VecLeft, p.VecTop, p.VecRight, p.VecBottom};
}

// The pixel boxes of the candidate containers, in a k-d tree whose splits cycle through the four
// box sides. Every subtree knows the smallest left and top and the largest right and bottom of its
// boxes (so a subtree that cannot hold a box is skipped whole) and the largest index still in it.
// Items leave the tree from the largest index down, as the nesting loop passes them. A best-first
// search by that largest index hands out the containers of a box in descending index order, which
// is exactly the order in which the pairwise scan tries them.
class ContainerTree {
 public:
  // items: (index, pixel box), any order; indices below indexCount.
  void Build(std::vector<std::pair<int32_t, TRect>>& items, size_t indexCount) {
    nodes_.clear();
    nodes_.reserve(items.size());
    for (const auto& [index, box] : items) {
      Node node;
      node.box = box;
      node.item = index;
      nodes_.push_back(node);
    }
    slotOf_.assign(indexCount, -1);
    root_ = BuildRange(0, static_cast<int32_t>(nodes_.size()), 0, -1);
    for (size_t s = 0; s < nodes_.size(); ++s)
      slotOf_[static_cast<size_t>(nodes_[s].item)] = static_cast<int32_t>(s);
  }

  // Takes the item out of the tree (nothing when it is not in it).
  void Remove(int32_t item) {
    if (item < 0 || static_cast<size_t>(item) >= slotOf_.size()) return;
    int32_t s = slotOf_[static_cast<size_t>(item)];
    if (s < 0) return;
    slotOf_[static_cast<size_t>(item)] = -1;
    nodes_[static_cast<size_t>(s)].alive = false;
    bool first = true;
    while (s >= 0) {
      Node& n = nodes_[static_cast<size_t>(s)];
      int32_t m = n.alive ? n.item : -1;
      if (n.left >= 0) m = std::max(m, nodes_[static_cast<size_t>(n.left)].maxAlive);
      if (n.right >= 0) m = std::max(m, nodes_[static_cast<size_t>(n.right)].maxAlive);
      if (!first && m == n.maxAlive) break;
      n.maxAlive = m;
      first = false;
      s = n.parent;
    }
  }

  // The largest index j in the tree whose box holds box (RectInRect) and for which accept(j) is
  // true; -1 when there is none. accept is called in descending index order.
  template <typename Accept>
  int32_t FindLargest(const TRect& box, Accept&& accept) {
    heap_.clear();
    auto pushNode = [&](int32_t s) {
      if (s < 0) return;
      const Node& n = nodes_[static_cast<size_t>(s)];
      if (n.maxAlive < 0 || n.minL > box.Left || n.minT > box.Top || n.maxR < box.Right ||
          n.maxB < box.Bottom) {
        return;
      }
      heap_.push_back({n.maxAlive, s * 2});
      std::push_heap(heap_.begin(), heap_.end());
    };
    pushNode(root_);
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end());
      const auto [key, code] = heap_.back();
      heap_.pop_back();
      const Node& n = nodes_[static_cast<size_t>(code / 2)];
      if (code % 2 == 1) {
        if (accept(n.item)) return n.item;
        continue;
      }
      if (n.alive && geometry::RectInRect(box, n.box)) {
        heap_.push_back({n.item, code + 1});
        std::push_heap(heap_.begin(), heap_.end());
      }
      pushNode(n.left);
      pushNode(n.right);
    }
    return -1;
  }

 private:
  struct Node {
    TRect box;
    int32_t item = -1;
    int32_t left = -1;
    int32_t right = -1;
    int32_t parent = -1;
    int32_t minL = 0;
    int32_t minT = 0;
    int32_t maxR = 0;
    int32_t maxB = 0;
    int32_t maxAlive = -1;
    bool alive = true;
  };

  static int32_t Side(const TRect& r, int dim) {
    switch (dim) {
      case 0:
        return r.Left;
      case 1:
        return r.Top;
      case 2:
        return r.Right;
      default:
        return r.Bottom;
    }
  }

  int32_t BuildRange(int32_t lo, int32_t hi, int depth, int32_t parent) {
    if (lo >= hi) return -1;
    const int32_t mid = lo + (hi - lo) / 2;
    const int dim = depth % 4;
    std::nth_element(nodes_.begin() + lo, nodes_.begin() + mid, nodes_.begin() + hi,
                     [dim](const Node& a, const Node& b) { return Side(a.box, dim) < Side(b.box, dim); });
    const int32_t left = BuildRange(lo, mid, depth + 1, mid);
    const int32_t right = BuildRange(mid + 1, hi, depth + 1, mid);
    Node& n = nodes_[static_cast<size_t>(mid)];
    n.parent = parent;
    n.left = left;
    n.right = right;
    n.minL = n.box.Left;
    n.minT = n.box.Top;
    n.maxR = n.box.Right;
    n.maxB = n.box.Bottom;
    n.maxAlive = n.item;
    for (int32_t c : {left, right}) {
      if (c < 0) continue;
      const Node& k = nodes_[static_cast<size_t>(c)];
      n.minL = std::min(n.minL, k.minL);
      n.minT = std::min(n.minT, k.minT);
      n.maxR = std::max(n.maxR, k.maxR);
      n.maxB = std::max(n.maxB, k.maxB);
      n.maxAlive = std::max(n.maxAlive, k.maxAlive);
    }
    return mid;
  }

  std::vector<Node> nodes_;
  std::vector<int32_t> slotOf_;
  std::vector<std::pair<int32_t, int32_t>> heap_;
  int32_t root_ = -1;
};

// The edges of one closed outline filed by the horizontal bands of rows they straddle, so that the
// even-odd test of a point looks only at the edges that can cross its row. Built for outlines
// that are tested often; the answer is the one of geometry::PointInPolygon, edge for edge.
class EdgeBands {
 public:
  explicit EdgeBands(const TRVPointArray& pts) : pts_(pts) {
    const size_t n = pts.size();
    int64_t lo = pts[0].Y;
    int64_t hi = pts[0].Y;
    for (const auto& p : pts) {
      lo = std::min<int64_t>(lo, p.Y);
      hi = std::max<int64_t>(hi, p.Y);
    }
    y0_ = lo;
    yEnd_ = hi;
    const int64_t span = std::max<int64_t>(1, hi - lo);
    // Finer bands mean fewer edges per test but more copies of long edges; keep the copies within a
    // few times the number of edges.
    int64_t bands = std::min<int64_t>(span, static_cast<int64_t>(n));
    const int64_t budget = 8 * static_cast<int64_t>(n) + 64;
    for (;;) {
      height_ = (span + bands - 1) / bands;
      if (bands <= 1 || CountEntries() <= budget) break;
      bands /= 2;
    }
    bands_ = (span + height_ - 1) / height_;
    start_.assign(static_cast<size_t>(bands_) + 2, 0);
    ForEachEntry([&](int64_t band, uint32_t) { ++start_[static_cast<size_t>(band) + 1]; });
    for (size_t b = 1; b < start_.size(); ++b)
      start_[b] += start_[b - 1];
    edges_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    ForEachEntry([&](int64_t band, uint32_t edge) { edges_[fill[static_cast<size_t>(band)]++] = edge; });
  }

  bool Contains(const TRVPoint& p) const {
    if (p.Y < y0_ || p.Y >= yEnd_) return false;  // no edge straddles a row outside [min, max)
    const int64_t band = (p.Y - y0_) / height_;
    const size_t n = pts_.size();
    bool inside = false;
    for (uint32_t e = start_[static_cast<size_t>(band)]; e < start_[static_cast<size_t>(band) + 1]; ++e) {
      const size_t i = edges_[e];
      const TRVPoint& pi = pts_[i];
      const TRVPoint& pj = pts_[i == 0 ? n - 1 : i - 1];
      if ((pi.Y <= p.Y && p.Y < pj.Y) || (pj.Y <= p.Y && p.Y < pi.Y)) {
        const double x = pi.X + static_cast<double>(static_cast<int64_t>(pj.X - pi.X) * (p.Y - pi.Y)) /
                                    static_cast<double>(pj.Y - pi.Y);
        if (p.X < x) inside = !inside;
      }
    }
    return inside;
  }

 private:
  // Calls fn(band, edge) for every band an edge's rows [min y, max y) reach; flat edges reach none.
  template <typename Fn>
  void ForEachEntry(Fn&& fn) const {
    const size_t n = pts_.size();
    for (size_t i = 0; i < n; ++i) {
      const int64_t a = pts_[i].Y;
      const int64_t b = pts_[i == 0 ? n - 1 : i - 1].Y;
      if (a == b) continue;
      const int64_t first = (std::min(a, b) - y0_) / height_;
      const int64_t last = (std::max(a, b) - 1 - y0_) / height_;
      for (int64_t band = first; band <= last; ++band)
        fn(band, static_cast<uint32_t>(i));
    }
  }
  int64_t CountEntries() const {
    const int64_t h = height_;
    int64_t count = 0;
    const size_t n = pts_.size();
    for (size_t i = 0; i < n; ++i) {
      const int64_t a = pts_[i].Y;
      const int64_t b = pts_[i == 0 ? n - 1 : i - 1].Y;
      if (a == b) continue;
      count += (std::max(a, b) - 1 - y0_) / h - (std::min(a, b) - y0_) / h + 1;
    }
    return count;
  }

  const TRVPointArray& pts_;
  int64_t y0_ = 0;
  int64_t yEnd_ = 0;
  int64_t height_ = 1;
  int64_t bands_ = 1;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> edges_;
};

// Even-odd tests against the outlines of one children list. An outline tested more than a few
// times gets its edge bands; short outlines are tested directly.
class OutlineTests {
 public:
  explicit OutlineTests(size_t count) : uses_(count, 0), bands_(count) {}

  bool Contains(size_t j, const TRVPoint& p, const TRVPointArray& pts) {
    if (bands_[j]) return bands_[j]->Contains(p);
    if (pts.size() >= kMinPoints && ++uses_[j] >= kUsesBeforeBands) {
      bands_[j] = std::make_unique<EdgeBands>(pts);
      return bands_[j]->Contains(p);
    }
    return geometry::PointInPolygon(p, pts);
  }

 private:
  static constexpr size_t kMinPoints = 48;
  static constexpr uint32_t kUsesBeforeBands = 3;
  std::vector<uint32_t> uses_;
  std::vector<std::unique_ptr<EdgeBands>> bands_;
};

void ScalePoints(TRVPointArray& pts, double factor) {
  for (auto& p : pts) {
    p.X = core::RoundHalfEven(p.X * factor);
    p.Y = core::RoundHalfEven(p.Y * factor);
  }
}

}  // namespace

std::optional<TRect> ScaleAndShift(TRVPointArray& points, int mode, const QuillSettings& settings) {
  if (points.empty()) return std::nullopt;
  // The Edge fit leaves its outlines in vector units already, and on the pixel edges they need
  // no shift.
  const int64_t res = mode == static_cast<int>(core::TProfileMode::Edge) ? 1 : settings.VectorResolution;
  int64_t sumX = 0;
  int64_t sumY = 0;
  for (auto& p : points) {
    p.X = Saturate(p.X * res);
    p.Y = Saturate(p.Y * res);
    sumX += p.X;
    sumY += p.Y;
  }
  TRect box{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const auto& p : points) {
    box.Left = std::min(box.Left, p.X);
    box.Top = std::min(box.Top, p.Y);
    box.Right = std::max(box.Right, p.X);
    box.Bottom = std::max(box.Bottom, p.Y);
  }
  if (mode == 0) return box;
  double d = 0.0;
  if (mode == 1) d = static_cast<double>(settings.InOutLineShiftPxl) * static_cast<double>(res) / 2.0;
  if (mode == 2) d = static_cast<double>(settings.InOutLineShiftPxl) * static_cast<double>(res);
  // Each axis gets its own factor, so both extents grow by d: one factor from the width alone
  // stretched a thin vertical line to several times its length and barely grew a flat one.
  const auto factor = [d](int64_t extent) {
    if (extent == 0) extent = 10;
    return (static_cast<double>(extent) + d) / static_cast<double>(extent);
  };
  const double kx = factor(static_cast<int64_t>(box.Right) - box.Left);
  const double ky = factor(static_cast<int64_t>(box.Bottom) - box.Top);
  const double count = static_cast<double>(points.size());
  const double cx = static_cast<double>(sumX) / count;
  const double cy = static_cast<double>(sumY) / count;
  for (auto& p : points) {
    p.X = core::RoundHalfEven(cx + (p.X - cx) * kx);
    p.Y = core::RoundHalfEven(cy + (p.Y - cy) * ky);
  }
  return box;
}

void ScaleShiftAllPolylines(TR2VPolyGroup& group, const QuillSettings& settings) {
  WalkPreOrder(group, [&](TR2VPolyGroup& g) {
    auto& polygon = g.Polygon;
    if (auto box = ScaleAndShift(polygon.PolyPts, static_cast<int>(settings.ProfileMode), settings)) {
      polygon.VecLeft = box->Left;
      polygon.VecTop = box->Top;
      polygon.VecRight = box->Right;
      polygon.VecBottom = box->Bottom;
    }
  });
}

void ScaleShiftAllBeziers(TR2VPolyGroup& group, const QuillSettings& settings) {
  WalkPreOrder(group, [&](TR2VPolyGroup& g) {
    ScaleAndShift(g.Polygon.BezierPts, static_cast<int>(settings.ProfileMode), settings);
  });
}

bool LayerPolyGroups(TR2VPolyGroup& group, const core::RunControl& run) {
  auto& list = group.Children;
  const size_t n = list.size();
  bool completed = true;
  if (n >= 2) {
    std::vector<std::pair<int32_t, TRect>> candidates;
    for (size_t j = 0; j + 1 < n; ++j) {
      if (list[j] && !list[j]->Polygon.PolyPts.empty()) {
        candidates.emplace_back(static_cast<int32_t>(j), PixelBox(list[j]->Polygon));
      }
    }
    ContainerTree tree;
    tree.Build(candidates, n);
    OutlineTests outlines(n);
    for (size_t i = n - 1; i >= 1; --i) {
      tree.Remove(static_cast<int32_t>(i));  // the tree now holds the candidates before i
      if (!list[i] || list[i]->Polygon.PolyPts.empty()) continue;
      if (run.StopRequested()) {
        completed = false;
        break;
      }
      if ((i & 0x3FF) == 0)
        run.Report(core::Stage::Layering, static_cast<int64_t>(n - i), static_cast<int64_t>(n));
      const TRVPoint first = list[i]->Polygon.PolyPts[0];
      // One unit below the first vertex, so that a vertex lying on the container's outline still
      // tests inside it.
      const TRVPoint probe{first.X, static_cast<int32_t>(static_cast<uint32_t>(first.Y) + 1u)};
      const int32_t j = tree.FindLargest(PixelBox(list[i]->Polygon), [&](int32_t c) {
        return outlines.Contains(static_cast<size_t>(c), probe,
                                 list[static_cast<size_t>(c)]->Polygon.PolyPts);
      });
      if (j >= 0) list[static_cast<size_t>(j)]->Children.push_back(std::move(list[i]));
    }
  }
  std::erase_if(list, [](const PolyGroupPtr& g) { return !g; });
  return completed;
}

int32_t NumberLayers(TR2VPolyGroup& group, int32_t first) {
  int32_t deepest = first;
  std::vector<std::pair<TR2VPolyGroup*, int32_t>> stack{{&group, first}};
  while (!stack.empty()) {
    auto [g, layer] = stack.back();
    stack.pop_back();
    g->Layer = layer;
    deepest = std::max(deepest, layer);
    for (auto& child : g->Children) {
      if (child) stack.emplace_back(child.get(), layer + 1);
    }
  }
  return deepest;
}

void UnLayer(TR2VPolyGroup& group) {
  if (group.Children.empty()) return;
  std::vector<PolyGroupPtr> flat;
  std::vector<PolyGroupPtr> stack;
  for (auto it = group.Children.rbegin(); it != group.Children.rend(); ++it) {
    if (*it) stack.push_back(std::move(*it));
  }
  while (!stack.empty()) {
    PolyGroupPtr g = std::move(stack.back());
    stack.pop_back();
    auto kids = std::move(g->Children);
    g->Children.clear();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (*it) stack.push_back(std::move(*it));
    }
    flat.push_back(std::move(g));
  }
  group.Children = std::move(flat);
  NumberLayers(group, 0);
}

void SortByAreaDescending(std::vector<PolyGroupPtr>& children) {
  PartitionSort(
      children, [](const PolyGroupPtr& g) { return g ? g->Polygon.PxlArea : 0.0; },
      [](double a, double b) { return a > b; });
}

void SortByStartY(std::vector<PolyGroupPtr>& children) {
  PartitionSort(
      children, [](const PolyGroupPtr& g) { return g ? g->Polygon.StartY : 0; },
      [](int32_t a, int32_t b) { return a < b; });
}

bool ReLayer(TR2VPolyGroup& group, bool rescale, const QuillSettings& settings, const core::RunControl& run) {
  if (group.Children.empty()) return true;
  UnLayer(group);
  SortByAreaDescending(group.Children);
  // A stopped refit leaves whole outlines, so the nesting can still run (and stops at once).
  RefitAllPolylines(group, settings, run);
  const bool completed = LayerPolyGroups(group, run);
  if (rescale) ScaleShiftAllPolylines(group, settings);
  NumberLayers(group, 0);
  return completed;
}

bool CutHole(const TR2VPolygonRec& outer, const TR2VPolygonRec& inner, TR2VPolygonRec& result,
             int32_t vectorResolution) {
  result.PolyPts.clear();
  if (outer.PolyPts.empty() || inner.PolyPts.empty()) return false;
  if (!geometry::RectInRect(VectorBox(inner), VectorBox(outer))) return false;
  try {
    TR2VPolygonRec p = core::CopyWithoutChains(outer);
    TR2VPolygonRec k = core::CopyWithoutChains(inner);
    boolean::OrientPolygon(p, core::TOrientation::CCW);
    boolean::OrientPolygon(k, core::TOrientation::CCW);
    boolean::NormalizePolygon(p, vectorResolution);
    boolean::NormalizePolygon(k, vectorResolution);
    TR2VPolygonRec r;
    r.Color = p.Color;
    r.StartX = p.StartX;
    r.StartY = p.StartY;
    r.VecLeft = p.VecLeft;
    r.VecTop = p.VecTop;
    r.VecRight = p.VecRight;
    r.VecBottom = p.VecBottom;
    r.PxlLeft = p.PxlLeft;
    r.PxlTop = p.PxlTop;
    r.PxlRight = p.PxlRight;
    r.PxlBottom = p.PxlBottom;
    r.PxlArea = p.PxlArea;
    boolean::ClosePolygon(p);
    boolean::ClosePolygon(k);
    const auto& pp = p.PolyPts;
    const auto& kp = k.PolyPts;
    // The cut runs from the inner outline's top-left vertex horizontally to the left, beyond the
    // outer box; the nearest edge of the outer outline it meets carries the join.
    const TRVPoint s = kp.front();
    const TRVPoint rayEnd{Saturate(static_cast<int64_t>(p.VecLeft) - 20), s.Y};
    size_t edge = 0;
    TRVPoint q{};
    bool found = false;
    double best = 0.0;
    for (size_t e = 0; e + 1 < pp.size(); ++e) {
      const geometry::Crossing c = geometry::SegmentCrossing(s, rayEnd, pp[e], pp[e + 1]);
      if (c.kind != core::TInsertionKind::Touch && c.kind != core::TInsertionKind::Insertion) continue;
      const double dx = static_cast<double>(c.X) - s.X;
      const double dy = static_cast<double>(c.Y) - s.Y;
      const double dist = dx * dx + dy * dy;
      if (!found || dist < best) {
        found = true;
        best = dist;
        edge = e;
        q = {c.X, c.Y};
      }
    }
    if (!found) return false;
    r.PolyPts.reserve(pp.size() + kp.size() + 2);
    r.PolyPts.insert(r.PolyPts.end(), pp.begin(), pp.begin() + static_cast<std::ptrdiff_t>(edge) + 1);
    r.PolyPts.push_back(q);
    r.PolyPts.insert(r.PolyPts.end(), kp.rbegin(), kp.rend());
    r.PolyPts.push_back(q);
    r.PolyPts.insert(r.PolyPts.end(), pp.begin() + static_cast<std::ptrdiff_t>(edge) + 1, pp.end());
    result = std::move(r);
    return true;
  } catch (const std::bad_alloc&) {
    core::TRVPointArray().swap(result.PolyPts);
    return false;
  }
}

bool MergeChildren(TR2VPolyGroup& group, const QuillSettings& settings) {
  if (group.Children.empty()) return false;
  TR2VPolygonRec work = core::CopyWithoutChains(group.Polygon);
  bool cut = false;
  for (const auto& child : group.Children) {
    if (!child) continue;
    TR2VPolygonRec r;
    if (CutHole(work, child->Polygon, r, settings.VectorResolution)) {
      work = std::move(r);
      cut = true;
    }
  }
  if (cut) {
    core::ClearPolygon(group.Polygon);
    group.Polygon = std::move(work);
  }
  return cut;
}

bool FlattenAll(TR2VPolyGroup& group, const QuillSettings& settings, const core::RunControl& run) {
  try {
    if (core::GetPolyGroupStats(&group).Layers <= 1) ReLayer(group, true, settings, run);
    WalkPreOrder(group, [](TR2VPolyGroup& g) { SortByStartY(g.Children); });
    WalkPreOrder(group, [&](TR2VPolyGroup& g) { MergeChildren(g, settings); });
    UnLayer(group);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void DeleteSmallPolygons(TR2VPolyGroup& group, int32_t width, const QuillSettings& settings) {
  if (core::IsPolyGroupEmpty(&group)) return;
  const int64_t limit = static_cast<int64_t>(width) * settings.VectorResolution;
  std::vector<TR2VPolyGroup*> stack{&group};
  while (!stack.empty()) {
    TR2VPolyGroup* g = stack.back();
    stack.pop_back();
    const auto& p = g->Polygon;
    if (!p.PolyPts.empty() && limit >= std::llabs(static_cast<int64_t>(p.VecRight) - p.VecLeft) &&
        limit >= std::llabs(static_cast<int64_t>(p.VecTop) - p.VecBottom)) {
      core::ClearPolyGroup(*g);
      continue;
    }
    for (auto it = g->Children.rbegin(); it != g->Children.rend(); ++it) {
      if (*it) stack.push_back(it->get());
    }
  }
}

void ScalePolyGroup(TR2VPolyGroup& group, double factor) {
  if (core::IsPolyGroupEmpty(&group)) return;
  WalkPreOrder(group, [factor](TR2VPolyGroup& g) {
    auto& p = g.Polygon;
    auto scale = [factor](int32_t& v) { v = core::RoundHalfEven(v * factor); };
    if (!p.PolyPts.empty()) {
      scale(p.VecLeft);
      scale(p.VecTop);
      scale(p.VecRight);
      scale(p.VecBottom);
      scale(p.PxlLeft);
      scale(p.PxlTop);
      scale(p.PxlRight);
      scale(p.PxlBottom);
      ScalePoints(p.PolyPts, factor);
    }
    ScalePoints(p.BezierPts, factor);
  });
}

void ScalePolyGroupToPicture(TR2VPolyGroup& group, double scale, int32_t vectorResolution) {
  if (core::IsPolyGroupEmpty(&group) || !(scale > 0.0)) return;
  const double half = std::max<int32_t>(vectorResolution, 1) / 2.0;
  const auto vec = [&](int32_t& v) { v = core::RoundHalfEven((v + half) / scale - half); };
  const auto pxl = [&](int32_t& v) { v = core::RoundHalfEven((v + 0.5) / scale - 0.5); };
  WalkPreOrder(group, [&](TR2VPolyGroup& g) {
    auto& p = g.Polygon;
    if (!p.PolyPts.empty()) {
      for (int32_t* v : {&p.VecLeft, &p.VecTop, &p.VecRight, &p.VecBottom})
        vec(*v);
      for (int32_t* v : {&p.PxlLeft, &p.PxlTop, &p.PxlRight, &p.PxlBottom})
        pxl(*v);
      for (auto& q : p.PolyPts) {
        vec(q.X);
        vec(q.Y);
      }
    }
    for (auto& q : p.BezierPts) {
      vec(q.X);
      vec(q.Y);
    }
  });
}

}  // namespace quill::vectorize
