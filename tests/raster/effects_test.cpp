/*
 * Exercises the raster effects (water painting, outlining, de-noising and the phosphorescent lift)
 * on 32-bit BGR-plus-reserved bitmaps built with small pixel helpers. Each effect runs through a
 * testing::ScriptedRun, whose stop token counts polls and answers from a scripted list, so the
 * tests pin down how many rows are polled and what a stop at any poll leaves behind. The water
 * painting is checked against a slow reference that uses the same window and tie rule. Several
 * tests also check that the fourth byte of each pixel is kept and that other pixel formats are
 * accepted.
 */
#include "raster/effects.h"
#include "scripted_run.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "raster/palette.h"

namespace quill::raster {
namespace {

// A colour in the byte order of a 32-bit scan line; the defaulted == and the PrintTo overload let
// gtest compare colours and print them when a check fails.
struct Bgr {
  int b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};
void PrintTo(const Bgr& c, std::ostream* os) {
  *os << "(b " << c.b << ", g " << c.g << ", r " << c.r << ")";
}

constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kWhite{255, 255, 255};
// The near-black colour GetOutline writes over the inner pixels of uniform runs.
constexpr Bgr kMark{1, 1, 1};

// Builds a 32-bit picture of one colour; the fourth byte is set to a chosen value so tests can see
// whether an effect keeps it.
Bitmap Filled(int32_t w, int32_t h, Bgr c, uint8_t reserved = 0) {
  Bitmap image(w, h, PixelFormat::Bit32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image.ScanLine(y) + 4 * x;
      p[0] = static_cast<uint8_t>(c.b);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.r);
      p[3] = reserved;
    }
  }
  return image;
}
// Writes only the three colour bytes and leaves the fourth byte as it was.
void Set(Bitmap& image, int32_t x, int32_t y, Bgr c) {
  uint8_t* p = image.ScanLine(y) + 4 * x;
  p[0] = static_cast<uint8_t>(c.b);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.r);
}
Bgr At(const Bitmap& image, int32_t x, int32_t y) {
  const uint8_t* p = image.ScanLine(y) + 4 * x;
  return {p[0], p[1], p[2]};
}
// Maps a Cube256Palette index to its colour, so the pictures hold exact palette colours that the
// painting's palette step leaves unchanged.
Bgr PaletteColor(uint8_t index) {
  const PaletteEntry& e = Cube256Palette()[index];
  return {e.Blue, e.Green, e.Red};
}

// The water painting written straight from its description: a tally list searched linearly.
std::vector<uint8_t> ReferenceWaterPaint(std::vector<uint8_t> v, int32_t w, int32_t h) {
  // The window is m x m. In the forward pass it reaches right and down from the pixel; in the
  // backward pass it reaches left and up. Any sample outside the picture counts as the pixel
  // itself.
  const int m = WaterPaintWindow(w, h);
  const auto mode = [&](int32_t x, int32_t y, int sign) {
    std::vector<std::pair<uint8_t, int>> tally;
    for (int dy = 0; dy < m; ++dy) {
      for (int dx = 0; dx < m; ++dx) {
        const int32_t xx = x + sign * dx, yy = y + sign * dy;
        const bool inside = xx >= 0 && yy >= 0 && xx < w && yy < h;
        // The pixel itself (dx = dy = 0) is always the first sample tallied.
        const uint8_t sample = v[static_cast<size_t>(inside ? yy * w + xx : y * w + x)];
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == sample; });
        if (it == tally.end()) {
          tally.emplace_back(sample, 1);
        } else {
          ++it->second;
        }
      }
    }
    auto best = tally.begin();
    for (auto it = tally.begin(); it != tally.end(); ++it) {
      // A strict > keeps the earliest-seen value on a tie, so the pixel itself wins any tie it is
      // part of.
      if (it->second > best->second) best = it;
    }
    return best->first;
  };
  // Both passes write into v in place, so each window already sees the values written earlier in
  // the same pass.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x)
      v[static_cast<size_t>(y * w + x)] = mode(x, y, 1);
  }
  for (int32_t y = h - 1; y >= 0; --y) {
    for (int32_t x = w - 1; x >= 0; --x)
      v[static_cast<size_t>(y * w + x)] = mode(x, y, -1);
  }
  return v;
}

TEST(WaterPaint, WindowGrowsWithTheLongerSide) {
  // The expected values fit twice one more than the longer side divided by 400, rounded down: 1000
  // x 300 gives 2 * (2 + 1) = 6, and 50800 gives 2 * (127 + 1) = 256.
  const std::vector<std::tuple<int32_t, int32_t, int>> cases{{300, 200, 2},   {1000, 300, 6}, {399, 1, 2},
                                                             {1, 400, 4},     {799, 799, 4},  {800, 5, 6},
                                                             {50799, 1, 254}, {50800, 1, 256}};
  for (const auto& [w, h, m] : cases)
    EXPECT_EQ(WaterPaintWindow(w, h), m) << w << "x" << h;
}

TEST(WaterPaint, MatchesTheDefinitionOnPaletteNoise) {
  std::mt19937 random(11);
  const std::vector<uint8_t> colours{0, 40, 77, 215};
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{3, 9}, std::pair{450, 7},
                             std::pair{5, 820}, std::pair{830, 9}, std::pair{1300, 150}}) {
    std::vector<uint8_t> indices(static_cast<size_t>(w * h));
    Bitmap image(w, h, PixelFormat::Bit32);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t index = colours[random() % colours.size()];
        indices[static_cast<size_t>(y * w + x)] = index;
        Set(image, x, y, PaletteColor(index));
        // The fourth byte is set to 99 so the check below can confirm the painting never touches
        // it.
        image.ScanLine(y)[4 * x + 3] = 99;
      }
    }
    testing::ScriptedRun run;
    ASSERT_TRUE(WaterPaintImage(image, run).Ok());
    // One poll per row in each of the two passes.
    EXPECT_EQ(run.stop.polls, 2 * h);
    const std::vector<uint8_t> expected = ReferenceWaterPaint(indices, w, h);
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (At(image, x, y) != PaletteColor(expected[static_cast<size_t>(y * w + x)])) ++wrong;
        if (image.ScanLine(y)[4 * x + 3] != 99) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
  }
}

TEST(WaterPaint, TieInATwoByTwoWindowGoesToThePixelItself) {
  // Forward window of (0, 0): A B / B A -> two each, A (the pixel itself) was seen first.
  const Bgr a = PaletteColor(40), b = PaletteColor(215);
  Bitmap image = Filled(2, 2, a);
  Set(image, 1, 0, b);
  Set(image, 0, 1, b);
  testing::ScriptedRun run;
  ASSERT_TRUE(WaterPaintImage(image, run).Ok());
  EXPECT_EQ(At(image, 0, 0), a);
}

TEST(WaterPaint, UniformImageOnlyMovesToTheNearestPaletteColour) {
  Bitmap image = Filled(30, 20, kWhite);
  testing::ScriptedRun run;
  ASSERT_TRUE(WaterPaintImage(image, run).Ok());
  // White is a palette colour and every window holds only white, so nothing changes.
  EXPECT_EQ(image, Filled(30, 20, kWhite));

  Bitmap odd = Filled(5, 4, {3, 130, 251});
  const PaletteMapper mapper(Cube256Palette());
  // Nearest takes red, green and blue in that order, so the Bgr {3, 130, 251} becomes Nearest(251,
  // 130, 3).
  const Bgr nearest = PaletteColor(mapper.Nearest(251, 130, 3));
  ASSERT_TRUE(WaterPaintImage(odd, run).Ok());
  EXPECT_EQ(At(odd, 4, 3), nearest);
  EXPECT_EQ(At(odd, 0, 0), nearest);
}

TEST(WaterPaint, StopInEitherPassLeavesTheImageAsItWas) {
  std::mt19937 random(5);
  Bitmap image(6, 4, PixelFormat::Bit32);
  for (size_t i = 0; i < image.DataSize(); ++i)
    image.Data()[i] = static_cast<uint8_t>(random());
  const Bitmap before = image;
  // A picture large enough for the rows to be shared between two threads: the checks still come
  // one per row, in order, and a stop still leaves everything as it was.
  Bitmap large(1300, 100, PixelFormat::Bit32);
  for (size_t i = 0; i < large.DataSize(); ++i)
    large.Data()[i] = static_cast<uint8_t>(random());
  const Bitmap largeBefore = large;
  // The large picture has 100 rows, so polls 1 to 100 fall in the forward pass and 101 and 133 in
  // the backward pass. After any of these stops the picture must still equal its copy from before
  // the call.
  for (int stopAt : {1, 20, 100, 101, 133}) {
    testing::ScriptedRun run;
    // The stop answers "no" stopAt - 1 times and then "yes", so the call must stop at exactly poll
    // stopAt.
    run.stop.answers.assign(static_cast<size_t>(stopAt - 1), false);
    run.stop.answers.push_back(true);
    EXPECT_EQ(WaterPaintImage(large, run).status, OpStatus::Stopped);
    EXPECT_EQ(run.stop.polls, stopAt);
    EXPECT_EQ(large, largeBefore);
  }
  // The small picture has four rows: stops 1 and 4 land in the forward pass, 5 and 8 in the
  // backward pass.
  for (int stopAt : {1, 4, 5, 8}) {
    testing::ScriptedRun run;
    run.stop.answers.assign(static_cast<size_t>(stopAt - 1), false);
    run.stop.answers.push_back(true);
    EXPECT_EQ(WaterPaintImage(image, run).status, OpStatus::Stopped);
    EXPECT_EQ(run.stop.polls, stopAt);
    EXPECT_EQ(image, before);
  }
}

TEST(WaterPaint, OtherFormatsGoThroughA32BitCopy) {
  Bitmap indexed(4, 4, PixelFormat::Bit8);
  indexed.ScanLine(0)[0] = 215;
  testing::ScriptedRun run;
  ASSERT_TRUE(WaterPaintImage(indexed, run).Ok());
  EXPECT_EQ(indexed.Format(), PixelFormat::Bit8);
  // A picture with no pixels still succeeds.
  Bitmap empty;
  EXPECT_TRUE(WaterPaintImage(empty, run).Ok());
}

TEST(GetOutline, InnerPixelsOfUniformPatchesBecomeTheMark) {
  // Black left half, white right half: the water painting leaves it as it is (ties go to the
  // pixel itself), then rows 1..4 keep only the first and last pixel of each run.
  Bitmap image = Filled(8, 6, kBlack, 50);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 4; x < 8; ++x)
      Set(image, x, y, kWhite);
  }
  testing::ScriptedRun run;
  ASSERT_TRUE(GetOutline(image, run).Ok());
  // Twelve polls come from the painting's two passes over six rows; the other four are rows 1 to
  // 4, since the outline skips the first and last rows.
  EXPECT_EQ(run.stop.polls, 2 * 6 + 4);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const Bgr own = x < 4 ? kBlack : kWhite;
      const bool inner = y >= 1 && y <= 4 && (x == 1 || x == 2 || x == 5 || x == 6);
      EXPECT_EQ(At(image, x, y), inner ? kMark : own) << x << "," << y;
      EXPECT_EQ(image.ScanLine(y)[4 * x + 3], 50);
    }
  }
}

TEST(GetOutline, ShortRunsAndDifferentNeighboursStay) {
  // Row 1: runs of 1, 2 and 3 pixels; the 3-run's middle pixel has the run's colour above and
  // below, except in the second case where the pixel below differs.
  const Bgr a = PaletteColor(40), b = PaletteColor(215);
  for (bool belowDiffers : {false, true}) {
    Bitmap image = Filled(6, 3, a);
    Set(image, 0, 1, b);
    Set(image, 1, 1, a);
    Set(image, 2, 1, a);
    if (belowDiffers) Set(image, 4, 2, b);
    Bitmap painted = image;
    testing::ScriptedRun run;
    ASSERT_TRUE(WaterPaintImage(painted, run).Ok());
    ASSERT_TRUE(GetOutline(image, run).Ok());
    Bitmap expected = painted;
    // Only runs of three or more in row 1 can change: here 3..5 (b at 0, a at 1..5 is one run).
    // Work it out on the painted image instead of assuming the painting's result.
    const auto colorAt = [&](int32_t x, int32_t y) { return At(painted, x, y); };
    int32_t x = 0;
    while (x < 6) {
      int32_t k = x + 1;
      while (k < 6 && colorAt(k, 1) == colorAt(x, 1))
        ++k;
      // Only the inner pixels of a run, x + 1 to k - 2, can become the mark, and only when the
      // pixels above and below both have the run's colour.
      for (int32_t j = x + 1; j <= k - 2; ++j) {
        if (colorAt(j, 0) == colorAt(x, 1) && colorAt(j, 2) == colorAt(x, 1)) Set(expected, j, 1, kMark);
      }
      // A run that ends at column 5 or 6 leaves only runs too short to have inner pixels, so the
      // scan can stop.
      if (k >= 5) break;
      x = k;
    }
    EXPECT_EQ(image, expected) << belowDiffers;
  }
}

TEST(GetOutline, StopKeepsTheRowsDone) {
  Bitmap image = Filled(5, 5, kWhite);
  testing::ScriptedRun run;
  // The painting of a five-row picture takes ten polls, so the stop falls on the outline's second
  // row.
  run.stop.answers.assign(10, false);  // both passes of the painting
  run.stop.answers.push_back(false);   // row 1
  run.stop.answers.push_back(true);    // row 2
  EXPECT_EQ(GetOutline(image, run).status, OpStatus::Stopped);
  // Unlike the painting, the outline keeps the rows it finished before the stop: row 1 of the
  // all-white picture is marked and row 2 is untouched.
  EXPECT_EQ(At(image, 2, 1), kMark);
  EXPECT_EQ(At(image, 2, 2), kWhite);
}

TEST(DeNoise, SinglePixelBecomesATwoByTwoBlock) {
  Bitmap image = Filled(12, 12, kBlack, 9);
  Set(image, 5, 5, kWhite);
  testing::ScriptedRun run;
  ASSERT_TRUE(DeNoise(image, run).Ok());
  // Twelve rows give ten polls, because the first and last rows are not scanned.
  EXPECT_EQ(run.stop.polls, 10);
  for (int32_t y = 0; y < 12; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      const bool white = (x == 5 || x == 6) && (y == 5 || y == 6);
      EXPECT_EQ(At(image, x, y), white ? kWhite : kBlack) << x << "," << y;
      EXPECT_EQ(image.ScanLine(y)[4 * x + 3], 9);
    }
  }
}

TEST(DeNoise, OnePixelWideVerticalLineIsWidened) {
  Bitmap image = Filled(6, 6, kBlack);
  for (int32_t y = 0; y < 6; ++y)
    Set(image, 2, y, kWhite);
  testing::ScriptedRun run;
  ASSERT_TRUE(DeNoise(image, run).Ok());
  // Rows 1..4 each paint their right neighbour; a white pixel then has white above and below.
  for (int32_t y = 1; y <= 4; ++y)
    EXPECT_EQ(At(image, 3, y), kWhite) << y;
  EXPECT_EQ(At(image, 3, 0), kBlack);  // the first row is never scanned
  EXPECT_EQ(At(image, 2, 0), kWhite);
  EXPECT_EQ(At(image, 1, 3), kBlack);
}

TEST(DeNoise, StopAndLimits) {
  Bitmap image = Filled(6, 6, kBlack);
  Set(image, 2, 3, kWhite);
  testing::ScriptedRun run;
  // The second poll stops the call, so only row 1 is scanned.
  run.stop.answers = {false, true};
  const Bitmap before = image;
  EXPECT_EQ(DeNoise(image, run).status, OpStatus::Stopped);
  EXPECT_EQ(image, before);  // row 1 had nothing to widen, row 3 was never reached

  // Rows wider than the 8192 pixels once addressed are de-noised like any other.
  Bitmap wide = Filled(8193, 3, kBlack);
  // The white pixel at column 8190 spreads right to 8191 in its own row and in the row below, past
  // an 8192-pixel row width.
  Set(wide, 8190, 1, kWhite);
  testing::ScriptedRun again;
  EXPECT_TRUE(DeNoise(wide, again).Ok());
  EXPECT_EQ(wide.PixelColor(8191, 1), 0xFFFFFF);
  EXPECT_EQ(wide.PixelColor(8191, 2), 0xFFFFFF);

  Bitmap rgb(4, 4, PixelFormat::Bit24);
  // A 24-bit picture is accepted as well.
  EXPECT_TRUE(DeNoise(rgb, again).Ok());
}

TEST(Phosphorescent, DarkPixelsAreLiftedToTheMean) {
  // Mean intensity (60 + 140) / 2 = 100.
  Bitmap image(2, 1, PixelFormat::Bit32);
  Set(image, 0, 0, {50, 60, 70});
  Set(image, 1, 0, {140, 140, 140});
  // The fourth byte is 44 in both pixels: the lifted pixel's byte becomes 0, while the pixel at
  // the mean keeps 44.
  image.ScanLine(0)[3] = 44;
  image.ScanLine(0)[7] = 44;
  testing::ScriptedRun run;
  ASSERT_TRUE(Phosphorescent(image, run).Ok());
  EXPECT_EQ(At(image, 0, 0), (Bgr{83, 100, 117}));  // ratio 100 / 60, halves to even
  EXPECT_EQ(image.ScanLine(0)[3], 0);
  EXPECT_EQ(At(image, 1, 0), (Bgr{140, 140, 140}));
  EXPECT_EQ(image.ScanLine(0)[7], 44);
  // The picture is one row high, so there is one poll.
  EXPECT_EQ(run.stop.polls, 1);

  Bitmap black(2, 1, PixelFormat::Bit32);
  Set(black, 1, 0, {200, 200, 200});
  ASSERT_TRUE(Phosphorescent(black, run).Ok());
  // Black has zero intensity and cannot be scaled by a ratio; with a mean of (0 + 200) / 2 = 100
  // it becomes a grey of 100.
  EXPECT_EQ(At(black, 0, 0), (Bgr{100, 100, 100}));
}

TEST(Phosphorescent, EqualIntensitiesAndAStopChangeNothing) {
  Bitmap image(2, 1, PixelFormat::Bit32);
  Set(image, 0, 0, {30, 60, 90});
  Set(image, 1, 0, {60, 60, 60});
  const Bitmap before = image;
  testing::ScriptedRun run;
  ASSERT_TRUE(Phosphorescent(image, run).Ok());
  // Both intensities are (30 + 60 + 90) / 3 = 60 = mean, so no pixel lies below the mean.
  EXPECT_EQ(image, before);

  Set(image, 1, 0, {250, 250, 250});
  const Bitmap brighter = image;
  // A stop at the first and only poll leaves even the pixel that would have been lifted unchanged.
  run.stop.answers = {true};
  EXPECT_EQ(Phosphorescent(image, run).status, OpStatus::Stopped);
  EXPECT_EQ(image, brighter);
}

}  // namespace
}  // namespace quill::raster
