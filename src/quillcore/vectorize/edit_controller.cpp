/*
 * Turns mouse presses and releases into edit actions on the editor's tree. A left press with an
 * action other than Free stores the group under the pointer in down_. A left release stores the
 * group under the pointer in up_, builds the status text and highlight from it, then RunAction
 * applies the current action. That action uses the press pick, re-checked against the tree, and
 * the release pick. Move offsets are the release point minus the press point. After every action,
 * picks whose groups have left the tree are dropped, so stored pointers always refer to groups
 * still in the tree.
 */
#include "vectorize/edit_controller.h"

#include <limits>

#include "boolean/orientation.h"
#include "vectorize/layering.h"
#include "vectorize/tree_walk.h"

namespace quill::vectorize {

using core::TEditAction;
using core::TR2VPolyGroup;

namespace {

// The difference is taken in 64 bits and clamped: to 2000000000 and from -2000000000 give
// 4000000000, returned as 2147483647.
int32_t Difference(int32_t to, int32_t from) {
  const int64_t d = static_cast<int64_t>(to) - from;
  if (d > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (d < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

std::string Number(int64_t v) {
  return std::to_string(v);
}

// The actions whose press shows the picked group.
bool ShowsPressPick(TEditAction action) {
  switch (action) {
    case TEditAction::MovePolygon:
    case TEditAction::MovePolyGroup:
    case TEditAction::LayerPolyGroup:
    case TEditAction::AndPolygon:
    case TEditAction::OrPolygon:
    case TEditAction::NotPolygon:
    case TEditAction::XorPolygon:
      return true;
    default:
      return false;
  }
}

}  // namespace

// For a picked root the index is -1, so the text reads "Id(-1)".
std::string PressStatusText(const TR2VPolyGroup& group, int32_t index) {
  const core::PolygonCounts counts = core::GetPolygonCounts(group.Polygon);
  return "L(" + Number(group.Layer) + ")Id(" + Number(index) + ")Pxl:" + Number(counts.Pixels) +
         "->Pt:" + Number(counts.Points);
}

std::string ReleaseStatusText(const TR2VPolyGroup& group, int32_t index) {
  const core::TRect extent = core::GetPolygonExtent(group.Polygon);
  return std::string(core::Name(boolean::GetOrientation(group.Polygon))) + ")" +
         PressStatusText(group, index) + " (" + Number(extent.Left) + "," + Number(extent.Top) + "," +
         Number(extent.Right) + "," + Number(extent.Bottom) + ")";
}

boolean::UnionLayering MakeUnionLayering(const core::QuillSettings& settings, const core::StopToken& stop) {
  // Settings and stop are captured by reference and read each time the booleaner layers a union;
  // rescale is false, so the union's outlines are nested but not scaled.
  return [&settings, &stop](TR2VPolyGroup& unionGroup) {
    ReLayer(unionGroup, false, settings, core::RunControl{&stop, nullptr});
  };
}

TEditController::TEditController(TQuillEditor& editor, boolean::TPolygonBooleaner& booleaner,
                                 core::Interaction& interaction, ColorPicker& colorPicker)
    : editor_(editor), booleaner_(booleaner), interaction_(interaction), colorPicker_(colorPicker) {
  booleaner_.SetSettings(&editor_.Settings());
  // Dereferences editor_.Stop here, so the editor must hold a stop token when the controller is
  // built.
  booleaner_.SetUnionLayering(MakeUnionLayering(editor_.Settings(), *editor_.Stop));
  booleaner_.SetStopToken(editor_.Stop);
}

void TEditController::ForgetPicks() {
  down_ = {};
  up_ = nullptr;
}

bool TEditController::InTree(const TR2VPolyGroup* group) const {
  if (group == nullptr) return false;
  bool found = false;
  // Compares addresses over a full pre-order walk, so each call costs time linear in the tree;
  // RunAction makes up to three such calls per release.
  WalkPreOrder(editor_.Root, [&](TR2VPolyGroup& g) { found = found || &g == group; });
  return found;
}

PolyGroupPick TEditController::ValidDownPick() const {
  // The tree may have changed since the press (a deletion, a re-parenting, a new picture): a
  // pick that no longer stands where it was found is no pick.
  if (!InTree(down_.Group)) return {};
  PolyGroupPick pick = down_;
  // The group may still be in the tree after moving, for example when an erase shifted its
  // siblings; then only Parent and Index are dropped. Moves and booleans still run, but
  // re-parenting needs a Parent and does not.
  const bool placed = pick.Parent != nullptr && pick.Index >= 0 &&
                      static_cast<size_t>(pick.Index) < pick.Parent->Children.size() &&
                      pick.Parent->Children[static_cast<size_t>(pick.Index)].get() == pick.Group;
  if (!placed) {
    pick.Parent = nullptr;
    pick.Index = -1;
  }
  return pick;
}

EditFeedback TEditController::Press(MouseButton button, bool ctrl, const EditPoint& at) {
  EditFeedback feedback;
  pressPoint_ = at;
  const TEditAction action = editor_.GetEditAction();
  if (button == MouseButton::Left && action != TEditAction::Free) {
    // Right presses and Free leave down_ as it was, so a later right press shows the last left
    // pick.
    down_ = FindPolyGroupAt(editor_.Root, at.VecX, at.VecY);
  }
  if (ShowsPressPick(action)) {
    // Any button: a right press shows the group the last left press picked.
    const PolyGroupPick down = ValidDownPick();
    if (down.Found()) {
      feedback.Status = PressStatusText(*down.Group, down.Index);
      feedback.Highlight = core::CopyWithoutChains(down.Group->Polygon);
    } else {
      feedback.Status = kNoFoundText;
    }
  }
  if (button == MouseButton::Right && !ctrl) feedback.Repaint = true;
  return feedback;
}

EditFeedback TEditController::Release(MouseButton button, const EditPoint& at) {
  if (button != MouseButton::Left) return {};
  const TEditAction action = editor_.GetEditAction();
  if (action == TEditAction::Free) return {};
  // Offsets from press to release in vector units: a press at (100, 50) and release at (130, 20)
  // give dx 30, dy -30.
  const int32_t dx = Difference(at.VecX, pressPoint_.VecX);
  const int32_t dy = Difference(at.VecY, pressPoint_.VecY);
  const PolyGroupPick upPick = FindPolyGroupAt(editor_.Root, at.VecX, at.VecY);
  // Set to null when nothing lies under the pointer, which skips every action that needs the
  // release pick.
  up_ = upPick.Group;
  // The pick is shown as found, before the action changes anything.
  EditFeedback feedback;
  if (upPick.Found()) {
    feedback.Status = ReleaseStatusText(*upPick.Group, upPick.Index);
    feedback.Highlight = core::CopyWithoutChains(upPick.Group->Polygon);
  } else {
    feedback.Status = kNoFoundText;
  }
  RunAction(action, at, dx, dy, feedback);
  return feedback;
}

void TEditController::RunAction(TEditAction action, const EditPoint& at, int32_t dx, int32_t dy,
                                EditFeedback& feedback) {
  const PolyGroupPick down = ValidDownPick();
  switch (action) {
    case TEditAction::RasterToPolygon:
      editor_.RasterToPolygonAt(at.PixelX, at.PixelY);
      feedback.ShowPolygonView = true;
      feedback.Repaint = true;
      break;
    case TEditAction::DeletePolygon:
    case TEditAction::DeletePolyGroup:
      if (up_ != nullptr) {
        const bool wholeGroup = action == TEditAction::DeletePolyGroup;
        // A repaint is requested whether or not the question is confirmed.
        if (interaction_.Confirm(wholeGroup ? kDeletePolyGroupQuestion : kDeletePolygonQuestion)) {
          // DeletePolyGroup leaves the emptied group in its parent's list, so up_ stays in the
          // tree afterwards.
          wholeGroup ? DeletePolyGroup(up_) : DeletePolygon(up_);
        }
        feedback.Repaint = true;
      }
      break;
    case TEditAction::MovePolygon:
    case TEditAction::MovePolyGroup:
      if (down.Found()) {
        // Moves the group picked at the press, not the one under the release point.
        action == TEditAction::MovePolygon ? MovePolygon(down.Group, dx, dy)
                                           : MovePolyGroup(down.Group, dx, dy);
        feedback.Repaint = true;
      }
      break;
    case TEditAction::LayerPolyGroup:
      // A root pick has no Parent and cannot be re-parented; releasing on the current parent is
      // excluded rather than moving the group to the end of the same list.
      if (up_ != nullptr && down.Parent != nullptr && up_ != down.Parent) {
        if (interaction_.Confirm(kAssignQuestion)) {
          const core::TQuillMessage result = AssignToPolyGroup(down.Parent, down.Index, up_);
          // The outcome message is shown whether the assignment succeeded or was refused.
          interaction_.Inform(std::string(core::Name(result)));
        }
        feedback.Repaint = true;
      }
      break;
    case TEditAction::ChangePolygonColor:
      if (up_ != nullptr) {
        // A cancelled dialog returns nothing, so the colour stays as it was.
        if (const auto color = colorPicker_.PickColor(up_->Polygon.Color)) up_->Polygon.Color = *color;
      }
      feedback.Repaint = true;
      break;
    case TEditAction::OrientPolygonCCW:
    case TEditAction::OrientPolygonCW:
      if (up_ != nullptr) {
        boolean::OrientPolygon(up_->Polygon, action == TEditAction::OrientPolygonCCW
                                                 ? core::TOrientation::CCW
                                                 : core::TOrientation::CW);
        feedback.Repaint = true;
      }
      break;
    case TEditAction::AndPolygon:
    case TEditAction::OrPolygon:
    case TEditAction::NotPolygon:
    case TEditAction::XorPolygon:
      if (down.Found() && up_ != nullptr && down.Group != up_) {
        // And and Or ask the booleaner for both results at once, as do Not and Xor; PaintMode then
        // picks which result the view shows.
        const bool unionIntersection = action == TEditAction::AndPolygon || action == TEditAction::OrPolygon;
        booleaner_.CombinePolygons(down.Group->Polygon, up_->Polygon,
                                   unionIntersection ? (boolean::kBoolAnd | boolean::kBoolOr)
                                                     : (boolean::kBoolNot | boolean::kBoolXor));
        switch (action) {
          case TEditAction::AndPolygon:
            feedback.PaintMode = BoolPaintMode::AAndB;
            break;
          case TEditAction::OrPolygon:
            feedback.PaintMode = BoolPaintMode::AOrB;
            break;
          case TEditAction::NotPolygon:
            feedback.PaintMode = BoolPaintMode::ANotB;
            break;
          default:
            feedback.PaintMode = BoolPaintMode::AXorB;
            break;
        }
        feedback.Repaint = true;
      }
      break;
    default:
      // Query and the actions without an operation: only the pick is shown.
      break;
  }
  // Deleting a group or moving one elsewhere can take a pick out of the tree; no pick outlives
  // its group.
  if (!InTree(down_.Group)) down_ = {};
  if (!InTree(up_)) up_ = nullptr;
}

}  // namespace quill::vectorize
