#include "vectorize/refit.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "geometry/geometry.h"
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

const TRVPointChain& PolylineChain(const TR2VPolygonRec& polygon, int profileMode) {
  return profileMode != 0 ? polygon.OuterChain : polygon.EdgeChain;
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

void RefitBezier(const TRVPointChain& chain, TRVPointArray& points, const QuillSettings& settings) {
  RefitPolyline(chain, points, settings);
  try {
    PolylineToBezier(points, RefitSmoothFactor(settings));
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

RefitCounts RefitAllPolylines(TR2VPolyGroup& group, const QuillSettings& settings, const core::RunControl& run) {
  RefitCounts counts;
  counts.Completed = WalkPreOrderWhile(group, [&](TR2VPolyGroup& g) {
    if (run.StopRequested()) return false;
    auto& polygon = g.Polygon;
    counts.Before += static_cast<int64_t>(polygon.PolyPts.size());
    const TRVPointChain& chain = PolylineChain(polygon, static_cast<int>(settings.ProfileMode));
    if (!chain.empty()) RefitPolyline(chain, polygon.PolyPts, settings);
    counts.After += static_cast<int64_t>(polygon.PolyPts.size());
    return true;
  });
  return counts;
}

bool RefitAllBeziers(TR2VPolyGroup& group, const QuillSettings& settings, const core::RunControl& run) {
  return WalkPreOrderWhile(group, [&](TR2VPolyGroup& g) {
    if (run.StopRequested()) return false;
    if (!g.Polygon.EdgeChain.empty()) RefitBezier(g.Polygon.EdgeChain, g.Polygon.BezierPts, settings);
    return true;
  });
}

}  // namespace quill::vectorize
