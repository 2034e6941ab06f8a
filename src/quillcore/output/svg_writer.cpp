/*
 * Writes SVG through the shared file frame. SvgFrame maps vector units to pixel coordinates,
 * Number prints them compactly, and WritePath emits one path per outline. The tree writer walks
 * the group with WalkNested, opening a <g> before any group that has children and closing it after
 * them. Both entry points check the resolution and line type inside the body, so a bad setting
 * becomes a WriteFailure and a false result with nothing written.
 */
#include "output/svg_writer.h"

#include "output/output_text.h"

namespace quill::output {
namespace {

using detail::TextOut;

// Pixel coordinates measured from the record's top-left pixel, y down, shifted onto pixel centres.
class SvgFrame {
 public:
  SvgFrame(const core::TR2VPolygonRec& record, int32_t res) {
    if (res < 1) throw detail::WriteFailure("the vector resolution is below 1");
    res_ = res;
    x0_ = static_cast<double>(record.PxlLeft) * res;
    // Unlike OutputFrame, the origin here is PxlTop and y is not flipped.
    y0_ = static_cast<double>(record.PxlTop) * res;
  }
  // With res 10 and PxlLeft 3, X(45) gives (45 - 30) / 10 + 0.5 = 2.0.
  double X(int32_t x) const { return (x - x0_) / res_ + 0.5; }
  double Y(int32_t y) const { return (y - y0_) / res_ + 0.5; }

 private:
  double x0_, y0_, res_;
};

// Four decimals are finer than any vector unit we produce; trailing zeros only cost bytes.
void Number(TextOut& out, double v) {
  std::string s = detail::FormatFixed(v, 4);
  // The trimming loop always stops at the point, since four decimals guarantee one. 2.5000 becomes
  // 2.5, and 3.0000 becomes "3." and then 3. A value of -0.00001 formats as -0.0000, trims to -0
  // and is written as 0.
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  out.Add(s);
}

void Point(TextOut& out, const SvgFrame& frame, const core::TRVPoint& p) {
  Number(out, frame.X(p.X));
  out.Add(" ");
  Number(out, frame.Y(p.Y));
}

void Indent(TextOut& out, int depth) {
  for (int i = 0; i < depth; ++i)
    out.Add("  ");
}

void WriteHeader(TextOut& out, const core::TR2VPolygonRec& record) {
  // The width is widened to 64 bits before subtracting, so it cannot overflow int32_t; a box from
  // left 0 to right 99 is 100 wide.
  const std::string w = std::to_string(static_cast<int64_t>(record.PxlRight) - record.PxlLeft + 1);
  const std::string h = std::to_string(static_cast<int64_t>(record.PxlBottom) - record.PxlTop + 1);
  out.Line(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)");
  out.Line(R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width=")" + w + R"(" height=")" + h +
           R"(" viewBox="0 0 )" + w + " " + h + R"(">)");
}

void WritePath(TextOut& out, const core::TR2VPolygonRec& polygon, const SvgFrame& frame, int32_t lineType,
               int depth) {
  const auto& points = detail::ChosenOutline(polygon, lineType);
  if (points.empty()) return;
  const auto rgb = detail::ColorOf(polygon.Color);
  static constexpr char kHex[] = "0123456789abcdef";
  // ColorOf keeps each channel in 0..255, so both nibbles index kHex safely. r 255, g 128, b 0
  // gives #ff8000.
  const char fill[] = {'#',
                       kHex[rgb.r >> 4],
                       kHex[rgb.r & 15],
                       kHex[rgb.g >> 4],
                       kHex[rgb.g & 15],
                       kHex[rgb.b >> 4],
                       kHex[rgb.b & 15],
                       '\0'};
  Indent(out, depth);
  // With even-odd filling, a region covered twice by the same outline is left empty.
  out.Add(R"(<path fill=")").Add(fill).Add(R"(" fill-rule="evenodd" d="M)");
  Point(out, frame, points[0]);
  if (lineType == 0) {
    for (size_t i = 1; i < points.size(); ++i) {
      out.Add(" L");
      Point(out, frame, points[i]);
    }
  } else {
    const size_t count = detail::WrittenPointCount(points, lineType);
    // Points 1, 4, 7 and so on each open a C command followed by two more points. With 7 points
    // this gives C 1 2 3 and C 4 5 6.
    for (size_t i = 1; i < count; ++i) {
      out.Add(i % 3 == 1 ? " C" : " ");
      Point(out, frame, points[i]);
    }
  }
  // Z closes the path back to its first point.
  out.Line(R"( Z"/>)");
}

}  // namespace

bool WriteSVGPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                       const WriteContext& context) {
  if (core::IsPolyGroupEmpty(&group)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const SvgFrame frame(group.Polygon, context.VectorResolution);
    if (context.LineType != 0 && context.LineType != 1) throw detail::WriteFailure("unknown line type");
    WriteHeader(out, group.Polygon);
    detail::WalkNested(
        group,
        [&](const core::TR2VPolyGroup& g, int depth) {
          if (!g.Children.empty()) {
            Indent(out, depth + 1);
            out.Line("<g>");
          }
          // A group with children puts its path inside its own <g>, one level deeper, while a leaf
          // sits at its parent's level. A root with children writes <g> at indent 1 and its path
          // at indent 2.
          WritePath(out, g.Polygon, frame, context.LineType, depth + (g.Children.empty() ? 1 : 2));
        },
        [&](const core::TR2VPolyGroup& g, int depth) {
          // This uses the same test as enter, so every <g> gets exactly one </g>.
          if (!g.Children.empty()) {
            Indent(out, depth + 1);
            out.Line("</g>");
          }
        });
    out.Line("</svg>");
  });
}

bool WriteSVGPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                     const WriteContext& context) {
  if (core::IsPolygonEmpty(polygon)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const SvgFrame frame(polygon, context.VectorResolution);
    if (context.LineType != 0 && context.LineType != 1) throw detail::WriteFailure("unknown line type");
    WriteHeader(out, polygon);
    // A single polygon gets no <g> and is written at indent 1.
    WritePath(out, polygon, frame, context.LineType, 1);
    out.Line("</svg>");
  });
}

}  // namespace quill::output
