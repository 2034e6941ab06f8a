// The raster editor's actions and filters. The operations themselves are free functions
// (tone.h, effects.h, filters.h) that the vectorizer and the command-line tool call directly;
// here the editor supplies its settings and interaction, keeps the filter kernel it used, and
// reports how each ended (a failure leaves the image as the operation left it).
#include "raster/filters.h"
#include "raster/ras_editor.h"
#include "raster/raster_actions.h"

namespace quill::raster {

core::RunResult TRasEditor::ApplyRasterAction(Bitmap& image, int action) {
  core::BusyScope busy(Interact());
  return ApplyRasterActionTo(image, action, Settings(), run_);
}

core::RunResult TRasEditor::ApplyWorkAction(int action) {
  core::BusyScope busy(Interact());
  return ApplyWorkActionTo(WorkBitmap(), action, Settings(), run_);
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
