#pragma once
// The converter the vector batch uses: a raster loader of its own and the run's settings, with
// questions off and progress unreported, so that any number of them can run side by side.
#include <functional>
#include <memory>

#include "batch/vector_batch.h"
#include "core/interaction.h"
#include "core/run_control.h"
#include "output/editor_output.h"
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"

namespace quill::batch {

class EditorFileConverter : public FileConverter {
 public:
  // The run's settings (presets applied) are copied.
  explicit EditorFileConverter(const core::QuillSettings& runSettings);
  core::RunResult Convert(const std::string& input, const std::string& output,
                          const core::RunControl& run) override;
  std::optional<core::PolyGroupStats> LastStats() const override { return outcome_.stats; }
  // What the last conversion did.
  const output::ConvertOutcome& LastOutcome() const { return outcome_; }
  // How much memory the machine can give (nothing when unknown); tests replace it.
  std::function<std::optional<uint64_t>()> AvailableMemory;

 private:
  core::QuillSettings settings_;
  vectorize::VectorizeParams params_;
  core::NonInteractive interaction_;
  raster::TRasEditor ras_;
  output::ConvertOutcome outcome_;
};

// A factory for RunVectorBatch that makes EditorFileConverters.
ConverterFactory EditorConverterFactory();

}  // namespace quill::batch
