/*
 * Draws an enhanced metafile's drawing records onto a white 24-bit canvas. PlayEmf sizes the
 * canvas from the header's frame (or bounds) and reference device, then builds a Player whose Play
 * walks the records in file order and hands each one to Record. Record either changes the drawing
 * state (mapping mode, window and viewport, world transform, selected pen and brush, saved states,
 * object table, path) or turns a shape into canvas-space figures that Fill and Stroke paint by
 * scanline; bitmap records go to DrawEmfBitmap. Every point read or generated draws on one
 * allowance, and painted rows and pixels draw on a work budget, so an oversized file ends in a
 * failure with a reason. Records whose effect is not reproduced fail with the record named, and
 * records listed as passive are skipped.
 */
#include "raster/codecs/emf_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <vector>

namespace quill::raster::codecs {
namespace {

// Record types by the names of the metafile format.
enum Record : uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExt = 9,
  kSetWindowOrg = 10,
  kSetViewportExt = 11,
  kSetViewportOrg = 12,
  kEof = 14,
  kSetPixel = 15,
  kSetMapMode = 17,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kOffsetClipRgn = 26,
  kMoveTo = 27,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExt = 31,
  kScaleWindowExt = 32,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrush = 39,
  kDeleteObject = 40,
  kAngleArc = 41,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kExtFloodFill = 53,
  kLineTo = 54,
  kArcTo = 55,
  kPolyDraw = 56,
  kSetMiterLimit = 58,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kFlattenPath = 65,
  kWidenPath = 66,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kFillRgn = 71,
  kFrameRgn = 72,
  kInvertRgn = 73,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kMaskBlt = 78,
  kPlgBlt = 79,
  kSetDIBitsToDevice = 80,
  kStretchDIBits = 81,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kPolyDraw16 = 92,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrush = 94,
  kExtCreatePen = 95,
  kPolyTextOutA = 96,
  kPolyTextOutW = 97,
  kAlphaBlend = 114,
  kTransparentBlt = 116,
  kGradientFill = 118,
  kSmallTextOut = 108,
};

// What cannot be shown, by record type: the reason names the record.
const char* UnsupportedName(uint32_t type) {
  switch (type) {
    case kSetPixel:
      return "SETPIXELV";
    case kOffsetClipRgn:
      return "OFFSETCLIPRGN";
    case kExcludeClipRect:
      return "EXCLUDECLIPRECT";
    case kIntersectClipRect:
      return "INTERSECTCLIPRECT";
    case kAngleArc:
      return "ANGLEARC";
    case kArc:
      return "ARC";
    case kChord:
      return "CHORD";
    case kPie:
      return "PIE";
    case kExtFloodFill:
      return "EXTFLOODFILL";
    case kArcTo:
      return "ARCTO";
    case kPolyDraw:
      return "POLYDRAW";
    case kWidenPath:
      return "WIDENPATH";
    case kSelectClipPath:
      return "SELECTCLIPPATH";
    case kFillRgn:
      return "FILLRGN";
    case kFrameRgn:
      return "FRAMERGN";
    case kInvertRgn:
      return "INVERTRGN";
    case kPaintRgn:
      return "PAINTRGN";
    case kMaskBlt:
      return "MASKBLT";
    case kPlgBlt:
      return "PLGBLT";
    case kExtTextOutA:
      return "EXTTEXTOUTA";
    case kExtTextOutW:
      return "EXTTEXTOUTW";
    case kPolyDraw16:
      return "POLYDRAW16";
    case kCreateMonoBrush:
      return "CREATEMONOBRUSH";
    case kCreateDibPatternBrush:
      return "CREATEDIBPATTERNBRUSHPT";
    case kPolyTextOutA:
      return "POLYTEXTOUTA";
    case kPolyTextOutW:
      return "POLYTEXTOUTW";
    case kSmallTextOut:
      return "SMALLTEXTOUT";
    case kAlphaBlend:
      return "ALPHABLEND";
    case kTransparentBlt:
      return "TRANSPARENTBLT";
    case kGradientFill:
      return "GRADIENTFILL";
    // Null sends Record on to IsPassive and, failing that, to the generic "record type N is not
    // supported" failure.
    default:
      return nullptr;
  }
}

// Records that change no pixel of the picture as this player draws it (text and palette state,
// comments, colour management, background mode, stretch mode, layout, brush origin, fonts).
bool IsPassive(uint32_t type) {
  switch (type) {
    case 16:   // SETMAPPERFLAGS
    case 18:   // SETBKMODE
    case 13:   // SETBRUSHORGEX
    case 21:   // SETSTRETCHBLTMODE
    case 22:   // SETTEXTALIGN
    case 23:   // SETCOLORADJUSTMENT
    case 24:   // SETTEXTCOLOR
    case 25:   // SETBKCOLOR
    case 28:   // SETMETARGN
    case 48:   // SELECTPALETTE
    case 49:   // CREATEPALETTE
    case 50:   // SETPALETTEENTRIES
    case 51:   // RESIZEPALETTE
    case 52:   // REALIZEPALETTE
    case 57:   // SETARCDIRECTION
    case 70:   // GDICOMMENT
    case 82:   // EXTCREATEFONTINDIRECTW
    case 98:   // SETICMMODE
    case 99:   // CREATECOLORSPACE
    case 100:  // SETCOLORSPACE
    case 101:  // DELETECOLORSPACE
    case 102:  // GLSRECORD
    case 103:  // GLSBOUNDEDRECORD
    case 104:  // PIXELFORMAT
    case 110:  // FORCEUFIMAPPING
    case 111:  // NAMEDESCAPE
    case 112:  // COLORCORRECTPALETTE
    case 113:  // SETICMPROFILEA
    case 115:  // SETLAYOUT
    case 119:  // SETLINKEDUFIS
    case 120:  // SETTEXTJUSTIFICATION
    case 121:  // COLORMATCHTOTARGETW
    case 122:  // CREATECOLORSPACEW
      // Record asks this only after its own switch and UnsupportedName have declined the type, so
      // a type missing from both lists fails the whole decode.
      return true;
    default:
      return false;
  }
}

// A handle with this bit set names a stock object, and the remaining bits pick which one;
// SelectObject understands 0 to 8, 18 and 19.
constexpr uint32_t kStockObject = 0x80000000u;

// Holds logical units before ToCanvas and canvas pixels after it; a Figure is an open or closed
// run of such points.
struct Point {
  double x = 0, y = 0;
};
using Figure = std::vector<Point>;

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Xform {
  // Row-vector convention: the translation comes last, after the linear part.
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  Point Apply(Point p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
};
// First a, then b.
Xform Then(const Xform& a, const Xform& b) {
  // Then(a, b).Apply(p) equals b.Apply(a.Apply(p)); for example, a scale by 2 followed by a shift
  // of 5 in x maps x = 1 to 2 + 5 = 7.
  return {a.m11 * b.m11 + a.m12 * b.m21,      a.m11 * b.m12 + a.m12 * b.m22,
          a.m21 * b.m11 + a.m22 * b.m21,      a.m21 * b.m12 + a.m22 * b.m22,
          a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

struct Pen {
  // Set for null pens, whose strokes draw nothing.
  bool none = false;
  double width = 0;  // logical units; 0 draws one pixel wide
  // A cosmetic pen strokes one canvas pixel wide whatever the transform; a geometric one scales
  // its width by LinearScale.
  bool cosmetic = true;
  uint32_t join = 0;                      // PS_JOIN_ROUND, BEVEL (1), MITER (2)
  uint32_t cap = 0;                       // PS_ENDCAP_ROUND, SQUARE (1), FLAT (2)
  std::array<uint8_t, 3> color{0, 0, 0};  // blue, green, red
};
struct Brush {
  // A null brush makes Draw and the path fills skip filling.
  bool none = false;
  std::array<uint8_t, 3> color{255, 255, 255};
};
struct Object {
  // Only the member that matches kind is read: SelectObject copies the pen or the brush into the
  // drawing state.
  enum Kind { kOther, kPen, kBrush } kind = kOther;
  Pen pen;
  Brush brush;
};

// The whole drawing state, copied by SaveDC and put back by RestoreDC, current position included.
struct DcState {
  Xform world;
  // 1 is MM_TEXT: one logical unit per device pixel; Total treats any value outside 2 to 8 the
  // same way.
  uint32_t mapMode = 1;
  // Extents start at 1 so the isotropic and anisotropic scales are 1 until a record sets them.
  Point windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
  Pen pen;
  Brush brush;
  // False is even-odd filling; SetPolyFillMode with 2 turns on non-zero winding.
  bool winding = false;
  // Compared with the miter length over half the pen width; SetMiterLimit never lowers it below 1.
  double miterLimit = 10;
  Point position;  // logical
};

// A COLORREF keeps red in its low byte; the result is in blue, green, red order for the canvas, so
// 0x000000FF (red) gives {0, 0, 255}.
std::array<uint8_t, 3> ColorRef(uint32_t c) {
  return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// Reinterprets the little-endian bits as an IEEE float; the world transform records reject
// non-finite results.
float F32(const uint8_t* p) {
  const uint32_t bits = Le32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(Le32(p));
}
int16_t I16(const uint8_t* p) {
  return static_cast<int16_t>(Le16(p));
}

// Plays one metafile onto a canvas owned by the caller; the canvas must outlive the player, and
// Play is meant to be run once.
class Player {
 public:
  Player(Bytes data, Bitmap& canvas, double scaleX, double scaleY, double offsetX, double offsetY,
         double pxPerMmX, double pxPerMmY, int64_t budget)
      : data_(data),
        canvas_(canvas),
        deviceToCanvas_{scaleX, 0, 0, scaleY, -offsetX, -offsetY},
        pxPerMmX_(pxPerMmX),
        pxPerMmY_(pxPerMmY),
        budget_(budget) {}

  bool Play(uint32_t headerSize, std::string* error);

 private:
  // Applies one record (type and size header included in rec); false ends the whole play with the
  // reason in error.
  bool Record(uint32_t type, Bytes rec, std::string* error);
  static bool TooMany(std::string* error) { return Fail(error, "metafile holds too many points"); }
  // Object handles are small numbers (the header counts them in 16 bits); anything larger is
  // damage, and refusing it keeps the object table small.
  bool Keep(uint32_t handle, const Object& object, std::string* error) {
    // Handle 0 is refused; an existing entry with the same handle is replaced.
    if (handle == 0 || handle > 0xFFFF)
      return Fail(error, "metafile object handle " + std::to_string(handle) + " is out of range");
    objects_[handle] = object;
    return true;
  }
  bool Unsupported(const std::string& what, std::string* error) const {
    return Fail(error, std::string("metafile ") + what + " is not supported");
  }

  // Logical units to canvas pixels through the world transform, the mapping mode and the frame.
  Xform Total() const;
  Point ToCanvas(Point logical) const { return Total().Apply(logical); }
  // Square root of the absolute determinant: the average factor lengths grow by, e.g. 4 for a
  // scale of 2 in x and 8 in y; used for pen widths and ellipse step counts.
  double LinearScale() const {
    const Xform t = Total();
    return std::sqrt(std::abs(t.m11 * t.m22 - t.m12 * t.m21));
  }

  // Points of a record: 32-bit (wide) or 16-bit, count at `at`, points after it.
  bool ReadPoints(Bytes rec, size_t countAt, bool wide, std::vector<Point>& points);
  bool ReadPolyCounts(Bytes rec, bool wide, std::vector<uint32_t>& counts, std::vector<Point>& points);
  // Every point a metafile makes (read, or made of curves) counts against one allowance, which
  // bounds the memory and time a file can ask for.
  bool Take(uint64_t points) {
    // On refusal nothing is taken, so the remaining allowance is unchanged.
    if (points > pointsLeft_) return false;
    pointsLeft_ -= points;
    return true;
  }

  // Continues the last open figure unless a new one is asked for; see the definition for the seam
  // point.
  void AddToPath(const Figure& canvasPoints, bool startNew);
  // Canvas points of curves; false when the allowance of points runs out.
  bool FlattenBezier(Point p0, const std::vector<Point>& controls, Figure& out);
  bool Ellipse(double l, double t, double r, double b, Figure& out);
  bool RoundRect(double l, double t, double r, double b, double cw, double ch, Figure& out);

  bool Fill(const std::vector<Figure>& figures, bool winding, const std::array<uint8_t, 3>& color,
            std::string* error);
  bool Stroke(const std::vector<std::pair<Figure, bool>>& figures, std::string* error);
  bool Draw(const std::vector<Figure>& fill, const std::vector<std::pair<Figure, bool>>& outline,
            std::string* error);

  // The whole metafile, header included; record positions are offsets into it.
  Bytes data_;
  Bitmap& canvas_;
  // The last step of Total: reference-device pixels to canvas pixels.
  Xform deviceToCanvas_;
  // The reference device's resolution, used by the metric and English mapping modes.
  double pxPerMmX_, pxPerMmY_;
  int64_t budget_;
  // Rows and pixels painted by Fill plus pixels visited by bitmap transfers; Fill checks it each
  // row and Play after each record.
  int64_t spent_ = 0;
  DcState dc_;
  // SaveDC stack, capped at 1024 states.
  std::vector<DcState> saved_;
  // Pens and brushes by handle; DeleteObject removes entries but leaves selected copies in dc_
  // alone.
  std::map<uint32_t, Object> objects_;
  // 16 Mi (16,777,216) points for the whole file.
  uint64_t pointsLeft_ = uint64_t{16} << 20;
  // Between BeginPath and EndPath shapes are collected into path_ instead of painted.
  bool inPath_ = false;
  // Points are converted when recorded, so a transform changed later inside the path does not move
  // them.
  std::vector<std::pair<Figure, bool>> path_;  // canvas points, closed
};

Xform Player::Total() const {
  // Page to device: the window and viewport of the mapping mode.
  double sx = 1, sy = 1;
  // Each fixed mode gives canvas-device pixels per logical unit and flips y so it grows upward;
  // e.g. MM_LOMETRIC at 3.78 px per mm gives sx = 0.378, sy = -0.378.
  switch (dc_.mapMode) {
    case 2:
      sx = pxPerMmX_ / 10, sy = -pxPerMmY_ / 10;
      break;  // MM_LOMETRIC
    case 3:
      sx = pxPerMmX_ / 100, sy = -pxPerMmY_ / 100;
      break;  // MM_HIMETRIC
    case 4:
      sx = pxPerMmX_ * 0.254, sy = -pxPerMmY_ * 0.254;
      break;  // MM_LOENGLISH
    case 5:
      sx = pxPerMmX_ * 0.0254, sy = -pxPerMmY_ * 0.0254;
      break;  // MM_HIENGLISH
    case 6:
      sx = pxPerMmX_ * 25.4 / 1440, sy = -pxPerMmY_ * 25.4 / 1440;
      break;  // MM_TWIPS
    case 7:
    case 8: {  // MM_ISOTROPIC, MM_ANISOTROPIC
      // A zero window extent keeps the scale at 1 instead of dividing by zero.
      sx = dc_.windowExt.x != 0 ? dc_.viewportExt.x / dc_.windowExt.x : 1;
      sy = dc_.windowExt.y != 0 ? dc_.viewportExt.y / dc_.windowExt.y : 1;
      // Isotropic takes the smaller magnitude for both axes and keeps each sign: window 100 x 100
      // with viewport 200 x -400 gives sx = 2, sy = -2.
      if (dc_.mapMode == 7) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = sx < 0 ? -m : m;
        sy = sy < 0 ? -m : m;
      }
      break;
    }
    default:
      break;  // MM_TEXT
  }
  // Maps the window origin onto the viewport origin: with window origin x 10, viewport origin 0
  // and sx 2, logical x 10 lands on device x 0.
  const Xform page{
      sx, 0, 0, sy, dc_.viewportOrg.x - dc_.windowOrg.x * sx, dc_.viewportOrg.y - dc_.windowOrg.y * sy};
  // Order matters: the world transform first, then the page mapping, then the device-to-canvas
  // scale and offset.
  return Then(Then(dc_.world, page), deviceToCanvas_);
}

bool Player::ReadPoints(Bytes rec, size_t countAt, bool wide, std::vector<Point>& points) {
  // False covers both a short record and an exhausted allowance; the caller tells them apart by
  // the remaining allowance.
  if (!HasBytes(rec, countAt, 4)) return false;
  const uint32_t count = Le32(rec.data() + countAt);
  const size_t size = wide ? 8 : 4;
  // The byte count is formed in 64 bits so a huge count cannot wrap, and the bytes are checked
  // before any point is stored.
  if (!HasBytes(rec, countAt + 4, static_cast<uint64_t>(count) * size) || !Take(count)) return false;
  points.clear();
  const uint8_t* p = rec.data() + countAt + 4;
  for (uint32_t i = 0; i < count; ++i, p += size) {
    // Wide points are two 32-bit values, narrow ones two 16-bit values; both are signed and
    // little-endian.
    points.push_back(wide ? Point{static_cast<double>(I32(p)), static_cast<double>(I32(p + 4))}
                          : Point{static_cast<double>(I16(p)), static_cast<double>(I16(p + 2))});
  }
  return true;
}

bool Player::ReadPolyCounts(Bytes rec, bool wide, std::vector<uint32_t>& counts, std::vector<Point>& points) {
  // bounds 16, number of polys, total points, the counts, the points
  if (!HasBytes(rec, 24, 8)) return false;
  const uint32_t polys = Le32(rec.data() + 24), total = Le32(rec.data() + 28);
  // The count table is charged against the allowance too, which bounds the counts vector.
  if (!HasBytes(rec, 32, static_cast<uint64_t>(polys) * 4) || !Take(polys)) return false;
  counts.clear();
  uint64_t sum = 0;
  for (uint32_t i = 0; i < polys; ++i) {
    counts.push_back(Le32(rec.data() + 32 + 4 * static_cast<size_t>(i)));
    sum += counts.back();
  }
  // The counts must add up to the stated total, e.g. 3 and 4 for 7, so the figure loops in Record
  // consume exactly the points read.
  if (sum != total) return false;
  const size_t at = 32 + 4 * static_cast<size_t>(polys);
  const size_t size = wide ? 8 : 4;
  if (!HasBytes(rec, at, static_cast<uint64_t>(total) * size) || !Take(total)) return false;
  points.clear();
  const uint8_t* p = rec.data() + at;
  for (uint32_t i = 0; i < total; ++i, p += size) {
    points.push_back(wide ? Point{static_cast<double>(I32(p)), static_cast<double>(I32(p + 4))}
                          : Point{static_cast<double>(I16(p)), static_cast<double>(I16(p + 2))});
  }
  return true;
}

bool Player::FlattenBezier(Point p0, const std::vector<Point>& controls, Figure& out) {
  // Curves are flattened in canvas space; control points are transformed first, which an affine
  // transform allows.
  out = {ToCanvas(p0)};
  Point from = p0;
  // Each cubic takes the previous end and the next three controls; one or two controls left over
  // at the end are ignored.
  for (size_t i = 0; i + 2 < controls.size(); i += 3) {
    const Point a = ToCanvas(from), b = ToCanvas(controls[i]), c = ToCanvas(controls[i + 1]),
                d = ToCanvas(controls[i + 2]);
    const double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) +
                          std::hypot(d.x - c.x, d.y - c.y);
    // Half a step per canvas pixel of control-polygon length, 4 to 256 steps: a 100-pixel polygon
    // gives 50; an infinite or NaN length gives 4.
    const int steps = std::isfinite(length) ? static_cast<int>(std::clamp(length / 2, 4.0, 256.0)) : 4;
    if (!Take(static_cast<uint64_t>(steps))) return false;
    for (int s = 1; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps, u = 1 - t;
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      out.push_back({w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y});
    }
    from = controls[i + 2];
  }
  return true;
}

bool Player::Ellipse(double l, double t, double r, double b, Figure& out) {
  // The box may be given in either corner order; negative radii just run the angle the other way.
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const double around = 2 * std::numbers::pi * std::max(std::abs(rx), std::abs(ry)) * LinearScale();
  // Steps follow the canvas circumference of the larger radius, 2 pixels each, 16 to 1024: radius
  // 50 at scale 1 gives 314 / 2 = 157 points.
  const int steps = std::isfinite(around) ? static_cast<int>(std::clamp(around / 2, 16.0, 1024.0)) : 16;
  if (!Take(static_cast<uint64_t>(steps))) return false;
  out.clear();
  for (int s = 0; s < steps; ++s) {
    const double a = 2 * std::numbers::pi * s / steps;
    // Points are made in logical units and transformed one by one, so a shearing or turning world
    // transform is followed.
    out.push_back(ToCanvas({cx + rx * std::cos(a), cy + ry * std::sin(a)}));
  }
  return true;
}

bool Player::RoundRect(double l, double t, double r, double b, double cw, double ch, Figure& out) {
  // Corner radii are half the corner ellipse's width and height, capped at half the box so the
  // arcs cannot overlap.
  const double rx = std::min(std::abs(cw) / 2, std::abs(r - l) / 2),
               ry = std::min(std::abs(ch) / 2, std::abs(b - t) / 2);
  const double x0 = std::min(l, r), x1 = std::max(l, r), y0 = std::min(t, b), y1 = std::max(t, b);
  const Point centres[4] = {{x1 - rx, y1 - ry}, {x0 + rx, y1 - ry}, {x0 + rx, y0 + ry}, {x1 - rx, y0 + ry}};
  constexpr int kQuarter = 16;
  // Four quarter arcs of 17 points each, 68 points in all, taken before any is made.
  if (!Take(4 * (kQuarter + 1))) return false;
  out.clear();
  // One quarter per corner, in turn around the box, so the arcs join into one closed outline.
  for (int q = 0; q < 4; ++q) {
    for (int s = 0; s <= kQuarter; ++s) {
      const double a = std::numbers::pi / 2 * (q + static_cast<double>(s) / kQuarter);
      out.push_back(ToCanvas({centres[q].x + rx * std::cos(a), centres[q].y + ry * std::sin(a)}));
    }
  }
  return true;
}

void Player::AddToPath(const Figure& points, bool startNew) {
  // A new figure also starts when the path is empty or its last figure is closed.
  if (startNew || path_.empty() || path_.back().second) {
    path_.push_back({points, false});
  } else {
    Figure& f = path_.back().first;
    // The first point of the piece is the current position, already the last point of the figure,
    // so it is skipped; MoveTo's one-point figure is extended the same way.
    f.insert(f.end(), points.begin() + (f.empty() ? 0 : 1), points.end());
  }
}

// Scanline fill at pixel centres: a pixel is painted when its centre lies inside (non-zero
// winding or even-odd).
bool Player::Fill(const std::vector<Figure>& figures, bool winding, const std::array<uint8_t, 3>& color,
                  std::string* error) {
  struct Edge {
    // Stored top to bottom; dir records whether the original edge ran down (+1) or up (-1), which
    // the winding count needs.
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (const Figure& f : figures) {
    for (size_t i = 0; i < f.size(); ++i) {
      // Each figure is closed implicitly by wrapping back to its first point.
      const Point a = f[i], b = f[(i + 1) % f.size()];
      // Every point is the start of one edge, so checking a alone covers them all.
      if (!std::isfinite(a.x) || !std::isfinite(a.y))
        return Fail(error, "metafile coordinates are out of range");
      // Horizontal edges cross no row centre and would divide by zero below.
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
      top = std::min(top, std::min(a.y, b.y));
      bottom = std::max(bottom, std::max(a.y, b.y));
    }
  }
  if (edges.empty()) return true;
  // Sorted by top so that edges join the active list with one forward index as the rows go down.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  // Clamped in floating point first: far-off coordinates must not overflow the conversion.
  const double rows = canvas_.Height();
  // The first row whose centre is at or below the top: top 2.3 gives ceil(1.8) = 2 (centre 2.5),
  // top 2.6 gives 3 (centre 3.5).
  const auto firstRow = static_cast<int64_t>(std::ceil(std::clamp(top - 0.5, 0.0, rows)));
  const auto lastRow = static_cast<int64_t>(std::floor(std::clamp(bottom - 0.5, -1.0, rows - 1)));
  std::vector<size_t> active;
  std::vector<std::pair<double, int>> crossings;
  size_t next = 0;
  for (int64_t y = firstRow; y <= lastRow; ++y) {
    const double yc = static_cast<double>(y) + 0.5;
    // Edges whose top lies at or above this row's centre become active.
    while (next < edges.size() && edges[next].y0 <= yc)
      active.push_back(next++);
    crossings.clear();
    size_t keep = 0;
    for (size_t i : active) {
      const Edge& e = edges[i];
      // Edges are half-open in y, so a vertex shared by two edges is crossed once, not twice.
      if (e.y1 <= yc) continue;  // finished
      active[keep++] = i;
      if (e.y0 > yc) continue;
      crossings.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
    }
    active.resize(keep);
    // One unit per active edge plus one per row, so even a row with no crossings draws on the
    // budget.
    spent_ += static_cast<int64_t>(active.size()) + 1;
    if (spent_ > budget_) return Fail(error, "metafile draws too much");
    // Sorted by x, and by direction for equal x.
    std::sort(crossings.begin(), crossings.end());
    uint8_t* row = canvas_.ScanLine(static_cast<int32_t>(y));
    int inside = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      inside += crossings[i].second;
      // The span between crossings i and i + 1 is inside when the running winding sum is non-zero,
      // or, for even-odd, when i is even.
      const bool filled = winding ? inside != 0 : (i % 2) == 0;
      if (!filled) continue;
      const double columns = canvas_.Width();
      // A pixel is painted when its centre lies in the span: crossings 2.2 and 5.7 give x0 =
      // ceil(1.7) = 2 and x1 = ceil(5.2) = 6, pixels 2 to 5.
      const auto x0 = static_cast<int64_t>(std::ceil(std::clamp(crossings[i].first - 0.5, 0.0, columns)));
      const auto x1 = static_cast<int64_t>(std::ceil(std::clamp(crossings[i + 1].first - 0.5, 0.0, columns)));
      for (int64_t x = x0; x < x1; ++x)
        std::memcpy(row + 3 * x, color.data(), 3);
      spent_ += std::max<int64_t>(0, x1 - x0);
    }
  }
  return true;
}

// Strokes figures with the current pen: every segment is a band of the pen's width, the joins
// and ends shaped as the pen says; all pieces are laid out anticlockwise and filled together
// with non-zero winding, which makes their union.
bool Player::Stroke(const std::vector<std::pair<Figure, bool>>& figures, std::string* error) {
  const Pen& pen = dc_.pen;
  if (pen.none) return true;
  // Cosmetic and zero-width pens draw 1 pixel; otherwise the width scales with the transform, at
  // least 1 pixel: width 4 at scale 2 gives 8, half-width 4.
  const double width = pen.cosmetic || pen.width <= 0 ? 1.0 : std::max(1.0, pen.width * LinearScale());
  const double h = width / 2;
  // Round joins and caps are drawn only for geometric pens wider than 2 pixels; thinner ones get
  // square corners.
  const bool round = !pen.cosmetic && width > 2;
  std::vector<Figure> pieces;
  // Pieces are filled a batch at a time, which bounds the memory a long outline needs; pieces of
  // one colour overlapping across batches just paint the same pixels again.
  bool ok = true;
  const auto add = [&](Figure f) {
    // Shoelace sum; a negative sign means the other orientation, so the piece is reversed and all
    // pieces add to the winding count the same way.
    double area = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      const Point a = f[i], b = f[(i + 1) % f.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(f.begin(), f.end());
    pieces.push_back(std::move(f));
    // A full batch is filled at once; ok stays false after the first failure so the error is kept.
    if (pieces.size() >= 4096) {
      ok = ok && Fill(pieces, true, pen.color, error);
      pieces.clear();
    }
  };
  const auto disc = [&](Point c) {
    // Polygon step count grows with the pen width, 8 to 128: width 8 gives pi * 4, about 12 steps.
    const int steps = static_cast<int>(std::clamp(std::numbers::pi * width / 2, 8.0, 128.0));
    Figure f;
    for (int s = 0; s < steps; ++s)
      f.push_back({c.x + h * std::cos(2 * std::numbers::pi * s / steps),
                   c.y + h * std::sin(2 * std::numbers::pi * s / steps)});
    add(std::move(f));
  };
  for (const auto& [raw, closed] : figures) {
    Figure points;
    for (const Point& p : raw) {
      // Points closer than 1e-9 collapse into one, so no segment below has zero length.
      if (points.empty() || std::hypot(p.x - points.back().x, p.y - points.back().y) > 1e-9)
        points.push_back(p);
    }
    // A closing point that repeats the first is dropped, as closed figures wrap back on their own.
    if (closed && points.size() > 1 &&
        std::hypot(points.front().x - points.back().x, points.front().y - points.back().y) <= 1e-9)
      points.pop_back();
    if (points.empty()) continue;
    if (points.size() == 1) {
      // A lone point shows as a disc unless the pen is a thin flat-capped one.
      if (round || pen.cap != 2) disc(points[0]);
      continue;
    }
    const size_t n = points.size();
    // Closed figures also have the segment from the last point back to the first.
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      Point a = points[i], b = points[(i + 1) % n];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
      // Square caps lengthen only the first and last segments of an open figure, by half the
      // width.
      if (!closed && pen.cap == 1 && !pen.cosmetic) {  // square ends reach half the width further
        if (i == 0) a = {a.x - ux * h, a.y - uy * h};
        if (i + 1 == segments) b = {b.x + ux * h, b.y + uy * h};
      }
      // The unit normal scaled to half the width: each segment becomes a rectangle of the pen's
      // width centred on it.
      const double nx = -uy * h, ny = ux * h;
      add({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    }
    // Joins between segments, and round ends.
    for (size_t i = 0; i < n; ++i) {
      // Ends of open figures get a disc only for round caps on wide pens; flat and square ends
      // need nothing more.
      const bool end = !closed && (i == 0 || i + 1 == n);
      if (end) {
        if (round && pen.cap == 0) disc(points[i]);
        continue;
      }
      const Point p = points[i], before = points[(i + n - 1) % n], after = points[(i + 1) % n];
      if (round && pen.join == 0) {
        disc(p);
        continue;
      }
      const double l1 = std::hypot(p.x - before.x, p.y - before.y),
                   l2 = std::hypot(after.x - p.x, after.y - p.y);
      const Point d1{(p.x - before.x) / l1, (p.y - before.y) / l1},
          d2{(after.x - p.x) / l2, (after.y - p.y) / l2};
      // Sign of the cross product gives the turning direction; a straight continuation needs no
      // join.
      const double turn = d1.x * d2.y - d1.y * d2.x;
      if (std::abs(turn) < 1e-12) continue;
      // The outer side of the turn.
      const double side = turn > 0 ? -1 : 1;
      // a and b are the outer corners of the two bands at p, where a gap opens on the outside of
      // the turn.
      const Point a{p.x - d1.y * h * side, p.y + d1.x * h * side},
          b{p.x - d2.y * h * side, p.y + d2.x * h * side};
      const double cosine = std::clamp(d1.x * d2.x + d1.y * d2.y, -1.0, 1.0);
      // For a right angle the cosine is 0 and the miter is 1.414, within the default limit 10; a
      // 170-degree turn gives about 11.5 and falls back to a bevel.
      const double miter = 1 / std::sqrt((1 + cosine) / 2);  // miter length over half the width
      if (pen.join == 2 && miter <= dc_.miterLimit && std::isfinite(miter)) {
        const Point bisector{(a.x + b.x) / 2 - p.x, (a.y + b.y) / 2 - p.y};
        const double bl = std::hypot(bisector.x, bisector.y);
        if (bl > 1e-12) {
          // The miter tip lies along the bisector of the outer corners, half the width times the
          // miter ratio from p.
          const Point m{p.x + bisector.x / bl * h * miter, p.y + bisector.y / bl * h * miter};
          add({p, a, m, b});
          continue;
        }
      }
      // A bevel: the triangle p, a, b fills the notch between the two bands.
      add({p, a, b});
    }
  }
  // Fills whatever the last batch left; with no pieces Fill returns true at once.
  return ok && Fill(pieces, true, pen.color, error);
}

bool Player::Draw(const std::vector<Figure>& fill, const std::vector<std::pair<Figure, bool>>& outline,
                  std::string* error) {
  // The fill comes first so the outline is painted over it.
  if (!dc_.brush.none && !Fill(fill, dc_.winding, dc_.brush.color, error)) return false;
  return Stroke(outline, error);
}

bool Player::Record(uint32_t type, Bytes rec, std::string* error) {
  // Record sizes include the 8-byte type and size header, so parameters start at offset 8 and each
  // case checks the size before reading them.
  const auto damaged = [error, type] {
    return Fail(error, "metafile record " + std::to_string(type) + " is damaged");
  };
  const uint8_t* p = rec.data();
  const auto need = [&rec](size_t size) { return rec.size() >= size; };
  switch (type) {
    case kSetMapMode:
      if (!need(12)) return damaged();
      // Stored as given; Total treats unknown modes as MM_TEXT.
      dc_.mapMode = Le32(p + 8);
      return true;
    case kSetWindowExt:
    case kSetWindowOrg:
    case kSetViewportExt:
    case kSetViewportOrg: {
      if (!need(16)) return damaged();
      const Point v{static_cast<double>(I32(p + 8)), static_cast<double>(I32(p + 12))};
      (type == kSetWindowExt     ? dc_.windowExt
       : type == kSetWindowOrg   ? dc_.windowOrg
       : type == kSetViewportExt ? dc_.viewportExt
                                 : dc_.viewportOrg) = v;
      return true;
    }
    case kScaleViewportExt:
    case kScaleWindowExt: {
      if (!need(24)) return damaged();
      const int32_t xn = I32(p + 8), xd = I32(p + 12), yn = I32(p + 16), yd = I32(p + 20);
      if (xd == 0 || yd == 0) return damaged();
      Point& ext = type == kScaleViewportExt ? dc_.viewportExt : dc_.windowExt;
      // Each extent is multiplied by its numerator and divided by its denominator: extent 100 with
      // 3/2 becomes 150.
      ext = {ext.x * xn / xd, ext.y * yn / yd};
      return true;
    }
    case kSetPolyFillMode:
      if (!need(12)) return damaged();
      // 2 is WINDING; any other value selects even-odd filling.
      dc_.winding = Le32(p + 8) == 2;
      return true;
    case kSetRop2:
      if (!need(12)) return damaged();
      // Only plain painting (R2_COPYPEN) is drawn as such.
      if (Le32(p + 8) != 13) return Unsupported("raster operation (SETROP2) other than copying", error);
      return true;
    case kSetMiterLimit:
      if (!need(12)) return damaged();
      dc_.miterLimit = std::max(1.0, static_cast<double>(Le32(p + 8)));
      return true;
    case kSaveDc:
      if (saved_.size() >= 1024) return Fail(error, "metafile saves too many drawing states");
      saved_.push_back(dc_);
      return true;
    case kRestoreDc: {
      if (!need(12)) return damaged();
      const int32_t n = I32(p + 8);
      // Positive n counts from the bottom of the stack (1 is the first save), negative n from the
      // top: -1 with three saved states gives index 2.
      int64_t index = n < 0 ? static_cast<int64_t>(saved_.size()) + n : static_cast<int64_t>(n) - 1;
      if (index < 0 || index >= static_cast<int64_t>(saved_.size()))
        return true;  // ignored, as by the system
      dc_ = saved_[static_cast<size_t>(index)];
      // The restored state and every state saved after it leave the stack.
      saved_.resize(static_cast<size_t>(index));
      return true;
    }
    case kSetWorldTransform:
    case kModifyWorldTransform: {
      // ModifyWorldTransform carries a mode after the six floats.
      if (!need(32) || (type == kModifyWorldTransform && !need(36))) return damaged();
      const Xform x{F32(p + 8), F32(p + 12), F32(p + 16), F32(p + 20), F32(p + 24), F32(p + 28)};
      if (!std::isfinite(x.m11) || !std::isfinite(x.m12) || !std::isfinite(x.m21) || !std::isfinite(x.m22) ||
          !std::isfinite(x.dx) || !std::isfinite(x.dy))
        return damaged();
      // Setting behaves as mode 4, replace; 1 resets to identity, 2 applies x before the current
      // transform, 3 after it.
      const uint32_t mode = type == kSetWorldTransform ? 4 : Le32(p + 32);
      switch (mode) {
        case 1:
          dc_.world = Xform{};
          break;
        case 2:
          dc_.world = Then(x, dc_.world);
          break;
        case 3:
          dc_.world = Then(dc_.world, x);
          break;
        case 4:
          dc_.world = x;
          break;
        default:
          return damaged();
      }
      return true;
    }
    case kCreatePen: {
      if (!need(28)) return damaged();
      Object o;
      o.kind = Object::kPen;
      const uint32_t style = Le32(p + 12);
      // Style low nibble 0 is solid, 5 null, 6 inside-frame, which is stroked as solid here.
      o.pen.none = (style & 0xF) == 5;
      if ((style & 0xF) != 0 && (style & 0xF) != 5 && (style & 0xF) != 6)
        return Unsupported("dashed or dotted pen", error);
      o.pen.width = I32(p + 16);
      // Widths of 1 or less are drawn as one-pixel cosmetic lines.
      o.pen.cosmetic = o.pen.width <= 1;
      o.pen.color = ColorRef(Le32(p + 24));
      return Keep(Le32(p + 8), o, error);
      return true;
    }
    case kExtCreatePen: {
      if (!need(52)) return damaged();
      Object o;
      o.kind = Object::kPen;
      const uint32_t style = Le32(p + 28);
      const uint32_t brushStyle = Le32(p + 36);
      // A null brush style makes a null pen too.
      o.pen.none = (style & 0xF) == 5 || brushStyle == 1;
      if (!o.pen.none && (style & 0xF) != 0 && (style & 0xF) != 6)
        return Unsupported("dashed or dotted pen", error);
      if (!o.pen.none && brushStyle != 0) return Unsupported("pen with a hatched or pattern brush", error);
      // Bit 0x10000 marks a geometric pen; without it the width is ignored in Stroke.
      o.pen.cosmetic = (style & 0x10000) == 0;
      o.pen.width = Le32(p + 32);
      // Join is taken from bits 12 to 15 and cap from bits 8 to 11, matching the Pen field values.
      o.pen.join = (style >> 12) & 0xF;
      o.pen.cap = (style >> 8) & 0xF;
      o.pen.color = ColorRef(Le32(p + 40));
      return Keep(Le32(p + 8), o, error);
      return true;
    }
    case kCreateBrush: {
      if (!need(24)) return damaged();
      Object o;
      o.kind = Object::kBrush;
      const uint32_t style = Le32(p + 12);
      // Brush style 1 is hollow and 0 solid; hatched and pattern styles stop the decode.
      if (style == 1) {
        o.brush.none = true;
      } else if (style == 0) {
        o.brush.color = ColorRef(Le32(p + 16));
      } else {
        return Unsupported("hatched or pattern brush", error);
      }
      return Keep(Le32(p + 8), o, error);
      return true;
    }
    case kSelectObject: {
      if (!need(12)) return damaged();
      const uint32_t handle = Le32(p + 8);
      if ((handle & kStockObject) != 0) {
        const uint32_t stock = handle & ~kStockObject;
        // Stock brushes 0 to 4 run from white through greys to black; 5 is the null brush, 6 and 7
        // the white and black pens, 8 the null pen.
        const uint8_t greys[5] = {255, 192, 128, 64, 0};
        if (stock <= 4) dc_.brush = Brush{false, {greys[stock], greys[stock], greys[stock]}};
        if (stock == 5) dc_.brush = Brush{true, {}};
        if (stock == 6 || stock == 7) {
          dc_.pen = Pen{};
          const uint8_t g = stock == 6 ? 255 : 0;
          dc_.pen.color = {g, g, g};
        }
        if (stock == 8) dc_.pen = Pen{true};
        if (stock == 18) dc_.brush = Brush{};  // DC_BRUSH: white until set
        if (stock == 19) dc_.pen = Pen{};      // DC_PEN: black until set
        return true;
      }
      const auto it = objects_.find(handle);
      if (it == objects_.end()) return true;  // fonts, palettes and unknown handles draw nothing here
      if (it->second.kind == Object::kPen) dc_.pen = it->second.pen;
      if (it->second.kind == Object::kBrush) dc_.brush = it->second.brush;
      return true;
    }
    case kDeleteObject:
      if (!need(12)) return damaged();
      objects_.erase(Le32(p + 8));
      return true;
    case kMoveTo:
      if (!need(16)) return damaged();
      dc_.position = {static_cast<double>(I32(p + 8)), static_cast<double>(I32(p + 12))};
      // Inside a path a move starts a new one-point figure that the next line extends.
      if (inPath_) path_.push_back({Figure{ToCanvas(dc_.position)}, false});
      return true;
    case kLineTo: {
      if (!need(16)) return damaged();
      const Point to{static_cast<double>(I32(p + 8)), static_cast<double>(I32(p + 12))};
      // Both ends are converted with the transform in force now; outside a path the segment is
      // stroked at once with the current pen.
      const Figure segment{ToCanvas(dc_.position), ToCanvas(to)};
      dc_.position = to;
      if (inPath_) {
        AddToPath(segment, false);
        return true;
      }
      return Stroke({{segment, false}}, error);
    }
    case kPolyBezier:
    case kPolyBezier16:
    case kPolyBezierTo:
    case kPolyBezierTo16:
    case kPolyline:
    case kPolyline16:
    case kPolylineTo:
    case kPolylineTo16:
    case kPolygon:
    case kPolygon16: {
      // Records without the 16 suffix carry 32-bit points; the count follows the 16-byte bounds at
      // offset 24.
      const bool wide = type == kPolyBezier || type == kPolyBezierTo || type == kPolyline ||
                        type == kPolylineTo || type == kPolygon;
      std::vector<Point> points;
      if (!ReadPoints(rec, 24, wide, points)) return pointsLeft_ == 0 ? TooMany(error) : damaged();
      const bool to =
          type == kPolyBezierTo || type == kPolyBezierTo16 || type == kPolylineTo || type == kPolylineTo16;
      const bool bezier =
          type == kPolyBezier || type == kPolyBezier16 || type == kPolyBezierTo || type == kPolyBezierTo16;
      const bool polygon = type == kPolygon || type == kPolygon16;
      Figure figure;
      if (bezier) {
        // The To variants start at the current position and use every point as a control; plain
        // curves start at their first point, and an empty one makes an empty figure.
        const bool made =
            to ? FlattenBezier(dc_.position, points, figure)
               : points.empty() ||
                     FlattenBezier(points[0], std::vector<Point>(points.begin() + 1, points.end()), figure);
        if (!made) return TooMany(error);
      } else {
        if (to) figure.push_back(ToCanvas(dc_.position));
        for (const Point& q : points)
          figure.push_back(ToCanvas(q));
      }
      // Only the To variants move the current position, to their last point.
      if (to && !points.empty()) dc_.position = points.back();
      if (inPath_) {
        // Plain records start a figure of their own; the To variants continue the open one.
        AddToPath(figure, !to);
        if (polygon) path_.back().second = true;
        return true;
      }
      // Polygons are filled with the brush and outlined; polylines and curves are only stroked.
      if (polygon) return Draw({figure}, {{figure, true}}, error);
      return Stroke({{figure, false}}, error);
    }
    case kPolyPolyline:
    case kPolyPolyline16:
    case kPolyPolygon:
    case kPolyPolygon16: {
      const bool wide = type == kPolyPolyline || type == kPolyPolygon;
      const bool polygon = type == kPolyPolygon || type == kPolyPolygon16;
      std::vector<uint32_t> counts;
      std::vector<Point> points;
      if (!ReadPolyCounts(rec, wide, counts, points)) return damaged();
      std::vector<Figure> figures;
      size_t at = 0;
      for (uint32_t c : counts) {
        Figure f;
        for (uint32_t i = 0; i < c; ++i)
          f.push_back(ToCanvas(points[at++]));
        figures.push_back(std::move(f));
      }
      if (inPath_) {
        for (Figure& f : figures)
          path_.push_back({std::move(f), polygon});
        return true;
      }
      std::vector<std::pair<Figure, bool>> outline;
      for (const Figure& f : figures)
        outline.push_back({f, polygon});
      if (polygon) return Draw(figures, outline, error);
      return Stroke(outline, error);
    }
    case kRectangle:
    case kEllipse:
    case kRoundRect: {
      if (!need(24) || (type == kRoundRect && !need(32))) return damaged();
      // Corners are logical coordinates as read; Rectangle transforms each one, so a turning world
      // transform gives a turned quadrilateral.
      const double l = I32(p + 8), t = I32(p + 12), r = I32(p + 16), b = I32(p + 20);
      Figure figure;
      if (type == kRectangle) {
        figure = {ToCanvas({l, t}), ToCanvas({r, t}), ToCanvas({r, b}), ToCanvas({l, b})};
      } else if (type == kEllipse) {
        if (!Ellipse(l, t, r, b, figure)) return TooMany(error);
      } else {
        if (!RoundRect(l, t, r, b, I32(p + 24), I32(p + 28), figure)) return TooMany(error);
      }
      if (inPath_) {
        path_.push_back({figure, true});
        return true;
      }
      return Draw({figure}, {{figure, true}}, error);
    }
    case kBeginPath:
      // Starting a path throws away any path not yet filled or stroked.
      inPath_ = true;
      path_.clear();
      return true;
    case kEndPath:
      // The collected figures stay in path_ until a fill or stroke record uses them.
      inPath_ = false;
      return true;
    case kAbortPath:
      inPath_ = false;
      path_.clear();
      return true;
    case kCloseFigure:
      if (!path_.empty()) path_.back().second = true;
      return true;
    case kFlattenPath:
      return true;  // the path holds flattened curves already
    case kFillPath:
    case kStrokePath:
    case kStrokeAndFillPath: {
      // Fill closes every figure whatever its flag; only Stroke looks at the closed flag.
      std::vector<Figure> figures;
      for (const auto& f : path_)
        figures.push_back(f.first);
      // The path is used up by this record, and later shapes paint directly again.
      const auto path = std::move(path_);
      path_.clear();
      inPath_ = false;
      if (type != kStrokePath && !dc_.brush.none && !Fill(figures, dc_.winding, dc_.brush.color, error))
        return false;
      if (type != kFillPath) return Stroke(path, error);
      return true;
    }
    case kExtSelectClipRgn:
      // Resetting the clip region (RGN_COPY with no region) is all that can be followed.
      if (!need(16)) return damaged();
      // Mode 5 is RGN_COPY and a zero region size means no region: the clip is reset.
      if (Le32(p + 8) == 0 && Le32(p + 12) == 5) return true;
      return Unsupported("clipping (EXTSELECTCLIPRGN)", error);
    case kBitBlt:
    case kStretchBlt:
    case kSetDIBitsToDevice:
    case kStretchDIBits: {
      int32_t dest[4] = {0, 0, 0, 0};
      uint32_t rop = 0;
      bool hasBitmap = false;
      // The destination rectangle comes from the record in logical units and goes through Total
      // like any shape.
      if (!EmfBitmapDestination(type, rec, dest, rop, hasBitmap)) return damaged();
      const Xform t = Total();
      // Only axis-aligned transforms are followed; any shear or turn stops the decode.
      if (std::abs(t.m12) > 1e-9 || std::abs(t.m21) > 1e-9) return Unsupported("turned bitmap", error);
      const Point a = t.Apply({static_cast<double>(dest[0]), static_cast<double>(dest[1])});
      const Point b =
          t.Apply({static_cast<double>(dest[0]) + dest[2], static_cast<double>(dest[1]) + dest[3]});
      const double limit = 4.0 * kMaxSide;
      // The negated test also skips NaN corners.
      if (!(std::abs(a.x) < limit && std::abs(a.y) < limit && std::abs(b.x) < limit && std::abs(b.y) < limit))
        return true;  // far off the picture
      const auto x0 = static_cast<int64_t>(std::lround(a.x)), y0 = static_cast<int64_t>(std::lround(a.y));
      const auto x1 = static_cast<int64_t>(std::lround(b.x)), y1 = static_cast<int64_t>(std::lround(b.y));
      // The corner difference becomes the size, so a flipping transform gives a negative size,
      // which the transfer mirrors; its visited pixels are added to spent_.
      return DrawEmfBitmap(type, rec, x0, y0, x1 - x0, y1 - y0, canvas_, spent_, error);
    }
    default:
      break;
  }
  // Types the switch did not handle: named unsupported records fail, passive ones pass, anything
  // else fails with its number.
  if (const char* name = UnsupportedName(type)) return Unsupported(std::string("record ") + name, error);
  if (IsPassive(type)) return true;
  return Fail(error, "metafile record type " + std::to_string(type) + " is not supported");
}

bool Player::Play(uint32_t headerSize, std::string* error) {
  size_t pos = headerSize;
  // Records start right after the header; running out of bytes without an EOF record still counts
  // as a finished play.
  while (pos + 8 <= data_.size()) {
    const uint32_t type = Le32(data_.data() + pos), size = Le32(data_.data() + pos + 4);
    // A size below 8, not a multiple of 4, or past the end fails before the record is read.
    if (size < 8 || size % 4 != 0 || size > data_.size() - pos)
      return Fail(error, "metafile record is truncated");
    if (type == kEof) return true;
    if (!Record(type, data_.subspan(pos, size), error)) return false;
    if (spent_ > budget_) return Fail(error, "metafile draws too much");
    pos += size;
  }
  return true;
}

}  // namespace

// Lets the bitmap decoder send files with such records to the player when they hold no bitmap.
bool IsUnsupportedRecord(uint32_t type) {
  return UnsupportedName(type) != nullptr;
}

// Any of these records makes the bitmap decoder hand the whole file to PlayEmf.
bool IsShapeRecord(uint32_t type) {
  switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
    case kPolyPolyline:
    case kPolyPolygon:
    case kEllipse:
    case kRectangle:
    case kRoundRect:
    case kLineTo:
    case kFillPath:
    case kStrokeAndFillPath:
    case kStrokePath:
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
    case kPolyPolyline16:
    case kPolyPolygon16:
      return true;
    default:
      return false;
  }
}

bool PlayEmf(Bytes data, Bitmap& out, std::string* error) {
  // Header fields are read up to offset 87 without a size check, and beyond only when headerSize
  // allows; the caller has already required at least 88 bytes and a headerSize within the data.
  const uint8_t* h = data.data();
  const uint32_t headerSize = Le32(h + 4);
  // The reference device: pixels per millimetre, from micrometres when the header has them.
  const int32_t devW = I32(h + 72), devH = I32(h + 76), mmW = I32(h + 80), mmH = I32(h + 84);
  // Reference pixels per millimetre, e.g. 1024 px over 271 mm is about 3.78; 96 per inch when the
  // header gives nothing usable.
  double pxPerMmX = mmW > 0 && devW > 0 ? static_cast<double>(devW) / mmW : 96 / 25.4;
  double pxPerMmY = mmH > 0 && devH > 0 ? static_cast<double>(devH) / mmH : 96 / 25.4;
  if (headerSize >= 108) {
    const int32_t umW = I32(h + 100), umH = I32(h + 104);
    // Micrometres are finer than whole millimetres: 1024 px over 270933 um gives 3.7795.
    if (umW > 0 && devW > 0) pxPerMmX = devW * 1000.0 / umW;
    if (umH > 0 && devH > 0) pxPerMmY = devH * 1000.0 / umH;
  }
  // The picture: the frame (0.01 mm, inclusive) at 96 pixels per inch.
  const double frameL = I32(h + 24), frameT = I32(h + 28), frameR = I32(h + 32), frameB = I32(h + 36);
  constexpr double kCanvasPerMm = 96 / 25.4;
  // Frame units are 0.01 mm: a frame from 0 to 2539 is 25.4 mm, which gives 96 canvas pixels.
  double left = frameL / 100 * kCanvasPerMm, top = frameT / 100 * kCanvasPerMm;
  double width = (frameR - frameL + 1) / 100 * kCanvasPerMm,
         height = (frameB - frameT + 1) / 100 * kCanvasPerMm;
  if (!(frameR >= frameL && frameB >= frameT)) {
    // No frame: the bounds, in device pixels.
    const double bl = I32(h + 8), bt = I32(h + 12), br = I32(h + 16), bb = I32(h + 20);
    if (br < bl || bb < bt) return Fail(error, "metafile has neither a frame nor bounds");
    // Bounds are reference-device pixels, converted to millimetres and then to canvas pixels.
    left = bl / pxPerMmX * kCanvasPerMm, top = bt / pxPerMmY * kCanvasPerMm;
    width = (br - bl + 1) / pxPerMmX * kCanvasPerMm, height = (bb - bt + 1) / pxPerMmY * kCanvasPerMm;
  }
  const double w = std::round(width), hgt = std::round(height);
  std::string reason;
  // The negated test also refuses NaN sizes.
  if (!(w >= 1 && hgt >= 1 && w <= kMaxSide && hgt <= kMaxSide)) {
    return Fail(error, "metafile picture of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels cannot be drawn");
  }
  if (!CheckDecodeSize(static_cast<int64_t>(w), static_cast<int64_t>(hgt), &reason))
    return Fail(error, reason);
  Bitmap canvas;
  if (!PrepareBitmap(canvas, static_cast<int64_t>(w), static_cast<int64_t>(hgt), PixelFormat::Bit24, error))
    return false;
  std::memset(canvas.Data(), 255, canvas.DataSize());
  // Real drawings paint their area a few dozen times at most; a file asking for far more work is
  // refused rather than keeping the program busy.
  const int64_t budget = 64 * static_cast<int64_t>(w) * static_cast<int64_t>(hgt) + (int64_t{1} << 24);
  // Device pixels scale by canvas pixels per mm over device pixels per mm, close to 1 for the
  // reference device EncodeEmf writes, and left and top move the picture's corner to the canvas
  // origin.
  Player player(data, canvas, kCanvasPerMm / pxPerMmX, kCanvasPerMm / pxPerMmY, left, top, pxPerMmX, pxPerMmY,
                budget);
  if (!player.Play(headerSize, error)) return false;
  // out is replaced only when the whole play succeeded.
  out = std::move(canvas);
  return true;
}

}  // namespace quill::raster::codecs
