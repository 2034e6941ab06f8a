// quill rbatch convert|merge|thumbs: the raster batch runs over a file list.
#include <algorithm>
#include <iostream>

#include "batch/file_list.h"
#include "batch/output_root.h"
#include "batch/raster_batch.h"
#include "cli.h"
#include "cli_batch_runs.h"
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
  BatchRunOptions runs;  // convert only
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

void PrintEntry(const batch::RasterBatchEntry& e) {
  std::cout << e.Result() << "\t" << e.input;
  if (!e.success && !e.stopped && !e.reason.empty()) std::cout << "\t" << e.reason;
  std::cout << "\n";
}

// What follows the entries: the files written, the messages and the error.
void PrintReportEnd(const batch::RasterBatchReport& report) {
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

void PrintReport(const batch::RasterBatchReport& report) {
  for (const auto& e : report.entries)
    PrintEntry(e);
  PrintReportEnd(report);
}

// convert with --shard, --resume or --manifest: the entries of this run, the skipped ones listed
// among the converted ones in list order, every entry recorded in the manifest.
int RunConvert(RasterBatchCommand& c, const batch::FileList& files, const batch::PlanOptions& planOptions,
               int action, batch::RasterFileType type, raster::TRasEditor& editor) {
  const std::string folder = batch::WithTrailingSeparator(c.out);
  const auto plan = batch::PlanBatch(
      files.Entries(),
      [&](const std::string& input) {
        return batch::BatchOutputPath(folder, input, batch::RasterExtension(type));
      },
      planOptions);
  std::vector<std::string> inputs;
  std::vector<size_t> planOfInput;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].skip != batch::SkipReason::None) continue;
    inputs.push_back(plan[i].input);
    planOfInput.push_back(i);
  }
  RunManifest manifest;
  if (!manifest.Open(c.runs, planOptions, folder)) return kExitFailure;
  // The skipped entries go into the manifest first, the converted ones as each ends, so a run
  // killed half-way leaves the lines of what it finished.
  for (const auto& p : plan) {
    if (p.skip == batch::SkipReason::None) continue;
    manifest.Record({p.input, p.output, "Skipped", batch::SkipReasonText(p.skip), {}, 0, 0, {}},
                    p.skip == batch::SkipReason::UpToDate);
  }
  size_t recorded = 0;
  batch::RasterBatchReport report;
  if (!inputs.empty()) {
    report = batch::RasterConvert(inputs, action, c.out, type, editor, [&](const batch::RasterBatchEntry& e) {
      const auto& p = plan[planOfInput[recorded++]];
      // A file the stop cut short is recorded as stopped.
      const char* status = e.success ? "Done" : (e.stopped || Stop().StopRequested() ? "Stopped" : "Failed");
      manifest.Record({p.input, p.output, status, e.reason, {}, e.seconds, 0, {}}, e.success);
    });
  }
  // The entries never reached: the folder could not be made, the run stopped, or it ended at an
  // output that would replace its input.
  for (size_t i = recorded; i < inputs.size(); ++i) {
    const auto& p = plan[planOfInput[i]];
    std::string status = "Stopped";
    std::string reason = "not started";
    if (!report.started) {
      status = "Failed";
      reason = report.messages.empty() ? std::string("the run did not start") : report.messages.front();
    } else if (report.cutShort && i == recorded) {
      status = "Failed";
      reason = "the output would replace its own input";
    }
    manifest.Record({p.input, p.output, status, reason, {}, 0, 0, {}}, false);
  }

  size_t skipped = 0;
  size_t reached = 0;  // entries of the report printed
  for (const auto& p : plan) {
    if (p.skip != batch::SkipReason::None) {
      ++skipped;
      std::cout << "Skipped\t" << p.input << "\n";
    } else if (reached < report.entries.size()) {
      PrintEntry(report.entries[reached++]);
    }
  }
  PrintReportEnd(report);
  if (inputs.empty()) std::cout << "0 Files Converted Successed.\n";
  if (c.runs.SplitsOrRepeats()) std::cout << SkippedSummary(skipped) << "\n";
  const bool manifestOk = manifest.Finish();
  const bool allDone =
      inputs.empty() || (report.started && !report.stopped && !report.cutShort && report.error.empty() &&
                         report.entries.size() == inputs.size() &&
                         std::all_of(report.entries.begin(), report.entries.end(),
                                     [](const batch::RasterBatchEntry& e) { return e.success; }));
  return allDone && manifestOk ? kExitOk : kExitFailure;
}

int Run(RasterBatchCommand& c, CLI::App* convert, CLI::App* merge, CLI::App* thumbs) {
  batch::PlanOptions planOptions;
  if (convert->parsed() && !ResolveBatchRun(c.runs, planOptions)) return kExitUsage;
  auto settings = LoadEffectiveSettings(c.settings);
  if (!settings) return kExitFailure;
  ApplyMaxMemory(c.maxMemory, *settings);
  batch::FileList files;
  std::string error;
  std::vector<batch::FileList::Skipped> skipped;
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
    if (!c.runs.shard.empty() || c.runs.resume || !c.runs.manifest.empty()) {
      return RunConvert(c, files, planOptions, *action, *format, editor);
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
       AddBatchRunOptions(*convert, c->runs);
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
