/*
 * Writes Adobe Illustrator 5 PostScript text through detail::WriteTextFile, which calls back with
 * a TextOut to fill. Each write is made of header comments and setup, then one grouped, filled
 * CMYK path per polygon, then the trailer. Point coordinates go through one OutputFrame built from
 * the top polygon, so children share its mapping. The group writer walks the tree with an enter
 * and a leave callback, bracketing each node that has children so their paths nest inside its
 * group.
 */
#include "output/ai_writer.h"

#include <algorithm>

#include "core/enums.h"
#include "output/output_text.h"

namespace quill::output {

Cmyk RgbToCmyk(int r, int g, int b) {
  // For example, (100,150,200) inverts to (155,105,55); K is then 55, which gives (100,50,0,55).
  // Pure colours such as (255,128,0) give K=0 and stay as inverted.
  Cmyk v{255 - r, 255 - g, 255 - b, 0};
  v.k = std::min({v.c, v.m, v.y});
  if (v.k > 0) {
    v.c -= v.k;
    v.m -= v.k;
    v.y -= v.k;
  }
  return v;
}

namespace {

using detail::TextOut;

void Point(TextOut& out, const detail::OutputFrame& frame, const core::TRVPoint& p) {
  // The frame-mapped x and y are written with one decimal and a blank between them; the caller
  // appends the operator.
  out.Fixed(frame.X(p.X), 1).Add(" ").Fixed(frame.Y(p.Y), 1);
}

void WriteHeader(TextOut& out, const std::string& fileName, const core::TR2VPolygonRec& record,
                 const WriteContext& context) {
  // Only line types 0 and 1 have a name the header can give.
  if (context.LineType != 0 && context.LineType != 1) throw detail::WriteFailure("unknown line type");
  // The type is checked before any line is written, so a failing header leaves no partial output
  // from this function.
  const std::string lineTypeName(core::Name(static_cast<core::TLineType>(context.LineType)));
  // The width and height are taken in int64, so extreme pixel bounds cannot overflow; they fill
  // both the bounding box and the template box.
  const std::string w = std::to_string(static_cast<int64_t>(record.PxlRight) - record.PxlLeft);
  const std::string h = std::to_string(static_cast<int64_t>(record.PxlBottom) - record.PxlTop);
  const auto& header = context.header;

  out.Line("%!PS-Adobe-3.0");
  out.Line("%%Creator:" + detail::OneLine(header.programName));
  out.Line("%%For: (Talvek) (Orvane) (" + detail::PostScriptStringText(header.systemDescription) + ")");
  out.Line("%%LineType: (" + lineTypeName + ")");
  out.Line("%%Title: (" +
           detail::PostScriptStringText(context.shownName.empty() ? fileName : context.shownName) + ")");
  out.Line("%%CreationDate: (" + detail::PostScriptStringText(header.dateTime) + ")");
  out.Line("%%BoundingBox:0 0 " + w + " " + h);
  out.Line("%AI3_ColorUsage: Color");
  out.Line("%%DocumentProcessColors: Magenta Yellow Black");
  out.Line("%%CMYKCustomColor: 1.00 0.00 0.55 0.00 (Aqua)");
  out.Line("%%+ 0.00 0.00 0.00 1.00 (Black)");
  out.Line("%%+ 0.15 1.00 1.00 0.00 (Red)");
  out.Line("%%+ 1.00 0.20 1.00 0.00 (Green)");
  out.Line("%%+ 1.00 0.50 0.00 0.00 (Blue)");
  out.Line("%%DocumentNeededResources: procset Adobe_level2_AI5 1.0 0");
  out.Line("%%+ procset Adobe_IllustratorA_AI5 1.0 0");
  out.Line("%AI5_FileFormat 1.1");
  out.Line("%AI3_IncludePlacedImages");
  out.Line("%AI3_TemplateBox:0 0 " + w + " " + h);
  out.Line("%AI3_DocumentPreview: None");
  out.Line("%%EndComments");
  out.Line("%%BeginProlog");
  out.Line("%%IncludeResource: procset Adobe_level2_AI5 1.0 0");
  out.Line("%%IncludeResource: procset Adobe_IllustratorA_AI5 1.0 0");
  out.Line("%%EndProlog");
  out.Line("%%BeginSetup");
  out.Line("Adobe_level2_AI5 /initialize get exec");
  out.Line("Adobe_IllustratorA_AI5 /initialize get exec");
  out.Line("%%EndSetup");
  out.Line("0 A");
  out.Line("0 O");
  out.Line("0 g");
  out.Line("0 G");
  out.Line("0 i");
  out.Line("2 J 0 j 1 w 2 M []0 d");
  out.Line("%AI3_Note:");
  out.Line("1 D");
}

void WriteTrailer(TextOut& out) {
  out.Line("%%PageTrailer");
  out.Line("gsave annotatepage grestore showpage");
  out.Line("%%Trailer");
  out.Line("Adobe_IllustratorA_AI5 /terminate get exec");
  out.Line("Adobe_level2_AI5 /terminate get exec");
  out.Line("%%EOF");
}

// One filled path in its own group; nothing for an empty outline.
void WritePath(TextOut& out, const core::TR2VPolygonRec& polygon, const detail::OutputFrame& frame,
               int32_t lineType) {
  // ChosenOutline picks the points for the line type. An empty outline writes nothing, not even
  // its colour line.
  const auto& points = detail::ChosenOutline(polygon, lineType);
  if (points.empty()) return;
  const auto rgb = detail::ColorOf(polygon.Color);
  const Cmyk cmyk = RgbToCmyk(rgb.r, rgb.g, rgb.b);
  // Each channel is scaled from 0..255 to 0..1 with two decimals; the line ends in " k".
  out.Fixed(cmyk.c / 255.0, 2).Add(" ").Fixed(cmyk.m / 255.0, 2).Add(" ");
  out.Fixed(cmyk.y / 255.0, 2).Add(" ").Fixed(cmyk.k / 255.0, 2).Line(" k");
  out.Line("u");
  Point(out, frame, points[0]);
  out.Line(" m");
  // For the polyline, the first point is repeated with L at the end to close the path.
  if (lineType == 0) {
    for (size_t i = 1; i < points.size(); ++i) {
      Point(out, frame, points[i]);
      out.Line(" L");
    }
    Point(out, frame, points[0]);
    out.Line(" L");
  } else {
    // Three points per cubic segment on one line; the last anchor closes the outline.
    const size_t count = detail::WrittenPointCount(points, lineType);
    for (size_t i = 1; i < count; ++i) {
      Point(out, frame, points[i]);
      if (i % 3 != 0) {
        out.Add(" ");
      } else {
        out.Line(" c");
      }
    }
  }
  // f fills the path and U closes the group opened by u.
  out.Line("f");
  out.Line("U");
}

}  // namespace

bool WriteAIPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                      const WriteContext& context) {
  // An empty tree returns false before any file is created.
  if (core::IsPolyGroupEmpty(&group)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const detail::OutputFrame frame(group.Polygon, context.VectorResolution);
    WriteHeader(out, fileName, group.Polygon, context);
    // A group with children wraps its own path and theirs, so they paint over it.
    detail::WalkNested(
        group,
        [&](const core::TR2VPolyGroup& g, int) {
          // The enter callback opens a group only for nodes with children, and the leave callback
          // closes it after all their paths are written.
          if (!g.Children.empty()) out.Line("u");
          WritePath(out, g.Polygon, frame, context.LineType);
        },
        [&](const core::TR2VPolyGroup& g, int) {
          if (!g.Children.empty()) out.Line("U");
        });
    WriteTrailer(out);
  });
}

bool WriteAIPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                    const WriteContext& context) {
  // An empty polygon returns false without writing anything.
  if (core::IsPolygonEmpty(polygon)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const detail::OutputFrame frame(polygon, context.VectorResolution);
    WriteHeader(out, fileName, polygon, context);
    WritePath(out, polygon, frame, context.LineType);
    WriteTrailer(out);
  });
}

}  // namespace quill::output
