/*
 * Exercises the vectorize layering stage: scaling and enlarging polylines, nesting poly groups
 * into a containment tree, numbering, flattening and merging layers, cutting holes, pruning small
 * groups and rescaling. Most nesting tests build each input twice and require LayerPolyGroups to
 * give the same tree, return value and stop-poll count as reference::LayerByPairwiseScan. The
 * inputs are hand-worked lists, seeded random lists, traced random pictures and a sample photo.
 * Trees are compared as text through Shape and Layers, which name each group by its Color, and
 * each ScriptedRun scripts the stop answers and counts the polls.
 */
#include "vectorize/layering.h"
#include "scripted_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"
#include "raster/convert.h"
#include "vectorize/refit.h"
#include "vectorize/refit_layering_reference.h"
#include "vectorize/trace.h"

namespace quill::vectorize {
namespace {

using core::PolyGroupPtr;
using core::QuillSettings;
using core::TR2VPolygonRec;
using core::TR2VPolyGroup;
using core::TRect;
using core::TRVPoint;
using core::TRVPointArray;
using core::TRVPointChain;
using reference::LayerByPairwiseScan;

// The partition sort as first written: recursion on the left part, loop on the right one.
void PartitionSortLiteral(std::vector<std::pair<int, int>>& items, int l, int r) {
  // i is declared outside the outer loop because the loop condition reads where the last partition
  // ended. After each pass the left part l..j is recursed on and l jumps to i, so the right part
  // is handled by repeating the loop instead of by a second call.
  int i = 0;
  do {
    i = l;
    int j = r;
    // The pivot is the middle element's key, copied before any swap, so moving that element does
    // not change it. Both scans stop on keys equal to the pivot, so equal keys get swapped and
    // their final order is whatever this procedure leaves.
    const int pivot = items[static_cast<size_t>((l + r) / 2)].first;
    do {
      while (items[static_cast<size_t>(i)].first < pivot)
        ++i;
      while (pivot < items[static_cast<size_t>(j)].first)
        --j;
      if (i <= j) {
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurse only when the left part holds at least two elements.
    if (l < j) PartitionSortLiteral(items, l, j);
    l = i;
  } while (i < r);
}

// --- Fixtures ------------------------------------------------------------------------------------

// A tree written as text: every group by its Color, children in brackets, in order.
std::string Shape(const TR2VPolyGroup& g) {
  // Each group prints its Color, then its children in brackets separated by spaces. A null child
  // prints as "null", so an expected string without "null" also checks that null entries were
  // dropped. A default root prints as 0 in every expected string.
  std::string s = std::to_string(g.Polygon.Color);
  if (!g.Children.empty()) {
    s += "[";
    for (size_t k = 0; k < g.Children.size(); ++k) {
      if (k) s += " ";
      s += g.Children[k] ? Shape(*g.Children[k]) : std::string("null");
    }
    s += "]";
  }
  return s;
}

// Lists every non-null group in pre-order as Color:Layer, separated by spaces, so an expected
// string pins both the visiting order and each layer number.
std::string Layers(const TR2VPolyGroup& g) {
  std::string s = std::to_string(g.Polygon.Color);
  s += ':';
  s += std::to_string(g.Layer);
  for (const auto& c : g.Children) {
    if (!c) continue;
    s += ' ';
    s += Layers(*c);
  }
  return s;
}

// A group with a polyline (pixel units) and the pixel box given; Color is its name in Shape.
PolyGroupPtr Item(int id, TRVPointArray pts, TRect box) {
  // The id goes to NewPolyGroup and is what Shape prints. PxlArea is the box area, for example
  // 10000 for a 100 by 100 box, whether or not the polyline fills that box.
  auto g = core::NewPolyGroup(0, 0, id);
  g->Polygon.PolyPts = std::move(pts);
  g->Polygon.PxlLeft = box.Left;
  g->Polygon.PxlTop = box.Top;
  g->Polygon.PxlRight = box.Right;
  g->Polygon.PxlBottom = box.Bottom;
  g->Polygon.PxlArea = static_cast<double>(box.Right - box.Left) * (box.Bottom - box.Top);
  return g;
}

// A square outline with its own box.
PolyGroupPtr Square(int id, int l, int t, int r, int b) {
  // Corners run (l,t), (r,t), (r,b), (l,b), and the box is exactly their extent, so outline and
  // box agree.
  return Item(id, {{l, t}, {r, t}, {r, b}, {l, b}}, {l, t, r, b});
}

// The boundary pixels of the block l..r x t..b as a tracer walks them, measured.
PolyGroupPtr TracedBlock(int id, int l, int t, int r, int b) {
  // Walks the top row left to right, the right column down, the bottom row right to left and the
  // left column up, stopping one short of the start, so each border pixel appears once. For 0..19
  // by 0..19 that is 20 + 19 + 19 + 18 = 76 points. OuterChain gets the same chain before
  // MeasurePolygon runs.
  auto g = core::NewPolyGroup(l, t, id);
  auto& chain = g->Polygon.EdgeChain;
  for (int x = l; x <= r; ++x)
    chain.push_back({x, t});
  for (int y = t + 1; y <= b; ++y)
    chain.push_back({r, y});
  for (int x = r - 1; x >= l; --x)
    chain.push_back({x, b});
  for (int y = b - 1; y > t; --y)
    chain.push_back({l, y});
  g->Polygon.OuterChain = chain;
  core::MeasurePolygon(g->Polygon);
  return g;
}

QuillSettings Inline() {
  // Tests built on these settings expect pixel coordinates multiplied by ten, for example the
  // block edge 19 becoming 190.
  QuillSettings s;
  s.ProfileMode = core::TProfileMode::Inline;
  s.VectorResolution = 10;
  s.VecTolerance = 2;
  s.DegTolerance = 5;
  return s;
}

// --- ScaleAndShift -------------------------------------------------------------------------------

struct ShiftCase {
  // Each case gives the input points, the integer mode passed to ScaleAndShift, the shift in
  // pixels and the resolution. It also gives the expected points afterwards and the expected
  // returned box.
  const char* name;
  TRVPointArray input;
  int mode;
  int shift;
  int resolution;
  TRVPointArray output;
  TRect box;
};

TEST(ScaleAndShift, ScalesAndEnlargesAboutTheVertexAverage) {
  const TRVPointArray square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // The returned box is the plain scaled box in every case, while the points are enlarged. At
  // shift 2 and resolution 10, mode 2 widens the 100-unit square by 20 to -10..110 and mode 1 by
  // half that to -5..105. Mode 0 and mode 7 only scale.
  const std::vector<ShiftCase> cases = {
      {"inline", square, 0, 2, 10, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {0, 0, 100, 100}},
      {"outline 120/100",
       square,
       2,
       2,
       10,
       {{-10, -10}, {110, -10}, {110, 110}, {-10, 110}},
       {0, 0, 100, 100}},
      {"middle 110/100", square, 1, 2, 10, {{-5, -5}, {105, -5}, {105, 105}, {-5, 105}}, {0, 0, 100, 100}},
      // Zero width counts as 10 (x stays on the column); the height 40 grows by 20 to 60,
      // k = 60 / 40 about y = 20.
      {"one column", {{3, 0}, {3, 4}}, 2, 2, 10, {{30, -10}, {30, 50}}, {30, 0, 30, 40}},
      // A thin tall box: each extent grows by the shift, 20 units, x by 40/20, y by 120/100.
      {"tall box",
       {{0, 0}, {2, 0}, {2, 10}, {0, 10}},
       2,
       2,
       10,
       {{-10, -10}, {30, -10}, {30, 110}, {-10, 110}},
       {0, 0, 20, 100}},
      {"wide box",
       {{0, 0}, {10, 0}, {10, 2}, {0, 2}},
       2,
       2,
       10,
       {{-10, -10}, {110, -10}, {110, 30}, {-10, 30}},
       {0, 0, 100, 20}},
      // A single point: both extents zero, k = (10 + 20) / 10 about the point itself.
      {"one point", {{4, 5}}, 2, 2, 10, {{40, 50}}, {40, 50, 40, 50}},
      // kx = 3/2 and ky = 2/1 about (1, 0.5): x -0.5 -> 0, 2.5 -> 2; y -0.5 -> 0, 1.5 -> 2.
      {"halves to even",
       {{0, 0}, {2, 0}, {2, 1}, {0, 1}},
       2,
       1,
       1,
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}},
       {0, 0, 2, 1}},
      {"other mode scales by one",
       square,
       7,
       2,
       10,
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
       {0, 0, 100, 100}},
  };
  // Every case works on a copy, since ScaleAndShift rewrites the points in place and returns the
  // box as an optional.
  for (const auto& c : cases) {
    QuillSettings s;
    s.InOutLineShiftPxl = c.shift;
    s.VectorResolution = c.resolution;
    TRVPointArray pts = c.input;
    const auto box = ScaleAndShift(pts, c.mode, s);
    ASSERT_TRUE(box.has_value()) << c.name;
    EXPECT_EQ(*box, c.box) << c.name;
    EXPECT_EQ(pts, c.output) << c.name;
  }
  // An empty point array yields no box at all.
  TRVPointArray none;
  EXPECT_FALSE(ScaleAndShift(none, 2, QuillSettings{}).has_value());
}

TEST(ScaleShiftAll, StoresTheBoxOfPolylinesOnly) {
  // The root has no points, so its preset VecLeft must survive both passes.
  TR2VPolyGroup root;
  root.Polygon.VecLeft = 7;  // no points: the box is kept
  auto child = Square(1, 0, 0, 10, 10);
  child->Polygon.BezierPts = {{1, 1}, {2, 2}, {3, 3}, {1, 1}};
  root.Children.push_back(std::move(child));
  QuillSettings s = Inline();
  s.ProfileMode = core::TProfileMode::OutLine;
  s.InOutLineShiftPxl = 2;
  // Outline mode with shift 2 at resolution 10 enlarges the child's 100-unit square to start at
  // (-10, -10), yet the stored vector box stays the unshifted 0..100.
  ScaleShiftAllPolylines(root, s);
  EXPECT_EQ(root.Polygon.VecLeft, 7);
  const auto& p = root.Children[0]->Polygon;
  EXPECT_EQ((TRect{p.VecLeft, p.VecTop, p.VecRight, p.VecBottom}), (TRect{0, 0, 100, 100}));
  EXPECT_EQ(p.PolyPts[0], (TRVPoint{-10, -10}));
  // The bezier pass must leave the polyline box alone, as VecRight staying 100 checks, and
  // transforms the bezier points on their own.
  ScaleShiftAllBeziers(root, s);
  EXPECT_EQ(p.VecRight, 100);
  // Bezier points (10,10) (20,20) (30,30) (10,10): width 20, k = 40/20 about (17.5, 17.5).
  EXPECT_EQ(p.BezierPts, (TRVPointArray{{2, 2}, {22, 22}, {42, 42}, {2, 2}}));
}

// --- Layering --------------------------------------------------------------------------------------

TEST(LayerPolyGroups, NestsTwoSquaresAndNumbersTheLayers) {
  // Square 2 lies inside square 1, so it sits one level deeper. NumberLayers gives the root the
  // start value and one more per level, and returns the deepest number: 2 from a start of 0, 7
  // from a start of 5.
  TR2VPolyGroup root;
  root.Children.push_back(Square(1, 0, 0, 20, 20));
  root.Children.push_back(Square(2, 5, 5, 10, 10));
  testing::ScriptedRun ask;
  EXPECT_TRUE(LayerPolyGroups(root, ask));
  EXPECT_EQ(Shape(root), "0[1[2]]");
  EXPECT_EQ(NumberLayers(root, 0), 2);
  EXPECT_EQ(Layers(root), "0:0 1:1 2:2");
  EXPECT_EQ(NumberLayers(root, 5), 7);
}

struct LayerCase {
  const char* name;
  // make is a plain function pointer so each case can build two independent copies of its list;
  // the captureless lambdas below convert to it.
  std::vector<PolyGroupPtr> (*make)();
  const char* shape;
};

TEST(LayerPolyGroups, HandWorkedLists) {
  // From the expected shapes: a group joins its nearest container, and a container listed after an
  // item does not take it. Both the outline and the box must hold the probe. Groups without points
  // neither move nor hold others, a null entry is dropped, and a moved group keeps its own
  // children.
  const std::vector<LayerCase> cases = {
      {"nearest container first",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Square(1, 0, 0, 100, 100));
         v.push_back(Square(2, 10, 10, 60, 60));
         v.push_back(Square(3, 20, 20, 30, 30));
         return v;
       },
       "0[1[2[3]]]"},
      {"later items are appended first",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Square(1, 0, 0, 100, 100));
         v.push_back(Square(2, 10, 10, 20, 20));
         v.push_back(Square(3, 50, 50, 60, 60));
         return v;
       },
       "0[1[3 2]]"},
      {"a container must come first",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Square(2, 10, 10, 20, 20));
         v.push_back(Square(1, 0, 0, 100, 100));
         return v;
       },
       "0[2 1]"},
      // The L's box holds the square but its outline does not.
      {"box is not enough",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Item(1, {{0, 0}, {10, 0}, {10, 90}, {100, 90}, {100, 100}, {0, 100}}, {0, 0, 100, 100}));
         v.push_back(Square(2, 50, 20, 60, 30));
         return v;
       },
       "0[1 2]"},
      // The outline holds the probe but the boxes say no.
      {"outline is not enough",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Item(1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {0, 0, 50, 50}));
         v.push_back(Square(2, 40, 40, 60, 60));
         return v;
       },
       "0[1 2]"},
      // A first vertex on the container's top edge: the probe one unit below is inside.
      {"vertex on the edge",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Square(1, 0, 0, 10, 10));
         v.push_back(Item(2, {{2, 0}, {5, 3}, {2, 5}}, {2, 0, 5, 5}));
         return v;
       },
       "0[1[2]]"},
      {"empty items neither move nor hold",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Item(1, {}, {0, 0, 100, 100}));
         v.push_back(Square(2, 10, 10, 20, 20));
         v.push_back(nullptr);
         v.push_back(Item(3, {}, {12, 12, 14, 14}));
         return v;
       },
       "0[1 2 3]"},
      {"a subtree moves whole",
       [] {
         std::vector<PolyGroupPtr> v;
         v.push_back(Square(1, 0, 0, 100, 100));
         auto mid = Square(2, 10, 10, 50, 50);
         mid->Children.push_back(Square(4, 1000, 1000, 1001, 1001));
         v.push_back(std::move(mid));
         v.push_back(Square(3, 20, 20, 30, 30));
         return v;
       },
       "0[1[2[4 3]]]"},
  };
  // The two copies go to the fast layering and to the reference scan with separate scripts. They
  // must match the hand-worked shape and poll the stop equally often.
  for (const auto& c : cases) {
    TR2VPolyGroup fast;
    fast.Children = c.make();
    TR2VPolyGroup plain;
    plain.Children = c.make();
    testing::ScriptedRun a;
    testing::ScriptedRun b;
    EXPECT_TRUE(LayerPolyGroups(fast, a)) << c.name;
    EXPECT_TRUE(LayerByPairwiseScan(plain, b)) << c.name;
    EXPECT_EQ(Shape(fast), c.shape) << c.name;
    EXPECT_EQ(Shape(plain), c.shape) << c.name << " (pairwise scan)";
    EXPECT_EQ(a.stop.polls, b.stop.polls) << c.name;
  }
}

TEST(LayerPolyGroups, StopKeepsWhatWasMoved) {
  TR2VPolyGroup root;
  root.Children.push_back(Square(1, 0, 0, 100, 100));
  root.Children.push_back(Square(2, 10, 10, 20, 20));
  root.Children.push_back(Square(3, 30, 30, 40, 40));
  root.Children.push_back(Square(4, 50, 50, 60, 60));
  root.Children.push_back(Item(5, {}, {0, 0, 0, 0}));  // no points: no question for it
  testing::ScriptedRun ask;
  // After the first answer, item 4 was placed inside 1; the second answer stopped the run before 3
  // and 2 were handled. Item 5 has no points and cost no poll. LayerPolyGroups returns false and
  // keeps the move already made.
  ask.stop.answers = {false, true};
  EXPECT_FALSE(LayerPolyGroups(root, ask));
  EXPECT_EQ(ask.stop.polls, 2);
  EXPECT_EQ(Shape(root), "0[1[4] 2 3 5]");
}

// Random boxes and outlines, some of them nested, some empty or null.
std::vector<PolyGroupPtr> RandomList(std::mt19937& rng, int n, bool sortByArea) {
  // One roll of 0..19 picks the kind: 0 is a null entry and 1 has no points. Kinds 2, 3, 5, 6 and
  // 7 are the exact rectangle, 4 is a scatter of 48 to 150 points, and 8..19 are scatters of 3 to
  // 12 points. Kind 2 may get a looser box on the left, top and right, kind 3 a tighter one on the
  // left and bottom. Every value comes from rng, so a copied generator rebuilds the same list.
  std::vector<PolyGroupPtr> v;
  auto rnd = [&](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  };
  for (int k = 0; k < n; ++k) {
    const int kind = rnd(0, 19);
    if (kind == 0) {
      v.push_back(nullptr);
      continue;
    }
    // About one extent in four is 100 to 400 units and the rest 1 to 40, mixing large containers
    // with small items.
    const int w = rnd(0, 3) == 0 ? rnd(100, 400) : rnd(1, 40);
    const int h = rnd(0, 3) == 0 ? rnd(100, 400) : rnd(1, 40);
    const int l = rnd(0, 500 - std::min(w, 499));
    const int t = rnd(0, 500 - std::min(h, 499));
    TRVPointArray pts;
    if (kind != 1) {
      const int count = kind == 4 ? rnd(48, 150) : rnd(3, 12);  // long outlines get edge bands
      for (int q = 0; q < count; ++q)
        pts.push_back({rnd(l, l + w), rnd(t, t + h)});
      if (kind < 8 && kind != 4) pts = {{l, t}, {l + w, t}, {l + w, t + h}, {l, t + h}};
    }
    // Mostly the outline's own box, sometimes a looser or tighter one.
    TRect box{l, t, l + w, t + h};
    if (kind == 2) box = {l - rnd(0, 5), t - rnd(0, 5), l + w + rnd(0, 5), t + h};
    if (kind == 3) box = {l + rnd(0, 2), t, l + w, t + h - rnd(0, 2)};
    v.push_back(Item(k + 1, std::move(pts), box));
  }
  // Even rounds get the list in descending area order, odd rounds in generation order.
  if (sortByArea) SortByAreaDescending(v);
  return v;
}

TEST(LayerPolyGroups, MatchesThePairwiseScanOnRandomLists) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + static_cast<int>(rng() % 160);
    const bool sorted = round % 2 == 0;
    // The copy is taken before the first list is drawn, so both lists are identical; only rng then
    // goes on to pick the stop point.
    std::mt19937 copy = rng;
    TR2VPolyGroup fast;
    fast.Children = RandomList(rng, n, sorted);
    TR2VPolyGroup plain;
    plain.Children = RandomList(copy, n, sorted);
    testing::ScriptedRun a;
    testing::ScriptedRun b;
    // Every fifth round is stopped somewhere on the way.
    if (round % 5 == 0) {
      // Both runs get the same script: at false answers, at being 0 to 39, followed by true, so
      // the stop falls at a varying point.
      const int at = static_cast<int>(rng() % 40);
      a.stop.answers.assign(static_cast<size_t>(at), false);
      a.stop.answers.push_back(true);
      b.stop.answers = a.stop.answers;
    }
    EXPECT_EQ(LayerPolyGroups(fast, a), LayerByPairwiseScan(plain, b));
    // ASSERT ends the test at the first diverging tree and reports its round.
    ASSERT_EQ(Shape(fast), Shape(plain)) << "round " << round;
    EXPECT_EQ(a.stop.polls, b.stop.polls);
  }
}

// Random blobs of a few palette indices, traced and refitted like a picture.
TR2VPolyGroup TracedPicture(uint32_t seed, int size, const QuillSettings& s) {
  // Fills the image with palette index 10, then paints size*size/60 discs of index 20 to 25 with
  // radius 1 to 1 + size/12. At size 160 that is 426 discs of radius up to 14, which overlap and
  // enclose one another. After tracing and refitting, children get Colors 1 upward so Shape can
  // tell them apart.
  raster::Bitmap image(size, size, core::PixelFormat::Bit8);
  std::mt19937 rng(seed);
  for (int y = 0; y < size; ++y)
    std::fill_n(image.ScanLine(y), size, uint8_t{10});
  for (int blob = 0; blob < size * size / 60; ++blob) {
    const int cx = static_cast<int>(rng() % static_cast<unsigned>(size));
    const int cy = static_cast<int>(rng() % static_cast<unsigned>(size));
    const int r = 1 + static_cast<int>(rng() % static_cast<unsigned>(1 + size / 12));
    const auto v = static_cast<uint8_t>(20 + rng() % 6);
    for (int y = std::max(0, cy - r); y < std::min(size, cy + r + 1); ++y) {
      for (int x = std::max(0, cx - r); x < std::min(size, cx + r + 1); ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) image.ScanLine(y)[x] = v;
      }
    }
  }
  TR2VPolyGroup root;
  testing::ScriptedRun none;
  TraceAllRegions(image, root, false, none);
  RefitAllPolylines(root, s);
  for (size_t k = 0; k < root.Children.size(); ++k)
    root.Children[k]->Polygon.Color = static_cast<int32_t>(k + 1);
  return root;
}

TEST(LayerPolyGroups, MatchesThePairwiseScanOnTracedPictures) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (bool sorted : {false, true}) {
      const QuillSettings s = Inline();
      TR2VPolyGroup fast = TracedPicture(seed, 160, s);
      // More than 50 regions, together with a deepest layer above 1 below, make sure the
      // comparison covers real nesting. The reference copy is cloned after any sort, so both runs
      // start from the same list.
      ASSERT_GT(fast.Children.size(), 50u);
      if (sorted) SortByAreaDescending(fast.Children);
      TR2VPolyGroup plain;
      for (const auto& c : fast.Children)
        plain.Children.push_back(core::ClonePolyGroup(*c));
      testing::ScriptedRun a;
      testing::ScriptedRun b;
      LayerPolyGroups(fast, a);
      LayerByPairwiseScan(plain, b);
      EXPECT_EQ(Shape(fast), Shape(plain)) << "seed " << seed;
      EXPECT_GT(NumberLayers(fast, 0), 1) << "the picture should nest";
    }
  }
}

// The sample photo in the 256-colour palette, traced and refitted: real outlines, real nesting.
TEST(RefitAndLayering, MatchThePlainScansOnASamplePhoto) {
  // The cropped 8-bit photo is traced into more than 1000 regions. Each region's polyline is run
  // through both vertex separations; afterwards the whole tree is refitted and layered by both
  // scans, in tracing order and by area.
  raster::Bitmap image;
  const auto decoded =
      raster::DecodeImageFile(std::filesystem::path(QUILL_SOURCE_DIR) / "samples" / "photo_cat.png", image);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  // A 260 x 200 part of it keeps the plain scans quick.
  image = raster::CopyRect(image, {100, 50, 360, 250});
  // Bit8 gives the tracer palette indices, as in TracedPicture.
  raster::ConvertFormat(image, core::PixelFormat::Bit8);
  TR2VPolyGroup root;
  testing::ScriptedRun none;
  TraceAllRegions(image, root, false, none);
  ASSERT_GT(root.Children.size(), 1000u);
  const QuillSettings s = Inline();
  size_t withPairs = 0;
  for (const auto& g : root.Children) {
    // The polyline before the separation, then both separations.
    TRVVectorList pieces = ChainToVectors(g->Polygon.EdgeChain);
    // Three merge passes with the refit limits taken from the settings.
    for (int pass = 0; pass < 3; ++pass)
      MergeVectors(pieces, RefitCountLimit(s), RefitAngleLimit(s));
    TRVPointArray pts;
    for (const auto& p : pieces)
      pts.push_back({p.X1, p.Y1});
    if (pts.size() > 2000) continue;  // the plain scan is quadratic
    TRVPointArray plain = pts;
    reference::SeparateByScan(plain);
    // withPairs counts outlines the reference scan changed; more than ten must occur, so the
    // comparison covers real coincident vertices.
    if (plain != pts) ++withPairs;
    SeparateCoincidentVertices(pts);
    ASSERT_EQ(pts, plain);
  }
  EXPECT_GT(withPairs, 10u) << "real outlines have one-pixel necks";
  RefitAllPolylines(root, s);
  for (size_t k = 0; k < root.Children.size(); ++k)
    root.Children[k]->Polygon.Color = static_cast<int32_t>(k + 1);
  for (bool sorted : {false, true}) {
    // Both orders clone the refitted root, so the unsorted and sorted passes start from the same
    // data.
    auto fast = core::ClonePolyGroup(root);
    if (sorted) SortByAreaDescending(fast->Children);
    auto plain = core::ClonePolyGroup(*fast);
    testing::ScriptedRun a;
    testing::ScriptedRun b;
    LayerPolyGroups(*fast, a);
    LayerByPairwiseScan(*plain, b);
    EXPECT_EQ(Shape(*fast), Shape(*plain)) << (sorted ? "by area" : "tracing order");
    EXPECT_GT(NumberLayers(*fast, 0), 2);
  }
}

// --- Tree operations -------------------------------------------------------------------------------

TEST(UnLayer, FlattensInPreOrder) {
  // Group 1 holds 2 (which holds 3), a null and 4, and 5 sits beside 1. UnLayer must list them in
  // pre-order directly under the root, drop the null and set every layer to 1, although
  // NumberLayers had set deeper ones.
  TR2VPolyGroup root;
  auto a = Square(1, 0, 0, 1, 1);
  auto b = Square(2, 0, 0, 1, 1);
  b->Children.push_back(Square(3, 0, 0, 1, 1));
  a->Children.push_back(std::move(b));
  a->Children.push_back(nullptr);
  a->Children.push_back(Square(4, 0, 0, 1, 1));
  root.Children.push_back(std::move(a));
  root.Children.push_back(Square(5, 0, 0, 1, 1));
  NumberLayers(root, 0);
  UnLayer(root);
  EXPECT_EQ(Shape(root), "0[1 2 3 4 5]");
  EXPECT_EQ(Layers(root), "0:0 1:1 2:1 3:1 4:1 5:1");

  // A group without children keeps its layer untouched.
  TR2VPolyGroup lone;
  lone.Layer = 3;
  UnLayer(lone);
  EXPECT_EQ(lone.Layer, 3) << "nothing happens without children";
}

TEST(PartitionSort, KeepsTheOrderTheProcedureGivesEqualKeys) {
  // Traced: the pivot key is 1; the first pass swaps positions 0 and 3, then 1 with itself,
  // leaving {1,4} {1,2} {2,3} {2,1}. The loop continues with l = 2 and pivot key 2 and swaps the
  // last two. The result has the 1 keys reversed and the 2 keys in input order.
  std::vector<std::pair<int, int>> items = {{2, 1}, {1, 2}, {2, 3}, {1, 4}};
  PartitionSort(
      items, [](const auto& p) { return p.first; }, [](int a, int b) { return a < b; });
  EXPECT_EQ(items, (std::vector<std::pair<int, int>>{{1, 4}, {1, 2}, {2, 1}, {2, 3}}));

  // Keys 0..7 over up to 200 items give many duplicates, and the second field records the input
  // position. PartitionSort must therefore place equal keys exactly as the literal procedure does.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(rng() % 200);
    std::vector<std::pair<int, int>> v;
    for (int k = 0; k < n; ++k)
      v.emplace_back(static_cast<int>(rng() % 8), k);
    auto literal = v;
    PartitionSortLiteral(literal, 0, n - 1);
    PartitionSort(
        v, [](const auto& p) { return p.first; }, [](int a, int b) { return a < b; });
    ASSERT_EQ(v, literal) << "round " << round;
  }
}

TEST(ReLayer, SortsRefitsNestsAndRescales) {
  // Block 3's box 30..33 lies outside block 1's 0..19, so after ReLayer it sits at the top level.
  // Block 2 ends inside 1, so the given nesting is not kept. With rescale on, block 1's 76 traced
  // pixels refit to four corners at ten times the pixel coordinates.
  TR2VPolyGroup root;
  root.Children.push_back(TracedBlock(2, 5, 5, 9, 9));
  auto outer = TracedBlock(1, 0, 0, 19, 19);
  outer->Children.push_back(TracedBlock(3, 30, 30, 33, 33));
  root.Children.push_back(std::move(outer));
  testing::ScriptedRun ask;
  EXPECT_TRUE(ReLayer(root, true, Inline(), ask));
  EXPECT_EQ(Shape(root), "0[1[2] 3]");
  EXPECT_EQ(Layers(root), "0:0 1:1 2:2 3:1");
  const auto& p = root.Children[0]->Polygon;
  EXPECT_EQ(p.PolyPts, (TRVPointArray{{0, 0}, {190, 0}, {190, 190}, {0, 190}}));
  EXPECT_EQ(p.VecRight, 190);

  // After nesting, block 1 is the first child; with rescale off its corner stays at pixel (19, 0).
  // The same ScriptedRun is reused.
  TR2VPolyGroup again;
  again.Children.push_back(TracedBlock(2, 5, 5, 9, 9));
  again.Children.push_back(TracedBlock(1, 0, 0, 19, 19));
  EXPECT_TRUE(ReLayer(again, false, Inline(), ask));
  EXPECT_EQ(again.Children[0]->Polygon.PolyPts[1], (TRVPoint{19, 0})) << "pixel units without rescale";
}

// The outer square 0..100 with the inner square 40..60 in vector units.
TR2VPolygonRec VectorSquare(int color, int l, int t, int r, int b) {
  // Sets the corners and the vector box from the bounds; pixel box, area and chains stay default.
  TR2VPolygonRec p;
  p.Color = color;
  p.PolyPts = {{l, t}, {r, t}, {r, b}, {l, b}};
  p.VecLeft = l;
  p.VecTop = t;
  p.VecRight = r;
  p.VecBottom = b;
  return p;
}

TEST(CutHole, JoinsTheReversedInnerOutline) {
  const TR2VPolygonRec outer = VectorSquare(7, 0, 0, 100, 100);
  // Given clockwise; it is turned counter-clockwise first and then runs backwards in the result.
  TR2VPolygonRec inner = VectorSquare(8, 40, 40, 60, 60);
  std::reverse(inner.PolyPts.begin(), inner.PolyPts.end());
  TR2VPolygonRec r;
  ASSERT_TRUE(CutHole(outer, inner, r, 10));
  // The outer ring comes first, then a cut along y = 40 from the left edge at (0, 40) to (40, 40),
  // around the inner square and back along the cut, closing at (0, 0). The pixel box is the vector
  // box divided by 10, giving an area of 10 by 10 = 100, and the edge chain is cleared.
  const TRVPointArray expected = {{0, 0},   {100, 0}, {100, 100}, {0, 100}, {0, 40}, {40, 40},
                                  {40, 60}, {60, 60}, {60, 40},   {40, 40}, {0, 40}, {0, 0}};
  EXPECT_EQ(r.PolyPts, expected);
  EXPECT_EQ(r.Color, 7);
  EXPECT_EQ((TRect{r.VecLeft, r.VecTop, r.VecRight, r.VecBottom}), (TRect{0, 0, 100, 100}));
  EXPECT_EQ((TRect{r.PxlLeft, r.PxlTop, r.PxlRight, r.PxlBottom}), (TRect{0, 0, 10, 10}));
  EXPECT_EQ(r.PxlArea, 100.0);
  EXPECT_TRUE(r.EdgeChain.empty());

  struct Fail {
    const char* name;
    TR2VPolygonRec outer;
    TR2VPolygonRec inner;
  };
  TR2VPolygonRec triangle = VectorSquare(7, 0, 0, 100, 100);
  triangle.PolyPts = {{0, 0}, {100, 0}, {100, 100}};
  // Each failing input must return false and leave the output polyline empty, which is why out is
  // given a point first.
  const std::vector<Fail> fails = {
      {"inner box outside", outer, VectorSquare(8, 90, 90, 110, 110)},
      {"empty inner", outer, TR2VPolygonRec{}},
      {"empty outer", TR2VPolygonRec{}, inner},
      // Inside the box but outside the outline: the cut to the left meets no edge.
      {"no edge on the cut", triangle, VectorSquare(8, 10, 80, 20, 90)},
  };
  for (const auto& f : fails) {
    TR2VPolygonRec out;
    out.PolyPts = {{1, 1}};
    EXPECT_FALSE(CutHole(f.outer, f.inner, out, 10)) << f.name;
    EXPECT_TRUE(out.PolyPts.empty()) << f.name;
  }
}

TEST(MergeChildren, CutsEveryChildThatFits) {
  TR2VPolyGroup g;
  g.Polygon = VectorSquare(7, 0, 0, 100, 100);
  g.Polygon.EdgeChain = {{0, 0}};
  // With no children there is nothing to cut, so it returns false.
  EXPECT_FALSE(MergeChildren(g, Inline()));
  auto hole = core::NewPolyGroup(0, 0, 8);
  hole->Polygon = VectorSquare(8, 40, 40, 60, 60);
  auto outside = core::NewPolyGroup(0, 0, 9);
  outside->Polygon = VectorSquare(9, 200, 200, 210, 210);
  g.Children.push_back(std::move(outside));
  // A child whose box lies outside is not cut, so the result is false and the four corners stay.
  EXPECT_FALSE(MergeChildren(g, Inline()));
  EXPECT_EQ(g.Polygon.PolyPts.size(), 4u);
  g.Children.push_back(std::move(hole));
  g.Children.push_back(nullptr);
  // The fitting hole is cut, giving the 4 + 8 points seen in CutHole, and the null entry causes no
  // failure. The edge chain is cleared, and all three child entries remain in the list.
  EXPECT_TRUE(MergeChildren(g, Inline()));
  EXPECT_EQ(g.Polygon.PolyPts.size(), 12u);
  EXPECT_TRUE(g.Polygon.EdgeChain.empty());
  EXPECT_EQ(g.Children.size(), 3u);
}

TEST(FlattenAll, NestsCutsAndFlattens) {
  // Block 2 (3..6) lies inside block 1 (0..9). FlattenAll nests them and cuts 2 into 1 as a hole,
  // at 30..60 inside 0..90 after scaling by 10. It then flattens, so both end at layer 1 and 2
  // keeps its four corners.
  TR2VPolyGroup root;
  root.Children.push_back(TracedBlock(2, 3, 3, 6, 6));
  root.Children.push_back(TracedBlock(1, 0, 0, 9, 9));
  testing::ScriptedRun ask;
  EXPECT_TRUE(FlattenAll(root, Inline(), ask));
  EXPECT_EQ(Shape(root), "0[1 2]");
  EXPECT_EQ(Layers(root), "0:0 1:1 2:1");
  const TRVPointArray expected = {{0, 0},   {90, 0},  {90, 90}, {0, 90},  {0, 30}, {30, 30},
                                  {30, 60}, {60, 60}, {60, 30}, {30, 30}, {0, 30}, {0, 0}};
  EXPECT_EQ(root.Children[0]->Polygon.PolyPts, expected);
  EXPECT_EQ(root.Children[1]->Polygon.PolyPts.size(), 4u);
}

TEST(DeleteSmallPolygons, RemovesSmallGroupsWithTheirSubtrees) {
  TR2VPolyGroup root;  // no points and a zero box: never deleted itself
  auto big = core::NewPolyGroup(0, 0, 1);
  big->Polygon = VectorSquare(1, 0, 0, 51, 10);
  auto small = core::NewPolyGroup(0, 0, 2);
  small->Polygon = VectorSquare(2, 100, -50, 50, 0);  // |50| x |50|: deleted, bounds included
  small->Children.push_back(core::NewPolyGroup(0, 0, 3));
  small->Children.back()->Polygon = VectorSquare(3, 0, 0, 500, 500);
  big->Children.push_back(std::move(small));
  auto emptied = core::NewPolyGroup(0, 0, 4);  // own polyline empty: its child is still tested
  emptied->Children.push_back(core::NewPolyGroup(0, 0, 5));
  emptied->Children.back()->Polygon = VectorSquare(5, 0, 0, 10, 10);
  root.Children.push_back(std::move(big));
  root.Children.push_back(std::move(emptied));
  QuillSettings s;
  s.VectorResolution = 10;
  // With size 5 and resolution 10, group 1 (51 by 10) is kept. Group 2 (50 by 50) and its large
  // child are deleted, and so is group 5 (10 by 10).
  DeleteSmallPolygons(root, 5, s);
  // Each deleted group still holds its slot, but as Color 0 with no children; group 4, whose own
  // polyline is empty, stays.
  EXPECT_EQ(Shape(root), "0[1[0] 4[0]]");
  EXPECT_FALSE(root.Children[0]->Polygon.PolyPts.empty());
  EXPECT_TRUE(root.Children[0]->Children[0]->Children.empty());
}

TEST(ScalePolyGroup, RoundsHalvesToEven) {
  TR2VPolyGroup root;
  auto g = core::NewPolyGroup(0, 0, 1);
  g->Polygon = VectorSquare(1, 10, 14, 30, 18);
  g->Polygon.PxlLeft = 6;
  g->Polygon.PxlBottom = -10;
  g->Polygon.PxlArea = 99.0;
  g->Polygon.EdgeChain = {{10, 10}};
  g->Polygon.BezierPts = {{2, 6}};
  auto curveOnly = core::NewPolyGroup(0, 0, 2);
  curveOnly->Polygon.BezierPts = {{10, 10}};
  curveOnly->Polygon.VecRight = 10;
  g->Children.push_back(std::move(curveOnly));
  root.Children.push_back(std::move(g));
  // Factor 0.25 with halves rounded to even: the polyline, both boxes and the bezier points scale,
  // but PxlArea and the edge chain do not. The child has only bezier points, so they scale while
  // its boxes stay.
  ScalePolyGroup(root, 0.25);
  const auto& p = root.Children[0]->Polygon;
  EXPECT_EQ(p.PolyPts,
            (TRVPointArray{{2, 4}, {8, 4}, {8, 4}, {2, 4}}));  // 2.5 -> 2, 3.5 -> 4, 7.5 -> 8, 4.5 -> 4
  EXPECT_EQ((TRect{p.VecLeft, p.VecTop, p.VecRight, p.VecBottom}), (TRect{2, 4, 8, 4}));
  EXPECT_EQ(p.PxlLeft, 2);     // 1.5 -> 2
  EXPECT_EQ(p.PxlBottom, -2);  // -2.5 -> -2
  EXPECT_EQ(p.PxlArea, 99.0);
  EXPECT_EQ(p.EdgeChain, (TRVPointChain{{10, 10}}));
  EXPECT_EQ(p.BezierPts, (TRVPointArray{{0, 2}}));  // 0.5 -> 0, 1.5 -> 2
  const auto& c = root.Children[0]->Children[0]->Polygon;
  EXPECT_EQ(c.BezierPts, (TRVPointArray{{2, 2}}));
  EXPECT_EQ(c.VecRight, 10) << "no polyline: the boxes stay";

  TR2VPolyGroup empty;
  empty.Polygon.BezierPts = {{10, 10}};
  // A group with no polyline and no children keeps even its bezier points.
  ScalePolyGroup(empty, 2.0);
  EXPECT_EQ(empty.Polygon.BezierPts[0].X, 10) << "an empty group is left alone";
}

}  // namespace
}  // namespace quill::vectorize
