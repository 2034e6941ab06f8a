#pragma once
// The program-wide enumerations and their display-name tables. Every table is indexed by the
// ordinal value; several enumerations carry one more value than they have names, whose name is
// the empty string. Names are shown exactly as stored, misspellings included.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quill::core {

enum class TImageType : uint8_t { CadGerber = 0, PenDrawing = 1, WaterPainting = 2, Photo = 3 };
enum class TPenDrawingStyle : uint8_t { SimpleShape = 0, ComplexShape = 1 };
enum class TLineType : uint8_t { PolyLine = 0, BezierCurve = 1 };
enum class TCoordType : uint8_t { ScreenCoord = 0, RealCoord = 1 };
enum class TOrientation : uint8_t { CCW = 0, CW = 1 };
// Which pixels an outline follows: the region's own boundary pixels, the line between them and
// the background, the background pixels around it, or the pixel edges between the region and
// its neighbours ("Edge", shared exactly by both).
enum class TProfileMode : uint8_t { Inline = 0, Middle = 1, OutLine = 2, Edge = 3 };
// "Accurate" traces the picture at its size, "ScaleDown" a copy of about 160,000 pixels.
enum class TConvertMode : uint8_t { Accurate = 0, ScaleDown = 1 };
// Stored and shown only.
enum class TColorType : uint8_t { RGB = 0, CMYK = 1 };
// Settings that hold an enumeration keep every byte value a file may hold (the reading rules store
// the low 8 bits), so these enumerations are only compared, never assumed to be in range.

enum class TRasterAction : uint8_t {
  NoAction = 0,
  RedImage,
  GreenImage,
  BlueImage,
  GrayImage,
  DichotomizeImage,
  GrayLevelizeImage,
  ColorLevelizeImage,
  BrightenImage,
  DarkenImage,
  ContrastUp,
  ContrastDown,
  SaturationUp,
  SaturationDown,
  RedUp,
  RedDown,
  GreenUp,
  GreenDown,
  BlueUp,
  BlueDown,
  WaterPaintImage,
  GetOutline,
  DeNoise,
  Phosphorescent,
  No = 24,
};

// Bitmap pixel formats by their ordinal (the setting pfQuillBmp holds one).
enum class PixelFormat : uint8_t {
  Device = 0,
  Bit1 = 1,
  Bit4 = 2,
  Bit8 = 3,
  Bit15 = 4,
  Bit16 = 5,
  Bit24 = 6,
  Bit32 = 7,
  Custom = 8,
};

enum class TQuillMessage : uint8_t {
  DataIsEmpty = 0,
  CantAssignToSelfOrChild = 1,
  ActionSucceeded = 2,
  None = 3
};

enum class TDisplayMode : uint8_t {
  Raster = 0,
  Polyline = 1,
  RasterPolyline = 2,
  Gerber = 3,
  LayerdPolygon = 4,
  PolyBezier = 5,
  None = 6,
};

enum class TEditAction : uint8_t {
  Free = 0,
  RasterToPolygon,
  QueryPolygon,
  AddPolygon,
  AddPolyGroup,
  DeletePolygon,
  DeletePolyGroup,
  MovePolygon,
  MovePolyGroup,
  RotatePolygon,
  RotatePolyGroup,
  MirrorXPolygon,
  MirrorXPolyGroup,
  MirrorYPolygon,
  MirrorYPolyGroup,
  ScalePolygon,
  ScalePolyGroup,
  LayerPolygon,
  LayerPolyGroup,
  ChangePolygonColor,
  OrientPolygonCCW,
  OrientPolygonCW,
  AndPolygon,
  OrPolygon,
  NotPolygon,
  XorPolygon,
  None = 26,
};

enum class TBoolOp : uint8_t { And = 0, Or = 1, Not = 2, Xor = 3 };

enum class TInsertionKind : uint8_t { NoInsertion = 0, Touch = 1, Insertion = 2, Overlap = 3, None = 4 };

// Name tables. Each has one entry per ordinal value, the unnamed last value included.
std::span<const std::string_view> ImageTypeNames();
std::span<const std::string_view> PenDrawingStyleNames();
std::span<const std::string_view> LineTypeNames();
std::span<const std::string_view> CoordTypeNames();
std::span<const std::string_view> OrientationNames();
std::span<const std::string_view> RasterActionNames();
std::span<const std::string_view> PixelFormatNames();
std::span<const std::string_view> QuillMessageNames();
std::span<const std::string_view> DisplayModeNames();
std::span<const std::string_view> EditActionNames();
std::span<const std::string_view> BoolOpNames();
std::span<const std::string_view> InsertionKindNames();

// The display name of an ordinal; the empty string for an ordinal outside the table.
template <typename E>
std::string_view NameOf(std::span<const std::string_view> table, E value) {
  auto index = static_cast<size_t>(value);
  return index < table.size() ? table[index] : std::string_view{};
}

std::string_view Name(TImageType v);
std::string_view Name(TPenDrawingStyle v);
std::string_view Name(TLineType v);
std::string_view Name(TCoordType v);
std::string_view Name(TOrientation v);
std::string_view Name(TRasterAction v);
std::string_view Name(PixelFormat v);
std::string_view Name(TQuillMessage v);
std::string_view Name(TDisplayMode v);
std::string_view Name(TEditAction v);
std::string_view Name(TBoolOp v);
std::string_view Name(TInsertionKind v);

// Finds the ordinal whose name equals text, ignoring ASCII case; empty names never match.
std::optional<int> FindName(std::span<const std::string_view> table, std::string_view text);

}  // namespace quill::core
