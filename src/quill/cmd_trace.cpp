// quill trace: vectorizes one raster image and prints what came out, as the status bar shows it
// after a quick-start vectorization, and how long it took.
#include <charconv>
#include <chrono>
#include <iostream>

#include "cli.h"
#include "cli_progress.h"
#include "cli_settings_overrides.h"

namespace quill::cli {
namespace {

struct TraceCommand {
  std::string input;
  VectorOptions options;
  bool quiet = false;
};

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
  const double s = std::chrono::duration<double>(elapsed).count();
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, s, std::chars_format::fixed, 3);
  return std::string(buffer, r.ptr);
}

int RunTrace(const TraceCommand& command) {
  auto settings = LoadEffectiveSettings(command.options.settings);
  if (!settings) return kExitFailure;
  CommandSession session(*settings);

  // The picture is vectorized as decoded: the 32-bit working copy that the app edits would only
  // cost time and memory here (64 MB for a 16-megapixel picture), and the colours are the same.
  raster::Bitmap picture;
  const core::QuillSettings loadSettings = RunSettingsForLoad(command.options, *settings);
  if (!ReportLoad(session->LoadPicture(command.input, picture, &loadSettings), command.input))
    return kExitFailure;
  // As a quick-start button: presets on a snapshot, vectorize, then the snapshot back.
  bool refused = false;
  const auto started = std::chrono::steady_clock::now();
  const auto result =
      session->QuickStart(std::nullopt, VectorOptionsStep(command.options, refused), &picture);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (refused) return kExitUsage;
  if (result.Status == core::RunStatus::Stopped) {
    PrintError("stopped");
    return kExitFailure;
  }
  if (!result.Ok()) {
    PrintError(result.Error.empty() ? "vectorization failed" : result.Error);
    return kExitFailure;
  }
  if (!command.quiet) ReportScaledCopy(picture.Width(), picture.Height(), result.ScaleFactor);
  std::cout << session->StatusText() << "\n";
  std::cout << "Elapsed: " << Seconds(elapsed) << " s\n";
  return kExitOk;
}

const bool registered =
    RegisterCommand({"trace", 30, [](CLI::App& app) -> std::function<int()> {
                       auto state = std::make_shared<TraceCommand>();
                       auto* sub = app.add_subcommand(
                           "trace", "Vectorize a raster image and print the layer, pixel and polygon counts");
                       sub->add_option("IN", state->input, "The raster image")->required()->type_name("IN");
                       AddVectorOptions(*sub, state->options);
                       sub->add_flag("-q,--quiet", state->quiet,
                                     "Print the counts only, without notes on how the picture was traced");
                       return [state]() { return RunTrace(*state); };
                     }});

}  // namespace
}  // namespace quill::cli
