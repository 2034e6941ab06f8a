// Writing raster files: what we write reads back as the same picture (exactly where the format
// is lossless), in the pixel format each format keeps, and a third-party reader accepts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "raster/codecs/codecs.h"
#include "raster/codecs/quantize.h"
#include "raster/codecs_test_util.h"
#include "raster/palette.h"

namespace quill::raster {
namespace {

using testing::PatternImage;

constexpr PixelFormat kAllFormats[] = {PixelFormat::Bit1,  PixelFormat::Bit4,  PixelFormat::Bit8,
                                       PixelFormat::Bit15, PixelFormat::Bit16, PixelFormat::Bit24,
                                       PixelFormat::Bit32};

bool SameColours(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (int32_t x = 0; x < a.Width(); ++x) {
      if (a.PixelColor(x, y) != b.PixelColor(x, y)) return false;
    }
  }
  return true;
}

Bitmap RoundTrip(const Bitmap& image, const char* ext, std::string* decoder = nullptr) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(EncodeImageMemory(ext, image, bytes, &error)) << error;
  Bitmap back;
  const DecodeResult result = DecodeImageMemory(bytes, ext, back);
  EXPECT_TRUE(result.ok) << result.error;
  if (decoder) *decoder = result.decoder;
  return back;
}

class EveryFormat : public ::testing::TestWithParam<PixelFormat> {};

// Bitmaps and metafiles store the image's own pixel format: the decoded image is identical,
// palette and padding included.
TEST_P(EveryFormat, BmpAndMetafileKeepTheImageExactly) {
  const Bitmap image = PatternImage(GetParam());
  std::string decoder;
  EXPECT_EQ(RoundTrip(image, "bmp", &decoder), image);
  EXPECT_EQ(decoder, "BMP");
  EXPECT_EQ(RoundTrip(image, ".WMF", &decoder), image);
  EXPECT_EQ(decoder, "EMF");
}

// PNG is lossless: palette images keep format and palette, deeper ones come back as 24 bit
// with the same colours.
TEST_P(EveryFormat, PngKeepsEveryColour) {
  const Bitmap image = PatternImage(GetParam());
  const Bitmap back = RoundTrip(image, "png");
  if (image.Bits() <= 8) {
    EXPECT_EQ(back.Format(), image.Format());
    EXPECT_EQ(back.Colors(), image.Colors());
  } else {
    EXPECT_EQ(back.Format(), PixelFormat::Bit24);
  }
  EXPECT_TRUE(SameColours(back, image));
}

// GIF keeps a palette image's colours exactly; deeper pictures of this size have no more than
// 256 colours and keep them too.
TEST_P(EveryFormat, GifKeepsColoursThatFitThePalette) {
  const Bitmap image = PatternImage(GetParam(), 15, 11);
  const Bitmap back = RoundTrip(image, "gif");
  EXPECT_EQ(back.Format(), PixelFormat::Bit8);
  EXPECT_TRUE(SameColours(back, image));
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(kAllFormats),
                         [](const ::testing::TestParamInfo<PixelFormat>& info) {
                           return "Bits" + std::to_string(BitsPerPixel(info.param));
                         });

// A photo-like picture with thousands of colours: at most 256 palette entries, every pixel on
// its exact nearest entry, and a small average error.
TEST(GifEncoding, ManyColoursAreReducedSoundly) {
  Bitmap image(96, 64, PixelFormat::Bit24);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 96; ++x) {
      image.SetPixelColor(x, y,
                          ColorValue(static_cast<uint8_t>(x * 255 / 95), static_cast<uint8_t>(y * 4),
                                     static_cast<uint8_t>((x + y) * 255 / 158)));
    }
  }
  std::vector<uint8_t> indices;
  const Palette palette = codecs::QuantizeTo256(image, indices);
  ASSERT_LE(palette.size(), 256u);
  ASSERT_GT(palette.size(), 200u);
  double total = 0;
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 96; ++x) {
      const int32_t c = image.PixelColor(x, y);
      const uint8_t index = indices[static_cast<size_t>(y) * 96 + x];
      EXPECT_EQ(index, NearestIndex(palette, RedOf(c), GreenOf(c), BlueOf(c)));
      const PaletteEntry& e = palette[index];
      total += std::abs(e.Red - RedOf(c)) + std::abs(e.Green - GreenOf(c)) + std::abs(e.Blue - BlueOf(c));
    }
  }
  EXPECT_LT(total / (96.0 * 64.0 * 3.0), 6.0);
  const Bitmap back = RoundTrip(image, "gif");
  EXPECT_EQ(back.Format(), PixelFormat::Bit8);
  EXPECT_EQ(back.PixelColor(10, 10),
            ColorValue(palette[indices[10 * 96 + 10]].Red, palette[indices[10 * 96 + 10]].Green,
                       palette[indices[10 * 96 + 10]].Blue));
}

TEST(JpegEncoding, ColourAndGreyComeBackClose) {
  Bitmap colour(40, 24, PixelFormat::Bit24);
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 40; ++x)
      colour.SetPixelColor(x, y, ColorValue(static_cast<uint8_t>(x * 6), 90, static_cast<uint8_t>(y * 10)));
  }
  const Bitmap back = RoundTrip(colour, "JPG");
  ASSERT_EQ(back.Format(), PixelFormat::Bit24);
  double total = 0;
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const int32_t a = colour.PixelColor(x, y), b = back.PixelColor(x, y);
      total +=
          std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) + std::abs(BlueOf(a) - BlueOf(b));
    }
  }
  EXPECT_LT(total / (40.0 * 24.0 * 3.0), 4.0);

  Bitmap grey(16, 16, PixelFormat::Bit8);
  grey.SetPalette(GreyPalette(256));
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x)
      grey.ScanLine(y)[x] = static_cast<uint8_t>(x * 16);
  }
  const Bitmap greyBack = RoundTrip(grey, "jpg");
  EXPECT_EQ(greyBack.Format(), PixelFormat::Bit8);
  EXPECT_EQ(greyBack.Colors(), GreyPalette(256));
  EXPECT_NEAR(greyBack.ScanLine(5)[8], 128, 3);
}

class EncodeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quill_codecs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(EncodeFile, ExtensionIsComparedWithoutCase) {
  const Bitmap image = PatternImage(PixelFormat::Bit8);
  for (const char* name : {"a.Bmp", "b.JPG", "c.gif", "d.wMf", "e.PNG"}) {
    std::string error;
    EXPECT_TRUE(EncodeImageFile(dir_ / name, image, &error)) << name << ": " << error;
    Bitmap back;
    EXPECT_TRUE(DecodeImageFile(dir_ / name, back).ok) << name;
  }
}

TEST_F(EncodeFile, OtherExtensionsWriteNothing) {
  const Bitmap image = PatternImage(PixelFormat::Bit24);
  for (const char* name : {"a.jpeg", "b.tif", "c", "d.bmp.txt"}) {
    std::string error;
    EXPECT_FALSE(EncodeImageFile(dir_ / name, image, &error)) << name;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  }
  EXPECT_FALSE(EncodeImageFile(dir_ / "empty.bmp", Bitmap(), nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.bmp"));
}

// The reason is the system's; callers put the file name in front of it.
TEST_F(EncodeFile, FailureToWriteSaysWhyAndLeavesNoFile) {
  const Bitmap image = PatternImage(PixelFormat::Bit24);
  const auto path = dir_ / "missing_folder" / "x.bmp";
  std::string error;
  EXPECT_FALSE(EncodeImageFile(path, image, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// ImageMagick reads what we write and sees the same pixels (the metafile has no reader here).
TEST_F(EncodeFile, ThirdPartyReaderAgrees) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  for (PixelFormat format : kAllFormats) {
    const Bitmap image = PatternImage(format);
    for (const char* ext : {"bmp", "png", "gif"}) {
      const auto file = dir_ / ("p." + std::string(ext));
      const auto ref = dir_ / "ref.ppm";
      ASSERT_TRUE(EncodeImageFile(file, image, nullptr));
      const std::string command =
          "convert '" + file.string() + "' -depth 8 'ppm:" + ref.string() + "' 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << file;
      testing::RgbImage rgb;
      ASSERT_TRUE(testing::ReadReferencePpm(ref, rgb));
      ASSERT_EQ(rgb.width, image.Width());
      // A deep picture with more than 256 colours is reduced for GIF: compare with what we read.
      Bitmap ours;
      ASSERT_TRUE(DecodeImageFile(file, ours).ok);
      const Bitmap& expected = (std::string(ext) == "gif" && image.Bits() > 8) ? ours : image;
      EXPECT_EQ(testing::MaxDifference(expected, rgb), 0) << ext << " at " << BitsPerPixel(format) << " bits";
    }
  }
}

TEST(EncoderRegistry, ListsTheWrittenFormats) {
  std::string names;
  for (const ImageEncoderEntry& entry : ImageEncoders())
    names += std::string(entry.extensions) + ";";
  EXPECT_EQ(names, "bmp;jpg;gif;wmf;png;");
}

}  // namespace
}  // namespace quill::raster
