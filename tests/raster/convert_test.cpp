/*
 * Tests of pixel-format conversion and drawing. They cover ConvertFormat and Converted between all
 * pairs of the seven fixed formats, DrawBitmap with clipping and conversion into the destination's
 * format and palette, StretchDraw by destination pixel centres, and CopyRect with its zeroed
 * outside. Expected colours come from Representable and NearestIndex, worked out apart from the
 * converter, and random raw bytes try every pixel value a format can hold. Several tests draw an
 * image onto itself or use positions at the int32 limits, to check that overlap and overflow still
 * give a plain copy or leave the picture alone.
 */
#include "raster/convert.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "raster/palette.h"

namespace quill::raster {
namespace {

// Device and Custom are left out: the format test further down shows that Device converts to 32
// bits and Custom throws.
const PixelFormat kFormats[] = {PixelFormat::Bit1,  PixelFormat::Bit4,  PixelFormat::Bit8, PixelFormat::Bit15,
                                PixelFormat::Bit16, PixelFormat::Bit24, PixelFormat::Bit32};

bool IsPalette(PixelFormat f) {
  return f == PixelFormat::Bit1 || f == PixelFormat::Bit4 || f == PixelFormat::Bit8;
}

// Random raw bytes make every kind of pixel the format can hold.
Bitmap RandomBitmap(int32_t w, int32_t h, PixelFormat format, uint32_t seed) {
  Bitmap b(w, h, format);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  // Padding bytes and the spare top bit of 15-bit pixels come out random too; the round-trip test
  // clears that bit before it compares.
  for (size_t i = 0; i < b.DataSize(); ++i)
    b.Data()[i] = static_cast<uint8_t>(byte(rng));
  return b;
}

// What a colour becomes when stored in a format, computed independently of the converter.
int32_t Representable(int32_t color, PixelFormat f) {
  const uint8_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  switch (f) {
    case PixelFormat::Bit1:
    case PixelFormat::Bit4:
    case PixelFormat::Bit8: {
      // Palette formats are judged against their fixed palette, which a conversion into a
      // different palette format installs, as the pair test asserts.
      const PaletteEntry& e = FixedPalette(f)[NearestIndex(FixedPalette(f), r, g, b)];
      return ColorValue(e.Red, e.Green, e.Blue);
    }
    case PixelFormat::Bit15:
      return ColorValue(r & 0xF8, g & 0xF8, b & 0xF8);
    case PixelFormat::Bit16:
      return ColorValue(r & 0xF8, g & 0xFC, b & 0xF8);
    default:
      return color;
  }
}

TEST(ConvertFormat, EveryPairMapsEveryPixelToWhatTheTargetCanHold) {
  for (PixelFormat from : kFormats) {
    const Bitmap source = RandomBitmap(13, 5, from, 100 + static_cast<uint32_t>(from));
    for (PixelFormat to : kFormats) {
      SCOPED_TRACE(testing::Message() << core::Name(from) << " -> " << core::Name(to));
      const Bitmap converted = Converted(source, to);
      ASSERT_EQ(converted.Format(), to);
      ASSERT_EQ(converted.Width(), 13);
      ASSERT_EQ(converted.Height(), 5);
      if (from != to && IsPalette(to)) {
        EXPECT_EQ(converted.Colors(), FixedPalette(to));
      }
      for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
          // A same-format conversion must give back exactly the source colours, with no rounding
          // through any palette.
          const int32_t expected =
              from == to ? source.PixelColor(x, y) : Representable(source.PixelColor(x, y), to);
          ASSERT_EQ(converted.PixelColor(x, y), expected) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST(ConvertFormat, RoundTripsThroughWiderFormatsAreExact) {
  struct Case {
    PixelFormat format;
    PixelFormat via;
  };
  std::vector<Case> cases;
  // Each format goes out to 24 and 32 bits and back; the extra cases use narrower detours that
  // still hold every value: 15 via 16 bits, and 1 via 4 and 8 bits.
  for (PixelFormat f : kFormats) {
    cases.push_back({f, PixelFormat::Bit24});
    cases.push_back({f, PixelFormat::Bit32});
  }
  cases.push_back({PixelFormat::Bit15, PixelFormat::Bit16});
  cases.push_back({PixelFormat::Bit1, PixelFormat::Bit4});
  cases.push_back({PixelFormat::Bit1, PixelFormat::Bit8});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << core::Name(c.format) << " via " << core::Name(c.via));
    Bitmap original = RandomBitmap(9, 4, c.format, 7);
    if (c.format == PixelFormat::Bit15) {
      // The spare top bit of a 15-bit word carries nothing.
      for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 9; ++x)
          original.ScanLine(y)[2 * x + 1] &= 0x7F;
      }
    }
    Bitmap b = original;
    ConvertFormat(b, c.via);
    ConvertFormat(b, c.format);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 9; ++x)
        ASSERT_EQ(b.PixelColor(x, y), original.PixelColor(x, y)) << x << "," << y;
    }
    // 32-bit images skip the byte check because a trip through 24 bits clears their fourth byte,
    // as the next test shows.
    if (c.format != PixelFormat::Bit32) {
      // Same pixels in the same bytes, padding aside.
      const size_t used =
          (static_cast<size_t>(9) * static_cast<size_t>(original.Bits() == 15 ? 16 : original.Bits())) / 8;
      for (int32_t y = 0; y < 4; ++y) {
        for (size_t i = 0; i < used; ++i)
          ASSERT_EQ(b.ScanLine(y)[i], original.ScanLine(y)[i]) << y << ":" << i;
      }
    }
  }
}

TEST(ConvertFormat, ReservedByteSurvivesOnlyBetween32BitImages) {
  Bitmap b(2, 1, PixelFormat::Bit32);
  b.ScanLine(0)[3] = 0xAB;
  Bitmap dst(2, 1, PixelFormat::Bit32);
  DrawBitmap(dst, b, 0, 0);
  EXPECT_EQ(dst.ScanLine(0)[3], 0xAB);
  // The trip through 24 bits drops that byte, and widening back to 32 fills it with zero.
  Bitmap through = Converted(Converted(b, PixelFormat::Bit24), PixelFormat::Bit32);
  EXPECT_EQ(through.ScanLine(0)[3], 0);
}

TEST(ConvertFormat, SameFormatDeviceCustomAndEmpty) {
  Bitmap grey(3, 1, PixelFormat::Bit8);
  grey.SetPalette(GreyPalette(256));
  grey.ScanLine(0)[1] = 77;
  const Bitmap before = grey;
  ConvertFormat(grey, PixelFormat::Bit8);
  EXPECT_EQ(grey, before) << "own palette kept";
  // The exception comes before any change, as the following check confirms.
  EXPECT_THROW(ConvertFormat(grey, PixelFormat::Custom), std::invalid_argument);
  EXPECT_EQ(grey, before);
  ConvertFormat(grey, PixelFormat::Device);
  EXPECT_EQ(grey.Format(), PixelFormat::Bit32);
  EXPECT_EQ(grey.PixelColor(1, 0), ColorValue(77, 77, 77));

  Bitmap empty;
  ConvertFormat(empty, PixelFormat::Bit4);
  EXPECT_TRUE(empty.Empty());
  // An empty image takes the requested format but stays empty.
  EXPECT_EQ(empty.Format(), PixelFormat::Bit4);
}

// Fills a bitmap with distinct colours so that misplaced pixels show.
Bitmap Numbered(int32_t w, int32_t h, int32_t base) {
  Bitmap b(w, h, PixelFormat::Bit32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x)
      b.SetPixelColor(x, y, base + ColorValue(uint8_t(x * 20), uint8_t(y * 20), 0));
  }
  return b;
}

TEST(DrawBitmap, PlacesAndClipsPixelByPixel) {
  const Bitmap src = Numbered(3, 2, ColorValue(0, 0, 200));
  // The positions cover full overlap, partial overlap at each side and corner, and lying wholly
  // just past an edge.
  const int32_t positions[][2] = {{0, 0}, {1, 1}, {3, 2}, {-2, -1}, {4, 3}, {-3, 0}, {5, 0}, {0, 4}, {-1, 3}};
  for (const auto& p : positions) {
    SCOPED_TRACE(testing::Message() << "at " << p[0] << "," << p[1]);
    Bitmap dst = Numbered(5, 4, ColorValue(0, 0, 50));
    const Bitmap before = dst;
    DrawBitmap(dst, src, p[0], p[1]);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 5; ++x) {
        const int32_t sx = x - p[0], sy = y - p[1];
        const bool inside = sx >= 0 && sy >= 0 && sx < 3 && sy < 2;
        ASSERT_EQ(dst.PixelColor(x, y), inside ? src.PixelColor(sx, sy) : before.PixelColor(x, y))
            << x << "," << y;
      }
    }
  }
}

TEST(DrawBitmap, ConvertsIntoTheDestinationFormatAndPalette) {
  const Bitmap src = RandomBitmap(6, 3, PixelFormat::Bit32, 5);
  // A packed destination at an odd column: neighbours in shared bytes must stay.
  for (PixelFormat f : {PixelFormat::Bit1, PixelFormat::Bit4}) {
    SCOPED_TRACE(core::Name(f));
    Bitmap dst = RandomBitmap(11, 5, f, 6);
    const Bitmap before = dst;
    // Column 3 is mid-byte in the 1-bit image and the second nibble of a byte in the 4-bit one,
    // and the last drawn column 8 shares its byte with column 9, so both row ends touch pixels
    // that must stay.
    DrawBitmap(dst, src, 3, 1);
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 11; ++x) {
        const bool inside = x >= 3 && x < 9 && y >= 1 && y < 4;
        ASSERT_EQ(dst.PixelColor(x, y),
                  inside ? Representable(src.PixelColor(x - 3, y - 1), f) : before.PixelColor(x, y))
            << x << "," << y;
      }
    }
  }
  // An 8-bit image with its own palette takes the nearest colours of that palette.
  Bitmap grey(6, 3, PixelFormat::Bit8);
  grey.SetPalette(GreyPalette(8));
  DrawBitmap(grey, src, 0, 0);
  EXPECT_EQ(grey.Colors(), GreyPalette(8));
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      const int32_t c = src.PixelColor(x, y);
      // Indices are compared, not colours, so the drawing must choose exactly the entry
      // NearestIndex chooses.
      ASSERT_EQ(grey.ScanLine(y)[x], NearestIndex(GreyPalette(8), RedOf(c), GreenOf(c), BlueOf(c)));
    }
  }
}

TEST(DrawBitmap, LargeTransfersOntoAnOwnPaletteMatchBruteForce) {
  // Large enough for the converter to build a mapper for the palette instead of scanning it.
  const Bitmap src = RandomBitmap(160, 150, PixelFormat::Bit32, 21);
  Palette palette(256);
  std::mt19937 rng(22);
  for (auto& e : palette) {
    // Each entry takes three bytes of one random word, and the fixed seed keeps the palette the
    // same in every run.
    const uint32_t v = rng();
    e = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
  }
  Bitmap dst(160, 150, PixelFormat::Bit8);
  dst.SetPalette(palette);
  DrawBitmap(dst, src, 0, 0);
  for (int32_t y = 0; y < 150; ++y) {
    for (int32_t x = 0; x < 160; ++x) {
      const int32_t c = src.PixelColor(x, y);
      // All 24000 pixels must match a full scan of the palette, so the mapper has to agree with
      // NearestIndex index for index.
      ASSERT_EQ(dst.ScanLine(y)[x], NearestIndex(palette, RedOf(c), GreenOf(c), BlueOf(c))) << x << "," << y;
    }
  }
}

TEST(DrawBitmap, SameFormatAndPaletteCopiesIndices) {
  // Two entries of one colour: a colour-based copy would fold index 3 into index 1.
  Palette p = GreyPalette(4);
  p[3] = p[1];
  Bitmap src(4, 1, PixelFormat::Bit8);
  src.SetPalette(p);
  for (int32_t x = 0; x < 4; ++x)
    src.ScanLine(0)[x] = static_cast<uint8_t>(x);
  Bitmap dst(4, 1, PixelFormat::Bit8);
  dst.SetPalette(p);
  DrawBitmap(dst, src, 0, 0);
  EXPECT_EQ(dst.ScanLine(0)[3], 3);
}

TEST(DrawBitmap, OntoItselfActsLikeACopy) {
  Bitmap b = Numbered(4, 3, 0);
  const Bitmap before = b;
  // Source and destination are one bitmap, shifted by one pixel; the result must match drawing a
  // copy taken beforehand, so no pixel may be read after it has been overwritten.
  DrawBitmap(b, b, 1, 1);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t expected = (x >= 1 && y >= 1) ? before.PixelColor(x - 1, y - 1) : before.PixelColor(x, y);
      ASSERT_EQ(b.PixelColor(x, y), expected) << x << "," << y;
    }
  }
}

TEST(DrawBitmap, EmptyImagesAndFarPositionsDoNothing) {
  Bitmap dst = Numbered(3, 3, 0);
  const Bitmap before = dst;
  DrawBitmap(dst, Bitmap(), 0, 0);
  // Positions at the int32 limits must be clipped away without their sums wrapping round into the
  // picture.
  DrawBitmap(dst, Numbered(2, 2, 5), INT32_MAX, INT32_MIN);
  DrawBitmap(dst, Numbered(2, 2, 5), INT32_MIN, 0);
  EXPECT_EQ(dst, before);
  Bitmap empty;
  DrawBitmap(empty, dst, 0, 0);
  EXPECT_TRUE(empty.Empty());
}

// The source columns a stretched destination row takes, read back from a picture whose red
// channel numbers its columns.
std::vector<int> StretchedColumns(int srcWidth, const core::TRect& dstRect, const core::TRect& srcRect,
                                  int dstWidth) {
  Bitmap src(srcWidth, 1, PixelFormat::Bit32);
  // Red is the column plus one, so a destination pixel left at red 0 reads back as -1, which the
  // cases use for unchanged pixels.
  for (int x = 0; x < srcWidth; ++x)
    src.SetPixelColor(x, 0, ColorValue(uint8_t(x + 1), 0, 0));
  Bitmap dst(dstWidth, 1, PixelFormat::Bit32);
  StretchDraw(dst, dstRect, src, srcRect);
  std::vector<int> columns;
  for (int x = 0; x < dstWidth; ++x)
    columns.push_back(RedOf(dst.PixelColor(x, 0)) - 1);
  return columns;
}

TEST(StretchDraw, TakesTheSourcePixelUnderEachDestinationCentre) {
  struct Case {
    int srcWidth;
    core::TRect dstRect;
    core::TRect srcRect;
    int dstWidth;
    std::vector<int> columns;  // -1: left unchanged
  };
  // Each destination pixel takes the source column under its centre: for 4 columns onto 3, pixel 2
  // has centre 2.5, which maps to 2.5 × 4 / 3 ≈ 3.33, so column 3.
  const Case cases[] = {
      {2, {0, 0, 4, 1}, {0, 0, 2, 1}, 4, {0, 0, 1, 1}},
      {3, {0, 0, 2, 1}, {0, 0, 3, 1}, 2, {0, 2}},
      {4, {0, 0, 3, 1}, {0, 0, 4, 1}, 3, {0, 2, 3}},
      {3, {0, 0, 5, 1}, {0, 0, 3, 1}, 5, {0, 0, 1, 2, 2}},
      {5, {1, 0, 3, 1}, {1, 0, 5, 1}, 4, {-1, 2, 4, -1}},
      // Mirrored destination and mirrored source.
      {3, {3, 0, 0, 1}, {0, 0, 3, 1}, 3, {2, 1, 0}},
      {3, {0, 0, 3, 1}, {3, 0, 0, 1}, 3, {2, 1, 0}},
      {3, {3, 0, 0, 1}, {3, 0, 0, 1}, 3, {0, 1, 2}},
      // Clipped on the destination, and a source rectangle reaching beyond the source.
      {2, {-2, 0, 6, 1}, {0, 0, 2, 1}, 4, {0, 0, 1, 1}},
      {2, {0, 0, 4, 1}, {-1, 0, 3, 1}, 4, {-1, 0, 1, -1}},
      // Empty rectangles draw nothing.
      {2, {0, 0, 0, 1}, {0, 0, 2, 1}, 2, {-1, -1}},
      {2, {0, 0, 2, 1}, {1, 0, 1, 1}, 2, {-1, -1}},
  };
  // Clipping keeps the full scale: with the destination spanning -2 to 6, pixel 1 sits 3.5 from
  // its left edge and maps to 3.5 × 2 / 8 ≈ 0.88, so column 0; a source rectangle from -1 sends
  // the outer pixels to columns -1 and 2, outside the source, and they stay unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(StretchedColumns(c.srcWidth, c.dstRect, c.srcRect, c.dstWidth), c.columns)
        << "dst " << c.dstRect.Left << ".." << c.dstRect.Right << " src " << c.srcRect.Left << ".."
        << c.srcRect.Right;
  }
}

TEST(StretchDraw, ScalesBothAxesAndConverts) {
  Bitmap src(2, 2, PixelFormat::Bit32);
  const int32_t colours[2][2] = {{ColorValue(255, 0, 0), ColorValue(0, 255, 0)},
                                 {ColorValue(0, 0, 255), ColorValue(255, 255, 255)}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x)
      src.SetPixelColor(x, y, colours[y][x]);
  }
  Bitmap dst(6, 4, PixelFormat::Bit4);
  // The 2×2 source doubles on both axes into columns 1 to 4 of a 4-bit image, and the four pure
  // colours must come back exact; columns 0 and 5 keep their zero.
  StretchDraw(dst, {1, 0, 5, 4}, src, {0, 0, 2, 2});
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(dst.PixelColor(0, y), 0);
    EXPECT_EQ(dst.PixelColor(5, y), 0);
    for (int x = 1; x < 5; ++x)
      EXPECT_EQ(dst.PixelColor(x, y), colours[y / 2][(x - 1) / 2]) << x << "," << y;
  }
}

TEST(StretchDraw, HugeRectanglesStayBounded) {
  Bitmap src = Numbered(3, 3, 0);
  Bitmap dst(4, 4, PixelFormat::Bit24);
  // Across the whole int32 range, the 4×4 destination lies near the middle of the rectangle, which
  // maps to source pixel 1, 1, and the arithmetic must not overflow on the way.
  StretchDraw(dst, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, src, {0, 0, 3, 3});
  // The middle of an enormous rectangle shows the middle source pixel.
  EXPECT_EQ(dst.PixelColor(0, 0), src.PixelColor(1, 1));
  // The other way round the three source pixels are a speck that no destination centre hits.
  const Bitmap before = dst;
  StretchDraw(dst, {0, 0, 4, 4}, src, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  EXPECT_EQ(dst, before);
}

TEST(StretchDraw, OntoItself) {
  Bitmap b = Numbered(4, 1, 0);
  const Bitmap before = b;
  // The destination overlaps the source it is stretched from, so pixel 2 must read source pixel 1
  // as it was before pixel 1 was overwritten with pixel 0.
  StretchDraw(b, {0, 0, 4, 1}, b, {0, 0, 2, 1});
  EXPECT_EQ(b.PixelColor(1, 0), before.PixelColor(0, 0));
  EXPECT_EQ(b.PixelColor(2, 0), before.PixelColor(1, 0));
  EXPECT_EQ(b.PixelColor(3, 0), before.PixelColor(1, 0));
}

TEST(CopyRect, CopiesPixelsUnchangedAndZeroesWhatLiesOutside) {
  for (PixelFormat f : kFormats) {
    SCOPED_TRACE(core::Name(f));
    Bitmap src = RandomBitmap(9, 6, f, 11);
    // Palette sources get an explicit palette, the 1-bit one a grey pair, so that the palette
    // CopyRect carries over is a known one.
    if (IsPalette(f)) src.SetPalette(f == PixelFormat::Bit1 ? GreyPalette(2) : FixedPalette(f));
    // The rectangles cover the whole image, an inner part, overhangs at the top left and bottom
    // right, and one wholly outside.
    const core::TRect rects[] = {{0, 0, 9, 6}, {3, 1, 8, 4}, {-2, -1, 3, 2}, {7, 5, 12, 9}, {20, 20, 22, 21}};
    for (const auto& r : rects) {
      const Bitmap part = CopyRect(src, r);
      ASSERT_EQ(part.Format(), src.Format());
      ASSERT_EQ(part.Colors(), src.Colors());
      ASSERT_EQ(part.Width(), r.Right - r.Left);
      ASSERT_EQ(part.Height(), r.Bottom - r.Top);
      // A fresh 1×1 bitmap of the format gives the colour of a zero pixel, which is what CopyRect
      // must leave wherever the rectangle lies outside the source.
      const Bitmap zero(1, 1, f);
      for (int32_t y = 0; y < part.Height(); ++y) {
        for (int32_t x = 0; x < part.Width(); ++x) {
          const int32_t sx = r.Left + x, sy = r.Top + y;
          const bool inside = sx >= 0 && sy >= 0 && sx < 9 && sy < 6;
          ASSERT_EQ(part.PixelColor(x, y), inside ? src.PixelColor(sx, sy) : zero.PixelColor(0, 0))
              << x << "," << y;
        }
      }
    }
  }
}

TEST(CopyRect, DegenerateAndAbsurdRectangles) {
  const Bitmap src = Numbered(4, 4, 0);
  // Zero width, or a right edge left of the left one, gives an empty bitmap rather than an error.
  EXPECT_TRUE(CopyRect(src, {2, 2, 2, 5}).Empty());
  EXPECT_TRUE(CopyRect(src, {3, 0, 1, 2}).Empty());
  // The width here, INT32_MAX − INT32_MIN, is 2^32 − 1 pixels and must be reported as
  // std::length_error.
  EXPECT_THROW(CopyRect(src, {INT32_MIN, 0, INT32_MAX, 1}), std::length_error);
  // Copying from an empty source still gives a result of the rectangle's size.
  EXPECT_EQ(CopyRect(Bitmap(), {0, 0, 2, 2}).Width(), 2);
}

}  // namespace
}  // namespace quill::raster

namespace quill::raster {
namespace {

// Bilevel pictures drawn into 8 bits take a byte-at-a-time path; it must agree pixel for pixel
// with the colours, wherever the drawing starts inside a source byte.
TEST(ConvertBilevel, DrawnIntoEightBitsAtEveryByteOffset) {
  // 45 pixels take six bytes, the last only partly used, so the byte-wise path also meets a row
  // end that is not on a byte boundary.
  Bitmap mono(45, 3, PixelFormat::Bit1);
  mono.SetPalette({{10, 200, 30, 0}, {250, 240, 5, 0}});  // two colours of our own
  uint32_t seed = 7;
  for (int32_t y = 0; y < mono.Height(); ++y) {
    for (size_t i = 0; i < mono.Stride(); ++i) {
      // A linear congruential step fills every byte of each row, padding included, with the same
      // values in every run.
      seed = seed * 1103515245u + 12345u;
      mono.ScanLine(y)[i] = static_cast<uint8_t>(seed >> 16);
    }
  }
  // Negative offsets start drawing from source pixels 1 to 11, so every bit position within a
  // source byte comes first at least once; positive offsets start inside the destination.
  for (int32_t x = -11; x <= 9; ++x) {
    Bitmap eight(40, 3, PixelFormat::Bit8);
    DrawBitmap(eight, mono, x, 0);
    for (int32_t y = 0; y < 3; ++y) {
      // At x = 9 the picture runs off the right edge after 31 columns, so the clipped row end is
      // checked too.
      for (int32_t dx = std::max(0, x); dx < std::min(40, x + 45); ++dx) {
        const int32_t want = mono.PixelColor(dx - x, y);
        // Two arbitrary colours need not appear in the 8-bit palette, so the expected index is
        // their nearest entry in whatever palette the image holds.
        const uint8_t index = NearestIndex(eight.Colors(), RedOf(want), GreenOf(want), BlueOf(want));
        ASSERT_EQ(eight.ScanLine(y)[dx], index) << "x " << x << " dx " << dx << " y " << y;
      }
    }
  }
}

}  // namespace
}  // namespace quill::raster
