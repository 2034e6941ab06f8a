#pragma once
// Extended Gerber (RS-274X) photoplot files made only of filled regions, written layer by layer
// (parents before what lies inside them). Each region's colour gives its polarity: dark colours
// (luminance below the middle grey) are drawn dark, light ones clear, so dark parts come out as
// copper and their light holes stay open whatever the depth. Each layer opens with the polarity
// line of its first region (by depth when it has none: odd clear, even dark), and a new line
// stands where the polarity changes. Coordinates are in 0.0001 inch, one pixel being 10 units.
// The polyline points are always used. The single-polygon writer always draws dark.
#include <string>

#include "output/vector_output.h"

namespace quill::output {

bool WriteGerberPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                          const WriteContext& context);
bool WriteGerberPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                        const WriteContext& context);

}  // namespace quill::output
