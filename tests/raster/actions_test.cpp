#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "scripted_run.h"
#include "core/enums.h"
#include "raster/convert.h"
#include "raster/effects.h"
#include "raster/ras_editor.h"
#include "raster/raster_actions.h"
#include "raster/tone.h"

namespace quill::raster {
namespace {

using core::TRasterAction;

Bitmap Noise(int32_t w, int32_t h, PixelFormat format = PixelFormat::Bit32, unsigned seed = 3) {
  std::mt19937 random(seed);
  Bitmap image(w, h, PixelFormat::Bit32);
  for (size_t i = 0; i < image.DataSize(); ++i)
    image.Data()[i] = static_cast<uint8_t>(random());
  if (format != PixelFormat::Bit32) ConvertFormat(image, format);
  return image;
}

class Dispatch : public ::testing::Test {
 protected:
  core::QuillSettings settings;
  testing::ScriptedRun run;
};

TEST_F(Dispatch, ActionsOutOfRangeAndNoLeaveTheImageAlone) {
  for (int action : {-1, 0, 24, 25, 300}) {
    Bitmap image = Noise(5, 4);
    const Bitmap before = image;
    EXPECT_TRUE(ApplyRasterActionTo(image, action, settings, run).Ok());
    EXPECT_EQ(image, before) << action;
  }
  EXPECT_EQ(run.stop.polls, 0);
  Bitmap empty;
  EXPECT_TRUE(ApplyRasterActionTo(empty, 4, settings, run).Ok());
}

TEST_F(Dispatch, NoPassesOtherFormatsThroughA32BitCopy) {
  Bitmap image = Noise(5, 4, PixelFormat::Bit16);
  Bitmap expected = image;
  DrawBitmap(expected, Converted(image, PixelFormat::Bit32), 0, 0);
  EXPECT_TRUE(ApplyRasterActionTo(image, 24, settings, run).Ok());
  EXPECT_EQ(image.Format(), PixelFormat::Bit16);
  EXPECT_EQ(image, expected);
}

// Each action number reaches its own operation.
struct Wiring {
  int action;
  std::function<OpResult(Bitmap&, core::QuillSettings&, const core::RunControl&)> run;
};

TEST_F(Dispatch, EveryActionRunsItsOperation) {
  std::vector<Wiring> table;
  for (int action = 1; action <= 19; ++action) {
    table.push_back({action, [action](Bitmap& b, core::QuillSettings& s, const core::RunControl& i) {
                       return ApplyToneAction(b, action, s, i);
                     }});
  }
  table.push_back(
      {20, [](Bitmap& b, core::QuillSettings&, const core::RunControl& i) { return WaterPaintImage(b, i); }});
  table.push_back(
      {21, [](Bitmap& b, core::QuillSettings&, const core::RunControl& i) { return GetOutline(b, i); }});
  table.push_back({22, [](Bitmap& b, core::QuillSettings&, const core::RunControl& i) { return DeNoise(b, i); }});
  table.push_back(
      {23, [](Bitmap& b, core::QuillSettings&, const core::RunControl& i) { return Phosphorescent(b, i); }});
  // Noise on the left, a white patch on the right so the outline has something to mark.
  Bitmap input = Noise(14, 8);
  for (int32_t y = 0; y < 8; ++y)
    std::fill(input.ScanLine(y) + 4 * 7, input.ScanLine(y) + 4 * 14, uint8_t{255});
  std::vector<Bitmap> results;
  for (const Wiring& w : table) {
    Bitmap viaDispatch = input;
    Bitmap direct = viaDispatch;
    core::QuillSettings a = settings, b = settings;
    a.blAutoThreshHold = b.blAutoThreshHold = true;
    ASSERT_TRUE(ApplyRasterActionTo(viaDispatch, w.action, a, run).Ok());
    ASSERT_TRUE(w.run(direct, b, run).Ok());
    EXPECT_EQ(viaDispatch, direct) << core::Name(static_cast<TRasterAction>(w.action));
    EXPECT_EQ(a, b);
    EXPECT_NE(viaDispatch, input) << core::Name(static_cast<TRasterAction>(w.action));
    for (size_t k = 0; k < results.size(); ++k)
      EXPECT_NE(viaDispatch, results[k]) << w.action << " vs " << k + 1;
    results.push_back(viaDispatch);
  }
}

TEST_F(Dispatch, EightBitImageKeepsItsFormatWithTheResultMappedIntoItsPalette) {
  Bitmap image = Noise(6, 5, PixelFormat::Bit8);
  Bitmap work = Converted(image, PixelFormat::Bit32);
  ASSERT_TRUE(
      ApplyToneAction(work, static_cast<int>(TRasterAction::GrayImage), settings, run).Ok());
  Bitmap expected = image;
  DrawBitmap(expected, work, 0, 0);
  ASSERT_TRUE(
      ApplyRasterActionTo(image, static_cast<int>(TRasterAction::GrayImage), settings, run).Ok());
  EXPECT_EQ(image.Format(), PixelFormat::Bit8);
  EXPECT_EQ(image, expected);
}

TEST_F(Dispatch, FailureOnACopyLeavesTheImageUnchanged) {
  Bitmap image = Noise(kToneRowLimit + 1, 2, PixelFormat::Bit24);
  const Bitmap before = image;
  const OpResult result =
      ApplyRasterActionTo(image, static_cast<int>(TRasterAction::BrightenImage), settings, run);
  EXPECT_EQ(result.status, OpStatus::Failed);
  EXPECT_EQ(image, before);
}

TEST_F(Dispatch, StopOnACopyShowsTheRowsDone) {
  Bitmap image = Noise(4, 3, PixelFormat::Bit24);
  const Bitmap before = image;
  run.stop.answers = {false, true};
  const OpResult result =
      ApplyRasterActionTo(image, static_cast<int>(TRasterAction::GrayImage), settings, run);
  EXPECT_EQ(result.status, OpStatus::Stopped);
  const uint8_t* row0 = image.ScanLine(0);
  EXPECT_EQ(row0[0], row0[1]);
  EXPECT_EQ(row0[1], row0[2]);
  EXPECT_TRUE(std::equal(image.ScanLine(1), image.ScanLine(1) + 12, before.ScanLine(1)));
}

TEST_F(Dispatch, WorkActionConvertsTheWorkingImageFirst) {
  for (int action : {0, 25, 24, 4}) {
    Bitmap work = Noise(5, 3, PixelFormat::Bit8);
    ASSERT_TRUE(ApplyWorkActionTo(work, action, settings, run).Ok());
    EXPECT_EQ(work.Format(), PixelFormat::Bit32) << action;
  }
  Bitmap work = Noise(5, 3, PixelFormat::Bit24);
  const Bitmap asIs = Converted(work, PixelFormat::Bit32);
  ASSERT_TRUE(
      ApplyWorkActionTo(work, static_cast<int>(TRasterAction::GrayImage), settings, run).Ok());
  const uint8_t* p = work.ScanLine(2) + 4 * 4;
  const uint8_t* q = asIs.ScanLine(2) + 4 * 4;
  EXPECT_EQ(p[0], (q[0] + q[1] + q[2]) / 3);
}

TEST(EditorActions, ReportFailuresAndUseTheEditorsSettings) {
  core::QuillSettings settings;
  settings.blAutoThreshHold = true;
  settings.Threshold = 1;
  core::ScriptedInteraction interaction;
  TRasEditor editor(settings, interaction);

  Bitmap wide = Noise(kToneRowLimit + 1, 1, PixelFormat::Bit24);
  const Bitmap before = wide;
  // The failure comes back with its reason; the image stays as it was.
  const OpResult failed = editor.ApplyRasterAction(wide, static_cast<int>(TRasterAction::DarkenImage));
  EXPECT_EQ(failed.status, OpStatus::Failed);
  EXPECT_FALSE(failed.reason.empty());
  EXPECT_EQ(wide, before);
  EXPECT_EQ(interaction.busyCalls, 1);
  EXPECT_EQ(interaction.busyDepth, 0);

  // Half black, half white: the automatic threshold lands in the shared settings.
  Bitmap image(2, 1, PixelFormat::Bit32);
  image.ScanLine(0)[4] = image.ScanLine(0)[5] = image.ScanLine(0)[6] = 255;
  editor.ApplyRasterAction(image, static_cast<int>(TRasterAction::DichotomizeImage));
  EXPECT_EQ(settings.Threshold, 128);

  editor.WorkBitmap() = Noise(3, 3, PixelFormat::Bit4);
  editor.ApplyWorkAction(0);
  EXPECT_EQ(editor.WorkBitmap().Format(), PixelFormat::Bit32);
  editor.ApplyWorkAction(static_cast<int>(TRasterAction::BrightenImage));
  EXPECT_EQ(editor.WorkBitmap().Format(), PixelFormat::Bit32);
}

}  // namespace
}  // namespace quill::raster
