#include "cli.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include "platform/paths.h"

namespace quill::cli {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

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

void PrintError(const std::string& message) {
  std::cerr << "quill: " << message << "\n";
}

const CLI::Validator& NonEmptyFolder() {
  static const CLI::Validator check(
      [](std::string& value) { return value.empty() ? std::string(kEmptyFolderMessage) : std::string(); }, "",
      "NonEmptyFolder");
  return check;
}

void ReportSkippedEntries(const std::string& list, const std::vector<batch::FileList::Skipped>& skipped) {
  for (const auto& entry : skipped) {
    const std::string reason = entry.reason == "file not found" ? std::string("no such file") : entry.reason;
    PrintError("skipped '" + entry.path + "' (entry " + std::to_string(entry.entry) + " of '" + list +
               "'): " + reason);
  }
}

}  // namespace quill::cli
