/*
 * Checks the palette module in two ways: against fixed expectations, and against NearestIndex, a
 * plain scan of every entry. The fixed palettes, FixedPalette, GreyPalette and SameColors are
 * checked on small known cases. PaletteMapper must give the same index as the plain scan for
 * random colours, for a lattice through the 256-colour cube, for random palettes with few levels
 * so that entries tie, and for hand-made ties where the lowest index must win. MapPixels is held
 * to the same scan for pixels of three and of four bytes.
 */
#include "raster/palette.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace quill::raster {
namespace {

// Leaves out Reserved so entries compare by colour alone, and a tuple lets a failed EXPECT_EQ
// print all three values.
std::tuple<int, int, int> Rgb(const PaletteEntry& e) {
  return {e.Red, e.Green, e.Blue};
}

TEST(FixedPalettes, HoldTheDocumentedColours) {
  ASSERT_EQ(MonoPalette().size(), 2u);
  EXPECT_EQ(Rgb(MonoPalette()[0]), std::make_tuple(0, 0, 0));
  EXPECT_EQ(Rgb(MonoPalette()[1]), std::make_tuple(255, 255, 255));

  const Palette& vga = Vga16Palette();
  ASSERT_EQ(vga.size(), 16u);
  EXPECT_EQ(Rgb(vga[0]), std::make_tuple(0, 0, 0));
  EXPECT_EQ(Rgb(vga[1]), std::make_tuple(128, 0, 0));  // maroon
  EXPECT_EQ(Rgb(vga[7]), std::make_tuple(192, 192, 192));
  EXPECT_EQ(Rgb(vga[9]), std::make_tuple(255, 0, 0));
  EXPECT_EQ(Rgb(vga[12]), std::make_tuple(0, 0, 255));
  EXPECT_EQ(Rgb(vga[15]), std::make_tuple(255, 255, 255));

  const Palette& cube = Cube256Palette();
  ASSERT_EQ(cube.size(), 256u);
  std::set<std::tuple<int, int, int>> distinct;
  for (const auto& e : cube)
    distinct.insert(Rgb(e));
  EXPECT_EQ(distinct.size(), 256u) << "no colour may appear twice";
  // Index 36 * 5 + 6 * 2 + 1 = 193 picks red step 5, green step 2 and blue step 1. The expected
  // colour shows that each step is worth 51: 5 * 51 = 255, 2 * 51 = 102 and 1 * 51 = 51.
  EXPECT_EQ(Rgb(cube[36 * 5 + 6 * 2 + 1]), std::make_tuple(255, 102, 51));
  // The 40 entries after the 216 cube colours are greys, each level 3 more than a multiple of 6,
  // running from 3 at index 216 to 249 at index 255.
  for (size_t i = 216; i < 256; ++i) {
    EXPECT_EQ(cube[i].Red, cube[i].Green);
    EXPECT_EQ(cube[i].Red, cube[i].Blue);
    EXPECT_EQ(cube[i].Red % 6, 3);
  }
  EXPECT_EQ(cube[216].Red, 3);
  EXPECT_EQ(cube[255].Red, 249);

  EXPECT_EQ(&FixedPalette(PixelFormat::Bit1), &MonoPalette());
  EXPECT_EQ(&FixedPalette(PixelFormat::Bit4), &Vga16Palette());
  EXPECT_EQ(&FixedPalette(PixelFormat::Bit8), &Cube256Palette());
  EXPECT_TRUE(FixedPalette(PixelFormat::Bit24).empty());
}

TEST(GreyPalettes, RampFromBlackToWhite) {
  const Palette five = GreyPalette(5);
  ASSERT_EQ(five.size(), 5u);
  // GreyPalette(5) spreads 0..255 over four steps and drops the fraction: 255 * 1 / 4 = 63.75
  // gives 63, 127.5 gives 127 and 191.25 gives 191.
  const int expected[] = {0, 63, 127, 191, 255};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(Rgb(five[i]), std::make_tuple(expected[i], expected[i], expected[i]));
  EXPECT_EQ(GreyPalette(0).size(), 2u);
}

TEST(SameColors, IgnoresTheReservedByte) {
  Palette a = Vga16Palette();
  Palette b = a;
  // A change to Reserved alone must not count as a different colour. Flipping the lowest bit of
  // one green value must count, and so must a shorter palette with the same leading colours.
  b[3].Reserved = 99;
  EXPECT_TRUE(SameColors(a, b));
  b[3].Green ^= 1;
  EXPECT_FALSE(SameColors(a, b));
  b.pop_back();
  EXPECT_FALSE(SameColors(a, b));
}

// The mapper must agree with a plain scan everywhere, ties included.
void ExpectMatchesBruteForce(const Palette& palette, int samples, uint32_t seed) {
  const PaletteMapper mapper(palette);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < samples; ++i) {
    const auto r = static_cast<uint8_t>(byte(rng)), g = static_cast<uint8_t>(byte(rng)),
               b = static_cast<uint8_t>(byte(rng));
    ASSERT_EQ(mapper.Nearest(r, g, b), NearestIndex(palette, r, g, b))
        << "colour " << int(r) << "," << int(g) << "," << int(b) << " palette size " << palette.size();
  }
}

Palette RandomPalette(size_t size, uint32_t seed, int levels) {
  // Few levels make many exact ties between entries.
  std::mt19937 rng(seed);
  // levels - 1 is the divisor, so levels must be at least 2; with 3 levels the values are 0, 255 /
  // 2 = 127 and 255.
  std::uniform_int_distribution<int> level(0, levels - 1);
  Palette p(size);
  for (auto& e : p) {
    e.Red = static_cast<uint8_t>(level(rng) * 255 / (levels - 1));
    e.Green = static_cast<uint8_t>(level(rng) * 255 / (levels - 1));
    e.Blue = static_cast<uint8_t>(level(rng) * 255 / (levels - 1));
  }
  return p;
}

TEST(PaletteMapper, FixedPalettesMatchBruteForce) {
  ExpectMatchesBruteForce(MonoPalette(), 20000, 1);
  ExpectMatchesBruteForce(Vga16Palette(), 50000, 2);
  ExpectMatchesBruteForce(Cube256Palette(), 200000, 3);
}

TEST(PaletteMapper, CubePaletteMatchesBruteForceOnALattice) {
  // Cell borders and the halfway points between cube levels are where a wrong candidate list
  // would show; a stride of 5 hits both many times.
  const Palette& cube = Cube256Palette();
  const PaletteMapper mapper(cube);
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        ASSERT_EQ(mapper.Nearest(uint8_t(r), uint8_t(g), uint8_t(b)),
                  NearestIndex(cube, uint8_t(r), uint8_t(g), uint8_t(b)))
            << r << "," << g << "," << b;
      }
    }
  }
}

TEST(PaletteMapper, OtherPalettesMatchBruteForce) {
  struct Case {
    size_t size;
    int levels;
  };
  // 256 levels give mostly distinct colours. 2, 3 or 5 levels leave only 8, 27 or 125 possible
  // colours, so the palettes of 40 and 256 entries built from them must repeat colours and tie.
  const Case cases[] = {{1, 256}, {2, 256}, {3, 256}, {17, 256}, {100, 256}, {256, 256},
                        {40, 3},  {256, 3}, {256, 2}, {64, 5},   {7, 2}};
  uint32_t seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " levels " << c.levels);
    ExpectMatchesBruteForce(RandomPalette(c.size, seed, c.levels), 20000, seed + 1);
    ++seed;
  }
  ExpectMatchesBruteForce(GreyPalette(16), 20000, 99);
}

TEST(PaletteMapper, TiesGoToTheLowestIndex) {
  // Every entry the same colour: all colours tie everywhere.
  const Palette same(256, PaletteEntry{10, 20, 30, 0});
  const PaletteMapper sameMapper(same);
  EXPECT_EQ(sameMapper.Nearest(0, 0, 0), 0);
  EXPECT_EQ(sameMapper.Nearest(255, 255, 255), 0);

  // 100 lies exactly halfway between 90 and 110 on the red axis.
  const Palette pair{{0, 0, 110, 0}, {0, 0, 90, 0}};
  EXPECT_EQ(PaletteMapper(pair).Nearest(100, 0, 0), 0);
  const Palette swapped{{0, 0, 90, 0}, {0, 0, 110, 0}};
  // Once swapped, index 0 holds 90 and still wins the tie at 100. At 101 the distances are 11 and
  // 9, so index 1 (110) is nearer.
  EXPECT_EQ(PaletteMapper(swapped).Nearest(100, 0, 0), 0);
  EXPECT_EQ(PaletteMapper(swapped).Nearest(101, 0, 0), 1);

  // (7, 7, 7) is the far corner of the cell around black and exactly as far from (14, 14, 14):
  // an entry that only just reaches a cell must still be kept for ties.
  const Palette corner{{14, 14, 14, 0}, {0, 0, 0, 0}};
  const PaletteMapper cornerMapper(corner);
  // In squared distances, (7,7,7) is 3 * 49 = 147 from both entries, so index 0 wins. (6,7,7) is
  // 36 + 49 + 49 = 134 from black and 64 + 49 + 49 = 162 from (14,14,14), so index 1 wins.
  EXPECT_EQ(cornerMapper.Nearest(7, 7, 7), 0);
  EXPECT_EQ(cornerMapper.Nearest(6, 7, 7), 1);
}

TEST(PaletteMapper, EmptyPaletteAnswersZero) {
  const PaletteMapper mapper(Palette{});
  EXPECT_EQ(mapper.Nearest(200, 100, 50), 0);
  EXPECT_EQ(NearestIndex(Palette{}, 200, 100, 50), 0);
}

TEST(PaletteMapper, MapPixelsAgreesWithNearestForBothLayouts) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  // Pixel bytes are blue, green, red, plus a fourth byte in the four-byte layout; the expected
  // value below reads red from byte 2 and blue from byte 0.
  std::vector<uint8_t> bgra(4 * 3000), bgr(3 * 3000);
  for (size_t i = 0; i < 3000; ++i) {
    // Runs of equal colours exercise the remembered last answer.
    const bool repeat = i > 0 && (i % 5) != 0;
    for (int c = 0; c < 3; ++c) {
      bgra[4 * i + c] = repeat ? bgra[4 * (i - 1) + c] : static_cast<uint8_t>(byte(rng));
      bgr[3 * i + c] = bgra[4 * i + c];
    }
    // The fourth byte is random even inside runs of equal colour, so the index must come from the
    // colour bytes alone.
    bgra[4 * i + 3] = static_cast<uint8_t>(byte(rng));
  }
  const PaletteMapper& mapper = *PaletteMapper::ForFixed(PixelFormat::Bit8);
  std::vector<uint8_t> from4(3000), from3(3000);
  mapper.MapPixels(bgra.data(), 4, from4.data(), 3000);
  mapper.MapPixels(bgr.data(), 3, from3.data(), 3000);
  for (size_t i = 0; i < 3000; ++i) {
    const uint8_t expected = NearestIndex(Cube256Palette(), bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]);
    ASSERT_EQ(from4[i], expected) << i;
    ASSERT_EQ(from3[i], expected) << i;
  }
  EXPECT_EQ(PaletteMapper::ForFixed(PixelFormat::Bit16), nullptr);
}

}  // namespace
}  // namespace quill::raster
