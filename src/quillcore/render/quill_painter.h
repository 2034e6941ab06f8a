#pragma once
// The vector painter: draws a polygroup tree as filled regions at image scale, for the small
// preview pictures of the settings and batch dialogs. It has no marks, labels or display modes;
// those belong to the view painter (view_painter.h).
#include <cstdint>
#include <vector>

#include "core/counted_instance.h"
#include "core/model.h"
#include "core/settings.h"
#include "render/canvas.h"

namespace quill::render {

class TQuillPainter {
 public:
  // Reads VectorResolution from the settings at every paint; the record must outlive the painter.
  explicit TQuillPainter(const core::QuillSettings& settings) : settings_(settings) {}

  // Pen and brush set to the colour, brush solid, and the rectangle (0, 0)-(width, height)
  // filled with it. Callers pass white.
  void ClearCanvas(Canvas& canvas, int32_t width, int32_t height, int32_t color);

  // Paints the tree at image scale (vector units times 1 / VectorResolution): pen mode copy,
  // then every group with a non-empty polygon, a group before its children and children in
  // list order, as a polygon filled and outlined in its Color. Width and height are not used
  // for the scale. A null group paints nothing. A VectorResolution below 1 counts as 1.
  void PaintPolyGroup(Canvas& canvas, int32_t width, const core::TR2VPolyGroup* group, int32_t height);

  // The reusable point array; empty between paints.
  const core::TRVPointArray& Points() const { return points_; }

 private:
  const core::QuillSettings& settings_;
  core::TRVPointArray points_;
  std::vector<const core::TR2VPolyGroup*> stack_;
};

// The program-wide painter as the app holds it: created with the first Acquire, destroyed with
// the last Release. The settings record must outlive the holder.
core::CountedInstance<TQuillPainter> MakeQuillPainterInstance(const core::QuillSettings& settings);

}  // namespace quill::render
