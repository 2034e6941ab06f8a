// The vectorize pipeline end to end: a picture in, a polygroup tree out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "raster/convert.h"
#include "raster/raster_actions.h"
#include "vector_editor_fixture.h"
#include "vectorize/quill_editor.h"
#include "vectorize/work_image.h"

namespace quill::vectorize {
namespace {

using ::testing::ElementsAre;
using testing::kBlack;
using testing::kWhite;
using ::testing::Pair;
using testing::Picture;
using testing::VectorEditorTest;

// A picture of runs of random colours, with a reserved byte that must not matter.
raster::Bitmap NoisyPicture(int32_t w, int32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  raster::Bitmap bmp(w, h, core::PixelFormat::Bit32);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bmp.ScanLine(y);
    uint32_t color = rng();
    for (int32_t x = 0; x < w; ++x) {
      if (rng() % 4 == 0) color = rng();
      row[4 * x] = static_cast<uint8_t>(color);
      row[4 * x + 1] = static_cast<uint8_t>(color >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(color >> 16);
      row[4 * x + 3] = static_cast<uint8_t>(rng());
    }
  }
  return bmp;
}

TEST(WorkImage, MappingEqualsDrawingOntoThePalette) {
  const raster::Bitmap img = NoisyPicture(97, 31, 1);
  raster::Bitmap fast(97, 31, core::PixelFormat::Bit8);
  raster::Bitmap plain(97, 31, core::PixelFormat::Bit8);
  MapOntoIndexed(fast, img);
  raster::DrawBitmap(plain, img, 0, 0);
  EXPECT_EQ(fast, plain);
  // Other source formats take the plain road.
  const raster::Bitmap img24 = raster::Converted(img, core::PixelFormat::Bit24);
  raster::Bitmap from24(97, 31, core::PixelFormat::Bit8);
  MapOntoIndexed(from24, img24);
  EXPECT_EQ(from24, plain);
}

TEST(WorkImage, PointActionByPaletteEqualsTheRoundTrip) {
  const raster::Bitmap img = NoisyPicture(64, 16, 2);
  core::QuillSettings settings;
  const std::pair<int, uint8_t> cases[] = {{6, 2}, {6, 4}, {6, 8}, {6, 12}, {6, 0}, {8, 5}, {11, 5}, {4, 5}};
  for (const auto& [action, level] : cases) {
    settings.Level = level;
    raster::Bitmap fast(64, 16, core::PixelFormat::Bit8);
    raster::DrawBitmap(fast, img, 0, 0);
    raster::Bitmap plain = fast;
    ASSERT_TRUE(ApplyPointActionByPalette(fast, action, settings).Ok());
    raster::ApplyRasterActionTo(plain, action, settings);
    EXPECT_EQ(fast, plain) << "action " << action << " level " << int(level);
  }
  raster::Bitmap notIndexed = img;
  EXPECT_EQ(ApplyPointActionByPalette(notIndexed, 6, settings).status, core::RunStatus::Failed);
  EXPECT_EQ(notIndexed, img);
}

// A white page with a black frame holding a white window holding a black dot: three nested
// regions below the page itself.
raster::Bitmap NestedPicture() {
  return Picture(60, 40, kWhite,
                 {{10, 5, 49, 34, kBlack}, {20, 12, 39, 27, kWhite}, {27, 17, 32, 22, kBlack}});
}

// The reports of the stages the status bar shows, as (stage, done) pairs.
std::vector<std::pair<core::Stage, int64_t>> StatusStages(const core::RecordingProgress& progress) {
  std::vector<std::pair<core::Stage, int64_t>> stages;
  for (const auto& r : progress.reports) {
    if (r.stage == core::Stage::Prepared || r.stage == core::Stage::Traced)
      stages.emplace_back(r.stage, r.done);
    if (r.stage == core::Stage::Finished) stages.emplace_back(r.stage, 0);
  }
  return stages;
}

TEST_F(VectorEditorTest, CadPictureIsLayeredColouredAndScaled) {
  ras.WorkBitmap() = NestedPicture();
  settings.Level = 7;
  editor.SetImageType(0);
  const core::QuillSettings before = settings;
  const auto result = editor.Vectorize();
  ASSERT_TRUE(result.Ok()) << result.Error;
  EXPECT_EQ(result.Polygons, 4);
  // page (layer 1) > frame (2) > window (3) > dot (4)
  EXPECT_EQ(result.Layers, 4);
  ASSERT_EQ(editor.Root.Children.size(), 1u);
  const auto* page = editor.Root.Children[0].get();
  EXPECT_EQ(page->Polygon.Color, kWhite);
  ASSERT_EQ(page->Children.size(), 1u);
  const auto* frame = page->Children[0].get();
  EXPECT_EQ(frame->Polygon.Color, kBlack);
  EXPECT_EQ(frame->Layer, 2);
  ASSERT_EQ(frame->Children.size(), 1u);
  const auto* window = frame->Children[0].get();
  EXPECT_EQ(window->Polygon.Color, kWhite);
  ASSERT_EQ(window->Children.size(), 1u);
  const auto* dot = window->Children[0].get();
  EXPECT_EQ(dot->Polygon.Color, kBlack);
  EXPECT_EQ(dot->Layer, 4);
  // Vector units: the dot's polyline comes from its outer chain (ProfileMode 1), one pixel around
  // it, times VectorResolution 10; the box is taken before the outline shift.
  EXPECT_EQ(
      (core::TRect{dot->Polygon.VecLeft, dot->Polygon.VecTop, dot->Polygon.VecRight, dot->Polygon.VecBottom}),
      (core::TRect{260, 160, 330, 230}));
  EXPECT_EQ(
      (core::TRect{dot->Polygon.PxlLeft, dot->Polygon.PxlTop, dot->Polygon.PxlRight, dot->Polygon.PxlBottom}),
      (core::TRect{27, 17, 32, 22}));
  // What the run decided comes back in the result; the caller's settings are not touched.
  EXPECT_EQ(settings, before);
  EXPECT_EQ(result.DisplayMode, core::TDisplayMode::RasterPolyline);
  EXPECT_EQ(result.Colors, ColorSource::Picture);
  EXPECT_DOUBLE_EQ(result.ScaleFactor, 1.0);
  EXPECT_DOUBLE_EQ(editor.ScaleFactor, 1.0);
  EXPECT_EQ(editor.WorkImage.Width(), 60);
  EXPECT_FALSE(editor.IsBusy());
  EXPECT_EQ(interaction.busyDepth, 0);
  const auto stats = editor.GetPolyGroupStats();
  EXPECT_EQ(stats.Layers, 4);
  EXPECT_EQ(stats.Polygons, 4);
}

// The box of the written outline (after the outline shift) of the first black group.
core::TRect ShiftedBoxOfBlack(const core::TR2VPolyGroup& root) {
  core::TRect box{0, 0, -1, -1};
  bool found = false;
  core::ForEachPreOrder(root, [&](const core::TR2VPolyGroup& g) {
    if (found || g.Polygon.Color != kBlack || g.Polygon.PolyPts.empty()) return;
    found = true;
    const auto& pts = g.Polygon.PolyPts;
    box = {pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
    for (const auto& p : pts) {
      box.Left = std::min(box.Left, p.X);
      box.Top = std::min(box.Top, p.Y);
      box.Right = std::max(box.Right, p.X);
      box.Bottom = std::max(box.Bottom, p.Y);
    }
  });
  return box;
}

TEST_F(VectorEditorTest, ThinLinesGrowByTheOutlineShiftAlongBothAxes) {
  // A one-pixel line 100 pixels long, upright and lying: its outline grows by the shift
  // distance d on each axis, so it is as long as the line (plus the ring of outer pixels and d)
  // and both lines come out the same up to the swapped axes.
  for (const uint8_t type : {uint8_t{0}, uint8_t{1}}) {
    editor.SetImageType(type);
    const double d = settings.InOutLineShiftPxl * settings.VectorResolution / 2.0;  // "Middle"
    ras.WorkBitmap() = Picture(40, 120, kWhite, {{20, 10, 20, 109, kBlack}});
    ASSERT_TRUE(editor.Vectorize().Ok());
    const core::TRect upright = ShiftedBoxOfBlack(editor.Root);
    ras.WorkBitmap() = Picture(120, 40, kWhite, {{10, 20, 109, 20, kBlack}});
    ASSERT_TRUE(editor.Vectorize().Ok());
    const core::TRect lying = ShiftedBoxOfBlack(editor.Root);
    const int32_t length = upright.Bottom - upright.Top;
    EXPECT_LE(length, (100 + 2) * settings.VectorResolution + d + 1) << int(type);
    EXPECT_GE(length, 100 * settings.VectorResolution) << int(type);
    EXPECT_NEAR(length, lying.Right - lying.Left, settings.VectorResolution) << int(type);
    EXPECT_NEAR(upright.Right - upright.Left, lying.Bottom - lying.Top, settings.VectorResolution)
        << int(type);
  }
}

TEST_F(VectorEditorTest, UnlayeredGroupsAreWrittenLargestFirst) {
  // A 1-px black line beside a grey field that starts lower, so the field's seed comes after the
  // line's. Unlayered outlines reach into their neighbours: drawn in seed order the field would
  // cover the line; largest first, the line lies on top.
  constexpr int32_t kGrey = 0xC8C8C8;
  ras.WorkBitmap() = Picture(60, 60, kWhite, {{0, 10, 29, 59, kGrey}, {30, 0, 30, 59, kBlack}});
  for (const uint8_t type : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
    editor.SetImageType(type);
    settings.ConvertMode = core::TConvertMode::Accurate;  // at the picture's own size
    ASSERT_FALSE(settings.LayerPoygons);
    ASSERT_TRUE(editor.Vectorize().Ok());
    const auto& list = editor.Root.Children;
    ASSERT_GE(list.size(), 3u) << int(type);
    for (size_t i = 1; i < list.size(); ++i)
      EXPECT_GE(list[i - 1]->Polygon.PxlArea, list[i]->Polygon.PxlArea) << int(type);
    EXPECT_EQ(list.back()->Polygon.StartX, 30) << int(type);
    EXPECT_EQ(list.back()->Polygon.StartY, 0) << int(type);
  }
  // With layering on the order is the nesting's, which keeps the seed order at each level.
  editor.SetImageType(0);
  ASSERT_TRUE(editor.Vectorize().Ok());
  const auto& list = editor.Root.Children;
  for (size_t i = 1; i < list.size(); ++i) {
    const auto& a = list[i - 1]->Polygon;
    const auto& b = list[i]->Polygon;
    EXPECT_TRUE(a.StartY < b.StartY || (a.StartY == b.StartY && a.StartX < b.StartX)) << i;
  }
}

TEST_F(VectorEditorTest, ProgressIsReportedOnlyWhenAsked) {
  ras.WorkBitmap() = NestedPicture();
  editor.SetImageType(0);
  ASSERT_TRUE(editor.Vectorize().Ok());
  EXPECT_THAT(StatusStages(progress),
              ElementsAre(Pair(core::Stage::Prepared, 20), Pair(core::Stage::Traced, 4),
                          Pair(core::Stage::Finished, 0)));
  progress.reports.clear();
  editor.PostProgress = false;
  ASSERT_TRUE(editor.Vectorize().Ok());
  EXPECT_TRUE(progress.reports.empty());
}

struct LevelCase {
  uint8_t type;
  uint8_t penStyle;
  uint8_t runLevel;
};

class PipelineLevel : public VectorEditorTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(PipelineLevel, RunsWithTheTypesLevelAndLeavesTheSettings) {
  const LevelCase& c = GetParam();
  ras.WorkBitmap() = NestedPicture();
  settings.ImageType = static_cast<core::TImageType>(c.type);
  settings.PenDrawingStyle = static_cast<core::TPenDrawingStyle>(c.penStyle);
  settings.Level = 5;
  const VectorizeParams params = MakeVectorizeParams(settings);
  EXPECT_EQ(params.Settings.Level, c.runLevel);
  EXPECT_EQ(params.Settings.pfQuillBmp, core::PixelFormat::Bit8);
  const core::QuillSettings before = settings;
  const auto result = editor.Vectorize();
  ASSERT_TRUE(result.Ok());
  EXPECT_EQ(settings, before);
  EXPECT_EQ(result.DisplayMode,
            c.type == 0 ? core::TDisplayMode::RasterPolyline : core::TDisplayMode::Raster);
}

INSTANTIATE_TEST_SUITE_P(Types, PipelineLevel,
                         ::testing::Values(LevelCase{0, 0, 2}, LevelCase{1, 0, 4}, LevelCase{1, 1, 8},
                                           LevelCase{2, 0, 12}, LevelCase{3, 0, 5}, LevelCase{9, 0, 5}));

// Every image type in both convert modes on a small picture with colour: the run ends, keeps its
// promises about the settings, and produces coloured polygons inside the picture.
struct TypeModeCase {
  uint8_t type;
  uint8_t mode;
};

class PipelineTypesAndModes : public VectorEditorTest, public ::testing::WithParamInterface<TypeModeCase> {};

TEST_P(PipelineTypesAndModes, ProducesPolygonsInsideThePicture) {
  const TypeModeCase& c = GetParam();
  ras.WorkBitmap() = Picture(
      120, 80, kWhite, {{10, 10, 59, 69, 0x0000FF}, {70, 20, 109, 59, 0x00FF00}, {25, 25, 44, 44, kBlack}});
  settings.Level = 6;
  editor.SnapshotSettings();
  editor.SetImageType(c.type);
  settings.ConvertMode = static_cast<core::TConvertMode>(c.mode);
  const core::QuillSettings before = settings;
  const auto result = editor.Vectorize();
  ASSERT_TRUE(result.Ok()) << result.Error;
  EXPECT_GE(result.Polygons, 2);
  EXPECT_EQ(settings, before);
  EXPECT_EQ(result.Colors, c.mode == 1 ? ColorSource::ScaledCopy : ColorSource::Picture);
  if (c.mode == 1) {
    EXPECT_NEAR(editor.WorkImage.Width() * editor.WorkImage.Height(), 160000, 1000);
  } else {
    EXPECT_EQ(editor.WorkImage.Width(), 120);
    EXPECT_DOUBLE_EQ(editor.ScaleFactor, 1.0);
  }
  // Scaled back to the picture's own size, in vector units; the outline shift may reach a little
  // beyond the box of the vertices.
  const int32_t res = settings.VectorResolution;
  int polygons = 0;
  core::ForEachPreOrder(editor.Root, [&](const core::TR2VPolyGroup& g) {
    if (g.Polygon.PolyPts.empty()) return;
    ++polygons;
    EXPECT_GE(g.Polygon.VecLeft, -2 * res);
    EXPECT_LE(g.Polygon.VecRight, 122 * res);
    EXPECT_LE(g.Polygon.VecBottom, 82 * res);
  });
  EXPECT_GE(polygons, 1);
  editor.RestoreSettings();
  EXPECT_EQ(settings.Level, 6);
}

INSTANTIATE_TEST_SUITE_P(All, PipelineTypesAndModes,
                         ::testing::Values(TypeModeCase{0, 0}, TypeModeCase{0, 1}, TypeModeCase{1, 0},
                                           TypeModeCase{1, 1}, TypeModeCase{2, 0}, TypeModeCase{2, 1},
                                           TypeModeCase{3, 0}, TypeModeCase{3, 1}));

TEST_F(VectorEditorTest, ScaleDownEnlargesASmallPictureAndScalesTheResultBack) {
  ras.WorkBitmap() = Picture(100, 100, kWhite, {{20, 20, 79, 79, kBlack}});
  editor.SetImageType(3);
  settings.ConvertMode = core::TConvertMode::ScaleDown;
  settings.blDelSmallPolygon = false;
  ASSERT_TRUE(editor.Vectorize().Ok());
  EXPECT_DOUBLE_EQ(editor.ScaleFactor, 4.0);
  EXPECT_EQ(editor.WorkImage.Width(), 400);
  EXPECT_EQ(editor.WorkImage.Height(), 400);
  // The square was traced at 80 .. 319 and is scaled back by 1/4: about 20 .. 80 pixels.
  bool found = false;
  core::ForEachPreOrder(editor.Root, [&](const core::TR2VPolyGroup& g) {
    if (g.Polygon.Color != kBlack || g.Polygon.PolyPts.empty()) return;
    found = true;
    EXPECT_NEAR(g.Polygon.PxlLeft, 20, 1);
    EXPECT_NEAR(g.Polygon.PxlRight, 80, 1);
    EXPECT_NEAR(g.Polygon.VecLeft, 200, 10);
    EXPECT_NEAR(g.Polygon.VecRight, 800, 10);
  });
  EXPECT_TRUE(found);
  // The root frames the picture itself, not the resampled copy the writers never see.
  EXPECT_EQ(editor.Root.Polygon.PxlRight, 99);
  EXPECT_EQ(editor.Root.Polygon.PxlBottom, 99);
}

TEST_F(VectorEditorTest, ScaleDownTracesA400SquarePictureAtItsOwnSize) {
  ras.WorkBitmap() = Picture(400, 400, kWhite, {{100, 100, 199, 199, kBlack}});
  settings.ImageType = core::TImageType::Photo;
  settings.ConvertMode = core::TConvertMode::ScaleDown;
  ASSERT_TRUE(editor.Vectorize().Ok());
  EXPECT_DOUBLE_EQ(editor.ScaleFactor, 1.0);
  EXPECT_EQ(editor.WorkImage.Width(), 400);
}

TEST_F(VectorEditorTest, EmptyPictureDoesNothing) {
  editor.SetEditAction(core::TEditAction::DeletePolygon);
  editor.Root.Children.push_back(core::NewPolyGroup(1, 1, 1));
  const auto result = editor.Vectorize();
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(result.Polygons, 0);
  EXPECT_EQ(editor.GetEditAction(), core::TEditAction::Free);
  EXPECT_EQ(editor.Root.Children.size(), 1u);
  EXPECT_TRUE(progress.reports.empty());
}

TEST_F(VectorEditorTest, OnePixelAndOneColourPictures) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{50, 30}}) {
    ras.WorkBitmap() = Picture(w, h, 0x336699);
    for (uint8_t type : {0, 3}) {
      editor.SetImageType(type);
      const auto result = editor.Vectorize();
      ASSERT_TRUE(result.Ok()) << result.Error;
      EXPECT_EQ(result.Polygons, 1) << w << " " << int(type);
    }
  }
}

TEST_F(VectorEditorTest, CheckerboardPictureFinishes) {
  raster::Bitmap board(200, 200, core::PixelFormat::Bit32);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x)
      board.SetPixelColor(x, y, (x + y) % 2 ? kWhite : kBlack);
  }
  ras.WorkBitmap() = std::move(board);
  editor.SetImageType(0);
  const auto result = editor.Vectorize();
  ASSERT_TRUE(result.Ok()) << result.Error;
  EXPECT_GE(result.Polygons, 2);
}

TEST_F(VectorEditorTest, StoppingTheTracingLeavesAnEmptyResult) {
  ras.WorkBitmap() = NestedPicture();
  editor.SetImageType(0);
  core::StopToken stop;
  stop.RaiseStop();
  editor.Stop = &stop;
  const auto result = editor.Vectorize();
  EXPECT_EQ(result.Status, VectorizeStatus::Stopped);
  EXPECT_EQ(result.Polygons, 0);
  EXPECT_EQ(result.Layers, 0);
  EXPECT_TRUE(editor.Root.Children.empty());
  EXPECT_FALSE(editor.IsBusy());
}

TEST_F(VectorEditorTest, RefusesARunTheMachineCannotHoldBeforeChangingAnything) {
  ras.WorkBitmap() = NestedPicture();
  editor.SetImageType(0);
  editor.Root.Children.push_back(core::NewPolyGroup(1, 1, 1));
  editor.AvailableMemory = [] { return std::optional<uint64_t>{1000}; };
  const auto before = settings;
  const auto result = editor.Vectorize();
  EXPECT_EQ(result.Status, VectorizeStatus::Refused);
  EXPECT_THAT(result.Error, ::testing::HasSubstr("not enough memory to vectorize a 60 x 40 image"));
  EXPECT_EQ(settings, before);
  EXPECT_EQ(editor.Root.Children.size(), 1u);
  EXPECT_TRUE(interaction.questions.empty());
}

TEST_F(VectorEditorTest, RefusesAScaleDownBeyondTheBitmapLimits) {
  ras.WorkBitmap() = Picture(32768, 1, kWhite);
  settings.ImageType = core::TImageType::Photo;
  settings.ConvertMode = core::TConvertMode::ScaleDown;
  const auto result = editor.Vectorize();
  EXPECT_EQ(result.Status, VectorizeStatus::Refused);
  EXPECT_THAT(result.Error, ::testing::HasSubstr("larger than 32768 pixels on a side"));
  EXPECT_FALSE(editor.IsBusy());
}

// A sink that fails in the middle of the pipeline, as an exception from any step would.
class ThrowingProgress : public core::ProgressSink {
 public:
  void Report(const core::ProgressReport& report) override {
    if (report.stage == core::Stage::Traced) throw std::runtime_error("sink failed");
  }
};

TEST_F(VectorEditorTest, AFailureOnTheWayEmptiesTheTreeAndRestoresBusyLevelAndCursor) {
  ThrowingProgress failing;
  TQuillEditor e(settings, ras, interaction, failing);
  e.AvailableMemory = [] { return std::optional<uint64_t>{}; };
  ras.WorkBitmap() = NestedPicture();
  e.SetImageType(2);
  settings.Level = 3;
  const auto result = e.Vectorize();
  EXPECT_EQ(result.Status, VectorizeStatus::Failed);
  EXPECT_EQ(result.Error, "sink failed");
  EXPECT_TRUE(e.Root.Children.empty());  // a failed run leaves no half result
  EXPECT_FALSE(e.IsBusy());
  EXPECT_EQ(settings.Level, 3);
  EXPECT_EQ(interaction.busyDepth, 0);
}

TEST_F(VectorEditorTest, NoMemoryQuestionForOrdinaryPictures) {
  ras.WorkBitmap() = NestedPicture();
  ASSERT_TRUE(editor.Vectorize().Ok());
  EXPECT_TRUE(interaction.questions.empty());
}

TEST_F(VectorEditorTest, RefitsStartAgainFromTheChains) {
  ras.WorkBitmap() = NestedPicture();
  editor.SetImageType(0);
  ASSERT_TRUE(editor.Vectorize().Ok());
  std::vector<core::TRVPointArray> first;
  core::ForEachPreOrder(editor.Root,
                        [&](const core::TR2VPolyGroup& g) { first.push_back(g.Polygon.PolyPts); });
  editor.SetEditAction(core::TEditAction::MovePolygon);
  const auto counts = editor.RefitPolylines();
  editor.RefitBeziers();
  EXPECT_EQ(editor.GetEditAction(), core::TEditAction::Free);
  EXPECT_EQ(counts.Before, counts.After);
  std::vector<core::TRVPointArray> again;
  core::ForEachPreOrder(editor.Root,
                        [&](const core::TR2VPolyGroup& g) { again.push_back(g.Polygon.PolyPts); });
  EXPECT_EQ(first, again);
}

TEST_F(VectorEditorTest, TreeCommandsEndTheEditAndWorkOnTheTree) {
  ras.WorkBitmap() = NestedPicture();
  editor.SetImageType(0);
  ASSERT_TRUE(editor.Vectorize().Ok());
  editor.SetEditAction(core::TEditAction::MovePolyGroup);
  ASSERT_TRUE(editor.FlattenAll(editor.Root));
  EXPECT_EQ(editor.GetEditAction(), core::TEditAction::Free);
  EXPECT_EQ(editor.GetPolyGroupStats().Layers, 1);
  EXPECT_EQ(editor.Root.Children.size(), 4u);

  // Width 7 at VectorResolution 10: the dot, whose outline box is 70 x 70 units, goes; the rest stays.
  editor.SetEditAction(core::TEditAction::MovePolyGroup);
  editor.DeleteSmallPolygons(editor.Root, 7);
  EXPECT_EQ(editor.GetEditAction(), core::TEditAction::Free);
  EXPECT_EQ(editor.GetPolyGroupStats().Polygons, 3);
}

}  // namespace
}  // namespace quill::vectorize
