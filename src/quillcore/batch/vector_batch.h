#pragma once
// The vector batch run: every file of a list is loaded, vectorized with one image type and
// written into one output folder in one vector format. The engine behind the batch dialog and
// "quill batch"; it can also run N files at once, each worker with its own converter and its own
// copy of the settings, with results, files and report identical to a sequential run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/interaction.h"
#include "core/settings.h"

namespace quill::batch {

// What converts one file: loads it, vectorizes it and writes the vector file. One converter works
// on one settings record (its own, for a parallel worker).
class FileConverter {
 public:
  virtual ~FileConverter() = default;
  // Applies the image type's presets to the converter's settings.
  virtual void SetImageType(int imageType) = 0;
  // Converts input to output; false on any failure (no partial file is left).
  virtual bool Convert(const std::string& input, const std::string& output) = 0;
};
using ConverterFactory = std::function<std::unique_ptr<FileConverter>(core::QuillSettings& settings)>;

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
  int imageType = 3;
  int refitPosition = 0;  // the quality slider, 0..10, remembered as LastRunRefit
  std::string outputFolder;
  VectorFileType fileType = VectorFileType::Illustrator;
  int jobs = 1;
};

struct VectorBatchEntry {
  std::string input;
  std::string output;
  bool done = false;  // false when the run stopped before this file
  bool success = false;
  const char* Result() const { return !done ? "" : (success ? "Success" : "Fail"); }
};

struct VectorBatchReport {
  bool started = false;     // false when the output folder could not be made
  std::string folderError;  // the message shown then
  bool stopped = false;     // the user stopped the run
  int successes = 0;
  std::vector<VectorBatchEntry> entries;  // in list order
  std::vector<std::string> outputFiles;   // the files written, in list order
  std::string finalMessage;               // "%d Files Converted Successed."
};

// "Success"/"Fail" of each file in list order as soon as it and every file before it are done.
using EntryCallback = std::function<void(size_t index, const VectorBatchEntry& entry)>;

// The output path: the folder (with a trailing separator) + the input's file name with its
// extension replaced.
std::string VectorOutputPath(const std::string& outputFolder, const std::string& input, VectorFileType type);

// The quality slider: DegTolerance := 9p, VecTolerance := 3p, then clamped to 1..91 and 1..31.
void ApplyRefitPosition(core::QuillSettings& settings, int position);
// The slider position shown for the current DegTolerance: DegTolerance / 91 * 10 rounded, halves
// to even.
int RefitPositionFor(const core::QuillSettings& settings);

// Runs the batch. The settings are changed for the run (OutputRoot, ImageType and the image
// type's presets) and restored afterwards, as the dialog does; the interaction is asked
// AskStopOnEscape before each file (with jobs > 1: before each file is handed to a worker, files
// in progress are finished). makeConverter is called once per worker.
VectorBatchReport RunVectorBatch(const VectorBatchRequest& request, core::QuillSettings& settings,
                                 VectorBatchMemory& memory, core::Interaction& interaction,
                                 const ConverterFactory& makeConverter, const EntryCallback& onEntry = {});

}  // namespace quill::batch
