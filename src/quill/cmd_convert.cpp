// quill convert: vectorizes one raster image and writes the result as a vector file in the
// format of the output name's extension, the program's main job from the command line.
#include <iostream>

#include "cli.h"
#include "cli_progress.h"
#include "cli_settings_overrides.h"
#include "output/editor_output.h"

namespace quill::cli {
namespace {

struct ConvertCommand {
  std::string input;
  std::string output;
  VectorOptions options;
  std::optional<uint8_t> lineType;
  bool quiet = false;
};

// The extensions that can be written, for messages and help: ".ai, .dxf, .gbr, .svg".
std::string WritableExtensions() {
  std::string list;
  for (const auto& format : output::VectorFormats()) {
    if (!format.supported) continue;
    if (!list.empty()) list += ", ";
    list += format.extension;
  }
  return list;
}

int RunConvert(const ConvertCommand& command) {
  // An output we cannot write is known before any work is done.
  const auto* format = output::FindVectorFormat(command.output);
  if (format == nullptr || !format->supported) {
    const std::string ext = output::UpperExtension(command.output);
    PrintError("cannot write '" + command.output + "': " +
               (ext.empty() ? std::string("the name has no extension")
                            : "vector format '" + ext + "' is not supported") +
               " (use " + WritableExtensions() + ")");
    return kExitFailure;
  }

  auto settings = LoadEffectiveSettings(command.options.settings);
  if (!settings) return kExitFailure;
  CommandSession session(*settings);

  // As the app's raster-to-vector-file command: presets on a snapshot, convert, snapshot back.
  bool refused = false;
  const auto options = VectorOptionsStep(command.options, refused);
  const auto outcome = session->ConvertFile(command.input, command.output, [&](core::QuillSettings& s) {
    if (command.lineType) s.LineType = static_cast<core::TLineType>(*command.lineType);
    return options(s);
  });
  if (refused) return kExitUsage;

  using Step = output::ConvertOutcome::Step;
  switch (outcome.step) {
    case Step::Written:
      break;
    case Step::Stopped:
      PrintError("stopped");
      return kExitFailure;
    case Step::MissingInput:
      PrintError("cannot load '" + command.input + "': file not found");
      return kExitFailure;
    case Step::LoadFailed:
      PrintError("cannot load '" + command.input +
                 "': " + (outcome.reason.empty() ? "cannot be read" : outcome.reason));
      return kExitFailure;
    case Step::VectorizeFailed:
      PrintError("cannot vectorize '" + command.input +
                 "': " + (outcome.reason.empty() ? "the vectorization failed" : outcome.reason));
      return kExitFailure;
    case Step::EmptyResult:
      PrintError("nothing to write: no polygons were found in '" + command.input + "'");
      return kExitFailure;
    case Step::UnsupportedFormat:
      PrintError("cannot write '" + command.output + "': unsupported vector format");
      return kExitFailure;
    case Step::WriteFailed:
      PrintError("cannot write '" + command.output + "'" +
                 (outcome.reason.empty() ? "" : ": " + outcome.reason));
      return kExitFailure;
  }
  if (command.quiet) return kExitOk;
  ReportScaledCopy(outcome.pictureWidth, outcome.pictureHeight, outcome.scaleFactor);
  std::cout << session::QuickStartStatusText(outcome.stats) << "\n";
  std::cout << "Wrote " << command.output << "\n";
  return kExitOk;
}

std::optional<uint8_t> ParseLineType(const std::string& text) {
  std::string lower;
  for (char c : text)
    lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  if (lower == "poly" || lower == "polyline" || lower == "0") return 0;
  if (lower == "bezier" || lower == "1") return 1;
  return std::nullopt;
}

const bool registered = RegisterCommand(
    {"convert", 40, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<ConvertCommand>();
       auto* sub = app.add_subcommand(
           "convert", "Vectorize a raster image and write a vector file in the format of its extension (" +
                          WritableExtensions() +
                          "); the refit uses the tolerances as the settings hold them");
       sub->add_option("IN", state->input, "The raster image")->required()->type_name("IN");
       sub->add_option("OUT", state->output, "The vector file to write")->required()->type_name("OUT");
       sub->add_option_function<std::string>(
              "--line-type",
              [state](const std::string& text) {
                state->lineType = ParseLineType(text);
                if (!state->lineType) throw CLI::ValidationError("--line-type", "expected poly or bezier");
              },
              "The outline the Illustrator and SVG files draw: poly or bezier")
           ->type_name("poly|bezier");
       AddVectorOptions(*sub, state->options);
       sub->add_flag("-q,--quiet", state->quiet, "Print nothing but warnings and errors");
       return [state]() { return RunConvert(*state); };
     }});

}  // namespace
}  // namespace quill::cli
