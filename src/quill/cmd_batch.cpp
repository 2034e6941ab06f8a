// quill batch LIST.fl --out DIR: converts every file of a list into vector files.
#include <unistd.h>

#include <iostream>

#include "batch/file_list.h"
#include "batch/vector_batch.h"
#include "batch/vector_converter.h"
#include "cli.h"
#include "cli_settings_overrides.h"
#include "core/ini_file.h"
#include "core/settings_table.h"

namespace quill::cli {
namespace {

struct BatchCommand {
  std::string list;
  std::string out;
  std::string format = "ai";
  int jobs = 1;
  VectorOptions vector;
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
  batch::FileList files;
  std::string error;
  size_t skipped = 0;
  if (!files.Load(c.list, &error, &skipped)) {
    PrintError(error);
    return kExitFailure;
  }
  ReportSkippedEntries(c.list, skipped);
  // The options apply as the dialog's controls do: the type and the quality slider are the
  // run's; everything else is set before the run. --profile and --set are applied again after
  // the type's presets so that they still win over them.
  VectorOptions before = c.vector;
  before.imageType.reset();
  before.quality.reset();
  if (!ApplyVectorOptions(before, *settings, false)) return kExitUsage;
  const int position = c.vector.quality.value_or(batch::RefitPositionFor(*settings));
  batch::ApplyRefitPosition(*settings, position);

  batch::VectorBatchRequest request;
  request.inputs = files.Entries();
  request.imageType =
      c.vector.imageType ? static_cast<core::TImageType>(*c.vector.imageType) : settings->ImageType;
  request.refitPosition = position;
  request.outputFolder = c.out;
  request.fileType = *format;
  request.jobs = c.jobs;
  if (request.inputs.empty()) {
    std::cout << "0 Files Converted Successed.\n";
    return kExitFailure;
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
      [&bar](size_t index, const batch::VectorBatchEntry& e) {
        bar.Clear();
        std::cout << e.Result() << "\t" << e.input << "\t" << e.output << "\n" << std::flush;
        // Why a file failed, for the person reading the terminal; stdout keeps its columns.
        if (e.done && !e.success && !e.outcome.reason.empty()) PrintError(e.input + ": " + e.outcome.reason);
        bar.Done(index + 1);
      });
  bar.Clear();
  if (!report.started) {
    std::string message = report.folderError;
    for (char& ch : message) {
      if (ch == '\r') ch = '\n';
    }
    PrintError(message);
    return kExitFailure;
  }
  if (report.stopped) std::cout << "Stopped.\n";
  std::cout << report.finalMessage << "\n";
  return report.successes == static_cast<int>(request.inputs.size()) ? kExitOk : kExitFailure;
}

const bool registered = RegisterCommand(
    {"batch", 70, [](CLI::App& app) -> std::function<int()> {
       auto c = std::make_shared<BatchCommand>();
       auto* sub = app.add_subcommand(
           "batch",
           "Convert every file of a file list into vector files; as in the batch dialog the refit "
           "tolerances come from the quality slider (--quality, else the position DegTolerance stands for)");
       sub->add_option("LIST", c->list, "The file list")->required()->type_name("LIST.fl");
       sub->add_option("--out", c->out, "Output folder, not empty (one missing level is created)")
           ->required()
           ->check(NonEmptyFolder())
           ->type_name("DIR");
       sub->add_option("--format", c->format, "Vector format: ai (default), dxf, gbr or svg")
           ->type_name("FMT");
       sub->add_option("--jobs", c->jobs, "Files converted at once (default 1)")->type_name("N");
       AddVectorOptions(*sub, c->vector);
       return [c]() { return Run(*c); };
     }});

}  // namespace
}  // namespace quill::cli
