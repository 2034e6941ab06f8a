// quill rbatch convert|merge|thumbs: the raster batch runs over a file list.
#include <algorithm>
#include <iostream>

#include "batch/file_list.h"
#include "batch/raster_batch.h"
#include "cli.h"
#include "core/enums.h"
#include "core/ini_file.h"
#include "raster/thumbnails.h"

namespace quill::cli {
namespace {

// Messages of the dialogs break lines with carriage returns; a terminal wants line feeds.
std::string ForTerminal(std::string text) {
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

struct RasterBatchCommand {
  std::string list;
  std::string out;
  std::string format = "jpg";
  std::string action = "0";
  int x = 2;
  int y = 2;
  std::string select;
  std::string target;
  int thumbSize = 0;
  SettingsOptions settings;
  std::optional<uint64_t> maxMemory;
};

std::optional<batch::RasterFileType> ParseFormat(const std::string& text) {
  const auto names = {
      std::pair{"bmp", batch::RasterFileType::Bmp}, std::pair{"jpg", batch::RasterFileType::Jpg},
      std::pair{"jpeg", batch::RasterFileType::Jpg}, std::pair{"gif", batch::RasterFileType::Gif}};
  for (const auto& [name, type] : names) {
    if (core::EqualsIgnoreCase(text, name)) return type;
  }
  return std::nullopt;
}

// A raster action by its name (any case) or its number 0..24.
std::optional<int> ParseAction(const std::string& text) {
  if (auto byName = core::FindName(core::RasterActionNames(), text)) return byName;
  try {
    size_t used = 0;
    const int n = std::stoi(text, &used);
    if (used == text.size() && n >= 0 && n <= 24) return n;
  } catch (...) {
  }
  return std::nullopt;
}

// The index of the file in the list (compared as paths), or nullopt.
std::optional<size_t> IndexOf(const batch::FileList& files, const std::string& path) {
  std::error_code ec;
  for (size_t i = 0; i < files.Size(); ++i) {
    if (files.Entries()[i] == path || std::filesystem::equivalent(files.Entries()[i], path, ec)) return i;
  }
  return std::nullopt;
}

void PrintReport(const batch::RasterBatchReport& report) {
  for (const auto& e : report.entries) {
    std::cout << e.Result() << "\t" << e.input;
    if (!e.success && !e.stopped && !e.reason.empty()) std::cout << "\t" << e.reason;
    std::cout << "\n";
  }
  for (const auto& f : report.outputFiles)
    std::cout << "Wrote\t" << f << "\n";
  // As the vector batch reports a stop: the files a stop cut short, then "Stopped.", then the
  // summary.
  if (report.stopped) std::cout << "Stopped.\n";
  // Why no picture was written goes to stderr like every other failure.
  for (const auto& m : report.messages) {
    if (m != report.error) std::cout << ForTerminal(m) << "\n";
  }
  if (!report.error.empty()) PrintError(ForTerminal(report.error));
}

int Run(RasterBatchCommand& c, CLI::App* convert, CLI::App* merge, CLI::App* thumbs) {
  auto settings = LoadEffectiveSettings(c.settings);
  if (!settings) return kExitFailure;
  ApplyMaxMemory(c.maxMemory, *settings);
  batch::FileList files;
  std::string error;
  size_t skipped = 0;
  if (!files.Load(c.list, &error, &skipped)) {
    PrintError(error);
    return kExitFailure;
  }
  ReportSkippedEntries(c.list, skipped);
  if (files.Empty()) {
    PrintError("the list '" + c.list + "' names no existing file");
    return kExitFailure;
  }
  const auto format = ParseFormat(c.format);
  if (!format) {
    PrintError("unknown format '" + c.format + "' (bmp, jpg or gif)");
    return kExitUsage;
  }
  raster::TRasEditor editor(*settings, Interaction());
  editor.SetRunControl({&Stop(), nullptr});
  // Each picture goes through a 32-bit copy for its action, and the heavier actions need a second.
  editor.LoadRunBytes = [](int32_t width, int32_t height) {
    return 2 * raster::WorkingCopyBytes(width, height);
  };
  batch::RasterBatchReport report;
  if (convert->parsed()) {
    const auto action = ParseAction(c.action);
    if (!action) {
      PrintError("unknown raster action '" + c.action + "'");
      return kExitUsage;
    }
    report = batch::RasterConvert(files.Entries(), *action, c.out, *format, editor);
  } else if (merge->parsed()) {
    size_t selected = 0;
    if (!c.select.empty()) {
      const auto index = IndexOf(files, c.select);
      if (!index) {
        PrintError("'" + c.select + "' is not in the list");
        return kExitFailure;
      }
      selected = *index;
    }
    // The cells take the size of the selected picture, as the dialog's preview shows it.
    raster::Bitmap preview;
    if (!editor.LoadRasterFile(files.Entries()[selected], preview)) {
      PrintError(editor.LastLoadStatus() == core::RunStatus::Stopped
                     ? std::string("stopped")
                     : "cannot read '" + files.Entries()[selected] + "': " + editor.LastError());
      return kExitFailure;
    }
    report = batch::RasterMerge(files.Entries(), c.x, c.y, preview.Width(), preview.Height(), selected, c.out,
                                *format, editor);
  } else if (thumbs->parsed()) {
    const auto index = IndexOf(files, c.target);
    if (!index) {
      PrintError("the target '" + c.target + "' is not in the list");
      return kExitFailure;
    }
    if (c.thumbSize != 0) editor.ThumbSize = raster::ClampThumbSize(c.thumbSize);
    raster::TThumbsArray tiles;
    report = batch::RasterMakeThumbs(files.Entries(), *index, c.out, *format, tiles, editor,
                                     core::ClockSeededRandom());
  }
  PrintReport(report);
  const bool allDone = report.started && !report.stopped && !report.cutShort && report.error.empty() &&
                       report.outputFiles.size() > 0 &&
                       std::all_of(report.entries.begin(), report.entries.end(),
                                   [](const batch::RasterBatchEntry& e) { return e.success; });
  return allDone ? kExitOk : kExitFailure;
}

const bool registered = RegisterCommand(
    {"rbatch", 71, [](CLI::App& app) -> std::function<int()> {
       auto c = std::make_shared<RasterBatchCommand>();
       auto* rbatch =
           app.add_subcommand("rbatch", "Raster batch runs over a file list: convert, merge, thumbs");
       rbatch->require_subcommand(1);
       const auto common = [&](CLI::App* sub) {
         sub->add_option("LIST", c->list, "The file list")->required()->type_name("LIST.fl");
         sub->add_option("--out", c->out, "Output folder, not empty (one missing level is created)")
             ->required()
             ->check(NonEmptyFolder())
             ->type_name("DIR");
         sub->add_option("--format", c->format, "Output format: bmp, jpg (default) or gif")->type_name("FMT");
         AddSettingsOption(*sub, c->settings);
         AddMaxMemoryOption(*sub, c->maxMemory);
       };
       auto* convert =
           rbatch->add_subcommand("convert", "Convert every file, optionally through one raster action");
       common(convert);
       convert
           ->add_option("--action", c->action, "Raster action by name or number (default 0, \"No Action\")")
           ->type_name("NAME|N");
       auto* merge = rbatch->add_subcommand("merge", "Merge the first X x Y files into one grid picture");
       common(merge);
       merge->add_option("-x", c->x, "Columns, 1..20")->required();
       merge->add_option("-y", c->y, "Rows, 1..20")->required();
       merge
           ->add_option("--select", c->select,
                        "The file whose size and name the picture takes (default the first)")
           ->type_name("FILE");
       auto* thumbs =
           rbatch->add_subcommand("thumbs", "Build a photo mosaic of TARGET from tiles of every file");
       common(thumbs);
       thumbs->add_option("--target", c->target, "The picture to rebuild (must be in the list)")
           ->required()
           ->type_name("FILE");
       thumbs->add_option("--thumb-size", c->thumbSize, "Tile edge in pixels, 40..120 (default 60)")
           ->type_name("N");
       return [c, convert, merge, thumbs]() { return Run(*c, convert, merge, thumbs); };
     }});

}  // namespace
}  // namespace quill::cli
