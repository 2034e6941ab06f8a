#pragma once
// ASCII AutoCAD DXF of the POLYLINE/VERTEX/SEQEND kind. Every polygon becomes one closed
// polyline on the layer named after its tree layer ("Layer1", "Layer2", ...), and the layers are
// stacked in height so that a layered vectorization opens as a terraced relief. Colours are not
// written: a reader colours a polyline by its layer. The polyline points are always used.
#include <string>

#include "output/vector_output.h"

namespace quill::output {

// Writes the groups of layer 1, 2, ... up to the tree's largest layer, each layer in pre-order;
// layer-0 groups (the root) only widen the extent in the header. A tree whose largest layer is
// 0 gives a valid file without entities. True when the file was written.
bool WriteDXFPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                       const WriteContext& context);
// Writes one polygon as a single polyline on "Layer0" at elevation 0.
bool WriteDXFPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                     const WriteContext& context);

}  // namespace quill::output
