// The raster editor's actions and filters. The operations themselves are free functions
// (tone.h, effects.h, filters.h) that the vectorizer and the command-line tool call directly;
// here the editor supplies its settings and interaction, keeps the filter kernel it used, and
// swallows failures, which leave the image as the operation left it.
#include "raster/filters.h"
#include "raster/ras_editor.h"
#include "raster/raster_actions.h"

namespace quill::raster {

void TRasEditor::ApplyRasterAction(Bitmap& image, int action) {
  (void)ApplyRasterActionTo(image, action, Settings(), Interact());
}

void TRasEditor::ApplyWorkAction(int action) {
  (void)ApplyWorkActionTo(WorkBitmap(), action, Settings(), Interact());
}

void TRasEditor::ApplyFilter(Bitmap& bitmap, int filter) {
  const FilterKernel* kernel = FilterKernelFor(filter);
  if (kernel == nullptr) return;
  Kernel = kernel->weights;
  Divisor = kernel->divisor;
  if (bitmap.Empty()) return;
  core::BusyScope busy(Interact());
  (void)ApplyFilterTo(bitmap, filter);
}

}  // namespace quill::raster
