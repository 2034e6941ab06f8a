#include "vectorize/thin_parts.h"

#include <algorithm>

#include "vectorize/layering.h"
#include "vectorize/refit.h"

namespace quill::vectorize {
namespace {

class BitSet {
 public:
  explicit BitSet(size_t count) : bits_((count + 63) / 64, 0) {}
  void Set(size_t i) { bits_[i / 64] |= uint64_t{1} << (i % 64); }
  bool Test(size_t i) const { return (bits_[i / 64] >> (i % 64)) & 1; }

 private:
  std::vector<uint64_t> bits_;
};

}  // namespace

int32_t OutlineReachPixels(const core::QuillSettings& settings) {
  const int64_t shift = std::max<int32_t>(settings.InOutLineShiftPxl, 0);
  switch (settings.ProfileMode) {
    case core::TProfileMode::Middle:
      return static_cast<int32_t>(shift / 2);
    case core::TProfileMode::OutLine:
      return static_cast<int32_t>(shift);
    default:
      return 0;
  }
}

ThinPixels FindThinPixels(const raster::Bitmap& image, int32_t maxRun) {
  ThinPixels thin;
  if (image.Empty() || image.Format() != core::PixelFormat::Bit8 || maxRun < 1) return thin;
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  thin.width_ = w;
  thin.height_ = h;
  thin.bits_.assign((static_cast<size_t>(w) * static_cast<size_t>(h) + 63) / 64, 0);
  const auto at = [&](int32_t x, int32_t y) { return static_cast<size_t>(y) * static_cast<size_t>(w) + x; };
  // Across: runs within each row.
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = image.ScanLine(y);
    int32_t start = 0;
    for (int32_t x = 1; x <= w; ++x) {
      if (x < w && row[x] == row[start]) continue;
      if (x - start <= maxRun) {
        for (int32_t k = start; k < x; ++k)
          thin.Set(at(k, y));
      }
      start = x;
    }
  }
  // Down: the run each column is in, closed when the value changes or the image ends.
  std::vector<int32_t> start(static_cast<size_t>(w), 0);
  const auto close = [&](int32_t x, int32_t end) {
    const int32_t s = start[static_cast<size_t>(x)];
    if (end - s <= maxRun) {
      for (int32_t k = s; k < end; ++k)
        thin.Set(at(x, k));
    }
    start[static_cast<size_t>(x)] = end;
  };
  for (int32_t y = 1; y < h; ++y) {
    const uint8_t* row = image.ScanLine(y);
    const uint8_t* above = image.ScanLine(y - 1);
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] != above[x]) close(x, y);
    }
  }
  for (int32_t x = 0; x < w; ++x)
    close(x, h);
  return thin;
}

int32_t KeepThinPartsVisible(core::TR2VPolyGroup& root, const ThinPixels& thin,
                             const core::QuillSettings& settings, bool grow) {
  if (thin.Empty()) return 0;
  const int32_t w = thin.Width();
  const int32_t h = thin.Height();
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  const auto index = [w](const core::TRVPoint& p) {
    return static_cast<size_t>(p.Y) * static_cast<size_t>(w) + static_cast<size_t>(p.X);
  };
  // Which thin pixels lie on some region's edge chain, and which on the edge chain of a region
  // already painted: a thin pixel on no edge chain is a wall inside an enclosing region, which is
  // painted before everything inside it.
  BitSet onEdge(count);
  BitSet painted(count);
  for (const auto& child : root.Children) {
    if (!child) continue;
    for (const auto& p : child->Polygon.EdgeChain) {
      if (thin.Test(p.X, p.Y)) onEdge.Set(index(p));
    }
  }
  // Half a pixel in all: the outline of the edge pixels' centres reaches a quarter pixel beyond
  // them on each side, covering its own pixels and no neighbour's centre.
  core::QuillSettings own = settings;
  own.InOutLineShiftPxl = 1;
  const int mode = static_cast<int>(grow ? core::TProfileMode::Middle : core::TProfileMode::Inline);
  int32_t changed = 0;
  for (const auto& child : root.Children) {
    if (!child) continue;
    auto& polygon = child->Polygon;
    bool coversThinPart = false;
    for (const auto& q : polygon.OuterChain) {
      if (thin.Test(q.X, q.Y) && (!onEdge.Test(index(q)) || painted.Test(index(q)))) {
        coversThinPart = true;
        break;
      }
    }
    // A child with thin parts of its own keeps its outline: through its edge pixels' centres a
    // one-pixel spur or line of it would enclose nothing and vanish in turn.
    bool thinItself = false;
    if (coversThinPart) {
      for (const auto& p : polygon.EdgeChain) {
        if (thin.Test(p.X, p.Y)) {
          thinItself = true;
          break;
        }
      }
    }
    if (coversThinPart && !thinItself && !polygon.PolyPts.empty() && ChainEnclosesArea(polygon.EdgeChain)) {
      core::TRVPointArray points;
      RefitPolyline(polygon.EdgeChain, points, settings);
      if (points.size() >= 3) {
        core::TRVPointArray curves;
        FitBezierOutline(polygon.EdgeChain, points, curves, RefitSmoothFactor(settings));
        const auto box = ScaleAndShift(points, mode, own);
        ScaleAndShift(curves, mode, own);
        polygon.PolyPts.swap(points);
        polygon.BezierPts.swap(curves);
        polygon.VecLeft = box->Left;
        polygon.VecTop = box->Top;
        polygon.VecRight = box->Right;
        polygon.VecBottom = box->Bottom;
        ++changed;
      }
    }
    for (const auto& p : polygon.EdgeChain) {
      if (thin.Test(p.X, p.Y)) painted.Set(index(p));
    }
  }
  return changed;
}

}  // namespace quill::vectorize
