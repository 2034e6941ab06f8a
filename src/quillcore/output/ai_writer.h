#pragma once
// Adobe Illustrator 5 documents: PostScript text with the Illustrator header comments, one
// filled path per polygon in a CMYK colour, and the Illustrator trailer. Children are written
// after their parent inside a nested group, so a reader paints them over their parent.
// The outline is the polyline for line type 0 and the Bezier curve for line type 1; any other
// line type, or a colour with its top bit set, fails the write.
#include <string>

#include "output/vector_output.h"

namespace quill::output {

struct Cmyk {
  int c, m, y, k;
};
// C = 255 - R, M = 255 - G, Y = 255 - B, K = their minimum, then K taken off C, M and Y.
Cmyk RgbToCmyk(int r, int g, int b);

bool WriteAIPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                      const WriteContext& context);
bool WriteAIPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                    const WriteContext& context);

}  // namespace quill::output
