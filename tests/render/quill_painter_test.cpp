// The vector painter: clearing, painting a tree at image scale, and the program-wide instance.
#include "render/quill_painter.h"

#include <gtest/gtest.h>

#include "render_test_util.h"

namespace quill::render {
namespace {

using core::TRVPoint;
using testing::CountColor;
using testing::MakePicture;
using testing::RecordingCanvas;

// Makes a group of the given colour through NewPolyGroup and moves the point list into its
// polygon; the caller attaches any children.
core::PolyGroupPtr MakeGroup(int32_t color, std::vector<TRVPoint> points) {
  auto group = core::NewPolyGroup(0, 0, color);
  group->Polygon.PolyPts = std::move(points);
  return group;
}

// Clearing 4 by 3 on a black 6 by 4 picture whitens exactly 12 pixels, columns 0 to 3 and rows 0
// to 2. The brush ends solid even though it was clear, and the pen takes the clear colour.
TEST(QuillPainter, ClearCanvasFillsTheGivenRectangleWithTheColour) {
  core::QuillSettings settings;
  TQuillPainter painter(settings);
  auto picture = MakePicture(6, 4, kBlack);
  BitmapCanvas canvas(picture);
  canvas.SetBrushStyle(BrushStyle::Clear);
  painter.ClearCanvas(canvas, 4, 3, kWhite);
  EXPECT_EQ(CountColor(picture, kWhite), 12);
  EXPECT_EQ(picture.PixelColor(4, 0), kBlack);
  EXPECT_EQ(picture.PixelColor(0, 3), kBlack);
  EXPECT_EQ(canvas.GetBrushStyle(), BrushStyle::Solid);
  EXPECT_EQ(canvas.PenColor(), kWhite);
}

// VectorResolution 10 divides each coordinate by ten, so (100, 50) becomes (10, 5). The polygon
// sent to the canvas repeats its first point, giving four points for a triangle.
TEST(QuillPainter, PaintsAtImageScaleFromVectorUnits) {
  core::QuillSettings settings;
  settings.VectorResolution = 10;
  TQuillPainter painter(settings);
  auto root = MakeGroup(0x123456, {{0, 0}, {100, 0}, {100, 50}});
  auto picture = MakePicture(14, 8);
  RecordingCanvas canvas(picture);
  painter.PaintPolyGroup(canvas, 1000, root.get(), 1000);  // width and height do not scale
  ASSERT_EQ(canvas.polygons.size(), 1u);
  EXPECT_EQ(canvas.polygons[0], (std::vector<TRVPoint>{{0, 0}, {10, 0}, {10, 5}, {0, 0}}));

  auto expected = MakePicture(14, 8);
  BitmapCanvas reference(expected);
  reference.SetPenColor(0x123456);
  reference.SetBrushColor(0x123456);
  const std::vector<TRVPoint> triangle = {{0, 0}, {10, 0}, {10, 5}};
  reference.Polygon(triangle);
  EXPECT_TRUE(picture == expected);
  EXPECT_EQ(picture.PixelColor(9, 3), 0x123456);
  EXPECT_EQ(picture.PixelColor(2, 4), kWhite);
  // The painter's point buffer is left empty after painting.
  EXPECT_TRUE(painter.Points().empty());
}

// Resolution 2 halves coordinates, so the root fills the 20 by 20 picture. The empty and null
// children give no polygon, but the empty child's own child is painted, hence three polygons. Each
// child's colour showing over the root means parents are drawn first.
TEST(QuillPainter, PaintsParentsBeforeChildrenAndSkipsEmptyPolygons) {
  core::QuillSettings settings;
  settings.VectorResolution = 2;
  TQuillPainter painter(settings);
  auto root = MakeGroup(0x0000AA, {{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  root->Children.push_back(MakeGroup(0x00AA00, {}));
  root->Children.push_back(nullptr);
  root->Children.front()->Children.push_back(MakeGroup(0xAA0000, {{4, 4}, {16, 4}, {16, 16}, {4, 16}}));
  root->Children.push_back(MakeGroup(0x00AAAA, {{24, 24}, {36, 24}, {36, 36}, {24, 36}}));
  auto picture = MakePicture(20, 20);
  RecordingCanvas canvas(picture);
  canvas.SetPenMode(PenMode::Xor);  // the painter works in copy mode whatever it finds
  painter.PaintPolyGroup(canvas, 20, root.get(), 20);
  EXPECT_EQ(canvas.GetPenMode(), PenMode::Copy);
  EXPECT_EQ(canvas.polygons.size(), 3u);
  EXPECT_EQ(picture.PixelColor(1, 1), 0x0000AA);
  EXPECT_EQ(picture.PixelColor(5, 5), 0xAA0000);
  EXPECT_EQ(picture.PixelColor(15, 15), 0x00AAAA);
  EXPECT_EQ(picture.PixelColor(10, 1), 0x0000AA);

  // A null root draws nothing.
  painter.PaintPolyGroup(canvas, 20, nullptr, 20);
  EXPECT_EQ(canvas.polygons.size(), 3u);
}

// The points stay as given, and the filled square from 1 to 4 covers 4 by 4 = 16 pixels, edges
// included.
TEST(QuillPainter, ResolutionBelowOneCountsAsOne) {
  core::QuillSettings settings;
  settings.VectorResolution = 0;
  TQuillPainter painter(settings);
  auto root = MakeGroup(kBlack, {{1, 1}, {4, 1}, {4, 4}, {1, 4}});
  auto picture = MakePicture(6, 6);
  RecordingCanvas canvas(picture);
  painter.PaintPolyGroup(canvas, 6, root.get(), 6);
  ASSERT_EQ(canvas.polygons.size(), 1u);
  EXPECT_EQ(canvas.polygons[0].front(), (TRVPoint{1, 1}));
  EXPECT_EQ(CountColor(picture, kBlack), 16);
}

// Acquire returns the same painter each time and counts its holders. Only the second Release
// destroys it, after which Get returns null.
TEST(QuillPainter, ProgramWideInstanceIsSharedUntilTheLastRelease) {
  core::QuillSettings settings;
  auto holder = MakeQuillPainterInstance(settings);
  TQuillPainter& first = holder.Acquire();
  TQuillPainter& second = holder.Acquire();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(holder.Count(), 2);
  holder.Release();
  EXPECT_NE(holder.Get(), nullptr);
  holder.Release();
  EXPECT_EQ(holder.Get(), nullptr);
}

}  // namespace
}  // namespace quill::render
