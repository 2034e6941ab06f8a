/*
 * Each converter copies the run's settings, builds its vectorize parameters from them once and
 * owns its own raster editor and non-interactive interaction; Convert passes one file through
 * output::ConvertFile with only the stop token and keeps the outcome, which LastStats and
 * LastOutcome read.
 */
#include "batch/vector_converter.h"

#include "vectorize/pipeline_memory.h"

namespace quill::batch {

EditorFileConverter::EditorFileConverter(const core::QuillSettings& runSettings)
    : AvailableMemory(vectorize::AvailableMemoryBytes),
      settings_(runSettings),
      params_(vectorize::MakeVectorizeParams(runSettings)),
      ras_(settings_, interaction_) {
  ras_.DisableProgressText();
}

core::RunResult EditorFileConverter::Convert(const std::string& input, const std::string& output,
                                             const core::RunControl& run) {
  // Progress of one file is not reported: the batch reports whole files.
  const core::RunControl quiet{run.stop, nullptr};
  // Free memory is asked for anew per file; a cleared AvailableMemory passes nothing instead.
  outcome_ =
      output::ConvertFile(ras_, input, output, params_, output::MakeWriteContext(settings_, &interaction_),
                          quiet, AvailableMemory ? AvailableMemory() : std::nullopt);
  return outcome_.Result();
}

ConverterFactory EditorConverterFactory() {
  // RunVectorBatch calls this once per worker.
  return [](const core::QuillSettings& runSettings) -> std::unique_ptr<FileConverter> {
    return std::make_unique<EditorFileConverter>(runSettings);
  };
}

}  // namespace quill::batch
