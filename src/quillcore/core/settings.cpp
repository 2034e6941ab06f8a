/*
 * Fills, reads and writes the settings record and decides where its file lives. Every key goes
 * through the settings table: SetDefaultSettings applies each row's start-up default,
 * ReadSettingsIni overlays the rows an ini text holds, and SettingsText writes every row back in
 * table order, so defaults must be applied before a file is read. ResolveSettingsLocation probes a
 * folder and environment variables to pick the settings folder, and DefaultOutputRoot derives the
 * output folder from that choice.
 */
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
#include "core/settings_table.h"

namespace quill::core {

// The engine sits behind a shared pointer so every copy of the returned function draws from one
// sequence. The seed XORs the two clocks' tick counts and keeps their low 32 bits.
RandomSource ClockSeededRandom() {
  auto engine = std::make_shared<std::mt19937>(
      static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                            std::chrono::system_clock::now().time_since_epoch().count()));
  return [engine](uint32_t n) -> uint32_t {
    // Without this guard n - 1 would wrap to 4294967295 and the draw would span the whole uint32
    // range.
    if (n == 0) return 0;
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(*engine);
  };
}

void SetDefaultSettings(QuillSettings& s, const RandomSource& random, const std::string& defaultOutputRoot) {
  s = QuillSettings{};
  for (const auto& row : SettingsTable()) {
    // The OutputRoot row has no setter and is skipped; OutputRoot comes from defaultOutputRoot
    // below.
    if (row.set != nullptr) row.set(s, row.startupDefault);
  }
  s.OutputRoot = defaultOutputRoot;
  // Each colour draws red, green, then blue in that order, so a scripted source gives fixed
  // colours: draws 3, 0, 2 give red 252, green 63, blue 189, stored as 0x00BD3FFC. These replace
  // the table's 255 for every layer.
  for (auto& color : s.LayerColors) {
    const int32_t red = 63 * (1 + static_cast<int32_t>(random(4)));
    const int32_t green = 63 * (1 + static_cast<int32_t>(random(3)));
    const int32_t blue = 63 * (1 + static_cast<int32_t>(random(3)));
    color = red | (green << 8) | (blue << 16);
  }
}

namespace {

SettingsLoadResult ReadSettingsIni(const IniFile& ini, QuillSettings& s,
                                   const std::string& defaultOutputRoot) {
  SettingsLoadResult result;
  result.fileRead = true;
  for (const auto& row : SettingsTable()) {
    if (row.rule == ReadRule::Text) {
      s.OutputRoot = ini.ReadString(row.section, row.key).value_or(defaultOutputRoot);
      continue;
    }
    // Values that cannot be read count as missing keys.
    const auto read = ini.ReadInteger(row.section, row.key);
    // A file lacking Level sets it to 10, its missing default, although start-up gave 5; a file
    // lacking LineType leaves the current value because that row keeps it.
    const int32_t value = read ? *read : (row.missingKeepsCurrent ? row.get(s) : row.missingDefault);
    if (auto warning = StoreReadValue(row, value, s)) result.warnings.push_back(std::move(*warning));
  }
  return result;
}

}  // namespace

SettingsLoadResult ReadSettingsFile(const std::filesystem::path& file, QuillSettings& s,
                                    const std::string& defaultOutputRoot) {
  const auto ini = IniFile::Load(file);
  // An absent or unloadable file returns fileRead false with no warnings and leaves the record as
  // it was.
  if (!ini) return {};
  return ReadSettingsIni(*ini, s, defaultOutputRoot);
}

SettingsLoadResult ReadSettingsText(std::string_view text, QuillSettings& s,
                                    const std::string& defaultOutputRoot) {
  return ReadSettingsIni(IniFile::Parse(text), s, defaultOutputRoot);
}

SettingsLoadResult LoadSettings(const std::filesystem::path& file, QuillSettings& settings,
                                const RandomSource& random, const std::string& defaultOutputRoot) {
  SetDefaultSettings(settings, random, defaultOutputRoot);
  // Defaults go first so that fields outside the table, such as MaxMemoryBytes, are reset, and a
  // LineType missing from the file ends up with its start-up value.
  return ReadSettingsFile(file, settings, defaultOutputRoot);
}

std::string SettingsText(const QuillSettings& s) {
  IniFile ini;
  // Each row writes one key in table order; MaxMemoryBytes has no row and is never written.
  for (const auto& row : SettingsTable()) {
    if (row.rule == ReadRule::Text) {
      ini.Write(row.section, row.key, s.OutputRoot);
    } else {
      ini.WriteInteger(row.section, row.key, row.get(s));
    }
  }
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
  // An unset or empty HOME falls back to the root folder; the separator is added only when
  // missing, so "/home/u" becomes "/home/u/" and "/" stays "/".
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
  // Probed even when the override is set, because DefaultOutputRoot reads this flag whatever
  // folder was chosen.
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
  // localtime_r fills the caller's own tm; tm_year counts from 1900 and tm_mon from 0, hence the
  // corrections giving YYYY-MM-DD HH:MM:SS in local time.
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
