#pragma once
// Outline refit: a traced pixel chain becomes the polyline of a polygon (few vertices) and its
// closed cubic Bezier outline. Everything here works in pixel units; scaling to vector units and
// the outline shift follow in layering.h. A refit always starts again from the chain, so it can
// be repeated with other tolerances.
//
// Settings read (each taken modulo its range, as the settings dialog's sliders allow):
//   VecTolerance   % 31   short pieces gathered into one
//   DegTolerance   % 91   degrees within which longer pieces are combined
//   bzSmoothFactor % 151  Bezier smoothing in percent
//   ProfileMode           which chain the polyline is built from
#include <cstdint>
#include <vector>

#include "core/model.h"
#include "core/run_control.h"
#include "core/settings.h"

namespace quill::vectorize {

// One straight piece of an outline, from (X1, Y1) to (X2, Y2).
struct TRVVectorNode {
  int32_t X1 = 0;
  int32_t Y1 = 0;
  int32_t X2 = 0;
  int32_t Y2 = 0;
  friend bool operator==(const TRVVectorNode&, const TRVVectorNode&) = default;
};
// Pieces in outline order; each piece ends where the next one starts (up to merging).
using TRVVectorList = std::vector<TRVVectorNode>;

// The limits as the refit reads them from the settings.
int32_t RefitCountLimit(const core::QuillSettings& settings);    // VecTolerance % 31
int32_t RefitAngleLimit(const core::QuillSettings& settings);    // DegTolerance % 91
int32_t RefitSmoothFactor(const core::QuillSettings& settings);  // bzSmoothFactor % 151

// The chain the polyline is refitted from: the outer-pixel chain when profileMode is not 0
// ("Middle", "OutLine"), the edge-pixel chain for 0 ("Inline"). An edge chain that encloses no
// area (a region one pixel wide everywhere: a single pixel, a line) would give an outline of no
// area, so for it the outer-pixel chain is taken in every mode (when there is one).
const core::TRVPointChain& PolylineChain(const core::TR2VPolygonRec& polygon, int profileMode);

// Whether the chain, closed from its last node to its first, encloses a non-zero area.
bool ChainEnclosesArea(const core::TRVPointChain& chain);

// --- The steps of the polyline refit, exposed for tests and for the editor's own refits ---------

// Cuts the chain into straight runs of one neighbour direction. Zero-length runs are dropped, a
// one-node chain gives no pieces, and the closing step from the last node to the head is not a
// piece.
TRVVectorList ChainToVectors(const core::TRVPointChain& chain);

// One merge pass: countLimit one-pixel steps are gathered into one piece, and longer pieces whose
// direction stays within angleLimit degrees of the direction that opened the current piece are
// combined. Leaves the list unchanged when nothing would be produced.
void MergeVectors(TRVVectorList& list, int32_t countLimit, int32_t angleLimit);

// For i = 0 .. n-2 in order: when a later point j coincides with point i (the first such j),
// point i moves by (-1, -1) and point j by (+1, +1). Gives the same result as that quadratic scan
// in about n log n time (coincident points are found through a hash of positions).
void SeparateCoincidentVertices(core::TRVPointArray& points);

// --- Refit --------------------------------------------------------------------------------------

// Rebuilds points from the chain: chain to pieces, three merge passes, one vertex per piece (its
// start), coincident vertices separated. points is emptied first; it stays empty for a chain of
// fewer than two nodes and whenever the refit cannot complete (out of memory).
void RefitPolyline(const core::TRVPointChain& chain, core::TRVPointArray& points,
                   const core::QuillSettings& settings);

// The Bezier outline of the chain: the vertices of RefitPolyline, each piece between two of
// them one cubic curve (3m + 1 points for m vertices, the last equal to the first). A vertex
// where the chain turns by more than 50 degrees (over four nodes on each side) is a corner: the
// curves meet there with the directions of their chords, so rectangles and triangles keep their
// corners. Elsewhere the control points are those of BezierControl with bzSmoothFactor; where
// the curve would leave the chain by more than half a pixel (or by more than the straight piece
// between the same vertices does), the smoothing of that piece is halved, quartered, then
// dropped. Fewer than three vertices are left as RefitPolyline gives them.
void RefitBezier(const core::TRVPointChain& chain, core::TRVPointArray& points,
                 const core::QuillSettings& settings);

// The curve step of RefitBezier on given vertices (normally RefitPolyline's of that chain).
// points receives the outline; vertices that are not nodes of the chain are measured against
// their straight pieces instead.
void FitBezierOutline(const core::TRVPointChain& chain, const core::TRVPointArray& vertices,
                      core::TRVPointArray& points, int32_t smoothPercent);

// The chain the Bezier outline is refitted from: the polyline's (PolylineChain), so that both
// outlines cover the same ground and neighbouring curves overlap as the polylines do; the edge
// chain when that one is empty.
const core::TRVPointChain& BezierChain(const core::TR2VPolygonRec& polygon, int profileMode);

// The control point at anchor a on the side of neighbour b, c being the neighbour on the other
// side; integer arithmetic, every division truncating toward zero, x and y separately.
core::TRVPoint BezierControl(const core::TRVPoint& a, const core::TRVPoint& b, const core::TRVPoint& c,
                             int32_t smoothPercent);

// Turns a polyline into a closed cubic Bezier outline through the same vertices: for m distinct
// vertices (the outline closed by a copy of the first when needed) 3m + 1 points, anchors at
// every third point, the last anchor equal to the first. Fewer than three points are left as
// they are: such an array is then not a 3n + 1 Bezier outline, and readers must check.
void PolylineToBezier(core::TRVPointArray& points, int32_t smoothPercent);

struct RefitCounts {
  int64_t Before = 0;     // PolyPts lengths before the refit, summed over the groups refitted
  int64_t After = 0;      // ... and after it
  bool Completed = true;  // false when a stop ended the refit
};

// For the group and every group below it (parents first): refit PolyPts from the chain chosen by
// ProfileMode when that chain is not empty (otherwise the points are kept). The stop token is
// polled before each group; a stop leaves the groups before it refitted and the rest as they were
// (every outline is whole either way).
RefitCounts RefitAllPolylines(core::TR2VPolyGroup& group, const core::QuillSettings& settings,
                              const core::RunControl& run = {});

// For the group and every group below it: refit BezierPts from BezierChain when it is not
// empty. Stops as RefitAllPolylines does; false when stopped.
bool RefitAllBeziers(core::TR2VPolyGroup& group, const core::QuillSettings& settings,
                     const core::RunControl& run = {});

// RefitAllBeziers right after RefitAllPolylines with the same settings: the polylines just built
// (still in pixels) are the vertices the Bezier outlines need, so they are not built again.
// Groups whose polyline chain is empty get RefitAllBeziers' result. Stops as RefitAllPolylines
// does; false when stopped.
bool RefitAllBeziersAlongPolylines(core::TR2VPolyGroup& group, const core::QuillSettings& settings,
                                   const core::RunControl& run = {});

}  // namespace quill::vectorize
