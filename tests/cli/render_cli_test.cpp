// quill render: vectorize a picture and paint the result as the view shows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cli/cli_run.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// Colours are packed with red in the low byte and blue in the high byte, so 0x0000FF is red and
// the 0xFF0000 square drawn in SetUp is blue.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kRed = 0x0000FF;
// The exact colour the Polyline display mode draws outlines in; Count matches it exactly, so only
// unblended outline pixels are counted.
constexpr int32_t kOutlineGrey = 0x507D7D;

// Compares the three colour bytes one by one and ignores the top byte. For example, 0x0A0000
// against 0x000000 differs by 10 in one channel, which exceeds the default 8, so they are not
// near.
bool Near(int32_t a, int32_t b, int tolerance = 8) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// Counts exact matches with no tolerance, so a blended pixel of a slightly different shade is not
// counted.
int Count(const raster::Bitmap& picture, int32_t color) {
  int n = 0;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x)
      n += picture.PixelColor(x, y) == color ? 1 : 0;
  }
  return n;
}

class RenderCli : public ::testing::Test {
 protected:
  // The directory is named by process id, so tests in one process share it and TearDown empties it
  // between them. Pointing QUILLWORKS_CONFIG_DIR at it makes each run read settings only from
  // there.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-render-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    env_ = "QUILLWORKS_CONFIG_DIR=" + dir_.string();
    // 48 x 32, white, with a black square and a blue square.
    raster::Bitmap image(48, 32, raster::PixelFormat::Bit24);
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < 48; ++x) {
        int32_t color = kWhite;
        if (x >= 6 && x < 22 && y >= 8 && y < 24) color = 0x000000;
        // The two squares span x 6..21 and 28..41, so they never overlap and each probe pixel lies
        // inside exactly one of them.
        if (x >= 28 && x < 42 && y >= 4 && y < 18) color = 0xFF0000;
        image.SetPixelColor(x, y, color);
      }
    }
    input_ = (dir_ / "in.bmp").string();
    std::string error;
    ASSERT_TRUE(raster::EncodeImageFile(input_, image, &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Renders with the arguments after IN OUT and decodes the picture written.
  raster::Bitmap Render(const std::vector<std::string>& extra, const std::string& name = "out.png") {
    // last_ keeps the result of the latest run, so tests check last_.exitCode before trusting the
    // returned picture.
    std::vector<std::string> args = {"render", input_, (dir_ / name).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    last_ = RunQuill(args, env_);
    raster::Bitmap picture;
    // The output is decoded only on success; a failed run returns an empty bitmap.
    if (last_.exitCode == 0) {
      const auto decoded = raster::DecodeImageFile(dir_ / name, picture);
      EXPECT_TRUE(decoded.ok) << decoded.error;
    }
    return picture;
  }

  fs::path dir_;
  std::string env_;
  std::string input_;
  CliResult last_;
};

TEST_F(RenderCli, RasterModeReproducesTheImage) {
  const auto picture = Render({"--type", "photo", "--display-mode", "0"});
  ASSERT_EQ(last_.exitCode, 0) << last_.err;
  ASSERT_EQ(picture.Width(), 48);
  ASSERT_EQ(picture.Height(), 32);
  // The probes are (14,16) inside the black square, (35,11) inside the blue one and (2,28) on the
  // white page.
  EXPECT_TRUE(Near(picture.PixelColor(14, 16), 0x000000));
  EXPECT_TRUE(Near(picture.PixelColor(35, 11), 0xFF0000));
  EXPECT_TRUE(Near(picture.PixelColor(2, 28), kWhite));
  EXPECT_NE(last_.out.find("Plgns:"), std::string::npos);
  EXPECT_NE(last_.out.find("display mode Raster onto 48 x 32"), std::string::npos) << last_.out;
}

TEST_F(RenderCli, PolylineModeDrawsGreyOutlinesOnWhite) {
  // The output format follows the file's extension, so BMP is accepted as well as PNG.
  const auto outlines = Render({"--display-mode", "polyline"}, "lines.bmp");
  ASSERT_EQ(last_.exitCode, 0) << last_.err;
  // In Polyline mode the black square's inside comes out white, and only its outlines are drawn.
  EXPECT_EQ(outlines.PixelColor(14, 16), kWhite);
  EXPECT_GT(Count(outlines, kOutlineGrey), 40);
  EXPECT_EQ(Count(outlines, kRed), 0);

  // Labels and marks are red.
  const auto labelled = Render({"--display-mode", "1", "--sequence", "--first-point"});
  ASSERT_EQ(last_.exitCode, 0) << last_.err;
  EXPECT_GT(Count(labelled, kRed), 10);
}

TEST_F(RenderCli, ScaleSizesThePicture) {
  // Scale 2 doubles the 48 x 32 input to 96 x 64. The display mode is accepted by name here and by
  // number elsewhere.
  const auto picture = Render({"--scale", "2", "--display-mode", "Gerber"});
  ASSERT_EQ(last_.exitCode, 0) << last_.err;
  EXPECT_EQ(picture.Width(), 96);
  EXPECT_EQ(picture.Height(), 64);
  // Zero, negative, NaN and overly large scales are each refused with a nonzero status and a
  // message.
  for (const char* bad : {"0", "-1", "nan", "1000"}) {
    Render({"--scale", bad});
    EXPECT_NE(last_.exitCode, 0) << bad;
    EXPECT_FALSE(last_.err.empty()) << bad;
  }
}

TEST_F(RenderCli, OverlayShowsTheImageThroughTheWhiteOfThePicture) {
  // In Polyline mode the regions are painted white with their outlines; the overlay shows the
  // image wherever the picture is white and keeps the outlines.
  const auto plain = Render({"--display-mode", "1"});
  ASSERT_EQ(last_.exitCode, 0) << last_.err;
  EXPECT_EQ(plain.PixelColor(14, 16), kWhite);
  EXPECT_EQ(plain.PixelColor(35, 10), kWhite);
  const auto overlaid = Render({"--display-mode", "1", "--xor-source"});
  ASSERT_EQ(last_.exitCode, 0) << last_.err;
  EXPECT_EQ(overlaid.PixelColor(14, 16), 0x000000);  // the black square
  EXPECT_EQ(overlaid.PixelColor(35, 10), 0xFF0000);  // the blue square
  EXPECT_EQ(overlaid.PixelColor(2, 28), kWhite);     // the white page
  // Every non-white pixel of the plain picture must be identical in the overlay, so the outlines
  // are drawn over the image and not blended with it.
  int outline = 0;
  for (int32_t y = 0; y < plain.Height(); ++y) {
    for (int32_t x = 0; x < plain.Width(); ++x) {
      if (plain.PixelColor(x, y) == kWhite) continue;
      ++outline;
      ASSERT_EQ(overlaid.PixelColor(x, y), plain.PixelColor(x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(outline, 40);
}

TEST_F(RenderCli, RefusesBadArgumentsClearly) {
  // An out-of-range display mode is a usage error with status 2, while a failure to read or write
  // gives 1.
  Render({"--display-mode", "6"});
  EXPECT_EQ(last_.exitCode, 2);

  // An unknown extension is refused before anything is written.
  Render({}, "out.xyz");
  EXPECT_EQ(last_.exitCode, 1);
  EXPECT_NE(last_.err.find("not supported"), std::string::npos) << last_.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.xyz"));

  last_ = RunQuill({"render", (dir_ / "absent.bmp").string(), (dir_ / "out.png").string()}, env_);
  EXPECT_EQ(last_.exitCode, 1);
  EXPECT_NE(last_.err.find("absent.bmp"), std::string::npos) << last_.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

}  // namespace
}  // namespace quill::testing
