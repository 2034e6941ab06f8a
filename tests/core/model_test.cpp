/*
 * Checks the core model's helpers: the name tables and lookups over the enumerations, creating,
 * clearing and disposing polygon records and group trees, the emptiness tests, and the queries for
 * statistics, counts, extent, measure and cloning. Groups own their children through pointers, and
 * a child slot may be null, so most tests put a null child in the tree to show each helper skips
 * it. The last test builds a chain 100,000 groups deep and runs every tree helper over it, so each
 * one must walk the tree without recursion that deep.
 */
#include <gtest/gtest.h>

#include "core/enums.h"
#include "core/model.h"

namespace quill::core {
namespace {

// Builds a record whose only content is its PolyPts.
TR2VPolygonRec PolygonWithPoints(std::initializer_list<TRVPoint> pts) {
  TR2VPolygonRec p;
  p.PolyPts = pts;
  return p;
}

TEST(NameTables, SizesAndSpellingsAsStored) {
  // One probe of a table: the expected size, an index and the name expected there.
  struct Row {
    std::span<const std::string_view> table;
    size_t size;
    int probe;
    std::string_view name;
  };
  const Row rows[] = {
      {ImageTypeNames(), 4, 1, "Pen-Drawing"},
      {PenDrawingStyleNames(), 2, 1, "Complex Shape"},
      {LineTypeNames(), 2, 0, "Poly Line"},
      {CoordTypeNames(), 2, 0, "Screen Coord."},
      {OrientationNames(), 2, 1, "CW"},
      {RasterActionNames(), 25, 23, "phosphorescent"},
      {RasterActionNames(), 25, 24, "No"},
      {PixelFormatNames(), 9, 5, "16bit"},
      {QuillMessageNames(), 4, 2, "Action Sucessed"},
      {QuillMessageNames(), 4, 3, ""},
      {DisplayModeNames(), 7, 4, "LayerdPolygon"},
      {DisplayModeNames(), 7, 6, ""},
      {EditActionNames(), 27, 16, "Sale PolyGroup"},
      {EditActionNames(), 27, 24, "Not POlygon"},
      {EditActionNames(), 27, 25, "Xor Polygon"},
      {EditActionNames(), 27, 26, ""},
      {BoolOpNames(), 4, 3, "Xor"},
      {InsertionKindNames(), 5, 3, "Overlap"},
      {InsertionKindNames(), 5, 4, ""},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(row.table.size(), row.size) << row.name;
    EXPECT_EQ(row.table[static_cast<size_t>(row.probe)], row.name);
  }
  EXPECT_EQ(Name(TEditAction::XorPolygon), "Xor Polygon");
  EXPECT_EQ(Name(TEditAction::None), "");
  // An enum value past the table's end gives an empty name rather than a read outside it.
  EXPECT_EQ(Name(static_cast<TBoolOp>(9)), "");
}

TEST(NameTables, FindNameIgnoresCaseAndNeverMatchesEmptyNames) {
  // FindName returns the index of a whole-name match regardless of case; a prefix such as "Gray"
  // finds nothing.
  EXPECT_EQ(FindName(RasterActionNames(), "gray levelize image"), 6);
  EXPECT_EQ(FindName(RasterActionNames(), "DENOISE"), 22);
  EXPECT_EQ(FindName(RasterActionNames(), "Gray"), std::nullopt);
  // DisplayModeNames holds "" at index 6, yet looking up "" finds nothing.
  EXPECT_EQ(FindName(DisplayModeNames(), ""), std::nullopt);
}

TEST(Allocator, NewGroupHoldsOnlyStartAndColour) {
  // Arguments are start x, start y and colour; everything else starts zeroed or empty.
  auto g = NewPolyGroup(3, 4, 7);
  EXPECT_EQ(g->Layer, 0);
  EXPECT_EQ(g->Polygon.StartX, 3);
  EXPECT_EQ(g->Polygon.StartY, 4);
  EXPECT_EQ(g->Polygon.Color, 7);
  EXPECT_TRUE(g->Children.empty());
  EXPECT_TRUE(g->Polygon.EdgeChain.empty());
  EXPECT_EQ(g->Polygon.PxlArea, 0.0);
}

TEST(Allocator, ClearPolygonZeroesEveryField) {
  TR2VPolygonRec p;
  p.Color = 5;
  p.StartX = 1;
  p.VecRight = 9;
  p.PxlArea = 12.5;
  // Both chains and both point lists are filled so the test shows ClearPolygon empties each of
  // them.
  AppendPointNode(p.EdgeChain, 1, 2);
  AppendPointNode(p.OuterChain, 1, 3);
  p.PolyPts = {{1, 1}, {2, 2}};
  p.BezierPts = {{1, 1}};
  ClearPolygon(p);
  EXPECT_EQ(p.Color, 0);
  EXPECT_EQ(p.StartX, 0);
  EXPECT_EQ(p.VecRight, 0);
  EXPECT_EQ(p.PxlArea, 0.0);
  EXPECT_TRUE(p.EdgeChain.empty() && p.OuterChain.empty() && p.PolyPts.empty() && p.BezierPts.empty());
  ClearPolygon(p);  // again on an empty record
  EXPECT_EQ(p.Color, 0);
}

TEST(Allocator, ChainsAppendAtTheTail) {
  TRVPointChain chain;
  AppendPointNode(chain, 1, 1);
  AppendPointNode(chain, 2, 1);
  AppendPointNode(chain, 3, 2);
  EXPECT_EQ(CountChainNodes(chain), 3);
  EXPECT_EQ(chain.front(), (TRVPoint{1, 1}));
  EXPECT_EQ(chain.back(), (TRVPoint{3, 2}));
  FreePointChain(chain);
  EXPECT_EQ(CountChainNodes(chain), 0);
}

TEST(Allocator, ClearAndDisposeReleaseSubtrees) {
  auto root = NewPolyGroup(0, 0, 0);
  auto child = NewPolyGroup(1, 1, 1);
  child->Children.push_back(NewPolyGroup(2, 2, 2));
  // A null child slot must be tolerated by the clear.
  child->Children.push_back(nullptr);
  root->Children.push_back(std::move(child));
  ClearPolyGroup(*root);
  EXPECT_TRUE(root->Children.empty());

  // A deep chain of nested groups is released without recursion trouble.
  auto deep = NewPolyGroup(0, 0, 0);
  TR2VPolyGroup* tip = deep.get();
  for (int i = 0; i < 200000; ++i) {
    tip->Children.push_back(NewPolyGroup(i, i, 1));
    tip = tip->Children.back().get();
  }
  DisposePolyGroup(deep);
  // Disposing releases the tree and resets the owning pointer to null.
  EXPECT_EQ(deep, nullptr);
  PolyGroupPtr none;
  DisposePolyGroup(none);  // null is ignored
  EXPECT_EQ(none, nullptr);
}

TEST(Emptiness, NestedGroups) {
  EXPECT_TRUE(IsPolyGroupEmpty(nullptr));
  auto root = NewPolyGroup(0, 0, 0);
  EXPECT_TRUE(IsPolyGroupEmpty(root.get()));
  root->Children.push_back(nullptr);
  root->Children.push_back(NewPolyGroup(0, 0, 0));
  // A null child and a child with an empty polygon leave the root empty.
  EXPECT_TRUE(IsPolyGroupEmpty(root.get()));
  // A group whose own polygon is empty but with a non-empty grandchild is not empty.
  root->Children.back()->Children.push_back(NewPolyGroup(0, 0, 0));
  root->Children.back()->Children.back()->Polygon.PolyPts = {{1, 1}};
  EXPECT_FALSE(IsPolyGroupEmpty(root.get()));
  // Chains and Bezier points do not count.
  TR2VPolygonRec p;
  AppendPointNode(p.EdgeChain, 1, 1);
  p.BezierPts = {{1, 1}};
  EXPECT_TRUE(IsPolygonEmpty(p));
  std::vector<int> list;
  // A null list pointer counts as empty.
  EXPECT_TRUE(IsListEmpty<std::vector<int>>(nullptr));
  EXPECT_TRUE(IsListEmpty(&list));
}

TEST(Queries, StatsWalkTheWholeTree) {
  auto root = NewPolyGroup(0, 0, 0);
  AppendPointNode(root->Polygon.EdgeChain, 0, 0);
  // Pixels counts edge chain nodes and Polygons counts groups with PolyPts, so the root's one edge
  // node gives 1 pixel but no polygon, and Layer 0 gives 0 layers.
  PolyGroupStats empty = GetPolyGroupStats(root.get());
  EXPECT_EQ(empty.Layers, 0);
  EXPECT_EQ(empty.Pixels, 1);
  EXPECT_EQ(empty.Polygons, 0);

  auto a = NewPolyGroup(0, 0, 1);
  a->Layer = 1;
  a->Polygon.PolyPts = {{0, 0}, {10, 0}, {10, 10}};
  for (int i = 0; i < 4; ++i)
    AppendPointNode(a->Polygon.EdgeChain, i, 0);
  auto b = NewPolyGroup(0, 0, 1);
  b->Layer = 2;
  b->Polygon.PolyPts = {{1, 1}, {2, 1}, {2, 2}};
  AppendPointNode(b->Polygon.EdgeChain, 1, 1);
  a->Children.push_back(nullptr);
  a->Children.push_back(std::move(b));
  root->Children.push_back(std::move(a));
  const auto stats = GetPolyGroupStats(root.get());
  EXPECT_EQ(stats.Layers, 2);
  // 1 edge node on the root, 4 on a and 1 on b make 6; a and b have PolyPts, so 2 polygons, and
  // their layers 1 and 2 give 2.
  EXPECT_EQ(stats.Pixels, 6);
  EXPECT_EQ(stats.Polygons, 2);
  EXPECT_EQ(GetPolyGroupStats(nullptr).Polygons, 0);
}

TEST(Queries, CountsExtentAndMeasure) {
  auto p = PolygonWithPoints({{5, -2}, {-3, 7}, {4, 4}});
  // Counts come from the edge chain, so three PolyPts without a chain give zero.
  EXPECT_EQ(GetPolygonCounts(p).Points, 0) << "no edge chain gives zero counts";
  AppendPointNode(p.EdgeChain, 2, 3);
  AppendPointNode(p.EdgeChain, 6, 1);
  AppendPointNode(p.EdgeChain, 4, 8);
  EXPECT_EQ(GetPolygonCounts(p).Pixels, 3);
  EXPECT_EQ(GetPolygonCounts(p).Points, 3);
  // The extent comes from PolyPts as left, top, right, bottom: x runs -3..5 and y -2..7.
  EXPECT_EQ(GetPolygonExtent(p), (TRect{-3, -2, 5, 7}));
  EXPECT_EQ(GetPolygonExtent(TR2VPolygonRec{}), (TRect{0, 0, 0, 0}));

  // Measuring uses the edge chain instead: x 2..6 and y 1..8, so the area is (6 - 2) * (8 - 1) =
  // 28.
  MeasurePolygon(p);
  EXPECT_EQ(p.PxlLeft, 2);
  EXPECT_EQ(p.PxlTop, 1);
  EXPECT_EQ(p.PxlRight, 6);
  EXPECT_EQ(p.PxlBottom, 8);
  EXPECT_EQ(p.PxlArea, 28.0);
  FreePointChain(p.EdgeChain);
  // With the chain freed, measuring resets the bounds and area to zero.
  MeasurePolygon(p);
  EXPECT_EQ(p.PxlRight, 0);
  EXPECT_EQ(p.PxlArea, 0.0);
}

TEST(Queries, CloneCopiesTheWholeSubtree) {
  auto root = NewPolyGroup(1, 2, 3);
  root->Children.push_back(NewPolyGroup(4, 5, 6));
  root->Children.push_back(nullptr);
  root->Children[0]->Polygon.PolyPts = {{1, 1}};
  auto copy = ClonePolyGroup(*root);
  ASSERT_EQ(copy->Children.size(), 2u);
  // A null child is copied as a null slot, keeping the positions of the others.
  EXPECT_EQ(copy->Children[1], nullptr);
  EXPECT_NE(copy->Children[0].get(), root->Children[0].get());
  EXPECT_EQ(copy->Children[0]->Polygon.PolyPts, root->Children[0]->Polygon.PolyPts);
}

// A chain of 100,000 nested groups (a picture of concentric rings can nest that deep) goes
// through every tree helper without exhausting the stack, and each still gives its answer.
TEST(Queries, HelpersWalkA100000DeepTree) {
  constexpr int kDepth = 100000;
  auto root = NewPolyGroup(0, 0, 0);
  TR2VPolyGroup* tip = root.get();
  for (int i = 1; i <= kDepth; ++i) {
    tip->Children.push_back(NewPolyGroup(i, i, 1));
    tip = tip->Children.back().get();
    tip->Layer = i;
  }
  EXPECT_TRUE(IsPolyGroupEmpty(root.get()));
  tip->Polygon.PolyPts = {{1, 1}};
  // Two edge nodes on the deepest group make the 2 pixels expected below; its PolyPts make it the
  // one polygon.
  tip->Polygon.EdgeChain = {{1, 1}, {2, 2}};
  EXPECT_FALSE(IsPolyGroupEmpty(root.get()));

  const PolyGroupStats stats = GetPolyGroupStats(root.get());
  EXPECT_EQ(stats.Layers, kDepth);
  EXPECT_EQ(stats.Pixels, 2);
  EXPECT_EQ(stats.Polygons, 1);

  int visited = 0;
  // StartX was set to the depth, so a pre-order walk down the chain sees 0, 1, 2, ... in turn.
  EXPECT_TRUE(ForEachPreOrder(*root, [&](const TR2VPolyGroup& g) {
    EXPECT_EQ(g.Polygon.StartX, visited);  // parents before children
    ++visited;
  }));
  EXPECT_EQ(visited, kDepth + 1);
  // A visitor returning bool can end the walk; it returns false at StartX 10, so ForEachPreOrder
  // reports false.
  EXPECT_FALSE(ForEachPreOrder(*root, [](const TR2VPolyGroup& g) { return g.Polygon.StartX < 10; }));

  PolyGroupPtr copy = ClonePolyGroup(*root);
  EXPECT_EQ(GetPolyGroupStats(copy.get()).Layers, kDepth);
  const TR2VPolyGroup* deepest = copy.get();
  while (!deepest->Children.empty())
    deepest = deepest->Children.front().get();
  EXPECT_EQ(deepest->Polygon.StartX, kDepth);
  EXPECT_EQ(deepest->Polygon.PolyPts, tip->Polygon.PolyPts);

  // Both trees are destroyed as they go out of scope, the copy by its owner, the original after
  // a move into another group.
  copy.reset();
  TR2VPolyGroup holder;
  holder.Children.push_back(std::move(root));
  // Assigning a fresh group destroys the 100,000-deep tree moved into the holder.
  holder = TR2VPolyGroup{};
  EXPECT_TRUE(holder.Children.empty());
}

}  // namespace
}  // namespace quill::core
