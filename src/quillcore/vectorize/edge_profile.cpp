#include "vectorize/edge_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "core/rounding.h"
#include "raster/luminance.h"
#include "vectorize/layering.h"

namespace quill::vectorize {
namespace {

using core::TRVPoint;
using core::TRVPointArray;
using core::TRVPointChain;

constexpr uint32_t kNone = 0xFFFFFFFFu;
// The label of every position outside the picture: larger than any region's, so boundary pieces
// along the border are always fitted from the region's side.
constexpr uint32_t kOutside = 0xFFFFFFFEu;

// Crack directions: 0 east (+x), 1 south (+y), 2 west, 3 north. Turning right on screen (y down)
// is +1.
constexpr int kStepX[4] = {1, 0, -1, 0};
constexpr int kStepY[4] = {0, 1, 0, -1};

struct Vec {
  double x = 0.0;
  double y = 0.0;
};
inline Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec operator*(Vec a, double k) {
  return {a.x * k, a.y * k};
}
inline double Cross(Vec a, Vec b) {
  return a.x * b.y - a.y * b.x;
}
inline double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
inline double Length(Vec a) {
  return std::sqrt(Dot(a, a));
}

// Darkness ranks of the 256 values: the checkerboard rule connects the darker pair.
std::array<uint16_t, 256> DarknessRanks(const raster::Palette& palette) {
  std::array<int32_t, 256> luminance{};
  for (size_t v = 0; v < luminance.size(); ++v) {
    luminance[v] = v < palette.size()
                       ? raster::Luminance1000(palette[v].Red, palette[v].Green, palette[v].Blue)
                       : std::numeric_limits<int32_t>::max();
  }
  std::array<uint16_t, 256> order{};
  std::iota(order.begin(), order.end(), uint16_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](uint16_t a, uint16_t b) { return luminance[a] < luminance[b]; });
  std::array<uint16_t, 256> rank{};
  for (size_t r = 0; r < order.size(); ++r)
    rank[order[r]] = static_cast<uint16_t>(r);
  return rank;
}

uint32_t Find(std::vector<uint32_t>& parent, uint32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}
void Unite(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
  a = Find(parent, a);
  b = Find(parent, b);
  if (a < b) {
    parent[b] = a;
  } else if (b < a) {
    parent[a] = b;
  }
}

struct Region {
  uint32_t first = 0;  // its first pixel in raster order (index y * w + x)
  uint8_t value = 0;
  uint64_t count = 0;
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  uint64_t red = 0, green = 0, blue = 0;
  uint32_t parent = kNone;  // the region whose hole it lies in; kNone: the picture
};

void AddPixel(Region& r, int32_t x, int32_t y) {
  if (r.count == 0) {
    r.left = r.right = x;
    r.top = r.bottom = y;
  } else {
    r.left = std::min(r.left, x);
    r.right = std::max(r.right, x);
    r.top = std::min(r.top, y);
    r.bottom = std::max(r.bottom, y);
  }
  ++r.count;
}

void Absorb(Region& into, const Region& from) {
  into.first = std::min(into.first, from.first);
  into.count += from.count;
  into.left = std::min(into.left, from.left);
  into.top = std::min(into.top, from.top);
  into.right = std::max(into.right, from.right);
  into.bottom = std::max(into.bottom, from.bottom);
  into.red += from.red;
  into.green += from.green;
  into.blue += from.blue;
}

// Reads the picture's colours a row at a time, whatever its format.
class ColorRows {
 public:
  explicit ColorRows(const raster::Bitmap& picture)
      : picture_(picture), row_(static_cast<size_t>(picture.Width())) {}
  const std::vector<int32_t>& Row(int32_t y) {
    const int32_t w = picture_.Width();
    const auto format = picture_.Format();
    if (format == core::PixelFormat::Bit32 || format == core::PixelFormat::Bit24) {
      const size_t bytes = format == core::PixelFormat::Bit32 ? 4 : 3;
      const uint8_t* p = picture_.ScanLine(y);
      for (int32_t x = 0; x < w; ++x, p += bytes)
        row_[static_cast<size_t>(x)] = raster::ColorValue(p[2], p[1], p[0]);
    } else {
      for (int32_t x = 0; x < w; ++x)
        row_[static_cast<size_t>(x)] = picture_.PixelColor(x, y);
    }
    return row_;
  }

 private:
  const raster::Bitmap& picture_;
  std::vector<int32_t> row_;
};

// ---- The fit -------------------------------------------------------------------------------

// One piece of a Bezier outline: a cubic (or a straight line, with the controls at its ends) from
// the previous piece's end to `end`.
struct Piece {
  Vec c1, c2, end;
};

struct FitResult {
  Vec start;                  // where the Bezier outline starts
  std::vector<Vec> vertices;  // the polygon, from the run's start; for a run its end is left out
  std::vector<Piece> pieces;  // the Bezier outline from the same start
};

// Prefix sums of the path points for least-squares lines over any stretch.
class PathSums {
 public:
  explicit PathSums(const std::vector<Vec>& p) : origin_(p.empty() ? Vec{} : p[0]) {
    sums_.resize(p.size() + 1);
    for (size_t i = 0; i < p.size(); ++i) {
      const double x = p[i].x - origin_.x;
      const double y = p[i].y - origin_.y;
      const Sum& s = sums_[i];
      sums_[i + 1] = {s.x + x, s.y + y, s.xx + x * x, s.xy + x * y, s.yy + y * y};
    }
  }
  // The line best fitting points a..b (inclusive): a point on it and its direction.
  bool Line(size_t a, size_t b, Vec& at, Vec& dir) const {
    const Sum& s0 = sums_[a];
    const Sum& s1 = sums_[b + 1];
    const double n = static_cast<double>(b + 1 - a);
    if (n < 2) return false;
    const double mx = (s1.x - s0.x) / n;
    const double my = (s1.y - s0.y) / n;
    const double cxx = (s1.xx - s0.xx) / n - mx * mx;
    const double cxy = (s1.xy - s0.xy) / n - mx * my;
    const double cyy = (s1.yy - s0.yy) / n - my * my;
    // The principal axis of the scatter.
    const double angle = 0.5 * std::atan2(2.0 * cxy, cxx - cyy);
    at = {mx + origin_.x, my + origin_.y};
    dir = {std::cos(angle), std::sin(angle)};
    return cxx + cyy > 0.0;
  }

 private:
  struct Sum {
    double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
  };
  Vec origin_;
  std::vector<Sum> sums_;
};

double TurnDegrees(Vec a, Vec b, Vec c) {
  const Vec u = b - a;
  const Vec v = c - b;
  const double lu = Length(u);
  const double lv = Length(v);
  if (lu == 0.0 || lv == 0.0) return 0.0;
  const double cosine = std::clamp(Dot(u, v) / (lu * lv), -1.0, 1.0);
  return std::acos(cosine) * 180.0 / 3.14159265358979323846;
}

double SegmentDistance(Vec p, Vec a, Vec b) {
  const Vec d = b - a;
  const double len2 = Dot(d, d);
  double t = len2 > 0 ? Dot(p - a, d) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return Length(p - (a + d * t));
}

int StepDirection(Vec a, Vec b) {
  if (b.x > a.x) return 0;
  if (b.y > a.y) return 1;
  if (b.x < a.x) return 2;
  return 3;
}

// The fit of one path of lattice points with unit steps, p[0] .. p[n]. An open path keeps both
// ends where they are (they are junctions, shared with other outlines); a closed one
// (p[n] == p[0]) is fitted all round.
class PathFitter {
 public:
  PathFitter(const EdgeFitParams& params) : params_(params) {}

  FitResult Fit(const std::vector<Vec>& p, bool closed) {
    FitResult result;
    const size_t n = p.size() - 1;
    // The corners of the path: straight stretches between them need not be looked at, the
    // distance of their points from any line lies between their ends'.
    turns_.clear();
    turns_.push_back(0);
    for (size_t i = 1; i < n; ++i) {
      if (StepDirection(p[i - 1], p[i]) != StepDirection(p[i], p[i + 1])) turns_.push_back(i);
    }
    turns_.push_back(n);
    std::vector<size_t> poly = OptimalPolygon(p);
    // A closed outline needs three vertices; a tiny region keeps its corners.
    if (closed && poly.size() < 4) poly = turns_;
    std::vector<Vec> w = AdjustVertices(p, poly, closed);
    JoinStraight(p, poly, w, closed);
    if (closed) {
      poly.pop_back();
      w.pop_back();
    }
    BuildPieces(w, closed, result);
    if (!closed) w.pop_back();
    result.vertices = std::move(w);
    return result;
  }

 private:
  // The fewest vertices (indices into p, first and last included) such that every piece keeps the
  // corners between its ends within the tolerance of it and does not turn all four ways.
  std::vector<size_t> OptimalPolygon(const std::vector<Vec>& p) {
    const size_t t = turns_.size();
    const double tol = params_.Tolerance;
    constexpr size_t kReach = 400;
    best_.assign(t, std::numeric_limits<uint32_t>::max());
    from_.assign(t, 0);
    best_[0] = 0;
    for (size_t a = 0; a + 1 < t; ++a) {
      if (best_[a] == std::numeric_limits<uint32_t>::max()) continue;
      const Vec origin = p[turns_[a]];
      bool wedge = false;
      Vec lo{}, hi{};
      double farthest = 0.0;
      unsigned directions = 0;
      for (size_t b = a + 1; b < t && b <= a + kReach; ++b) {
        directions |= 1u << StepDirection(p[turns_[b - 1]], p[turns_[b - 1] + 1]);
        if (directions == 0xFu) break;
        const Vec d = p[turns_[b]] - origin;
        const double r = Length(d);
        // A path that comes back towards its start is no straight piece.
        if (r < farthest - tol) break;
        if (!wedge || (Cross(lo, d) >= 0.0 && Cross(d, hi) >= 0.0)) {
          if (best_[a] + 1 < best_[b]) {
            best_[b] = best_[a] + 1;
            from_[b] = a;
          }
        }
        if (r > tol) {
          const double s = tol / r;
          const double c = std::sqrt(1.0 - s * s);
          const Vec h{d.x * c - d.y * s, d.x * s + d.y * c};
          const Vec l{d.x * c + d.y * s, -d.x * s + d.y * c};
          if (!wedge) {
            lo = l;
            hi = h;
            wedge = true;
          } else {
            if (Cross(lo, l) > 0.0) lo = l;
            if (Cross(h, hi) > 0.0) hi = h;
            if (Cross(lo, hi) < 0.0) break;
          }
        }
        farthest = std::max(farthest, r);
      }
    }
    std::vector<size_t> poly;
    for (size_t k = t - 1;; k = from_[k]) {
      poly.push_back(turns_[k]);
      if (k == 0) break;
    }
    std::reverse(poly.begin(), poly.end());
    return poly;
  }

  // Each free vertex moves to where the least-squares lines of the boundary on its two sides
  // meet, within half a pixel of its corner; where they do not meet there, to the average of its
  // projections onto them.
  std::vector<Vec> AdjustVertices(const std::vector<Vec>& p, const std::vector<size_t>& poly, bool closed) {
    const size_t m = poly.size();  // poly.back() == n
    std::vector<Vec> w(m);
    for (size_t i = 0; i < m; ++i)
      w[i] = p[poly[i]];
    if (m < 3) return w;
    // A closed path is seen twice over, so the pieces on both sides of its start are stretches too.
    const size_t n = p.size() - 1;
    if (closed) {
      ext_.assign(p.begin(), p.end());
      ext_.insert(ext_.end(), p.begin() + 1, p.end());
    }
    const std::vector<Vec>& q = closed ? ext_ : p;
    const PathSums sums(q);
    const auto adjust = [&](size_t before, size_t at, size_t after) -> Vec {
      const Vec corner = q[at];
      Vec a1{}, d1{}, a2{}, d2{};
      const bool ok1 = sums.Line(before, at, a1, d1);
      const bool ok2 = sums.Line(at, after, a2, d2);
      if (!ok1 || !ok2) return corner;
      const double det = Cross(d1, d2);
      Vec best = corner;
      bool found = false;
      if (std::fabs(det) > 1e-3) {
        const double s = Cross(a2 - a1, d2) / det;
        const Vec x = a1 + d1 * s;
        if (std::fabs(x.x - corner.x) <= 0.5 && std::fabs(x.y - corner.y) <= 0.5) {
          best = x;
          found = true;
        }
      }
      if (!found) {
        const Vec p1 = a1 + d1 * Dot(corner - a1, d1);
        const Vec p2 = a2 + d2 * Dot(corner - a2, d2);
        best = (p1 + p2) * 0.5;
        best.x = std::clamp(best.x, corner.x - 0.5, corner.x + 0.5);
        best.y = std::clamp(best.y, corner.y - 0.5, corner.y + 0.5);
      }
      return best;
    };
    for (size_t i = 1; i + 1 < m; ++i)
      w[i] = adjust(poly[i - 1], poly[i], poly[i + 1]);
    if (closed) {
      // The start seen from the second round: the piece before it ends at n, the one after it
      // starts there.
      w[0] = adjust(poly[m - 2], n, n + poly[1]);
      w[m - 1] = w[0];
    }
    return w;
  }

  // Vertices turning less than the join angle go where the piece replacing their two still keeps
  // the corners between within the tolerance.
  void JoinStraight(const std::vector<Vec>& p, std::vector<size_t>& poly, std::vector<Vec>& w, bool closed) {
    if (params_.JoinDegrees <= 0.0) return;
    size_t i = 1;
    while (i + 1 < w.size()) {
      if ((closed && w.size() <= 4) || TurnDegrees(w[i - 1], w[i], w[i + 1]) >= params_.JoinDegrees) {
        ++i;
        continue;
      }
      bool within = true;
      for (size_t k = poly[i - 1] + 1; k < poly[i + 1] && within; ++k)
        within = SegmentDistance(p[k], w[i - 1], w[i + 1]) <= params_.Tolerance;
      if (within) {
        poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(i));
        w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  // Corners keep their point, smooth vertices become a cubic between the midpoints of their
  // pieces. w: the vertices (a closed polygon without its repeated start).
  void BuildPieces(const std::vector<Vec>& w, bool closed, FitResult& out) const {
    const size_t m = w.size();
    std::vector<uint8_t> corner(m, 1);
    for (size_t i = 0; i < m; ++i) {
      if (!closed && (i == 0 || i + 1 == m)) continue;
      corner[i] = TurnDegrees(w[(i + m - 1) % m], w[i], w[(i + 1) % m]) > params_.CornerDegrees ? 1 : 0;
    }
    const double reach = params_.ControlReach;
    // Where the outline starts: a corner, or for a smooth closed polygon the middle of its first
    // piece.
    size_t first = 0;
    if (closed) {
      first = m;
      for (size_t i = 0; i < m; ++i) {
        if (corner[i]) {
          first = i;
          break;
        }
      }
    }
    Vec current = first < m ? w[first] : (w[0] + w[1]) * 0.5;
    const size_t count = (closed || first == m) ? m : m - 1;  // vertices visited after the start
    out.start = current;
    const auto lineTo = [&](Vec to) {
      out.pieces.push_back({current, to, to});
      current = to;
    };
    for (size_t k = 0, at = (first < m ? first : 0) + 1; k < count; ++k, ++at) {
      const size_t i = at % m;
      if (corner[i]) {
        lineTo(w[i]);
        continue;
      }
      const Vec before = (w[(i + m - 1) % m] + w[i]) * 0.5;
      const Vec after = (w[i] + w[(i + 1) % m]) * 0.5;
      if (before.x != current.x || before.y != current.y) lineTo(before);
      out.pieces.push_back({before + (w[i] - before) * reach, after + (w[i] - after) * reach, after});
      current = after;
    }
  }

  const EdgeFitParams& params_;
  std::vector<size_t> turns_;
  std::vector<uint32_t> best_;
  std::vector<size_t> from_;
  std::vector<Vec> ext_;
};

// ---- Regions and their outlines ------------------------------------------------------------

// The labelled picture: one region number per pixel.
class RegionMap {
 public:
  RegionMap(const raster::Bitmap& image) : image_(image), w_(image.Width()), h_(image.Height()) {}

  int32_t Width() const { return w_; }
  int32_t Height() const { return h_; }
  uint32_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return kOutside;
    return label_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
  }
  uint8_t Value(int32_t x, int32_t y) const { return image_.ScanLine(y)[x]; }
  std::vector<uint32_t>& Labels() { return label_; }
  std::vector<Region>& Regions() { return regions_; }
  const std::vector<Region>& Regions() const { return regions_; }

  // Connected regions as the contour tracer finds them. False when stopped.
  bool Label(const std::array<uint16_t, 256>& rank, ColorRows& colors, const core::RunControl& run) {
    const size_t w = static_cast<size_t>(w_);
    label_.assign(w * static_cast<size_t>(h_), 0);
    std::vector<uint32_t> parent;
    for (int32_t y = 0; y < h_; ++y) {
      if (run.StopRequested()) return false;
      const uint8_t* row = image_.ScanLine(y);
      const uint8_t* up = y > 0 ? image_.ScanLine(y - 1) : nullptr;
      uint32_t* lab = label_.data() + static_cast<size_t>(y) * w;
      const uint32_t* labUp = y > 0 ? lab - w : nullptr;
      for (int32_t x = 0; x < w_; ++x) {
        const uint8_t v = row[x];
        uint32_t l = kNone;
        const auto join = [&](uint32_t other) {
          if (l == kNone) {
            l = other;
          } else if (l != other) {
            Unite(parent, l, other);
          }
        };
        if (x > 0 && row[x - 1] == v) join(lab[x - 1]);
        if (up != nullptr) {
          if (up[x] == v) join(labUp[x]);
          // Diagonal neighbours join unless the other pair of their 2 x 2 block is one darker value.
          if (x > 0 && up[x - 1] == v && up[x] != v && row[x - 1] != v &&
              !(up[x] == row[x - 1] && rank[up[x]] < rank[v])) {
            join(labUp[x - 1]);
          }
          if (x + 1 < w_ && up[x + 1] == v && up[x] != v && row[x + 1] != v &&
              !(up[x] == row[x + 1] && rank[up[x]] < rank[v])) {
            join(labUp[x + 1]);
          }
        }
        if (l == kNone) {
          l = static_cast<uint32_t>(parent.size());
          parent.push_back(l);
        }
        lab[x] = l;
      }
    }
    // Numbered in raster order of their first pixels; sizes, boxes and colour sums on the way.
    std::vector<uint32_t> number(parent.size(), kNone);
    regions_.clear();
    for (int32_t y = 0; y < h_; ++y) {
      if (run.StopRequested()) return false;
      uint32_t* lab = label_.data() + static_cast<size_t>(y) * w;
      const uint8_t* row = image_.ScanLine(y);
      const std::vector<int32_t>& color = colors.Row(y);
      for (int32_t x = 0; x < w_; ++x) {
        const uint32_t root = Find(parent, lab[x]);
        uint32_t& id = number[root];
        if (id == kNone) {
          id = static_cast<uint32_t>(regions_.size());
          Region r;
          r.first = static_cast<uint32_t>(static_cast<size_t>(y) * w + static_cast<size_t>(x));
          r.value = row[x];
          regions_.push_back(r);
        }
        lab[x] = id;
        Region& r = regions_[id];
        AddPixel(r, x, y);
        const int32_t c = color[static_cast<size_t>(x)];
        r.red += raster::RedOf(c);
        r.green += raster::GreenOf(c);
        r.blue += raster::BlueOf(c);
      }
    }
    return true;
  }

  // Regions whose box is at most `width` pixels each way go into the neighbour they share the
  // longest boundary with, the smallest first. The regions are numbered again afterwards.
  void MergeSpecks(int32_t width) {
    const uint32_t n = static_cast<uint32_t>(regions_.size());
    if (n < 2) return;
    const auto small = [&](const Region& r) { return r.right - r.left < width && r.bottom - r.top < width; };
    std::vector<uint32_t> specks;
    for (uint32_t i = 0; i < n; ++i) {
      if (small(regions_[i])) specks.push_back(i);
    }
    if (specks.empty()) return;
    std::stable_sort(specks.begin(), specks.end(),
                     [&](uint32_t a, uint32_t b) { return regions_[a].count < regions_[b].count; });
    std::vector<uint32_t> into(n);
    std::iota(into.begin(), into.end(), 0u);
    std::vector<std::pair<uint32_t, uint32_t>> shared;  // neighbour, boundary length
    const size_t w = static_cast<size_t>(w_);
    for (const uint32_t s : specks) {
      const Region& r = regions_[s];
      if (!small(r)) continue;  // grown by specks merged into it
      shared.clear();
      for (int32_t y = r.top; y <= r.bottom; ++y) {
        for (int32_t x = r.left; x <= r.right; ++x) {
          const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
          if (Find(into, label_[i]) != s) continue;
          const auto count = [&](int32_t nx, int32_t ny) {
            if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) return;
            const uint32_t o = Find(into, label_[static_cast<size_t>(ny) * w + static_cast<size_t>(nx)]);
            if (o == s) return;
            for (auto& e : shared) {
              if (e.first == o) {
                ++e.second;
                return;
              }
            }
            shared.emplace_back(o, 1u);
          };
          count(x - 1, y);
          count(x + 1, y);
          count(x, y - 1);
          count(x, y + 1);
        }
      }
      if (shared.empty()) continue;  // the whole picture
      auto target = shared.front();
      for (const auto& e : shared) {
        if (e.second > target.second || (e.second == target.second && e.first < target.first)) target = e;
      }
      into[s] = target.first;
      Absorb(regions_[target.first], regions_[s]);
    }
    // Renumber in raster order of first pixels, as the tracing order wants.
    std::vector<uint32_t> number(n, kNone);
    std::vector<Region> kept;
    for (size_t i = 0; i < label_.size(); ++i) {
      const uint32_t root = Find(into, label_[i]);
      uint32_t& id = number[root];
      if (id == kNone) {
        id = static_cast<uint32_t>(kept.size());
        kept.push_back(regions_[root]);
        kept.back().first = static_cast<uint32_t>(i);
      }
      label_[i] = id;
    }
    regions_.swap(kept);
  }

  // At a vertex whose diagonal pixels a (one pair) belong to one region and the other pair's
  // pixels b1, b2 to regions that are not it: whether region a's outline passes through the
  // vertex. Decided from the vertex alone, so every outline meeting there agrees. (ax1, ay1),
  // (ax2, ay2): the pair; (bx1, by1), (bx2, by2): the other pair.
  bool PairPasses(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2, int32_t bx1, int32_t by1, int32_t bx2,
                  int32_t by2, const std::array<uint16_t, 256>& rank) const {
    const uint32_t la = At(ax1, ay1);
    const uint32_t lb = At(bx1, by1);
    if (lb != At(bx2, by2)) return true;  // the other pair is not one region
    // Both pairs are one region each: the pair that the values connect (the darker), else the
    // lower number.
    const uint8_t a1 = Value(ax1, ay1), a2 = Value(ax2, ay2), b1 = Value(bx1, by1), b2 = Value(bx2, by2);
    const bool aJoined = a1 == a2 && !(b1 == b2 && rank[b1] < rank[a1]);
    const bool bJoined = b1 == b2 && !(a1 == a2 && rank[a1] < rank[b1]);
    if (aJoined != bJoined) return aJoined;
    return la < lb;
  }

  // A vertex where three regions (the outside counting as one) meet, or two touch diagonally:
  // the boundary pieces between such vertices are fitted on their own.
  bool IsJunction(int32_t cx, int32_t cy) const {
    const uint32_t tl = At(cx - 1, cy - 1), tr = At(cx, cy - 1), bl = At(cx - 1, cy), br = At(cx, cy);
    if (tl == br && tr == bl && tl != tr) return true;
    uint32_t distinct[4];
    int count = 0;
    for (const uint32_t l : {tl, tr, bl, br}) {
      bool seen = false;
      for (int k = 0; k < count; ++k)
        seen = seen || distinct[k] == l;
      if (!seen) distinct[count++] = l;
    }
    return count >= 3;
  }

 private:
  const raster::Bitmap& image_;
  int32_t w_;
  int32_t h_;
  std::vector<uint32_t> label_;
  std::vector<Region> regions_;
};

// The outer outline of one region, walked with the region on the right (clockwise on screen)
// from the top-left corner of its first pixel, and the region across every crack.
struct Outline {
  std::vector<TRVPoint> corners;  // corner i; crack i runs from corner i to corner i + 1 (cyclic)
  std::vector<uint32_t> across;   // the region on the other side of crack i
  std::vector<uint8_t> junction;  // corner i is a junction
};

void WalkOutline(const RegionMap& map, uint32_t region, const std::array<uint16_t, 256>& rank,
                 std::vector<uint8_t>& westCracks, Outline& out) {
  out.corners.clear();
  out.across.clear();
  out.junction.clear();
  const int32_t w = map.Width();
  const Region& r = map.Regions()[region];
  const int32_t sx = static_cast<int32_t>(r.first % static_cast<uint32_t>(w));
  const int32_t sy = static_cast<int32_t>(r.first / static_cast<uint32_t>(w));
  int32_t cx = sx;
  int32_t cy = sy;
  int d = 0;
  const auto in = [&](int32_t x, int32_t y) { return map.At(x, y) == region; };
  // A region's outline has at most four cracks per pixel; the guard only stops a walk that
  // could not end.
  uint64_t budget = 4 * r.count + 8;
  do {
    out.corners.push_back({cx, cy});
    out.junction.push_back(map.IsJunction(cx, cy) ? 1 : 0);
    // The pixel on the left of the crack about to be walked.
    int32_t lx, ly;
    switch (d) {
      case 0:
        lx = cx, ly = cy - 1;
        break;
      case 1:
        lx = cx, ly = cy;
        break;
      case 2:
        lx = cx - 1, ly = cy;
        westCracks[static_cast<size_t>(cy) * static_cast<size_t>(w) + static_cast<size_t>(cx - 1)] = 1;
        break;
      default:
        lx = cx - 1, ly = cy - 1;
        break;
    }
    out.across.push_back(map.At(lx, ly));
    cx += kStepX[d];
    cy += kStepY[d];
    // The two pixels ahead, on the left and on the right, and the one behind on the left.
    int32_t alx, aly, arx, ary, blx, bly, brx, bry;
    switch (d) {
      case 0:  // east: ahead TR (left) and BR (right); behind TL (left), BL (right)
        alx = cx, aly = cy - 1, arx = cx, ary = cy, blx = cx - 1, bly = cy - 1, brx = cx - 1, bry = cy;
        break;
      case 1:  // south: ahead BR (left), BL (right); behind TR (left), TL (right)
        alx = cx, aly = cy, arx = cx - 1, ary = cy, blx = cx, bly = cy - 1, brx = cx - 1, bry = cy - 1;
        break;
      case 2:  // west: ahead BL (left), TL (right); behind BR (left), TR (right)
        alx = cx - 1, aly = cy, arx = cx - 1, ary = cy - 1, blx = cx, bly = cy, brx = cx, bry = cy - 1;
        break;
      default:  // north: ahead TL (left), TR (right); behind BL (left), BR (right)
        alx = cx - 1, aly = cy - 1, arx = cx, ary = cy - 1, blx = cx - 1, bly = cy, brx = cx, bry = cy;
        break;
    }
    const bool aheadLeft = in(alx, aly);
    const bool aheadRight = in(arx, ary);
    if (aheadRight) {
      d = aheadLeft ? (d + 3) & 3 : d;
    } else if (!aheadLeft) {
      d = (d + 1) & 3;
    } else {
      // The region touches itself diagonally here.
      d = map.PairPasses(brx, bry, alx, aly, arx, ary, blx, bly, rank) ? (d + 3) & 3 : (d + 1) & 3;
    }
  } while ((cx != sx || cy != sy) && --budget > 0);
}

// Pixel corners to the vector units of the other profiles (pixel centres on whole pixels).
TRVPoint ToVector(Vec v, double res) {
  return {core::RoundHalfEven((v.x - 0.5) * res), core::RoundHalfEven((v.y - 0.5) * res)};
}

// Fits an outline: the stretches between junctions one by one, each in the direction in which
// the lower-numbered of its two regions walks it, so both get the same points.
void FitOutline(const Outline& o, uint32_t region, PathFitter& fitter, const EdgeFitParams& params,
                TRVPointArray& polyline, TRVPointArray& bezier) {
  const size_t n = o.corners.size();
  polyline.clear();
  bezier.clear();
  const double res = params.VectorResolution;
  std::vector<Vec> path;
  const auto corner = [&](size_t i) {
    const TRVPoint& c = o.corners[i % n];
    return Vec{static_cast<double>(c.X), static_cast<double>(c.Y)};
  };
  size_t start = n;
  for (size_t i = 0; i < n; ++i) {
    if (o.junction[i]) {
      start = i;
      break;
    }
  }
  const auto emit = [&](const FitResult& f, bool first) {
    if (first) bezier.push_back(ToVector(f.start, res));
    for (const Vec& v : f.vertices)
      polyline.push_back(ToVector(v, res));
    for (const Piece& p : f.pieces) {
      bezier.push_back(ToVector(p.c1, res));
      bezier.push_back(ToVector(p.c2, res));
      bezier.push_back(ToVector(p.end, res));
    }
  };
  if (start == n) {
    path.clear();
    for (size_t i = 0; i <= n; ++i)
      path.push_back(corner(i));
    emit(fitter.Fit(path, true), true);
    return;
  }
  bool first = true;
  for (size_t i = start; i < start + n;) {
    size_t j = i + 1;
    while (!o.junction[j % n])
      ++j;
    const bool reversed = o.across[i % n] < region;
    path.clear();
    if (!reversed) {
      for (size_t k = i; k <= j; ++k)
        path.push_back(corner(k));
      emit(fitter.Fit(path, false), first);
    } else {
      for (size_t k = j + 1; k-- > i;)
        path.push_back(corner(k));
      FitResult f = fitter.Fit(path, false);
      // The same stretch walked the other way: vertices and pieces back to front.
      FitResult back;
      back.start = corner(i);
      back.vertices.push_back(corner(i));
      for (size_t k = f.vertices.size(); k-- > 1;)
        back.vertices.push_back(f.vertices[k]);
      for (size_t k = f.pieces.size(); k-- > 0;) {
        const Vec end = k > 0 ? f.pieces[k - 1].end : f.start;
        back.pieces.push_back({f.pieces[k].c2, f.pieces[k].c1, end});
      }
      emit(back, first);
    }
    first = false;
    i = j;
  }
}

}  // namespace

EdgeFitParams MakeEdgeFitParams(const core::QuillSettings& s) {
  EdgeFitParams p;
  p.Tolerance = 0.6 + 0.25 * static_cast<double>(std::max(1, s.VecTolerance % 31));
  p.JoinDegrees = static_cast<double>(s.DegTolerance % 91);
  const int32_t smooth = s.bzSmoothFactor % 151;
  p.CornerDegrees = 0.8 * static_cast<double>(std::max(0, smooth));
  p.ControlReach = std::clamp(static_cast<double>(smooth) / 62.5, 0.0, 4.0 / 3.0);
  p.VectorResolution = std::max(1, s.VectorResolution);
  return p;
}

void FitEdgeOutline(const TRVPointChain& outline, TRVPointArray& polyline, TRVPointArray& bezier,
                    const EdgeFitParams& params) {
  polyline.clear();
  bezier.clear();
  if (outline.size() < 4) return;
  Outline o;
  o.corners.assign(outline.begin(), outline.end());
  o.across.assign(outline.size(), kOutside);
  o.junction.assign(outline.size(), 0);
  PathFitter fitter(params);
  FitOutline(o, 0, fitter, params, polyline, bezier);
}

int32_t TraceEdgeRegions(const raster::Bitmap& image, const raster::Bitmap& colors, core::TR2VPolyGroup& root,
                         const EdgeTraceOptions& options, const core::RunControl& run,
                         core::RunResult* outcome) {
  if (outcome != nullptr) *outcome = core::RunResult::Done();
  core::ClearPolyGroup(root);
  if (image.Empty() || image.Format() != core::PixelFormat::Bit8) return 0;
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  root.Polygon.PxlLeft = 0;
  root.Polygon.PxlTop = 0;
  root.Polygon.PxlRight = w - 1;
  root.Polygon.PxlBottom = h - 1;
  const auto end = [&](core::RunResult why) {
    core::ClearPolyGroup(root);
    if (outcome != nullptr) *outcome = std::move(why);
    return 0;
  };
  if (colors.Width() != w || colors.Height() != h)
    return end(core::RunResult::Failed("the colour picture does not match the traced image"));
  try {
    const auto rank = DarknessRanks(image.Colors());
    RegionMap map(image);
    ColorRows colorRows(colors);
    if (!map.Label(rank, colorRows, run)) return end(core::RunResult::Stopped());
    if (options.SpeckWidth > 0) map.MergeSpecks(options.SpeckWidth);
    std::vector<Region>& regions = map.Regions();
    const uint32_t count = static_cast<uint32_t>(regions.size());
    const int transparent = options.ApplyTransparentColor ? image.ScanLine(0)[0] : -1;

    // Outlines, parents and fits, region by region in raster order of their first pixels: the
    // region above a first pixel was walked before, and whether that crack lay on its outer
    // outline says whether the new region lies in its hole or beside it.
    std::vector<uint8_t> westCracks(static_cast<size_t>(w) * (static_cast<size_t>(h) + 1), 0);
    std::vector<core::PolyGroupPtr> groups(count);
    Outline outline;
    PathFitter fitter(options.Fit);
    for (uint32_t id = 0; id < count; ++id) {
      if ((id & 0xFF) == 0) {
        if (run.StopRequested()) return end(core::RunResult::Stopped());
        run.Report(core::Stage::Tracing, id, count);
      }
      Region& r = regions[id];
      const int32_t sx = static_cast<int32_t>(r.first % static_cast<uint32_t>(w));
      const int32_t sy = static_cast<int32_t>(r.first / static_cast<uint32_t>(w));
      if (sy > 0) {
        const uint32_t above = map.At(sx, sy - 1);
        r.parent = westCracks[r.first] ? regions[above].parent : above;
      }
      WalkOutline(map, id, rank, westCracks, outline);
      if (static_cast<int>(r.value) == transparent) continue;
      auto group = core::NewPolyGroup(sx, sy, 0);
      auto& polygon = group->Polygon;
      const double n = static_cast<double>(r.count);
      polygon.Color =
          raster::ColorValue(static_cast<uint8_t>(core::RoundHalfEven(static_cast<double>(r.red) / n)),
                             static_cast<uint8_t>(core::RoundHalfEven(static_cast<double>(r.green) / n)),
                             static_cast<uint8_t>(core::RoundHalfEven(static_cast<double>(r.blue) / n)));
      polygon.OuterChain.assign(outline.corners.begin(), outline.corners.end());
      FitOutline(outline, id, fitter, options.Fit, polygon.PolyPts, polygon.BezierPts);
      polygon.PxlLeft = r.left;
      polygon.PxlTop = r.top;
      polygon.PxlRight = r.right;
      polygon.PxlBottom = r.bottom;
      polygon.PxlArea = static_cast<double>(r.right - r.left) * static_cast<double>(r.bottom - r.top);
      groups[id] = std::move(group);
    }
    westCracks = {};

    // The nearest written region around each one (transparent ones are passed over).
    std::vector<uint8_t> isWritten(count, 0);
    for (uint32_t id = 0; id < count; ++id)
      isWritten[id] = groups[id] ? 1 : 0;
    const auto writtenParent = [&](uint32_t id) {
      uint32_t p = regions[id].parent;
      while (p != kNone && !isWritten[p])
        p = regions[p].parent;
      return p;
    };
    // The frame: the largest outer region is drawn as the whole picture under all others, so
    // the seams between outer regions show its colour rather than the background.
    uint32_t frame = kNone;
    if (!options.ApplyTransparentColor) {
      for (uint32_t id = 0; id < count; ++id) {
        if (groups[id] && writtenParent(id) == kNone &&
            (frame == kNone || regions[id].count > regions[frame].count))
          frame = id;
      }
      if (frame != kNone) {
        auto& polygon = groups[frame]->Polygon;
        TRVPointChain rect;
        for (int32_t x = 0; x < w; ++x)
          rect.push_back({x, 0});
        for (int32_t y = 0; y < h; ++y)
          rect.push_back({w, y});
        for (int32_t x = w; x > 0; --x)
          rect.push_back({x, h});
        for (int32_t y = h; y > 0; --y)
          rect.push_back({0, y});
        polygon.OuterChain = std::move(rect);
        const double res = options.Fit.VectorResolution;
        const Vec corners[4] = {{0, 0},
                                {static_cast<double>(w), 0},
                                {static_cast<double>(w), static_cast<double>(h)},
                                {0, static_cast<double>(h)}};
        polygon.PolyPts.clear();
        polygon.BezierPts.clear();
        for (const Vec& c : corners)
          polygon.PolyPts.push_back(ToVector(c, res));
        polygon.BezierPts.push_back(polygon.PolyPts[0]);
        for (int k = 1; k <= 4; ++k) {
          const TRVPoint& c = polygon.PolyPts[static_cast<size_t>(k % 4)];
          polygon.BezierPts.insert(polygon.BezierPts.end(), {polygon.BezierPts.back(), c, c});
        }
        polygon.PxlLeft = 0;
        polygon.PxlTop = 0;
        polygon.PxlRight = w - 1;
        polygon.PxlBottom = h - 1;
        polygon.PxlArea = static_cast<double>(w - 1) * static_cast<double>(h - 1);
      }
    }

    // Groups keep their addresses when their owners move, so a child found later still reaches
    // its parent; a parent always comes before its children (its first pixel does).
    std::vector<core::TR2VPolyGroup*> at(count, nullptr);
    for (uint32_t id = 0; id < count; ++id)
      at[id] = groups[id].get();
    int32_t written = 0;
    for (uint32_t id = 0; id < count; ++id) {
      if (!groups[id]) continue;
      auto& polygon = groups[id]->Polygon;
      if (!polygon.PolyPts.empty()) {
        core::TRect box{polygon.PolyPts[0].X, polygon.PolyPts[0].Y, polygon.PolyPts[0].X,
                        polygon.PolyPts[0].Y};
        for (const auto& p : polygon.PolyPts) {
          box.Left = std::min(box.Left, p.X);
          box.Top = std::min(box.Top, p.Y);
          box.Right = std::max(box.Right, p.X);
          box.Bottom = std::max(box.Bottom, p.Y);
        }
        polygon.VecLeft = box.Left;
        polygon.VecTop = box.Top;
        polygon.VecRight = box.Right;
        polygon.VecBottom = box.Bottom;
      }
      ++written;
      uint32_t p = writtenParent(id);
      if (p == kNone && id != frame) p = frame;
      auto& list = (options.Nest && p != kNone) ? at[p]->Children : root.Children;
      list.push_back(std::move(groups[id]));
    }
    if (!options.Nest) SortByAreaDescending(root.Children);
    return written;
  } catch (const std::bad_alloc&) {
    return end(core::RunResult::Failed("not enough memory to trace a " + std::to_string(w) + " x " +
                                       std::to_string(h) + " image"));
  } catch (const std::exception& e) {
    return end(core::RunResult::Failed(std::string("tracing failed: ") + e.what()));
  }
}

}  // namespace quill::vectorize
