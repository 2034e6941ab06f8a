/*
 * Tests photo-mosaic building: sizing the tile grid, picking from a random start the tile closest
 * in both packed colour and intensity, tinting a tile by the target-minus-tile colour difference,
 * tiling a whole target with a stop check per row, turning picture files into averaged square
 * thumbnails, and the folder-level run that lists tiles, writes a reduced target beside the output
 * and saves the mosaic. Randomness comes through a RandomSource, which Fixed makes deterministic.
 * ScriptedInteraction and ScriptedRun record messages, questions and stop polls for the tests to
 * check, and TempFolder gives each test its own directory.
 */
#include "raster/mosaic.h"
#include "scripted_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/codecs/codecs.h"

namespace quill::raster {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // The process id and a per-process counter keep folders of different processes and successive
    // tests apart; remove_all clears anything left under the same name.
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("quill-mosaic-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Bitmap Solid(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  // Bytes 0 to 2 are blue, green and red; byte 3 is left as the constructor made it.
  Bitmap image(w, h, PixelFormat::Bit32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image.ScanLine(y) + 4 * x;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return image;
}

TThumbRec Tile(uint8_t b, uint8_t g, uint8_t r, int size = 40) {
  TThumbRec t;
  t.Thumb = Solid(size, size, b, g, r);
  t.Blue = b;
  t.Green = g;
  t.Red = r;
  // Packed holds red in the high byte, then green, then blue, e.g. Tile(0, 0, 10) packs to 10 *
  // 65536 = 655360.
  t.Packed = b + g * 256 + r * 65536;
  return t;
}

core::RandomSource Fixed(uint32_t value, std::vector<uint32_t>* asked = nullptr) {
  // Returns value % n, so n must not be zero; each requested bound is logged in asked when one is
  // given.
  return [value, asked](uint32_t n) {
    if (asked) asked->push_back(n);
    return value % n;
  };
}

TEST(MosaicGrid, AimsAtThirtySixMillionPixels) {
  // The expectations fit a scale s with w * h * s * s = 36,000,000 and a grid of w * s / tile by h
  // * s / tile: 100 x 100 gives s = 60, so tiles of 60 make 100 columns and tiles of 40 make 6000
  // / 40 = 150.
  EXPECT_EQ(MosaicGridFor(100, 100, 60).columns, 100);
  EXPECT_EQ(MosaicGridFor(100, 100, 60).rows, 100);
  EXPECT_EQ(MosaicGridFor(100, 100, 40).columns, 150);
  const MosaicGrid wide = MosaicGridFor(400, 100, 120);  // s = 30: 100 x 25
  EXPECT_EQ(wide.columns, 100);
  EXPECT_EQ(wide.rows, 25);
  // A zero-width target gives an empty grid.
  EXPECT_EQ(MosaicGridFor(0, 10, 60).columns, 0);
}

TEST(PickTile, TakesATileOnlyWhenBothDistancesImprove) {
  TThumbsArray tiles;
  tiles.push_back(Tile(100, 100, 100));  // 0: grey 100
  tiles.push_back(Tile(0, 0, 101));      // 1: packed close to red 101.. but intensity far
  tiles.push_back(Tile(90, 90, 90));     // 2
  tiles.push_back(Tile(99, 99, 99));     // 3: the closest in both
  std::vector<uint32_t> asked;
  // Target grey 98: tile 3 is nearest in both packed value and intensity, whatever tile the scan
  // starts from.
  EXPECT_EQ(PickTile(tiles, 98, 98, 98, Fixed(0, &asked)), 3);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], 3u);  // start drawn from 0 .. count - 2
  // The random start decides between equal tiles: the first one visited wins.
  TThumbsArray twins{Tile(50, 50, 50), Tile(50, 50, 50), Tile(0, 0, 0)};
  // Fixed(0) starts at tile 0 and Fixed(1) at tile 1; the twin seen first keeps the choice because
  // the other only ties.
  EXPECT_EQ(PickTile(twins, 50, 50, 50, Fixed(0)), 0);
  EXPECT_EQ(PickTile(twins, 50, 50, 50, Fixed(1)), 1);
  // A tile closer in colour but not in intensity does not replace the choice.
  TThumbsArray pair;
  pair.push_back(Tile(0, 0, 10));  // packed 655360, intensity 3
  pair.push_back(Tile(0, 40, 9));  // packed 600064, intensity 16
  // Target red 9, green 0: packed 589824, intensity 3. Tile 1 is closer in packed value
  // (10240 against 65536) but farther in intensity (13 against 0).
  EXPECT_EQ(PickTile(pair, 0, 0, 9, Fixed(0)), 0);
  // An empty array gives -1.
  EXPECT_EQ(PickTile(TThumbsArray{}, 1, 2, 3, Fixed(0)), -1);
}

TEST(RecolorTile, AddsTheDifferenceAndClamps) {
  TThumbRec tile = Tile(100, 100, 100, 2);
  // The blue byte of pixel (0, 0) is raised to 250 while the tile's recorded average stays 100.
  tile.Thumb.ScanLine(0)[0] = 250;  // one brighter blue
  Bitmap out;
  core::ScriptedInteraction interaction;
  // Target 120, 90, 0 against tile 100: the differences +20, -10 and -100 are added to blue, green
  // and red of every pixel.
  ASSERT_TRUE(RecolorTile(tile, 120, 90, 0, out, interaction));
  EXPECT_EQ(out.Width(), 2);
  EXPECT_EQ(out.ScanLine(0)[0], 255);  // 250 + 20 clamped
  EXPECT_EQ(out.ScanLine(1)[4], 120);
  EXPECT_EQ(out.ScanLine(1)[5], 90);
  EXPECT_EQ(out.ScanLine(1)[6], 0);  // 100 - 100
  ASSERT_TRUE(RecolorTile(tile, 100, 100, 100, out, interaction));
  // Equal colours add nothing, so the output equals the thumbnail.
  EXPECT_EQ(out, tile.Thumb);
  EXPECT_TRUE(interaction.messages.empty());
}

TEST(RecolorTile, FailureShowsBothColours) {
  TThumbRec tile = Tile(1, 2, 3, 4);
  // An 8-bit thumbnail cannot be tinted; the single message shows tile and target colours, each in
  // the argument order blue, green, red.
  tile.Thumb = Bitmap(4, 4, PixelFormat::Bit8);
  Bitmap out;
  core::ScriptedInteraction interaction;
  EXPECT_FALSE(RecolorTile(tile, 10, 20, 30, out, interaction));
  ASSERT_EQ(interaction.messages.size(), 1u);
  EXPECT_EQ(interaction.messages[0], "RGB(1,2,3) -> RGB(10,20,30)");
}

TEST(MakeMosaic, TintsOneTilePerTargetPixel) {
  TThumbsArray tiles{Tile(10, 10, 10), Tile(200, 200, 200)};
  Bitmap target = Solid(3, 2, 0, 0, 0);
  target.ScanLine(0)[4] = 250;  // pixel (1, 0) blue
  // Byte 9 is green of pixel (2, 1).
  target.ScanLine(1)[8 + 1] = 128;
  Bitmap mosaic;
  core::ScriptedInteraction interaction;
  testing::ScriptedRun run;
  // Tiles of 40 over a 3 x 2 target make a 120 x 80 mosaic, with one stop poll per target row.
  ASSERT_TRUE(MakeMosaic(tiles, target, mosaic, 40, Fixed(0), interaction, run));
  EXPECT_EQ(mosaic.Width(), 120);
  EXPECT_EQ(mosaic.Height(), 80);
  EXPECT_EQ(run.stop.polls, 2);
  // Uniform tiles tinted to the target pixel give exactly that pixel's colour.
  for (int32_t ty = 0; ty < 2; ++ty) {
    for (int32_t tx = 0; tx < 3; ++tx) {
      const uint8_t* want = target.ScanLine(ty) + 4 * tx;
      // Sample the four corners of each 40 x 40 tile.
      for (int32_t y : {0, 39}) {
        for (int32_t x : {0, 39}) {
          const uint8_t* got = mosaic.ScanLine(ty * 40 + y) + 4 * (tx * 40 + x);
          EXPECT_EQ(got[0], want[0]);
          EXPECT_EQ(got[1], want[1]);
          EXPECT_EQ(got[2], want[2]);
        }
      }
    }
  }
}

TEST(MakeMosaic, NeedsTwoTilesAndStopsBetweenRows) {
  Bitmap target = Solid(2, 2, 50, 50, 50);
  Bitmap mosaic;
  core::ScriptedInteraction interaction;
  TThumbsArray one{Tile(1, 1, 1)};
  // A single tile is refused and the mosaic stays empty.
  EXPECT_FALSE(MakeMosaic(one, target, mosaic, 40, Fixed(0), interaction));
  EXPECT_TRUE(mosaic.Empty());

  TThumbsArray two{Tile(1, 1, 1), Tile(9, 9, 9)};
  testing::ScriptedRun run;
  // The first poll lets row 0 be drawn, the second stops before row 1, and the call then reports
  // false.
  run.stop.answers = {false, true};
  EXPECT_FALSE(MakeMosaic(two, target, mosaic, 40, Fixed(0), interaction, run));
  EXPECT_EQ(mosaic.ScanLine(0)[0], 50);  // the first row was drawn
  // Mosaic row 79 lies in the second row of tiles (rows 40 .. 79).
  EXPECT_EQ(mosaic.ScanLine(79)[0], 0);  // the second was not
}

TEST(MakeMosaic, TileThatFailsIsReportedSavedAndSkipped) {
  TempFolder folder;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  TThumbsArray tiles{Tile(5, 5, 5), Tile(6, 6, 6)};
  tiles[0].Thumb = Bitmap(40, 40, PixelFormat::Bit8);  // cannot be tinted
  // Tile 1's colour lies far from the target 5, 5, 5, so the pick falls on tile 0.
  tiles[1].Packed = 0x7FFFFF;                          // never chosen
  tiles[1].Blue = tiles[1].Green = tiles[1].Red = 255;
  Bitmap target = Solid(1, 1, 5, 5, 5);
  Bitmap mosaic;
  core::ScriptedInteraction interaction;
  // A tile that cannot be tinted does not fail the whole mosaic.
  EXPECT_TRUE(MakeMosaic(tiles, target, mosaic, 40, Fixed(0), interaction));
  // TMPDIR is restored before any assertion, so a failure cannot leave it pointing at the removed
  // folder.
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_EQ(interaction.messages.size(), 2u);
  EXPECT_EQ(interaction.messages[0], "RGB(5,5,5) -> RGB(5,5,5)");
  // The second message names the index of the failing tile.
  EXPECT_EQ(interaction.messages[1], "tId=0");
  EXPECT_TRUE(fs::exists(folder.path() / "bug.bmp"));
  EXPECT_EQ(mosaic.ScanLine(0)[0], 0);  // skipped: nothing drawn
}

TEST(AddThumb, CropsTheCentredSquareAndAveragesTheTile) {
  TempFolder folder;
  // 400 x 300: columns 0..49 red, 50..349 green, 350..399 blue; the square starts at 50.
  Bitmap picture = Solid(400, 300, 0, 255, 0);
  for (int32_t y = 0; y < 300; ++y) {
    for (int32_t x = 0; x < 50; ++x) {
      uint8_t* p = picture.ScanLine(y) + 4 * x;
      p[1] = 0;
      p[2] = 255;
      p = picture.ScanLine(y) + 4 * (399 - x);
      p[1] = 0;
      p[0] = 255;
    }
  }
  const fs::path file = folder.path() / "wide.bmp";
  ASSERT_TRUE(EncodeImageFile(file, picture, nullptr));
  TThumbsArray tiles;
  core::ScriptedInteraction interaction;
  // Thumbnails of 60 come from the 300 x 300 centred square, so the red and blue side bands drop
  // out.
  ASSERT_TRUE(AddThumb(file, tiles, 60, interaction));
  ASSERT_EQ(tiles.size(), 1u);
  const TThumbRec& t = tiles[0];
  EXPECT_EQ(t.Thumb.Width(), 60);
  EXPECT_EQ(t.Thumb.Format(), PixelFormat::Bit32);
  EXPECT_EQ(t.Red, 0);
  EXPECT_EQ(t.Blue, 0);
  EXPECT_EQ(t.Green, 254);  // 5 x 5 blocks of 255 average to 254
  // Packed uses the same layout as Tile: green 254 times 256.
  EXPECT_EQ(t.Packed, 254 * 256);
  EXPECT_EQ(interaction.busyDepth, 0);

  std::ofstream(folder.path() / "notes.txt") << "not a picture";
  std::string why;
  EXPECT_FALSE(AddThumb(folder.path() / "notes.txt", tiles, 60, interaction, &why));
  // A file that does not decode fails and explains why through the optional string.
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(AddThumb(folder.path() / "missing.bmp", tiles, 60, interaction));
  // Failed files add no tile.
  EXPECT_EQ(tiles.size(), 1u);
}

TEST(MosaicFromFolder, WritesTheSmallTargetAndTheMosaic) {
  TempFolder folder;
  const fs::path tilesFolder = folder.path() / "tiles";
  fs::create_directories(tilesFolder);
  ASSERT_TRUE(EncodeImageFile(tilesFolder / "a.bmp", Solid(50, 40, 10, 20, 30), nullptr));
  ASSERT_TRUE(EncodeImageFile(tilesFolder / "b.bmp", Solid(40, 60, 200, 100, 0), nullptr));
  ASSERT_TRUE(EncodeImageFile(tilesFolder / ".hidden.bmp", Solid(40, 40, 1, 1, 1), nullptr));
  std::ofstream(tilesFolder / "readme.txt") << "text";
  const fs::path target = folder.path() / "target.bmp";
  ASSERT_TRUE(EncodeImageFile(target, Solid(400, 100, 90, 90, 90), nullptr));
  const fs::path output = folder.path() / "cat_big.jpg";
  core::ScriptedInteraction interaction;
  const MosaicFolderReport report =
      MakeMosaicFromFolder(tilesFolder, target, output, 120, Fixed(0), interaction);
  // The dot-file is not counted among the entries, while readme.txt is counted but yields no tile.
  EXPECT_EQ(report.entries, 3);
  EXPECT_EQ(report.tiles, 2);
  EXPECT_FALSE(report.stopped);
  EXPECT_TRUE(report.error.empty()) << report.error;
  // The reduced target is named after the output file, not the input target.
  EXPECT_EQ(report.smallTarget, folder.path() / "cat_big_small.jpg");
  ASSERT_TRUE(report.smallTargetSaved);
  ASSERT_TRUE(report.mosaicSaved);
  Bitmap small, mosaic;
  ASSERT_TRUE(DecodeImageFile(report.smallTarget, small).ok);
  EXPECT_EQ(small.Width(), 100);  // s = 30: 400 * 30 / 120
  EXPECT_EQ(small.Height(), 25);
  ASSERT_TRUE(DecodeImageFile(output, mosaic).ok);
  // Each of the 100 x 25 small-target pixels becomes a 120-pixel tile.
  EXPECT_EQ(mosaic.Width(), 100 * 120);
  EXPECT_EQ(mosaic.Height(), 25 * 120);
}

TEST(MosaicFromFolder, ReportsMissingTargetsAndTooFewTiles) {
  TempFolder folder;
  core::ScriptedInteraction interaction;
  MosaicFolderReport report = MakeMosaicFromFolder(folder.path(), folder.path() / "none.bmp",
                                                   folder.path() / "out.bmp", 60, Fixed(0), interaction);
  // A target that cannot be read is reported and nothing is saved.
  EXPECT_FALSE(report.error.empty());
  EXPECT_FALSE(report.mosaicSaved);

  ASSERT_TRUE(EncodeImageFile(folder.path() / "target.bmp", Solid(10, 10, 1, 2, 3), nullptr));
  // A tiles folder that does not exist fails at the listing stage, with an error that mentions the
  // list.
  report = MakeMosaicFromFolder(folder.path() / "empty-or-missing", folder.path() / "target.bmp",
                                folder.path() / "out.bmp", 60, Fixed(0), interaction);
  EXPECT_FALSE(report.mosaicSaved);
  EXPECT_NE(report.error.find("list"), std::string::npos) << report.error;
}

// The folder listing asks its own question, "Stop Searching?", and a Yes ends the listing only;
// the stop check of the tiling is asked once per entry tiled and never while listing.
TEST(MosaicFromFolder, ListingAsksStopSearching) {
  TempFolder folder;
  const fs::path tilesFolder = folder.path() / "tiles";
  fs::create_directories(tilesFolder);
  // Entries that are no pictures keep the test from building mosaics; they are tried all the same.
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    std::ofstream(tilesFolder / name) << "text";
  const fs::path target = folder.path() / "target.bmp";
  ASSERT_TRUE(EncodeImageFile(target, Solid(40, 40, 90, 90, 90), nullptr));
  struct Case {
    int escapeFromLook;        // Esc is pending from this look on (0: never)
    std::deque<bool> answers;  // to "Stop Searching?"
    int entries;               // tiled
    size_t questions;
  };
  const std::vector<Case> cases{
      {0, {}, 3, 0}, {2, {true}, 1, 1}, {2, {false, true}, 2, 2}, {1, {false}, 3, 3}};
  for (const Case& c : cases) {
    core::ScriptedInteraction interaction;
    interaction.confirmAnswers = c.answers;
    testing::ScriptedRun run;
    int looks = 0;
    // With escapeFromLook 0 the && stops before ++looks, so looks is never counted and Esc is
    // never pending.
    const auto escapePending = [&] { return c.escapeFromLook != 0 && ++looks >= c.escapeFromLook; };
    const MosaicFolderReport report = MakeMosaicFromFolder(tilesFolder, target, folder.path() / "out.bmp", 40,
                                                           Fixed(0), interaction, escapePending, run);
    EXPECT_EQ(report.entries, c.entries);
    EXPECT_EQ(interaction.questions, std::vector<std::string>(c.questions, "Stop Searching?"));
    EXPECT_EQ(run.stop.polls, c.entries) << "one stop check per entry tiled, none while listing";
  }
}

TEST(SmallTargetName, PutsSmallBeforeTheExtension) {
  // The suffix goes before the extension; a name without one simply gets it appended.
  EXPECT_EQ(SmallTargetName("/pics/cat_big.jpg"), fs::path("/pics/cat_big_small.jpg"));
  EXPECT_EQ(SmallTargetName("out"), fs::path("out_small"));
}

}  // namespace
}  // namespace quill::raster
