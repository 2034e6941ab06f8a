/*
 * Tests of the colour-depth helpers. ChangeColorBits narrows colours to what a format could hold
 * but keeps the image's own format. GroupAndAssimulateColor floors each channel to a step and
 * leaves 24 bits. RGBToCMYK and AddUnderColor are checked against worked values. Seeded random
 * 32-bit pictures supply every kind of colour, and the expected results come from the palette and
 * masking helpers rather than from the code under test.
 */
#include "raster/color_depth.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "raster/convert.h"
#include "raster/palette.h"

namespace quill::raster {
namespace {

// Random bytes fill all of the data, so the fourth byte of each pixel is random too; the
// DirectFormats test uses that to show those bytes come through untouched.
Bitmap RandomColours(int32_t w, int32_t h, uint32_t seed) {
  Bitmap b(w, h, PixelFormat::Bit32);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t i = 0; i < b.DataSize(); ++i)
    b.Data()[i] = static_cast<uint8_t>(byte(rng));
  return b;
}

TEST(ChangeColorBits, PaletteFormatsLeaveOnlyTheNearestPaletteColours) {
  const Bitmap original = RandomColours(40, 25, 3);
  for (PixelFormat f : {PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8}) {
    SCOPED_TRACE(core::Name(f));
    Bitmap b = original;
    // The format argument only chooses which colours are allowed; the picture itself stays 32
    // bits.
    ChangeColorBits(b, f);
    ASSERT_EQ(b.Format(), PixelFormat::Bit32);
    const Palette& p = FixedPalette(f);
    std::set<int32_t> seen;
    for (int32_t y = 0; y < b.Height(); ++y) {
      for (int32_t x = 0; x < b.Width(); ++x) {
        const int32_t c = original.PixelColor(x, y);
        const PaletteEntry& e = p[NearestIndex(p, RedOf(c), GreenOf(c), BlueOf(c))];
        ASSERT_EQ(b.PixelColor(x, y), ColorValue(e.Red, e.Green, e.Blue)) << x << "," << y;
        seen.insert(b.PixelColor(x, y));
      }
    }
    // With 1000 random pixels both entries of the two-colour palette turn up, so the set holds
    // exactly black and white.
    if (f == PixelFormat::Bit1) {
      EXPECT_EQ(seen, (std::set<int32_t>{0, 0xFFFFFF}));
    }
  }
}

TEST(ChangeColorBits, DirectFormats) {
  const Bitmap original = RandomColours(17, 9, 4);
  struct Case {
    PixelFormat format;
    int redMask, greenMask, blueMask;
  };
  // The masks keep the high bits each format stores: 5 per channel for 15 bits, and 6 for green in
  // 16 bits; for example, red 0x6F becomes 0x68 in either.
  const Case cases[] = {{PixelFormat::Bit15, 0xF8, 0xF8, 0xF8},
                        {PixelFormat::Bit16, 0xF8, 0xFC, 0xF8},
                        {PixelFormat::Bit24, 0xFF, 0xFF, 0xFF},
                        {PixelFormat::Bit32, 0xFF, 0xFF, 0xFF},
                        {PixelFormat::Device, 0xFF, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(core::Name(c.format));
    Bitmap b = original;
    ChangeColorBits(b, c.format);
    for (int32_t y = 0; y < b.Height(); ++y) {
      for (int32_t x = 0; x < b.Width(); ++x) {
        const int32_t o = original.PixelColor(x, y);
        ASSERT_EQ(b.PixelColor(x, y),
                  ColorValue(RedOf(o) & c.redMask, GreenOf(o) & c.greenMask, BlueOf(o) & c.blueMask));
      }
    }
    // Where nothing is masked, the whole bitmap must equal the original byte for byte, so the
    // spare byte of each pixel must not be rewritten.
    if (c.redMask == 0xFF) {
      EXPECT_EQ(b, original) << "reserved bytes included";
    }
  }
}

TEST(ChangeColorBits, KeepsTheImagesOwnFormatAndPalette) {
  Bitmap grey(4, 1, PixelFormat::Bit8);
  grey.SetPalette(GreyPalette(256));
  const uint8_t values[] = {10, 100, 130, 250};
  for (int x = 0; x < 4; ++x)
    grey.ScanLine(0)[x] = values[x];
  // The request picks among the 1-bit colours but writes them as indices of the image's own grey
  // palette, so 10 and 100 land on index 0 and 130 and 250 on index 255.
  ChangeColorBits(grey, PixelFormat::Bit1);
  EXPECT_EQ(grey.Format(), PixelFormat::Bit8);
  EXPECT_EQ(grey.Colors(), GreyPalette(256));
  const uint8_t expected[] = {0, 0, 255, 255};
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(grey.ScanLine(0)[x], expected[x]) << x;
}

TEST(ChangeColorBits, CustomAndEmptyChangeNothing) {
  Bitmap b = RandomColours(3, 3, 9);
  const Bitmap before = b;
  ChangeColorBits(b, PixelFormat::Custom);
  EXPECT_EQ(b, before);
  Bitmap empty;
  ChangeColorBits(empty, PixelFormat::Bit1);
  EXPECT_TRUE(empty.Empty());
}

TEST(GroupAndAssimulateColor, LevelsEveryChannelAndLeaves24Bits) {
  Bitmap b(2, 1, PixelFormat::Bit32);
  b.SetPixelColor(0, 0, ColorValue(255, 50, 49));
  b.SetPixelColor(1, 0, ColorValue(24, 25, 0));
  // Level 10 gives a step of 255 / 10 = 25 in integer arithmetic, and each channel drops to the
  // multiple of 25 at or below it: 49 becomes 25, 24 becomes 0, 255 becomes 250.
  ASSERT_TRUE(GroupAndAssimulateColor(b, 10));
  EXPECT_EQ(b.Format(), PixelFormat::Bit24);
  EXPECT_EQ(b.PixelColor(0, 0), ColorValue(250, 50, 25));
  EXPECT_EQ(b.PixelColor(1, 0), ColorValue(0, 25, 0));
}

TEST(GroupAndAssimulateColor, LevelTable) {
  struct Case {
    int level;
    uint8_t in;
    uint8_t out;
  };
  // Every case fits the same rule: level 2 steps by 127, so 128 gives 127 and 255 gives 254;
  // levels 128 and 255 step by 1; levels 0 and below leave values alone.
  const Case cases[] = {{1, 254, 0},   {1, 255, 255}, {2, 126, 0},   {2, 128, 127},  {2, 255, 254},
                        {128, 77, 77}, {255, 3, 3},   {0, 201, 201}, {-5, 201, 201}, {10, 49, 25}};
  for (const Case& c : cases) {
    Bitmap b(1, 1, PixelFormat::Bit24);
    b.SetPixelColor(0, 0, ColorValue(c.in, c.in, c.in));
    GroupAndAssimulateColor(b, c.level);
    EXPECT_EQ(b.PixelColor(0, 0), ColorValue(c.out, c.out, c.out))
        << "level " << c.level << " value " << int(c.in);
  }
}

TEST(GroupAndAssimulateColor, LeavesRowPaddingAndEmptyImagesAlone) {
  Bitmap b(1, 2, PixelFormat::Bit24);  // 3 bytes of pixel and 1 byte of padding per row
  b.ScanLine(0)[3] = 0x7F;
  // Level 3 steps by 85, and 255 is 3 × 85, so white stays white; the byte written after the pixel
  // shows whether anything beyond the pixels was touched.
  b.SetPixelColor(0, 0, 0xFFFFFF);
  GroupAndAssimulateColor(b, 3);
  EXPECT_EQ(b.ScanLine(0)[3], 0x7F);
  EXPECT_EQ(b.PixelColor(0, 0), ColorValue(255, 255, 255));
  Bitmap empty;
  // An empty image still counts as success.
  EXPECT_TRUE(GroupAndAssimulateColor(empty, 3));
  EXPECT_TRUE(empty.Empty());
}

TEST(Cmyk, RGBToCMYKCases) {
  struct Case {
    uint8_t r, g, b;
    CmykColor cmyk;
  };
  // The expected values follow K = 255 − max(r, g, b) and C, M, Y = max minus each channel; for
  // 100, 150, 200 the max is 200, giving 100, 50, 0 and K 55.
  const Case cases[] = {{0, 0, 0, {0, 0, 0, 255}},
                        {255, 255, 255, {0, 0, 0, 0}},
                        {255, 0, 0, {0, 255, 255, 0}},
                        {100, 150, 200, {100, 50, 0, 55}},
                        {10, 10, 10, {0, 0, 0, 245}}};
  for (const Case& c : cases) {
    const CmykColor got = RGBToCMYK(c.r, c.g, c.b);
    EXPECT_EQ(got, c.cmyk) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " gave " << int(got.C) << ","
                           << int(got.M) << "," << int(got.Y) << "," << int(got.K);
  }
}

TEST(Cmyk, AddUnderColorCases) {
  // The grey share moved into K is min(C, M, Y) limited by 255 − K: here that is 5, since K
  // already stands at 250, so each of C, M, Y drops by 5.
  EXPECT_EQ(AddUnderColor({10, 20, 30, 250}), (CmykColor{5, 15, 25, 255}));
  EXPECT_EQ(AddUnderColor({10, 20, 30, 0}), (CmykColor{0, 10, 20, 10}));
  EXPECT_EQ(AddUnderColor({0, 0, 0, 255}), (CmykColor{0, 0, 0, 255}));
  // With K at 255 nothing can move, so even full C, M, Y stay as they are.
  EXPECT_EQ(AddUnderColor({255, 255, 255, 255}), (CmykColor{255, 255, 255, 255}));
  // After RGBToCMYK one of C, M, Y is 0, so the under-colour step changes nothing.
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 15) {
      for (int b = 0; b < 256; b += 15) {
        const CmykColor c = RGBToCMYK(uint8_t(r), uint8_t(g), uint8_t(b));
        ASSERT_EQ(AddUnderColor(c), c) << r << "," << g << "," << b;
      }
    }
  }
}

}  // namespace
}  // namespace quill::raster
