/*
 * Holds the display-name tables of the program-wide enumerations as constant arrays, hands each
 * out as a read-only span, and maps values to names and names back to ordinals. Each Name overload
 * passes its own table to NameOf, so a value's name is the table entry at its ordinal. FindName
 * walks a table the other way, comparing without regard to ASCII case. The tables are the only
 * state and nothing here changes them.
 */
#include "core/enums.h"

#include <array>

namespace quill::core {
namespace {

// Each table's order must match its enumeration's ordinals, because NameOf indexes by the raw
// value; inserting or reordering an entry here without the enum shifts every later name. This
// table has one name per image type and no unnamed extra value.
constexpr std::array<std::string_view, 4> kImageTypes{"CAD/Gerber", "Pen-Drawing", "Water-Painting", "Photo"};
constexpr std::array<std::string_view, 2> kPenStyles{"Simple Shape", "Complex Shape"};
constexpr std::array<std::string_view, 2> kLineTypes{"Poly Line", "Bezier Curve"};
constexpr std::array<std::string_view, 2> kCoordTypes{"Screen Coord.", "Real Coord."};
constexpr std::array<std::string_view, 2> kOrientations{"CCW", "CW"};
// 25 entries for ordinals 0 through 24. The enumerators before No are numbered implicitly from 0
// to 23, and No is pinned at 24, so the last name lands on No only while exactly 24 names precede
// it.
constexpr std::array<std::string_view, 25> kRasterActions{"No Action",
                                                          "Red Image",
                                                          "Green Image",
                                                          "Blue Image",
                                                          "Gray Image",
                                                          "Dichotomize Image",
                                                          "Gray Levelize Image",
                                                          "Color Levelize Image",
                                                          "Brighten Image",
                                                          "Darken Image",
                                                          "ContrastUp",
                                                          "ContrastDown",
                                                          "Saturation Up",
                                                          "Saturation Down",
                                                          "Red Up",
                                                          "Red Down",
                                                          "Green Up",
                                                          "Green Down",
                                                          "Blue Up",
                                                          "Blue Down",
                                                          "WaterPaint Image",
                                                          "Get Outline",
                                                          "DeNoise",
                                                          "phosphorescent",
                                                          "No"};
// The index matches PixelFormat's explicit ordinals, Device 0 to Custom 8; a stored byte such as 9
// falls outside the table, and Name returns the empty string.
constexpr std::array<std::string_view, 9> kPixelFormats{"Device", "1bit",  "4bit",  "8bit",  "15bit",
                                                        "16bit",  "24bit", "32bit", "Custom"};
// The trailing empty string names TQuillMessage::None (3). FindName skips empty names, so no text
// ever yields that ordinal.
constexpr std::array<std::string_view, 4> kQuillMessages{"Data Is Empty", "Can't Assigned to Self or Child",
                                                         "Action Sucessed", ""};
constexpr std::array<std::string_view, 7> kDisplayModes{
    "Raster", "Polyline", "RasterPolyline", "Gerber", "LayerdPolygon", "PolyBezier", ""};
// 27 entries for ordinals 0 through 26; the last, empty one belongs to TEditAction::None.
constexpr std::array<std::string_view, 27> kEditActions{"Free",
                                                        "RasterToPolygon",
                                                        "Query Polygon",
                                                        "Add Polygon",
                                                        "Add PolyGroup",
                                                        "Delete Polygon",
                                                        "Delete PolyGroup",
                                                        "Move Polygon",
                                                        "Move PolyGroup",
                                                        "Rotate Polygon",
                                                        "Rotate PolyGroup",
                                                        "MirrorX Polygon",
                                                        "MirrorX PolyGroup",
                                                        "MirrorY Polygon",
                                                        "MirrorY PolyGroup",
                                                        "Scale Polygon",
                                                        "Sale PolyGroup",
                                                        "Layer Polygon",
                                                        "Layer PolyGroup",
                                                        "Change Polygon Color",
                                                        "Orient Polygon CCW",
                                                        "Orient Polygon CW",
                                                        "And Polygon",
                                                        "Or Polygon",
                                                        "Not POlygon",
                                                        "Xor Polygon",
                                                        ""};
constexpr std::array<std::string_view, 4> kBoolOps{"And", "Or", "Not", "Xor"};
// The empty fifth entry belongs to TInsertionKind::None (4).
constexpr std::array<std::string_view, 5> kInsertionKinds{"No Insertion", "Touch", "Insertion", "Overlap",
                                                          ""};

// Folds only ASCII A to Z. Every other byte, including those of multibyte characters, is compared
// as it stands.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The array has static storage, so the span returned here stays valid for the whole run and
// callers may keep it.
std::span<const std::string_view> ImageTypeNames() {
  return kImageTypes;
}
std::span<const std::string_view> PenDrawingStyleNames() {
  return kPenStyles;
}
std::span<const std::string_view> LineTypeNames() {
  return kLineTypes;
}
std::span<const std::string_view> CoordTypeNames() {
  return kCoordTypes;
}
std::span<const std::string_view> OrientationNames() {
  return kOrientations;
}
std::span<const std::string_view> RasterActionNames() {
  return kRasterActions;
}
std::span<const std::string_view> PixelFormatNames() {
  return kPixelFormats;
}
std::span<const std::string_view> QuillMessageNames() {
  return kQuillMessages;
}
std::span<const std::string_view> DisplayModeNames() {
  return kDisplayModes;
}
std::span<const std::string_view> EditActionNames() {
  return kEditActions;
}
std::span<const std::string_view> BoolOpNames() {
  return kBoolOps;
}
std::span<const std::string_view> InsertionKindNames() {
  return kInsertionKinds;
}

// Example: Name(TBoolOp::Xor) indexes kBoolOps at 3 and gives "Xor"; a byte value past the end of
// a table gives the empty string instead of reading out of bounds.
std::string_view Name(TImageType v) {
  return NameOf(ImageTypeNames(), v);
}
std::string_view Name(TPenDrawingStyle v) {
  return NameOf(PenDrawingStyleNames(), v);
}
std::string_view Name(TLineType v) {
  return NameOf(LineTypeNames(), v);
}
std::string_view Name(TCoordType v) {
  return NameOf(CoordTypeNames(), v);
}
std::string_view Name(TOrientation v) {
  return NameOf(OrientationNames(), v);
}
std::string_view Name(TRasterAction v) {
  return NameOf(RasterActionNames(), v);
}
std::string_view Name(PixelFormat v) {
  return NameOf(PixelFormatNames(), v);
}
std::string_view Name(TQuillMessage v) {
  return NameOf(QuillMessageNames(), v);
}
std::string_view Name(TDisplayMode v) {
  return NameOf(DisplayModeNames(), v);
}
std::string_view Name(TEditAction v) {
  return NameOf(EditActionNames(), v);
}
std::string_view Name(TBoolOp v) {
  return NameOf(BoolOpNames(), v);
}
std::string_view Name(TInsertionKind v) {
  return NameOf(InsertionKindNames(), v);
}

// A linear search that returns the first matching index. Example: FindName(OrientationNames(),
// "cw") skips "CCW" on its length, then matches "CW" character by character and returns 1; text of
// any other length, or empty text, returns nullopt.
std::optional<int> FindName(std::span<const std::string_view> table, std::string_view text) {
  for (size_t i = 0; i < table.size(); ++i) {
    const auto name = table[i];
    // Checking the sizes first keeps the character loop inside both strings. Skipping empty names
    // means the unnamed trailing values can never be matched.
    if (name.empty() || name.size() != text.size()) continue;
    bool same = true;
    // The loop ends at the first differing character, because same turns false.
    for (size_t k = 0; k < name.size() && same; ++k)
      same = Lower(name[k]) == Lower(text[k]);
    if (same) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace quill::core
