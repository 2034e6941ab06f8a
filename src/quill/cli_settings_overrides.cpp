#include "cli_settings_overrides.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>

#include "core/ini_file.h"

namespace quill::cli {
namespace {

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
  return CLI::Validator(
      [parser](std::string& value) -> std::string {
        return parser(value) ? std::string() : "'" + value + "' is not one of the accepted values";
      },
      std::move(description));
}

// A file of our own in the temporary folder, removed when the scope ends.
class TemporaryFile {
 public:
  TemporaryFile() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("quill-set-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".ini");
  }
  ~TemporaryFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::optional<uint8_t> ParseImageType(std::string_view text) {
  return ParseNamed(text, {"cad", "pen", "water", "photo"});
}
std::optional<uint8_t> ParsePenStyle(std::string_view text) {
  return ParseNamed(text, {"simple", "complex"});
}
std::optional<uint8_t> ParseConvertMode(std::string_view text) {
  return ParseNamed(text, {"accurate", "scaledown"});
}

void ApplyQuality(core::QuillSettings& settings, int quality) {
  settings.DegTolerance = std::max(1, 9 * quality);
  settings.VecTolerance = std::max(1, 3 * quality);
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
  command.add_option("--set", options.assignments, "Override a setting by its ini key (repeatable)")
      ->type_name("KEY=VALUE")
      ->allow_extra_args(false);
  AddSettingsOption(command, options.settings);
}

bool ApplySettingAssignment(core::QuillSettings& settings, std::string_view assignment,
                            std::vector<std::string>& warnings, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0)
    return fail("'" + std::string(assignment) + "' is not KEY=VALUE");
  const std::string key(assignment.substr(0, eq));
  const std::string value(assignment.substr(eq + 1));

  // The settings as their file holds them, with the one key replaced, read back by the file's
  // own rules: a value means on the command line exactly what it means in the file.
  core::IniFile ini = core::IniFile::Parse(core::SettingsText(settings));
  const core::IniFile::Section* home = nullptr;
  std::string storedKey;
  for (const auto& section : ini.Sections()) {
    for (const auto& entry : section.entries) {
      if (core::EqualsIgnoreCase(entry.first, key)) {
        home = &section;
        storedKey = entry.first;
      }
    }
  }
  if (home == nullptr) return fail("unknown setting '" + key + "'");
  const std::string sectionName = home->name;
  ini.Write(sectionName, storedKey, value);

  TemporaryFile file;
  std::string why;
  if (!core::WriteFileAtomically(file.Path(), ini.Text(), &why)) return fail("cannot apply --set: " + why);
  core::QuillSettings updated = settings;
  const auto result = core::ReadSettingsFile(file.Path(), updated, settings.OutputRoot);
  if (!result.fileRead) return fail("cannot apply --set: the temporary settings file could not be read");
  for (const auto& w : result.warnings)
    warnings.push_back(w);
  settings = std::move(updated);
  return true;
}

bool ApplyVectorOptions(const VectorOptions& options, core::QuillSettings& settings,
                        const std::function<void(uint8_t)>& setImageType) {
  if (options.penStyle) settings.PenDrawingStyle = *options.penStyle;
  if (options.imageType && setImageType) setImageType(*options.imageType);
  if (options.convertMode) settings.ConvertMode = *options.convertMode;
  if (options.quality) ApplyQuality(settings, *options.quality);
  for (const auto& assignment : options.assignments) {
    std::vector<std::string> warnings;
    std::string error;
    if (!ApplySettingAssignment(settings, assignment, warnings, &error)) {
      PrintError(error);
      return false;
    }
    for (const auto& w : warnings)
      std::cerr << "quill: warning: " << w << "\n";
  }
  return true;
}

VectorEngines::VectorEngines(core::QuillSettings& settings)
    : ras(settings, Interaction()), editor(settings, ras, Interaction(), progress) {
  editor.Interactive = false;
}

namespace {
bool ReportLoad(bool loaded, const raster::TRasEditor& ras, const std::string& path) {
  if (loaded) return true;
  const std::string why = ras.LastError().empty() ? "cannot be read" : ras.LastError();
  PrintError("cannot load '" + path + "': " + why);
  return false;
}
}  // namespace

bool VectorEngines::LoadInput(const std::string& path) {
  return ReportLoad(ras.LoadSourceFile(path), ras, path);
}

bool VectorEngines::LoadPicture(const std::string& path, raster::Bitmap& picture) {
  return ReportLoad(ras.LoadRasterFile(path, picture), ras, path);
}

}  // namespace quill::cli
