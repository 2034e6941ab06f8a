#pragma once
// The vector options shared by every command that vectorizes (trace, convert, render, batch):
//   --type cad|pen|water|photo|0..3   the image type's presets, as the quick-start buttons apply them
//   --pen-style simple|complex        PenDrawingStyle (chosen before the presets, which read it)
//   --mode accurate|scaledown         ConvertMode
//   --quality 0..10                   DegTolerance 9P and VecTolerance 3P, each at least 1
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
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"

namespace quill::cli {

struct VectorOptions {
  SettingsOptions settings;
  std::optional<uint8_t> imageType;
  std::optional<uint8_t> penStyle;
  std::optional<uint8_t> convertMode;
  std::optional<int> quality;
  std::vector<std::string> assignments;  // KEY=VALUE, in command-line order
};

// Adds the options above to a command; their values are checked while parsing.
void AddVectorOptions(CLI::App& command, VectorOptions& options);

// "cad", "pen", "water", "photo" (any case) or a digit 0..3.
std::optional<uint8_t> ParseImageType(std::string_view text);
std::optional<uint8_t> ParsePenStyle(std::string_view text);
std::optional<uint8_t> ParseConvertMode(std::string_view text);

// The quality slider: DegTolerance := max(1, 9 x quality), VecTolerance := max(1, 3 x quality).
void ApplyQuality(core::QuillSettings& settings, int quality);

// Sets one setting by its ini key (either section, any case) from "KEY=VALUE", reading the value
// by the same rules as the settings file (ranges, moduli, the defaults of unreadable values).
// Warnings of those rules are appended to warnings. False with a reason for a malformed
// assignment or an unknown key; the settings are then unchanged.
bool ApplySettingAssignment(core::QuillSettings& settings, std::string_view assignment,
                            std::vector<std::string>& warnings, std::string* error);

// Applies the options to settings in the documented order. setImageType applies a type's
// presets (the vector editor's SetImageType); it is called only when --type was given. False
// with the reason on stderr when an assignment is refused. Warnings go to stderr.
bool ApplyVectorOptions(const VectorOptions& options, core::QuillSettings& settings,
                        const std::function<void(uint8_t)>& setImageType);

// The engines of one vectorizing command: a raster editor and a vector editor on the given
// settings, with the command line's answers (no questions) and progress on the terminal.
class VectorEngines {
 public:
  explicit VectorEngines(core::QuillSettings& settings);
  // Loads the picture into the raster editor; false with the reason on stderr.
  bool LoadInput(const std::string& path);
  // Loads the picture as decoded, without the editor's 32-bit working copy; false with the
  // reason on stderr.
  bool LoadPicture(const std::string& path, raster::Bitmap& picture);

  TerminalProgress progress;
  raster::TRasEditor ras;
  vectorize::TQuillEditor editor;
};

}  // namespace quill::cli
