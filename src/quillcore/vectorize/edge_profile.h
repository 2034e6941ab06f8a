#pragma once
// The "Edge" outline profile: every region's outline runs along the cracks between its pixels and
// its neighbours' (pixel-corner coordinates), so two neighbours share exactly the same boundary
// and nothing is grown or shrunk.
//
// Regions are the ones the contour tracer finds (equal values, 8-connected, at a 2 x 2
// checkerboard only the darker pair connected). Each region keeps only its outer outline; a region
// lying in another's hole becomes its child and is drawn over it whole, so holes need no cuts and
// no reader shows the background through a seam. The part of a boundary between two junctions
// (corners where three regions meet, or two touch diagonally) is fitted on its own, always in the
// same direction, so both regions on its sides get the very same points.
//
// The fit: an optimal polygon whose pieces stay within a tolerance of the pixel boundary, its
// vertices moved onto the least-squares lines of the boundary beside them, nearly straight
// vertices joined; in the Bezier outline a vertex turning more than the corner angle stays sharp,
// the others are rounded by a cubic between the midpoints of their pieces.
//
// Units: the outlines leave the fit in vector units (VectorResolution per pixel) in the frame of
// the other profiles, pixel centres on whole pixels, so a pixel corner (x, y) lies at
// ((x - 0.5) * Res, (y - 0.5) * Res); the sub-pixel positions of the fit are the point of it.
// OuterChain holds each region's crack outline (corners, unit steps), EdgeChain stays empty.
#include <cstdint>

#include "core/model.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"

namespace quill::vectorize {

// How the fit reads the settings.
struct EdgeFitParams {
  double Tolerance = 0.85;      // pixels a straight piece may lie off the boundary: 0.6 + VecTolerance / 4
  double JoinDegrees = 5.0;     // pieces turning less than this are joined where the tolerance allows:
                                // DegTolerance
  double CornerDegrees = 60.0;  // a vertex turning more than this is a corner: bzSmoothFactor x 0.8
                                // (0 makes every vertex a corner: the Bezier outline is the polygon)
  double ControlReach = 1.2;    // control points reach this part of the way to the vertex:
                                // bzSmoothFactor / 62.5, at most 4/3
  int32_t VectorResolution = 10;
};
EdgeFitParams MakeEdgeFitParams(const core::QuillSettings& settings);

struct EdgeTraceOptions {
  bool ApplyTransparentColor = false;  // regions of the top-left pixel's value are not written
  bool Nest = true;                    // regions inside others become their children (else one flat list,
                                       // largest box first)
  int32_t SpeckWidth = 0;  // >0: regions whose pixel box is at most this many pixels wide and high are
                           // merged into the neighbour they share the longest boundary with
  EdgeFitParams Fit;
};

// Traces every region of an 8-bit image (not changed) into root, which is cleared first and gets
// the image's pixel box. colors is the picture the region colours are averaged from (the mean of
// each region's pixels); it must have the image's size. Each group gets Color, StartX/StartY (its
// first pixel in raster order), OuterChain, PolyPts and BezierPts (vector units), its pixel box,
// PxlArea (as MeasurePolygon gives it) and vector box. Without transparency the largest region
// touching the picture's border is drawn as the whole frame with every other outer region over it,
// so no background shows anywhere. The stop token is polled per row and per region; a stop or a
// failure clears root and returns 0 with the outcome. Returns the number of groups traced.
int32_t TraceEdgeRegions(const raster::Bitmap& image, const raster::Bitmap& colors, core::TR2VPolyGroup& root,
                         const EdgeTraceOptions& options, const core::RunControl& run = {},
                         core::RunResult* outcome = nullptr);

// The fit of one closed crack outline on its own (corners, unit steps; the head not repeated),
// for refits that start again from a group's OuterChain: nothing is shared with the neighbours.
// Both arrays are emptied first and stay empty for fewer than four corners.
void FitEdgeOutline(const core::TRVPointChain& outline, core::TRVPointArray& polyline,
                    core::TRVPointArray& bezier, const EdgeFitParams& params);

}  // namespace quill::vectorize
