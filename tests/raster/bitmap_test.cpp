/*
 * Checks Bitmap's memory layout and pixel access for every pixel format: rows padded to whole
 * 4-byte words, fixed default palettes for the palette formats, how colours are reduced on write
 * and read back, and the bit order of packed pixels. It also pins down edge behaviour: reads and
 * writes outside the picture, palette indices past the end, clearing, and size limits enforced
 * before any memory is allocated. The row-pointer helpers are checked against ScanLine, and the
 * bit-count mapping is checked against BitsPerPixel.
 */
#include "raster/bitmap.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "raster/palette.h"

namespace quill::raster {
namespace {

TEST(Bitmap, RowsArePaddedToFourBytes) {
  struct Case {
    PixelFormat format;
    int32_t width;
    size_t stride;
  };
  // The stride is width times bits, rounded up to whole 32-bit words: 5 pixels at 24 bits are 15
  // bytes, padded to 16; 33 one-bit pixels need two words, or 8 bytes; 3 pixels at 15 bits take 2
  // bytes each, 6 bytes padded to 8.
  const Case cases[] = {
      {PixelFormat::Bit1, 1, 4},   {PixelFormat::Bit1, 32, 4},  {PixelFormat::Bit1, 33, 8},
      {PixelFormat::Bit4, 7, 4},   {PixelFormat::Bit4, 9, 8},   {PixelFormat::Bit8, 5, 8},
      {PixelFormat::Bit15, 3, 8},  {PixelFormat::Bit16, 2, 4},  {PixelFormat::Bit24, 1, 4},
      {PixelFormat::Bit24, 5, 16}, {PixelFormat::Bit32, 3, 12}, {PixelFormat::Device, 3, 12},
  };
  for (const Case& c : cases) {
    Bitmap b(c.width, 2, c.format);
    EXPECT_EQ(b.Stride(), c.stride) << core::Name(c.format) << " width " << c.width;
    EXPECT_EQ(b.DataSize(), 2 * c.stride);
    EXPECT_EQ(b.ScanLine(1), b.Data() + c.stride);
  }
  // Device is stored as 32 bit.
  EXPECT_EQ(Bitmap(3, 3, PixelFormat::Device).Format(), PixelFormat::Bit32);
}

TEST(Bitmap, PaletteFormatsGetTheirFixedPalette) {
  EXPECT_EQ(Bitmap(1, 1, PixelFormat::Bit1).Colors(), MonoPalette());
  EXPECT_EQ(Bitmap(1, 1, PixelFormat::Bit4).Colors(), Vga16Palette());
  EXPECT_EQ(Bitmap(1, 1, PixelFormat::Bit8).Colors(), Cube256Palette());
  EXPECT_TRUE(Bitmap(1, 1, PixelFormat::Bit24).Colors().empty());

  // A palette of the right size survives a reset; one of another size does not.
  Bitmap b(2, 2, PixelFormat::Bit8);
  // A 256-entry grey palette matches the size Bit8 needs, so Reset keeps it; Bit4 needs 16
  // entries, so Reset installs the VGA palette instead.
  b.SetPalette(GreyPalette(256));
  b.Reset(4, 4, PixelFormat::Bit8);
  EXPECT_EQ(b.Colors(), GreyPalette(256));
  b.Reset(4, 4, PixelFormat::Bit4);
  EXPECT_EQ(b.Colors(), Vga16Palette());
}

TEST(Bitmap, PixelColorRoundTripsPerFormat) {
  struct Case {
    PixelFormat format;
    int32_t stored;    // the colour stored
    int32_t readBack;  // what the format can hold of it
  };
  // The 15-bit format keeps the top five bits of each channel, so 255 reads back as 248 and 130 as
  // 128; 16 bit keeps six bits for green, giving 252 for 255 and 4 for 7. The 8-bit cube snaps to
  // steps of 51: 100, 160 and 210 become 102, 153 and 204.
  const Case cases[] = {
      {PixelFormat::Bit1, ColorValue(200, 200, 200), ColorValue(255, 255, 255)},
      {PixelFormat::Bit1, ColorValue(60, 20, 90), 0},
      {PixelFormat::Bit4, ColorValue(250, 10, 0), ColorValue(255, 0, 0)},
      {PixelFormat::Bit4, ColorValue(120, 130, 0), ColorValue(128, 128, 0)},
      {PixelFormat::Bit8, ColorValue(100, 160, 210), ColorValue(102, 153, 204)},
      {PixelFormat::Bit15, ColorValue(255, 255, 255), ColorValue(248, 248, 248)},
      {PixelFormat::Bit15, ColorValue(9, 17, 130), ColorValue(8, 16, 128)},
      {PixelFormat::Bit16, ColorValue(255, 255, 255), ColorValue(248, 252, 248)},
      {PixelFormat::Bit16, ColorValue(9, 7, 130), ColorValue(8, 4, 128)},
      {PixelFormat::Bit24, ColorValue(1, 2, 3), ColorValue(1, 2, 3)},
      {PixelFormat::Bit32, ColorValue(251, 2, 3), ColorValue(251, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::Name(c.format));
    Bitmap b(11, 3, c.format);
    // Odd columns check the nibble and bit order of the packed formats.
    for (int32_t x : {0, 1, 5, 10}) {
      b.SetPixelColor(x, 2, c.stored);
      EXPECT_EQ(b.PixelColor(x, 2), c.readBack) << "x " << x;
      // Row 1 and pixel (0,0) are never written, so a stray write from row 2 into row 1 shows up
      // as a difference.
      EXPECT_EQ(b.PixelColor(x, 1), b.PixelColor(0, 0)) << "neighbours untouched";
    }
  }
}

TEST(Bitmap, PackedPixelsPutTheLeftmostInTheHighBits) {
  Bitmap mono(8, 1, PixelFormat::Bit1);
  mono.SetPixelColor(0, 0, 0xFFFFFF);
  mono.SetPixelColor(6, 0, 0xFFFFFF);
  // Pixel 0 is bit 7 and pixel 6 is bit 1, giving 0x80 | 0x02.
  EXPECT_EQ(mono.ScanLine(0)[0], 0x82);
  Bitmap vga(2, 1, PixelFormat::Bit4);
  vga.SetPixelColor(0, 0, ColorValue(0, 0, 255));  // index 12
  vga.SetPixelColor(1, 0, ColorValue(255, 0, 0));  // index 9
  // The left pixel's index 12 fills the high nibble, and the right pixel's 9 fills the low nibble.
  EXPECT_EQ(vga.ScanLine(0)[0], 0xC9);
  Bitmap hi(1, 1, PixelFormat::Bit16);
  hi.SetPixelColor(0, 0, ColorValue(255, 0, 0));
  // Red occupies the top five bits of the 16-bit value, which is stored low byte first: 0x00, then
  // 0xF8.
  EXPECT_EQ(hi.ScanLine(0)[0], 0x00);
  EXPECT_EQ(hi.ScanLine(0)[1], 0xF8);
}

TEST(Bitmap, OutsideTheImageReadsZeroAndWritesNothing) {
  Bitmap b(2, 2, PixelFormat::Bit32);
  b.SetPixelColor(0, 0, 0x123456);
  const Bitmap before = b;
  // Negative, one-past-the-end and extreme coordinates must neither read nor write.
  for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MIN, INT32_MAX}}) {
    b.SetPixelColor(x, y, 0xFFFFFF);
    EXPECT_EQ(b.PixelColor(x, y), 0);
  }
  EXPECT_EQ(b, before);
  EXPECT_EQ(Bitmap().PixelColor(0, 0), 0);
}

// Index 200 lies past the four grey entries and reads as black.
TEST(Bitmap, IndexBeyondThePaletteReadsBlack) {
  Bitmap b(1, 1, PixelFormat::Bit8);
  b.SetPalette(GreyPalette(4));
  b.ScanLine(0)[0] = 200;
  EXPECT_EQ(b.PixelColor(0, 0), 0);
}

TEST(Bitmap, ClearKeepsTheFormat) {
  Bitmap b(5, 5, PixelFormat::Bit24);
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.DataSize(), 0u);
  EXPECT_EQ(b.Format(), PixelFormat::Bit24);
  // IsGraphicEmpty treats a null pointer the same as an empty bitmap.
  EXPECT_TRUE(IsGraphicEmpty(&b));
  EXPECT_TRUE(IsGraphicEmpty(nullptr));
  // A zero width counts as empty whatever the height.
  EXPECT_TRUE(Bitmap(0, 7, PixelFormat::Bit32).Empty());
}

TEST(Bitmap, RowPointersViewTheRows) {
  Bitmap b(3, 4, PixelFormat::Bit24);
  const PByteAry2D rows = RowPointers(b);
  ASSERT_EQ(rows.size(), 4u);
  for (int32_t y = 0; y < 4; ++y)
    EXPECT_EQ(rows[static_cast<size_t>(y)], b.ScanLine(y));
  pRGB24Ary2D rgb = RGB24RowPointers(b);
  ASSERT_EQ(rgb.size(), 4u);
  // Writing through the 24-bit view changes the bitmap itself, as the read of pixel (1,2) shows.
  rgb[2][1].Red = 77;
  EXPECT_EQ(RedOf(b.PixelColor(1, 2)), 77);
  Bitmap other(3, 4, PixelFormat::Bit32);
  // The 24-bit view is empty for any other format.
  EXPECT_TRUE(RGB24RowPointers(other).empty());
}

TEST(ImageSize, LimitsAreCheckedBeforeAllocating) {
  struct Case {
    int64_t width;
    int64_t height;
    bool ok;
  };
  // Each side may be 32768 at most, and the area has its own limit: 16384 × 32768 passes, while
  // 32768 × 16385 fails. Negative sides and INT64_MAX fail too.
  const Case cases[] = {
      {0, 0, true},          {32768, 1, true},      {1, 32768, true},      {16384, 32768, true},
      {32769, 1, false},     {1, 32769, false},     {-1, 5, false},        {5, -1, false},
      {32768, 16385, false}, {32768, 32768, false}, {INT64_MAX, 1, false},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(CheckImageSize(c.width, c.height, &reason), c.ok) << c.width << " x " << c.height;
    // A reason is filled in exactly when the size is refused.
    EXPECT_EQ(reason.empty(), c.ok);
  }
  Bitmap b(2, 2, PixelFormat::Bit8);
  const Bitmap before = b;
  // Reset reports bad sizes as length_error and a format without a layout as invalid_argument, and
  // the bitmap keeps its earlier contents either way.
  EXPECT_THROW(b.Reset(40000, 1, PixelFormat::Bit8), std::length_error);
  EXPECT_THROW(b.Reset(32768, 32768, PixelFormat::Bit32), std::length_error);
  EXPECT_THROW(b.Reset(-3, 3, PixelFormat::Bit32), std::length_error);
  EXPECT_THROW(b.Reset(3, 3, PixelFormat::Custom), std::invalid_argument);
  EXPECT_EQ(b, before) << "a refused reset changes nothing";
  // The constructor applies the same height limit.
  EXPECT_THROW(Bitmap(1, 100000, PixelFormat::Bit1), std::length_error);
}

TEST(PixelFormats, BitsAndFormatsCorrespond) {
  for (int bits : {1, 4, 8, 15, 16, 24, 32})
    EXPECT_EQ(BitsPerPixel(FormatForBits(bits)), bits);
  // A bit count with no format maps to Custom, whose bit count is 0.
  EXPECT_EQ(FormatForBits(2), PixelFormat::Custom);
  EXPECT_EQ(BitsPerPixel(PixelFormat::Device), 32);
  EXPECT_EQ(BitsPerPixel(PixelFormat::Custom), 0);
}

}  // namespace
}  // namespace quill::raster
