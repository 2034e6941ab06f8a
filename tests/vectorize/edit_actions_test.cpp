/*
 * Builds a small group tree by hand and checks the tree-editing helpers on it: finding the group
 * under a point, emptying a polygon or a whole group, moving outlines with saturating coordinates,
 * moving one group under another, and mapping each edit action to a cursor resource name. The Tree
 * fixture gives every test a fresh root holding A and B, with C inside A. The raw pointers a, b
 * and c point at heap-allocated groups owned through their parents' smart pointers, so they stay
 * valid when a test pushes more entries into root.Children.
 */
#include "vectorize/edit_actions.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill::vectorize {
namespace {

using core::NewPolyGroup;
using core::TQuillMessage;
using core::TR2VPolyGroup;
using core::TRVPointArray;

// A square group with its vector box, a small edge chain and a Bezier outline.
core::PolyGroupPtr Square(int32_t left, int32_t top, int32_t side, int32_t layer) {
  // Pixel values are the vector values divided by 10, so Square(50, 50, 100, 1) gets the pixel box
  // 5..15 next to the vector box 50..150.
  auto g = NewPolyGroup(left / 10, top / 10, 0x123456);
  g->Layer = layer;
  auto& p = g->Polygon;
  p.PolyPts = {{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
  // The Bezier outline does not follow the square; the move tests only check how its first two
  // points are shifted, for example {left + 1, top}.
  p.BezierPts = {{left, top}, {left + 1, top}, {left + 2, top}, {left, top}};
  p.VecLeft = left;
  p.VecTop = top;
  p.VecRight = left + side;
  p.VecBottom = top + side;
  // The edge chain and the pixel box are in pixel units; MovePolygon must leave them where they
  // were traced.
  p.EdgeChain = {{left / 10, top / 10}, {left / 10 + 1, top / 10}};
  p.PxlLeft = left / 10;
  p.PxlTop = top / 10;
  p.PxlRight = (left + side) / 10;
  p.PxlBottom = (top + side) / 10;
  return g;
}

// root -> A (0..100) with child C (10..30); B (50..150) overlapping A, after it.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    root.Children.push_back(Square(0, 0, 100, 1));
    // B is pushed after A, so a pre-order walk reaches it last and it wins any point the two
    // squares share.
    root.Children.push_back(Square(50, 50, 100, 1));
    a = root.Children[0].get();
    b = root.Children[1].get();
    a->Children.push_back(Square(10, 10, 20, 2));
    c = a->Children[0].get();
  }
  TR2VPolyGroup root;
  TR2VPolyGroup* a = nullptr;
  TR2VPolyGroup* b = nullptr;
  TR2VPolyGroup* c = nullptr;
};

// The walk visits root, A, C, B, and the last group whose box and polyline both cover the point is
// returned; Index is the group's position in Parent->Children.
TEST_F(Tree, FindPolyGroupAtGivesTheLastMatchOfThePreOrderWalk) {
  const struct {
    int32_t x, y;
    TR2VPolyGroup* group;
    TR2VPolyGroup* parent;
    int32_t index;
  } cases[] = {
      {20, 20, c, a, 0},                // the child inside its parent
      {5, 50, a, &root, 0},             // only the parent covers it
      {60, 60, b, &root, 1},            // overlapping siblings: the later one
      {100, 100, b, &root, 1},          // on a shared corner, bounds included
      {200, 200, nullptr, nullptr, -1}  // nothing
  };
  for (const auto& t : cases) {
    // Labels a failing case with its point, since the loop runs the same assertions for every row.
    SCOPED_TRACE(std::to_string(t.x) + "," + std::to_string(t.y));
    const PolyGroupPick pick = FindPolyGroupAt(root, t.x, t.y);
    EXPECT_EQ(pick.Group, t.group);
    EXPECT_EQ(pick.Parent, t.parent);
    EXPECT_EQ(pick.Index, t.index);
  }
}

TEST_F(Tree, FindPolyGroupAtNeedsPointsAndTheVectorBox) {
  // With C's polygon cleared, only A covers (20, 20).
  core::ClearPolygon(c->Polygon);
  EXPECT_EQ(FindPolyGroupAt(root, 20, 20).Group, a);
  // A box that no longer covers the point hides the group even inside its polyline.
  b->Polygon.VecLeft = 70;
  EXPECT_EQ(FindPolyGroupAt(root, 60, 60).Group, a);
  // The root itself can be picked; it has no parent.
  root.Polygon = Square(-50, -50, 500, 0)->Polygon;
  // The root's polygon now spans -50..450, and (300, 300) lies outside every other group.
  const PolyGroupPick pick = FindPolyGroupAt(root, 300, 300);
  EXPECT_EQ(pick.Group, &root);
  EXPECT_EQ(pick.Parent, nullptr);
  EXPECT_EQ(pick.Index, -1);
}

TEST_F(Tree, DeletePolygonKeepsTheChildren) {
  // The first call clears A's points, chain and box but keeps its children; it returns true while
  // the group still holds something.
  EXPECT_TRUE(DeletePolygon(a));
  EXPECT_TRUE(a->Polygon.PolyPts.empty());
  EXPECT_TRUE(a->Polygon.EdgeChain.empty());
  EXPECT_EQ(a->Polygon.VecRight, 0);
  ASSERT_EQ(a->Children.size(), 1u);
  EXPECT_FALSE(a->Children[0]->Polygon.PolyPts.empty());
  // The group is not empty while its child is not.
  EXPECT_TRUE(DeletePolygon(a));
  EXPECT_TRUE(DeletePolygon(c));
  // Once C is cleared as well, A holds nothing, so the call reports false.
  EXPECT_FALSE(DeletePolygon(a));
  EXPECT_FALSE(DeletePolygon(nullptr));
}

TEST_F(Tree, DeletePolyGroupLeavesAnEmptyGroupInItsParent) {
  // A stays in slot 0 of the root, so the indexes of its siblings do not shift; only its content
  // and children go.
  EXPECT_TRUE(DeletePolyGroup(a));
  ASSERT_EQ(root.Children.size(), 2u);
  EXPECT_EQ(root.Children[0].get(), a);
  EXPECT_TRUE(a->Children.empty());
  EXPECT_TRUE(core::IsPolyGroupEmpty(a));
  EXPECT_FALSE(DeletePolyGroup(a));
  EXPECT_FALSE(DeletePolyGroup(nullptr));
}

TEST_F(Tree, MovePolygonMovesOutlinesOnly) {
  // Shifts the polyline, the Bezier points and the vector box by (7, -3); the child C is not part
  // of the move.
  MovePolygon(a, 7, -3);
  const auto& p = a->Polygon;
  EXPECT_EQ(p.PolyPts, (TRVPointArray{{7, -3}, {107, -3}, {107, 97}, {7, 97}}));
  EXPECT_EQ(p.BezierPts[1], (core::TRVPoint{8, -3}));
  EXPECT_EQ(p.VecLeft, 7);
  EXPECT_EQ(p.VecRight, 107);
  EXPECT_EQ(p.VecTop, -3);
  EXPECT_EQ(p.VecBottom, 97);
  // The chain and the pixel box stay where the polygon was traced; so does the child.
  EXPECT_EQ(p.EdgeChain[0], (core::TRVPoint{0, 0}));
  EXPECT_EQ(p.PxlRight, 10);
  EXPECT_EQ(c->Polygon.PolyPts[0], (core::TRVPoint{10, 10}));
}

TEST_F(Tree, MovePolygonWithoutPolylineMovesItsBezierOutline) {
  a->Polygon.PolyPts.clear();
  // A has no polyline now, but its child keeps it from counting as empty, so the move still runs
  // on the Bezier points.
  MovePolygon(a, 5, 5);  // not empty: it has a child
  EXPECT_EQ(a->Polygon.BezierPts[0], (core::TRVPoint{5, 5}));
  EXPECT_EQ(a->Polygon.VecLeft, 0);  // the box belongs to the polyline
}

TEST_F(Tree, MovePolyGroupMovesTheSubtree) {
  // The whole subtree moves: C's corner goes from (10, 10) to (20, 30) and its VecBottom from 30
  // to 50, while B stays.
  MovePolyGroup(a, 10, 20);
  EXPECT_EQ(a->Polygon.PolyPts[0], (core::TRVPoint{10, 20}));
  EXPECT_EQ(c->Polygon.PolyPts[0], (core::TRVPoint{20, 30}));
  EXPECT_EQ(c->Polygon.VecBottom, 50);
  EXPECT_EQ(b->Polygon.PolyPts[0], (core::TRVPoint{50, 50}));
}

TEST_F(Tree, MovesStopAtTheEndsOfTheRange) {
  // The coordinates saturate: 50 + INT32_MAX stays at INT32_MAX, and 50 + INT32_MIN gives
  // INT32_MIN + 50.
  MovePolygon(b, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(b->Polygon.PolyPts[0].X, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(b->Polygon.PolyPts[0].Y, std::numeric_limits<int32_t>::min() + 50);
  // A further -100 from INT32_MIN + 50 clamps to INT32_MIN instead of wrapping.
  MovePolygon(b, 0, -100);
  EXPECT_EQ(b->Polygon.PolyPts[0].Y, std::numeric_limits<int32_t>::min());
}

TEST_F(Tree, MovingAnEmptyGroupDoesNothing) {
  TR2VPolyGroup empty;
  // A group with only Bezier points, no polyline and no children is treated as empty, so neither
  // move touches it.
  empty.Polygon.BezierPts = {{1, 1}};
  MovePolygon(&empty, 3, 3);
  MovePolyGroup(&empty, 3, 3);
  MovePolygon(nullptr, 3, 3);
  EXPECT_EQ(empty.Polygon.BezierPts[0], (core::TRVPoint{1, 1}));
}

TEST_F(Tree, AssignToPolyGroupRefusals) {
  // Slots 2 and 3 hold a null entry and an emptied group, so the index cases below can reach both.
  root.Children.push_back(nullptr);
  root.Children.push_back(std::make_unique<TR2VPolyGroup>());  // an emptied group
  const struct {
    const char* name;
    TR2VPolyGroup* parent;
    int32_t index;
    TR2VPolyGroup* target;
    TQuillMessage expected;
  } cases[] = {
      {"no parent", nullptr, 0, b, TQuillMessage::DataIsEmpty},
      {"negative index", &root, -1, b, TQuillMessage::DataIsEmpty},
      {"index past the end", &root, 4, b, TQuillMessage::DataIsEmpty},
      {"null slot", &root, 2, b, TQuillMessage::DataIsEmpty},
      {"empty child", &root, 3, b, TQuillMessage::DataIsEmpty},
      {"no target", &root, 0, nullptr, TQuillMessage::DataIsEmpty},
      {"onto itself", &root, 0, a, TQuillMessage::CantAssignToSelfOrChild},
      {"onto its own child", &root, 0, c, TQuillMessage::CantAssignToSelfOrChild},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(AssignToPolyGroup(t.parent, t.index, t.target), t.expected);
    // Each refusal is checked to leave the root's four slots and A's child exactly as they were.
    ASSERT_EQ(root.Children.size(), 4u);
    EXPECT_EQ(root.Children[0].get(), a);
    EXPECT_EQ(a->Children.size(), 1u);
  }
}

TEST_F(Tree, AssignToPolyGroupMovesAndRenumbers) {
  b->Children.push_back(Square(60, 60, 10, 2));
  // Moves the root's child at index 1 (B) under C; B takes C's layer plus one (3), and its own
  // child goes one deeper (4).
  EXPECT_EQ(AssignToPolyGroup(&root, 1, c), TQuillMessage::ActionSucceeded);
  ASSERT_EQ(root.Children.size(), 1u);
  ASSERT_EQ(c->Children.size(), 1u);
  EXPECT_EQ(c->Children[0].get(), b);
  EXPECT_EQ(b->Layer, 3);
  EXPECT_EQ(b->Children[0]->Layer, 4);
  EXPECT_EQ(core::Name(TQuillMessage::ActionSucceeded), "Action Sucessed");
}

TEST(EditActionCursors, OneResourceNamePerAction) {
  const auto names = EditActionCursorNames();
  // There is exactly one cursor name for each edit action name.
  ASSERT_EQ(names.size(), core::EditActionNames().size());
  EXPECT_EQ(EditActionCursorName(core::TEditAction::Free), "");
  EXPECT_EQ(EditActionCursorName(core::TEditAction::RasterToPolygon), "RASTTOPOLYGON");
  EXPECT_EQ(EditActionCursorName(core::TEditAction::ScalePolyGroup), "SCALEPOLYGRP");
  EXPECT_EQ(EditActionCursorName(core::TEditAction::LayerPolygon), "LayerPOLYGON");
  EXPECT_EQ(EditActionCursorName(core::TEditAction::ChangePolygonColor), "ChangeColor");
  EXPECT_EQ(EditActionCursorName(core::TEditAction::OrientPolygonCW), "CwPolygon");
  EXPECT_EQ(EditActionCursorName(core::TEditAction::XorPolygon), "XorPolygon");
  EXPECT_EQ(EditActionCursorName(core::TEditAction::None), "");
  // Only the first and the last entries may be empty; every entry between them needs a resource
  // name.
  for (size_t i = 1; i + 1 < names.size(); ++i)
    EXPECT_FALSE(names[i].empty()) << i;
}

}  // namespace
}  // namespace quill::vectorize
