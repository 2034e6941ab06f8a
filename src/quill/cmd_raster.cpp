// quill raster: loads a raster image, applies raster actions, filters and colour-depth changes in
// the order they are given, and writes the result in the format of the output's extension.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <optional>

#include "cli.h"
#include "core/enums.h"
#include "raster/color_depth.h"
#include "raster/filters.h"
#include "raster/ras_editor.h"
#include "raster/raster_actions.h"

namespace quill::cli {
namespace {

// Every repeatable option collects its values in its own vector, in order of occurrence. The
// option pointers let CollectSteps merge these vectors back into one sequence by where each
// occurrence stood on the command line.
struct RasterCommand {
  std::string input;
  std::string output;
  SettingsOptions settings;
  std::optional<uint64_t> maxMemory;
  std::vector<std::string> actions;
  std::vector<std::string> filters;
  // One entry per occurrence of --bits, --level and --threshold; the parser has already checked
  // their values.
  std::vector<int> bits;
  std::vector<int> levels;
  std::vector<int> thresholds;
  bool list = false;
  // The options whose occurrences are steps or settings, to replay them in command-line order.
  CLI::App* app = nullptr;
  CLI::Option* actionOption = nullptr;
  CLI::Option* filterOption = nullptr;
  CLI::Option* bitsOption = nullptr;
  CLI::Option* levelOption = nullptr;
  CLI::Option* thresholdOption = nullptr;
  CLI::Option* autoOption = nullptr;
  CLI::Option* noAutoOption = nullptr;
};

// The whole text must be a decimal int: "12x", "" and " 3" give nullopt, while "-1" parses and is
// left to the caller's range check.
std::optional<int> ParseNumber(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A name of the table (any case) or its number.
std::optional<int> ParseChoice(const std::string& text, std::span<const std::string_view> names, int first,
                               int last) {
  // A number is never tried as a name: "30" for a range ending at 24 is rejected outright.
  if (auto number = ParseNumber(text)) {
    if (*number >= first && *number <= last) return number;
    return std::nullopt;
  }
  // A name whose index lies outside first..last is refused too, so a table entry before first
  // cannot be chosen by name.
  auto index = core::FindName(names, text);
  if (index && *index >= first && *index <= last) return index;
  return std::nullopt;
}

// Quoted names from first to last inclusive, comma separated: names a, b, c with 0..2 give "a",
// "b", "c". last must be a valid index into names.
std::string NameList(std::span<const std::string_view> names, int first, int last) {
  std::string list;
  for (int i = first; i <= last; ++i) {
    if (!list.empty()) list += ", ";
    list += "\"" + std::string(names[static_cast<size_t>(i)]) + "\"";
  }
  return list;
}

// Action and Filter carry a table index; Bits, Level and Threshold carry the number given; AutoOn
// and AutoOff carry nothing, so value stays 0.
enum class StepKind { Action, Filter, Bits, Level, Threshold, AutoOn, AutoOff };
struct Step {
  StepKind kind;
  int value = 0;
};

// The steps in command-line order; false (with the reason printed) for an unknown name.
bool CollectSteps(const RasterCommand& command, std::vector<Step>& steps) {
  // One cursor per vector. parse_order lists an option once per occurrence, and each occurrence
  // added exactly one value, so the nth hit of an option takes its nth value; at() throws if they
  // ever disagree.
  size_t action = 0, filter = 0, bits = 0, level = 0, threshold = 0;
  // Options that are not steps, such as IN, OUT and the settings options, match no branch and are
  // passed over.
  for (const CLI::Option* option : command.app->parse_order()) {
    if (option == command.actionOption) {
      const std::string& text = command.actions.at(action++);
      const auto n =
          ParseChoice(text, core::RasterActionNames(), raster::kFirstRasterAction, raster::kLastRasterAction);
      if (!n) {
        PrintError(
            "unknown raster action '" + text + "'; use 1..24 or one of " +
            NameList(core::RasterActionNames(), raster::kFirstRasterAction, raster::kLastRasterAction));
        return false;
      }
      steps.push_back({StepKind::Action, *n});
    } else if (option == command.filterOption) {
      const std::string& text = command.filters.at(filter++);
      const auto n = ParseChoice(text, raster::FilterCaptions(), 0, raster::kFilterCount - 1);
      if (!n) {
        PrintError("unknown filter '" + text + "'; use 0..8 or one of " +
                   NameList(raster::FilterCaptions(), 0, raster::kFilterCount - 1));
        return false;
      }
      steps.push_back({StepKind::Filter, *n});
    } else if (option == command.bitsOption) {
      // No check needed here: IsMember and Range have already refused other values at parse time.
      steps.push_back({StepKind::Bits, command.bits.at(bits++)});
    } else if (option == command.levelOption) {
      steps.push_back({StepKind::Level, command.levels.at(level++)});
    } else if (option == command.thresholdOption) {
      steps.push_back({StepKind::Threshold, command.thresholds.at(threshold++)});
    } else if (option == command.autoOption) {
      steps.push_back({StepKind::AutoOn});
    } else if (option == command.noAutoOption) {
      steps.push_back({StepKind::AutoOff});
    }
  }
  return true;
}

// For example "640 x 480, " followed by the name of the pixel format.
std::string Describe(const raster::Bitmap& image) {
  return std::to_string(image.Width()) + " x " + std::to_string(image.Height()) + ", " +
         std::string(core::Name(image.Format()));
}

// Reports the outcome of one operation; false when the command must end.
bool Report(const raster::OpResult& result, const std::string& what) {
  // Declined and Refused end the command the same way as Failed. The final return covers a status
  // outside the listed ones.
  switch (result.status) {
    case raster::OpStatus::Done:
      return true;
    case raster::OpStatus::Stopped:
      // As every command reports a stop.
      PrintError("stopped");
      return false;
    case raster::OpStatus::Failed:
    case raster::OpStatus::Declined:
    case raster::OpStatus::Refused:
      PrintError(what + " failed: " + (result.reason.empty() ? std::string("unknown error") : result.reason));
      return false;
  }
  return false;
}

// Every raster action and filter with its number, as --action and --filter take them.
void PrintStepNames() {
  std::cout << "Raster actions (--action NAME or N):\n";
  for (int i = raster::kFirstRasterAction; i <= raster::kLastRasterAction; ++i)
    std::cout << "  " << i << "\t" << core::RasterActionNames()[static_cast<size_t>(i)] << "\n";
  std::cout << "Filters (--filter NAME or N):\n";
  for (int i = 0; i < raster::kFilterCount; ++i)
    std::cout << "  " << i << "\t" << raster::FilterCaptions()[static_cast<size_t>(i)] << "\n";
}

int RunRaster(const RasterCommand& command) {
  // --list needs neither file, which is why the parser does not require IN and OUT and they are
  // checked here instead.
  if (command.list) {
    PrintStepNames();
    return kExitOk;
  }
  if (command.input.empty() || command.output.empty()) {
    PrintError(command.input.empty() ? "IN is required" : "OUT is required");
    std::cerr << "Run 'quill raster --help' for more.\n";
    return kExitUsage;
  }
  std::vector<Step> steps;
  // Names are checked before the settings or the image are loaded, so a bad --action or --filter
  // costs no reading and exits with the usage code.
  if (!CollectSteps(command, steps)) return kExitUsage;
  // The Level, Threshold and auto-threshold steps change this copy, and the actions read it, so a
  // setting step affects only the actions after it. For example, --threshold 100 --action A
  // --threshold 50 --action B runs A with 100 and B with 50.
  auto settings = LoadEffectiveSettings(command.settings);
  if (!settings) return kExitFailure;
  ApplyMaxMemory(command.maxMemory, *settings);
  auto& interaction = Interaction();
  raster::TRasEditor editor(*settings, interaction);
  editor.SetRunControl({&Stop(), nullptr});
  // The steps work on a 32-bit copy of the picture, and the heavier ones on a second image of
  // that size.
  editor.LoadRunBytes = [](int32_t width, int32_t height) {
    return 2 * raster::WorkingCopyBytes(width, height);
  };

  raster::Bitmap image;
  // A stop during loading is reported as "stopped", the same as a stop between steps, not as a
  // load failure.
  if (!editor.LoadRasterFile(command.input, image)) {
    if (editor.LastLoadStatus() == core::RunStatus::Stopped) {
      PrintError("stopped");
      return kExitFailure;
    }
    PrintError("cannot load '" + command.input +
               "': " + (editor.LastError().empty() ? std::string("cannot be read") : editor.LastError()));
    return kExitFailure;
  }
  std::cout << "Loaded " << command.input << " (" << Describe(image) << ")\n";

  for (const Step& step : steps) {
    // Checked before each step, so a stop asked for during one step ends the run before the next
    // one, with nothing written.
    if (Stop().StopRequested()) {
      PrintError("stopped");
      return kExitFailure;
    }
    switch (step.kind) {
      case StepKind::Action: {
        const std::string name(core::Name(static_cast<core::TRasterAction>(step.value)));
        if (!Report(
                raster::ApplyRasterActionTo(image, step.value, *settings, core::RunControl{&Stop(), nullptr}),
                name))
          return kExitFailure;
        std::cout << "Applied " << name;
        // Only DichotomizeImage shows a setting: the stored Threshold, as set by the latest
        // --threshold step or by the loaded settings.
        if (step.value == static_cast<int>(core::TRasterAction::DichotomizeImage)) {
          std::cout << " (Threshold " << static_cast<int>(settings->Threshold) << ")";
        }
        std::cout << "\n";
        break;
      }
      case StepKind::Filter: {
        const std::string name(raster::FilterCaptions()[static_cast<size_t>(step.value)]);
        editor.Kernel = raster::FilterKernelFor(step.value)->weights;
        editor.Divisor = raster::FilterKernelFor(step.value)->divisor;
        if (!Report(raster::ApplyFilterTo(image, step.value, &Stop()), "filter " + name)) return kExitFailure;
        std::cout << "Filtered with " << name << "\n";
        break;
      }
      case StepKind::Bits:
        // FormatForBits maps the parsed 1, 4, 8, 16, 24 or 32 to a pixel format. Nothing is
        // checked after the change, so this step reports no failure.
        raster::TRasEditor::ChangeColorBits(image, raster::FormatForBits(step.value));
        std::cout << "Reduced the colours to " << step.value << " bits per pixel\n";
        break;
      case StepKind::Level:
        // The cast cannot lose bits, because Range(0, 255) has already checked the value.
        settings->Level = static_cast<uint8_t>(step.value);
        std::cout << "Level " << step.value << "\n";
        break;
      case StepKind::Threshold:
        settings->Threshold = static_cast<uint8_t>(step.value);
        std::cout << "Threshold " << step.value << "\n";
        break;
      case StepKind::AutoOn:
        settings->blAutoThreshHold = true;
        std::cout << "Automatic threshold on\n";
        break;
      case StepKind::AutoOff:
        settings->blAutoThreshHold = false;
        std::cout << "Automatic threshold off\n";
        break;
    }
  }

  // The last step may have finished just as a stop was asked for: nothing is written then either.
  if (Stop().StopRequested()) {
    PrintError("stopped");
    return kExitFailure;
  }
  if (!editor.SaveRasterFile(command.output, image)) {
    PrintError("cannot write '" + command.output +
               "': " + (editor.LastError().empty() ? std::string("write failed") : editor.LastError()));
    return kExitFailure;
  }
  // Describe is taken again after all the steps, so a --bits change shows in the pixel format.
  std::cout << "Wrote " << command.output << " (" << Describe(image) << ")\n";
  return kExitOk;
}

const bool registered = RegisterCommand(
    {"raster", 50, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<RasterCommand>();
       auto* sub = app.add_subcommand("raster",
                                      "Apply raster actions, filters and colour-depth changes to an image, "
                                      "in the order given, and write it");
       // CollectSteps walks this subcommand's parse_order, so the pointer must be set before any
       // parsing.
       state->app = sub;
       sub->add_option("IN", state->input, "The raster image to read (required but with --list)")
           ->type_name("IN");
       sub->add_option("OUT", state->output, "The image to write (.bmp, .jpg, .gif, .wmf or .png)")
           ->type_name("OUT");
       sub->add_flag("--list", state->list, "Print every raster action and filter with its number, and exit");
       // expected(1) with TakeAll means each occurrence takes one value and all of them are kept,
       // so --action can repeat and interleave with the other steps.
       state->actionOption =
           sub->add_option("--action", state->actions,
                           "A raster action by name (\"Gray Image\", \"DeNoise\", ...) or number 1..24")
               ->type_name("NAME|N")
               ->expected(1)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
       state->filterOption =
           sub->add_option("--filter", state->filters,
                           "A convolution filter by caption (\"Blur\", \"Sharp\", ...) or number 0..8")
               ->type_name("NAME|N")
               ->expected(1)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
       state->bitsOption =
           sub->add_option("--bits", state->bits, "Reduce the colours to what N bits per pixel can hold")
               ->type_name("N")
               ->expected(1)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
               ->check(CLI::IsMember({1, 4, 8, 16, 24, 32}));
       state->levelOption = sub->add_option("--level", state->levels, "Level for the steps after it (0..255)")
                                ->type_name("N")
                                ->expected(1)
                                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                ->check(CLI::Range(0, 255));
       state->thresholdOption =
           sub->add_option("--threshold", state->thresholds, "Threshold for the steps after it (0..255)")
               ->type_name("N")
               ->expected(1)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
               ->check(CLI::Range(0, 255));
       // The flags store nothing; only their positions in parse_order matter, turning the
       // automatic threshold on or off for the steps after them.
       state->autoOption =
           sub->add_flag("--auto-threshold")
               ->description("Two-level images after this take the mean intensity as threshold");
       state->noAutoOption = sub->add_flag("--no-auto-threshold")
                                 ->description("Two-level images after this use the fixed threshold");
       AddSettingsOption(*sub, state->settings);
       AddMaxMemoryOption(*sub, state->maxMemory);
       sub->footer(
           "Steps run in the order given; --level, --threshold and --auto-threshold change the settings for "
           "the steps "
           "after them.");
       // The runner is called after parsing, when state holds every value.
       return [state]() { return RunRaster(*state); };
     }});

}  // namespace
}  // namespace quill::cli
