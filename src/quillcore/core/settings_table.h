#pragma once
// The settings file's keys as one table: every row names a key, its section, the field it fills,
// its defaults, how a value read from the file is stored, and the range the settings dialog
// offers. Reading and writing the file, "quill settings", "--set KEY=VALUE" and the settings
// dialog all go through these rows, so a key is described once.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace quill::core {

// How a value read from the file (or given as --set) becomes the stored value.
enum class ReadRule : uint8_t {
  Integer,     // stored as read
  Boolean,     // true when not zero
  Byte0To255,  // only 0..255 accepted (otherwise the field keeps its value, with a warning); stored as read
  LowByte,     // the low 8 bits
  Modulo,      // mod ruleValue, keeping the sign of the value read
  NonPositiveTo,  // a value <= 0 becomes ruleValue
  Text,           // a string (OutputRoot)
};

struct SettingRow {
  std::string_view section;
  std::string key;
  int32_t startupDefault = 0;        // what SetDefaultSettings gives (OutputRoot and LayerColors have rules)
  int32_t missingDefault = 0;        // taken when the file exists but lacks the key
  bool missingKeepsCurrent = false;  // a missing key keeps the field's current value instead
  ReadRule rule = ReadRule::Integer;
  int32_t ruleValue = 0;  // the modulus or the replacement of the rule
  // The settings dialog's range; nullopt when the dialog does not edit the setting as a number.
  std::optional<std::pair<int32_t, int32_t>> dialogRange;
  // The value names one of a fixed set of choices (a type, a mode): only dialogRange is meaningful.
  bool enumerated = false;
  // The field as an integer (null for Text rows).
  int32_t (*get)(const QuillSettings&) = nullptr;
  void (*set)(QuillSettings&, int32_t) = nullptr;
};

// Every key in the file's order: the "Raster" section, then "Vector".
std::span<const SettingRow> SettingsTable();
// The row of a key (any case); null when there is none.
const SettingRow* FindSetting(std::string_view key);

// Applies a row's reading rule to a value read for it and stores the result in the record.
// Returns a warning text when the value was rejected (the field then keeps its value).
std::optional<std::string> StoreReadValue(const SettingRow& row, int32_t value, QuillSettings& settings);

// The value of a row as the file holds it ("1", "-3", a folder name).
std::string SettingValueText(const SettingRow& row, const QuillSettings& settings);

// Sets one setting from "KEY=VALUE" (key of either section, any case), reading the value by the
// file's own rules: a value that is no integer counts as a missing key (its missing default). On
// success warnings of the rules are appended; false with a reason for a malformed assignment or an
// unknown key, and the settings are then unchanged. No file is involved.
bool ApplySettingAssignment(QuillSettings& settings, std::string_view assignment,
                            std::vector<std::string>& warnings, std::string* error);

// Why a "KEY=VALUE" given on the command line cannot be taken, or empty when it can: besides what
// ApplySettingAssignment refuses, a value that is no whole number for a numeric key, and a value
// outside the choices of an enumerated key. The text names the key and the accepted values.
std::string SettingAssignmentProblem(std::string_view assignment);

}  // namespace quill::core
