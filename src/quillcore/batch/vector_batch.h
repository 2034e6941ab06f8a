#pragma once
// The vector batch run: every file of a list is loaded, vectorized with one image type and
// written into one output folder in one vector format. The engine behind the batch dialog and
// "quill batch"; it can also run N files at once, each worker with its own converter and its own
// copy of the settings, with results, files and report identical to a sequential run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/model.h"
#include "core/run_control.h"
#include "core/settings.h"

namespace quill::batch {

// What converts one file: loads it, vectorizes it and writes the vector file. A converter is
// used by one thread at a time; a parallel run makes one per worker.
class FileConverter {
 public:
  virtual ~FileConverter() = default;
  // Converts input to output: Done; Stopped when the token was raised (no file written, an
  // existing one untouched); Failed with the reason otherwise (no partial file is left).
  virtual core::RunResult Convert(const std::string& input, const std::string& output,
                                  const core::RunControl& run) = 0;
  // What the last conversion vectorized (layers, edge pixels, polygons); nothing when the
  // converter does not tell.
  virtual std::optional<core::PolyGroupStats> LastStats() const { return std::nullopt; }
};
// Makes a converter for the run's settings (the image type's presets already applied); the
// settings outlive the converter.
using ConverterFactory =
    std::function<std::unique_ptr<FileConverter>(const core::QuillSettings& runSettings)>;

// What lives as long as the program: the type and refit slider position of the last run.
struct VectorBatchMemory {
  int32_t LastRunType = 0;
  int32_t LastRunRefit = 0;
};

// The output formats of the run, in the dialog's order, and one more of our own.
enum class VectorFileType { Illustrator = 0, Dxf = 1, Gerber = 2, Svg = 3 };
// ".ai", ".dxf", ".gbr", ".svg".
const char* VectorExtension(VectorFileType type);

struct VectorBatchRequest {
  std::vector<std::string> inputs;
  core::TImageType imageType = core::TImageType::Photo;
  int refitPosition = 0;  // the quality slider, 0..10, remembered as LastRunRefit
  std::string outputFolder;
  VectorFileType fileType = VectorFileType::Illustrator;
  int jobs = 1;
  // Runs on the run's settings after the image type's presets (optional); the command line lets
  // explicit settings win over the presets with it.
  std::function<void(core::QuillSettings&)> afterPresets;
};

struct VectorBatchEntry {
  std::string input;
  std::string output;
  bool done = false;  // the file was converted or failed; false when the run stopped before or during it
  bool success = false;
  core::RunResult outcome = core::RunResult::Stopped("not converted");  // with the reason of a failure
  const char* Result() const {
    if (done) return success ? "Success" : "Fail";
    return outcome.status == core::RunStatus::Stopped && started ? "Stopped" : "";
  }
  bool started = false;                       // a worker took the file
  std::optional<core::PolyGroupStats> stats;  // what the converter vectorized, when it tells
  double seconds = 0;                         // the time the conversion took
};

struct VectorBatchReport {
  bool started = false;     // false when the output folder could not be made
  std::string folderError;  // the message shown then
  std::string outputRoot;   // the output folder with a trailing separator (the dialog keeps it in OutputRoot)
  bool stopped = false;     // the stop token ended the run
  int successes = 0;
  std::vector<VectorBatchEntry> entries;  // in list order
  std::vector<std::string> outputFiles;   // the files written, in list order
  std::string finalMessage;               // "%d Files Converted Successed."
};

// "Success"/"Fail" of each file in list order as soon as it and every file before it are done;
// at the end of a stopped run also the files a stop cut short ("Stopped"), in list order. Always
// called on the thread that called RunVectorBatch.
using EntryCallback = std::function<void(size_t index, const VectorBatchEntry& entry)>;

// The output path: the folder (with a trailing separator) + the input's file name with its
// extension replaced.
std::string VectorOutputPath(const std::string& outputFolder, const std::string& input, VectorFileType type);

// The quality slider: DegTolerance := 9p, VecTolerance := 3p, then clamped to 1..91 and 1..31.
void ApplyRefitPosition(core::QuillSettings& settings, int position);
// The slider position shown for the current DegTolerance: DegTolerance / 91 * 10 rounded, halves
// to even.
int RefitPositionFor(const core::QuillSettings& settings);

// Runs the batch with a copy of the settings: OutputRoot := the output folder, the image type's
// presets, then request.afterPresets; the caller's settings are not changed (the dialog applies
// report.outputRoot itself). The stop token is polled before each file is handed to a worker and
// inside every conversion, so a stop also ends the files in progress (their outputs are not
// written). makeConverter is called once per worker. Thread rules: with jobs > 1 the files are
// converted on worker threads; makeConverter and onEntry run on the calling thread only, and so
// do the progress reports (Stage::BatchFile: files reported of all files).
VectorBatchReport RunVectorBatch(const VectorBatchRequest& request, const core::QuillSettings& settings,
                                 VectorBatchMemory& memory, const core::RunControl& run,
                                 const ConverterFactory& makeConverter, const EntryCallback& onEntry = {});

}  // namespace quill::batch
