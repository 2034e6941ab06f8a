// quill batch INPUT... --out DIR: converts every picture of file lists (.fl), folders and single
// pictures into vector files.
#include <unistd.h>

#include <iostream>

#include "batch/file_list.h"
#include "batch/output_root.h"
#include "batch/vector_batch.h"
#include "batch/vector_converter.h"
#include "cli.h"
#include "cli_batch_runs.h"
#include "cli_settings_overrides.h"
#include "core/ini_file.h"
#include "core/settings_table.h"

namespace quill::cli {
namespace {

struct BatchCommand {
  std::vector<std::string> inputs;  // lists (.fl), folders and pictures, in order
  std::string out;
  std::string format = "ai";
  int jobs = 1;
  VectorOptions vector;
  BatchRunOptions runs;
};

std::optional<batch::VectorFileType> ParseVectorFormat(const std::string& text) {
  const std::pair<const char*, batch::VectorFileType> names[] = {{"ai", batch::VectorFileType::Illustrator},
                                                                 {"dxf", batch::VectorFileType::Dxf},
                                                                 {"gbr", batch::VectorFileType::Gerber},
                                                                 {"svg", batch::VectorFileType::Svg}};
  for (const auto& [name, type] : names) {
    if (core::EqualsIgnoreCase(text, name)) return type;
  }
  return std::nullopt;
}

// "[ 3/24] name" rewritten in place on a terminal; nothing otherwise.
class ProgressBar {
 public:
  explicit ProgressBar(size_t total) : total_(total), enabled_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressBar() {
    if (enabled_ && shown_) std::cerr << "\r\033[K" << std::flush;
  }
  void Done(size_t count) {
    if (!enabled_) return;
    const size_t width = 30;
    const size_t filled = total_ == 0 ? width : count * width / total_;
    std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << count << "/"
              << total_ << std::flush;
    shown_ = true;
  }
  void Clear() {
    if (enabled_ && shown_) std::cerr << "\r\033[K" << std::flush;
  }

 private:
  size_t total_;
  bool enabled_;
  bool shown_ = false;
};

int Run(BatchCommand& c) {
  auto settings = LoadEffectiveSettings(c.vector.settings);
  if (!settings) return kExitFailure;
  const auto format = ParseVectorFormat(c.format);
  if (!format) {
    PrintError("unknown format '" + c.format + "' (ai, dxf, gbr or svg)");
    return kExitUsage;
  }
  if (c.jobs < 1) {
    PrintError("--jobs must be at least 1");
    return kExitUsage;
  }
  batch::PlanOptions planOptions;
  if (!ResolveBatchRun(c.runs, planOptions)) return kExitUsage;
  batch::FileList files;
  if (!CollectBatchInputs(c.inputs, files)) return kExitFailure;
  // The options apply as the dialog's controls do: the type and the quality slider are the
  // run's; everything else is set before the run. --profile and --set are applied again after
  // the type's presets so that they still win over them.
  VectorOptions before = c.vector;
  before.imageType.reset();
  before.quality.reset();
  if (!ApplyVectorOptions(before, *settings, false)) return kExitUsage;
  const int position = c.vector.quality.value_or(batch::RefitPositionFor(*settings));
  batch::ApplyRefitPosition(*settings, position);

  // The entries of this run: its shard, less those a repeated run finds done. Without --shard and
  // --resume that is the whole list, none skipped.
  const std::string outputFolder = batch::WithTrailingSeparator(c.out);
  const auto plan = batch::PlanBatch(
      files.Entries(),
      [&](const std::string& input) { return batch::VectorOutputPath(outputFolder, input, *format); },
      planOptions);
  std::vector<size_t> planOfInput;  // the plan entry of each input converted
  batch::VectorBatchRequest request;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].skip != batch::SkipReason::None) continue;
    request.inputs.push_back(plan[i].input);
    planOfInput.push_back(i);
  }
  request.imageType =
      c.vector.imageType ? static_cast<core::TImageType>(*c.vector.imageType) : settings->ImageType;
  request.refitPosition = position;
  request.outputFolder = c.out;
  request.fileType = *format;
  request.jobs = c.jobs;
  if (files.Empty()) {
    std::cout << "0 Files Converted Successed.\n";
    return kExitFailure;
  }
  RunManifest manifest;
  if (!manifest.Open(c.runs, planOptions, outputFolder)) return kExitFailure;

  // The skipped entries go into the manifest first, the converted ones as each ends, so a run
  // killed half-way leaves the lines of what it finished.
  for (const auto& p : plan) {
    if (p.skip == batch::SkipReason::None) continue;
    manifest.Record({p.input, p.output, "Skipped", batch::SkipReasonText(p.skip), {}, 0, 0, {}},
                    p.skip == batch::SkipReason::UpToDate);
  }
  // On stdout they are listed in list order among the converted ones.
  size_t listed = 0;  // plan entries listed so far
  size_t skippedEntries = 0;
  const auto listSkippedBefore = [&](size_t end) {
    for (; listed < end; ++listed) {
      const auto& p = plan[listed];
      if (p.skip == batch::SkipReason::None) continue;
      ++skippedEntries;
      std::cout << "Skipped\t" << p.input << "\t" << p.output << "\n" << std::flush;
    }
  };
  std::vector<char> recorded(request.inputs.size(), 0);
  if (request.inputs.empty()) {
    // Nothing left to convert in this run: a shard of a short list, or a finished one resumed.
    listSkippedBefore(plan.size());
    std::cout << "0 Files Converted Successed.\n";
    if (c.runs.SplitsOrRepeats()) std::cout << SkippedSummary(skippedEntries) << "\n";
    return manifest.Finish() ? kExitOk : kExitFailure;
  }

  const std::vector<std::string> assignments = c.vector.assignments;
  const std::optional<uint8_t> profile = c.vector.profile;
  request.afterPresets = [assignments, profile](core::QuillSettings& s) {
    // The presets set the profile, so the chosen one goes on again after them.
    if (profile) s.ProfileMode = static_cast<core::TProfileMode>(*profile);
    std::vector<std::string> ignored;
    std::string why;
    for (const auto& a : assignments)
      core::ApplySettingAssignment(s, a, ignored, &why);
  };
  batch::VectorBatchMemory memory;
  ProgressBar bar(request.inputs.size());
  const auto report = batch::RunVectorBatch(
      request, *settings, memory, core::RunControl{&Stop(), nullptr}, batch::EditorConverterFactory(),
      [&](size_t index, const batch::VectorBatchEntry& e) {
        bar.Clear();
        listSkippedBefore(planOfInput[index]);
        listed = planOfInput[index] + 1;
        std::cout << e.Result() << "\t" << e.input << "\t" << e.output << "\n" << std::flush;
        // Why a file failed, for the person reading the terminal; stdout keeps its columns.
        if (e.done && !e.success && !e.outcome.reason.empty()) PrintError(e.input + ": " + e.outcome.reason);
        const char* status = e.done ? (e.success ? "Done" : "Failed") : "Stopped";
        manifest.Record({e.input,
                         e.output,
                         status,
                         e.outcome.reason,
                         e.success ? e.stats : std::nullopt,
                         e.seconds,
                         0,
                         {}},
                        e.success);
        recorded[index] = 1;
        bar.Done(index + 1);
      });
  bar.Clear();
  // The entries the run never reached still get their line, so the manifest accounts for every
  // entry of the run.
  for (size_t i = 0; i < request.inputs.size(); ++i) {
    if (recorded[i]) continue;
    const auto& p = plan[planOfInput[i]];
    const bool noFolder = !report.started;
    std::string reason = noFolder ? report.folderError : std::string("not started");
    manifest.Record({p.input, p.output, noFolder ? "Failed" : "Stopped", reason, {}, 0, 0, {}}, false);
  }
  if (!report.started) {
    std::string message = report.folderError;
    for (char& ch : message) {
      if (ch == '\r') ch = '\n';
    }
    PrintError(message);
    listSkippedBefore(plan.size());
    manifest.Finish();
    return kExitFailure;
  }
  listSkippedBefore(plan.size());
  if (report.stopped) std::cout << "Stopped.\n";
  std::cout << report.finalMessage << "\n";
  if (c.runs.SplitsOrRepeats()) std::cout << SkippedSummary(skippedEntries) << "\n";
  if (!manifest.Finish()) return kExitFailure;
  return report.successes == static_cast<int>(request.inputs.size()) ? kExitOk : kExitFailure;
}

const bool registered = RegisterCommand(
    {"batch", 70, [](CLI::App& app) -> std::function<int()> {
       auto c = std::make_shared<BatchCommand>();
       auto* sub = app.add_subcommand(
           "batch",
           "Convert every picture of file lists, folders and single pictures into vector files; as in the "
           "batch dialog the refit "
           "tolerances come from the quality slider (--quality, else the position DegTolerance stands for)");
       sub->add_option("INPUT", c->inputs,
                       "File lists (.fl), folders (their pictures, by name) and pictures, converted in the "
                       "order given")
           ->required()
           ->type_name("LIST.fl|FOLDER|PICTURE");
       sub->add_option("--out", c->out, "Output folder, not empty (one missing level is created)")
           ->required()
           ->check(NonEmptyFolder())
           ->type_name("DIR");
       sub->add_option("--format", c->format, "Vector format: ai (default), dxf, gbr or svg")
           ->type_name("FMT");
       sub->add_option("--jobs", c->jobs, "Files converted at once (default 1)")->type_name("N");
       AddVectorOptions(*sub, c->vector);
       AddBatchRunOptions(*sub, c->runs);
       return [c]() { return Run(*c); };
     }});

}  // namespace
}  // namespace quill::cli
