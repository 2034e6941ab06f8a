#pragma once
// Shared pieces of the command-line tool: the command registry, the effective settings, the
// non-interactive answers with Ctrl-C as the stop request, and error reporting.
#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_list.h"
#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"

namespace quill::cli {

// Exit statuses: 0 success, 1 a failed operation, 2 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Each command adds itself to the registry from its own source file. Setup adds the
// subcommand to the app and returns the function that runs it once parsing succeeded.
struct Command {
  std::string name;
  int order;  // position in the help text
  std::function<std::function<int()>(CLI::App& app)> setup;
};
bool RegisterCommand(Command command);

// The interaction of the command-line tool: questions take their non-interactive answer.
core::NonInteractive& Interaction();
// The stop token of the running command, raised by Ctrl-C, SIGTERM or SIGHUP (a second one ends
// the program at once).
core::StopToken& Stop();
void InstallStopOnInterrupt();

// The effective settings as the app would see them: defaults, then the settings file (or the
// file given with --settings). Warnings of the reading rules are printed on stderr.
struct SettingsOptions {
  std::string file;       // --settings FILE; empty for the usual location
  bool defaults = false;  // the start-up defaults only
};
void AddSettingsOption(CLI::App& command, SettingsOptions& options);
// Fails (with the reason on stderr) only when an explicitly named file cannot be read.
std::optional<core::QuillSettings> LoadEffectiveSettings(const SettingsOptions& options);

// --max-memory SIZE: the most memory the run may take, in bytes or with a K, M or G suffix
// (1024-based, any case). It takes the place of the MaxMemoryMB setting for the run; a picture
// whose decoding and processing would need more is refused before it is decoded.
std::optional<uint64_t> ParseMemorySize(std::string_view text);
void AddMaxMemoryOption(CLI::App& command, std::optional<uint64_t>& bytes);
// Stores the option's value in the settings (nothing when it was not given).
void ApplyMaxMemory(const std::optional<uint64_t>& bytes, core::QuillSettings& settings);

// Prints "quill: message" on stderr.
void PrintError(const std::string& message);

// The check of an output folder option: an empty name is a usage error (it would otherwise end
// up as the filesystem root).
const CLI::Validator& NonEmptyFolder();
inline constexpr const char* kEmptyFolderMessage =
    "the output folder must not be empty (use . for the current folder)";

// The pictures a batch converts: each name is a file list (by its .fl extension, any case), a
// folder (the files in it whose extension a decoder reads, sorted by name, without subfolders)
// or a picture. What cannot be taken is named on stderr with the reason; false, after saying
// why, when a list cannot be read.
bool CollectBatchInputs(const std::vector<std::string>& names, batch::FileList& files);

// One line on stderr for each entry of a list that was skipped:
// "skipped 'PATH' (entry N of 'LIST'): REASON".
void ReportSkippedEntries(const std::string& list, const std::vector<batch::FileList::Skipped>& skipped);

}  // namespace quill::cli
