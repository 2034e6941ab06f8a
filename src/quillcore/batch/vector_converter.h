#pragma once
// The converter the vector batch uses: a raster editor and a vector editor of its own, working
// on the settings record it is given, with questions off and progress unreported, so that any
// number of them can run side by side.
#include <functional>
#include <memory>

#include "batch/vector_batch.h"
#include "core/interaction.h"
#include "core/progress.h"
#include "output/editor_output.h"
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"

namespace quill::batch {

class EditorFileConverter : public FileConverter {
 public:
  // afterImageType (optional) runs after the image type's presets are applied; the command line
  // uses it to let explicit settings win over the presets.
  explicit EditorFileConverter(core::QuillSettings& settings,
                               std::function<void(core::QuillSettings&)> afterImageType = {});
  void SetImageType(int imageType) override;
  bool Convert(const std::string& input, const std::string& output) override;
  // What the last conversion did.
  const output::ConvertOutcome& LastOutcome() const { return outcome_; }

 private:
  core::QuillSettings& settings_;
  std::function<void(core::QuillSettings&)> afterImageType_;
  core::NonInteractive interaction_;
  core::NullProgress progress_;
  raster::TRasEditor ras_;
  vectorize::TQuillEditor editor_;
  output::ConvertOutcome outcome_;
};

// A factory for RunVectorBatch that makes EditorFileConverters.
ConverterFactory EditorConverterFactory(std::function<void(core::QuillSettings&)> afterImageType = {});

}  // namespace quill::batch
