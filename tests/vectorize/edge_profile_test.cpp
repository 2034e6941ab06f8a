// The Edge outline profile through the pipeline: outlines on the pixel edges, neighbours sharing
// their boundary point for point, regions nested by their holes, mean colours, specks merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "vector_editor_fixture.h"
#include "vectorize/edge_profile.h"
#include "vectorize/quill_editor.h"

namespace quill::vectorize {
namespace {

using core::TR2VPolyGroup;
using core::TRVPoint;
using testing::kBlack;
using testing::kWhite;
using testing::Picture;

struct Traced {
  core::TR2VPolyGroup root;
  VectorizeResult result;
};

Traced TraceEdge(const raster::Bitmap& picture, core::TImageType type, bool nest = true, bool specks = false,
                 int32_t speckWidth = 5) {
  core::QuillSettings s;
  ApplyImageTypePresets(s, type);
  s.ProfileMode = core::TProfileMode::Edge;
  s.LayerPoygons = nest;
  s.ConvertMode = core::TConvertMode::Accurate;
  s.blDelSmallPolygon = specks;
  s.DelPolygonPxlW = speckWidth;
  s.ApplyTransParentColor = false;
  Traced t;
  raster::Bitmap work;
  t.result = RunVectorize(picture, t.root, MakeVectorizeParams(s), {}, work, std::nullopt);
  return t;
}

std::vector<const TR2VPolyGroup*> Groups(const TR2VPolyGroup& root) {
  std::vector<const TR2VPolyGroup*> all;
  core::ForEachPreOrder(root, [&](const TR2VPolyGroup& g) {
    if (&g != &root) all.push_back(&g);
  });
  return all;
}

const TR2VPolyGroup* GroupOfColor(const TR2VPolyGroup& root, int32_t color) {
  for (const auto* g : Groups(root)) {
    if (g->Polygon.Color == color) return g;
  }
  return nullptr;
}

TEST(EdgeProfile, OutlinesLieOnThePixelEdges) {
  // A 4 x 3 block at (3, 2): its polyline is the block's corners in vector units, pixel centres
  // on whole pixels, so the corners sit half a pixel (5 units) outside the outer pixels' centres.
  const auto picture = Picture(10, 8, kWhite, {{3, 2, 6, 4, kBlack}});
  const Traced t = TraceEdge(picture, core::TImageType::CadGerber);
  ASSERT_TRUE(t.result.Ok()) << t.result.Error;
  const auto* block = GroupOfColor(t.root, kBlack);
  ASSERT_NE(block, nullptr);
  std::set<std::pair<int32_t, int32_t>> corners;
  for (const TRVPoint& p : block->Polygon.PolyPts)
    corners.insert({p.X, p.Y});
  const std::set<std::pair<int32_t, int32_t>> want = {{25, 15}, {65, 15}, {65, 45}, {25, 45}};
  EXPECT_EQ(corners, want);
  // The white ground is the frame: the whole picture, drawn first, the block over it.
  ASSERT_EQ(t.root.Children.size(), 1u);
  const auto& frame = t.root.Children[0]->Polygon;
  EXPECT_EQ(frame.Color, kWhite);
  EXPECT_EQ(frame.VecLeft, -5);
  EXPECT_EQ(frame.VecTop, -5);
  EXPECT_EQ(frame.VecRight, 95);
  EXPECT_EQ(frame.VecBottom, 75);
  ASSERT_EQ(t.root.Children[0]->Children.size(), 1u);
  EXPECT_EQ(t.root.Children[0]->Children[0].get(), block);
}

TEST(EdgeProfile, NeighboursShareTheirBoundaryPieceForPiece) {
  // Two colour regions side by side on white, touching along a wavy line: the Bezier pieces of
  // their common stretch are the same points, one outline walking them backwards.
  constexpr int32_t kRed = 0x0000FF;
  constexpr int32_t kBlue = 0xFF0000;
  raster::Bitmap picture = Picture(60, 50, kWhite);
  const auto split = [](int32_t y) { return 28 + static_cast<int32_t>(6.0 * std::sin(y / 5.0)); };
  for (int32_t y = 5; y < 45; ++y) {
    for (int32_t x = 5; x < 55; ++x)
      picture.SetPixelColor(x, y, x < split(y) ? kRed : kBlue);
  }
  for (const bool bezier : {false, true}) {
    const Traced t = TraceEdge(picture, core::TImageType::Photo);
    ASSERT_TRUE(t.result.Ok());
    const auto* red = GroupOfColor(t.root, kRed);
    const auto* blue = GroupOfColor(t.root, kBlue);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    // Pieces as (from, c1, c2, to); the blue outline's pieces reversed.
    using Key = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
    const auto pieces = [&](const core::TRVPointArray& pts, bool reverse) {
      std::vector<Key> out;
      if (!bezier) {
        for (size_t i = 0; i < pts.size(); ++i) {
          TRVPoint a = pts[i], b = pts[(i + 1) % pts.size()];
          if (reverse) std::swap(a, b);
          out.emplace_back(a.X, a.Y, a.X, a.Y, b.X, b.Y, b.X, b.Y);
        }
        return out;
      }
      for (size_t i = 0; i + 3 < pts.size(); i += 3) {
        TRVPoint p0 = pts[i], c1 = pts[i + 1], c2 = pts[i + 2], p3 = pts[i + 3];
        if (reverse) {
          std::swap(p0, p3);
          std::swap(c1, c2);
        }
        out.emplace_back(p0.X, p0.Y, c1.X, c1.Y, c2.X, c2.Y, p3.X, p3.Y);
      }
      return out;
    };
    const auto& redPts = bezier ? red->Polygon.BezierPts : red->Polygon.PolyPts;
    const auto& bluePts = bezier ? blue->Polygon.BezierPts : blue->Polygon.PolyPts;
    const auto redPieces = pieces(redPts, false);
    const std::set<Key> bluePieces = [&] {
      const auto v = pieces(bluePts, true);
      return std::set<Key>(v.begin(), v.end());
    }();
    // The shared pieces, chained, run from the top junction to the bottom one.
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> next;
    for (const Key& k : redPieces) {
      if (bluePieces.count(k)) next[{std::get<0>(k), std::get<1>(k)}] = {std::get<6>(k), std::get<7>(k)};
    }
    ASSERT_FALSE(next.empty()) << bezier;
    // Vector units of the corners where the boundary meets the white: (x - 0.5) * 10.
    const std::pair<int32_t, int32_t> top{split(5) * 10 - 5, 45};
    const std::pair<int32_t, int32_t> bottom{split(44) * 10 - 5, 445};
    // The red outline runs clockwise on screen: down its right side, from the top junction.
    std::pair<int32_t, int32_t> at = top;
    size_t steps = 0;
    while (at != bottom && next.count(at) && steps++ < next.size())
      at = next[at];
    EXPECT_EQ(at, bottom) << "bezier " << bezier;
  }
}

TEST(EdgeProfile, HolesAndIslandsNestAndColoursAreTheRegionsMeans) {
  // A black ring on white with a grey island in its hole; the island is two greys that the
  // working image makes one value, and it is filled with their mean.
  raster::Bitmap picture = Picture(40, 40, kWhite);
  int32_t sum = 0;
  int32_t count = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const int32_t d2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
      if (d2 >= 12 * 12 && d2 <= 16 * 16) picture.SetPixelColor(x, y, kBlack);
      if (d2 <= 4 * 4) {
        picture.SetPixelColor(x, y, x % 2 ? 0x646464 : 0x656565);
        sum += x % 2 ? 100 : 101;
        ++count;
      }
    }
  }
  const int32_t level = (2 * sum + count) / (2 * count);  // no tie: 49 pixels
  const int32_t mean = level * 0x010101;
  ASSERT_EQ(count % 2, 1);
  for (const bool nest : {true, false}) {
    const Traced t = TraceEdge(picture, core::TImageType::PenDrawing, nest);
    ASSERT_TRUE(t.result.Ok());
    const auto all = Groups(t.root);
    ASSERT_EQ(all.size(), 4u) << nest;
    if (nest) {
      EXPECT_EQ(t.result.Layers, 4);
      // frame, ring, hole, island: each the only child of the one before.
      const TR2VPolyGroup* g = &t.root;
      std::vector<int32_t> colors;
      while (g->Children.size() == 1) {
        g = g->Children[0].get();
        colors.push_back(g->Polygon.Color);
      }
      EXPECT_EQ(colors, (std::vector<int32_t>{kWhite, kBlack, kWhite, mean}));
    } else {
      // One list, every region after those whose outlines cover it.
      std::vector<int32_t> colors;
      for (const auto& c : t.root.Children)
        colors.push_back(c->Polygon.Color);
      EXPECT_EQ(colors, (std::vector<int32_t>{kWhite, kBlack, kWhite, mean}));
    }
  }
}

TEST(EdgeProfile, SpecksGoIntoTheNeighbourWithTheLongestBoundary) {
  // A 2 x 2 speck on the boundary between a large grey and a large black area, three of its
  // cracks against the grey: it becomes grey. A 3 x 3 block stays with width 2.
  raster::Bitmap picture =
      Picture(40, 20, 0x808080, {{20, 0, 39, 19, kBlack}, {18, 8, 19, 9, kWhite}, {5, 5, 7, 7, kWhite}});
  const Traced kept = TraceEdge(picture, core::TImageType::Photo, true, false);
  EXPECT_EQ(Groups(kept.root).size(), 4u);
  const Traced merged = TraceEdge(picture, core::TImageType::Photo, true, true, 2);
  const auto all = Groups(merged.root);
  ASSERT_EQ(all.size(), 3u);
  // The grey region took the speck's pixels into its mean colour.
  const auto* white = GroupOfColor(merged.root, kWhite);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->Polygon.PxlRight - white->Polygon.PxlLeft, 2);
  bool greyish = false;
  for (const auto* g : all) {
    const int32_t c = g->Polygon.Color;
    greyish = greyish || (c != kWhite && c != kBlack && (c & 0xFF) > 0x80);
  }
  EXPECT_TRUE(greyish);
}

TEST(EdgeProfile, RefitFromTheCrackOutlineKeepsTheCorners) {
  // A later refit starts again from the crack outline on its own.
  const auto picture = Picture(10, 8, kWhite, {{3, 2, 6, 4, kBlack}});
  Traced t = TraceEdge(picture, core::TImageType::CadGerber);
  auto* block = const_cast<TR2VPolyGroup*>(GroupOfColor(t.root, kBlack));
  ASSERT_NE(block, nullptr);
  const auto before = block->Polygon.PolyPts;
  core::TRVPointArray poly, bezier;
  FitEdgeOutline(block->Polygon.OuterChain, poly, bezier, MakeEdgeFitParams(core::QuillSettings{}));
  std::set<std::pair<int32_t, int32_t>> corners;
  for (const auto& p : poly)
    corners.insert({p.X, p.Y});
  const std::set<std::pair<int32_t, int32_t>> want = {{25, 15}, {65, 15}, {65, 45}, {25, 45}};
  EXPECT_EQ(corners, want);
  EXPECT_EQ(poly, before);
  EXPECT_EQ(poly.size(), 4u);
  EXPECT_EQ(bezier.size(), 13u);
}

}  // namespace
}  // namespace quill::vectorize
