/*
 * Checks the thumbnail helpers. MakeThumbnail shrinks by averaging blocks with a fixed-point
 * divisor and falls back to the exact average when that loses too much; it also has a
 * single-precision step and enlarges by cropping then stretching. ResizeBitmap, CropBitmap and
 * ClampThumbSize are covered too. Uniform builds inputs by filling every byte of a 32-bit bitmap
 * and then converting it, and Channel reads one byte using the format's bytes per pixel. The case
 * comments work out expected values as value times pixel count times a per-block factor, div
 * 65536.
 */
#include "raster/thumbnails.h"

#include <gtest/gtest.h>

#include <vector>

#include "raster/convert.h"

namespace quill::raster {
namespace {

// A 32-bit image with every channel of every pixel set to value.
Bitmap Uniform(int32_t w, int32_t h, uint8_t value, PixelFormat format = PixelFormat::Bit32) {
  Bitmap image(w, h, PixelFormat::Bit32);
  // Every byte is filled, the fourth byte of each pixel included.
  for (size_t i = 0; i < image.DataSize(); ++i)
    image.Data()[i] = value;
  if (format != PixelFormat::Bit32) ConvertFormat(image, format);
  return image;
}
// Channel c of pixel (x, y) of a 24- or 32-bit image.
int Channel(const Bitmap& image, int32_t x, int32_t y, int c) {
  // Bytes per pixel is Bits() / 8, so this handles both 3-byte and 4-byte pixels; x is a pixel
  // index, not a byte index.
  return image.ScanLine(y)[image.Bits() / 8 * x + c];
}

TEST(MakeThumbnail, ShrinkingAveragesBlocksSlightlyLow) {
  struct Case {
    int32_t sw, sh, dw, dh;
    uint8_t value;
    int expected;
  };
  // Example for the first case: 3 x 3 blocks of 9 pixels with the factor 7281 used at the 10 to 3
  // test give 90 * 9 * 7281 = 5897610, and div 65536 that is 89. This is one level low, so it is
  // kept.
  const std::vector<Case> cases{
      {300, 300, 100, 100, 90, 89},  // 3 x 3 blocks
      {4, 4, 4, 4, 200, 199},        // same size: one-pixel blocks, v - 1
      {4, 4, 4, 4, 0, 0},
      {4, 4, 4, 4, 1, 0},
      {20, 20, 1, 1, 100, 99},  // 400 pixels: 100 * 400 * 163 div 65536, one level low, kept
      // Where the fixed point would lose more than one level the exact average is taken.
      {20, 20, 1, 1, 255, 255},    // fixed point 253
      {600, 2, 1, 1, 255, 255},    // 1200 pixels: 255 * 1200 * 54 div 65536 = 252
      {200, 200, 1, 1, 200, 200},  // 40000 pixels, factor 1: fixed point 122
      {300, 300, 1, 1, 200, 200},  // 90000 pixels, factor 0: fixed point black
      {300, 300, 1, 1, 2, 2},      // fixed point 0, two levels low
      {300, 300, 1, 1, 1, 0},      // fixed point 0, one level low: kept
      {300, 300, 1, 1, 0, 0},
  };
  // Each case gets its own interaction object, so no state carries from one case to the next.
  for (const Case& c : cases) {
    Bitmap source = Uniform(c.sw, c.sh, c.value);
    Bitmap destination(c.dw, c.dh, PixelFormat::Bit32);
    core::ScriptedInteraction interaction;
    ASSERT_TRUE(MakeThumbnail(source, destination, interaction));
    // Shrinking leaves both the source and the destination in the 24-bit format.
    EXPECT_EQ(source.Format(), PixelFormat::Bit24);  // the side effect on the source
    EXPECT_EQ(destination.Format(), PixelFormat::Bit24);
    const int expected = c.expected;
    for (int32_t y = 0; y < c.dh; ++y) {
      for (int32_t x = 0; x < c.dw; ++x) {
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(Channel(destination, x, y, ch), expected) << c.sw << "->" << c.dw;
      }
    }
  }
}

// The exact averages here are 127.5, truncated to 127. For 400 x 1, the 200 white pixels sum to
// 51000, and 51000 * 163 div 65536 = 126, within one level, so it is kept.
TEST(MakeThumbnail, LargeBlocksOfMixedPixelsGiveTheirTruncatedAverage) {
  // Half the columns 0, half 255: the exact average 127.5 of every block.
  struct Case {
    int32_t sw, sh, dw, dh;
    int expected;
  };
  const std::vector<Case> cases{
      {400, 1, 1, 1, 126},     // 400 pixels: fixed point 126 is within one level of 127, kept
      {300, 300, 1, 1, 127},   // 90000 pixels: fixed point 0
      {600, 400, 3, 2, 127},   // 40000-pixel blocks, factor 1: fixed point 77
      {1000, 60, 1, 1, 127}};  // 60000 pixels, factor 1: fixed point 116
  for (const Case& c : cases) {
    Bitmap source = Uniform(c.sw, c.sh, 0);
    for (int32_t y = 0; y < c.sh; ++y) {
      // Starting at x = 1 with step 2 makes the odd columns white, so each even-width block holds
      // equal numbers of 0 and 255. The byte offset is 4 x because the source is still 32-bit
      // here.
      for (int32_t x = 1; x < c.sw; x += 2) {
        for (int ch = 0; ch < 3; ++ch)
          source.ScanLine(y)[4 * x + ch] = 255;
      }
    }
    Bitmap destination(c.dw, c.dh, PixelFormat::Bit32);
    core::ScriptedInteraction interaction;
    ASSERT_TRUE(MakeThumbnail(source, destination, interaction));
    for (int32_t y = 0; y < c.dh; ++y) {
      for (int32_t x = 0; x < c.dw; ++x)
        EXPECT_EQ(Channel(destination, x, y, 1), c.expected) << c.sw << "x" << c.sh << "->" << c.dw;
    }
  }
}

TEST(MakeThumbnail, SinglePrecisionStepLeavesTheLastColumnAndRowUnread) {
  // 10 -> 3: the stored step is 3.3333332538604736, the edges 0, 3, 6, 9.
  Bitmap source = Uniform(10, 10, 100);
  // Row 9 and column 9 are painted white, the fourth byte included. If any block read them, its
  // average would rise above 99.
  for (int32_t i = 0; i < 10; ++i) {
    for (int c = 0; c < 4; ++c) {
      source.ScanLine(9)[4 * i + c] = 255;
      source.ScanLine(i)[4 * 9 + c] = 255;
    }
  }
  Bitmap destination(3, 3, PixelFormat::Bit32);
  core::ScriptedInteraction interaction;
  ASSERT_TRUE(MakeThumbnail(source, destination, interaction));
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(Channel(destination, x, y, 1), 99);  // 100 * 9 * 7281 div 65536
  }
}

// With 1000 to 333 the step is just over 3, and the last block does reach column 999: only output
// column 332 sees the white pixel, and column 331 stays black.
TEST(MakeThumbnail, ThousandToThreeHundredThirtyThreeReadsTheLastColumn) {
  Bitmap source = Uniform(1000, 1, 0);
  for (int c = 0; c < 3; ++c)
    source.ScanLine(0)[4 * 999 + c] = 255;
  Bitmap destination(333, 1, PixelFormat::Bit32);
  core::ScriptedInteraction interaction;
  ASSERT_TRUE(MakeThumbnail(source, destination, interaction));
  EXPECT_GT(Channel(destination, 332, 0, 0), 0);
  EXPECT_EQ(Channel(destination, 331, 0, 0), 0);
}

TEST(MakeThumbnail, EnlargingStretchesTheCentredCrop) {
  // 100 x 50 into 200 x 200: the central 50 x 50 square (x 25..74) is stretched 4 times.
  Bitmap source(100, 50, PixelFormat::Bit32);
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      source.ScanLine(y)[4 * x] = static_cast<uint8_t>(x);
      source.ScanLine(y)[4 * x + 1] = static_cast<uint8_t>(y);
    }
  }
  Bitmap destination(200, 200, PixelFormat::Bit32);
  core::ScriptedInteraction interaction;
  ASSERT_TRUE(MakeThumbnail(source, destination, interaction));
  // Enlarging keeps both images 32-bit, unlike shrinking.
  EXPECT_EQ(destination.Format(), PixelFormat::Bit32);
  EXPECT_EQ(source.Format(), PixelFormat::Bit32);
  // i = 3 and 4 sit on either side of a stretch boundary, and i = 199 maps to the crop's last
  // column or row: 25 + 49 = 74 for x, 49 for y.
  for (int32_t i : {0, 3, 4, 101, 199}) {
    EXPECT_EQ(Channel(destination, i, 7, 0), 25 + i / 4) << i;
    EXPECT_EQ(Channel(destination, 7, i, 1), i / 4) << i;
  }
}

TEST(MakeThumbnail, EnlargingATallImageCropsRows) {
  // 10 x 40 into 20 x 20: dw / dh = 1 >= 0.25, so cw = 10, ch = 20 * 10 / 20 = 10, y0 = 20 - 5.
  Bitmap source(10, 40, PixelFormat::Bit32);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 10; ++x)
      source.ScanLine(y)[4 * x + 1] = static_cast<uint8_t>(y);
  }
  Bitmap destination(20, 20, PixelFormat::Bit32);
  core::ScriptedInteraction interaction;
  ASSERT_TRUE(MakeThumbnail(source, destination, interaction));
  // Destination row 0 reads source row 15, and row 19 reads 15 + 19 / 2 = 24.
  EXPECT_EQ(Channel(destination, 0, 0, 1), 15);
  EXPECT_EQ(Channel(destination, 0, 19, 1), 24);
}

// Either image being empty gives false before any format change, so the 32-bit image stays 32-bit.
TEST(MakeThumbnail, EmptyImagesDoNothing) {
  Bitmap empty;
  Bitmap image = Uniform(3, 3, 9);
  core::ScriptedInteraction interaction;
  EXPECT_FALSE(MakeThumbnail(empty, image, interaction));
  EXPECT_FALSE(MakeThumbnail(image, empty, interaction));
  EXPECT_EQ(image.Format(), PixelFormat::Bit32);
}

// An empty destination is created at the asked size. Shrinking 8 x 8 value 50 into 4 x 2 loses one
// level, giving 49. Enlarging 2 x 2 to 6 x 6 keeps the exact 70.
TEST(ResizeBitmap, MakesOrResizesTheDestination) {
  Bitmap source = Uniform(8, 8, 50);
  Bitmap destination;
  core::ScriptedInteraction interaction;
  ASSERT_TRUE(ResizeBitmap(source, destination, 4, 2, interaction));
  EXPECT_EQ(destination.Width(), 4);
  EXPECT_EQ(destination.Height(), 2);
  EXPECT_EQ(Channel(destination, 3, 1, 2), 49);

  Bitmap grown;
  Bitmap small = Uniform(2, 2, 70);
  ASSERT_TRUE(ResizeBitmap(small, grown, 6, 6, interaction));
  EXPECT_EQ(grown.Format(), PixelFormat::Bit32);  // a new bitmap, filled by stretching
  EXPECT_EQ(Channel(grown, 5, 5, 0), 70);
}

// An empty source, a width of 0 or below, and a 2^20 by 2^20 size (2^40 pixels) are all refused,
// and the destination stays as it was.
TEST(ResizeBitmap, RefusesEmptySourcesAndAbsurdSizes) {
  Bitmap source = Uniform(8, 8, 50);
  Bitmap destination = Uniform(2, 2, 7);
  const Bitmap before = destination;
  Bitmap empty;
  core::ScriptedInteraction interaction;
  EXPECT_FALSE(ResizeBitmap(empty, destination, 4, 4, interaction));
  EXPECT_FALSE(ResizeBitmap(source, destination, 0, 4, interaction));
  EXPECT_FALSE(ResizeBitmap(source, destination, -3, 4, interaction));
  EXPECT_FALSE(ResizeBitmap(source, destination, 1 << 20, 1 << 20, interaction));
  EXPECT_EQ(destination, before);
}

// The crop is done in place and keeps the 8-bit format. With one byte per pixel, byte 50 of row 0
// is x = 50 and ends up at (0, 0). Column 49, just left of the block, is dropped.
TEST(CropBitmap, CopiesTheBlockPixelForPixel) {
  Bitmap image(400, 300, PixelFormat::Bit8);
  image.ScanLine(0)[50] = 17;
  image.ScanLine(299)[349] = 200;
  image.ScanLine(0)[49] = 99;
  ASSERT_TRUE(CropBitmap(image, 50, 0, 300, 300));
  EXPECT_EQ(image.Width(), 300);
  EXPECT_EQ(image.Height(), 300);
  EXPECT_EQ(image.Format(), PixelFormat::Bit8);
  EXPECT_EQ(image.ScanLine(0)[0], 17);
  EXPECT_EQ(image.ScanLine(299)[299], 200);
}

// A block that starts past the right edge, or has zero width, fails and leaves the image. The
// block at (8, -2) of 5 x 5 is clipped to x 8..9 and y 0..2, giving 2 x 3.
TEST(CropBitmap, ClipsToTheImageAndRefusesBlocksOutside) {
  Bitmap image = Uniform(10, 10, 5);
  EXPECT_FALSE(CropBitmap(image, 20, 0, 5, 5));
  EXPECT_FALSE(CropBitmap(image, 0, 0, 0, 5));
  EXPECT_EQ(image.Width(), 10);
  ASSERT_TRUE(CropBitmap(image, 8, -2, 5, 5));
  EXPECT_EQ(image.Width(), 2);
  EXPECT_EQ(image.Height(), 3);
}

// Values are clamped into 40..120. The argument is wide enough that 2^40 and negative values are
// clamped rather than wrapped.
TEST(ThumbSize, IsClampedToFortyToHundredTwenty) {
  EXPECT_EQ(ClampThumbSize(30), 40);
  EXPECT_EQ(ClampThumbSize(200), 120);
  EXPECT_EQ(ClampThumbSize(60), 60);
  EXPECT_EQ(ClampThumbSize(int64_t{1} << 40), 120);
  EXPECT_EQ(ClampThumbSize(-5), 40);
}

}  // namespace
}  // namespace quill::raster
