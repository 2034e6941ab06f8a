#include "batch/raster_batch.h"

#include <cstdio>
#include <filesystem>

#include "batch/output_root.h"
#include "core/rounding.h"
#include "raster/convert.h"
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
  return ".jpg";
}

std::string ElapsedText(std::chrono::milliseconds elapsed) {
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
  return std::to_string(successes) + " Files Converted Successed.\r\r" +
         ElapsedText(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
}

std::string Stem(const std::string& path) {
  return fs::path(path).stem().string();
}

}  // namespace

bool PrepareRasterRun(const std::string& outputFolder, core::QuillSettings& settings,
                      RasterBatchReport& report, core::Interaction& interaction) {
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
                                raster::TRasEditor& editor) {
  RasterBatchReport report;
  if (inputs.empty()) return report;
  auto& ui = editor.Interact();
  const auto start = Clock::now();
  if (!PrepareRasterRun(outputFolder, editor.Settings(), report, ui)) return report;
  const std::string root = editor.Settings().OutputRoot;
  raster::Bitmap bitmap;
  try {
    for (const auto& input : inputs) {
      if (editor.StopRequested()) {
        report.stopped = true;
        break;
      }
      const std::string output = BatchOutputPath(root, input, RasterExtension(type));
      if (IsSameFile(output, input)) {
        Show(report, ui, "Please select another Output directory.");
        report.cutShort = true;
        break;
      }
      RasterBatchEntry entry{input, true, false};
      if (editor.LoadRasterFile(input, bitmap)) {
        // A picture whose action did not run to its end is not written as if it had.
        const core::RunResult applied = editor.ApplyRasterAction(bitmap, action);
        if (applied.status == core::RunStatus::Stopped) report.stopped = true;
        entry.success = applied.Ok() && editor.SaveRasterFile(output, bitmap);
      }
      if (entry.success) {
        ++report.successes;
        report.outputFiles.push_back(output);
      }
      report.entries.push_back(entry);
    }
  } catch (...) {
    // Any other failure ends the run quietly; what was done stays.
  }
  Show(report, ui, DoneMessage(report.successes, start));
  return report;
}

RasterBatchReport RasterMerge(const std::vector<std::string>& inputs, int& x, int& y, int32_t cellWidth,
                              int32_t cellHeight, size_t selected, const std::string& outputFolder,
                              RasterFileType type, raster::TRasEditor& editor) {
  RasterBatchReport report;
  if (inputs.empty()) return report;
  auto& ui = editor.Interact();
  const bool xBad = x < 1 || x > 20;
  const bool yBad = y < 1 || y > 20;
  if (xBad || yBad) {
    if (xBad) x = 1;
    if (yBad) y = 1;
    Show(report, ui, "Size Must between 1 ~ 20.");
    return report;
  }
  const size_t cells = static_cast<size_t>(x) * static_cast<size_t>(y);
  if (inputs.size() < cells) {
    Show(report, ui, "Input files must be over " + std::to_string(cells) + ".");
    return report;
  }
  const int64_t w = cellWidth < 0 ? -static_cast<int64_t>(cellWidth) : cellWidth;
  const int64_t h = cellHeight < 0 ? -static_cast<int64_t>(cellHeight) : cellHeight;
  const auto start = Clock::now();
  if (!PrepareRasterRun(outputFolder, editor.Settings(), report, ui)) return report;
  std::string reason;
  if (w == 0 || h == 0 || !raster::CheckImageSize(w * x, h * y, &reason)) {
    Show(report, ui, "Fail");
    return report;
  }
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
      RasterBatchEntry entry{inputs[i], true, false};
      if (editor.LoadRasterFile(inputs[i], loaded) &&
          raster::ResizeBitmap(loaded, cell, static_cast<int32_t>(w), static_cast<int32_t>(h), ui)) {
        raster::DrawBitmap(picture, cell, static_cast<int32_t>(static_cast<int64_t>(i % x) * w),
                           static_cast<int32_t>(static_cast<int64_t>(i / x) * h));
        entry.success = true;
        ++report.successes;
      }
      report.entries.push_back(entry);
    }
    saved = editor.SaveRasterFile(output, picture);
  } catch (...) {
    saved = false;
  }
  if (saved) {
    report.outputFiles.push_back(output);
    Show(report, ui, DoneMessage(report.successes, start));
  } else {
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
  const auto start = Clock::now();
  if (!PrepareRasterRun(outputFolder, editor.Settings(), report, ui)) return report;
  if (selected >= inputs.size()) selected = 0;
  const std::string root = editor.Settings().OutputRoot;
  const int thumbSize = editor.ThumbSize;
  raster::Bitmap target, small, mosaic;
  try {
    if (!editor.LoadRasterFile(inputs[selected], target)) {
      Show(report, ui, DoneMessage(0, start));
      return report;
    }
    const auto grid = raster::MosaicGridFor(target.Width(), target.Height(), thumbSize);
    raster::ResizeBitmap(target, small, grid.columns, grid.rows, ui);

    bool rebuild = tiles.size() < 2 || tiles.front().Thumb.Width() != thumbSize;
    if (!rebuild) rebuild = ui.Confirm("Do you want to regenerate all thumbs?");
    if (rebuild) {
      tiles.clear();
      for (const auto& input : inputs) {
        if (editor.StopRequested()) {
          report.stopped = true;
          break;
        }
        if (IsSameFile(BatchOutputPath(root, input, RasterExtension(type)), input)) {
          Show(report, ui, "Please select another Output directory.");
          report.cutShort = true;
          break;
        }
        RasterBatchEntry entry{input, true, raster::AddThumb(input, tiles, thumbSize, ui)};
        if (entry.success) ++report.successes;
        report.entries.push_back(entry);
      }
    }
    if (raster::MakeMosaic(tiles, small, mosaic, thumbSize, random, ui, editor.Run())) {
      const std::string base = root + Stem(inputs[selected]);
      const std::string smallName = base + "_small" + std::to_string(thumbSize) + RasterExtension(type);
      const std::string bigName = base + "_big" + std::to_string(thumbSize) + RasterExtension(type);
      if (editor.SaveRasterFile(smallName, small)) report.outputFiles.push_back(smallName);
      if (editor.SaveRasterFile(bigName, mosaic)) report.outputFiles.push_back(bigName);
    }
  } catch (...) {
    // The run's pictures go with this scope; the collection is emptied as after any error.
    tiles.clear();
  }
  Show(report, ui, DoneMessage(report.successes, start));
  return report;
}

raster::MosaicFolderReport MakeThumbsCmdline(const std::string& selected, raster::TRasEditor& editor,
                                             const core::RandomSource& random) {
  const fs::path file(selected);
  const fs::path folder = file.parent_path();
  const fs::path output = folder / (file.stem().string() + "_big.jpg");
  return raster::MakeMosaicFromFolder(folder, file, output, editor.ThumbSize, random, editor.Interact(),
                                     editor.Run());
}

}  // namespace quill::batch
