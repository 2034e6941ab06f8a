/*
 * Holds the shared plumbing of the quill command-line tool. Commands add themselves to a
 * function-local registry, and the non-interactive answers and the stop token are process-wide
 * objects created on first use. Signal handlers raise that stop token. LoadEffectiveSettings
 * builds settings from defaults, an explicit --settings file or the usual location. The
 * memory-size parser backs the --max-memory option, and CollectBatchInputs expands command-line
 * names into a FileList, reporting anything it skips on stderr.
 */
#include "cli.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/paths.h"
#include "raster/codecs/codecs.h"

namespace quill::cli {

// A function-local static is built on first call, so commands registering from other files' static
// initialisers never see an unconstructed vector.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// Always returns true.
bool RegisterCommand(Command command) {
  Registry().push_back(std::move(command));
  return true;
}

core::NonInteractive& Interaction() {
  static core::NonInteractive interaction;
  return interaction;
}

core::StopToken& Stop() {
  static core::StopToken stop;
  return stop;
}

namespace {
// The first signal only raises the stop token. A second one, seeing the stop already requested,
// calls _Exit(130), which skips destructors and atexit handlers; this happens whichever of the
// three signals arrives.
void OnInterrupt(int) {
  // A second Ctrl-C ends the program at once, as users expect.
  if (Stop().StopRequested()) std::_Exit(130);
  Stop().RaiseStop();
}
}  // namespace

void InstallStopOnInterrupt() {
  // A termination request (a job scheduler's SIGTERM, a closed terminal's SIGHUP) stops the
  // command the way Ctrl-C does: the run ends at its next stopping point, nothing half-written
  // is left, and what was done is reported.
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    std::signal(signal, OnInterrupt);
}

void AddSettingsOption(CLI::App& command, SettingsOptions& options) {
  command.add_option("--settings", options.file, "Read the settings from FILE instead of VovArAde.ini")
      ->type_name("FILE");
}

// There are three paths. --defaults returns the start-up defaults without reading any file. An
// explicit file is read over the defaults and fails only when it cannot be read at all. Otherwise
// LoadSettings reads the resolved usual location. Only the last two print reading warnings.
std::optional<core::QuillSettings> LoadEffectiveSettings(const SettingsOptions& options) {
  const auto location = core::ResolveSettingsLocation(platform::ProgramFolder());
  const std::string outputRoot = core::DefaultOutputRoot(location);
  core::QuillSettings settings;
  const auto random = core::ClockSeededRandom();
  if (options.defaults) {
    core::SetDefaultSettings(settings, random, outputRoot);
    return settings;
  }
  core::SettingsLoadResult result;
  if (!options.file.empty()) {
    core::SetDefaultSettings(settings, random, outputRoot);
    result = core::ReadSettingsFile(options.file, settings, outputRoot);
    if (!result.fileRead) {
      PrintError("cannot read settings file '" + options.file + "'");
      return std::nullopt;
    }
  } else {
    result = core::LoadSettings(location.File(), settings, random, outputRoot);
  }
  for (const auto& warning : result.warnings)
    std::cerr << "quill: warning: " << warning << "\n";
  return settings;
}

// Digits are followed by at most one suffix letter. "512M" gives 512 << 20 = 536870912 and "2g"
// gives 2147483648. "", "0", "M", "12KB" and "1.5G" are rejected.
std::optional<uint64_t> ParseMemorySize(std::string_view text) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Before each digit, values above (MAX - 9) / 10 are refused so that value * 10 + 9 cannot
    // wrap.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  int shift = 0;
  if (i + 1 == text.size()) {
    switch (text[i]) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'm':
      case 'M':
        shift = 20;
        break;
      case 'g':
      case 'G':
        shift = 30;
        break;
      default:
        return std::nullopt;
    }
  } else if (i != text.size()) {
    return std::nullopt;
  }
  // Zero is refused, and the check against UINT64_MAX >> shift keeps the shift from dropping high
  // bits.
  if (value == 0 || value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

void AddMaxMemoryOption(CLI::App& command, std::optional<uint64_t>& bytes) {
  command
      .add_option_function<std::string>(
          "--max-memory", [&bytes](const std::string& v) { bytes = ParseMemorySize(v); },
          "The most memory a run may take (decoding, working images, tracing), in bytes or with K, M or G; "
          "a larger picture is refused before decoding (default: the MaxMemoryMB setting, or half of the "
          "physical memory)")
      ->check(CLI::Validator(
          [](std::string& v) -> std::string {
            return ParseMemorySize(v) ? std::string() : "'" + v + "' is not a size such as 512M or 2G";
          },
          "", "MemorySize"))
      ->type_name("SIZE");
}

void ApplyMaxMemory(const std::optional<uint64_t>& bytes, core::QuillSettings& settings) {
  // When the option was not given, the settings keep their own value.
  if (bytes) settings.MaxMemoryBytes = *bytes;
}

void PrintError(const std::string& message) {
  std::cerr << "quill: " << message << "\n";
}

const CLI::Validator& NonEmptyFolder() {
  // Built once and shared by every command that checks a folder option.
  static const CLI::Validator check(
      [](std::string& value) { return value.empty() ? std::string(kEmptyFolderMessage) : std::string(); }, "",
      "NonEmptyFolder");
  return check;
}

bool CollectBatchInputs(const std::vector<std::string>& names, batch::FileList& files) {
  for (const auto& name : names) {
    std::error_code ec;
    const std::filesystem::path path(name);
    // The .fl extension is tested first, so a folder named like a list is still loaded as a list.
    // A list that cannot be read ends the whole collection with false.
    if (raster::LowerExtension(path) == ".fl") {
      std::string error;
      std::vector<batch::FileList::Skipped> skipped;
      if (!files.Load(path, &error, &skipped)) {
        PrintError(error);
        return false;
      }
      ReportSkippedEntries(name, skipped);
    } else if (std::filesystem::is_directory(path, ec)) {
      std::vector<std::string> pictures;
      // Iteration uses the error_code overloads and is not recursive. A file needs a known raster
      // extension and must be a regular file.
      for (std::filesystem::directory_iterator it(path, ec);
           !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (raster::HasRasterDecoder(it->path()) && it->is_regular_file(ec))
          pictures.push_back(it->path().string());
      }
      // A folder read error is printed but not fatal; the pictures gathered before it are still
      // added.
      if (ec) PrintError("cannot read folder '" + name + "': " + ec.message());
      // Sorting makes the order independent of how the filesystem lists the folder.
      std::sort(pictures.begin(), pictures.end());
      if (pictures.empty() && !ec) PrintError("skipped '" + name + "': the folder holds no picture");
      files.AddExisting(pictures);
    } else if (const std::string problem = batch::ListEntryProblem(name); !problem.empty()) {
      // "file not found" is reworded to "no such file", matching ReportSkippedEntries.
      PrintError("skipped '" + name +
                 "': " + (problem == "file not found" ? std::string("no such file") : problem));
    } else {
      files.AddExisting({name});
    }
  }
  return true;
}

void ReportSkippedEntries(const std::string& list, const std::vector<batch::FileList::Skipped>& skipped) {
  for (const auto& entry : skipped) {
    const std::string reason = entry.reason == "file not found" ? std::string("no such file") : entry.reason;
    PrintError("skipped '" + entry.path + "' (entry " + std::to_string(entry.entry) + " of '" + list +
               "'): " + reason);
  }
}

}  // namespace quill::cli
