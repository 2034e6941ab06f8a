#pragma once
// The mouse protocol of the edit actions, without a GUI: the main window forwards presses and
// releases on the picture (already converted to vector units and image pixels) and shows what
// comes back. A press picks the group under the pointer; a left release picks again and runs the
// vector editor's current edit action on the picks. Questions go through the interaction, the
// colour of "Change Polygon Color" through a colour picker.
#include <cstdint>
#include <optional>
#include <string>

#include "boolean/polygon_booleaner.h"
#include "core/interaction.h"
#include "core/model.h"
#include "vectorize/edit_actions.h"
#include "vectorize/quill_editor.h"

namespace quill::vectorize {

enum class MouseButton : uint8_t { Left, Right, Middle };

// A pointer position in the units the actions use, each rounded to the nearest integer by the
// caller: vector units for picking and moving, image pixels for "RasterToPolygon".
struct EditPoint {
  int32_t VecX = 0;
  int32_t VecY = 0;
  int32_t PixelX = 0;
  int32_t PixelY = 0;
};

// The colour dialog.
class ColorPicker {
 public:
  virtual ~ColorPicker() = default;
  // Shows the dialog starting at current (0x00BBGGRR); the chosen colour, nothing when cancelled.
  virtual std::optional<int32_t> PickColor(int32_t current) = 0;
};

// Which result of the booleaner the polygroup view shows; EditorGroups is the vector editor's
// own tree.
enum class BoolPaintMode : uint8_t { AAndB = 0, AOrB = 1, ANotB = 2, BNotA = 3, AXorB = 4, EditorGroups = 5 };

// What the main window has to do after a mouse event.
struct EditFeedback {
  // New text of the status panel for picks, when it changes.
  std::optional<std::string> Status;
  // The picked polygon to highlight (drawn in XOR, so drawing it again removes it). A copy
  // without pixel chains: the action that follows may change the tree.
  std::optional<core::TR2VPolygonRec> Highlight;
  // Repaint the picture (after the highlight).
  bool Repaint = false;
  // Show the booleaner's results in this mode.
  std::optional<BoolPaintMode> PaintMode;
  // Switch to the view of the stand-alone polygon ("RasterToPolygon" traced into it).
  bool ShowPolygonView = false;
};

// Texts the protocol shows and asks.
inline constexpr const char* kNoFoundText = "No Found!";
inline constexpr const char* kDeletePolygonQuestion = "Are you sure to delete this polygon?";
inline constexpr const char* kDeletePolyGroupQuestion = "Are you sure to delete all in this poly group?";
inline constexpr const char* kAssignQuestion = "Are you sure assigning to this PolygonGroup?";

// The status texts of a pick: at a press "L(%d)Id(%d)Pxl:%d->Pt:%d" (layer, index in the
// parent, pixel and point counts), at a release also the orientation name before and the
// polyline's extent after: "%s)L(%d)Id(%d)Pxl:%d->Pt:%d (%d,%d,%d,%d)".
std::string PressStatusText(const core::TR2VPolyGroup& group, int32_t index);
std::string ReleaseStatusText(const core::TR2VPolyGroup& group, int32_t index);

// Nests the union's outlines as the main window's "ReLayer" does, but without rescaling: for the
// booleaner, which lives below the layering code. The stop token must outlive the function.
boolean::UnionLayering MakeUnionLayering(const core::QuillSettings& settings, const core::StopToken& stop);

class TEditController {
 public:
  // All four must outlive the controller. The booleaner is set up to read the editor's settings
  // and to layer its unions (MakeUnionLayering) under the editor's stop token as it is now.
  TEditController(TQuillEditor& editor, boolean::TPolygonBooleaner& booleaner, core::Interaction& interaction,
                  ColorPicker& colorPicker);

  EditFeedback Press(MouseButton button, bool ctrl, const EditPoint& at);
  // Only the left button runs an action; other releases do nothing.
  EditFeedback Release(MouseButton button, const EditPoint& at);

  // Forgets the picks; the app calls it when the tree is released or replaced. Picks that are no
  // longer in the tree are also ignored on their own.
  void ForgetPicks();

  core::TR2VPolyGroup* DownGroup() const { return down_.Group; }
  core::TR2VPolyGroup* DownParent() const { return down_.Parent; }
  int32_t DownIndex() const { return down_.Index; }
  core::TR2VPolyGroup* UpGroup() const { return up_; }

 private:
  // The press pick when it still stands in the tree as it was picked; otherwise nothing.
  PolyGroupPick ValidDownPick() const;
  bool InTree(const core::TR2VPolyGroup* group) const;
  void RunAction(core::TEditAction action, const EditPoint& at, int32_t dx, int32_t dy,
                 EditFeedback& feedback);

  TQuillEditor& editor_;
  boolean::TPolygonBooleaner& booleaner_;
  core::Interaction& interaction_;
  ColorPicker& colorPicker_;
  EditPoint pressPoint_;
  PolyGroupPick down_;
  core::TR2VPolyGroup* up_ = nullptr;
};

}  // namespace quill::vectorize
