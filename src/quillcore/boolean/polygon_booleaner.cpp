#include "boolean/polygon_booleaner.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "boolean/orientation.h"
#include "geometry/geometry.h"

namespace quill::boolean {

using core::PolyGroupPtr;
using core::TOrientation;
using core::TRVPoint;
using core::TRVPointArray;

namespace {
// Ends a search for crossings when the stop token is raised; caught where the operation ends.
struct StopRaised : std::exception {
  const char* what() const noexcept override { return "stopped"; }
};
}  // namespace

namespace {

constexpr int32_t kUnionColorMask = 0x007D00;
constexpr int32_t kIntersectionColorMask = 0x7D007D;
constexpr double kProbeDistance = 20.0;

// Only what the booleaner reads of a polygon: its colour, box and outline. The pixel chains of
// a traced polygon can be large and play no part here; unlike core::CopyWithoutChains the Bezier
// outline and pixel box are left out too, since the results are new outlines that must not carry
// the inputs' curves.
TR2VPolygonRec OutlineCopy(const TR2VPolygonRec& source) {
  TR2VPolygonRec copy;
  copy.Color = source.Color;
  copy.StartX = source.StartX;
  copy.StartY = source.StartY;
  copy.VecLeft = source.VecLeft;
  copy.VecTop = source.VecTop;
  copy.VecRight = source.VecRight;
  copy.VecBottom = source.VecBottom;
  copy.PolyPts = source.PolyPts;
  return copy;
}

// Drops point i when it equals point i - 1; the last point is never compared with the one
// before it.
void RemoveRepeatedPoints(TRVPointArray& pts) {
  if (pts.size() < 3) return;
  size_t write = 1;
  for (size_t read = 1; read + 1 < pts.size(); ++read) {
    if (pts[read] != pts[write - 1]) pts[write++] = pts[read];
  }
  pts[write++] = pts.back();
  pts.resize(write);
}

void CloseAndOrient(TR2VPolygonRec& polygon) {
  ClosePolygon(polygon);
  OrientPolygon(polygon, TOrientation::CCW);
}

uint64_t PointKey(const TRVPoint& p) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(p.X)) << 32) | static_cast<uint32_t>(p.Y);
}

double DistanceBetween(const TRVPoint& from, int32_t x, int32_t y) {
  const double dx = static_cast<double>(x) - from.X;
  const double dy = static_cast<double>(y) - from.Y;
  return std::sqrt(dx * dx + dy * dy);
}

struct EdgeBox {
  int32_t left, top, right, bottom;
};

std::vector<EdgeBox> EdgeBoxes(const TRVPointArray& pts) {
  std::vector<EdgeBox> boxes;
  if (pts.size() < 2) return boxes;
  boxes.reserve(pts.size() - 1);
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    boxes.push_back({std::min(pts[i].X, pts[i + 1].X), std::min(pts[i].Y, pts[i + 1].Y),
                     std::max(pts[i].X, pts[i + 1].X), std::max(pts[i].Y, pts[i + 1].Y)});
  }
  return boxes;
}

// Sorts every run of consecutive crossing nodes (the last node excluded) by distance and
// records each crossing's position in the list.
template <typename SetPosition>
void SortCrossingRuns(TOutlineNodeList& nodes, SetPosition setPosition) {
  const size_t end = nodes.empty() ? 0 : nodes.size() - 1;
  size_t p = 0;
  while (p < end) {
    if (nodes[p].CrossingIndex < 0) {
      ++p;
      continue;
    }
    size_t q = p;
    while (q < end && nodes[q].CrossingIndex >= 0)
      ++q;
    std::stable_sort(nodes.begin() + static_cast<std::ptrdiff_t>(p),
                     nodes.begin() + static_cast<std::ptrdiff_t>(q),
                     [](const TOutlineNode& l, const TOutlineNode& r) { return l.Distance < r.Distance; });
    for (size_t r = p; r < q; ++r)
      setPosition(nodes[r].CrossingIndex, static_cast<int32_t>(r));
    p = q;
  }
}

// True when p lies exactly on the segment a-b (ends included).
bool PointOnSegment(const TRVPoint& p, const TRVPoint& a, const TRVPoint& b) {
  if (p.X < std::min(a.X, b.X) || p.X > std::max(a.X, b.X) || p.Y < std::min(a.Y, b.Y) ||
      p.Y > std::max(a.Y, b.Y)) {
    return false;
  }
  const int64_t cross = (static_cast<int64_t>(b.X) - a.X) * (static_cast<int64_t>(p.Y) - a.Y) -
                        (static_cast<int64_t>(b.Y) - a.Y) * (static_cast<int64_t>(p.X) - a.X);
  return cross == 0;
}

// Edges that meet where one of them ends only touch. The segment classification reports an
// axis-parallel edge running through the end of a slanted one as a crossing; taken as one, a
// touching outline would be traced as if it passed through the other.
bool EndTouches(const TRVPoint& a1, const TRVPoint& a2, const TRVPoint& b1, const TRVPoint& b2) {
  return PointOnSegment(a1, b1, b2) || PointOnSegment(a2, b1, b2) || PointOnSegment(b1, a1, a2) ||
         PointOnSegment(b2, a1, a2);
}

// The area enclosed by a closed outline.
double OutlineArea(const TRVPointArray& pts) {
  double sum = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    sum += static_cast<double>(pts[i].X) * pts[i + 1].Y - static_cast<double>(pts[i].Y) * pts[i + 1].X;
  }
  return std::abs(sum) / 2;
}

// The area the children of a result group cover, holes taken away.
double ChildrenArea(const TR2VPolyGroup& group, const std::vector<const TR2VPolyGroup*>& holes) {
  double area = 0;
  for (const auto& child : group.Children) {
    if (!child) continue;
    const double a = OutlineArea(child->Polygon.PolyPts);
    area += std::find(holes.begin(), holes.end(), child.get()) != holes.end() ? -a : a;
  }
  return area;
}

// Keeps the first of every set of outlines that are equal after normalisation: same number of
// points and the same first four points.
void RemoveRepeatedResults(TR2VPolyGroup& group) {
  auto& children = group.Children;
  const auto same = [](const PolyGroupPtr& l, const PolyGroupPtr& r) {
    if (!l || !r) return false;
    const auto& lp = l->Polygon.PolyPts;
    const auto& rp = r->Polygon.PolyPts;
    if (lp.empty() || rp.empty() || lp.size() != rp.size()) return false;
    const size_t n = std::min<size_t>(4, lp.size());
    return std::equal(lp.begin(), lp.begin() + static_cast<std::ptrdiff_t>(n), rp.begin());
  };
  for (size_t i = 0; i + 1 < children.size(); ++i) {
    size_t j = i + 1;
    while (j < children.size()) {
      if (same(children[i], children[j])) {
        core::DisposePolyGroup(children[j]);
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(j));
      } else {
        ++j;
      }
    }
  }
}

// True when p lies less than `limit` units from the closed outline pts.
bool PointNearOutline(const TRVPoint& p, const TRVPointArray& pts, double limit) {
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const TRVPoint& a = pts[i];
    const TRVPoint& b = pts[i + 1];
    if (PointOnSegment(p, a, b)) return true;
    const double dx = static_cast<double>(b.X) - a.X;
    const double dy = static_cast<double>(b.Y) - a.Y;
    const double px = static_cast<double>(p.X) - a.X;
    const double py = static_cast<double>(p.Y) - a.Y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
    const double ex = px - t * dx;
    const double ey = py - t * dy;
    if (ex * ex + ey * ey < limit * limit) return true;
  }
  return false;
}

// Where one closed outline lies against another that it does not properly cross: its vertices
// and the midpoints of its edges (tested at twice the scale so that they stay whole numbers).
// Points on the other outline, or closer to it than a unit (where a crossing would have been
// rounded away), say nothing and are left aside. The midpoints see an outline that runs into
// the other one between two vertices lying on it, where no crossing is counted.
enum class Side { Inside, Outside, OnOutline, Mixed };
Side ClassifyOutline(const TRVPointArray& pts, const TRVPointArray& other) {
  int inside = 0;
  int outside = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    if (PointNearOutline(pts[i], other, 1.0)) continue;
    ++(geometry::PointInPolygon(pts[i], other) ? inside : outside);
  }
  constexpr int32_t kHalfRange = 1 << 29;
  const auto small = [&](const TRVPoint& p) {
    return p.X > -kHalfRange && p.X < kHalfRange && p.Y > -kHalfRange && p.Y < kHalfRange;
  };
  if (std::all_of(pts.begin(), pts.end(), small) && std::all_of(other.begin(), other.end(), small)) {
    TRVPointArray doubled(other.size());
    std::transform(other.begin(), other.end(), doubled.begin(), [](const TRVPoint& p) {
      return TRVPoint{p.X * 2, p.Y * 2};
    });
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const TRVPoint mid{pts[i].X + pts[i + 1].X, pts[i].Y + pts[i + 1].Y};
      if (PointNearOutline(mid, doubled, 2.0)) continue;
      ++(geometry::PointInPolygon(mid, doubled) ? inside : outside);
    }
  }
  if (inside > 0 && outside > 0) return Side::Mixed;
  if (inside > 0) return Side::Inside;
  if (outside > 0) return Side::Outside;
  return Side::OnOutline;
}

PolyGroupPtr ResultGroup(const TR2VPolygonRec& outline, int32_t color, int32_t resolution) {
  auto group = core::NewPolyGroup(outline.StartX, outline.StartY, color);
  group->Polygon.PolyPts = outline.PolyPts;
  NormalizePolygon(group->Polygon, resolution);
  return group;
}

constexpr int32_t kOffsetScale = 64;

// v / 64 rounded down.
int32_t ScaleDown(int32_t v) {
  return static_cast<int32_t>(v >= 0 ? v / kOffsetScale
                                     : -((-static_cast<int64_t>(v) + kOffsetScale - 1) / kOffsetScale));
}

// An outline brought back from the larger scale: repeated points dropped, and points where
// the outline turns straight back on itself (left over from strips that closed) taken out.
void ScaleBackOutline(TRVPointArray& pts) {
  for (auto& p : pts)
    p = {ScaleDown(p.X), ScaleDown(p.Y)};
  if (!pts.empty() && pts.front() == pts.back()) pts.pop_back();
  bool changed = true;
  while (changed && pts.size() >= 3) {
    changed = false;
    TRVPointArray kept;
    kept.reserve(pts.size());
    for (const auto& p : pts) {
      if (!kept.empty() && kept.back() == p) continue;
      kept.push_back(p);
    }
    while (kept.size() > 1 && kept.front() == kept.back())
      kept.pop_back();
    const size_t n = kept.size();
    for (size_t i = 0; i < n && n >= 3; ++i) {
      const TRVPoint& prev = kept[(i + n - 1) % n];
      const TRVPoint& cur = kept[i];
      const TRVPoint& next = kept[(i + 1) % n];
      const int64_t inX = int64_t{cur.X} - prev.X, inY = int64_t{cur.Y} - prev.Y;
      const int64_t outX = int64_t{next.X} - cur.X, outY = int64_t{next.Y} - cur.Y;
      if (inX * outY - inY * outX == 0 && inX * outX + inY * outY < 0) {
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
    pts.swap(kept);
  }
  if (pts.size() < 3) {
    pts.clear();
    return;
  }
  pts.push_back(pts.front());
}

void ScaleBackResults(TR2VPolyGroup& group) {
  for (auto& child : group.Children) {
    if (!child) continue;
    ScaleBackResults(*child);
    ScaleBackOutline(child->Polygon.PolyPts);
  }
  // Outlines that closed to nothing go, unless something still lies inside them.
  std::erase_if(group.Children, [](const PolyGroupPtr& child) {
    return !child || (OutlineArea(child->Polygon.PolyPts) == 0 && child->Children.empty());
  });
}

}  // namespace

void ClearBoolPolyGroup(TBoolPolyGroup& groups) {
  for (auto& group : groups.Groups)
    core::ClearPolyGroup(group);
}

TPolygonBooleaner::TPolygonBooleaner(const core::QuillSettings* settings, UnionLayering layering)
    : settings_(settings), layering_(std::move(layering)) {}

TPolygonBooleaner::~TPolygonBooleaner() {
  ClearWorkingData();
  ClearBoolPolyGroup(Results);
}

int32_t TPolygonBooleaner::VectorResolution() const {
  return settings_ != nullptr && settings_->VectorResolution > 0 ? settings_->VectorResolution : 10;
}

void TPolygonBooleaner::LayerUnion(TR2VPolyGroup& unionGroup) const {
  if (layering_) layering_(unionGroup);
}

void TPolygonBooleaner::ClearWorkingData() {
  roundingSlack_ = 0;
  touches_ = false;
  crossingInfo_.clear();
  Crossings.clear();
  NodesA.clear();
  NodesB.clear();
}

bool TPolygonBooleaner::CombinePolygons(const TR2VPolygonRec& a0, const TR2VPolygonRec& b0, uint8_t flags,
                                        TBoolPolyGroup& results) {
  if (!offsetRetry_) stopped_ = false;
  TR2VPolygonRec a = OutlineCopy(a0);
  TR2VPolygonRec b = OutlineCopy(b0);
  if (a.PolyPts.empty() || b.PolyPts.empty()) return false;
  RemoveRepeatedPoints(a.PolyPts);
  RemoveRepeatedPoints(b.PolyPts);
  const bool unionIntersection = (flags & (kBoolAnd | kBoolOr)) != 0;
  const bool differences = (flags & (kBoolNot | kBoolXor)) != 0;
  bool result = false;
  try {
    FindCrossings(a, b);
    if (Crossings.empty()) {
      result = CombineWithoutCrossings(a, b, flags, results);
    } else if (touches_) {
      // Where a vertex lies on the other outline the outlines may pass through each other
      // without a crossing, and the traces would join the wrong pieces (in a way the checks
      // below do not always see): the outlines are moved apart first (below), and when they
      // still touch after that, there is no result.
      result = false;
    } else {
      if (unionIntersection) {
        result = TraceUnionIntersection(a, b, results[kUnion], results[kIntersection]);
      }
      // A runaway trace ends the whole operation.
      if (differences && (result || !unionIntersection)) {
        result = TraceDifferences(a, b, results[kAMinusB], results[kBMinusA], results[kSpare]);
      }
    }
  } catch (const std::exception&) {
    // Out of memory while tracing, or a stop: the groups that were being filled are dropped.
    if (unionIntersection) {
      core::ClearPolyGroup(results[kUnion]);
      core::ClearPolyGroup(results[kIntersection]);
    }
    if (differences) {
      core::ClearPolyGroup(results[kAMinusB]);
      core::ClearPolyGroup(results[kBMinusA]);
      core::ClearPolyGroup(results[kSpare]);
    }
    result = false;
  }
  ClearWorkingData();
  if (!result && !stopped_ && !offsetRetry_ && (unionIntersection || differences))
    result = CombineOffset(a, b, flags, results);
  return result;
}

bool TPolygonBooleaner::CombineOffset(const TR2VPolygonRec& a, const TR2VPolygonRec& b, uint8_t flags,
                                      TBoolPolyGroup& results) {
  // The outlines meet where a vertex of one lies on the other (or their results did not add
  // up): crossings there are touches, and the traces cannot follow. Outlines that share edge
  // lines are common (aligned pads, moved copies), so the operation runs again with B moved off
  // A by (1, 7) / 64 of a unit, at 64 times the scale. A vertex of B can then lie on a line of
  // direction (p, q) through a vertex of A only where 64 divides 7p - q, which no direction with
  // |p|, |q| <= 6 does (axis-parallel, diagonal, and slopes up to 6). A's points are 64x, 64y and
  // B's 64x + 1, 64y + 7: dividing by 64 and rounding down gives both back exactly; only
  // crossings move, by less than a unit, and strips that the offset opened between edges lying
  // on each other close to nothing and are dropped.
  constexpr int32_t kRange = 1 << 24;
  const auto fits = [](const TRVPoint& p) {
    return p.X > -kRange && p.X < kRange && p.Y > -kRange && p.Y < kRange;
  };
  if (!std::all_of(a.PolyPts.begin(), a.PolyPts.end(), fits) ||
      !std::all_of(b.PolyPts.begin(), b.PolyPts.end(), fits)) {
    return false;
  }
  TR2VPolygonRec aScaled = a;
  TR2VPolygonRec bScaled = b;
  for (auto& p : aScaled.PolyPts)
    p = {p.X * kOffsetScale, p.Y * kOffsetScale};
  for (auto& p : bScaled.PolyPts)
    p = {p.X * kOffsetScale + 1, p.Y * kOffsetScale + 7};
  TBoolPolyGroup scaled;
  offsetRetry_ = true;
  const bool ok = CombinePolygons(aScaled, bScaled, flags, scaled);
  offsetRetry_ = false;
  const bool unionIntersection = (flags & (kBoolAnd | kBoolOr)) != 0;
  const bool differences = (flags & (kBoolNot | kBoolXor)) != 0;
  std::vector<int> selected;
  if (unionIntersection) selected.insert(selected.end(), {kUnion, kIntersection});
  if (differences) selected.insert(selected.end(), {kAMinusB, kBMinusA, kSpare});
  for (const int g : selected)
    core::ClearPolyGroup(results[g]);
  if (!ok) return false;
  const int32_t resolution = VectorResolution();
  for (const int g : selected) {
    ScaleBackResults(scaled[g]);
    results[g].Children = std::move(scaled[g].Children);
    NormalizePolyGroup(results[g], resolution);
  }
  return true;
}

void TPolygonBooleaner::FindCrossings(TR2VPolygonRec& a, TR2VPolygonRec& b) {
  ClearWorkingData();
  if (a.PolyPts.empty() || b.PolyPts.empty()) return;
  // The boxes are taken from the points: a stored vector box is measured before the outline
  // shift and would hide crossings of a shifted outline.
  const core::TRect boxA = core::GetPolygonExtent(a);
  const core::TRect boxB = core::GetPolygonExtent(b);
  if (!geometry::RectsOverlap(boxA, boxB)) return;
  CloseAndOrient(a);
  CloseAndOrient(b);
  const TRVPointArray& pa = a.PolyPts;
  const TRVPointArray& pb = b.PolyPts;
  try {
    // The crossings found on every edge, in the order they were found. A crossing goes directly
    // after the node of its edge's start vertex; on A each further crossing of the same edge
    // goes behind the one before, on B directly after the vertex, in front of the earlier ones.
    // The node is that of the edge's own start vertex: looking it up by its position could
    // find a crossing rounded onto that position, or an earlier visit of the same point, and
    // put the crossing on the wrong edge.
    std::vector<std::vector<TOutlineNode>> onEdgeA(pa.size());
    std::vector<std::vector<TOutlineNode>> onEdgeB(pb.size());
    const std::vector<EdgeBox> boxesB = EdgeBoxes(pb);
    for (size_t i = 0; i + 1 < pa.size(); ++i) {
      if (stop_->StopRequested()) {
        stopped_ = true;
        throw StopRaised();
      }
      const TRVPoint& a1 = pa[i];
      const TRVPoint& a2 = pa[i + 1];
      const EdgeBox edgeA{std::min(a1.X, a2.X), std::min(a1.Y, a2.Y), std::max(a1.X, a2.X),
                          std::max(a1.Y, a2.Y)};
      // Every pair of edges in order; edges whose boxes are apart cannot cross, so the
      // classification is skipped for them.
      for (size_t j = 0; j < boxesB.size(); ++j) {
        const EdgeBox& edgeB = boxesB[j];
        if (edgeB.left > edgeA.right || edgeB.right < edgeA.left || edgeB.top > edgeA.bottom ||
            edgeB.bottom < edgeA.top) {
          continue;
        }
        if (EndTouches(a1, a2, pb[j], pb[j + 1])) {
          touches_ = true;
          continue;
        }
        const geometry::Crossing crossing = geometry::SegmentCrossing(a1, a2, pb[j], pb[j + 1]);
        if (crossing.kind != core::TInsertionKind::Insertion) continue;
        const auto c = static_cast<int32_t>(Crossings.size());
        Crossings.push_back({crossing.X, crossing.Y, -1, -1});
        // Rounding the crossing to whole units moves it by up to half a diagonal, which changes a
        // result's area by at most half that distance times the edges meeting there.
        const double slack =
            0.3536 * (DistanceBetween(a1, a2.X, a2.Y) + DistanceBetween(pb[j], pb[j + 1].X, pb[j + 1].Y));
        // Both outlines run counter-clockwise, so A turns into B where it crosses B's edge from
        // right to left: the sign of the cross product of the two edge directions.
        const int64_t turn =
            (static_cast<int64_t>(pb[j + 1].X) - pb[j].X) * (static_cast<int64_t>(a2.Y) - a1.Y) -
            (static_cast<int64_t>(pb[j + 1].Y) - pb[j].Y) * (static_cast<int64_t>(a2.X) - a1.X);
        crossingInfo_.push_back({slack, static_cast<int8_t>(turn > 0 ? 1 : (turn < 0 ? -1 : 0))});
        onEdgeA[i].push_back({crossing.X, crossing.Y, c, DistanceBetween(a1, crossing.X, crossing.Y)});
        onEdgeB[j].push_back({crossing.X, crossing.Y, c, DistanceBetween(pb[j], crossing.X, crossing.Y)});
      }
    }
    for (auto& edge : onEdgeB)
      std::reverse(edge.begin(), edge.end());
    const auto build = [](const TRVPointArray& pts, const std::vector<std::vector<TOutlineNode>>& onEdge) {
      TOutlineNodeList list;
      size_t count = pts.size();
      for (const auto& edge : onEdge)
        count += edge.size();
      list.reserve(count);
      for (size_t i = 0; i < pts.size(); ++i) {
        list.push_back({pts[i].X, pts[i].Y, -1, 0.0});
        list.insert(list.end(), onEdge[i].begin(), onEdge[i].end());
      }
      return list;
    };
    NodesA = build(pa, onEdgeA);
    NodesB = build(pb, onEdgeB);
    DropCrossingPairs();
    for (const auto& info : crossingInfo_)
      roundingSlack_ += info.slack;
    SortCrossingRuns(NodesA,
                     [this](int32_t c, int32_t pos) { Crossings[static_cast<size_t>(c)].PosA = pos; });
    SortCrossingRuns(NodesB,
                     [this](int32_t c, int32_t pos) { Crossings[static_cast<size_t>(c)].PosB = pos; });
  } catch (...) {
    ClearWorkingData();
    throw;
  }
}

void TPolygonBooleaner::DropCrossingPairs() {
  // Since touches are no crossings, two crossings at one point are two different crossings that
  // were rounded together: an outline pokes through the other by less than a unit and comes
  // back, or passes a narrow spike of it. Their order along the outlines is lost in the
  // rounding, and a trace from one would stop at the other; taking out an even number of them
  // keeps every crossing paired and moves the outlines by less than a unit there.
  std::unordered_map<uint64_t, int> countAt;
  for (const auto& c : Crossings)
    ++countAt[PointKey({c.X, c.Y})];
  std::vector<int32_t> newIndex(Crossings.size(), -1);
  int32_t kept = 0;
  for (size_t c = 0; c < Crossings.size(); ++c) {
    const int count = countAt[PointKey({Crossings[c].X, Crossings[c].Y})];
    if (count >= 2 && count % 2 == 0) continue;
    newIndex[c] = kept;
    Crossings[static_cast<size_t>(kept)] = Crossings[c];
    crossingInfo_[static_cast<size_t>(kept)] = crossingInfo_[c];
    ++kept;
  }
  if (static_cast<size_t>(kept) == Crossings.size()) return;
  Crossings.resize(static_cast<size_t>(kept));
  crossingInfo_.resize(static_cast<size_t>(kept));
  for (TOutlineNodeList* list : {&NodesA, &NodesB}) {
    std::erase_if(*list, [&](const TOutlineNode& n) {
      return n.CrossingIndex >= 0 && newIndex[static_cast<size_t>(n.CrossingIndex)] < 0;
    });
    for (auto& n : *list) {
      if (n.CrossingIndex >= 0) n.CrossingIndex = newIndex[static_cast<size_t>(n.CrossingIndex)];
    }
  }
}

bool TPolygonBooleaner::Trace(size_t k, Direction onB, TRVPointArray& points,
                              std::vector<char>& continuedOnA) const {
  const core::TInsertionPoint& start = Crossings[k];
  const TOutlineNodeList* list = &NodesA;
  int32_t pos = start.PosA;
  int step = 1;
  points.push_back({start.X, start.Y});
  // A consistent trace visits every node at most once.
  const size_t bound = NodesA.size() + NodesB.size();
  for (size_t steps = 0; steps < bound; ++steps) {
    const auto count = static_cast<int32_t>(list->size());
    if (pos < 0 || pos >= count || count < 3) return false;
    // Position 0 and the last position hold the same closing vertex.
    pos += step;
    if (pos > count - 1) pos = 1;
    if (pos < 0) pos = count - 2;
    const TOutlineNode& node = (*list)[static_cast<size_t>(pos)];
    points.push_back({node.X, node.Y});
    // Back at the starting crossing. Another node at the same position (a vertex the crossing
    // was rounded onto) does not end the trace: that would cut the outline short there.
    if (node.CrossingIndex == static_cast<int32_t>(k)) return true;
    if (node.CrossingIndex >= 0) {
      const core::TInsertionPoint& c = Crossings[static_cast<size_t>(node.CrossingIndex)];
      if (list == &NodesA) {
        list = &NodesB;
        pos = c.PosB;
        step = static_cast<int>(onB);
      } else {
        list = &NodesA;
        pos = c.PosA;
        step = 1;
        continuedOnA[static_cast<size_t>(node.CrossingIndex)] = 1;
      }
    }
  }
  return false;
}

bool TPolygonBooleaner::CrossingsAlternate() const {
  if (crossingInfo_.size() != Crossings.size()) return true;  // crossings set up by hand
  // Walking along either outline, A must enter B and leave it in turn. Where it does not, the
  // outlines also pass through each other at a vertex lying on the other outline, which is no
  // crossing here, and the traces would join the wrong pieces.
  for (const TOutlineNodeList* list : {&NodesA, &NodesB}) {
    int8_t first = 0;
    int8_t previous = 0;
    for (size_t p = 0; p + 1 < list->size(); ++p) {
      const int32_t c = (*list)[p].CrossingIndex;
      if (c < 0) continue;
      const int8_t enters = crossingInfo_[static_cast<size_t>(c)].entersB;
      if (enters == 0) return true;  // parallel edges: nothing to say
      if (previous == enters) return false;
      if (first == 0) first = enters;
      previous = enters;
    }
    if (first != 0 && previous == first) return false;
  }
  return true;
}

bool TPolygonBooleaner::ContinuesInside(size_t k, const TRVPointArray& b) const {
  // The directions of the two crossing edges say it exactly. A probe point a fixed 20 units
  // along A would pass the next crossing wherever that is nearer, and one halfway there can
  // land on B's outline when the crossings were rounded onto it.
  if (k < crossingInfo_.size() && crossingInfo_[k].entersB != 0) return crossingInfo_[k].entersB > 0;
  // Crossings set up by hand: probe 20 units towards the next node of A.
  const core::TInsertionPoint& crossing = Crossings[k];
  const TOutlineNode& next = NodesA[static_cast<size_t>(crossing.PosA) + 1];
  const TRVPoint probe = geometry::PointAtDistance(crossing.X, crossing.Y, next.X, next.Y, kProbeDistance);
  return geometry::PointInPolygon(probe, b);
}

bool TPolygonBooleaner::TraceUnionIntersection(const TR2VPolygonRec& a0, const TR2VPolygonRec& b0,
                                               TR2VPolyGroup& unionGroup, TR2VPolyGroup& intersection) {
  TR2VPolygonRec a = OutlineCopy(a0);
  TR2VPolygonRec b = OutlineCopy(b0);
  if (a.PolyPts.empty() || b.PolyPts.empty()) return false;
  CloseAndOrient(a);
  CloseAndOrient(b);
  if (Crossings.empty()) return false;
  core::ClearPolyGroup(unionGroup);
  core::ClearPolyGroup(intersection);
  const auto fail = [&] {
    core::ClearPolyGroup(unionGroup);
    core::ClearPolyGroup(intersection);
    return false;
  };
  if (!CrossingsAlternate()) return fail();
  try {
    // A trace from a crossing at which an earlier trace went on along A runs around the same
    // outline and would only be removed again below as a repeat; it is left out. With thousands
    // of crossings on one outline this saves tracing it thousands of times (two jagged outlines
    // of 5,000 vertices with 21,778 crossings: 958 ms of CPU before, 175 ms after).
    std::vector<char> continuedOnA(Crossings.size(), 0);
    for (size_t k = 0; k < Crossings.size(); ++k) {
      if (continuedOnA[k]) continue;
      const core::TInsertionPoint& crossing = Crossings[k];
      if (crossing.PosA < 0 || static_cast<size_t>(crossing.PosA) + 1 >= NodesA.size()) return fail();
      const bool inside = ContinuesInside(k, b.PolyPts);
      TR2VPolyGroup& target = inside ? intersection : unionGroup;
      const int32_t color = inside ? (a.Color ^ kIntersectionColorMask) : (b.Color ^ kUnionColorMask);
      auto group = core::NewPolyGroup(crossing.X, crossing.Y, color);
      if (!Trace(k, Direction::Forward, group->Polygon.PolyPts, continuedOnA)) return fail();
      target.Children.push_back(std::move(group));
    }
    // Outlines traced clockwise here enclose no area of A or B: the union's holes.
    std::vector<const TR2VPolyGroup*> holes;
    for (auto& child : unionGroup.Children) {
      if (child && GetOrientation(child->Polygon) == TOrientation::CW) {
        OrientPolygon(child->Polygon, TOrientation::CCW);
        child->Polygon.Color = 0;
        holes.push_back(child.get());
      }
    }
    const int32_t resolution = VectorResolution();
    NormalizePolyGroup(intersection, resolution);
    NormalizePolyGroup(unionGroup, resolution);
    // An outline is traced from every crossing at which it continues along A; normalisation
    // made the copies equal and only the first stays.
    RemoveRepeatedResults(intersection);
    RemoveRepeatedResults(unionGroup);
    // Outlines that also touch or share edges can send the traces astray; what they give then
    // does not cover the areas of A and B and is not a result.
    const double areaA = OutlineArea(a.PolyPts);
    const double areaB = OutlineArea(b.PolyPts);
    const double areaI = ChildrenArea(intersection, {});
    const double areaU = ChildrenArea(unionGroup, holes);
    const double slack = RoundingSlack();
    if (std::abs(areaU + areaI - areaA - areaB) > slack || areaI > std::min(areaA, areaB) + slack)
      return fail();
    LayerUnion(unionGroup);
  } catch (...) {
    fail();
    throw;
  }
  return true;
}

bool TPolygonBooleaner::TraceDifferences(const TR2VPolygonRec& a0, const TR2VPolygonRec& b0,
                                         TR2VPolyGroup& aMinusB, TR2VPolyGroup& bMinusA,
                                         TR2VPolyGroup& spare) {
  TR2VPolygonRec a = OutlineCopy(a0);
  TR2VPolygonRec b = OutlineCopy(b0);
  if (a.PolyPts.empty() || b.PolyPts.empty()) return false;
  CloseAndOrient(a);
  CloseAndOrient(b);
  if (Crossings.empty()) return false;
  core::ClearPolyGroup(aMinusB);
  core::ClearPolyGroup(bMinusA);
  core::ClearPolyGroup(spare);
  const auto fail = [&] {
    core::ClearPolyGroup(aMinusB);
    core::ClearPolyGroup(bMinusA);
    core::ClearPolyGroup(spare);
    return false;
  };
  if (!CrossingsAlternate()) return fail();
  try {
    TR2VPolyGroup traced;
    std::vector<char> continuedOnA(Crossings.size(), 0);  // as for the union
    for (size_t k = 0; k < Crossings.size(); ++k) {
      if (continuedOnA[k]) continue;
      auto group = core::NewPolyGroup(Crossings[k].X, Crossings[k].Y, 0);
      if (!Trace(k, Direction::Backward, group->Polygon.PolyPts, continuedOnA)) return fail();
      traced.Children.push_back(std::move(group));
    }
    // Walking A forward and B backward runs around A's part outside B counter-clockwise and
    // around B's part outside A clockwise.
    for (auto& child : traced.Children) {
      if (GetOrientation(child->Polygon) == TOrientation::CW) {
        child->Polygon.Color = b.Color;
        bMinusA.Children.push_back(std::move(child));
      } else {
        child->Polygon.Color = a.Color;
        aMinusB.Children.push_back(std::move(child));
      }
    }
    OrientPolyGroup(bMinusA, TOrientation::CCW);
    const int32_t resolution = VectorResolution();
    NormalizePolyGroup(aMinusB, resolution);
    NormalizePolyGroup(bMinusA, resolution);
    NormalizePolyGroup(spare, resolution);
    RemoveRepeatedResults(aMinusB);
    RemoveRepeatedResults(bMinusA);
    const double areaA = OutlineArea(a.PolyPts);
    const double areaB = OutlineArea(b.PolyPts);
    const double aOnly = ChildrenArea(aMinusB, {});
    const double bOnly = ChildrenArea(bMinusA, {});
    const double slack = RoundingSlack();
    if (std::abs((aOnly - bOnly) - (areaA - areaB)) > slack || aOnly > areaA + slack ||
        bOnly > areaB + slack) {
      return fail();
    }
  } catch (...) {
    fail();
    throw;
  }
  return true;
}

bool TPolygonBooleaner::CombineWithoutCrossings(const TR2VPolygonRec& a0, const TR2VPolygonRec& b0,
                                                uint8_t flags, TBoolPolyGroup& results) {
  const bool unionIntersection = (flags & (kBoolAnd | kBoolOr)) != 0;
  const bool differences = (flags & (kBoolNot | kBoolXor)) != 0;
  if (!unionIntersection && !differences) return false;
  if (unionIntersection) {
    core::ClearPolyGroup(results[kUnion]);
    core::ClearPolyGroup(results[kIntersection]);
  }
  if (differences) {
    core::ClearPolyGroup(results[kAMinusB]);
    core::ClearPolyGroup(results[kBMinusA]);
    core::ClearPolyGroup(results[kSpare]);
  }
  TR2VPolygonRec a = OutlineCopy(a0);
  TR2VPolygonRec b = OutlineCopy(b0);
  CloseAndOrient(a);
  CloseAndOrient(b);
  const int32_t resolution = VectorResolution();
  const int32_t unionColor = b.Color ^ kUnionColorMask;
  const int32_t intersectionColor = a.Color ^ kIntersectionColorMask;

  // Without a proper crossing each outline lies wholly on one side of the other, apart from
  // touching points and shared edges.
  const Side aSide = ClassifyOutline(a.PolyPts, b.PolyPts);
  const Side bSide = ClassifyOutline(b.PolyPts, a.PolyPts);
  if (aSide == Side::Mixed || bSide == Side::Mixed || (aSide == Side::Inside && bSide == Side::Inside)) {
    // The outlines pass through each other only at vertices: there is nothing to trace from.
    return false;
  }
  // outer minus inner: the outer outline with the inner one as a hole.
  const auto nested = [&](const TR2VPolygonRec& outer, const TR2VPolygonRec& inner,
                          TR2VPolyGroup& outerMinusInner, int32_t outerColor) {
    if (unionIntersection) {
      results[kUnion].Children.push_back(ResultGroup(outer, unionColor, resolution));
      results[kIntersection].Children.push_back(ResultGroup(inner, intersectionColor, resolution));
    }
    if (differences) {
      auto outerGroup = ResultGroup(outer, outerColor, resolution);
      auto hole = ResultGroup(inner, 0, resolution);
      hole->Layer = outerGroup->Layer + 1;
      outerGroup->Children.push_back(std::move(hole));
      outerMinusInner.Children.push_back(std::move(outerGroup));
    }
  };
  if (aSide == Side::OnOutline && bSide == Side::OnOutline) {
    // The same outline, perhaps with extra vertices along its edges.
    if (unionIntersection) {
      results[kUnion].Children.push_back(ResultGroup(b, unionColor, resolution));
      results[kIntersection].Children.push_back(ResultGroup(a, intersectionColor, resolution));
    }
  } else if (aSide == Side::Inside || aSide == Side::OnOutline) {
    nested(b, a, results[kBMinusA], b.Color);
  } else if (bSide == Side::Inside || bSide == Side::OnOutline) {
    nested(a, b, results[kAMinusB], a.Color);
  } else {
    // Apart, or touching from outside.
    if (unionIntersection) {
      results[kUnion].Children.push_back(ResultGroup(a, unionColor, resolution));
      results[kUnion].Children.push_back(ResultGroup(b, unionColor, resolution));
    }
    if (differences) {
      results[kAMinusB].Children.push_back(ResultGroup(a, a.Color, resolution));
      results[kBMinusA].Children.push_back(ResultGroup(b, b.Color, resolution));
    }
  }
  if (unionIntersection) LayerUnion(results[kUnion]);
  return true;
}

namespace {
core::CountedInstance<TPolygonBooleaner>& BooleanerHolder() {
  static core::CountedInstance<TPolygonBooleaner> holder(
      [] { return std::make_unique<TPolygonBooleaner>(); });
  return holder;
}
constexpr int kMaxBooleanerReferences = 255;
}  // namespace

TPolygonBooleaner& AcquirePolygonBooleaner() {
  auto& holder = BooleanerHolder();
  if (holder.Count() >= kMaxBooleanerReferences) {
    throw std::overflow_error("too many references to the polygon booleaner");
  }
  return holder.Acquire();
}

void ReleasePolygonBooleaner() {
  BooleanerHolder().Release();
}

int PolygonBooleanerReferences() {
  return BooleanerHolder().Count();
}

}  // namespace quill::boolean
