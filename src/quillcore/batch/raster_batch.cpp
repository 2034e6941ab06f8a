/*
 * Runs the raster batch jobs: converting each listed picture with one action, merging the first
 * x*y pictures into one grid picture, and building a thumbnail mosaic of a target picture. Each
 * job first goes through PrepareRasterRun, which stores the output folder with its separator in
 * the editor's settings and makes sure the folder exists. The loops then poll editor.StopRequested
 * between files and record each file as an entry of a RasterBatchReport. Every message goes
 * through Show, which both keeps it in report.messages and shows it through the editor's
 * interaction. MakeThumbsCmdline instead hands a whole folder to the mosaic code.
 */
#include "batch/raster_batch.h"

#include <cstdio>
#include <filesystem>

#include "batch/output_root.h"
#include "core/enums.h"
#include "core/rounding.h"
#include "raster/convert.h"
#include "raster/raster_actions.h"
#include "raster/thumbnails.h"

namespace quill::batch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* RasterExtension(RasterFileType type) {
  switch (type) {
    case RasterFileType::Bmp:
      return ".bmp";
    case RasterFileType::Jpg:
      return ".jpg";
    case RasterFileType::Gif:
      return ".gif";
  }
  // Reached only for a value that matches none of the enumerators.
  return ".jpg";
}

std::string ElapsedText(std::chrono::milliseconds elapsed) {
  // A negative duration is clamped to 0. For 3723004 ms the parts are 1 hour, 2 minutes, 3 seconds
  // and 4 milliseconds.
  const long long total = elapsed.count() < 0 ? 0 : elapsed.count();
  char text[96];
  std::snprintf(text, sizeof text, "T: %2d:%2d:%2d \"%d msec", static_cast<int>(total / 3600000),
                static_cast<int>(total / 60000 % 60), static_cast<int>(total / 1000 % 60),
                static_cast<int>(total % 1000));
  return text;
}

namespace {

void Show(RasterBatchReport& report, core::Interaction& interaction, const std::string& text) {
  report.messages.push_back(text);
  interaction.Inform(text);
}

std::string DoneMessage(int successes, Clock::time_point start) {
  // The time runs from the start passed in, which each job takes before it prepares the folder.
  return std::to_string(successes) + " Files Converted Successed.\r\r" +
         ElapsedText(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
}

std::string Stem(const std::string& path) {
  return fs::path(path).stem().string();
}

std::string ActionFailure(int action, const std::string& why) {
  const auto names = core::RasterActionNames();
  // An action with no name is shown by its number, and an empty reason becomes "unknown error".
  // Action 5 with no name gives "\"5\" failed: unknown error".
  const std::string name = action >= 0 && static_cast<size_t>(action) < names.size()
                               ? std::string(names[static_cast<size_t>(action)])
                               : std::to_string(action);
  return "\"" + name + "\" failed: " + (why.empty() ? std::string("unknown error") : why);
}

}  // namespace

bool PrepareRasterRun(const std::string& outputFolder, core::QuillSettings& settings,
                      RasterBatchReport& report, core::Interaction& interaction) {
  // The settings change even when the folder cannot be made. report.started is set only on
  // success, so a caller can tell a refused run from one that converted nothing.
  settings.OutputRoot = WithTrailingSeparator(outputFolder);
  std::string message;
  if (!PrepareOutputFolder(settings.OutputRoot, &message)) {
    Show(report, interaction, message);
    return false;
  }
  report.started = true;
  return true;
}

RasterBatchReport RasterConvert(const std::vector<std::string>& inputs, int action,
                                const std::string& outputFolder, RasterFileType type,
                                raster::TRasEditor& editor,
                                const std::function<void(const RasterBatchEntry&)>& onEntry) {
  RasterBatchReport report;
  if (inputs.empty()) return report;
  auto& ui = editor.Interact();
  const auto start = Clock::now();
  if (!PrepareRasterRun(outputFolder, editor.Settings(), report, ui)) return report;
  // root already ends with a separator, since PrepareRasterRun stored it that way.
  const std::string root = editor.Settings().OutputRoot;
  // One bitmap is reused for every file of the run.
  raster::Bitmap bitmap;
  try {
    for (const auto& input : inputs) {
      if (editor.StopRequested()) {
        report.stopped = true;
        break;
      }
      const std::string output = BatchOutputPath(root, input, RasterExtension(type));
      // This is tested before loading. Input /out/a.jpg with folder /out and type Jpg gives
      // /out/a.jpg, which ends the whole run.
      if (IsSameFile(output, input)) {
        Show(report, ui, "Please select another Output directory.");
        report.cutShort = true;
        break;
      }
      const auto fileStart = Clock::now();
      RasterBatchEntry entry{input, true, false, {}};
      bool actionStopped = false;
      if (!editor.LoadRasterFile(input, bitmap)) {
        entry.reason = editor.LastError();
        // A load stopped by the user also ends the run, once this entry is recorded.
        actionStopped = editor.LastLoadStatus() == core::RunStatus::Stopped;
      } else {
        // A picture the action could not finish is not written: saving it would pass a half-done
        // or untouched picture off as converted.
        const raster::OpResult done = editor.ApplyRasterAction(bitmap, action);
        if (done.status == raster::OpStatus::Failed) {
          entry.reason = ActionFailure(action, done.reason);
        } else if (done.status == raster::OpStatus::Stopped) {
          entry.reason = ActionFailure(action, "stopped");
          actionStopped = true;
        } else if (editor.StopRequested()) {
          // The action finished as the stop came: the file is not written either.
          actionStopped = true;
        } else {
          entry.success = editor.SaveRasterFile(output, bitmap);
          if (!entry.success) entry.reason = editor.LastError();
        }
      }
      // Covers the load, action and save of this file only.
      entry.seconds = std::chrono::duration<double>(Clock::now() - fileStart).count();
      if (entry.success) {
        ++report.successes;
        report.outputFiles.push_back(output);
      }
      entry.stopped = actionStopped;
      report.entries.push_back(entry);
      // onEntry sees each entry as soon as it is recorded, in list order, including the one that
      // ends the run.
      if (onEntry) onEntry(report.entries.back());
      if (actionStopped) {
        report.stopped = true;
        break;
      }
    }
  } catch (...) {
    // Any other failure ends the run quietly; what was done stays.
  }
  // The summary is shown whether the loop finished, broke early or threw.
  Show(report, ui, DoneMessage(report.successes, start));
  return report;
}

RasterBatchReport RasterMerge(const std::vector<std::string>& inputs, int& x, int& y, int32_t cellWidth,
                              int32_t cellHeight, size_t selected, const std::string& outputFolder,
                              RasterFileType type, raster::TRasEditor& editor) {
  RasterBatchReport report;
  if (inputs.empty()) return report;
  auto& ui = editor.Interact();
  // x and y are references: a value outside 1..20 is reset to 1 for the caller, and nothing else
  // is done.
  const bool xBad = x < 1 || x > 20;
  const bool yBad = y < 1 || y > 20;
  if (xBad || yBad) {
    if (xBad) x = 1;
    if (yBad) y = 1;
    Show(report, ui, "Size Must between 1 ~ 20.");
    return report;
  }
  // x = 3 and y = 2 need 6 cells. Only inputs[0..5] are used and any further inputs are ignored.
  const size_t cells = static_cast<size_t>(x) * static_cast<size_t>(y);
  if (inputs.size() < cells) {
    Show(report, ui, "Input files must be over " + std::to_string(cells) + ".");
    return report;
  }
  // A negative cell size is used by its magnitude. int64_t lets the negation of the smallest
  // int32_t fit.
  const int64_t w = cellWidth < 0 ? -static_cast<int64_t>(cellWidth) : cellWidth;
  const int64_t h = cellHeight < 0 ? -static_cast<int64_t>(cellHeight) : cellHeight;
  const auto start = Clock::now();
  if (!PrepareRasterRun(outputFolder, editor.Settings(), report, ui)) return report;
  std::string reason;
  // The size test covers the whole grid: cells of 200 x 150 in a 3 x 2 grid ask for 600 x 300. It
  // runs after the folder is prepared.
  if (w == 0 || h == 0 || !raster::CheckImageSize(w * x, h * y, &reason)) {
    Show(report, ui, "Fail");
    return report;
  }
  // An out-of-range selected falls back to the first input. "pic.png" with Jpg gives "pic_Big.jpg"
  // in the folder.
  if (selected >= inputs.size()) selected = 0;
  const std::string output =
      editor.Settings().OutputRoot + Stem(inputs[selected]) + "_Big" + RasterExtension(type);
  bool saved = false;
  try {
    raster::Bitmap picture(static_cast<int32_t>(w * x), static_cast<int32_t>(h * y),
                           raster::PixelFormat::Bit32);
    raster::Bitmap loaded, cell;
    for (size_t i = 0; i < cells; ++i) {
      if (editor.StopRequested()) {
        report.stopped = true;
        break;
      }
      RasterBatchEntry entry{inputs[i], true, false, {}};
      if (!editor.LoadRasterFile(inputs[i], loaded)) {
        entry.reason = editor.LastError();
        if (editor.LastLoadStatus() == core::RunStatus::Stopped) {
          entry.stopped = true;
          report.stopped = true;
          report.entries.push_back(entry);
          break;
        }
      } else if (!raster::ResizeBitmap(loaded, cell, static_cast<int32_t>(w), static_cast<int32_t>(h), ui)) {
        entry.reason = "cannot scale to " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
      } else {
        // Cell i goes to column i % x and row i / x, so with x = 3, cell 4 is drawn at (w, h).
        raster::DrawBitmap(picture, cell, static_cast<int32_t>(static_cast<int64_t>(i % x) * w),
                           static_cast<int32_t>(static_cast<int64_t>(i / x) * h));
        entry.success = true;
        ++report.successes;
      }
      report.entries.push_back(entry);
    }
    // A stopped run leaves no half-filled grid behind.
    if (report.stopped) {
      Show(report, ui, DoneMessage(report.successes, start));
      return report;
    }
    // The grid is saved even when some cells failed; successes counts only the cells drawn.
    saved = editor.SaveRasterFile(output, picture);
  } catch (...) {
    saved = false;
  }
  if (saved) {
    report.outputFiles.push_back(output);
    Show(report, ui, DoneMessage(report.successes, start));
  } else {
    // An exception and a failed save both show only "Fail". The entries gathered so far stay in
    // the report.
    Show(report, ui, "Fail");
  }
  return report;
}

RasterBatchReport RasterMakeThumbs(const std::vector<std::string>& inputs, size_t selected,
                                   const std::string& outputFolder, RasterFileType type,
                                   raster::TThumbsArray& tiles, raster::TRasEditor& editor,
                                   const core::RandomSource& random) {
  RasterBatchReport report;
  if (inputs.empty()) return report;
  auto& ui = editor.Interact();
  // A run that writes no mosaic says why instead of counting the tiles as converted files.
  const auto failed = [&report, &ui](const std::string& why) {
    report.error = why;
    Show(report, ui, why);
    return report;
  };
  // This passes when either the list or the kept tiles have two, so one input with kept tiles can
  // still run.
  if (inputs.size() < 2 && tiles.size() < 2) {
    return failed("a mosaic needs at least two tiles, the list names only " + std::to_string(inputs.size()) +
                  " file");
  }
  const auto start = Clock::now();
  if (!PrepareRasterRun(outputFolder, editor.Settings(), report, ui)) return report;
  // An out-of-range selected falls back to the first input.
  if (selected >= inputs.size()) selected = 0;
  const std::string root = editor.Settings().OutputRoot;
  const int thumbSize = editor.ThumbSize;
  raster::Bitmap target, small, mosaic;
  try {
    if (!editor.LoadRasterFile(inputs[selected], target)) {
      if (editor.LastLoadStatus() == core::RunStatus::Stopped) {
        report.stopped = true;
        return failed("stopped");
      }
      return failed("cannot read the target " + inputs[selected] + ": " + editor.LastError());
    }
    // small has one pixel per tile, grid.columns by grid.rows in size.
    const auto grid = raster::MosaicGridFor(target.Width(), target.Height(), thumbSize);
    if (!raster::ResizeBitmap(target, small, grid.columns, grid.rows, ui)) {
      return failed("cannot scale the target " + inputs[selected] + " to " + std::to_string(grid.columns) +
                    " x " + std::to_string(grid.rows) + " tiles");
    }

    // A different thumb width forces a rebuild without asking. Confirm is asked only when the kept
    // tiles could serve.
    bool rebuild = tiles.size() < 2 || tiles.front().Thumb.Width() != thumbSize;
    if (!rebuild) rebuild = ui.Confirm("Do you want to regenerate all thumbs?");
    if (rebuild) {
      // The collection is emptied before the loop, so a stop partway leaves only the tiles built
      // so far.
      tiles.clear();
      for (const auto& input : inputs) {
        if (editor.StopRequested()) {
          report.stopped = true;
          break;
        }
        // Uses the name a conversion of this input would get; a match cuts the thumbnail loop
        // short.
        if (IsSameFile(BatchOutputPath(root, input, RasterExtension(type)), input)) {
          Show(report, ui, "Please select another Output directory.");
          report.cutShort = true;
          break;
        }
        RasterBatchEntry entry{input, true, false, {}};
        entry.success = raster::AddThumb(input, tiles, thumbSize, ui, &entry.reason);
        if (entry.success) ++report.successes;
        report.entries.push_back(entry);
      }
    }
    // The tile count comes from tiles.size(), not from successes.
    if (tiles.size() < 2) {
      return failed("a mosaic needs at least two tiles, the list gave " + std::to_string(tiles.size()));
    }
    // A failure that leaves the mosaic empty is reported as a size refusal, and any other failure
    // as a stop.
    if (!raster::MakeMosaic(tiles, small, mosaic, thumbSize, random, ui, editor.Run())) {
      if (mosaic.Empty()) {
        return failed("a mosaic of " + std::to_string(small.Width()) + " x " +
                      std::to_string(small.Height()) + " tiles of " + std::to_string(thumbSize) +
                      " pixels is larger than a picture may be");
      }
      report.stopped = true;
      return failed("the mosaic was stopped before it was finished");
    }
    // Target "cat.png" with thumbSize 32 and Jpg gives "cat_small32.jpg" and "cat_big32.jpg". The
    // small file is written first, and a failure there leaves the big one unwritten.
    const std::string base = root + Stem(inputs[selected]);
    const std::string smallName = base + "_small" + std::to_string(thumbSize) + RasterExtension(type);
    const std::string bigName = base + "_big" + std::to_string(thumbSize) + RasterExtension(type);
    if (editor.SaveRasterFile(smallName, small))
      report.outputFiles.push_back(smallName);
    else
      return failed("cannot write " + smallName + ": " + editor.LastError());
    if (editor.SaveRasterFile(bigName, mosaic))
      report.outputFiles.push_back(bigName);
    else
      return failed("cannot write " + bigName + ": " + editor.LastError());
  } catch (const std::exception& e) {
    // The run's pictures go with this scope; the collection is emptied as after any error.
    tiles.clear();
    return failed(e.what());
  } catch (...) {
    tiles.clear();
    return failed("the mosaic failed");
  }
  Show(report, ui, DoneMessage(report.successes, start));
  return report;
}

raster::MosaicFolderReport MakeThumbsCmdline(const std::string& selected, raster::TRasEditor& editor,
                                             const core::RandomSource& random) {
  // The tiles come from the selected file's own folder. The result goes beside it with a ".jpg"
  // name whatever the dialog's type: "/p/cat.png" gives "/p/cat_big.jpg".
  const fs::path file(selected);
  const fs::path folder = file.parent_path();
  const fs::path output = folder / (file.stem().string() + "_big.jpg");
  return raster::MakeMosaicFromFolder(folder, file, output, editor.ThumbSize, random, editor.Interact(),
                                      editor.Run());
}

}  // namespace quill::batch
