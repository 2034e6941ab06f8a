#include "vectorize/trace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "raster/luminance.h"

namespace quill::vectorize {
namespace {

using core::TRVPointChain;

// Offsets of the eight neighbours by direction code; index 0 is unused.
constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};

// Direction code from (x0, y0) to (x1, y1) by the signs of the differences alone.
inline int SignDirection(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x1 == x0) return y1 < y0 ? 3 : (y1 > y0 ? 7 : 0);
  if (x1 > x0) return y1 == y0 ? 1 : (y1 < y0 ? 2 : 8);
  return y1 == y0 ? 5 : (y1 < y0 ? 4 : 6);
}

// Pixel readers. They see the image through its first row and the row stride; they are only
// asked for positions inside the image.
struct Reader1 {
  const uint8_t* base;
  size_t stride;
  int Value(int32_t x, int32_t y) const {
    return (base[static_cast<size_t>(y) * stride + static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
  }
};
struct Reader4 {
  const uint8_t* base;
  size_t stride;
  int Value(int32_t x, int32_t y) const {
    const uint8_t b = base[static_cast<size_t>(y) * stride + static_cast<size_t>(x >> 1)];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
  }
};
struct Reader8 {
  const uint8_t* base;
  size_t stride;
  int Value(int32_t x, int32_t y) const {
    return base[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
  }
};

// Where two regions cross at a 2 x 2 checkerboard (a b over b a), 8-connectivity would let both
// pass through the crossing: the inside of a one-pixel diagonal outline would leak into the
// ground around it and the outline's shape would be traced as a solid disc. Only the darker pair
// connects (lower luminance, then lower value), so dark lines on a light ground stay unbroken and
// what they enclose stays enclosed. The lighter pair's diagonal step is cut.

// rank[v] < rank[u] when value v is the darker one. Values beyond the palette count as lighter
// than every palette colour.
using DarknessRanks = std::array<uint16_t, 256>;

DarknessRanks RanksOf(const raster::Palette& palette) {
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
  DarknessRanks rank{};
  for (size_t r = 0; r < order.size(); ++r)
    rank[order[r]] = static_cast<uint16_t>(r);
  return rank;
}

// The 2 x 2 block a diagonal step from (x, y) in direction k (2, 4, 6 or 8) crosses, by its
// top-left pixel, and whether the step runs along the block's rising diagonal (top-right to
// bottom-left) rather than its falling one.
struct DiagonalBlock {
  int32_t x;
  int32_t y;
  bool rising;
};
inline DiagonalBlock BlockOfStep(int32_t x, int32_t y, int k) {
  return {(k == 2 || k == 8) ? x : x - 1, (k == 2 || k == 4) ? y - 1 : y, k == 2 || k == 6};
}

// Cut(x, y, k, t): whether the diagonal step in direction k from (x, y), a pixel of value t,
// crosses a checkerboard in which the pair of value t is the lighter one.

// Decides each crossing from the pixels themselves, for the region tracer, whose image does not
// change while it walks.
template <typename Reader>
struct LiveCuts {
  Reader reader;
  const DarknessRanks* rank;
  bool Cut(int32_t x, int32_t y, int k, int t) const {
    const int a = reader.Value(x + kDx[k], y);
    return a != t && a == reader.Value(x, y + kDy[k]) && (*rank)[a] < (*rank)[t] &&
           reader.Value(x + kDx[k], y + kDy[k]) == t;
  }
};

// Decided once before tracing, for the image tracer, which paints traced boundaries with its
// marker and so loses the values a later crossing test would read. Two bits per block (falling,
// rising diagonal cut), a quarter byte per pixel; nothing is allocated for a picture without
// crossings.
class JunctionCuts {
 public:
  JunctionCuts(int32_t width, int32_t height, const DarknessRanks& rank)
      : width_(width), height_(height), rank_(rank) {}

  // The block with top-left pixel (x, y) is a checkerboard: a on its falling diagonal (top-left,
  // bottom-right), b on its rising one.
  void Add(int32_t x, int32_t y, uint8_t a, uint8_t b) {
    if (bits_.empty())
      bits_.assign((2 * static_cast<size_t>(width_) * static_cast<size_t>(height_) + 63) / 64, 0);
    const size_t bit = 2 * (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) +
                       (rank_[a] < rank_[b] ? 1 : 0);
    bits_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  bool Cut(int32_t x, int32_t y, int k, int) const {
    if (bits_.empty()) return false;
    const DiagonalBlock block = BlockOfStep(x, y, k);
    const size_t bit =
        2 * (static_cast<size_t>(block.y) * static_cast<size_t>(width_) + static_cast<size_t>(block.x)) +
        (block.rising ? 1 : 0);
    return (bits_[bit / 64] >> (bit % 64)) & 1;
  }

 private:
  int32_t width_;
  int32_t height_;
  const DarknessRanks& rank_;
  std::vector<uint64_t> bits_;
};

// The boundary follower shared by both tracers. It appends to the chains it is given and
// never changes the image.
template <typename Reader, typename Cuts>
class BoundaryFollower {
 public:
  BoundaryFollower(Reader reader, int32_t width, int32_t height, int outsideValue, Cuts cuts)
      : reader_(reader), width_(width), height_(height), outside_(outsideValue), cuts_(cuts) {}

  // Walks the boundary of the region of value t from the start pixel (sx, sy), which must lie
  // inside the image and have nothing of value t on its left. Ends at the first return to the
  // start pixel or when the walk finds no next pixel.
  void Follow(int32_t sx, int32_t sy, int t, TRVPointChain& edge, TRVPointChain& outer) const {
    int d = 5;  // the start pixel has no region pixel to its left
    int32_t x = sx;
    int32_t y = sy;
    edge.push_back({x, y});
    CollectOuterPixels(x, y, t, outer);
    // The walk is periodic and passes its start again; the limit (each pixel entered from each
    // direction at most once per period) only guards against looping on an impossible state.
    int64_t budget = 8 * static_cast<int64_t>(width_) * height_ + 8;
    while (--budget > 0) {
      if (!FindNextEdgePoint(d, x, y, t)) break;
      if (x == sx && y == sy) break;
      edge.push_back({x, y});
      CollectOuterPixels(x, y, t, outer);
    }
  }

 private:
  bool Inner(int32_t x, int32_t y) const {
    return static_cast<uint32_t>(x - 1) < static_cast<uint32_t>(width_ - 2) &&
           static_cast<uint32_t>(y - 1) < static_cast<uint32_t>(height_ - 2);
  }
  bool Inside(int32_t x, int32_t y) const {
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(width_) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(height_);
  }

  // One step: the neighbours are tried counter-clockwise starting one step after d (which
  // points back at the pixel just left), so that pixel itself is tried last and a one-pixel
  // spur is walked out and back. On success d points from the new pixel back at the old one.
  bool FindNextEdgePoint(int& d, int32_t& x, int32_t& y, int t) const {
    const bool inner = Inner(x, y);
    for (int i = d + 1; i <= d + 8; ++i) {
      const int k = i > 8 ? i - 8 : i;
      const int32_t nx = x + kDx[k];
      const int32_t ny = y + kDy[k];
      if ((inner || Inside(nx, ny)) && reader_.Value(nx, ny) == t) {
        if ((k & 1) == 0 && cuts_.Cut(x, y, k, t)) continue;  // a cut crossing
        x = nx;
        y = ny;
        d = k - 4;
        if (d < 1) d += 8;
        return true;
      }
    }
    return false;
  }

  // Appends the background neighbours of (x, y), going counter-clockwise from the direction of
  // the last outer pixel, until the region is met again. Positions outside the image read as
  // the format's outside value and may be appended.
  void CollectOuterPixels(int32_t x, int32_t y, int t, TRVPointChain& outer) const {
    const int s = outer.empty() ? 1 : SignDirection(x, y, outer.back().X, outer.back().Y);
    const bool inner = Inner(x, y);
    for (int i = s + 1; i <= s + 8; ++i) {
      const int k = i > 8 ? i - 8 : i;
      const int32_t nx = x + kDx[k];
      const int32_t ny = y + kDy[k];
      const bool inside = inner || Inside(nx, ny);
      // Across a cut crossing lies another region of our value (perhaps already painted with
      // the marker): neither ours nor part of the ring of pixels around us, which the darker
      // pair on both sides of it closes.
      if (inside && (k & 1) == 0 && cuts_.Cut(x, y, k, t)) continue;
      const int v = inside ? reader_.Value(nx, ny) : outside_;
      if (v == t) return;
      outer.push_back({nx, ny});
    }
  }

  Reader reader_;
  int32_t width_;
  int32_t height_;
  int outside_;
  Cuts cuts_;
};

// The region tracer proper, for one reader.
template <typename Reader>
void TraceRegion(Reader reader, const DarknessRanks& rank, int32_t width, int32_t height, int outside,
                 int32_t x, int32_t y, int32_t gapTolerance, core::TR2VPolygonRec& polygon) {
  const int t = reader.Value(x, y);
  // Walk left along the row to the region's left boundary, bridging differing runs shorter than
  // the gap tolerance so that a click inside a region with thin breaks still reaches its edge.
  int32_t startX = x;
  int32_t cx = x;
  for (;;) {
    if (cx == 0) {
      startX = reader.Value(0, y) == t ? 0 : 1;
      break;
    }
    if (reader.Value(cx, y) == t) {
      --cx;
      continue;
    }
    // Column 0 is not examined when looking for the far side of the gap.
    int32_t k = cx - 1;
    while (k >= 1 && reader.Value(k, y) != t)
      --k;
    if (k >= 1 && cx - k < gapTolerance) {
      cx = k;
      continue;
    }
    startX = cx + 1;
    break;
  }
  polygon.Color = t;
  polygon.StartX = startX;
  polygon.StartY = y;
  BoundaryFollower<Reader, LiveCuts<Reader>>(reader, width, height, outside, LiveCuts<Reader>{reader, &rank})
      .Follow(startX, y, t, polygon.EdgeChain, polygon.OuterChain);
}

}  // namespace

bool TraceRegionAt(const raster::Bitmap& image, core::PixelFormat variant, int32_t x, int32_t y,
                   int32_t gapTolerance, core::TR2VPolygonRec& polygon) {
  using core::PixelFormat;
  if (image.Empty() || image.Format() != variant) return false;
  if (variant != PixelFormat::Bit1 && variant != PixelFormat::Bit4 && variant != PixelFormat::Bit8)
    return false;
  core::ClearPolygon(polygon);
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  if (x < 0 || y < 0 || x >= w || y >= h) {
    x = w / 2;
    y = h / 2;
  }
  try {
    const uint8_t* base = image.Data();
    const size_t stride = image.Stride();
    const DarknessRanks rank = RanksOf(image.Colors());
    switch (variant) {
      case PixelFormat::Bit1:
        TraceRegion(Reader1{base, stride}, rank, w, h, 0, x, y, gapTolerance, polygon);
        break;
      case PixelFormat::Bit4:
        TraceRegion(Reader4{base, stride}, rank, w, h, 1, x, y, gapTolerance, polygon);
        break;
      default:
        TraceRegion(Reader8{base, stride}, rank, w, h, 0, x, y, gapTolerance, polygon);
        break;
    }
    return true;
  } catch (const std::exception&) {
    core::ClearPolygon(polygon);
    return false;
  }
}

int32_t TraceAllRegions(raster::Bitmap& image, core::TR2VPolyGroup& root, bool applyTransparentColor,
                        const core::RunControl& run, core::RunResult* outcome) {
  if (outcome != nullptr) *outcome = core::RunResult::Done();
  if (image.Empty() || image.Format() != core::PixelFormat::Bit8) return 0;
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  core::ClearPolyGroup(root);
  root.Polygon.PxlLeft = 0;
  root.Polygon.PxlTop = 0;
  root.Polygon.PxlRight = w - 1;
  root.Polygon.PxlBottom = h - 1;

  uint8_t* const base = image.Data();
  const size_t stride = image.Stride();
  // A stopped or failed trace leaves nothing: half a picture's regions would look like a result.
  const auto end = [&](core::RunResult why) {
    core::ClearPolyGroup(root);
    if (outcome != nullptr) *outcome = std::move(why);
    return 0;
  };
  const auto cancel = [&]() { return end(core::RunResult::Stopped()); };

  try {
    // The marker paints traced boundaries, so it must be a value no region keeps: the
    // transparent colour, or 1 after every 1 has become 2.
    uint8_t marker = 1;
    if (applyTransparentColor) {
      marker = base[0];
    } else {
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = base + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
          if (row[x] == 1) row[x] = 2;
        }
      }
    }

    // Phase 1: a seed at the start of every run that has no pixel of its value directly above
    // it. Seeds are kept as pixel indices (the image size limit keeps them below 2^32); the
    // value need not be kept because a seed's pixel either still holds it or holds the marker.
    static_assert(raster::kMaxPixels <= std::numeric_limits<uint32_t>::max());
    // The crossings are found on the way: a checkerboard block has a run start in its top row's
    // right pixel, so testing the row below at each run start finds every one at the cost of
    // the runs (they are settled on the values as they are now, before any boundary is painted).
    const DarknessRanks rank = RanksOf(image.Colors());
    JunctionCuts cuts(w, h, rank);
    std::vector<uint32_t> seeds;
    for (int32_t y = 0; y < h; ++y) {
      if (run.StopRequested()) return cancel();
      const uint8_t* row = base + static_cast<size_t>(y) * stride;
      const uint8_t* above = y > 0 ? row - stride : nullptr;
      const uint8_t* below = y + 1 < h ? row + stride : nullptr;
      const uint32_t rowIndex = static_cast<uint32_t>(y) * static_cast<uint32_t>(w);
      int32_t x = 0;
      while (x < w) {
        const uint8_t v = row[x];
        const uint8_t left = x == 0 ? static_cast<uint8_t>(v + 1) : row[x - 1];
        if (left == v) {
          ++x;
          continue;
        }
        if (x > 0 && below != nullptr && below[x - 1] == v && below[x] == left) cuts.Add(x - 1, y, left, v);
        if (x == w - 1) {
          // A run in the last column is always new.
          seeds.push_back(rowIndex + static_cast<uint32_t>(x));
          break;
        }
        // The run's end is looked for up to the last column but never examines it.
        int32_t e = x + 1;
        while (e < w - 1 && row[e] == v)
          ++e;
        if (above == nullptr || std::memchr(above + x, v, static_cast<size_t>(e - x)) == nullptr) {
          seeds.push_back(rowIndex + static_cast<uint32_t>(x));
        }
        // Stepping on pixel by pixel would reach the next run start at e as well.
        x = e;
      }
    }

    // Phase 2: trace each seed that is not on a boundary traced before, keep the polygon when
    // the seed was the top of its boundary. The chains are built in scratch buffers reused for
    // every seed and copied out at their exact size.
    const Reader8 reader{base, stride};
    const BoundaryFollower<Reader8, const JunctionCuts&> follower(reader, w, h, marker, cuts);
    TRVPointChain edge;
    TRVPointChain outer;
    const int64_t seedCount = static_cast<int64_t>(seeds.size());
    for (int64_t i = 0; i < seedCount; ++i) {
      const uint32_t seed = seeds[static_cast<size_t>(i)];
      if (run.StopRequested()) return cancel();
      if ((i & 0xFFF) == 0) run.Report(core::Stage::Tracing, i, seedCount);
      const int32_t sx = static_cast<int32_t>(seed % static_cast<uint32_t>(w));
      const int32_t sy = static_cast<int32_t>(seed / static_cast<uint32_t>(w));
      uint8_t* const start = base + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx);
      if (*start == marker) continue;
      const int t = *start;
      edge.clear();
      outer.clear();
      follower.Follow(sx, sy, t, edge, outer);
      int32_t top = sy;
      for (const auto& p : edge) {
        base[static_cast<size_t>(p.Y) * stride + static_cast<size_t>(p.X)] = marker;
        if (p.Y < top) top = p.Y;
      }
      if (top < sy) continue;
      auto group = core::NewPolyGroup(sx, sy, t);
      group->Polygon.EdgeChain.assign(edge.begin(), edge.end());
      group->Polygon.OuterChain.assign(outer.begin(), outer.end());
      core::MeasurePolygon(group->Polygon);
      root.Children.push_back(std::move(group));
    }
  } catch (const std::bad_alloc&) {
    return end(core::RunResult::Failed("not enough memory to trace a " + std::to_string(w) + " x " +
                                       std::to_string(h) + " image"));
  } catch (const std::exception& e) {
    return end(core::RunResult::Failed(std::string("tracing failed: ") + e.what()));
  }
  return static_cast<int32_t>(root.Children.size());
}

}  // namespace quill::vectorize
