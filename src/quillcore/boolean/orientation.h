#pragma once
// Orientation and normalisation of one polygon's outline (vector units). These use none of the
// booleaner's state and may be called on their own.
#include <cstdint>

#include "core/enums.h"
#include "core/model.h"

namespace quill::boolean {

using core::TOrientation;
using core::TR2VPolygonRec;
using core::TR2VPolyGroup;

// CCW when the shoelace sum over the closed outline is >= 0 in the stored coordinates (y down);
// an outline without points is CCW.
TOrientation GetOrientation(const TR2VPolygonRec& polygon);
// Reverses the points in place (closing the outline first) when the orientation differs.
void OrientPolygon(TR2VPolygonRec& polygon, TOrientation wanted);
// OrientPolygon on every polygon of a non-empty tree, in pre-order.
void OrientPolyGroup(TR2VPolyGroup& group, TOrientation wanted);
// Appends a copy of the first point when the last differs from it.
void ClosePolygon(TR2VPolygonRec& polygon);
// Closes the outline, recomputes the boxes, area and start point (vectorResolution units per
// pixel) and rotates the outline to start at its top-most, left-most vertex.
void NormalizePolygon(TR2VPolygonRec& polygon, int32_t vectorResolution);
void NormalizePolyGroup(TR2VPolyGroup& group, int32_t vectorResolution);

}  // namespace quill::boolean
