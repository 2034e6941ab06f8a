/*
 * Writes ASCII DXF as pairs of lines: a group code right-aligned in three characters, then its
 * value. A file holds a header of extents scaled by the frame resolution, tables with three line
 * types and one layer entry per layer, an empty blocks section, the polyline entities and the end
 * marker. The tree writer counts layers from the tree's stats, writes the groups in
 * detail::ByLayer order, and raises each polyline by its layer times a step.
 */
#include "output/dxf_writer.h"

#include <algorithm>

#include "output/output_text.h"

namespace quill::output {
namespace {

using detail::TextOut;

// A group code is written right-aligned in three characters.
void Code(TextOut& out, int code) {
  // For example, 8 is written as "  8", 70 as " 70" and 100 as "100".
  if (code < 10) {
    out.Add("  ");
  } else if (code < 100) {
    out.Add(" ");
  }
  out.Int(code).EndLine();
}

void Group(TextOut& out, int code, std::string_view value) {
  Code(out, code);
  out.Line(value);
}

void GroupInt(TextOut& out, int code, int64_t value) {
  Code(out, code);
  out.Int(value).EndLine();
}

// An integer value right-aligned in three characters (the table entry counts).
void GroupInt3(TextOut& out, int code, int64_t value) {
  Code(out, code);
  // The value is padded too: 3 becomes "  3", 12 becomes " 12" and -5 becomes " -5".
  if (value >= 0 && value < 10) {
    out.Add("  ");
  } else if ((value >= 10 && value < 100) || (value < 0 && value > -10)) {
    out.Add(" ");
  }
  out.Int(value).EndLine();
}

void GroupFixed(TextOut& out, int code, double value, int decimals = 4) {
  Code(out, code);
  out.Fixed(value, decimals).EndLine();
}

std::string LayerName(int32_t layer) {
  // LayerName(3) gives "Layer3".
  return "Layer" + std::to_string(layer);
}

void WriteHeader(TextOut& out, const core::TRect& extent, double res) {
  Group(out, 0, "SECTION");
  Group(out, 2, "HEADER");
  Group(out, 9, "$EXTMIN");
  // Extents are divided by the frame resolution, so they use the same units as the vertices; z is
  // always 0.
  GroupFixed(out, 10, extent.Left / res);
  GroupFixed(out, 20, extent.Top / res);
  GroupFixed(out, 30, 0.0);
  Group(out, 9, "$EXTMAX");
  GroupFixed(out, 10, extent.Right / res);
  GroupFixed(out, 20, extent.Bottom / res);
  GroupFixed(out, 30, 0.0);
  Group(out, 0, "ENDSEC");
}

void WriteTables(TextOut& out, int32_t layers) {
  Group(out, 0, "SECTION");
  Group(out, 2, "TABLES");
  Group(out, 0, "TABLE");
  Group(out, 2, "LTYPE");
  // The count 3 written ahead must match the three entries that the loop writes.
  GroupInt3(out, 70, 3);
  static constexpr std::string_view kLineTypes[] = {"BYBLOCK", "BYLAYER", "CONTINUOUS"};
  for (int i = 0; i < 3; ++i) {
    Group(out, 0, "LTYPE");
    Group(out, 2, kLineTypes[i]);
    GroupInt(out, 70, 0);
    Group(out, 3, "This is LineType-" + std::to_string(i));
    GroupInt(out, 72, 65);
    GroupInt(out, 73, 0);
    GroupFixed(out, 40, 0.0, 2);
  }
  Group(out, 0, "ENDTAB");
  // With no layers the LAYER table is left out entirely. Otherwise each entry's code 62 is its own
  // layer number, so layer 1 gets colour number 1.
  if (layers > 0) {
    Group(out, 0, "TABLE");
    Group(out, 2, "LAYER");
    GroupInt3(out, 70, layers);
    for (int32_t layer = 1; layer <= layers; ++layer) {
      Group(out, 0, "LAYER");
      Group(out, 2, LayerName(layer));
      GroupInt(out, 70, 0);
      GroupInt(out, 62, layer);
      Group(out, 6, "CONTINUOUS");
    }
    Group(out, 0, "ENDTAB");
  }
  Group(out, 0, "ENDSEC");
  Group(out, 0, "SECTION");
  Group(out, 2, "BLOCKS");
  Group(out, 0, "ENDSEC");
}

// One closed polyline of the polygon's points on the named layer at elevation z.
void WritePolyline(TextOut& out, const core::TRVPointArray& points, const std::string& layer, double z,
                   const detail::OutputFrame& frame) {
  Group(out, 0, "POLYLINE");
  Group(out, 8, layer);
  // Code 66 = 1 announces the VERTEX records that follow, and code 70 = 1 marks the polyline as
  // closed. The 10/20/30 point is a zero placeholder.
  GroupInt(out, 66, 1);
  GroupInt(out, 70, 1);
  GroupFixed(out, 10, 0.0);
  GroupFixed(out, 20, 0.0);
  GroupFixed(out, 30, 0.0);
  for (const auto& p : points) {
    Group(out, 0, "VERTEX");
    Group(out, 8, layer);
    GroupFixed(out, 10, frame.X(p.X));
    GroupFixed(out, 20, frame.Y(p.Y));
    GroupFixed(out, 30, z);
    // Code 42 is the bulge; 0 keeps every vertex-to-vertex piece straight.
    GroupFixed(out, 42, 0.0);
  }
  Group(out, 0, "SEQEND");
}

void WriteEnd(TextOut& out) {
  Group(out, 0, "ENDSEC");
  // The last code line alone is written without the alignment blanks.
  out.Line("0");
  out.Line("EOF");
}

}  // namespace

bool WriteDXFPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                       const WriteContext& context) {
  if (core::IsPolyGroupEmpty(&group)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const detail::OutputFrame frame(group.Polygon, context.VectorResolution);
    // A negative layer count from the stats is clamped to 0.
    const int32_t layers = std::max(core::GetPolyGroupStats(&group).Layers, 0);
    const core::TRect extent = GetPolyGroupExtent(group);
    // Spread the layers over the extent's larger side so the top layer stands as high as that
    // side is long. With no layer above 0 nothing is written, so no step is needed.
    double zstep = 0.0;
    if (layers > 0) {
      const double side = std::max(static_cast<double>(extent.Right) - extent.Left,
                                   static_cast<double>(extent.Bottom) - extent.Top);
      // For example, an 800 by 600 pixel extent with Res 2 and 4 layers gives 800 / 2 / 4 = 100
      // per layer, so layer 4 stands at 400, the larger side in output units.
      zstep = side / frame.Res() / layers;
    }
    WriteHeader(out, extent, frame.Res());
    WriteTables(out, layers);
    Group(out, 0, "SECTION");
    Group(out, 2, "ENTITIES");
    for (const auto* g : detail::ByLayer(group, layers)) {
      // A group with no polyline points is skipped, but its layer still has its table entry.
      if (g->Polygon.PolyPts.empty()) continue;
      WritePolyline(out, g->Polygon.PolyPts, LayerName(g->Layer), g->Layer * zstep, frame);
    }
    WriteEnd(out);
  });
}

bool WriteDXFPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                     const WriteContext& context) {
  if (core::IsPolygonEmpty(polygon)) return false;
  return detail::WriteTextFile(fileName, context, [&](TextOut& out) {
    const detail::OutputFrame frame(polygon, context.VectorResolution);
    // The extent is that of this polygon alone.
    WriteHeader(out, core::GetPolygonExtent(polygon), frame.Res());
    WriteTables(out, 1);
    Group(out, 0, "SECTION");
    Group(out, 2, "ENTITIES");
    WritePolyline(out, polygon.PolyPts, LayerName(0), 0.0, frame);
    WriteEnd(out);
  });
}

}  // namespace quill::output
