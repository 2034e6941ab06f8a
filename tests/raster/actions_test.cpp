/*
 * Checks how raster action numbers are dispatched to their operations, through the free functions
 * ApplyRasterActionTo and ApplyWorkActionTo and through a TRasEditor. Pictures come from seeded
 * noise, so each run sees the same bytes. Results are compared against calling the tone, effect
 * and filter operations directly. Images not in 32-bit format are worked on as 32-bit copies and
 * written back in their own format, so the tests check format, palette mapping, stops and failures
 * through that copy. FailingStop and the fixture's scripted run decide when an operation is
 * stopped or fails partway.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/enums.h"
#include "raster/convert.h"
#include "raster/effects.h"
#include "raster/filters.h"
#include "raster/ras_editor.h"
#include "raster/raster_actions.h"
#include "raster/tone.h"
#include "scripted_run.h"

namespace quill::raster {
namespace {

using core::TRasterAction;

// Random bytes are always drawn for a 32-bit picture and only then converted, so noise in any
// format derives from the same seeded 32-bit data, and the same seed gives the same picture on
// every call.
Bitmap Noise(int32_t w, int32_t h, PixelFormat format = PixelFormat::Bit32, unsigned seed = 3) {
  std::mt19937 random(seed);
  Bitmap image(w, h, PixelFormat::Bit32);
  for (size_t i = 0; i < image.DataSize(); ++i)
    image.Data()[i] = static_cast<uint8_t>(random());
  if (format != PixelFormat::Bit32) ConvertFormat(image, format);
  return image;
}

// A stop token whose nth poll throws, standing for an error inside an operation (nothing the
// operations do on a valid picture fails any more).
class FailingStop : public core::StopToken {
 public:
  // failOnCheck is the number of the poll that throws: 1 fails at the first poll, while 2 lets one
  // poll pass and throws on the second.
  explicit FailingStop(int failOnCheck) : failOnCheck_(failOnCheck) {}
  bool StopRequested() const override {
    // The counter is mutable because StopRequested is const; once the count reaches the limit,
    // every later poll throws as well.
    if (++checks_ >= failOnCheck_) throw std::runtime_error("broken");
    return false;
  }
  // Hands this token to an operation as the stop source of its run control.
  core::RunControl Run() const { return {this, nullptr}; }

 private:
  int failOnCheck_;
  mutable int checks_ = 0;
};

// Each test gets a fresh settings object and scripted run, so poll counts and scripted answers do
// not carry over between tests.
class Dispatch : public ::testing::Test {
 protected:
  core::QuillSettings settings;
  testing::ScriptedRun run;
};

TEST_F(Dispatch, ActionsOutOfRangeAndNoLeaveTheImageAlone) {
  // Numbers outside the dispatched range, and 24, return success without touching the pixels.
  for (int action : {-1, 0, 24, 25, 300}) {
    Bitmap image = Noise(5, 4);
    const Bitmap before = image;
    EXPECT_TRUE(ApplyRasterActionTo(image, action, settings, run).Ok());
    EXPECT_EQ(image, before) << action;
  }
  // Zero polls shows that none of these numbers started an operation.
  EXPECT_EQ(run.stop.polls, 0);
  // An empty bitmap also returns success rather than a failure.
  Bitmap empty;
  EXPECT_TRUE(ApplyRasterActionTo(empty, 4, settings, run).Ok());
}

TEST_F(Dispatch, NoPassesOtherFormatsThroughA32BitCopy) {
  Bitmap image = Noise(5, 4, PixelFormat::Bit16);
  Bitmap expected = image;
  // The expected picture is the 16-bit image sent to 32 bit and drawn back, so any loss in that
  // round trip is part of what action 24 must produce.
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
  // Numbers 1 to 19 all go to ApplyToneAction with the same number; 20 to 23 each go to one
  // effect.
  for (int action = 1; action <= 19; ++action) {
    table.push_back({action, [action](Bitmap& b, core::QuillSettings& s, const core::RunControl& i) {
                       return ApplyToneAction(b, action, s, i);
                     }});
  }
  table.push_back(
      {20, [](Bitmap& b, core::QuillSettings&, const core::RunControl& i) { return WaterPaintImage(b, i); }});
  table.push_back(
      {21, [](Bitmap& b, core::QuillSettings&, const core::RunControl& i) { return GetOutline(b, i); }});
  table.push_back(
      {22, [](Bitmap& b, core::QuillSettings&, const core::RunControl& i) { return DeNoise(b, i); }});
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
    // Both copies use the automatic threshold, and the later comparison of a and b checks that
    // dispatch changes the settings exactly as the direct call does.
    a.blAutoThreshHold = b.blAutoThreshHold = true;
    ASSERT_TRUE(ApplyRasterActionTo(viaDispatch, w.action, a, run).Ok());
    ASSERT_TRUE(w.run(direct, b, run).Ok());
    EXPECT_EQ(viaDispatch, direct) << core::Name(static_cast<TRasterAction>(w.action));
    EXPECT_EQ(a, b);
    // The result must differ from the input and from every earlier action's result, so two numbers
    // wired to the same operation would be caught.
    EXPECT_NE(viaDispatch, input) << core::Name(static_cast<TRasterAction>(w.action));
    for (size_t k = 0; k < results.size(); ++k)
      EXPECT_NE(viaDispatch, results[k]) << w.action << " vs " << k + 1;
    results.push_back(viaDispatch);
  }
}

TEST_F(Dispatch, EightBitImageKeepsItsFormatWithTheResultMappedIntoItsPalette) {
  Bitmap image = Noise(6, 5, PixelFormat::Bit8);
  // The expected picture runs the grey action on a 32-bit copy and draws it back into the 8-bit
  // image, which maps each colour into that image's palette.
  Bitmap work = Converted(image, PixelFormat::Bit32);
  ASSERT_TRUE(ApplyToneAction(work, static_cast<int>(TRasterAction::GrayImage), settings, run).Ok());
  Bitmap expected = image;
  DrawBitmap(expected, work, 0, 0);
  ASSERT_TRUE(ApplyRasterActionTo(image, static_cast<int>(TRasterAction::GrayImage), settings, run).Ok());
  EXPECT_EQ(image.Format(), PixelFormat::Bit8);
  EXPECT_EQ(image, expected);
}

TEST_F(Dispatch, FailureOnACopyLeavesTheImageUnchanged) {
  // A 24-bit source makes the dispatch work on a copy, and the unchanged image shows that the copy
  // is dropped on failure.
  Bitmap image = Noise(7, 3, PixelFormat::Bit24);
  const Bitmap before = image;
  FailingStop failing(2);  // the first row is brightened, then the operation fails
  const OpResult result =
      ApplyRasterActionTo(image, static_cast<int>(TRasterAction::BrightenImage), settings, failing.Run());
  EXPECT_EQ(result.status, OpStatus::Failed);
  // The exception's message becomes the reason.
  EXPECT_EQ(result.reason, "broken");
  EXPECT_EQ(image, before);
}

// The old row limits (8192 pixels for the outline, de-noise and phosphorescent, 16384 for the
// point operations, 16382 for the filters) are gone: rows one pixel wider are processed to
// their last pixel, also through a 24-bit copy.
TEST_F(Dispatch, RowsWiderThanTheOldLimitsAreProcessedToTheirEnd) {
  struct Case {
    const char* what;
    int32_t width;
    std::function<OpResult(Bitmap&)> run;
    uint8_t background;  // every pixel, before
    uint8_t lastPixel;   // the last pixel of row 1 (or the dark pixel there), before
    uint8_t expected;    // green of the last pixel of row 1, after
  };
  // Wraps an action number in a call that uses the fixture's settings and run, so the threshold
  // set below applies to every dispatched case.
  const auto action = [this](TRasterAction a) {
    return
        [this, a](Bitmap& image) { return ApplyRasterActionTo(image, static_cast<int>(a), settings, run); };
  };
  const std::vector<Case> cases{
      {"Brighten Image", 16385, action(TRasterAction::BrightenImage), 100, 100, 120},
      {"Dichotomize Image", 16385, action(TRasterAction::DichotomizeImage), 0, 200, 255},
      {"DeNoise", 8193, action(TRasterAction::DeNoise), 0, 0, 255},  // widened from its left neighbour
      {"phosphorescent", 8193, action(TRasterAction::Phosphorescent), 200, 100, 200},
      {"Get Outline", 8193, action(TRasterAction::GetOutline), 0, 0, kOutlineMark},
      {"LapPlace", 16383, [](Bitmap& image) { return ApplyFilterTo(image, 0); }, 90, 90, 0},
  };
  // With the automatic threshold off, Dichotomize compares against 128: its last pixel of 200 lies
  // above it and turns 255.
  settings.blAutoThreshHold = false;
  settings.Threshold = 128;
  for (const Case& c : cases) {
    Bitmap image(c.width, 4, PixelFormat::Bit32);
    std::fill(image.Data(), image.Data() + image.DataSize(), c.background);
    // last addresses the final pixel of row 1 in the 32-bit layout; only its three colour bytes
    // are set.
    uint8_t* last = image.ScanLine(1) + 4 * static_cast<size_t>(c.width - 1);
    std::fill(last, last + 3, c.lastPixel);
    if (std::string(c.what) == "DeNoise") {
      // A lone white pixel left of the last column becomes at least 2 x 2.
      uint8_t* lone = image.ScanLine(1) + 4 * static_cast<size_t>(c.width - 2);
      std::fill(lone, lone + 3, 255);
    }
    // The grey fill overrides the case's values, and the check below reads the pixel one left of
    // the edge, because the outline marks inner pixels.
    if (std::string(c.what) == "Get Outline") {
      // A uniform grey picture: every inner pixel of the inner rows is a run's inside.
      std::fill(image.Data(), image.Data() + image.DataSize(), 128);
    }
    // Converting to 24 bit sends each case through a copy, and the format check after the run
    // shows that the result is written back as 24 bit.
    ConvertFormat(image, PixelFormat::Bit24);
    const OpResult result = c.run(image);
    ASSERT_TRUE(result.Ok()) << c.what << ": " << result.reason;
    ASSERT_EQ(image.Format(), PixelFormat::Bit24);
    const int32_t x = std::string(c.what) == "Get Outline" ? c.width - 2 : c.width - 1;
    // At three bytes a pixel, offset 1 is the green byte of pixel x; for Brighten, 100 before must
    // read 120 after.
    EXPECT_EQ(image.ScanLine(1)[3 * static_cast<size_t>(x) + 1], c.expected) << c.what;
  }
}

TEST_F(Dispatch, StopOnACopyShowsTheRowsDone) {
  Bitmap image = Noise(4, 3, PixelFormat::Bit24);
  const Bitmap before = image;
  // The first poll lets the operation go on and the second stops it; the checks then show row 0
  // greyed, with equal channels, and row 1 still as it was.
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
  // Numbers that do nothing (0, 25, 24) convert the 8-bit working image to 32 bit, just as a real
  // action does.
  for (int action : {0, 25, 24, 4}) {
    Bitmap work = Noise(5, 3, PixelFormat::Bit8);
    ASSERT_TRUE(ApplyWorkActionTo(work, action, settings, run).Ok());
    EXPECT_EQ(work.Format(), PixelFormat::Bit32) << action;
  }
  Bitmap work = Noise(5, 3, PixelFormat::Bit24);
  const Bitmap asIs = Converted(work, PixelFormat::Bit32);
  ASSERT_TRUE(ApplyWorkActionTo(work, static_cast<int>(TRasterAction::GrayImage), settings, run).Ok());
  const uint8_t* p = work.ScanLine(2) + 4 * 4;
  const uint8_t* q = asIs.ScanLine(2) + 4 * 4;
  // GrayImage gives the integer mean of the three colour bytes of the 32-bit conversion: bytes 10,
  // 20 and 31 give 61 / 3 = 20.
  EXPECT_EQ(p[0], (q[0] + q[1] + q[2]) / 3);
}

TEST(EditorActions, ReportFailuresAndUseTheEditorsSettings) {
  core::QuillSettings settings;
  settings.blAutoThreshHold = true;
  settings.Threshold = 1;
  core::ScriptedInteraction interaction;
  TRasEditor editor(settings, interaction);

  {
    // Fails at the very first poll.
    FailingStop failing(1);
    TRasEditor failingEditor(settings, interaction);
    failingEditor.SetRunControl(failing.Run());
    Bitmap image = Noise(5, 2, PixelFormat::Bit24);
    const Bitmap before = image;
    // The failure comes back with its reason; the image stays as it was.
    const OpResult failed =
        failingEditor.ApplyRasterAction(image, static_cast<int>(TRasterAction::DarkenImage));
    EXPECT_EQ(failed.status, OpStatus::Failed);
    EXPECT_EQ(failed.reason, "broken");
    EXPECT_EQ(image, before);
    // One busy call with the depth back at 0 shows that the editor leaves its busy state even when
    // the action fails.
    EXPECT_EQ(interaction.busyCalls, 1);
    EXPECT_EQ(interaction.busyDepth, 0);
  }

  // Half black, half white: the automatic threshold lands in the shared settings.
  Bitmap image(2, 1, PixelFormat::Bit32);
  // Bytes 4 to 6 are the colour bytes of the second pixel, turned white.
  image.ScanLine(0)[4] = image.ScanLine(0)[5] = image.ScanLine(0)[6] = 255;
  editor.ApplyRasterAction(image, static_cast<int>(TRasterAction::DichotomizeImage));
  // The threshold is read from the local settings, so the editor must write to the object it was
  // given.
  EXPECT_EQ(settings.Threshold, 128);

  editor.WorkBitmap() = Noise(3, 3, PixelFormat::Bit4);
  // Action 0 does nothing, yet the 4-bit working bitmap is still converted to 32 bit.
  editor.ApplyWorkAction(0);
  EXPECT_EQ(editor.WorkBitmap().Format(), PixelFormat::Bit32);
  editor.ApplyWorkAction(static_cast<int>(TRasterAction::BrightenImage));
  EXPECT_EQ(editor.WorkBitmap().Format(), PixelFormat::Bit32);
}

}  // namespace
}  // namespace quill::raster
