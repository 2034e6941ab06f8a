/*
 * Parses the vectorize options shared by the commands and applies them to settings. Each
 * enumerated option accepts a case-insensitive name or its digit, and a CLI11 validator reuses the
 * same parser so bad values become usage errors. ApplyVectorOptions writes the parsed values in a
 * fixed order, ending with the --set assignments. VectorOptionsStep and RunSettingsForLoad wrap it
 * for sessions and loads. CommandSession ties a session to the tool's non-interactive answers, its
 * stop token and terminal progress.
 */
#include "cli_settings_overrides.h"

#include <iostream>

#include "batch/vector_batch.h"
#include "core/ini_file.h"
#include "core/settings_table.h"

namespace quill::cli {
namespace {

// A name matches case-insensitively and returns its position. Otherwise a single digit below the
// name count is taken as the index. For the image types, "Photo" gives 3 and "2" gives 2, while
// "4" and "10" give nullopt.
std::optional<uint8_t> ParseNamed(std::string_view text, std::initializer_list<std::string_view> names) {
  uint8_t index = 0;
  for (std::string_view name : names) {
    if (core::EqualsIgnoreCase(text, name)) return index;
    ++index;
  }
  if (text.size() == 1 && text[0] >= '0' && text[0] < static_cast<char>('0' + names.size())) {
    return static_cast<uint8_t>(text[0] - '0');
  }
  return std::nullopt;
}

// A CLI11 validator from one of the parsers, so mistakes are usage errors with the allowed values.
template <typename Parser>
CLI::Validator Accepts(Parser parser, std::string description) {
  // The parser is captured by value. An empty string means accepted, and any other text is the
  // error CLI11 shows.
  return CLI::Validator(
      [parser](std::string& value) -> std::string {
        return parser(value) ? std::string() : "'" + value + "' is not one of the accepted values";
      },
      std::move(description));
}

}  // namespace

// The position of each name is the value cast to the settings enum, so reordering the names
// changes their meaning.
std::optional<uint8_t> ParseImageType(std::string_view text) {
  return ParseNamed(text, {"cad", "pen", "water", "photo"});
}
std::optional<uint8_t> ParsePenStyle(std::string_view text) {
  return ParseNamed(text, {"simple", "complex"});
}
std::optional<uint8_t> ParseConvertMode(std::string_view text) {
  return ParseNamed(text, {"accurate", "scaledown"});
}
std::optional<uint8_t> ParseProfileMode(std::string_view text) {
  return ParseNamed(text, {"inline", "middle", "outline", "edge"});
}

void AddVectorOptions(CLI::App& command, VectorOptions& options) {
  command
      .add_option_function<std::string>(
          "--type", [&options](const std::string& v) { options.imageType = ParseImageType(v); },
          "Apply the presets of an image type: cad, pen, water, photo (or 0..3)")
      ->check(Accepts(ParseImageType, "cad|pen|water|photo|0..3"))
      ->type_name("TYPE");
  command
      .add_option_function<std::string>(
          "--pen-style", [&options](const std::string& v) { options.penStyle = ParsePenStyle(v); },
          "Pen drawing style: simple (4 grey levels) or complex (8)")
      ->check(Accepts(ParsePenStyle, "simple|complex"))
      ->type_name("STYLE");
  command
      .add_option_function<std::string>(
          "--mode", [&options](const std::string& v) { options.convertMode = ParseConvertMode(v); },
          "Convert mode: accurate (trace at full size) or scaledown (trace at about 160000 pixels)")
      ->check(Accepts(ParseConvertMode, "accurate|scaledown"))
      ->type_name("MODE");
  command
      .add_option_function<int>(
          "--quality", [&options](const int& v) { options.quality = v; },
          "Refit quality 0 (fine) .. 10 (rough): DegTolerance 9P, VecTolerance 3P")
      ->check(CLI::Range(0, 10))
      ->type_name("P");
  command
      .add_option_function<std::string>(
          "--profile", [&options](const std::string& v) { options.profile = ParseProfileMode(v); },
          "Outline profile: inline (through the boundary pixels), middle or outline (grown by the buffer "
          "pixels), edge (on the pixel edges, shared exactly by neighbours, corners kept)")
      ->check(Accepts(ParseProfileMode, "inline|middle|outline|edge|0..3"))
      ->type_name("PROFILE");
  AddMaxMemoryOption(command, options.maxMemory);
  // Each --set value is checked at parse time. allow_extra_args(false) makes each occurrence take
  // exactly one KEY=VALUE.
  command.add_option("--set", options.assignments, "Override a setting by its ini key (repeatable)")
      ->type_name("KEY=VALUE")
      ->check(CLI::Validator([](std::string& value) { return core::SettingAssignmentProblem(value); }, "",
                             "SettingAssignment"))
      ->allow_extra_args(false);
  AddSettingsOption(command, options.settings);
}

void ReportScaledCopy(int32_t width, int32_t height, double factor) {
  // Nothing is printed for an unscaled run or an empty size. The target size is recomputed by
  // PlanScaleDown from the original size, not taken from factor.
  if (factor == 1.0 || width <= 0 || height <= 0) return;
  const auto plan = vectorize::PlanScaleDown(width, height);
  std::cerr << "quill: traced a copy scaled from " << width << " x " << height << " to " << plan.Width
            << " x " << plan.Height << " pixels; --mode accurate traces the picture at its own size\n";
}

// Values are applied in this order: pen style, type presets (only with withType), mode, quality,
// profile, memory, then the --set assignments. An ini key therefore has the last word, and a later
// --set beats an earlier one. The first refused assignment returns false with the earlier ones
// already applied. quiet silences both errors and warnings.
bool ApplyVectorOptions(const VectorOptions& options, core::QuillSettings& settings, bool withType,
                        bool quiet) {
  if (options.penStyle) settings.PenDrawingStyle = static_cast<core::TPenDrawingStyle>(*options.penStyle);
  if (options.imageType && withType)
    vectorize::ApplyImageTypePresets(settings, static_cast<core::TImageType>(*options.imageType));
  if (options.convertMode) settings.ConvertMode = static_cast<core::TConvertMode>(*options.convertMode);
  if (options.quality) batch::ApplyRefitPosition(settings, *options.quality);
  if (options.profile) settings.ProfileMode = static_cast<core::TProfileMode>(*options.profile);
  ApplyMaxMemory(options.maxMemory, settings);
  for (const auto& assignment : options.assignments) {
    std::vector<std::string> warnings;
    std::string error;
    if (!core::ApplySettingAssignment(settings, assignment, warnings, &error)) {
      if (!quiet) PrintError(error);
      return false;
    }
    if (quiet) continue;
    for (const auto& w : warnings)
      std::cerr << "quill: warning: " << w << "\n";
  }
  return true;
}

session::SettingsStep VectorOptionsStep(const VectorOptions& options, bool& refused) {
  refused = false;
  // The step captures options and refused by reference, so both must outlive it. Each call
  // overwrites refused.
  return [&options, &refused](core::QuillSettings& settings) {
    refused = !ApplyVectorOptions(options, settings);
    return !refused;
  };
}

core::QuillSettings RunSettingsForLoad(const VectorOptions& options, const core::QuillSettings& settings) {
  // Works on a copy with presets applied and messages silenced, leaving the caller's settings
  // untouched.
  core::QuillSettings run = settings;
  ApplyVectorOptions(options, run, true, true);
  return run;
}

CommandSession::CommandSession(core::QuillSettings& settings) : session_(settings, Interaction(), &Stop()) {
  // The session shares the tool's process-wide interaction and stop token, and reports to this
  // object's terminal progress.
  session_.Editor().Interactive = false;
  session_.SetProgress(&progress_);
}

bool ReportLoad(const core::RunResult& loaded, const std::string& path) {
  if (loaded.Ok()) return true;
  // A stopped load prints only "stopped". Otherwise the reason is shown, or "cannot be read" when
  // it is empty.
  if (loaded.status == core::RunStatus::Stopped) {
    PrintError("stopped");
    return false;
  }
  PrintError("cannot load '" + path +
             "': " + (loaded.reason.empty() ? std::string("cannot be read") : loaded.reason));
  return false;
}

}  // namespace quill::cli
