#pragma once
// The settings record and its ini file "VovArAde.ini" (sections "Raster" and "Vector").
//
// Engines take a reference to the record they use; the app passes its one program-wide record,
// a batch worker passes its own copy.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.h"

namespace quill::core {

inline constexpr const char* kSettingsFileName = "VovArAde.ini";
inline constexpr int kLayerColorCount = 10;

// The fields in the file's order. Enumerated settings are enumerations over a byte: a file can
// hold any byte value there, and the value is kept as read (the program's own dialogs only offer
// the named values).
struct QuillSettings {
  bool blAutoThreshHold = false;
  uint8_t Threshold = 125;
  uint8_t Luma = 100;
  uint8_t Level = 5;
  PixelFormat pfQuillBmp = PixelFormat::Bit8;  // the tracing depth: Bit1, Bit4 or Bit8
  TConvertMode ConvertMode = TConvertMode::ScaleDown;
  // The most memory a run may take (decoding, working images, tracing) in MB; 0 for half of the
  // machine's physical memory. A picture that would need more is refused before it is decoded.
  int32_t MaxMemoryMB = 0;
  // The same in bytes for one run (the command line's --max-memory); not kept in the file, and
  // it wins over MaxMemoryMB when it is not 0.
  uint64_t MaxMemoryBytes = 0;
  bool LayerPoygons = true;
  int32_t InOutLineShiftPxl = 5;
  int32_t VectorResolution = 10;
  int32_t VecTolerance = 2;
  int32_t DegTolerance = 5;
  bool blDelSmallPolygon = true;
  int32_t DelPolygonPxlW = 5;
  int32_t bzSmoothFactor = 75;
  int32_t GapTolerance = 2;
  int32_t ErasedBranchWidth = 50;
  TImageType ImageType = TImageType::Photo;
  TPenDrawingStyle PenDrawingStyle = TPenDrawingStyle::SimpleShape;
  TProfileMode ProfileMode = TProfileMode::Inline;
  bool ApplyTransParentColor = false;
  TLineType LineType = TLineType::BezierCurve;
  TColorType ColorType = TColorType::CMYK;
  std::string OutputRoot;
  TDisplayMode gDispMode = TDisplayMode::Raster;
  std::array<int32_t, kLayerColorCount> LayerColors{};
  bool AutoDemoPlay = true;

  friend bool operator==(const QuillSettings&, const QuillSettings&) = default;
};

// A source of random integers: given n > 0 returns a value in 0 .. n-1.
using RandomSource = std::function<uint32_t(uint32_t)>;
// A generator seeded from the clock, as the program uses at start-up.
RandomSource ClockSeededRandom();

// The start-up defaults (the settings table's). OutputRoot gets defaultOutputRoot; the ten layer colours are
// drawn from random: red = 63 * (1 + r4), green = 63 * (1 + r3), blue = 63 * (1 + r3') with r4 in 0..3 and
// r3, r3' in 0..2 (colour value 0x00BBGGRR).
void SetDefaultSettings(QuillSettings& settings, const RandomSource& random,
                        const std::string& defaultOutputRoot);

struct SettingsLoadResult {
  bool fileRead = false;              // a settings file was found and read
  std::vector<std::string> warnings;  // values that were rejected, in file order
};

// Applies the defaults, then, when the file exists and can be read, every key by the reading
// rules. Values that cannot be read count as missing keys. A "Threshold", "Level" or "Luma"
// outside 0..255 keeps the value the record had and adds a warning.
SettingsLoadResult LoadSettings(const std::filesystem::path& file, QuillSettings& settings,
                                const RandomSource& random, const std::string& defaultOutputRoot);

// Reads the keys of an existing file into the record without applying defaults first (the
// missing-key defaults still apply). Used by LoadSettings and by "--settings FILE".
SettingsLoadResult ReadSettingsFile(const std::filesystem::path& file, QuillSettings& settings,
                                    const std::string& defaultOutputRoot);

// The same from the text of a settings file, no file involved (keys the text lacks take their
// missing-key defaults).
SettingsLoadResult ReadSettingsText(std::string_view text, QuillSettings& settings,
                                    const std::string& defaultOutputRoot);

// The file's text: both sections with every key in the file's order, CR LF line ends.
std::string SettingsText(const QuillSettings& settings);
// Writes the file (through a temporary file, so a failure loses nothing). False with a reason.
bool SaveSettings(const std::filesystem::path& file, const QuillSettings& settings,
                  std::string* error = nullptr);

// Where the settings live.
struct SettingsLocation {
  std::filesystem::path folder;  // with the file name appended gives the settings file
  bool programFolderWritable = false;
  std::filesystem::path File() const { return folder / kSettingsFileName; }
};

// The location rule: $QUILLWORKS_CONFIG_DIR when set; else the program folder when a file can be
// created and flushed there; else the per-user folder ($XDG_CONFIG_HOME/quillworks, or
// ~/.config/quillworks). The per-user folder is not created here (see EnsureFolder).
SettingsLocation ResolveSettingsLocation(const std::filesystem::path& programFolder);
// True when a file can be created and flushed in the folder (the probe file is removed again).
bool IsFolderWritable(const std::filesystem::path& folder);
// Creates the folder with all missing parents. False with a reason on failure.
bool EnsureFolder(const std::filesystem::path& folder, std::string* error = nullptr);
// The user's home folder with a trailing separator (the default output folder).
std::string HomeFolderWithSeparator();
// The default OutputRoot for a location: the home folder when the program folder is writable,
// else the per-user settings folder; both with a trailing separator.
std::string DefaultOutputRoot(const SettingsLocation& location);

// The application-information file written at program end, named like the executable with the
// extension ".ini" in the settings folder.
struct ApplicationInfo {
  std::string applicationName;  // the executable's name without extension
  std::string applicationPath;  // the program folder with a trailing separator
  std::string makerName;
  std::string makerContact;
  std::chrono::system_clock::time_point now;
};
std::string ApplicationInfoText(const ApplicationInfo& info);
bool WriteApplicationInfo(const std::filesystem::path& file, const ApplicationInfo& info,
                          std::string* error = nullptr);

}  // namespace quill::core
