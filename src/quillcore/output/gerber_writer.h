#pragma once
// Extended Gerber (RS-274X) photoplot files made only of filled regions. Nesting becomes image
// polarity: layer by layer, odd layers are cleared and even layers are dark, so that parts inside
// a background come out dark and their holes stay open. Coordinates are in 0.0001 inch, one
// pixel being 10 units; colours are not used. The polyline points are always used.
#include <string>

#include "output/vector_output.h"

namespace quill::output {

bool WriteGerberPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                          const WriteContext& context);
bool WriteGerberPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                        const WriteContext& context);

}  // namespace quill::output
