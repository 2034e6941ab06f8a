/*
 * Tests the nine 3 x 3 convolution filters: the caption and kernel table, whole-image results
 * checked against a pixel-by-pixel reference and hand-worked cases, edge handling by wrap-around
 * with clamped corners, 24- and 8-bit images, a zero divisor, and the editor's ApplyFilter, which
 * loads the chosen kernel into its Kernel and Divisor fields. GreyImage builds inputs whose three
 * colour bytes are equal, so Grey can read blue alone. FilterNumber maps a caption to the index
 * that ApplyFilterTo and FilterKernelFor take.
 */
#include "raster/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/interaction.h"
#include "core/settings.h"
#include "raster/convert.h"
#include "raster/ras_editor.h"

namespace quill::raster {
namespace {

// A 32-bit image whose blue, green and red all hold the given grey values, row by row.
Bitmap GreyImage(int32_t w, int32_t h, const std::vector<int>& values, uint8_t reserved = 0) {
  Bitmap image(w, h, PixelFormat::Bit32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image.ScanLine(y) + 4 * x;
      // values is read row by row as y * w + x, so it must hold at least w * h entries; byte 3
      // gets the reserved value so tests can check that filtering leaves it alone.
      p[0] = p[1] = p[2] = static_cast<uint8_t>(values[static_cast<size_t>(y * w + x)]);
      p[3] = reserved;
    }
  }
  return image;
}

int Grey(const Bitmap& image, int32_t x, int32_t y) {
  // Byte 0 is blue; in grey images it stands for all three colour bytes.
  return image.ScanLine(y)[4 * x];
}

int FilterNumber(std::string_view caption) {
  const auto captions = FilterCaptions();
  // An unknown caption yields captions.size(), one past the last valid filter number.
  return static_cast<int>(std::find(captions.begin(), captions.end(), caption) - captions.begin());
}

// The filter written straight from its definition, one pixel at a time, for comparison.
Bitmap ReferenceFilter(const Bitmap& image, const FilterKernel& kernel) {
  const int32_t w = image.Width(), h = image.Height();
  // padded takes coordinates in a frame one pixel wider on every side (0 .. w + 1, 0 .. h + 1) and
  // maps them back: a frame corner reads the image's own corner pixel, while a frame edge wraps to
  // the opposite side, e.g. with w = 2 the left border px = 0 reads column 1.
  const auto padded = [&](int32_t px, int32_t py, int c) {
    int32_t x = px - 1, y = py - 1;
    const bool cornerX = px == 0 || px == w + 1;
    const bool cornerY = py == 0 || py == h + 1;
    if (cornerX && cornerY) {
      x = px == 0 ? 0 : w - 1;
      y = py == 0 ? 0 : h - 1;
    } else {
      if (px == 0) x = w - 1;
      if (px == w + 1) x = 0;
      if (py == 0) y = h - 1;
      if (py == h + 1) y = 0;
    }
    return static_cast<int>(image.ScanLine(y)[4 * x + c]);
  };
  // Copying the input keeps byte 3 of every pixel, which the loops below never write.
  Bitmap out = image;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int j = 0; j < 3; ++j) {
          // Weights are row-major: weights[3 * j + i] multiplies the neighbour i - 1 columns and j
          // - 1 rows away, since padded(x + i, y + j) shifts back by one.
          for (int i = 0; i < 3; ++i)
            sum += kernel.weights[static_cast<size_t>(3 * j + i)] * padded(x + i, y + j, c);
        }
        // Integer division truncates toward zero before clamping, so -5 / 8 gives 0 rather than
        // -1, and sums outside the byte range end at 0 or 255.
        out.ScanLine(y)[4 * x + c] = static_cast<uint8_t>(std::clamp(sum / kernel.divisor, 0, 255));
      }
    }
  }
  return out;
}

TEST(FilterTable, CaptionsAndKernels) {
  const auto captions = FilterCaptions();
  ASSERT_EQ(captions.size(), 9u);
  EXPECT_EQ(captions[0], "LapPlace");
  EXPECT_EQ(captions[5], "Color Emboss");
  EXPECT_EQ(captions[8], "Soften Less");
  // Kernel 3 has centre weight 16 over divisor 8 and kernel 7 divides by 32; numbers outside 0 ..
  // 8 give a null kernel.
  EXPECT_EQ(FilterKernelFor(3)->divisor, 8);
  EXPECT_EQ(FilterKernelFor(3)->weights[4], 16);
  EXPECT_EQ(FilterKernelFor(7)->divisor, 32);
  EXPECT_EQ(FilterKernelFor(-1), nullptr);
  EXPECT_EQ(FilterKernelFor(9), nullptr);
}

TEST(Filters, UniformImageKeepsItsValueUnlessTheWeightsSumToZero) {
  for (int filter = 0; filter < kFilterCount; ++filter) {
    // Every neighbour equals the pixel, so each result is 90 times the weight sum over the
    // divisor: 90 for most kernels and 0 for the two whose weights sum to zero.
    Bitmap image = GreyImage(4, 3, std::vector<int>(12, 90), 33);
    EXPECT_TRUE(ApplyFilterTo(image, filter).Ok());
    const bool zeroSum = FilterCaptions()[static_cast<size_t>(filter)] == "LapPlace" ||
                         FilterCaptions()[static_cast<size_t>(filter)] == "Find Edges";
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(Grey(image, x, y), zeroSum ? 0 : 90) << FilterCaptions()[static_cast<size_t>(filter)];
        // The reserved byte must survive every filter.
        EXPECT_EQ(image.ScanLine(y)[4 * x + 3], 33);
      }
    }
  }
}

TEST(Filters, SoftenSpreadsASinglePixelTruncated) {
  std::vector<int> values(25, 0);
  // Index 12 is the centre (2, 2) of the 5 x 5 image.
  values[12] = 100;
  Bitmap image = GreyImage(5, 5, values);
  ASSERT_TRUE(ApplyFilterTo(image, FilterNumber("Soften")).Ok());
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      // Only the eight pixels around the centre receive a share; the centre itself and everything
      // farther away end at 0.
      const bool neighbour = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1 && !(x == 2 && y == 2);
      EXPECT_EQ(Grey(image, x, y), neighbour ? 12 : 0) << x << "," << y;  // trunc(200 / 16)
    }
  }
}

// Worked by hand on the image 10 20 / 30 40, whose padded copy is
//   10 30 40 20
//   20 10 20 10
//   40 30 40 30
//   30 10 20 40
// (the corners are the image's own corner pixels, the edges wrap around).
struct HandCase {
  const char* caption;
  std::array<int, 4> expected;
};
class FilterHandCases : public ::testing::TestWithParam<HandCase> {};

// Each case filters the 2 x 2 image above and checks all four results in the order (0,0), (1,0),
// (0,1), (1,1).
TEST_P(FilterHandCases, TwoByTwo) {
  Bitmap image = GreyImage(2, 2, {10, 20, 30, 40});
  ASSERT_TRUE(ApplyFilterTo(image, FilterNumber(GetParam().caption)).Ok());
  EXPECT_EQ(Grey(image, 0, 0), GetParam().expected[0]);
  EXPECT_EQ(Grey(image, 1, 0), GetParam().expected[1]);
  EXPECT_EQ(Grey(image, 0, 1), GetParam().expected[2]);
  EXPECT_EQ(Grey(image, 1, 1), GetParam().expected[3]);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterHandCases,
                         ::testing::Values(HandCase{"Color Emboss", {10, 20, 30, 0}},
                                           HandCase{"Edge Enhance", {0, 0, 50, 100}},
                                           // at (0, 1): (20 + 10 + 20) + (40 - 60 + 40) - (30 + 10 + 20)
                                           HandCase{"Find Edges", {0, 0, 10, 0}},
                                           // at (1, 1): 8 * 40 - (10 + 20 + 10 + 30 + 30 + 10 + 20 + 40)
                                           HandCase{"LapPlace", {0, 0, 50, 150}}));

TEST(Filters, MatchTheDefinitionOnNoise) {
  // A fixed seed makes the noise, and any failure, repeat from run to run.
  std::mt19937 random(7);
  // The 1 x 1, one-row and one-column sizes make the wrapped and corner padding read the same
  // pixels several times.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 1}, std::pair{1, 5}, std::pair{9, 6}}) {
    Bitmap image(w, h, PixelFormat::Bit32);
    // Every byte is random, byte 3 included, so the comparison also checks that the reserved byte
    // is carried over.
    for (size_t i = 0; i < image.DataSize(); ++i)
      image.Data()[i] = static_cast<uint8_t>(random());
    for (int filter = 0; filter < kFilterCount; ++filter) {
      Bitmap filtered = image;
      ASSERT_TRUE(ApplyFilterTo(filtered, filter).Ok());
      // The whole bitmap, not only the colour bytes, must equal the reference.
      EXPECT_EQ(filtered, ReferenceFilter(image, *FilterKernelFor(filter)))
          << w << "x" << h << " filter " << filter;
    }
  }
}

TEST(Filters, OneRowImageHasNoVerticalGradient) {
  // The rows above and below are the row itself, so the top and bottom kernel rows of
  // "Find Edges" cancel and only the middle row (1 -2 1) counts, wrapping left and right.
  Bitmap image = GreyImage(3, 1, {10, 50, 200});
  ASSERT_TRUE(ApplyFilterTo(image, FilterNumber("Find Edges")).Ok());
  EXPECT_EQ(Grey(image, 0, 0), 230);  // 200 - 20 + 50
  EXPECT_EQ(Grey(image, 1, 0), 110);  // 10 - 100 + 200
  EXPECT_EQ(Grey(image, 2, 0), 0);    // 50 - 400 + 10
}

TEST(Filters, OtherPixelFormatsKeepTheirFormat) {
  Bitmap rgb(4, 4, PixelFormat::Bit24);
  for (size_t i = 0; i < rgb.DataSize(); ++i)
    rgb.Data()[i] = static_cast<uint8_t>(i * 37);
  // Reference route: convert to 32-bit, filter with kernel 7, then pass through 24-bit so both
  // sides are compared after the same conversion.
  Bitmap expected = Converted(rgb, PixelFormat::Bit32);
  ASSERT_TRUE(ApplyFilterTo(expected, 7).Ok());
  ASSERT_TRUE(ApplyFilterTo(rgb, 7).Ok());
  // Filtering a 24-bit image must hand back a 24-bit image with the same colours as the 32-bit
  // route.
  EXPECT_EQ(rgb.Format(), PixelFormat::Bit24);
  EXPECT_EQ(Converted(rgb, PixelFormat::Bit32),
            Converted(Converted(expected, PixelFormat::Bit24), PixelFormat::Bit32));

  Bitmap indexed(3, 3, PixelFormat::Bit8);
  // An 8-bit image with one set pixel; only its format is checked after filter 6.
  indexed.ScanLine(1)[1] = 215;
  ASSERT_TRUE(ApplyFilterTo(indexed, 6).Ok());
  EXPECT_EQ(indexed.Format(), PixelFormat::Bit8);
}

TEST(Filters, WideRowsAreFilteredAndAZeroDivisorFailsWithoutChange) {
  // "Soften": a single pixel of 200 gives each of its neighbours trunc(2 * 200 / 16) = 25; the
  // first pixel of the middle row has the second as its right neighbour and the last as its left
  // one (wrap-around).
  for (int32_t width : {16382, 16383, 32768}) {
    Bitmap image(width, 3, PixelFormat::Bit32);
    image.ScanLine(1)[0] = 200;
    ASSERT_TRUE(ApplyFilterTo(image, 6).Ok()) << width;
    // Bytes 4 and 4 * (width - 1) are the blue bytes of the second and the last pixel of the
    // middle row.
    EXPECT_EQ(image.ScanLine(1)[4], 25) << width;
    EXPECT_EQ(image.ScanLine(1)[4 * (width - 1)], 25) << width;
  }
  Bitmap image(3, 2, PixelFormat::Bit32);
  image.ScanLine(0)[0] = 200;
  const Bitmap before = image;
  // A copy of kernel 6 with divisor 0: ConvolveImage must report Failed and leave the image as it
  // was.
  FilterKernel broken = *FilterKernelFor(6);
  broken.divisor = 0;
  EXPECT_EQ(ConvolveImage(image, broken).status, OpStatus::Failed);
  EXPECT_EQ(image, before);
}

TEST(EditorFilter, LoadsTheKernelAndIgnoresUnknownNumbers) {
  core::QuillSettings settings;
  core::ScriptedInteraction interaction;
  TRasEditor editor(settings, interaction);
  Bitmap image = GreyImage(2, 2, {10, 20, 30, 40});
  // ApplyFilter copies the kernel's weights and divisor into the editor's Kernel and Divisor and
  // leaves the busy depth balanced at 0.
  editor.ApplyFilter(image, FilterNumber("Blur"));
  EXPECT_EQ(editor.Divisor, 32);
  EXPECT_EQ(editor.Kernel, FilterKernelFor(7)->weights);
  EXPECT_EQ(interaction.busyDepth, 0);
  const Bitmap before = image;
  // An unknown number changes neither the image nor the stored kernel.
  editor.ApplyFilter(image, 42);
  EXPECT_EQ(image, before);
  EXPECT_EQ(editor.Divisor, 32);
  Bitmap empty;
  editor.ApplyFilter(empty, 0);  // loads the kernel, filters nothing
  // Divisor 1 belongs to kernel 0, so the kernel was loaded even though the image is empty.
  EXPECT_EQ(editor.Divisor, 1);
  EXPECT_TRUE(empty.Empty());
}

}  // namespace
}  // namespace quill::raster
