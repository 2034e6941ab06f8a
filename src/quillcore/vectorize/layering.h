#pragma once
// The tree operations that follow tracing and refit: scaling outlines to vector units with the
// outline shift, nesting groups into layers, numbering layers, undoing the nesting, flattening
// with holes cut into the parents, removing small polygons and scaling a whole tree.
//
// Settings read: VectorResolution, ProfileMode, InOutLineShiftPxl (and through ReLayer the refit
// settings of refit.h). Empty groups and empty point arrays make every operation do nothing.
// Setting the editor's edit action to "Free" before FlattenAll and DeleteSmallPolygons is the
// vector editor's part; these functions do not know the editor.
#include <cstdint>
#include <optional>

#include "core/model.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "vectorize/partition_sort.h"

namespace quill::vectorize {

// Multiplies every coordinate by VectorResolution, then, for mode 1 ("Middle") and 2 ("OutLine"),
// enlarges the outline about its vertex average so that its width and its height each grow by the
// shift distance d (InOutLineShiftPxl x VectorResolution, halved for mode 1): x by (w + d) / w and
// y by (h + d) / h, a zero extent counting as 10; coordinates are rounded to the
// nearest integer, halves to even. Mode 3 ("Edge") neither multiplies nor shifts: its fit leaves
// the outlines in vector units already (see edge_profile.h). Any other non-zero mode scales by 1
// (points unchanged after the multiplication). Returns the bounding box taken before the shift, or nothing
// for an empty array (which is left alone).
std::optional<core::TRect> ScaleAndShift(core::TRVPointArray& points, int mode,
                                         const core::QuillSettings& settings);

// For the group and every group below it (parents first): ScaleAndShift(PolyPts, ProfileMode),
// the box stored in VecLeft, VecTop, VecRight, VecBottom (groups without points keep theirs).
void ScaleShiftAllPolylines(core::TR2VPolyGroup& group, const core::QuillSettings& settings);
// The same for BezierPts; the box is not stored.
void ScaleShiftAllBeziers(core::TR2VPolyGroup& group, const core::QuillSettings& settings);

// Nests the group's direct children into each other. Going from the last child to the second,
// child i becomes the last child of the nearest preceding child j (j = i-1 down to 0) whose pixel
// box holds child i's pixel box and whose polyline holds the point one unit below child i's first
// vertex. Children without polyline points are never moved and never hold others. Before each
// child with points the stop token is polled; a stop ends the nesting there (the tree stays whole:
// every group is in it exactly once). The
// emptied slots (and null entries) are then removed, keeping the order of the rest. Returns
// false when the nesting was stopped.
//
// The result is the one of the pairwise scan just described; the containers are found through a
// tree of the pixel boxes, so real pictures with tens of thousands of groups stay fast.
// Progress: Stage::Layering with the children looked at of all children.
bool LayerPolyGroups(core::TR2VPolyGroup& group, const core::RunControl& run = {});

// Layer := first for the group, first + 1 for its children, and so on. Returns the largest
// number given.
int32_t NumberLayers(core::TR2VPolyGroup& group, int32_t first);

// Makes every group below the group a direct child of it, in pre-order (a group directly before
// the groups that were below it), then NumberLayers(group, 0). Nothing when the group has no
// children. Null entries are dropped.
void UnLayer(core::TR2VPolyGroup& group);

// Nothing when the group has no children. Otherwise: UnLayer; sort the children by PxlArea,
// largest first; RefitAllPolylines; LayerPolyGroups; when rescale, ScaleShiftAllPolylines;
// NumberLayers(group, 0). Returns false when the nesting was stopped (the rest still runs).
bool ReLayer(core::TR2VPolyGroup& group, bool rescale, const core::QuillSettings& settings,
             const core::RunControl& run = {});

// Cuts the inner polygon into the outer one as a hole: one outline in which the inner polygon
// runs the other way, joined to the outer outline along a horizontal cut to the left of the
// inner polygon's top-left vertex. The result holds the outer polygon's colour, start point, boxes
// and area (as normalised), no chains, and (outer points) + (inner points) + 2 points, both
// outlines closed. Returns false, with result's points empty, when either polyline is empty, the
// inner vector box is not inside the outer one, or the cut finds no edge.
bool CutHole(const core::TR2VPolygonRec& outer, const core::TR2VPolygonRec& inner,
             core::TR2VPolygonRec& result, int32_t vectorResolution);

// Cuts every child of the group into a copy of the group's polygon, in list order; when at least
// one cut succeeded the group's polygon is replaced by the result. The children stay. Returns
// whether a cut succeeded.
bool MergeChildren(core::TR2VPolyGroup& group, const core::QuillSettings& settings);

// When the tree has at most one layer, ReLayer(group, true) first; then every
// children list sorted by StartY (smallest first); holes cut into every group, parents first;
// then UnLayer. The caller shows the busy indicator. Returns false when memory ran out
// on the way (the tree is then left as far as it got, every group still owned by it).
bool FlattenAll(core::TR2VPolyGroup& group, const core::QuillSettings& settings,
                const core::RunControl& run = {});

// Nothing when the group is empty. Limit L := width x VectorResolution. For the group and then the
// groups below it: a group whose vector box is at most L wide and at most L high is deleted in
// place (polygon cleared, subtree disposed, the emptied group stays in its parent's list). A group
// whose own polyline is empty (the root in particular) is not tested, since its vector box says
// nothing about its size; its children are.
void DeleteSmallPolygons(core::TR2VPolyGroup& group, int32_t width, const core::QuillSettings& settings);

// Nothing when the group is empty. For the group and every group below it: when PolyPts is not
// empty, the vector box, the pixel box and every polyline point are multiplied by factor; Bezier
// points likewise whenever there are any. Each value is rounded to the nearest integer, halves to
// even. Chains and PxlArea are not changed.
void ScalePolyGroup(core::TR2VPolyGroup& group, double factor);

// Maps a tree traced from a copy of the picture resampled by scale back onto the picture, for
// the group and every group below it that has polyline points: pixel X of the copy covers the
// picture from X / scale to (X + 1) / scale, so its centre lies at (X + 0.5) / scale - 0.5 in
// the picture's pixel positions. Vector coordinates v (pixel positions times vectorResolution)
// become (v + r / 2) / scale - r / 2 with r the resolution, the vector box likewise, the pixel box
// (X + 0.5) / scale - 0.5; Bezier points whenever there are any. Each value is rounded to the
// nearest integer, halves to even. Chains and PxlArea are not changed. Plain multiplication by
// 1 / scale would leave the result 0.5 - 0.5 / scale pixels off the picture: almost half a pixel
// towards the bottom right for a small picture enlarged, several pixels towards the top left for
// a large one reduced. Nothing for an empty group or a scale that is not positive.
void ScalePolyGroupToPicture(core::TR2VPolyGroup& group, double scale, int32_t vectorResolution);

// Sorts a children list by PxlArea, largest first / by StartY, smallest first (the partition sort
// of partition_sort.h; null entries sort as area 0 / StartY 0).
void SortByAreaDescending(std::vector<core::PolyGroupPtr>& children);
void SortByStartY(std::vector<core::PolyGroupPtr>& children);

}  // namespace quill::vectorize
