// The view painter: display modes for trees and single polygons, segment colours, marks, labels,
// the sequence counter, Xor highlights and the working-image overlay.
#include "render/view_painter.h"

#include <gtest/gtest.h>

#include "render/screen_points.h"
#include "render_test_util.h"

namespace quill::render {
namespace {

using core::TRVPoint;
using testing::CountColor;
using testing::MakePicture;
using testing::RecordingCanvas;
using testing::TextCall;

constexpr int32_t kColorC = 0x336699;

core::PolyGroupPtr MakeGroup(int32_t layer, int32_t color, std::vector<TRVPoint> points) {
  auto group = core::NewPolyGroup(0, 0, color);
  group->Layer = layer;
  group->Polygon.PolyPts = std::move(points);
  return group;
}

// The parent owns the child. The returned pointer is to the group itself, so later push_backs onto
// the same list do not invalidate it.
core::TR2VPolyGroup* AddChild(core::TR2VPolyGroup& parent, core::PolyGroupPtr child) {
  parent.Children.push_back(std::move(child));
  return parent.Children.back().get();
}

// Four unclosed corners, going top-left, top-right, bottom-right and bottom-left, with y growing
// downwards.
std::vector<TRVPoint> Square(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

class ViewPainterTest : public ::testing::Test {
 protected:
  // settings and state are declared before painter, so they exist when it takes them. The layer
  // colours are filled in afterwards, so the tests expect the painter to read them at paint time.
  ViewPainterTest() : painter(settings, state) {
    for (int i = 0; i < core::kLayerColorCount; ++i) {
      // Layer i gets channel values 20i + 1, 7i + 2 and 200 - 5i, for example 21, 9 and 195 for
      // layer 1, so the ten colours all differ.
      settings.LayerColors[static_cast<size_t>(i)] =
          raster::ColorValue(static_cast<uint8_t>(20 * i + 1), static_cast<uint8_t>(7 * i + 2),
                             static_cast<uint8_t>(200 - 5 * i));
    }
  }
  int32_t LayerColor(int i) const { return settings.LayerColors[static_cast<size_t>(i)]; }

  core::QuillSettings settings;
  ViewDisplayState state;
  ViewPainter painter;
  raster::Bitmap picture = MakePicture(40, 40);
};

// At scale 0.5, (1, 3) gives (0.5, 1.5), which rounds to (0, 2). Likewise (5, 7) gives (2, 4),
// (-1, -3) gives (0, -2) and (3, 9) gives (2, 4). The first point is appended to close the list,
// and the old contents of out are replaced. Empty input yields an empty list with no closing
// point.
TEST(ScreenPoints, ScaleRoundHalvesToEvenAndCloseTheList) {
  core::TRVPointArray out = {{99, 99}};
  BuildScreenPoints({{1, 3}, {5, 7}, {-1, -3}, {3, 9}}, 0.5, out);
  EXPECT_EQ(out, (core::TRVPointArray{{0, 2}, {2, 4}, {0, -2}, {2, 4}, {0, 2}}));
  BuildScreenPoints({}, 0.5, out);
  EXPECT_TRUE(out.empty());
}

// mode is the display-mode number, and inside and edge are the expected colours of the interior
// and of the left and right edges. By the table, 0 fills and outlines in the group colour, 1 and 5
// draw a grey outline only, and 2 fills with a grey outline. Mode 3 paints layer 1 black, 4 uses
// the layer colour and 6 draws nothing.
struct GroupModeCase {
  int mode;
  int32_t inside;
  int32_t edge;
};

class GroupModes : public ViewPainterTest, public ::testing::WithParamInterface<GroupModeCase> {};

// The default-built root is not counted, so only the child advances PolygonSeqCounter to 1.
TEST_P(GroupModes, FillAndOutlineFollowTheDisplayMode) {
  const auto& c = GetParam();
  settings.gDispMode = static_cast<core::TDisplayMode>(static_cast<uint8_t>(c.mode));
  core::TR2VPolyGroup root;
  AddChild(root, MakeGroup(1, kColorC, Square(4, 4, 20, 20)));
  BitmapCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, &root);
  const int32_t inside = c.inside == -1 ? LayerColor(1) : c.inside;
  const int32_t edge = c.edge == -1 ? LayerColor(1) : c.edge;
  EXPECT_EQ(picture.PixelColor(12, 12), inside);
  EXPECT_EQ(picture.PixelColor(4, 12), edge);
  EXPECT_EQ(picture.PixelColor(20, 12), edge);
  EXPECT_EQ(picture.PixelColor(30, 30), kWhite);
  EXPECT_EQ(state.PolygonSeqCounter, 1);
}

// -1 stands for LayerColors[1].
INSTANTIATE_TEST_SUITE_P(Modes, GroupModes,
                         ::testing::Values(GroupModeCase{0, kColorC, kColorC},
                                           GroupModeCase{1, kWhite, kOutlineGrey},
                                           GroupModeCase{2, kColorC, kOutlineGrey},
                                           GroupModeCase{3, kBlack, kBlack}, GroupModeCase{4, -1, -1},
                                           GroupModeCase{5, kWhite, kOutlineGrey},
                                           GroupModeCase{6, kWhite, kWhite}));

// The empty child draws no polygon, gets no label and is not counted, while its layer-2 child is
// labelled 1 at its first point (2, 2). The null child is skipped, and the last sibling becomes 2.
TEST_F(ViewPainterTest, EmptyPolygonsAreSkippedButTheirChildrenPainted) {
  state.ShowPolySeq = true;
  state.ShowFirstPoint = true;
  core::TR2VPolyGroup root;
  auto* emptyChild = AddChild(root, MakeGroup(1, kColorC, {}));
  root.Children.push_back(nullptr);
  AddChild(*emptyChild, MakeGroup(2, 0x00AA00, Square(2, 2, 10, 10)));
  AddChild(root, MakeGroup(1, 0x0000AA, Square(20, 20, 30, 30)));
  auto wide = MakePicture(100, 40);
  RecordingCanvas canvas(wide);
  painter.DrawPolyGroup(canvas, &root);
  EXPECT_EQ(wide.PixelColor(6, 6), 0x00AA00);
  EXPECT_EQ(wide.PixelColor(25, 25), 0x0000AA);
  EXPECT_EQ(state.PolygonSeqCounter, 2);
  EXPECT_EQ(canvas.texts,
            (std::vector<TextCall>{{2, 2, "1(L2) ", MarkerColor}, {20, 20, "2(L1) ", MarkerColor}}));
  EXPECT_EQ(canvas.polygons.size(), 2u);
}

// Labels are numbered depth first: the parent is 1, its child 2, then the sibling 3. With
// ScreenPerVector 1.0 the start coordinates read as given. The sibling's first x of 45 is past 100
// - 60 = 40, so its label is drawn at 45 - 60 = -15.
TEST_F(ViewPainterTest, SequenceLabelsNumberGroupsInPaintingOrder) {
  state.ShowPolySeq = true;
  state.ShowStartXY = true;
  state.PolygonSeqCounter = 0;
  core::TR2VPolyGroup root;
  auto* first = AddChild(root, MakeGroup(1, kColorC, Square(2, 2, 30, 30)));
  AddChild(*first, MakeGroup(2, 0x00AA00, Square(5, 6, 12, 12)));
  AddChild(root, MakeGroup(1, 0x0000AA, Square(45, 3, 52, 9)));
  auto wide = MakePicture(100, 40);
  RecordingCanvas canvas(wide);
  painter.ScreenPerVector = 1.0;
  painter.DrawPolyGroup(canvas, &root);
  EXPECT_EQ(canvas.texts, (std::vector<TextCall>{{2, 2, "1(L1) sxy(2,2)", MarkerColor},
                                                 {5, 6, "2(L2) sxy(5,6)", MarkerColor},
                                                 {45 - 60, 3, "3(L1) sxy(45,3)", MarkerColor}}));
  EXPECT_GT(CountColor(wide, MarkerColor), 0);

  // Without either label flag nothing is written, but groups are still counted.
  state.ShowPolySeq = false;
  state.ShowStartXY = false;
  RecordingCanvas quiet(wide);
  painter.DrawPolyGroup(quiet, &root);
  EXPECT_TRUE(quiet.texts.empty());
  // DrawPolyGroup does not reset the counter, which goes on from 3 to 6.
  EXPECT_EQ(state.PolygonSeqCounter, 6);
}

// On a 100-pixel-wide picture a label moves 60 pixels left once its x passes 40: 40 stays, 41 goes
// to -19, 99 to 39 and 0 stays. The text still shows the unmoved coordinates.
TEST_F(ViewPainterTest, LabelsNearTheRightEdgeMoveSixtyPixelsLeft) {
  state.ShowStartXY = true;
  auto wide = MakePicture(100, 20);
  struct Case {
    int32_t fx;
    int32_t labelX;
  };
  for (const Case& c : {Case{40, 40}, Case{41, -19}, Case{99, 39}, Case{0, 0}}) {
    core::TR2VPolygonRec polygon;
    polygon.PolyPts = {{c.fx, 7}, {c.fx + 5, 7}, {c.fx, 12}};
    RecordingCanvas canvas(wide);
    painter.DrawPolygon(canvas, polygon, PenMode::Copy, false, kBlue);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0], (TextCall{c.labelX, 7, "sxy(" + std::to_string(c.fx) + ",7)", MarkerColor}));
  }
  EXPECT_EQ(state.PolygonSeqCounter, 0);  // a single polygon is never counted
}

// The cross has arms of three pixels in each of the four directions, 12 marker pixels in all. Its
// centre, at the first point, keeps the polygon's colour, and the pixels just past an arm keep the
// fill.
TEST_F(ViewPainterTest, FirstPointCrossMarkHasThePolygonColourAtItsCentre) {
  state.ShowFirstPoint = true;
  core::TR2VPolyGroup root;
  AddChild(root, MakeGroup(1, kColorC, Square(10, 10, 30, 30)));
  BitmapCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, &root);
  for (int d = -3; d <= 3; ++d) {
    if (d == 0) continue;
    EXPECT_EQ(picture.PixelColor(10 + d, 10), MarkerColor) << d;
    EXPECT_EQ(picture.PixelColor(10, 10 + d), MarkerColor) << d;
  }
  EXPECT_EQ(picture.PixelColor(10, 10), kColorC);
  EXPECT_EQ(picture.PixelColor(14, 10), kColorC);
  EXPECT_EQ(picture.PixelColor(11, 11), kColorC);
  EXPECT_EQ(CountColor(picture, MarkerColor), 12);
}

// In mode 3 even layers paint lime and odd layers black, so nested squares on layers 0 to 3
// alternate. (35, 35) sees layer 0, (4, 15) layer 1, (8, 15) layer 2 and (15, 15) layer 3.
TEST_F(ViewPainterTest, GerberAlternatesBlackAndLimeByLayer) {
  settings.gDispMode = static_cast<core::TDisplayMode>(3);
  auto root = MakeGroup(0, kColorC, Square(0, 0, 40, 40));
  auto* island = AddChild(*root, MakeGroup(1, kColorC, Square(2, 2, 30, 30)));
  auto* hole = AddChild(*island, MakeGroup(2, kColorC, Square(6, 6, 26, 26)));
  AddChild(*hole, MakeGroup(3, kColorC, Square(10, 10, 22, 22)));
  BitmapCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, root.get());
  EXPECT_EQ(picture.PixelColor(35, 35), kLime);
  EXPECT_EQ(picture.PixelColor(4, 15), kBlack);
  EXPECT_EQ(picture.PixelColor(8, 15), kLime);
  EXPECT_EQ(picture.PixelColor(15, 15), kBlack);
}

// Layers map to their remainder in 0 to 9, with negatives wrapped upwards: 13 and -7 both use
// colour 3, 10 uses 0 and -1 uses 9.
TEST_F(ViewPainterTest, LayerColoursWrapAtTen) {
  settings.gDispMode = static_cast<core::TDisplayMode>(4);
  core::TR2VPolyGroup root;
  AddChild(root, MakeGroup(3, kColorC, Square(1, 1, 10, 10)));
  AddChild(root, MakeGroup(13, kColorC, Square(12, 1, 22, 10)));
  AddChild(root, MakeGroup(-7, kColorC, Square(24, 1, 34, 10)));
  AddChild(root, MakeGroup(10, kColorC, Square(1, 20, 10, 30)));
  BitmapCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, &root);
  EXPECT_EQ(picture.PixelColor(5, 5), LayerColor(3));
  EXPECT_EQ(picture.PixelColor(17, 5), LayerColor(3));
  EXPECT_EQ(picture.PixelColor(29, 5), LayerColor(3));
  EXPECT_EQ(picture.PixelColor(5, 25), LayerColor(0));
  EXPECT_EQ(painter.LayerColor(-1), LayerColor(9));
}

// Twelve points give twelve segments, the last closing back to point 0. Segment i is coloured
// LayerColors[i % 10], so segments 10, 11 and 12 reuse colours 0, 1 and 2.
TEST_F(ViewPainterTest, SegmentsShowTheirPositionInTheLayerColours) {
  settings.gDispMode = static_cast<core::TDisplayMode>(1);
  state.ShowLineSegment = true;
  const std::vector<TRVPoint> ring = {{2, 2},   {6, 2},   {10, 2}, {14, 2}, {14, 6}, {14, 10},
                                      {14, 14}, {10, 14}, {6, 14}, {2, 14}, {2, 10}, {2, 6}};
  core::TR2VPolyGroup root;
  AddChild(root, MakeGroup(1, kColorC, ring));
  BitmapCanvas canvas(picture);
  canvas.SetPenWidth(3);
  painter.DrawPolyGroup(canvas, &root);
  // Segment i runs from point i - 1 to point i and starts on point i - 1's pixel.
  for (size_t i = 1; i <= ring.size(); ++i) {
    const TRVPoint start = ring[i - 1];
    // Point 0 is also where the closing segment ends, yet it must show segment 1's colour, so a
    // segment's end never overwrites the next segment's start.
    EXPECT_EQ(picture.PixelColor(start.X, start.Y), LayerColor(static_cast<int>(i % 10))) << "segment " << i;
  }
  EXPECT_EQ(picture.PixelColor(8, 8), kWhite);  // nothing filled
  EXPECT_EQ(picture.PixelColor(4, 3), kWhite);  // lines one pixel wide
  EXPECT_EQ(canvas.PenWidth(), 3);              // and the pen restored
}

// With a fill, the segments are drawn over the outline. For Square the top edge is segment 1, the
// right edge 2, the bottom 3 and the closing left edge 4, while the interior keeps the group
// colour.
TEST_F(ViewPainterTest, SegmentsAreAddedAfterTheFillInFilledModes) {
  settings.gDispMode = static_cast<core::TDisplayMode>(2);
  state.ShowLineSegment = true;
  core::TR2VPolyGroup root;
  AddChild(root, MakeGroup(1, kColorC, Square(4, 4, 20, 20)));
  BitmapCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, &root);
  EXPECT_EQ(picture.PixelColor(12, 12), kColorC);
  EXPECT_EQ(picture.PixelColor(10, 4), LayerColor(1));
  EXPECT_EQ(picture.PixelColor(20, 10), LayerColor(2));
  EXPECT_EQ(picture.PixelColor(10, 20), LayerColor(3));
  EXPECT_EQ(picture.PixelColor(4, 10), LayerColor(4));
}

// Mode 5 at half scale, so the outline's vector corners 8 and 40 land on screen at 4 and 20.
class BezierModeTest : public ViewPainterTest {
 protected:
  BezierModeTest() {
    settings.gDispMode = static_cast<core::TDisplayMode>(5);
    painter.ScreenPerVector = 0.5;
  }
  core::PolyGroupPtr Outline() const {
    auto group = MakeGroup(1, kColorC, Square(8, 8, 40, 8 + 32));
    return group;
  }
};

// With no BezierPts the outline is drawn as a closed grey polyline. Its 17-pixel-wide border from
// 4 to 20 has 4 x 16 = 64 pixels.
TEST_F(BezierModeTest, FourPointOutlineWithoutCurvesShowsItsPolyline) {
  core::TR2VPolyGroup root;
  AddChild(root, Outline());
  RecordingCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, &root);
  EXPECT_TRUE(canvas.beziers.empty());
  auto expected = MakePicture(40, 40);
  BitmapCanvas reference(expected);
  reference.SetPenColor(kOutlineGrey);
  const std::vector<TRVPoint> closed = {{4, 4}, {20, 4}, {20, 20}, {4, 20}, {4, 4}};
  reference.Polyline(closed);
  EXPECT_TRUE(picture == expected);
  EXPECT_EQ(CountColor(picture, kOutlineGrey), 64);
}

TEST_F(BezierModeTest, FittedCurvesAreScaledAndDrawnAsBeziers) {
  core::TR2VPolyGroup root;
  auto* group = AddChild(root, Outline());
  // Seven points are a start point plus two three-point cubic segments, ending back at (8, 8).
  group->Polygon.BezierPts = {{8, 8}, {8, 30}, {30, 40}, {40, 40}, {50, 40}, {40, 8}, {8, 8}};
  RecordingCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, &root);
  // Halving with the same rounding: (8, 30) gives (4, 15), (30, 40) gives (15, 20) and (50, 40)
  // gives (25, 20). No closing point is added.
  const std::vector<TRVPoint> scaled = {{4, 4}, {4, 15}, {15, 20}, {20, 20}, {25, 20}, {20, 4}, {4, 4}};
  ASSERT_EQ(canvas.beziers.size(), 1u);
  EXPECT_EQ(canvas.beziers[0], scaled);
  auto expected = MakePicture(40, 40);
  BitmapCanvas reference(expected);
  reference.SetPenColor(kOutlineGrey);
  reference.PolyBezier(scaled);
  EXPECT_TRUE(picture == expected);
  EXPECT_EQ(picture.PixelColor(4, 20), kWhite);  // the polyline's corner is not drawn

  // A malformed curve list falls back to the polyline.
  group->Polygon.BezierPts.pop_back();
  // Six points cannot split into a start point plus whole three-point segments, so the polyline is
  // drawn, corner (4, 20) included.
  auto second = MakePicture(40, 40);
  RecordingCanvas secondCanvas(second);
  painter.DrawPolyGroup(secondCanvas, &root);
  EXPECT_TRUE(secondCanvas.beziers.empty());
  EXPECT_EQ(second.PixelColor(4, 20), kOutlineGrey);

  // With segments on, only the segments are drawn.
  state.ShowLineSegment = true;
  group->Polygon.BezierPts.push_back({8, 8});
  auto third = MakePicture(40, 40);
  RecordingCanvas thirdCanvas(third);
  painter.DrawPolyGroup(thirdCanvas, &root);
  EXPECT_TRUE(thirdCanvas.beziers.empty());
  EXPECT_EQ(third.PixelColor(10, 4), LayerColor(1));
  EXPECT_EQ(CountColor(third, kOutlineGrey), 0);
}

// The polygon's own colour is kColorC, but kBlue is passed. The table shows the passed colour is
// used in modes 0, 1, 2 and 4, while mode 3 paints lime and mode 5 keeps a grey outline. In mode 1
// the segments argument alone turns on segment colours.
struct PolygonModeCase {
  int mode;
  bool segmentsArgument;
  int32_t inside;
  int32_t edge;  // -2: LayerColors[4], the left edge's segment colour
};

class SinglePolygonModes : public ViewPainterTest, public ::testing::WithParamInterface<PolygonModeCase> {};

TEST_P(SinglePolygonModes, UseTheGivenColourAndPen) {
  const auto& c = GetParam();
  settings.gDispMode = static_cast<core::TDisplayMode>(static_cast<uint8_t>(c.mode));
  core::TR2VPolygonRec polygon;
  polygon.Color = kColorC;
  polygon.PolyPts = Square(4, 4, 20, 20);
  BitmapCanvas canvas(picture);
  painter.DrawPolygon(canvas, polygon, PenMode::Copy, c.segmentsArgument, kBlue);
  EXPECT_EQ(picture.PixelColor(12, 12), c.inside);
  EXPECT_EQ(picture.PixelColor(4, 12), c.edge == -2 ? LayerColor(4) : c.edge);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SinglePolygonModes,
    ::testing::Values(PolygonModeCase{0, false, kBlue, kBlue}, PolygonModeCase{1, false, kWhite, kBlue},
                      PolygonModeCase{1, true, kWhite, -2}, PolygonModeCase{2, false, kBlue, kOutlineGrey},
                      PolygonModeCase{3, false, kLime, kLime}, PolygonModeCase{4, false, kBlue, kBlue},
                      PolygonModeCase{5, false, kWhite, kOutlineGrey},
                      PolygonModeCase{5, true, kWhite, kOutlineGrey}));

// With one point nothing is drawn, not even the first-point cross.
TEST_F(ViewPainterTest, SinglePolygonNeedsTwoPoints) {
  state.ShowFirstPoint = true;
  core::TR2VPolygonRec polygon;
  polygon.PolyPts = {{5, 5}};
  BitmapCanvas canvas(picture);
  painter.DrawPolygon(canvas, polygon, PenMode::Copy, false, kBlue);
  EXPECT_EQ(CountColor(picture, kWhite), 40 * 40);
}

// For modes 0 to 5, with and without segments, drawing the picked polygon twice in Xor with its
// cross and start label must restore every pixel. The first call must change something, so the
// test cannot pass by drawing nothing.
TEST_F(ViewPainterTest, XorHighlightTwiceLeavesTheViewAsItWas) {
  state.ShowFirstPoint = true;
  state.ShowStartXY = true;
  core::TR2VPolyGroup root;
  AddChild(root, MakeGroup(1, kColorC, Square(2, 2, 36, 36)));
  core::TR2VPolygonRec picked;
  picked.Color = kColorC;
  picked.PolyPts = {{6, 8}, {30, 5}, {25, 30}, {12, 26}};
  for (int mode = 0; mode <= 5; ++mode) {
    for (bool segments : {false, true}) {
      settings.gDispMode = static_cast<core::TDisplayMode>(static_cast<uint8_t>(mode));
      state.ShowLineSegment = segments;
      auto view = MakePicture(40, 40);
      BitmapCanvas canvas(view);
      painter.DrawPolyGroup(canvas, &root);
      const raster::Bitmap before = view;
      painter.DrawPolygon(canvas, picked, PenMode::Xor, segments, kYellow);
      EXPECT_FALSE(view == before) << "mode " << mode;
      EXPECT_EQ(canvas.GetPenMode(), PenMode::Xor);
      painter.DrawPolygon(canvas, picked, PenMode::Xor, segments, kYellow);
      EXPECT_TRUE(view == before) << "mode " << mode << " segments " << segments;
      // The next repaint of the tree goes back to copy mode.
      painter.DrawPolyGroup(canvas, &root);
      EXPECT_EQ(canvas.GetPenMode(), PenMode::Copy);
      EXPECT_TRUE(view == before);
    }
  }
}

// The 30 by 30 working image is not scaled onto the 40 by 40 picture, so only picture pixels
// inside it can change.
TEST_F(ViewPainterTest, OverlayShowsTheWorkingImageWhereThePictureIsWhite) {
  state.XorPaintSourceBmp = true;
  settings.gDispMode = core::TDisplayMode::Polyline;  // hollow outlines on the white picture
  core::TR2VPolyGroup root;
  AddChild(root, MakeGroup(1, kColorC, Square(2, 2, 12, 36)));
  AddChild(root, MakeGroup(2, kColorC, Square(16, 2, 26, 36)));
  raster::Bitmap working(30, 30, raster::PixelFormat::Bit32);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 30; ++x)
      working.SetPixelColor(x, y, (x * 0x090503 + y * 0x030907 + 0x405060) & 0xFFFFFF);
  }
  BitmapCanvas canvas(picture);
  painter.DrawPolyGroup(canvas, &root);
  const raster::Bitmap painted = picture;
  EXPECT_TRUE(painter.OverlayWorkingImage(canvas, working, &root));
  int32_t shown = 0;
  int32_t kept = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const int32_t view = painted.PixelColor(x, y);
      // Unscaled: the part of the view beyond the working image keeps its picture.
      const bool through = x < 30 && y < 30 && view == kWhite;
      ASSERT_EQ(picture.PixelColor(x, y), through ? working.PixelColor(x, y) : view) << x << "," << y;
      (through ? shown : kept) += 1;
    }
  }
  // Most of the picture shows the image; the outlines (and the part beyond it) stay as painted.
  EXPECT_GT(shown, 600);
  // (7, 10) is inside the first hollow square and shows the image; (2, 10) is its left outline and
  // keeps the paint.
  EXPECT_EQ(picture.PixelColor(7, 10), working.PixelColor(7, 10));
  EXPECT_EQ(picture.PixelColor(2, 10), painted.PixelColor(2, 10));
  EXPECT_NE(painted.PixelColor(2, 10), kWhite);
  EXPECT_GT(kept, 0);

  // Off, or nothing painted: no overlay.
  const raster::Bitmap after = picture;
  core::TR2VPolyGroup emptyRoot;
  AddChild(emptyRoot, MakeGroup(1, kColorC, {}));
  // A tree whose only polygon is empty and the single-polygon overload given an empty polygon both
  // refuse to overlay.
  EXPECT_FALSE(painter.OverlayWorkingImage(canvas, working, &emptyRoot));
  EXPECT_FALSE(painter.OverlayWorkingImage(canvas, working, core::TR2VPolygonRec{}));
  state.XorPaintSourceBmp = false;
  // With XorPaintSourceBmp off, the overlay is refused even for a painted tree, and none of the
  // refused calls touch the picture.
  EXPECT_FALSE(painter.OverlayWorkingImage(canvas, working, &root));
  EXPECT_TRUE(picture == after);
}

// The sequence label ends in a space so a start-XY label can follow it, as in 1(L1) sxy(2,2).
TEST_F(ViewPainterTest, LabelTextsAreFormattedAsDescribed) {
  EXPECT_EQ(ViewPainter::SequenceLabel(12, 3), "12(L3) ");
  EXPECT_EQ(ViewPainter::StartXYLabel(-4, 250), "sxy(-4,250)");
}

}  // namespace
}  // namespace quill::render
