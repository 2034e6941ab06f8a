/*
 * Checks the per-pixel tone actions of ApplyToneAction against a table of one-pixel 32-bit cases.
 * Also covered: DichotomizeImage with automatic and fixed thresholds, stop polling once per row
 * through ScriptedRun, very wide rows, and MeanIntensity. OnePixel and PixelOf write and read the
 * channels in blue, green, red byte order. The fourth byte is set to kReserved so each case can
 * check the action leaves it alone. ScriptedRun's stop answers decide when a stop is reported, and
 * its poll count shows how many times an operation checked.
 */
#include "raster/tone.h"
#include "scripted_run.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/enums.h"

namespace quill::raster {
namespace {

using core::TRasterAction;

// Holds channels as int in byte order, so gtest prints them as numbers and compares them without
// character conversion.
struct Bgr {
  int b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};
// gtest calls this to print a Bgr in failure messages.
void PrintTo(const Bgr& c, std::ostream* os) {
  *os << "(b " << c.b << ", g " << c.g << ", r " << c.r << ")";
}

// Marker stored in each test pixel's fourth byte; any write to that byte shows up as a change.
constexpr uint8_t kReserved = 77;

Bitmap OnePixel(Bgr c) {
  Bitmap image(1, 1, PixelFormat::Bit32);
  uint8_t* p = image.ScanLine(0);
  p[0] = static_cast<uint8_t>(c.b);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.r);
  p[3] = kReserved;
  return image;
}

Bgr PixelOf(const Bitmap& image, int32_t x = 0, int32_t y = 0) {
  const uint8_t* p = image.ScanLine(y) + 4 * x;
  return {p[0], p[1], p[2]};
}

struct ToneCase {
  TRasterAction action;
  Bgr in;
  Bgr out;
  // Copied into settings.Level before the action runs; cases that leave it out use 5.
  uint8_t level = 5;
};

class ToneTable : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneTable, ChangesThePixelAndKeepsTheReservedByte) {
  const ToneCase& c = GetParam();
  Bitmap image = OnePixel(c.in);
  core::QuillSettings settings;
  settings.Level = c.level;
  testing::ScriptedRun run;
  const OpResult result = ApplyToneAction(image, static_cast<int>(c.action), settings, run);
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(PixelOf(image), c.out) << core::Name(c.action);
  EXPECT_EQ(image.ScanLine(0)[3], kReserved);
}

// Examples, all checked against the table. ContrastDown moves each channel one eighth of its
// distance to 128, truncated toward zero: 0 becomes 16, 255 becomes 255 - 127 / 8 = 240, and 120
// becomes 121. ColorLevelizeImage at Level 10 uses s = 25, so 49 becomes 25 and 255 becomes 250.
// Level 1 gives s = 255, sending 254 to 0. Levels 128 and 0 leave the pixel as it was.
INSTANTIATE_TEST_SUITE_P(
    Actions, ToneTable,
    ::testing::Values(ToneCase{TRasterAction::GrayImage, {10, 20, 31}, {20, 20, 20}},
                      ToneCase{TRasterAction::RedImage, {255, 255, 255}, {0, 0, 255}},
                      ToneCase{TRasterAction::GreenImage, {10, 20, 31}, {0, 20, 0}},
                      ToneCase{TRasterAction::BlueImage, {10, 20, 31}, {20, 0, 0}},
                      ToneCase{TRasterAction::BrightenImage, {240, 100, 235}, {255, 120, 255}},
                      ToneCase{TRasterAction::DarkenImage, {15, 100, 20}, {0, 80, 0}},
                      // The distance from 128 divided by 8, truncated toward zero.
                      ToneCase{TRasterAction::ContrastUp, {0, 255, 120}, {0, 255, 119}},
                      ToneCase{TRasterAction::ContrastDown, {0, 255, 120}, {16, 240, 121}},
                      ToneCase{TRasterAction::ContrastUp, {136, 135, 128}, {137, 135, 128}},
                      ToneCase{TRasterAction::SaturationUp, {0, 100, 200}, {0, 100, 212}},
                      ToneCase{TRasterAction::SaturationDown, {0, 100, 200}, {12, 100, 188}},
                      ToneCase{TRasterAction::SaturationUp, {90, 90, 90}, {90, 90, 90}},
                      ToneCase{TRasterAction::SaturationDown, {90, 90, 90}, {90, 90, 90}},
                      ToneCase{TRasterAction::RedUp, {5, 250, 100}, {0, 240, 120}},
                      ToneCase{TRasterAction::RedDown, {250, 5, 10}, {255, 15, 0}},
                      ToneCase{TRasterAction::GreenUp, {100, 240, 100}, {90, 255, 90}},
                      ToneCase{TRasterAction::GreenDown, {100, 100, 100}, {110, 80, 110}},
                      ToneCase{TRasterAction::BlueUp, {100, 100, 5}, {120, 90, 0}},
                      ToneCase{TRasterAction::BlueDown, {100, 250, 100}, {80, 255, 110}},
                      // Levelizing: s = 255 div Level.
                      ToneCase{TRasterAction::ColorLevelizeImage, {49, 50, 255}, {25, 50, 250}, 10},
                      ToneCase{TRasterAction::ColorLevelizeImage, {254, 255, 0}, {0, 255, 0}, 1},
                      ToneCase{TRasterAction::ColorLevelizeImage, {49, 51, 253}, {49, 51, 253}, 128},
                      ToneCase{TRasterAction::ColorLevelizeImage, {49, 51, 253}, {49, 51, 253}, 0},
                      ToneCase{TRasterAction::GrayLevelizeImage, {255, 255, 255}, {250, 250, 250}, 10},
                      ToneCase{TRasterAction::GrayLevelizeImage, {10, 20, 45}, {25, 25, 25}, 10},
                      ToneCase{TRasterAction::GrayLevelizeImage, {10, 20, 31}, {20, 20, 20}, 200},
                      ToneCase{TRasterAction::GrayLevelizeImage, {10, 20, 31}, {10, 20, 31}, 0}));

// With pixels 0 and 255 the mean is 127.5. The chosen threshold, 128, is written back into
// settings. The single stop poll comes before the histogram, as the stop test below shows.
TEST(Dichotomize, AutomaticThresholdOfHalfBlackHalfWhiteIsTheEvenNeighbourOfTheMean) {
  Bitmap image(2, 1, PixelFormat::Bit32);
  uint8_t* p = image.ScanLine(0);
  p[4] = p[5] = p[6] = 255;
  core::QuillSettings settings;
  settings.blAutoThreshHold = true;
  settings.Threshold = 3;
  testing::ScriptedRun run;
  EXPECT_TRUE(DichotomizeImage(image, settings, run).Ok());
  EXPECT_EQ(settings.Threshold, 128);  // mean 127.5
  EXPECT_EQ(PixelOf(image, 0), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelOf(image, 1), (Bgr{255, 255, 255}));
  EXPECT_EQ(run.stop.polls, 1);
}

// A pixel at exactly the threshold of 125 goes black, and intensity 126 goes white. A fixed
// threshold is not rewritten and is never polled.
TEST(Dichotomize, FixedThresholdSplitsAboveIt) {
  Bitmap image(2, 1, PixelFormat::Bit32);
  uint8_t* p = image.ScanLine(0);
  p[0] = p[1] = p[2] = 125;
  p[4] = 125;
  p[5] = 126;
  p[6] = 127;  // intensity 126
  core::QuillSettings settings;
  settings.blAutoThreshHold = false;
  settings.Threshold = 125;
  testing::ScriptedRun run;
  EXPECT_TRUE(DichotomizeImage(image, settings, run).Ok());
  EXPECT_EQ(PixelOf(image, 0), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelOf(image, 1), (Bgr{255, 255, 255}));
  EXPECT_EQ(settings.Threshold, 125);
  EXPECT_EQ(run.stop.polls, 0);  // the pass itself has no stop check
}

// A stop on the first poll returns before anything changes: both the pixel and the stored
// threshold keep their old values.
TEST(Dichotomize, StopBeforeTheHistogramChangesNothing) {
  Bitmap image = OnePixel({200, 200, 200});
  const Bitmap before = image;
  core::QuillSettings settings;
  settings.blAutoThreshHold = true;
  settings.Threshold = 9;
  testing::ScriptedRun run;
  run.stop.answers = {true};
  EXPECT_EQ(DichotomizeImage(image, settings, run).status, OpStatus::Stopped);
  EXPECT_EQ(image, before);
  EXPECT_EQ(settings.Threshold, 9);
}

// The first poll says go on, so row 0 is brightened from 100 to 120. The second poll says stop
// before row 1, so rows 1 and 2 keep 100.
TEST(ToneStop, RowsBeforeTheStopStayChangedAndTheRestAreUntouched) {
  Bitmap image(2, 3, PixelFormat::Bit32);
  for (int32_t y = 0; y < 3; ++y) {
    for (int i = 0; i < 8; ++i)
      image.ScanLine(y)[i] = 100;
  }
  core::QuillSettings settings;
  testing::ScriptedRun run;
  run.stop.answers = {false, true};
  const OpResult result =
      ApplyToneAction(image, static_cast<int>(TRasterAction::BrightenImage), settings, run);
  EXPECT_EQ(result.status, OpStatus::Stopped);
  EXPECT_EQ(run.stop.polls, 2);
  EXPECT_EQ(PixelOf(image, 1, 0), (Bgr{120, 120, 120}));
  EXPECT_EQ(PixelOf(image, 0, 1), (Bgr{100, 100, 100}));
  EXPECT_EQ(PixelOf(image, 1, 2), (Bgr{100, 100, 100}));
}

TEST(ToneStop, EveryRowIsCheckedOnce) {
  Bitmap image(3, 5, PixelFormat::Bit32);
  core::QuillSettings settings;
  testing::ScriptedRun run;
  EXPECT_TRUE(ApplyToneAction(image, static_cast<int>(TRasterAction::SaturationUp), settings, run).Ok());
  EXPECT_EQ(run.stop.polls, 5);
}

// The widths sit at and just past 16384, and at 32768. The last pixel of the second row must still
// go from 0 to 20.
TEST(ToneLimits, RowsOfEveryWidthAreProcessed) {
  core::QuillSettings settings;
  testing::ScriptedRun run;
  for (int32_t width : {16384, 16385, 32768}) {
    Bitmap image(width, 2, PixelFormat::Bit32);
    ASSERT_TRUE(ApplyToneAction(image, static_cast<int>(TRasterAction::BrightenImage), settings, run).Ok());
    EXPECT_EQ(image.ScanLine(1)[4 * (width - 1)], 20) << width;
  }
}

// An empty image and a 24-bit image both count as success, with no change and no polls.
TEST(ToneLimits, EmptyAndNon32BitImagesAreLeftAlone) {
  core::QuillSettings settings;
  testing::ScriptedRun run;
  Bitmap empty;
  EXPECT_TRUE(ApplyToneAction(empty, static_cast<int>(TRasterAction::GrayImage), settings, run).Ok());
  Bitmap rgb(2, 2, PixelFormat::Bit24);
  rgb.ScanLine(0)[0] = 7;
  const Bitmap before = rgb;
  EXPECT_TRUE(ApplyToneAction(rgb, static_cast<int>(TRasterAction::BrightenImage), settings, run).Ok());
  EXPECT_EQ(rgb, before);
  EXPECT_EQ(run.stop.polls, 0);
}

TEST(MeanIntensity, DividesEachCounterBeforeMultiplying) {
  Bitmap image(3, 1, PixelFormat::Bit32);
  const std::array<int, 3> values{0, 10, 100};
  for (int x = 0; x < 3; ++x) {
    for (int c = 0; c < 3; ++c)
      image.ScanLine(0)[4 * x + c] = static_cast<uint8_t>(values[x]);
  }
  // The expected value adds one third of each value separately, so it matches the rounding of the
  // per-counter method in the test name. An empty image gives 0.
  EXPECT_DOUBLE_EQ(MeanIntensity(image), (1.0 / 3.0) * 10 + (1.0 / 3.0) * 100);
  EXPECT_EQ(MeanIntensity(Bitmap{}), 0.0);
}

}  // namespace
}  // namespace quill::raster
