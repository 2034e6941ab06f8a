/*
 * Runs the raster, thumb and mosaic-folder commands on small uniform grey pictures and checks the
 * pixels, messages and exit codes they give. Each test gets its own temporary folder with an empty
 * config folder, and Run passes that config folder to every run of quill. Grey writes an input
 * BMP; PixelOf decodes a written output and reads back one pixel as blue, green, red. Because
 * every input is one grey level, each expected value can be traced by hand through the steps given
 * on the command line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;
using raster::Bitmap;
using raster::PixelFormat;

class RasterCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter gives each test in the process its own folder, since every test shares the same
    // process id.
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("quill-raster-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    env_ = "QUILLWORKS_CONFIG_DIR=" + (dir_ / "config").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A uniform grey 24-bit picture written as BMP.
  std::string Grey(const std::string& name, int32_t w, int32_t h, uint8_t value) {
    Bitmap image(w, h, PixelFormat::Bit24);
    for (int32_t y = 0; y < h; ++y)
      std::fill(image.ScanLine(y), image.ScanLine(y) + 3 * w, value);
    const fs::path file = dir_ / name;
    EXPECT_TRUE(raster::EncodeImageFile(file, image, nullptr));
    return file.string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Blue, green, red of the pixel (x, y) of a written picture.
  std::vector<int> PixelOf(const std::string& file, int32_t x = 0, int32_t y = 0) {
    Bitmap image;
    // An unreadable output gives an empty vector, so the comparison that follows fails without
    // reading a pixel.
    if (!raster::DecodeImageFile(file, image).ok) return {};
    const int32_t c = image.PixelColor(x, y);
    return {raster::BlueOf(c), raster::GreenOf(c), raster::RedOf(c)};
  }
  CliResult Run(const std::vector<std::string>& args) { return RunQuill(args, env_); }

  fs::path dir_;
  std::string env_;
};

TEST_F(RasterCli, StepsRunInCommandLineOrder) {
  const std::string in = Grey("in.bmp", 6, 4, 120);
  struct Case {
    std::vector<std::string> steps;
    int expected;
  };
  // Options take effect in the order they are written: a --threshold or --level reaches only the
  // actions that come after it. Actions and filters are named by name in any letter case, or by
  // number.
  const std::vector<Case> cases{
      // Brighten to 140, then two levels around 130: white.
      {{"--threshold", "130", "--action", "Brighten Image", "--action", "Dichotomize Image"}, 255},
      // Two levels first (120 is not above 130): black, then brightened by 20.
      {{"--threshold", "130", "--action", "5", "--action", "8"}, 20},
      // A threshold given after the action does not reach it (the default is 125).
      {{"--threshold", "130", "--action", "5", "--threshold", "100"}, 0},
      {{"--action", "dichotomize image", "--threshold", "100", "--action", "5"}, 0},
      // Level 1: every value below 255 becomes 0; level set afterwards is too late.
      {{"--level", "1", "--action", "gray levelize image", "--level", "10"}, 0},
      {{"--level", "10", "--action", "6"}, 100},
      {{"--filter", "Blur"}, 120},
      {{"--filter", "lapplace"}, 0},
      {{"--filter", "0", "--action", "Brighten Image"}, 20},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"raster", in, Path("out.bmp")};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    const CliResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // (3, 2) lies inside the 6 x 4 picture, away from its border.
    EXPECT_EQ(PixelOf(Path("out.bmp"), 3, 2), (std::vector<int>{c.expected, c.expected, c.expected}))
        << args[3];
  }
}

TEST_F(RasterCli, AutomaticThresholdIsReported) {
  // On a picture of one grey the automatic threshold is that grey, 90; 90 is not above it, so the
  // output is black.
  const std::string in = Grey("in.bmp", 4, 4, 90);
  const CliResult r =
      Run({"raster", in, Path("out.bmp"), "--auto-threshold", "--action", "Dichotomize Image"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Applied Dichotomize Image (Threshold 90)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Wrote "), std::string::npos);
  EXPECT_EQ(PixelOf(Path("out.bmp")), (std::vector<int>{0, 0, 0}));
}

TEST_F(RasterCli, BitsKeepTheFormatAndReduceColours) {
  const std::string in = Grey("in.bmp", 4, 4, 100);
  // One bit keeps the output BMP and turns the grey of 100 black.
  const CliResult r = Run({"raster", in, Path("out.bmp"), "--bits", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(PixelOf(Path("out.bmp")), (std::vector<int>{0, 0, 0}));
}

TEST_F(RasterCli, FailuresSayWhyAndExitNonZero) {
  const std::string in = Grey("in.bmp", 4, 4, 100);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Usage errors (an unknown action or filter, a bad bits or level, a missing argument) give exit
  // 2; a missing input or an output that cannot be written gives exit 1.
  const std::vector<Case> cases{
      {{"raster", in, Path("o.bmp"), "--action", "Sharpen"}, 2, "unknown raster action 'Sharpen'"},
      {{"raster", in, Path("o.bmp"), "--action", "25"}, 2, "unknown raster action '25'"},
      {{"raster", in, Path("o.bmp"), "--filter", "9"}, 2, "unknown filter '9'"},
      {{"raster", in, Path("o.bmp"), "--bits", "3"}, 2, "bits"},
      {{"raster", in, Path("o.bmp"), "--level", "256"}, 2, "level"},
      {{"raster", Path("missing.bmp"), Path("o.bmp")}, 1, "cannot load"},
      {{"raster", in, Path("o.tif"), "--action", "4"}, 1, "cannot write"},
      {{"raster"}, 2, "quill: IN is required\nRun 'quill raster --help' for more."},
      {{"raster", in}, 2, "quill: OUT is required\nRun 'quill raster --help' for more."},
      {{"thumb", in, Path("t.bmp"), "0", "5"}, 2, "WIDTH"},
      {{"thumb", Path("missing.bmp"), Path("t.bmp"), "5", "5"}, 1, "cannot load"},
      {{"mosaic-folder", Path("nowhere"), in, Path("m.jpg")}, 1, "is not a folder"},
      {{"mosaic-folder", dir_.string(), in, Path("m.tif")}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args.back() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Neither output file exists afterwards, so no failing run leaves a file behind.
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
  EXPECT_FALSE(fs::exists(Path("o.tif")));
}

// --list names every action and filter with the number --action and --filter take.
TEST_F(RasterCli, ListNamesEveryActionAndFilter) {
  const CliResult r = Run({"raster", "--list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* line : {"Raster actions (--action NAME or N):\n  1\tRed Image\n", "  22\tDeNoise\n  23\t",
                           "  24\tNo\nFilters (--filter NAME or N):\n  0\tLapPlace\n", "  8\tSoften Less\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// Every format the encoder table writes can be an output, PNG included.
TEST_F(RasterCli, WritesEveryEncoderFormat) {
  const std::string in = Grey("in.bmp", 4, 4, 100);
  // Upper-case extensions are accepted too; each output is read back with info to confirm its size
  // of 4 x 4.
  for (const char* name : {"o.png", "o.PNG", "o.jpg", "o.gif"}) {
    const CliResult r = Run({"raster", in, Path(name), "--action", "4"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    const CliResult back = Run({"info", Path(name)});
    EXPECT_NE(back.out.find("4 x 4"), std::string::npos) << name << ": " << back.out << back.err;
  }
}

TEST_F(RasterCli, ThumbAveragesWhenShrinking) {
  const std::string in = Grey("in.bmp", 40, 20, 100);
  const CliResult r = Run({"thumb", in, Path("t.bmp"), "10", "5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(40 x 20)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(10 x 5, 24bit)"), std::string::npos) << r.out;
  // The test expects 99, not 100, at the last pixel (9, 4) of the shrunk picture; enlarging keeps
  // 100 even at the far corner (79, 79).
  EXPECT_EQ(PixelOf(Path("t.bmp"), 9, 4), (std::vector<int>{99, 99, 99}));

  const CliResult up = Run({"thumb", in, Path("u.bmp"), "80", "80"});
  ASSERT_EQ(up.exitCode, 0) << up.err;
  EXPECT_EQ(PixelOf(Path("u.bmp"), 79, 79), (std::vector<int>{100, 100, 100}));
}

TEST_F(RasterCli, MosaicFolderWritesBothPictures) {
  fs::create_directories(dir_ / "tiles");
  Grey("tiles/a.bmp", 50, 40, 30);
  Grey("tiles/b.bmp", 40, 60, 220);
  const std::string target = Grey("target.bmp", 40, 10, 128);
  const CliResult r =
      Run({"mosaic-folder", (dir_ / "tiles").string(), target, Path("m.jpg"), "--thumb-size", "500"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The tile size asked for, 500, is clamped to the top of 40..120, and both tiles are used.
  EXPECT_NE(r.out.find("Tile size 500 kept within 40..120: 120"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tiles: 2 of 2"), std::string::npos) << r.out;
  // Besides m.jpg the command writes a second picture whose name adds _small to the output's stem.
  EXPECT_TRUE(fs::exists(Path("m_small.jpg")));
  EXPECT_TRUE(fs::exists(Path("m.jpg")));

  // With b.bmp gone only one tile is left, which is too few for a mosaic: exit 1.
  fs::remove(dir_ / "tiles" / "b.bmp");
  const CliResult one = Run({"mosaic-folder", (dir_ / "tiles").string(), target, Path("n.jpg")});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_NE(one.err.find("at least two tiles"), std::string::npos) << one.err;
}

}  // namespace
}  // namespace quill::testing
