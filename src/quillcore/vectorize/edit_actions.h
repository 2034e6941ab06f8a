#pragma once
// The edit actions on a polygroup tree: picking the group under a point, deleting, moving and
// re-parenting groups, and the cursor that shows each edit action. Positions are vector units
// (the units of PolyPts). Every operation on an absent or empty group does nothing.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/enums.h"
#include "core/model.h"

namespace quill::vectorize {

// A picked group with the group whose Children holds it and its index there. The root itself
// has no parent (Parent null, Index -1); nothing picked: all three empty.
struct PolyGroupPick {
  core::TR2VPolyGroup* Group = nullptr;
  core::TR2VPolyGroup* Parent = nullptr;
  int32_t Index = -1;
  bool Found() const { return Group != nullptr; }
};

// Walks the tree from root, parents before children. A group matches when its PolyPts is not
// empty, (x, y) lies in its vector box (bounds included) and inside its polyline (even-odd).
// Every match replaces the one before, so the result is the innermost group and, among
// overlapping siblings, the later one.
PolyGroupPick FindPolyGroupAt(core::TR2VPolyGroup& root, int32_t x, int32_t y);

// Clears the group's own polygon; its children stay. False when the group is empty.
bool DeletePolygon(core::TR2VPolyGroup* group);
// Clears the group in place: polygon cleared, subtree disposed, the emptied group stays in its
// parent's list. False when the group is empty.
bool DeletePolyGroup(core::TR2VPolyGroup* group);

// Moves the group's polyline (with its vector box) and Bezier outline by (dx, dy). Children,
// pixel chains and the pixel box stay, so a refit puts the polygon back where it was traced.
// Results beyond the 32-bit range stop at its ends.
void MovePolygon(core::TR2VPolyGroup* group, int32_t dx, int32_t dy);
// MovePolygon for the group and every group below it.
void MovePolyGroup(core::TR2VPolyGroup* group, int32_t dx, int32_t dy);

// Moves child number index of parent to the end of target's children and renumbers its subtree
// from target's Layer + 1. "Data Is Empty" when parent or target is absent, index is outside
// the list or the child is empty; "Can't Assigned to Self or Child" when target is the child or
// lies below it (the tree would no longer be a tree); otherwise "Action Sucessed".
core::TQuillMessage AssignToPolyGroup(core::TR2VPolyGroup* parent, int32_t index,
                                      core::TR2VPolyGroup* target);

// The cursor resource of each edit action, by ordinal ("RASTTOPOLYGON" for "RasterToPolygon" up
// to "XorPolygon"); "Free" and the unnamed last value have none (the default arrow).
std::span<const std::string_view> EditActionCursorNames();
std::string_view EditActionCursorName(core::TEditAction action);

}  // namespace quill::vectorize
