#include "vectorize/refit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <unordered_map>

#include "geometry/geometry.h"
#include "vectorize/edge_profile.h"
#include "vectorize/tree_walk.h"

namespace quill::vectorize {

using core::QuillSettings;
using core::TR2VPolygonRec;
using core::TR2VPolyGroup;
using core::TRVPoint;
using core::TRVPointArray;
using core::TRVPointChain;

namespace {

// Coordinates shifted by one without signed overflow, even on a wild input.
int32_t Step(int32_t v, int32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(delta));
}

bool IsShort(const TRVVectorNode& p) {
  return std::abs(p.X1 - p.X2) <= 1 && std::abs(p.Y1 - p.Y2) <= 1;
}

// Angle of every piece with |dx|, |dy| <= kAngleReach, taken from geometry::Angle itself once, so
// the table gives the same values without an arctangent per piece (most pieces of a traced
// outline are short; the arctangent was a quarter of the refit time).
constexpr int kAngleReach = 64;
constexpr int kAngleSide = 2 * kAngleReach + 1;

const std::vector<int16_t>& AngleTable() {
  static const std::vector<int16_t> table = [] {
    std::vector<int16_t> t(kAngleSide * kAngleSide);
    for (int dy = -kAngleReach; dy <= kAngleReach; ++dy) {
      for (int dx = -kAngleReach; dx <= kAngleReach; ++dx) {
        t[static_cast<size_t>((dy + kAngleReach) * kAngleSide + dx + kAngleReach)] =
            static_cast<int16_t>(geometry::Angle(0, 0, dx, dy));
      }
    }
    return t;
  }();
  return table;
}

int AngleOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int64_t dx = static_cast<int64_t>(x2) - x1;
  const int64_t dy = static_cast<int64_t>(y2) - y1;
  if (dx >= -kAngleReach && dx <= kAngleReach && dy >= -kAngleReach && dy <= kAngleReach) {
    return AngleTable()[static_cast<size_t>((dy + kAngleReach) * kAngleSide + dx + kAngleReach)];
  }
  return geometry::Angle(x1, y1, x2, y2);
}

int PieceAngle(const TRVVectorNode& p) {
  return AngleOf(p.X1, p.Y1, p.X2, p.Y2);
}

uint64_t PointKey(const TRVPoint& p) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(p.X)) << 32) | static_cast<uint32_t>(p.Y);
}

struct KeyHash {
  size_t operator()(uint64_t k) const {
    // A 64-bit mix so that points along a row or a column spread over the buckets.
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<size_t>(k);
  }
};

}  // namespace

int32_t RefitCountLimit(const QuillSettings& settings) {
  return settings.VecTolerance % 31;
}
int32_t RefitAngleLimit(const QuillSettings& settings) {
  return settings.DegTolerance % 91;
}
int32_t RefitSmoothFactor(const QuillSettings& settings) {
  return settings.bzSmoothFactor % 151;
}

bool ChainEnclosesArea(const TRVPointChain& chain) {
  if (chain.size() < 3) return false;
  // Twice the signed area of the closed chain; any non-zero value is an outline with inside.
  int64_t twiceArea = 0;
  for (size_t i = 0, j = chain.size() - 1; i < chain.size(); j = i++) {
    twiceArea +=
        static_cast<int64_t>(chain[j].X) * chain[i].Y - static_cast<int64_t>(chain[i].X) * chain[j].Y;
  }
  return twiceArea != 0;
}

const TRVPointChain& PolylineChain(const TR2VPolygonRec& polygon, int profileMode) {
  if (profileMode != 0) return polygon.OuterChain;
  // A region one pixel wide everywhere (a single pixel, a straight or branching line) has an edge
  // chain that walks out and back over itself: its outline would enclose nothing and the region
  // would be written as a line or a point that no reader fills. The pixels around it give it its
  // real area.
  if (!ChainEnclosesArea(polygon.EdgeChain) && !polygon.OuterChain.empty()) return polygon.OuterChain;
  return polygon.EdgeChain;
}

TRVVectorList ChainToVectors(const TRVPointChain& chain) {
  TRVVectorList pieces;
  if (chain.size() < 2) return pieces;
  auto append = [&](const TRVPoint& a, const TRVPoint& b) {
    if (a != b) pieces.push_back({a.X, a.Y, b.X, b.Y});
  };
  size_t runStart = 0;
  int runDir = geometry::DirectionCode(chain[0].X, chain[0].Y, chain[1].X, chain[1].Y);
  for (size_t cur = 1; cur + 1 < chain.size(); ++cur) {
    const int dir = geometry::DirectionCode(chain[cur].X, chain[cur].Y, chain[cur + 1].X, chain[cur + 1].Y);
    if (dir != runDir) {
      append(chain[runStart], chain[cur]);
      runStart = cur;
      runDir = dir;
    }
  }
  append(chain[runStart], chain.back());
  return pieces;
}

void MergeVectors(TRVVectorList& list, int32_t countLimit, int32_t angleLimit) {
  if (list.empty()) return;
  TRVVectorList out;
  int32_t sx = list.front().X1;
  int32_t sy = list.front().Y1;
  int reference = PieceAngle(list.front());
  int32_t shortCount = 0;
  for (const TRVVectorNode& p : list) {
    if (IsShort(p)) {
      ++shortCount;
      if (shortCount >= countLimit) {
        out.push_back({sx, sy, p.X1, p.Y1});
        sx = p.X1;
        sy = p.Y1;
        shortCount = 0;
      }
      continue;
    }
    const int a = PieceAngle(p);
    if (std::abs(reference - a) > angleLimit) {
      out.push_back({sx, sy, p.X1, p.Y1});
      sx = p.X1;
      sy = p.Y1;
      reference = a;
      shortCount = 0;
    }
  }
  if (out.empty()) return;
  // Close the outline: the last open piece runs to the end of the input. When it goes on in the
  // direction of the first output piece, the two become one piece starting at S.
  const int32_t ex = list.back().X2;
  const int32_t ey = list.back().Y2;
  if (std::abs(AngleOf(sx, sy, ex, ey) - PieceAngle(out.front())) < angleLimit) {
    out.front().X1 = sx;
    out.front().Y1 = sy;
  } else {
    out.push_back({sx, sy, ex, ey});
  }
  list.swap(out);
}

void SeparateCoincidentVertices(TRVPointArray& points) {
  const size_t n = points.size();
  if (n < 2) return;
  // Every point filed under its starting position in an open-addressing table; the points of one
  // position form a list in ascending index order (head, tail, next).
  size_t capacity = 16;
  while (capacity < 2 * n)
    capacity *= 2;
  const size_t mask = capacity - 1;
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    uint64_t key = 0;
    uint32_t head = kNone;  // first point of the list still ahead of the scan; kNone: slot unused
    uint32_t tail = kNone;
  };
  std::vector<Slot> table(capacity);
  std::vector<uint32_t> slotOf(n);
  std::vector<uint32_t> next(n, kNone);
  KeyHash hash;
  auto findSlot = [&](uint64_t key) {
    size_t s = hash(key) & mask;
    while (table[s].tail != kNone && table[s].key != key)
      s = (s + 1) & mask;
    return s;
  };
  bool anyPair = false;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = PointKey(points[i]);
    const size_t s = findSlot(key);
    Slot& slot = table[s];
    if (slot.tail == kNone) {
      slot.key = key;
      slot.head = static_cast<uint32_t>(i);
    } else {
      next[slot.tail] = static_cast<uint32_t>(i);
      anyPair = true;
    }
    slot.tail = static_cast<uint32_t>(i);
    slotOf[i] = static_cast<uint32_t>(s);
  }
  if (!anyPair) return;  // the usual case: nothing coincides, nothing moves

  // A point leaves its starting list for good once the scan passes it or it is moved (points only
  // ever move by (+1, +1) while ahead of the scan), so the points still in a list are always a tail
  // of it and the head only advances.
  std::vector<uint8_t> moved(n, 0);
  // Points that were moved, filed by their current position, ascending indices. Entries of points
  // the scan has passed are dropped when met.
  std::unordered_map<uint64_t, std::vector<uint32_t>, KeyHash> movedAt;

  for (size_t i = 0; i + 1 < n; ++i) {
    const uint64_t key = PointKey(points[i]);
    Slot* slot = nullptr;
    if (!moved[i]) {
      slot = &table[slotOf[i]];
    } else {
      Slot& found = table[findSlot(key)];
      if (found.tail != kNone) slot = &found;
    }
    uint32_t fromList = kNone;
    if (slot != nullptr) {
      uint32_t& h = slot->head;
      while (h != kNone && (h <= i || moved[h]))
        h = next[h];
      fromList = h;
    }
    uint32_t fromMoved = kNone;
    std::vector<uint32_t>* movedList = nullptr;
    if (!movedAt.empty()) {
      auto it = movedAt.find(key);
      if (it != movedAt.end()) {
        auto& v = it->second;
        size_t drop = 0;
        while (drop < v.size() && v[drop] <= i)
          ++drop;
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(drop));
        if (v.empty()) {
          movedAt.erase(it);
        } else {
          fromMoved = v.front();
          movedList = &v;
        }
      }
    }
    const uint32_t j = std::min(fromList, fromMoved);
    if (j == kNone) continue;
    if (j == fromMoved) {
      movedList->erase(movedList->begin());
      if (movedList->empty()) movedAt.erase(key);
    }
    moved[j] = 1;
    points[i] = {Step(points[i].X, -1), Step(points[i].Y, -1)};
    points[j] = {Step(points[j].X, 1), Step(points[j].Y, 1)};
    auto& list = movedAt[PointKey(points[j])];
    list.insert(std::lower_bound(list.begin(), list.end(), j), j);
  }
}

void RefitPolyline(const TRVPointChain& chain, TRVPointArray& points, const QuillSettings& settings) {
  points.clear();
  try {
    TRVVectorList pieces = ChainToVectors(chain);
    const int32_t countLimit = RefitCountLimit(settings);
    const int32_t angleLimit = RefitAngleLimit(settings);
    for (int pass = 0; pass < 3; ++pass)
      MergeVectors(pieces, countLimit, angleLimit);
    points.reserve(pieces.size());
    for (const TRVVectorNode& p : pieces)
      points.push_back({p.X1, p.Y1});
    SeparateCoincidentVertices(points);
  } catch (const std::bad_alloc&) {
    TRVPointArray().swap(points);
  }
}

namespace {

// A vertex turning the outline by more than this (measured over kCornerReach chain nodes on each
// side, so that single pixel steps do not count) is a corner: the curve keeps it sharp.
constexpr double kCornerDegrees = 50.0;
constexpr size_t kCornerReach = 4;
// A curve may leave its chain by this many pixels, or by as much as the polyline piece between
// the same vertices does where that is more.
constexpr double kCurveTolerance = 0.5;

double SegmentDistance2(double px, double py, const TRVPoint& a, const TRVPoint& b) {
  const double dx = static_cast<double>(b.X) - a.X;
  const double dy = static_cast<double>(b.Y) - a.Y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.X) * dx + (py - a.Y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = px - (a.X + t * dx);
  const double ey = py - (a.Y + t * dy);
  return ex * ex + ey * ey;
}

uint64_t PositionKey(int64_t x, int64_t y) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

// The chain's nodes sorted by position, for vertices the short forward scan does not meet; built
// once per chain on the first such vertex.
class ChainPositions {
 public:
  explicit ChainPositions(const TRVPointChain& chain) : chain_(chain) {}
  // The forward distance from node `from` (cyclic) to the first node at (x, y), n when none.
  size_t Distance(int64_t x, int64_t y, size_t from) {
    const size_t n = chain_.size();
    if (sorted_.empty()) {
      sorted_.reserve(n);
      for (size_t j = 0; j < n; ++j)
        sorted_.emplace_back(PositionKey(chain_[j].X, chain_[j].Y), static_cast<uint32_t>(j));
      std::sort(sorted_.begin(), sorted_.end());
    }
    const uint64_t key = PositionKey(x, y);
    auto lo = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(key, uint32_t{0}));
    if (lo == sorted_.end() || lo->first != key) return n;
    auto at = std::lower_bound(lo, sorted_.end(), std::make_pair(key, static_cast<uint32_t>(from)));
    const size_t j = (at != sorted_.end() && at->first == key) ? at->second : lo->second;
    return (j + n - from) % n;
  }

 private:
  const TRVPointChain& chain_;
  std::vector<std::pair<uint64_t, uint32_t>> sorted_;
};

// The chain node index of every polyline vertex, in chain order (cyclic): the first node at the
// vertex going forward from the previous vertex's node, else the first node next to it (a
// vertex separated from a coincident twin moved by one). Empty when a vertex has neither. A
// short forward scan finds nearly every vertex; the rest are looked up by position, so an outline
// with many one-pixel necks does not cost a whole scan of its chain per vertex.
std::vector<size_t> AlignVertices(const TRVPointChain& chain, const TRVPointArray& vertices) {
  constexpr size_t kScan = 64;
  const size_t n = chain.size();
  std::vector<size_t> at;
  if (n == 0) return at;
  at.reserve(vertices.size());
  ChainPositions positions(chain);
  size_t from = 0;
  for (size_t k = 0; k < vertices.size(); ++k) {
    const TRVPoint v = vertices[k];
    size_t found = n;
    for (size_t step = 0, j = from; step < std::min(n, kScan); ++step, j = j + 1 == n ? 0 : j + 1) {
      if (chain[j] == v) {
        found = j;
        break;
      }
    }
    if (found == n && n > kScan) {
      const size_t d = positions.Distance(v.X, v.Y, from);
      if (d < n) found = (from + d) % n;
    }
    if (found == n) {
      size_t best = n;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx != 0 || dy != 0)
            best = std::min(best, positions.Distance(static_cast<int64_t>(v.X) + dx,
                                                     static_cast<int64_t>(v.Y) + dy, from));
        }
      }
      if (best == n) return {};
      found = (from + best) % n;
    }
    at.push_back(found);
    from = found;
  }
  return at;
}

// The stretch of chain between two vertices, taken as a polyline (the chord between the
// vertices when it has no nodes of its own), and distances of points from it.
class ChainSection {
 public:
  ChainSection(const TRVPointChain& chain, size_t first, size_t last, const TRVPoint& a, const TRVPoint& b)
      : chain_(chain), first_(first), a_(a), b_(b) {
    const size_t n = chain.size();
    edges_ = n == 0 ? 0 : (last + n - first) % n;
  }
  // Whether some edge lies within sqrt(limit2) of the point; the search starts at the edge a
  // point at fraction t of the curve most likely lies by and works outwards, so a point that is
  // close is settled after a few edges.
  bool Within(double px, double py, double t, double limit2) const {
    if (edges_ == 0) return SegmentDistance2(px, py, a_, b_) <= limit2;
    const auto guess = static_cast<size_t>(
        std::clamp(t * static_cast<double>(edges_), 0.0, static_cast<double>(edges_ - 1)));
    for (size_t d = 0; d < edges_; ++d) {
      if (guess + d < edges_ && Edge2(px, py, guess + d) <= limit2) return true;
      if (d < guess + 1 && d > 0 && Edge2(px, py, guess - d) <= limit2) return true;
      if (guess + d >= edges_ && d > guess) break;
    }
    return false;
  }
  double Distance2(double px, double py) const {
    if (edges_ == 0) return SegmentDistance2(px, py, a_, b_);
    double best = std::numeric_limits<double>::max();
    for (size_t e = 0; e < edges_ && best > 0.0; ++e)
      best = std::min(best, Edge2(px, py, e));
    return best;
  }

 private:
  double Edge2(double px, double py, size_t e) const {
    const size_t n = chain_.size();
    size_t j = first_ + e;
    if (j >= n) j -= n;
    return SegmentDistance2(px, py, chain_[j], chain_[j + 1 == n ? 0 : j + 1]);
  }
  const TRVPointChain& chain_;
  size_t first_;
  size_t edges_ = 0;
  TRVPoint a_;
  TRVPoint b_;
};

bool IsCorner(const TRVPointChain& chain, size_t at, const TRVPoint& before, const TRVPoint& vertex,
              const TRVPoint& after) {
  const size_t n = chain.size();
  const size_t reach = std::max<size_t>(1, std::min(kCornerReach, n / 4));
  TRVPoint in = before;
  TRVPoint out = after;
  if (!chain.empty() && n > 2 * reach) {
    in = chain[(at + n - reach) % n];
    out = chain[(at + reach) % n];
  }
  const double ax = static_cast<double>(vertex.X) - in.X;
  const double ay = static_cast<double>(vertex.Y) - in.Y;
  const double bx = static_cast<double>(out.X) - vertex.X;
  const double by = static_cast<double>(out.Y) - vertex.Y;
  const double la = std::sqrt(ax * ax + ay * ay);
  const double lb = std::sqrt(bx * bx + by * by);
  if (la == 0.0 || lb == 0.0) return true;
  static const double kCornerCos = std::cos(kCornerDegrees * 3.14159265358979323846 / 180.0);
  return (ax * bx + ay * by) / (la * lb) < kCornerCos;
}

}  // namespace

void FitBezierOutline(const TRVPointChain& chain, const TRVPointArray& vertices, TRVPointArray& points,
                      int32_t smoothPercent) {
  TRVPointArray v = vertices;
  if (v.size() >= 2 && v.back() == v.front()) v.pop_back();
  if (v.size() < 3) {
    points = vertices;
    return;
  }
  const size_t m = v.size();
  const std::vector<size_t> at = AlignVertices(chain, v);
  static const TRVPointChain kNoChain;
  const TRVPointChain& used = at.empty() ? kNoChain : chain;
  std::vector<uint8_t> corner(m, 0);
  for (size_t k = 0; k < m; ++k)
    corner[k] = IsCorner(used, at.empty() ? 0 : at[k], v[(k + m - 1) % m], v[k], v[(k + 1) % m]);
  constexpr size_t kSamples = 7;
  TRVPointArray b(3 * m + 1);
  for (size_t k = 0; k < m; ++k) {
    const TRVPoint& p0 = v[k];
    const TRVPoint& p3 = v[(k + 1) % m];
    const TRVPoint& before = v[(k + m - 1) % m];
    const TRVPoint& after = v[(k + 2) % m];
    const ChainSection section(used, at.empty() ? 0 : at[k], at.empty() ? 0 : at[(k + 1) % m], p0, p3);
    // Smoothing as set on curved parts; a half, a quarter, then none while the curve leaves its
    // chain. A piece between two corners is straight whatever the smoothing.
    double limit2 = kCurveTolerance * kCurveTolerance;
    bool chordMeasured = false;
    TRVPoint c1{};
    TRVPoint c2{};
    const bool straight = corner[k] && corner[(k + 1) % m];
    const int32_t tries[] = {smoothPercent, smoothPercent / 2, smoothPercent / 4, 0};
    for (const int32_t s : tries) {
      c1 = BezierControl(p0, p3, before, corner[k] ? 0 : s);
      c2 = BezierControl(p3, p0, after, corner[(k + 1) % m] ? 0 : s);
      if (s == 0 || straight) break;
      const auto close = [&] {
        for (size_t i = 1; i <= kSamples; ++i) {
          const double t = static_cast<double>(i) / static_cast<double>(kSamples + 1);
          const double u = 1.0 - t;
          const double w0 = u * u * u;
          const double w1 = 3 * u * u * t;
          const double w2 = 3 * u * t * t;
          const double w3 = t * t * t;
          const double x = w0 * p0.X + w1 * c1.X + w2 * c2.X + w3 * p3.X;
          const double y = w0 * p0.Y + w1 * c1.Y + w2 * c2.Y + w3 * p3.Y;
          if (!section.Within(x, y, t, limit2)) return false;
        }
        return true;
      };
      if (close()) break;
      // The straight piece is what the polyline accepted; where it lies further from the chain
      // than the tolerance, the curve may stray as far.
      if (!chordMeasured) {
        chordMeasured = true;
        const double chord2 = section.Distance2((static_cast<double>(p0.X) + p3.X) / 2.0,
                                                (static_cast<double>(p0.Y) + p3.Y) / 2.0);
        if (chord2 > limit2) {
          limit2 = chord2;
          if (close()) break;
        }
      }
    }
    b[3 * k] = p0;
    b[3 * k + 1] = c1;
    b[3 * k + 2] = c2;
  }
  b[3 * m] = v[0];
  points.swap(b);
}

void RefitBezier(const TRVPointChain& chain, TRVPointArray& points, const QuillSettings& settings) {
  TRVPointArray vertices;
  RefitPolyline(chain, vertices, settings);
  try {
    FitBezierOutline(chain, vertices, points, RefitSmoothFactor(settings));
  } catch (const std::bad_alloc&) {
    TRVPointArray().swap(points);
  }
}

TRVPoint BezierControl(const TRVPoint& a, const TRVPoint& b, const TRVPoint& c, int32_t smoothPercent) {
  auto axis = [smoothPercent](int64_t av, int64_t bv, int64_t cv) {
    const int64_t t = av - ((cv - av) * smoothPercent) / 100;
    const int64_t u = (t + av) / 2;
    const int64_t v = (av + bv) / 2;
    return static_cast<int32_t>((v + u) / 2);
  };
  return {axis(a.X, b.X, c.X), axis(a.Y, b.Y, c.Y)};
}

void PolylineToBezier(TRVPointArray& points, int32_t smoothPercent) {
  if (points.size() < 3) return;
  TRVPointArray p = points;
  if (p.back() != p.front()) p.push_back(p.front());
  const size_t m = p.size() - 1;
  TRVPointArray b(3 * m + 1);
  for (size_t k = 0; k <= m; ++k)
    b[3 * k] = p[k];
  for (size_t k = 1; k < m; ++k) {
    b[3 * k - 1] = BezierControl(p[k], p[k - 1], p[k + 1], smoothPercent);
    b[3 * k + 1] = BezierControl(p[k], p[k + 1], p[k - 1], smoothPercent);
  }
  b[1] = BezierControl(p[0], p[1], p[m - 1], smoothPercent);
  b[3 * m - 1] = BezierControl(p[m], p[m - 1], p[1], smoothPercent);
  points.swap(b);
}

RefitCounts RefitAllPolylines(TR2VPolyGroup& group, const QuillSettings& settings,
                              const core::RunControl& run) {
  RefitCounts counts;
  const bool edge = settings.ProfileMode == core::TProfileMode::Edge;
  const EdgeFitParams edgeParams = MakeEdgeFitParams(settings);
  TRVPointArray scratch;
  counts.Completed = WalkPreOrderWhile(group, [&](TR2VPolyGroup& g) {
    if (run.StopRequested()) return false;
    auto& polygon = g.Polygon;
    counts.Before += static_cast<int64_t>(polygon.PolyPts.size());
    const TRVPointChain& chain = PolylineChain(polygon, static_cast<int>(settings.ProfileMode));
    if (edge) {
      // The crack outline refitted on its own, in vector units as the Edge fit leaves it.
      if (!chain.empty()) FitEdgeOutline(chain, polygon.PolyPts, scratch, edgeParams);
    } else if (!chain.empty()) {
      RefitPolyline(chain, polygon.PolyPts, settings);
    }
    counts.After += static_cast<int64_t>(polygon.PolyPts.size());
    return true;
  });
  return counts;
}

const TRVPointChain& BezierChain(const TR2VPolygonRec& polygon, int profileMode) {
  const TRVPointChain& chain = PolylineChain(polygon, profileMode);
  return chain.empty() ? polygon.EdgeChain : chain;
}

bool RefitAllBeziers(TR2VPolyGroup& group, const QuillSettings& settings, const core::RunControl& run) {
  if (settings.ProfileMode == core::TProfileMode::Edge) {
    const EdgeFitParams edgeParams = MakeEdgeFitParams(settings);
    TRVPointArray scratch;
    return WalkPreOrderWhile(group, [&](TR2VPolyGroup& g) {
      if (run.StopRequested()) return false;
      if (!g.Polygon.OuterChain.empty())
        FitEdgeOutline(g.Polygon.OuterChain, scratch, g.Polygon.BezierPts, edgeParams);
      return true;
    });
  }
  return WalkPreOrderWhile(group, [&](TR2VPolyGroup& g) {
    if (run.StopRequested()) return false;
    const TRVPointChain& chain = BezierChain(g.Polygon, static_cast<int>(settings.ProfileMode));
    if (!chain.empty()) RefitBezier(chain, g.Polygon.BezierPts, settings);
    return true;
  });
}

bool RefitAllBeziersAlongPolylines(TR2VPolyGroup& group, const QuillSettings& settings,
                                   const core::RunControl& run) {
  if (settings.ProfileMode == core::TProfileMode::Edge) return RefitAllBeziers(group, settings, run);
  const int32_t smooth = RefitSmoothFactor(settings);
  return WalkPreOrderWhile(group, [&](TR2VPolyGroup& g) {
    if (run.StopRequested()) return false;
    auto& polygon = g.Polygon;
    const TRVPointChain& chain = PolylineChain(polygon, static_cast<int>(settings.ProfileMode));
    if (chain.empty()) {
      if (!polygon.EdgeChain.empty()) RefitBezier(polygon.EdgeChain, polygon.BezierPts, settings);
      return true;
    }
    try {
      FitBezierOutline(chain, polygon.PolyPts, polygon.BezierPts, smooth);
    } catch (const std::bad_alloc&) {
      TRVPointArray().swap(polygon.BezierPts);
    }
    return true;
  });
}

}  // namespace quill::vectorize
