#pragma once
// Keeping thin parts visible in unlayered results.
//
// Without layering every group is painted and written over the ones before it (largest first),
// and in the "Middle" and "OutLine" profiles each outline runs through the pixels around its
// region and grows beyond them by the outline shift. A region painted later therefore covers the
// pixels of its neighbours next to it, up to the shift distance deep; where a neighbour painted
// earlier is no wider than that (a one-pixel box outline around a white inside, a thin wall
// between two fields) the neighbour disappears from the picture. A group that would cover such a
// thin part gets the outline of its own pixels instead (see KeepThinPartsVisible); every other
// group keeps its outline.
#include <cstdint>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "raster/bitmap.h"

namespace quill::vectorize {

// The pixels of an image that lie in a run of their own value no longer than a limit, across or
// down: one bit per pixel.
class ThinPixels {
 public:
  ThinPixels() = default;
  bool Empty() const { return bits_.empty(); }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // False for a position outside the image.
  bool Test(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    return (bits_[i / 64] >> (i % 64)) & 1;
  }

 private:
  friend ThinPixels FindThinPixels(const raster::Bitmap& image, int32_t maxRun);
  void Set(size_t i) { bits_[i / 64] |= uint64_t{1} << (i % 64); }
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint64_t> bits_;
};

// How deep, in whole pixels, an outline of the settings' profile may reach into the pixels
// beyond the ones it runs through: the whole shift distance (InOutLineShiftPxl, halved for
// "Middle"), since the shift scales about the vertex average and one side may take all of it.
// 0 for "Inline", which does not shift.
int32_t OutlineReachPixels(const core::QuillSettings& settings);

// The pixels of an 8-bit image whose horizontal or vertical run of equal values is at most maxRun
// pixels long. An empty result for an empty or non-8-bit image or a maxRun below 1.
ThinPixels FindThinPixels(const raster::Bitmap& image, int32_t maxRun);

// For the direct children of root in painting order, with their outlines already refitted and
// scaled (ScaleShiftAllPolylines and ScaleShiftAllBeziers): a child whose outer chain holds a thin
// pixel of a region painted before it (a thin pixel on the edge chain of an earlier child, or on
// no child's edge chain at all, which makes it a wall inside an enclosing region) would cover that
// part. Such a child gets the outline of its own pixels instead: polyline and Bezier outline
// refitted from its edge chain and, with grow, grown by half a pixel in all (a quarter on each
// side), so it reaches no neighbour's pixel centre. Without grow the outline runs through the
// centres of its edge pixels: for a copy enlarged before tracing, whose edge pixels lie a fraction
// of a picture pixel inside the region's boundary, where any growth would reach the neighbour.
// A child with thin pixels of its own or whose edge chain encloses no area keeps its outline. thin must come
// from the traced image before tracing. Returns the number of children changed.
int32_t KeepThinPartsVisible(core::TR2VPolyGroup& root, const ThinPixels& thin,
                             const core::QuillSettings& settings, bool grow = true);

}  // namespace quill::vectorize
