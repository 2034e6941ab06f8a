#pragma once
// The vector options shared by every command that vectorizes (trace, convert, render, batch):
//   --type cad|pen|water|photo|0..3   the image type's presets, as the quick-start buttons apply them
//   --pen-style simple|complex        PenDrawingStyle (chosen before the presets, which read it)
//   --mode accurate|scaledown         ConvertMode
//   --quality 0..10                   the quality slider: DegTolerance 9P and VecTolerance 3P, each at least
//   1
//   --profile inline|middle|outline|edge   ProfileMode (after the presets, which set "middle")
//   --max-memory SIZE                 the most memory the run may take (instead of MaxMemoryMB)
//   --set KEY=VALUE                   any setting by its ini key, through the file's reading rules
//   --settings FILE                   the settings file to start from
// They apply in that order on top of the effective settings, so explicit options win over the
// presets and --set wins over everything.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "cli_progress.h"
#include "core/settings.h"
#include "session/session.h"

namespace quill::cli {

struct VectorOptions {
  SettingsOptions settings;
  std::optional<uint8_t> imageType;
  std::optional<uint8_t> penStyle;
  std::optional<uint8_t> convertMode;
  std::optional<int> quality;
  std::optional<uint8_t> profile;
  std::optional<uint64_t> maxMemory;     // bytes
  std::vector<std::string> assignments;  // KEY=VALUE, in command-line order
};

// Says on stderr that a scaled copy of a width x height picture was traced (the convert mode
// "scaledown" traces about 160,000 pixels), with both sizes and the option that traces the
// picture at its own size; nothing when the factor is 1.
void ReportScaledCopy(int32_t width, int32_t height, double factor);

// Adds the options above to a command; their values are checked while parsing.
void AddVectorOptions(CLI::App& command, VectorOptions& options);

// "cad", "pen", "water", "photo" (any case) or a digit 0..3.
std::optional<uint8_t> ParseImageType(std::string_view text);
std::optional<uint8_t> ParsePenStyle(std::string_view text);
std::optional<uint8_t> ParseConvertMode(std::string_view text);
// "inline", "middle", "outline", "edge" (any case) or a digit 0..3.
std::optional<uint8_t> ParseProfileMode(std::string_view text);

// Applies the options to settings in the documented order (the type's presets only when --type
// was given and withType is set). False with the reason on stderr when an assignment is refused.
// Warnings go to stderr (quiet: nothing is printed).
bool ApplyVectorOptions(const VectorOptions& options, core::QuillSettings& settings, bool withType = true,
                        bool quiet = false);
// The settings the vectorization will run with, worked out quietly before the picture is loaded
// so that its memory check counts that vectorization (the run itself applies the options again,
// with their warnings, as a quick-start button does).
core::QuillSettings RunSettingsForLoad(const VectorOptions& options, const core::QuillSettings& settings);

// The options as a settings step of the session's flows; it records in refused whether it
// refused the settings (the command then ends with a usage error).
session::SettingsStep VectorOptionsStep(const VectorOptions& options, bool& refused);

// The session of one vectorizing command: the tool's answers (no questions), Ctrl-C as the stop,
// progress on the terminal. settings must outlive it.
class CommandSession {
 public:
  explicit CommandSession(core::QuillSettings& settings);
  session::Session& operator*() { return session_; }
  session::Session* operator->() { return &session_; }

 private:
  TerminalProgress progress_;
  session::Session session_;
};

// "cannot load 'PATH': reason" on stderr for a failed load, "stopped" for a stopped one; true for
// a successful one.
bool ReportLoad(const core::RunResult& loaded, const std::string& path);

}  // namespace quill::cli
