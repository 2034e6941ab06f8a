/*
 * Drives TEditController with scripted mouse presses and releases on a small tree held by a
 * TQuillEditor. Each test checks what the selected edit action does to the tree and what the
 * returned EditFeedback reports: status text, highlight, repaint flag, boolean paint mode, or a
 * switch to the polygon view. A left press records the down pick (group, parent, index) and a left
 * release the up pick; most actions then work on that pair. Questions and messages go through
 * ScriptedInteraction and colour choices through ScriptedColorPicker, so a test queues its answers
 * before the drag. The fixture gives every test A (0..100) holding C (10..30), with B (50..150)
 * overlapping A.
 */
#include "vectorize/edit_controller.h"

#include <gtest/gtest.h>

#include <deque>

#include "boolean/orientation.h"
#include "core/interaction.h"
#include "core/run_control.h"
#include "raster/ras_editor.h"

namespace quill::vectorize {
namespace {

using core::TEditAction;
using core::TR2VPolyGroup;

// Plays back queued colour answers in order; a queued nullopt, like an exhausted queue, stands for
// a cancelled dialog. Every call records the colour it was asked with.
class ScriptedColorPicker : public ColorPicker {
 public:
  std::deque<std::optional<int32_t>> answers;
  std::vector<int32_t> asked;
  std::optional<int32_t> PickColor(int32_t current) override {
    asked.push_back(current);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The vector box is taken from the outline's extent, so picking matches the given points. The
// three-entry chain and a four-point square match the "Pxl:3->Pt:4" part of the expected status
// texts.
core::PolyGroupPtr Outline(core::TRVPointArray pts, int32_t layer, int32_t color = 0x0000FF) {
  auto g = core::NewPolyGroup(0, 0, color);
  g->Layer = layer;
  g->Polygon.PolyPts = std::move(pts);
  const core::TRect box = core::GetPolygonExtent(g->Polygon);
  g->Polygon.VecLeft = box.Left;
  g->Polygon.VecTop = box.Top;
  g->Polygon.VecRight = box.Right;
  g->Polygon.VecBottom = box.Bottom;
  g->Polygon.EdgeChain = {{0, 0}, {1, 0}, {2, 0}};
  return g;
}

core::PolyGroupPtr Square(int32_t left, int32_t top, int32_t side, int32_t layer) {
  return Outline({{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}}, layer);
}

// The pixel coordinates are the vector ones divided by 10, so At(140, 140) falls on pixel (14,
// 14).
EditPoint At(int32_t x, int32_t y) {
  return {x, y, x / 10, y / 10};
}

// The editor's tree: A (0..100) holding C (10..30), and B (50..150) overlapping A.
class EditControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the editor report no memory figure for the whole test.
    editor.AvailableMemory = [] { return std::optional<uint64_t>{}; };
    editor.Root.Children.push_back(Square(0, 0, 100, 1));
    editor.Root.Children.push_back(Square(50, 50, 100, 1));
    a = editor.Root.Children[0].get();
    b = editor.Root.Children[1].get();
    a->Children.push_back(Square(10, 10, 20, 2));
    c = a->Children[0].get();
  }

  // A left press and release with the given action.
  EditFeedback Drag(TEditAction action, EditPoint from, EditPoint to) {
    // Sets the action, then runs a left press without Ctrl and a left release; only the release
    // feedback is returned.
    editor.SetEditAction(action);
    controller.Press(MouseButton::Left, false, from);
    return controller.Release(MouseButton::Left, to);
  }

  // The members are initialised in declaration order, and each of ras, editor and controller takes
  // references to members declared before it, so this order must stay.
  core::QuillSettings settings;
  core::ScriptedInteraction interaction;
  core::NullProgress progress;
  raster::TRasEditor ras{settings, interaction};
  TQuillEditor editor{settings, ras, interaction, progress};
  boolean::TPolygonBooleaner booleaner;
  ScriptedColorPicker picker;
  TEditController controller{editor, booleaner, interaction, picker};
  TR2VPolyGroup* a = nullptr;
  TR2VPolyGroup* b = nullptr;
  TR2VPolyGroup* c = nullptr;
};

TEST_F(EditControllerTest, FreeActionPicksNothing) {
  editor.SetEditAction(TEditAction::Free);
  // Under Free a press picks nothing, so DownGroup stays null and no status comes back.
  const EditFeedback press = controller.Press(MouseButton::Left, false, At(20, 20));
  EXPECT_EQ(controller.DownGroup(), nullptr);
  EXPECT_FALSE(press.Status);
  const EditFeedback release = controller.Release(MouseButton::Left, At(20, 20));
  EXPECT_FALSE(release.Status);
  EXPECT_FALSE(release.Repaint);
  EXPECT_EQ(controller.UpGroup(), nullptr);
}

TEST_F(EditControllerTest, QueryShowsThePickOnly) {
  // The press at (20, 20) picks C, with parent A and index 0; the release at (5, 50) picks A, and
  // the status describes A: orientation, layer, index, chain and point counts, and box.
  const EditFeedback found = Drag(TEditAction::QueryPolygon, At(20, 20), At(5, 50));
  EXPECT_EQ(controller.DownGroup(), c);
  EXPECT_EQ(controller.DownParent(), a);
  EXPECT_EQ(controller.DownIndex(), 0);
  EXPECT_EQ(controller.UpGroup(), a);
  EXPECT_EQ(found.Status, "CCW)L(1)Id(0)Pxl:3->Pt:4 (0,0,100,100)");
  ASSERT_TRUE(found.Highlight);
  // The highlight copies the picked polygon's outline without its edge chain.
  EXPECT_EQ(found.Highlight->PolyPts, a->Polygon.PolyPts);
  EXPECT_TRUE(found.Highlight->EdgeChain.empty());
  EXPECT_FALSE(found.Repaint);
  // A release on nothing reports "No Found!" and also clears the earlier up pick.
  const EditFeedback missed = controller.Release(MouseButton::Left, At(500, 500));
  EXPECT_EQ(missed.Status, "No Found!");
  EXPECT_FALSE(missed.Highlight);
  EXPECT_EQ(controller.UpGroup(), nullptr);
  // Only the left button runs the action.
  EXPECT_FALSE(controller.Release(MouseButton::Right, At(5, 50)).Status);
}

TEST_F(EditControllerTest, PressShowsThePickForMoveLayerAndBooleanActions) {
  const struct {
    TEditAction action;
    bool shows;
  } cases[] = {{TEditAction::MovePolygon, true},    {TEditAction::MovePolyGroup, true},
               {TEditAction::LayerPolyGroup, true}, {TEditAction::AndPolygon, true},
               {TEditAction::XorPolygon, true},     {TEditAction::DeletePolygon, false},
               {TEditAction::QueryPolygon, false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(static_cast<int>(t.action));
    editor.SetEditAction(t.action);
    // Move, layer and boolean actions show the down pick on the press; delete and query show
    // nothing until the release.
    const EditFeedback f = controller.Press(MouseButton::Left, false, At(20, 20));
    EXPECT_EQ(f.Status.has_value(), t.shows);
    if (t.shows) {
      EXPECT_EQ(f.Status, "L(2)Id(0)Pxl:3->Pt:4");
    }
    EXPECT_EQ(f.Highlight.has_value(), t.shows);
  }
  // A right press shows the group the last left press picked, and asks for a repaint unless
  // Ctrl is held.
  editor.SetEditAction(TEditAction::MovePolygon);
  // A right press picks nothing new; it shows again the group of the last left press, C, wherever
  // the pointer is.
  const EditFeedback right = controller.Press(MouseButton::Right, false, At(500, 500));
  EXPECT_EQ(controller.DownGroup(), c);
  EXPECT_EQ(right.Status, "L(2)Id(0)Pxl:3->Pt:4");
  EXPECT_TRUE(right.Repaint);
  EXPECT_FALSE(controller.Press(MouseButton::Right, true, At(500, 500)).Repaint);
  // A left press on empty space reports the miss at once.
  EXPECT_EQ(controller.Press(MouseButton::Left, false, At(500, 500)).Status, "No Found!");
}

TEST_F(EditControllerTest, DeletePolygonAsksFirst) {
  // The answers are used one per question: the first delete is declined, the second accepted.
  interaction.confirmAnswers = {false, true};
  const EditFeedback no = Drag(TEditAction::DeletePolygon, At(5, 50), At(5, 50));
  EXPECT_FALSE(a->Polygon.PolyPts.empty());
  // A declined question still asks for a repaint, though the tree is unchanged.
  EXPECT_TRUE(no.Repaint);
  const EditFeedback yes = Drag(TEditAction::DeletePolygon, At(5, 50), At(5, 50));
  EXPECT_TRUE(yes.Repaint);
  EXPECT_TRUE(a->Polygon.PolyPts.empty());
  ASSERT_EQ(a->Children.size(), 1u);  // the child stays visible
  EXPECT_EQ(interaction.questions, (std::vector<std::string>{"Are you sure to delete this polygon?",
                                                             "Are you sure to delete this polygon?"}));
  // Nothing under the pointer: no question, no repaint.
  const EditFeedback none = Drag(TEditAction::DeletePolygon, At(500, 5), At(500, 5));
  EXPECT_FALSE(none.Repaint);
  EXPECT_EQ(interaction.questions.size(), 2u);
}

TEST_F(EditControllerTest, DeletePolyGroupDropsPicksOfTheDisposedSubtree) {
  // Pick C with a move first, then delete A's whole group.
  editor.SetEditAction(TEditAction::MovePolygon);
  // The down pick C lies inside A's subtree, which the delete below disposes of.
  controller.Press(MouseButton::Left, false, At(20, 20));
  ASSERT_EQ(controller.DownGroup(), c);
  interaction.confirmAnswers = {true};
  editor.SetEditAction(TEditAction::DeletePolyGroup);
  const EditFeedback f = controller.Release(MouseButton::Left, At(5, 50));
  EXPECT_EQ(interaction.questions.back(), "Are you sure to delete all in this poly group?");
  EXPECT_TRUE(f.Repaint);
  ASSERT_EQ(editor.Root.Children.size(), 2u);
  EXPECT_TRUE(core::IsPolyGroupEmpty(a));
  // The controller drops the down pick because C was disposed; the up pick A stays, since the
  // emptied group stays in the tree.
  EXPECT_EQ(controller.DownGroup(), nullptr);
  EXPECT_EQ(controller.UpGroup(), a);  // emptied, but still in the tree
  // A later right press must not reach the disposed group.
  editor.SetEditAction(TEditAction::MovePolygon);
  // With the down pick cleared, the right press has nothing to show again.
  EXPECT_EQ(controller.Press(MouseButton::Right, false, At(0, 0)).Status, "No Found!");
}

TEST_F(EditControllerTest, MovesByTheDragDistance) {
  // The drag from (5, 50) to (15, 47) is (+10, -3), so A's first corner moves from (0, 0) to (10,
  // -3), while C keeps its place.
  EditFeedback f = Drag(TEditAction::MovePolygon, At(5, 50), At(15, 47));
  EXPECT_TRUE(f.Repaint);
  EXPECT_EQ(a->Polygon.PolyPts[0], (core::TRVPoint{10, -3}));
  EXPECT_EQ(a->Polygon.VecLeft, 10);
  EXPECT_EQ(c->Polygon.PolyPts[0], (core::TRVPoint{10, 10}));
  // Moving the group by -10 in x brings A back to x 0 and takes C from x 10 to x 0.
  f = Drag(TEditAction::MovePolyGroup, At(15, 50), At(5, 50));
  EXPECT_EQ(a->Polygon.PolyPts[0], (core::TRVPoint{0, -3}));
  EXPECT_EQ(c->Polygon.PolyPts[0], (core::TRVPoint{0, 10}));
  // A press on nothing moves nothing.
  f = Drag(TEditAction::MovePolyGroup, At(500, 500), At(5, 50));
  EXPECT_FALSE(f.Repaint);
  EXPECT_EQ(a->Polygon.PolyPts[0], (core::TRVPoint{0, -3}));
}

TEST_F(EditControllerTest, LayerPolyGroupAssignsAfterTheQuestion) {
  interaction.confirmAnswers = {true};
  // The press at (140, 140) picks only B, which lies outside A; the release picks A, and after a
  // yes B becomes A's second child at layer 2.
  const EditFeedback f = Drag(TEditAction::LayerPolyGroup, At(140, 140), At(5, 50));
  EXPECT_TRUE(f.Repaint);
  EXPECT_EQ(interaction.questions,
            (std::vector<std::string>{"Are you sure assigning to this PolygonGroup?"}));
  EXPECT_EQ(interaction.messages, (std::vector<std::string>{"Action Sucessed"}));
  ASSERT_EQ(editor.Root.Children.size(), 1u);
  ASSERT_EQ(a->Children.size(), 2u);
  EXPECT_EQ(a->Children[1].get(), b);
  EXPECT_EQ(b->Layer, 2);
}

TEST_F(EditControllerTest, LayerPolyGroupOntoItsOwnSubtreeIsRefused) {
  interaction.confirmAnswers = {true};
  // The press picks A and the release picks C, a child of A, so the move under C is refused with a
  // message.
  Drag(TEditAction::LayerPolyGroup, At(5, 50), At(20, 20));
  EXPECT_EQ(interaction.messages, (std::vector<std::string>{"Can't Assigned to Self or Child"}));
  EXPECT_EQ(editor.Root.Children.size(), 2u);
  EXPECT_EQ(a->Children.size(), 1u);
}

TEST_F(EditControllerTest, LayerPolyGroupOntoItsParentDoesNothing) {
  // The press picks C and the release picks A, which is already C's parent, so there is no
  // question and no repaint.
  const EditFeedback f = Drag(TEditAction::LayerPolyGroup, At(20, 20), At(5, 50));
  EXPECT_TRUE(interaction.questions.empty());
  EXPECT_FALSE(f.Repaint);
  // A "No" leaves the tree as it was and shows no message.
  interaction.confirmAnswers = {false};
  // Declining the question still repaints but shows no message and leaves B at the root.
  const EditFeedback no = Drag(TEditAction::LayerPolyGroup, At(140, 140), At(5, 50));
  EXPECT_TRUE(no.Repaint);
  EXPECT_TRUE(interaction.messages.empty());
  EXPECT_EQ(editor.Root.Children.size(), 2u);
}

TEST_F(EditControllerTest, ChangeColorUsesThePicker) {
  // The second answer is a cancel, so the second drag leaves the colour as the first one set it.
  picker.answers = {0x00FF00, std::nullopt};
  EXPECT_TRUE(Drag(TEditAction::ChangePolygonColor, At(5, 50), At(5, 50)).Repaint);
  EXPECT_EQ(a->Polygon.Color, 0x00FF00);
  EXPECT_TRUE(Drag(TEditAction::ChangePolygonColor, At(5, 50), At(5, 50)).Repaint);
  EXPECT_EQ(a->Polygon.Color, 0x00FF00);
  // The picker is asked with the polygon's current colour each time: blue at first, then green.
  EXPECT_EQ(picker.asked, (std::vector<int32_t>{0x0000FF, 0x00FF00}));
  // Nothing picked: no dialog, but the picture is repainted all the same.
  EXPECT_TRUE(Drag(TEditAction::ChangePolygonColor, At(500, 5), At(500, 5)).Repaint);
  EXPECT_EQ(picker.asked.size(), 2u);
}

TEST_F(EditControllerTest, OrientActions) {
  // The orient action rewrites A's polygon so that its orientation comes out as requested; a miss
  // asks for no repaint.
  EXPECT_TRUE(Drag(TEditAction::OrientPolygonCW, At(5, 50), At(5, 50)).Repaint);
  EXPECT_EQ(boolean::GetOrientation(a->Polygon), core::TOrientation::CW);
  EXPECT_TRUE(Drag(TEditAction::OrientPolygonCCW, At(5, 50), At(5, 50)).Repaint);
  EXPECT_EQ(boolean::GetOrientation(a->Polygon), core::TOrientation::CCW);
  EXPECT_FALSE(Drag(TEditAction::OrientPolygonCW, At(500, 5), At(500, 5)).Repaint);
}

TEST_F(EditControllerTest, BooleanActionsCombineThePressAndReleasePicks) {
  const struct {
    TEditAction action;
    BoolPaintMode mode;
    int group;
  } cases[] = {{TEditAction::AndPolygon, BoolPaintMode::AAndB, boolean::kIntersection},
               {TEditAction::OrPolygon, BoolPaintMode::AOrB, boolean::kUnion},
               {TEditAction::NotPolygon, BoolPaintMode::ANotB, boolean::kAMinusB},
               {TEditAction::XorPolygon, BoolPaintMode::AXorB, boolean::kBMinusA}};
  for (const auto& t : cases) {
    SCOPED_TRACE(static_cast<int>(t.action));
    boolean::ClearBoolPolyGroup(booleaner.Results);
    // The press picks A and the release picks B; each action fills its own result group with one
    // outline and names its paint mode.
    const EditFeedback f = Drag(t.action, At(5, 50), At(140, 140));
    EXPECT_EQ(f.PaintMode, t.mode);
    EXPECT_TRUE(f.Repaint);
    EXPECT_EQ(booleaner.Results[t.group].Children.size(), 1u);
  }
  // And and Or fill the union and the intersection only; Not and Xor the differences only.
  boolean::ClearBoolPolyGroup(booleaner.Results);
  Drag(TEditAction::AndPolygon, At(5, 50), At(140, 140));
  EXPECT_TRUE(booleaner.Results[boolean::kAMinusB].Children.empty());
  EXPECT_EQ(booleaner.Results[boolean::kUnion].Children.size(), 1u);
  // The same group twice, or nothing under the release: nothing happens.
  boolean::ClearBoolPolyGroup(booleaner.Results);
  // Picking the same group on press and release yields no paint mode and no result.
  EXPECT_FALSE(Drag(TEditAction::OrPolygon, At(5, 50), At(5, 50)).PaintMode);
  EXPECT_FALSE(Drag(TEditAction::OrPolygon, At(5, 50), At(500, 5)).Repaint);
  EXPECT_TRUE(booleaner.Results[boolean::kUnion].Children.empty());
}

TEST_F(EditControllerTest, UnionOfHorseshoeAndBarHoldsTheHoleAsAChild) {
  editor.Root.Children.clear();
  // The clear destroys the groups behind the old picks, so the controller must forget them before
  // the next drag.
  controller.ForgetPicks();
  editor.Root.Children.push_back(
      Outline({{0, 0}, {30, 0}, {30, 70}, {70, 70}, {70, 0}, {100, 0}, {100, 100}, {0, 100}}, 1));
  editor.Root.Children.push_back(Square(-10, -20, 120, 1));
  // The square's outline and VecBottom are cut down to a bar spanning -10..110 by -20..20, which
  // closes the U's opening.
  editor.Root.Children[1]->Polygon.PolyPts = {{-10, -20}, {110, -20}, {110, 20}, {-10, 20}};
  editor.Root.Children[1]->Polygon.VecBottom = 20;
  // The press at (10, 90) lies in the U and the release at (50, -10) in the bar only.
  const EditFeedback f = Drag(TEditAction::OrPolygon, At(10, 90), At(50, -10));
  EXPECT_EQ(f.PaintMode, BoolPaintMode::AOrB);
  const TR2VPolyGroup& unionGroup = booleaner.Results[boolean::kUnion];
  ASSERT_EQ(unionGroup.Children.size(), 1u);
  const TR2VPolyGroup& outer = *unionGroup.Children[0];
  EXPECT_EQ(outer.Layer, 1);
  ASSERT_EQ(outer.Children.size(), 1u);
  const TR2VPolyGroup& hole = *outer.Children[0];
  EXPECT_EQ(hole.Polygon.Color, 0);
  EXPECT_EQ(hole.Layer, 2);
  // The union leaves the enclosed gap, 30..70 by 20..70, as a child one layer deeper with colour
  // 0; its outline repeats the first point at the end.
  EXPECT_EQ(hole.Polygon.PolyPts, (core::TRVPointArray{{30, 20}, {70, 20}, {70, 70}, {30, 70}, {30, 20}}));
}

TEST_F(EditControllerTest, RasterToPolygonTracesAtTheImagePixel) {
  raster::Bitmap image(20, 20, core::PixelFormat::Bit32);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x)
      image.SetPixelColor(x, y, (x >= 5 && x < 12 && y >= 5 && y < 12) ? 0 : 0xFFFFFF);
  }
  ras.WorkBitmap() = image;
  editor.SetEditAction(TEditAction::RasterToPolygon);
  // Only the pixel part of the point matters here: (8, 8) lies in the black block 5..11, while the
  // vector point 1000, 1000 lies outside every group.
  controller.Press(MouseButton::Left, false, {1000, 1000, 8, 8});
  const EditFeedback f = controller.Release(MouseButton::Left, {1000, 1000, 8, 8});
  EXPECT_TRUE(f.ShowPolygonView);
  EXPECT_TRUE(f.Repaint);
  // The traced outline goes into the editor's own Polygon, and the feedback asks to show the
  // polygon view.
  EXPECT_FALSE(editor.Polygon.EdgeChain.empty());
  EXPECT_FALSE(editor.Polygon.PolyPts.empty());
}

TEST_F(EditControllerTest, RefitAfterAMovePutsThePolygonBackWhereItWasTraced) {
  // A white picture with a black square: traced, the square is a child of the page.
  raster::Bitmap image(40, 40, core::PixelFormat::Bit32);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x)
      image.SetPixelColor(x, y, (x >= 10 && x < 25 && y >= 10 && y < 25) ? 0 : 0xFFFFFF);
  }
  ras.WorkBitmap() = image;
  editor.SetImageType(0);
  ASSERT_TRUE(editor.Vectorize().Ok());
  // Vectorize replaces the tree, so the picks from SetUp no longer point into it.
  controller.ForgetPicks();
  editor.SetEditAction(TEditAction::MovePolygon);
  // (170, 170) is pixel (17, 17), inside the black square 10..24.
  controller.Press(MouseButton::Left, false, At(170, 170));
  TR2VPolyGroup* square = controller.DownGroup();
  ASSERT_NE(square, nullptr);
  ASSERT_GE(square->Layer, 2);
  const core::TRVPointArray traced = square->Polygon.PolyPts;
  // The drag from (170, 170) to (230, 190) moves the square by (+60, +20), as the x check below
  // shows.
  controller.Release(MouseButton::Left, At(230, 190));
  EXPECT_EQ(square->Polygon.PolyPts[0].X, traced[0].X + 60);
  // The refit rebuilds the polyline from the edge chain, which the move left in place, so the
  // traced points come back.
  editor.RefitPolylines();
  EXPECT_EQ(square->Polygon.PolyPts, traced);
}

TEST_F(EditControllerTest, ActionsWithoutAnOperationOnlyShowThePick) {
  for (const TEditAction action : {TEditAction::AddPolygon, TEditAction::RotatePolyGroup,
                                   TEditAction::ScalePolygon, TEditAction::LayerPolygon}) {
    // These actions show the pick in the status but change nothing and ask for no repaint.
    const EditFeedback f = Drag(action, At(5, 50), At(140, 140));
    EXPECT_TRUE(f.Status);
    EXPECT_FALSE(f.Repaint);
  }
  EXPECT_EQ(a->Polygon.PolyPts[0], (core::TRVPoint{0, 0}));
  EXPECT_EQ(editor.Root.Children.size(), 2u);
}

}  // namespace
}  // namespace quill::vectorize
