/*
 * Builds, once, the table that ties every settings key to its section, field, defaults and reading
 * rule, and applies those rules. Each row reaches its field through plain function pointers
 * instantiated per member or per layer-colour index, so callers handle any field as an int32_t.
 * StoreReadValue is the single place a rule turns a read integer into a stored one;
 * ApplySettingAssignment feeds it from KEY=VALUE text, and SettingAssignmentProblem runs that on a
 * scratch record and adds stricter command-line checks.
 */
#include "core/settings_table.h"

#include <array>
#include <type_traits>

#include "core/ini_file.h"

namespace quill::core {
namespace {

constexpr std::string_view kRaster = "Raster";
constexpr std::string_view kVector = "Vector";

// Bytes and byte-based enumerations widen to 0..255, so the file always sees a non-negative number
// for them.
template <auto Member>
int32_t Get(const QuillSettings& s) {
  return static_cast<int32_t>(s.*Member);
}

template <auto Member>
void Set(QuillSettings& s, int32_t value) {
  using Field = std::remove_cvref_t<decltype(s.*Member)>;
  if constexpr (std::is_same_v<Field, bool>) {
    s.*Member = value != 0;
  } else {
    // Enumerations and bytes take the low 8 bits, as the reading rules store them.
    s.*Member = static_cast<Field>(value);
  }
}

template <size_t Index>
int32_t GetLayerColor(const QuillSettings& s) {
  return s.LayerColors[Index];
}
template <size_t Index>
void SetLayerColor(QuillSettings& s, int32_t value) {
  s.LayerColors[Index] = value;
}

using Range = std::pair<int32_t, int32_t>;

// Each member pointer instantiates its own Get and Set, which lets a row hold them as plain
// function pointers.
template <auto Member>
SettingRow Row(std::string_view section, const char* key, int32_t startup, int32_t missing, ReadRule rule,
               int32_t ruleValue = 0, std::optional<Range> range = std::nullopt) {
  SettingRow row;
  row.section = section;
  row.key = key;
  row.startupDefault = startup;
  row.missingDefault = missing;
  row.rule = rule;
  row.ruleValue = ruleValue;
  row.dialogRange = range;
  row.get = &Get<Member>;
  row.set = &Set<Member>;
  return row;
}

SettingRow Enumerated(SettingRow row) {
  row.enumerated = true;
  return row;
}

template <size_t Index>
SettingRow LayerColorRow() {
  SettingRow row;
  row.section = kVector;
  // Keys run "LayerColors[0]" to "LayerColors[9]"; no dialog range is set.
  row.key = "LayerColors[" + std::to_string(Index) + "]";
  row.startupDefault = 255;  // replaced by a random colour at start-up
  row.missingDefault = 255;
  row.rule = ReadRule::Integer;
  row.get = &GetLayerColor<Index>;
  row.set = &SetLayerColor<Index>;
  return row;
}

template <size_t... I>
void AddLayerColorRows(std::vector<SettingRow>& rows, std::index_sequence<I...>) {
  (rows.push_back(LayerColorRow<I>()), ...);
}

// Row order is the file's key order and the order ReadSettingsIni reads in. Some rows differ
// between start-up and missing default: Level starts at 5 but a file lacking it gives 10,
// InOutLineShiftPxl 5 against 2.
std::vector<SettingRow> BuildTable() {
  using S = QuillSettings;
  using R = ReadRule;
  std::vector<SettingRow> rows;
  rows.push_back(Row<&S::blAutoThreshHold>(kRaster, "blAutoThreshHold", 0, 0, R::Boolean));
  rows.push_back(Row<&S::Threshold>(kRaster, "Threshold", 125, 125, R::Byte0To255, 0, Range{1, 254}));
  rows.push_back(Row<&S::Level>(kRaster, "Level", 5, 10, R::Byte0To255, 0, Range{1, 255}));
  rows.push_back(Row<&S::Luma>(kRaster, "Luma", 100, 100, R::Byte0To255));
  // Not marked enumerated, so SettingAssignmentProblem accepts any whole number here despite the
  // dialog range 1..3.
  rows.push_back(Row<&S::pfQuillBmp>(kRaster, "pfQuillBmp", 3, 3, R::LowByte, 0, Range{1, 3}));
  rows.push_back(Enumerated(Row<&S::ConvertMode>(kRaster, "ConvertMode", 1, 1, R::LowByte, 0, Range{0, 1})));
  // Ours: files without it (every file written before it existed) get the default, 0.
  rows.push_back(Row<&S::MaxMemoryMB>(kRaster, "MaxMemoryMB", 0, 0, R::NonPositiveTo, 0));
  rows.push_back(Row<&S::LayerPoygons>(kVector, "LayerPoygons", 1, 1, R::Boolean));
  rows.push_back(
      Row<&S::InOutLineShiftPxl>(kVector, "InOutLineShiftPxl", 5, 2, R::NonPositiveTo, 2, Range{1, 30}));
  rows.push_back(Row<&S::VectorResolution>(kVector, "VectorResolution", 10, 10, R::NonPositiveTo, 1));
  // Modulo keeps the sign because C++ % truncates toward zero: a VecTolerance of 45 is stored as
  // 14, 31 as 0, and -5 stays -5.
  rows.push_back(Row<&S::VecTolerance>(kVector, "VecTolerance", 2, 2, R::Modulo, 31, Range{1, 30}));
  rows.push_back(Row<&S::DegTolerance>(kVector, "DegTolerance", 5, 5, R::Modulo, 91, Range{1, 90}));
  rows.push_back(Row<&S::bzSmoothFactor>(kVector, "bzSmoothFactor", 75, 75, R::Modulo, 151, Range{0, 150}));
  rows.push_back(Row<&S::blDelSmallPolygon>(kVector, "blDelSmallPolygon", 1, 1, R::Boolean));
  rows.push_back(Row<&S::DelPolygonPxlW>(kVector, "DelPolygonPxlW", 5, 5, R::Modulo, 1024, Range{1, 1023}));
  rows.push_back(Row<&S::GapTolerance>(kVector, "GapTolerance", 2, 2, R::Modulo, 11, Range{1, 10}));
  rows.push_back(
      Row<&S::ErasedBranchWidth>(kVector, "ErasedBranchWidth", 50, 50, R::Integer, 0, Range{1, 500}));
  rows.push_back(Enumerated(Row<&S::ImageType>(kVector, "ImageType", 3, 3, R::LowByte, 0, Range{0, 3})));
  rows.push_back(
      Enumerated(Row<&S::PenDrawingStyle>(kVector, "PenDrawingStyle", 0, 0, R::Modulo, 2, Range{0, 1})));
  rows.push_back(Enumerated(Row<&S::ProfileMode>(kVector, "ProfileMode", 0, 0, R::LowByte, 0, Range{0, 3})));
  rows.push_back(Row<&S::ApplyTransParentColor>(kVector, "ApplyTransParentColor", 0, 0, R::Boolean));
  SettingRow lineType = Row<&S::LineType>(kVector, "LineType", 1, 1, R::LowByte, 0, Range{0, 1});
  // LineType is the only row that keeps the field's current value when its key is missing or
  // unreadable.
  lineType.missingKeepsCurrent = true;
  lineType.enumerated = true;
  rows.push_back(lineType);
  rows.push_back(Enumerated(Row<&S::ColorType>(kVector, "ColorType", 1, 1, R::LowByte, 0, Range{0, 1})));
  // This row has no get or set; readers and writers special-case the Text rule and use OutputRoot
  // directly.
  SettingRow outputRoot;
  outputRoot.section = kVector;
  outputRoot.key = "OutputRoot";
  outputRoot.rule = R::Text;
  rows.push_back(outputRoot);
  rows.push_back(Enumerated(Row<&S::gDispMode>(kVector, "gDispMode", 0, 0, R::LowByte, 0, Range{0, 5})));
  AddLayerColorRows(rows, std::make_index_sequence<kLayerColorCount>());
  rows.push_back(Row<&S::AutoDemoPlay>(kVector, "AutoDemoPlay", 1, 1, R::Boolean));
  return rows;
}

}  // namespace

std::span<const SettingRow> SettingsTable() {
  // Built on first call under C++'s thread-safe static initialisation and kept for the program's
  // lifetime, so the span and the pointers FindSetting returns stay valid.
  static const std::vector<SettingRow> table = BuildTable();
  return table;
}

const SettingRow* FindSetting(std::string_view key) {
  for (const auto& row : SettingsTable()) {
    if (EqualsIgnoreCase(row.key, key)) return &row;
  }
  return nullptr;
}

std::optional<std::string> StoreReadValue(const SettingRow& row, int32_t value, QuillSettings& settings) {
  // Only the OutputRoot row lacks a setter, so it stores nothing and warns about nothing.
  if (row.set == nullptr) return std::nullopt;
  switch (row.rule) {
    case ReadRule::Integer:
      break;
    case ReadRule::Boolean:
      value = value != 0 ? 1 : 0;
      break;
    case ReadRule::Byte0To255:
      // A Threshold of 300 with 125 in the record gives "Threshold" value 300 is outside 0..255;
      // keeping 125, and nothing is stored.
      if (value < 0 || value > 255) {
        return "\"" + row.key + "\" value " + std::to_string(value) + " is outside 0..255; keeping " +
               std::to_string(row.get(settings));
      }
      // The file's rule stored the value mod 255, which turned a 255 the program itself had
      // written (the automatic threshold can give it) into 0. Every accepted value is kept.
      break;
    case ReadRule::LowByte:
      value &= 0xFF;
      break;
    case ReadRule::Modulo:
      value %= row.ruleValue;
      break;
    case ReadRule::NonPositiveTo:
      if (value <= 0) value = row.ruleValue;
      break;
    case ReadRule::Text:
      return std::nullopt;
  }
  row.set(settings, value);
  return std::nullopt;
}

std::string SettingValueText(const SettingRow& row, const QuillSettings& settings) {
  if (row.rule == ReadRule::Text) return settings.OutputRoot;
  return std::to_string(row.get(settings));
}

std::string SettingAssignmentProblem(std::string_view assignment) {
  // The assignment is tried on a default record so the caller's settings are never touched; its
  // errors are returned as they are.
  QuillSettings scratch;
  std::vector<std::string> warnings;
  std::string error;
  if (!ApplySettingAssignment(scratch, assignment, warnings, &error)) return error;
  const size_t eq = assignment.find('=');
  const SettingRow& row = *FindSetting(TrimIniValue(assignment.substr(0, eq)));
  if (row.rule == ReadRule::Text) return {};
  const std::string value(TrimIniValue(assignment.substr(eq + 1)));
  // The accepted-values text follows the first matching case: an enumerated range such as "0..3",
  // then Boolean, then Byte0To255, else any whole number.
  std::string accepted = "a whole number";
  if (row.enumerated && row.dialogRange) {
    accepted = std::to_string(row.dialogRange->first) + ".." + std::to_string(row.dialogRange->second);
  } else if (row.rule == ReadRule::Boolean) {
    accepted = "0 or 1";
  } else if (row.rule == ReadRule::Byte0To255) {
    accepted = "0..255";
  }
  const auto parsed = ParseIniInteger(value);
  // "ImageType=x" gives 'x' is not a number: ImageType takes 0..3, with the key spelled as in the
  // table.
  if (!parsed) return "'" + value + "' is not a number: " + row.key + " takes " + accepted;
  // Only enumerated keys get a range check here; a Byte0To255 value outside 0..255 passes and is
  // left to StoreReadValue's warning.
  if (row.enumerated && row.dialogRange &&
      (*parsed < row.dialogRange->first || *parsed > row.dialogRange->second))
    return value + " is out of range: " + row.key + " takes " + accepted;
  return {};
}

bool ApplySettingAssignment(QuillSettings& settings, std::string_view assignment,
                            std::vector<std::string>& warnings, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const size_t eq = assignment.find('=');
  // An empty key, as in "=5", is refused like a missing '='.
  if (eq == std::string_view::npos || eq == 0)
    return fail("'" + std::string(assignment) + "' is not KEY=VALUE");
  const std::string_view key = TrimIniValue(assignment.substr(0, eq));
  const std::string_view value = assignment.substr(eq + 1);
  const SettingRow* row = FindSetting(key);
  if (row == nullptr) return fail("unknown setting '" + std::string(key) + "'");
  // A line break would make a second line of the file; what the file could hold is the limit.
  if (value.find_first_of("\r\n") != std::string_view::npos)
    return fail("the value of '" + row->key + "' cannot hold a line break");

  if (row->rule == ReadRule::Text) {
    settings.OutputRoot = std::string(TrimIniValue(value));
    return true;
  }
  // A value the file could not read counts as a missing key, as it would in the file.
  const auto parsed = ParseIniInteger(value);
  const int32_t read =
      parsed ? *parsed : (row->missingKeepsCurrent ? row->get(settings) : row->missingDefault);
  if (auto warning = StoreReadValue(*row, read, settings)) warnings.push_back(std::move(*warning));
  // True even when StoreReadValue refused the value; the refusal shows only as a warning.
  return true;
}

}  // namespace quill::core
