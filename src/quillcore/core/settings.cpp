#include "core/settings.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

#include "core/ini_file.h"

namespace quill::core {
namespace {

constexpr const char* kRaster = "Raster";
constexpr const char* kVector = "Vector";

std::string LayerColorKey(int index) {
  return "LayerColors[" + std::to_string(index) + "]";
}

}  // namespace

RandomSource ClockSeededRandom() {
  auto engine = std::make_shared<std::mt19937>(
      static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                            std::chrono::system_clock::now().time_since_epoch().count()));
  return [engine](uint32_t n) -> uint32_t {
    if (n == 0) return 0;
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(*engine);
  };
}

void SetDefaultSettings(QuillSettings& s, const RandomSource& random, const std::string& defaultOutputRoot) {
  s = QuillSettings{};
  s.OutputRoot = defaultOutputRoot;
  for (auto& color : s.LayerColors) {
    const int32_t red = 63 * (1 + static_cast<int32_t>(random(4)));
    const int32_t green = 63 * (1 + static_cast<int32_t>(random(3)));
    const int32_t blue = 63 * (1 + static_cast<int32_t>(random(3)));
    color = red | (green << 8) | (blue << 16);
  }
}

SettingsLoadResult ReadSettingsFile(const std::filesystem::path& file, QuillSettings& s,
                                    const std::string& defaultOutputRoot) {
  SettingsLoadResult result;
  const auto ini = IniFile::Load(file);
  if (!ini) return result;
  result.fileRead = true;

  const auto readInt = [&](const char* section, const char* key, int32_t missing) {
    return ini->ReadInteger(section, key).value_or(missing);
  };
  const auto readBool = [&](const char* section, const char* key, bool missing) {
    return readInt(section, key, missing ? 1 : 0) != 0;
  };
  const auto lowByte = [](int32_t v) { return static_cast<uint8_t>(v & 0xFF); };
  // The 0..255 keys: rejected values keep what the record had, and say so.
  const auto readByteKey = [&](const char* key, int32_t missing, uint8_t& field) {
    const int32_t v = readInt(kRaster, key, missing);
    if (v < 0 || v > 255) {
      result.warnings.push_back(std::string("\"") + key + "\" value " + std::to_string(v) +
                                " is outside 0..255; keeping " + std::to_string(field));
      return;
    }
    field = static_cast<uint8_t>(v % 255);
  };

  s.blAutoThreshHold = readBool(kRaster, "blAutoThreshHold", false);
  readByteKey("Threshold", 125, s.Threshold);
  readByteKey("Level", 10, s.Level);
  readByteKey("Luma", 100, s.Luma);
  s.pfQuillBmp = lowByte(readInt(kRaster, "pfQuillBmp", 3));
  s.ConvertMode = lowByte(readInt(kRaster, "ConvertMode", 1));

  s.LayerPoygons = readBool(kVector, "LayerPoygons", true);
  s.InOutLineShiftPxl = readInt(kVector, "InOutLineShiftPxl", 2);
  if (s.InOutLineShiftPxl <= 0) s.InOutLineShiftPxl = 2;
  s.VectorResolution = readInt(kVector, "VectorResolution", 10);
  if (s.VectorResolution <= 0) s.VectorResolution = 1;
  s.VecTolerance = readInt(kVector, "VecTolerance", 2) % 31;
  s.DegTolerance = readInt(kVector, "DegTolerance", 5) % 91;
  s.blDelSmallPolygon = readBool(kVector, "blDelSmallPolygon", true);
  s.DelPolygonPxlW = readInt(kVector, "DelPolygonPxlW", 5) % 1024;
  s.bzSmoothFactor = readInt(kVector, "bzSmoothFactor", 75) % 151;
  s.GapTolerance = readInt(kVector, "GapTolerance", 2) % 11;
  s.ErasedBranchWidth = readInt(kVector, "ErasedBranchWidth", 50);
  s.ImageType = lowByte(readInt(kVector, "ImageType", 3));
  s.PenDrawingStyle = static_cast<uint8_t>(readInt(kVector, "PenDrawingStyle", 0) % 2);
  s.ProfileMode = lowByte(readInt(kVector, "ProfileMode", 0));
  s.ApplyTransParentColor = readBool(kVector, "ApplyTransParentColor", false);
  s.LineType = lowByte(readInt(kVector, "LineType", s.LineType));
  s.ColorType = lowByte(readInt(kVector, "ColorType", 1));
  s.OutputRoot = ini->ReadString(kVector, "OutputRoot").value_or(defaultOutputRoot);
  s.gDispMode = lowByte(readInt(kVector, "gDispMode", 0));
  for (int i = 0; i < kLayerColorCount; ++i) {
    s.LayerColors[static_cast<size_t>(i)] = readInt(kVector, LayerColorKey(i).c_str(), 255);
  }
  s.AutoDemoPlay = readBool(kVector, "AutoDemoPlay", true);
  return result;
}

SettingsLoadResult LoadSettings(const std::filesystem::path& file, QuillSettings& settings,
                                const RandomSource& random, const std::string& defaultOutputRoot) {
  SetDefaultSettings(settings, random, defaultOutputRoot);
  return ReadSettingsFile(file, settings, defaultOutputRoot);
}

std::string SettingsText(const QuillSettings& s) {
  IniFile ini;
  ini.WriteInteger(kRaster, "blAutoThreshHold", s.blAutoThreshHold ? 1 : 0);
  ini.WriteInteger(kRaster, "Threshold", s.Threshold);
  ini.WriteInteger(kRaster, "Level", s.Level);
  ini.WriteInteger(kRaster, "Luma", s.Luma);
  ini.WriteInteger(kRaster, "pfQuillBmp", s.pfQuillBmp);
  ini.WriteInteger(kRaster, "ConvertMode", s.ConvertMode);
  ini.WriteInteger(kVector, "LayerPoygons", s.LayerPoygons ? 1 : 0);
  ini.WriteInteger(kVector, "InOutLineShiftPxl", s.InOutLineShiftPxl);
  ini.WriteInteger(kVector, "VectorResolution", s.VectorResolution);
  ini.WriteInteger(kVector, "VecTolerance", s.VecTolerance);
  ini.WriteInteger(kVector, "DegTolerance", s.DegTolerance);
  ini.WriteInteger(kVector, "bzSmoothFactor", s.bzSmoothFactor);
  ini.WriteInteger(kVector, "blDelSmallPolygon", s.blDelSmallPolygon ? 1 : 0);
  ini.WriteInteger(kVector, "DelPolygonPxlW", s.DelPolygonPxlW);
  ini.WriteInteger(kVector, "GapTolerance", s.GapTolerance);
  ini.WriteInteger(kVector, "ErasedBranchWidth", s.ErasedBranchWidth);
  ini.WriteInteger(kVector, "ImageType", s.ImageType);
  ini.WriteInteger(kVector, "PenDrawingStyle", s.PenDrawingStyle);
  ini.WriteInteger(kVector, "ProfileMode", s.ProfileMode);
  ini.WriteInteger(kVector, "ApplyTransParentColor", s.ApplyTransParentColor ? 1 : 0);
  ini.WriteInteger(kVector, "LineType", s.LineType);
  ini.WriteInteger(kVector, "ColorType", s.ColorType);
  ini.Write(kVector, "OutputRoot", s.OutputRoot);
  ini.WriteInteger(kVector, "gDispMode", s.gDispMode);
  for (int i = 0; i < kLayerColorCount; ++i) {
    ini.WriteInteger(kVector, LayerColorKey(i), s.LayerColors[static_cast<size_t>(i)]);
  }
  ini.WriteInteger(kVector, "AutoDemoPlay", s.AutoDemoPlay ? 1 : 0);
  return ini.Text();
}

bool SaveSettings(const std::filesystem::path& file, const QuillSettings& settings, std::string* error) {
  return WriteFileAtomically(file, SettingsText(settings), error);
}

bool IsFolderWritable(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  // A probe with a name of its own, removed again, so that the check leaves nothing behind.
  const auto probe = folder / (".quillworks-probe-" + std::to_string(::getpid()) + ".ini");
  bool ok = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (out) {
      out << "[Probe]\r\n";
      out.flush();
      ok = static_cast<bool>(out);
    }
  }
  std::filesystem::remove(probe, ec);
  return ok;
}

bool EnsureFolder(const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    if (error) *error = "cannot create folder '" + folder.string() + "': " + ec.message();
    return false;
  }
  return true;
}

std::string HomeFolderWithSeparator() {
  const char* home = std::getenv("HOME");
  std::string folder = (home != nullptr && *home != '\0') ? home : "/";
  if (folder.back() != '/') folder += '/';
  return folder;
}

namespace {
std::filesystem::path PerUserFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / "quillworks";
  return std::filesystem::path(HomeFolderWithSeparator()) / ".config" / "quillworks";
}
}  // namespace

SettingsLocation ResolveSettingsLocation(const std::filesystem::path& programFolder) {
  SettingsLocation location;
  const char* overrideDir = std::getenv("QUILLWORKS_CONFIG_DIR");
  location.programFolderWritable = IsFolderWritable(programFolder);
  if (overrideDir != nullptr && *overrideDir != '\0') {
    location.folder = overrideDir;
  } else if (location.programFolderWritable) {
    location.folder = programFolder;
  } else {
    location.folder = PerUserFolder();
  }
  return location;
}

std::string DefaultOutputRoot(const SettingsLocation& location) {
  if (location.programFolderWritable) return HomeFolderWithSeparator();
  std::string folder = location.folder.string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ApplicationInfoText(const ApplicationInfo& info) {
  IniFile ini;
  ini.Write("Application Info", "mApplicationName", info.applicationName);
  ini.Write("Application Info", "mApplicationPath", info.applicationPath);
  const std::time_t t = std::chrono::system_clock::to_time_t(info.now);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  ini.Write("Maker", "Name", info.makerName);
  ini.Write("Maker", "Contact", info.makerContact);
  ini.Write("Maker", "DateTime", stamp);
  ini.WriteInteger("TDataManager", "mDataManager", 0);
  return ini.Text();
}

bool WriteApplicationInfo(const std::filesystem::path& file, const ApplicationInfo& info,
                          std::string* error) {
  return WriteFileAtomically(file, ApplicationInfoText(info), error);
}

}  // namespace quill::core
