#pragma once
// SVG 1.1 documents that lie exactly over the source picture: the canvas is the written
// record's pixel box (right - left + 1 by bottom - top + 1 pixels), coordinates are pixels with y
// pointing down, shifted by half a pixel so that a traced pixel position lands on that pixel's
// centre. The tree becomes nested <g> elements in pre-order, a group's own path before its
// children so that they paint over it; each non-empty outline is one even-odd filled <path> in
// the polygon's colour, drawn with straight lines for line type 0 and cubic curves for line
// type 1. Other line types and colours with the top bit set fail the write.
#include <string>

#include "output/vector_output.h"

namespace quill::output {

bool WriteSVGPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                       const WriteContext& context);
bool WriteSVGPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                     const WriteContext& context);

}  // namespace quill::output
