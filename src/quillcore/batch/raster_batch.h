#pragma once
// The raster batch runs over a file list: convert every file (optionally through one raster
// action) to BMP, JPEG or GIF; merge the first X x Y files into one grid picture; and build a
// photo mosaic of one file out of tiles of all files. The engines behind the raster batch dialog
// and "quill rbatch"; every message the dialog shows goes through the interaction's Inform and
// is also kept in the report.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/interaction.h"
#include "raster/mosaic.h"
#include "raster/ras_editor.h"

namespace quill::batch {

enum class RasterFileType { Bmp = 0, Jpg = 1, Gif = 2 };
// ".bmp", ".jpg", ".gif".
const char* RasterExtension(RasterFileType type);

struct RasterBatchEntry {
  std::string input;
  bool done = false;
  bool success = false;
  std::string reason;    // why a failed file failed (the step and its cause); empty otherwise
  double seconds = 0;    // the time the file took
  bool stopped = false;  // a stop ended the file while it was loaded or worked on; nothing was written
  const char* Result() const { return stopped ? "Stopped" : !done ? "" : (success ? "Success" : "Fail"); }
};

struct RasterBatchReport {
  bool started = false;   // false when the run did not begin (folder, sizes)
  bool stopped = false;   // the user stopped the loop
  bool cutShort = false;  // an output name equal to its input ended the loop
  int successes = 0;
  std::vector<RasterBatchEntry> entries;  // the files the run went through, in list order
  std::vector<std::string> outputFiles;   // the files written, in order
  std::vector<std::string> messages;      // every message shown, in order
  std::string error;                      // why the run's picture was not written (Make Thumbs); also shown
};

// "T: %2d:%2d:%2d \"%d msec" with hours, minutes, seconds and milliseconds.
std::string ElapsedText(std::chrono::milliseconds elapsed);

// The common start of a run: OutputRoot := folder with a trailing separator; false (and the
// "Can not create this Output Directory" message) when it cannot be made.
bool PrepareRasterRun(const std::string& outputFolder, core::QuillSettings& settings,
                      RasterBatchReport& report, core::Interaction& interaction);

// Convert: every file through the action (0 "No Action" changes nothing) into OutputRoot with
// the chosen extension. An output name equal to its input ends the loop with "Please select
// another Output directory.". Ends with "%d Files Converted Successed." and the elapsed time.
// A file whose loading, action or saving fails is a "Fail" with the reason in its entry, and
// nothing is written for it. A stop (polled before each file, by the decoder, by the action and
// once more before saving) ends the run: the file in progress is marked stopped, not written, and
// report.stopped is set. onEntry (optional) sees each entry as soon as it is done, on the calling
// thread.
RasterBatchReport RasterConvert(const std::vector<std::string>& inputs, int action,
                                const std::string& outputFolder, RasterFileType type,
                                raster::TRasEditor& editor,
                                const std::function<void(const RasterBatchEntry&)>& onEntry = {});

// Merge: X and Y in 1..20 ("Size Must between 1 ~ 20." otherwise, with the offending value
// reset to 1 in x/y), at least X * Y files ("Input files must be over %d." otherwise); cells of
// |cellWidth| x |cellHeight| pixels; the picture is saved as the selected file's name + "_Big".
RasterBatchReport RasterMerge(const std::vector<std::string>& inputs, int& x, int& y, int32_t cellWidth,
                              int32_t cellHeight, size_t selected, const std::string& outputFolder,
                              RasterFileType type, raster::TRasEditor& editor);

// Make Thumbs: the photo mosaic of the selected file out of tiles of every listed file. The tile
// collection is kept by the caller between runs: it is rebuilt when it holds fewer than two tiles
// or its tiles are not ThumbSize wide, else the user is asked "Do you want to regenerate all
// thumbs?". Writes "<name>_small<ThumbSize>" and "<name>_big<ThumbSize>". When no mosaic is
// written the run's message is the reason (also in error) instead of the count of tiles made; a
// list of fewer than two files is refused before anything is done.
RasterBatchReport RasterMakeThumbs(const std::vector<std::string>& inputs, size_t selected,
                                   const std::string& outputFolder, RasterFileType type,
                                   raster::TThumbsArray& tiles, raster::TRasEditor& editor,
                                   const core::RandomSource& random);

// "Make Thumbs Cmdline": the mosaic of the selected file from every file of its folder, written
// as <folder>/<name>_big.jpg (and its small target beside it).
raster::MosaicFolderReport MakeThumbsCmdline(const std::string& selected, raster::TRasEditor& editor,
                                             const core::RandomSource& random);

}  // namespace quill::batch
