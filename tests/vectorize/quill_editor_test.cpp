/*
 * Tests for the editor's own calls outside a full vectorize run: the edit-action observer, the
 * per-image-type presets, settings snapshots, the release confirmation, the memory estimate and
 * its question text, scale-down planning, polygon colouring, one-region tracing and the shared
 * program instance. Most tests use the VectorEditorTest fixture, whose editor works on the
 * fixture's settings object, so a test sets fields directly and then checks what an editor call
 * left in them. The last test builds its own objects and points the config directory at a
 * temporary folder through an environment variable.
 */
#include "vectorize/quill_editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/ini_file.h"

#include "vector_editor_fixture.h"

namespace quill::vectorize {
namespace {

using core::TEditAction;
using testing::kBlack;
using testing::kWhite;
using testing::Picture;
using testing::VectorEditorTest;

TEST_F(VectorEditorTest, SetEditActionStoresAndTellsTheObserver) {
  std::vector<TEditAction> seen;
  // The observer is installed after construction, so the starting Free is never reported; seen
  // then gets one entry for the explicit MovePolygon and one for the Free that RefitBeziers sets
  // on its own.
  editor.SetEditActionObserver([&](TEditAction a) { seen.push_back(a); });
  EXPECT_EQ(editor.GetEditAction(), TEditAction::Free);
  editor.SetEditAction(TEditAction::MovePolygon);
  EXPECT_EQ(editor.GetEditAction(), TEditAction::MovePolygon);
  editor.RefitBeziers();  // sets "Free" first
  EXPECT_EQ(editor.GetEditAction(), TEditAction::Free);
  EXPECT_THAT(seen, ::testing::ElementsAre(TEditAction::MovePolygon, TEditAction::Free));
}

TEST_F(VectorEditorTest, StartsInteractiveWithProgressAndASnapshot) {
  EXPECT_TRUE(editor.Interactive);
  EXPECT_TRUE(editor.PostProgress);
  EXPECT_FALSE(editor.IsBusy());
  EXPECT_EQ(editor.SettingsSnapshot, settings);
  EXPECT_DOUBLE_EQ(editor.ScaleFactor, 1.0);
}

struct PresetCase {
  uint8_t type;
  uint8_t penStyle;
  bool layer;
  uint8_t pf;
  uint8_t level;
  bool delSmall;
  int32_t deg, vec, shift;
  uint8_t convertMode;
};

class ImageTypePresets : public VectorEditorTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(ImageTypePresets, ApplyTheTable) {
  const PresetCase& c = GetParam();
  // These starting values are what a type outside 0..3 must leave alone (the row for type 7
  // expects exactly them), while types 0..3 overwrite them from the table.
  settings.Level = 5;
  settings.DegTolerance = 7;
  settings.VecTolerance = 6;
  settings.InOutLineShiftPxl = 4;
  settings.ConvertMode = static_cast<core::TConvertMode>(1);
  // ProfileMode starts at 0 so the check below shows that types up to 3 set it to 1 and any other
  // type leaves it.
  settings.ProfileMode = static_cast<core::TProfileMode>(0);
  settings.PenDrawingStyle = static_cast<core::TPenDrawingStyle>(c.penStyle);
  editor.SetImageType(c.type);
  EXPECT_EQ(static_cast<int>(settings.ImageType), c.type);
  EXPECT_EQ(settings.LayerPoygons, c.layer);
  EXPECT_EQ(static_cast<int>(settings.pfQuillBmp), c.pf);
  EXPECT_EQ(settings.Level, c.level);
  EXPECT_EQ(settings.blDelSmallPolygon, c.delSmall);
  EXPECT_EQ(settings.DegTolerance, c.deg);
  EXPECT_EQ(settings.VecTolerance, c.vec);
  EXPECT_EQ(settings.InOutLineShiftPxl, c.shift);
  EXPECT_EQ(static_cast<int>(settings.ConvertMode), c.convertMode);
  EXPECT_EQ(static_cast<int>(settings.ProfileMode), c.type <= 3 ? 1 : 0);
}

// Fields follow PresetCase: type, pen style, layering, pixel format, level, delete small, degree
// and vector tolerance, shift, convert mode. Pen style matters only for type 1 (level 4 or 8), and
// type 0 alone gets convert mode 0 and the small tolerances.
INSTANTIATE_TEST_SUITE_P(Types, ImageTypePresets,
                         ::testing::Values(PresetCase{0, 0, true, 1, 2, false, 3, 1, 1, 0},
                                           PresetCase{1, 0, false, 2, 4, true, 7, 6, 4, 1},
                                           PresetCase{1, 1, false, 2, 8, true, 7, 6, 4, 1},
                                           PresetCase{2, 0, false, 3, 12, false, 7, 6, 4, 1},
                                           PresetCase{3, 0, false, 3, 5, false, 7, 6, 4, 1},
                                           // any other type is only stored
                                           PresetCase{7, 0, true, 3, 5, true, 7, 6, 4, 1}));

TEST_F(VectorEditorTest, SnapshotAndRestoreSettings) {
  settings.Level = 9;
  // The snapshot holds Level 9, so RestoreSettings undoes the level 2 that SetImageType(0) wrote
  // and leaves settings equal to the whole snapshot.
  editor.SnapshotSettings();
  editor.SetImageType(0);
  EXPECT_EQ(settings.Level, 2);
  editor.RestoreSettings();
  EXPECT_EQ(settings.Level, 9);
  EXPECT_EQ(settings, editor.SettingsSnapshot);
}

TEST_F(VectorEditorTest, ReleaseAllAsksOnlyWhenInteractiveAndSomethingExists) {
  // Nothing exists: no question.
  EXPECT_TRUE(editor.ReleaseAll());
  EXPECT_TRUE(interaction.questions.empty());

  // With a picture and one group in place an interactive release asks first, and a "no" keeps
  // both.
  ras.WorkBitmap() = Picture(4, 4, kWhite);
  editor.Root.Children.push_back(core::NewPolyGroup(0, 0, 0));
  editor.Root.Children[0]->Polygon.PolyPts = {{0, 0}, {10, 0}, {10, 10}};
  interaction.confirmAnswers = {false};
  EXPECT_FALSE(editor.ReleaseAll());
  ASSERT_EQ(interaction.questions.size(), 1u);
  EXPECT_EQ(interaction.questions[0], "Are you sure to release all current Raster and Vector Data?");
  EXPECT_FALSE(ras.WorkBitmap().Empty());
  EXPECT_EQ(editor.Root.Children.size(), 1u);

  interaction.confirmAnswers = {true};
  EXPECT_TRUE(editor.ReleaseAll());
  EXPECT_TRUE(ras.WorkBitmap().Empty());
  EXPECT_TRUE(editor.Root.Children.empty());

  ras.WorkBitmap() = Picture(4, 4, kWhite);
  // Non-interactive, the release goes ahead without asking: the count stays at the two earlier
  // questions.
  editor.Interactive = false;
  EXPECT_TRUE(editor.ReleaseAll());
  EXPECT_EQ(interaction.questions.size(), 2u);
  EXPECT_TRUE(ras.WorkBitmap().Empty());
}

TEST(MemoryQuestion, EstimateAndText) {
  // The estimate is in KB for the given pixel format: format 3 is one byte a pixel (1024 x 1024
  // gives 1024 KB), format 2 half a byte, format 1 an eighth, doubled when the flag is true, and
  // format 0 one byte (1000 x 3 gives 3000 / 1024 KB).
  EXPECT_DOUBLE_EQ(WorkImageEstimateKB(1024, 1024, static_cast<core::PixelFormat>(3), true), 1024.0);
  EXPECT_DOUBLE_EQ(WorkImageEstimateKB(1024, 1024, static_cast<core::PixelFormat>(2), true), 512.0);
  EXPECT_DOUBLE_EQ(WorkImageEstimateKB(1024, 1024, static_cast<core::PixelFormat>(1), true),
                   256.0);  // doubled for one bit
  EXPECT_DOUBLE_EQ(WorkImageEstimateKB(1024, 1024, static_cast<core::PixelFormat>(1), false), 128.0);
  EXPECT_DOUBLE_EQ(WorkImageEstimateKB(1000, 3, static_cast<core::PixelFormat>(0), true), 1000 * 3 / 1024.0);
  // 524288 KB plus 1536 KB is 525824 KB, which is 513.5 MB, printed with three decimals.
  EXPECT_EQ(MemoryQuestionText(524288.0 + 1.5 * 1024),
            "Memory size will need more than 513.500 MB, do you want to continue?");
}

TEST(ScaleDown, PlanTracesAboutOneHundredSixtyThousandPixels) {
  // The plan scales by the square root of 160000 over the pixel count: 400 x 400 gives 1, 100 x
  // 100 gives 4, and 1600 x 900 (1440000 pixels) gives 1/3.
  const auto same = PlanScaleDown(400, 400);
  EXPECT_DOUBLE_EQ(same.Factor, 1.0);
  EXPECT_EQ(same.Width, 400);
  const auto up = PlanScaleDown(100, 100);
  EXPECT_DOUBLE_EQ(up.Factor, 4.0);
  EXPECT_EQ(up.Width, 400);
  EXPECT_EQ(up.Height, 400);
  const auto down = PlanScaleDown(1600, 900);  // factor 1/3: 533.33 and 300
  EXPECT_EQ(down.Width, 533);
  EXPECT_EQ(down.Height, 300);
  // The thinnest picture the bitmap limits allow is stretched beyond them; the pipeline refuses it.
  const auto thin = PlanScaleDown(32768, 1);
  EXPECT_EQ(thin.Width, 72408);
  EXPECT_EQ(thin.Height, 2);
}

TEST_F(VectorEditorTest, ColorPolygonWithoutPointsTakesTheBlockAverage) {
  // Start point (2, 2) of a 4 x 4 picture: the block is clipped to 2 x 2 pixels.
  const auto img = Picture(4, 4, kWhite, {{3, 3, 3, 3, kBlack}});
  core::TR2VPolygonRec p;
  p.StartX = 2;
  p.StartY = 2;
  // The colour comes from the 2 x 2 block at (2, 2) because the pixels past column and row 3 lie
  // outside the picture.
  editor.ColorPolygon(p, img);
  // three white and one black pixel: 191.25 rounds to 191
  EXPECT_EQ(p.Color, raster::ColorValue(191, 191, 191));
  p.StartX = -1;
  // A start point outside the picture gives colour 0.
  editor.ColorPolygon(p, img);
  EXPECT_EQ(p.Color, 0);
}

TEST_F(VectorEditorTest, ColorPolygonSamplesEveryThirtiethEdgeNodeAtMostTen) {
  // Row 0 holds red 0..255 by x; the chain walks along it.
  raster::Bitmap img(400, 1, core::PixelFormat::Bit32);
  for (int x = 0; x < 400; ++x)
    img.SetPixelColor(x, 0, raster::ColorValue(static_cast<uint8_t>(x % 256), 0, 0));
  core::TR2VPolygonRec p;
  p.PolyPts = {{0, 0}, {1, 1}};
  for (int x = 0; x < 400; ++x)
    p.EdgeChain.push_back({x, 0});
  // Image type 3 takes the chain-sampling path; the last check in this test shows type 9 takes
  // none.
  settings.ImageType = static_cast<core::TImageType>(3);
  editor.ColorPolygon(p, img);
  // nodes 0, 30, ..., 270: red 0..255 wraps at 256, so 0,30,..,240 and 270-256=14
  const int sum = 0 + 30 + 60 + 90 + 120 + 150 + 180 + 210 + 240 + 14;
  EXPECT_EQ(sum, 1094);
  // 1094 over ten samples is 109.4, which rounds to 109; nodes past 270 are not sampled because of
  // the cap of ten.
  EXPECT_EQ(p.Color, raster::ColorValue(109, 0, 0));

  // Two samples averaging to a half go to the even neighbour: (1 + 2) / 2 = 1.5 -> 2, (3 + 4) / 2 -> 4.
  raster::Bitmap two(31, 1, core::PixelFormat::Bit32);
  two.SetPixelColor(0, 0, raster::ColorValue(1, 3, 0));
  two.SetPixelColor(30, 0, raster::ColorValue(2, 4, 0));
  core::TR2VPolygonRec q;
  q.PolyPts = {{0, 0}};
  for (int x = 0; x < 31; ++x)
    q.EdgeChain.push_back({x, 0});
  // With 31 nodes only nodes 0 and 30 are sampled, the two pixels set above.
  editor.ColorPolygon(q, two);
  EXPECT_EQ(q.Color, raster::ColorValue(2, 4, 0));

  // No chain: the pixel at the start point. Another image type keeps the colour.
  q.EdgeChain.clear();
  q.StartX = 30;
  editor.ColorPolygon(q, two);
  EXPECT_EQ(q.Color, raster::ColorValue(2, 4, 0));
  settings.ImageType = static_cast<core::TImageType>(9);
  q.Color = 12345;
  editor.ColorPolygon(q, two);
  EXPECT_EQ(q.Color, 12345);
}

TEST_F(VectorEditorTest, RasterToPolygonAtTracesColoursAndMeasuresTheRegion) {
  ras.WorkBitmap() = Picture(30, 20, kWhite, {{10, 5, 19, 14, kBlack}});
  // Each pixFormat setting must give the matching work image format: 1 one bit, 2 four bits, 3
  // eight bits.
  for (uint8_t pf : {1, 2, 3}) {
    settings.pfQuillBmp = static_cast<core::PixelFormat>(pf);
    settings.ProfileMode = static_cast<core::TProfileMode>(0);
    // The click at (15, 9) is inside the square; the start point comes back as (10, 9), the
    // square's left edge on the clicked row.
    ASSERT_TRUE(editor.RasterToPolygonAt(15, 9)) << int(pf);
    EXPECT_EQ(editor.WorkImage.Format(), pf == 1
                                             ? core::PixelFormat::Bit1
                                             : (pf == 2 ? core::PixelFormat::Bit4 : core::PixelFormat::Bit8));
    const auto& p = editor.Polygon;
    EXPECT_EQ(p.StartX, 10);
    EXPECT_EQ(p.StartY, 9);
    EXPECT_EQ(p.Color, kBlack);
    // 36 is the 4 x 10 border pixels minus the four corners counted twice.
    EXPECT_EQ(p.EdgeChain.size(), 36u);  // the outline of a 10 x 10 square
    EXPECT_EQ((core::TRect{p.PxlLeft, p.PxlTop, p.PxlRight, p.PxlBottom}), (core::TRect{10, 5, 19, 14}));
    // Refitted and scaled to vector units: the four corners, times VectorResolution.
    ASSERT_FALSE(p.PolyPts.empty());
    EXPECT_EQ((core::TRect{p.VecLeft, p.VecTop, p.VecRight, p.VecBottom}),
              (core::TRect{10 * settings.VectorResolution, 5 * settings.VectorResolution,
                           19 * settings.VectorResolution, 14 * settings.VectorResolution}));
    EXPECT_FALSE(p.BezierPts.empty());
  }
  // Each call raises the busy state and drops it again: depth ends at 0 after at least one busy
  // call per pixel format.
  EXPECT_EQ(interaction.busyDepth, 0);
  EXPECT_GE(interaction.busyCalls, 3);
}

TEST_F(VectorEditorTest, RasterToPolygonAtOnAnEmptyImageDoesNothing) {
  editor.Polygon.Color = 77;
  // The fixture's picture is empty here, so the call fails before touching the polygon's colour.
  EXPECT_FALSE(editor.RasterToPolygonAt(1, 1));
  EXPECT_EQ(editor.Polygon.Color, 77);
}

TEST_F(VectorEditorTest, RefitPolygonWithoutChainDoesNothing) {
  // With no edge chain the refit has nothing to start from and keeps the two points.
  editor.Polygon.PolyPts = {{1, 1}, {5, 5}};
  editor.RefitPolygon();
  EXPECT_EQ(editor.Polygon.PolyPts.size(), 2u);
}

TEST(ProgramQuillEditor, FirstCreationReadsTheSettingsAndLastReleaseWritesThem) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill-editor-instance-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("QUILLWORKS_CONFIG_DIR", dir.c_str(), 1);
  // The ini uses CRLF lines; the first acquisition must read Level 7 into both the shared settings
  // and the editor's snapshot.
  std::ofstream(dir / "VovArAde.ini") << "[Raster]\r\nLevel=7\r\n";

  core::QuillSettings settings;
  core::ScriptedInteraction interaction;
  core::NullProgress progress;
  auto ras = raster::MakeProgramRasEditor(settings, interaction, dir);
  auto holder = MakeProgramQuillEditor(settings, ras, interaction, progress, dir);
  TQuillEditor& editor = holder.Acquire();
  // A second Acquire returns the same editor and only raises the count, while the raster editor is
  // acquired once for the quill editor as a whole.
  EXPECT_EQ(&holder.Acquire(), &editor);
  EXPECT_EQ(holder.Count(), 2);
  EXPECT_EQ(ras.Count(), 1);
  EXPECT_EQ(settings.Level, 7);
  EXPECT_EQ(editor.SettingsSnapshot.Level, 7);
  EXPECT_TRUE(editor.Interactive);

  settings.Level = 9;
  editor.Root.Children.push_back(core::NewPolyGroup(1, 2, 3));
  holder.Release();
  // Releasing one of two holds writes nothing: the file still lacks the changed level.
  EXPECT_NE(core::IniFile::Load(dir / "VovArAde.ini")->ReadInteger("Raster", "Level"), 9);
  holder.Release();
  EXPECT_EQ(holder.Count(), 0);
  EXPECT_EQ(ras.Count(), 0);
  // The last release writes Level 9 and releases the raster editor too.
  EXPECT_EQ(core::IniFile::Load(dir / "VovArAde.ini")->ReadInteger("Raster", "Level"), 9);
  ::unsetenv("QUILLWORKS_CONFIG_DIR");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quill::vectorize
