#include "output/gerber_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/rounding.h"
#include "output/output_text.h"
#include "raster/luminance.h"

namespace quill::output {
namespace {

using detail::TextOut;

// Pixels to units of 0.0001 inch (10 per pixel), ties to the even neighbour. A value outside
// the integer range would give a broken coordinate, so it fails the write instead.
int64_t Units(double pixels) {
  const double units = pixels * 10.0;
  if (!std::isfinite(units) || std::fabs(units) >= 2147483647.0)
    throw detail::WriteFailure("coordinate out of range");
  return core::RoundHalfEven(units);
}

void WriteHeader(TextOut& out, const std::string& writtenName, const WriteContext& context,
                 bool singlePolygon) {
  const std::string& fileName = context.shownName.empty() ? writtenName : context.shownName;
  const auto& header = context.header;
  out.Add("G04 ").Add(detail::GerberCommentText(header.programName));
  out.Line(singlePolygon ? " Gerber Output V2.0*" : " Gerber Output*");
  out.Line("G04 Date: " + detail::GerberCommentText(header.dateTime) + "*");
  out.Line("G04 LAYER: " + detail::GerberCommentText(std::filesystem::path(fileName).filename().string()) +
           "*");
  out.Line("G04 Filename: " + detail::GerberCommentText(fileName) + "*");
  out.Line("G04 Creator: Talvek Orvane*");
  out.Line("G04 OS: " + detail::GerberCommentText(header.systemDescription) + "*");
  out.Line("%FSLAX24Y24*%");
  out.Line("%MOIN*%");
  out.Line("%OFA0B0*%");
  out.Line("%SFA1.0B1.0*%");
}

void WriteRegion(TextOut& out, const core::TRVPointArray& points, const detail::OutputFrame& frame) {
  if (points.empty()) return;
  out.Line("G36*");
  for (size_t i = 0; i < points.size(); ++i) {
    out.Add("X").Int(Units(frame.X(points[i].X))).Add("Y").Int(Units(frame.Y(points[i].Y)));
    out.Line(i == 0 ? "D02*" : "D01*");
  }
  out.Line("G37*");
}

}  // namespace

bool WriteGerberPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                          const WriteContext& context) {
  if (core::IsPolyGroupEmpty(&group)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const detail::OutputFrame frame(group.Polygon, context.VectorResolution);
    const int32_t layers = std::max(core::GetPolyGroupStats(&group).Layers, 0);
    WriteHeader(out, fileName, context, false);
    const auto ordered = detail::ByLayer(group, layers);
    size_t next = 0;
    for (int32_t layer = 1; layer <= layers; ++layer) {
      // A region's polarity is its colour's: dark regions are copper, light ones clear what lies
      // below them. Taking it from the depth instead (odd layers clear) turned every picture
      // whose outermost region is dark into a negative. Each layer opens with a polarity line,
      // its first region's, or by depth for a layer without regions (odd clear, even dark);
      // within a layer a line is written where the polarity changes. So a light page with dark
      // parts and light holes gives the same file as by depth.
      size_t end = next;
      while (end < ordered.size() && ordered[end]->Layer == layer)
        ++end;
      bool dark = layer % 2 == 0;
      for (size_t i = next; i < end; ++i) {
        if (!ordered[i]->Polygon.PolyPts.empty()) {
          dark = raster::IsDarkColor(ordered[i]->Polygon.Color);
          break;
        }
      }
      out.Line(dark ? "%LPD*%" : "%LPC*%");
      for (; next < end; ++next) {
        const auto& polygon = ordered[next]->Polygon;
        if (polygon.PolyPts.empty()) continue;
        if (raster::IsDarkColor(polygon.Color) != dark) {
          dark = !dark;
          out.Line(dark ? "%LPD*%" : "%LPC*%");
        }
        WriteRegion(out, polygon.PolyPts, frame);
      }
    }
    out.Line("M02");
  });
}

bool WriteGerberPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                        const WriteContext& context) {
  if (core::IsPolygonEmpty(polygon)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const detail::OutputFrame frame(polygon, context.VectorResolution);
    WriteHeader(out, fileName, context, true);
    out.Line("%LPD*%");
    WriteRegion(out, polygon.PolyPts, frame);
    out.Line("M02");
  });
}

}  // namespace quill::output
