// Every fixture decodes to the pixels ImageMagick (or the fixture script) says it shows, in the
// pixel format the file was stored in, and damaged copies of it are refused without a crash.
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cstdlib>

#include "raster/codecs/codecs.h"
#include "raster/codecs_test_util.h"

namespace quill::raster {
namespace {

using testing::FixtureDir;
using testing::MaxDifference;
using testing::ReadBytes;
using testing::ReadReferencePpm;
using testing::RgbImage;

// One row of the fixture table: the file name, the decoder name decoding must report, and the
// pixel format the picture must keep.
struct FixtureCase {
  const char* file;
  const char* decoder;
  PixelFormat format;
  int tolerance;  // largest channel difference accepted against the reference
};

// gtest calls this overload to print a parameter, so failures name the fixture file instead of
// dumping the struct's bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.file;
}

// Tolerances: 0 where both sides decode exactly; 1 where 5/6-bit or 16-bit samples are scaled
// to 8 bits with a different rounding; a little more where JPEG colour conversions differ.
const FixtureCase kFixtures[] = {
    {"bmp_1bit.bmp", "BMP", PixelFormat::Bit1, 0},
    {"bmp_4bit.bmp", "BMP", PixelFormat::Bit4, 0},
    {"bmp_rle4.bmp", "BMP", PixelFormat::Bit4, 0},
    {"bmp_8bit.bmp", "BMP", PixelFormat::Bit8, 0},
    {"bmp_rle8.bmp", "BMP", PixelFormat::Bit8, 0},
    {"bmp_555.bmp", "BMP", PixelFormat::Bit15, 0},
    {"bmp_565.bmp", "BMP", PixelFormat::Bit16, 1},
    {"bmp_24bit.bmp", "BMP", PixelFormat::Bit24, 0},
    {"bmp_core.bmp", "BMP", PixelFormat::Bit24, 0},
    {"bmp_topdown.bmp", "BMP", PixelFormat::Bit24, 0},
    {"bmp_32bit.bmp", "BMP", PixelFormat::Bit32, 0},
    {"bmp_v5alpha.bmp", "BMP", PixelFormat::Bit24, 1},
    {"pnm_p1.pbm", "PNM", PixelFormat::Bit1, 0},
    {"pnm_p2.pgm", "PNM", PixelFormat::Bit8, 0},
    {"pnm_p3.ppm", "PNM", PixelFormat::Bit24, 0},
    {"pnm_p4.pbm", "PNM", PixelFormat::Bit1, 0},
    {"pnm_p5.pgm", "PNM", PixelFormat::Bit8, 0},
    {"pnm_p6.ppm", "PNM", PixelFormat::Bit24, 0},
    {"pnm_p6_16bit.ppm", "PNM", PixelFormat::Bit24, 1},
    {"png_1bit.png", "PNG", PixelFormat::Bit1, 0},
    {"png_4bit_palette.png", "PNG", PixelFormat::Bit4, 0},
    {"png_8bit_palette.png", "PNG", PixelFormat::Bit8, 0},
    {"png_palette_trns.png", "PNG", PixelFormat::Bit8, 1},
    {"png_grey.png", "PNG", PixelFormat::Bit8, 0},
    {"png_grey16.png", "PNG", PixelFormat::Bit8, 1},
    {"png_rgb16.png", "PNG", PixelFormat::Bit24, 1},
    {"png_interlaced.png", "PNG", PixelFormat::Bit24, 0},
    {"png_rgba.png", "PNG", PixelFormat::Bit24, 1},
    {"gif_plain.gif", "GIF", PixelFormat::Bit8, 0},
    {"gif_interlaced.gif", "GIF", PixelFormat::Bit8, 0},
    {"gif_transparent.gif", "GIF", PixelFormat::Bit8, 0},
    {"jpeg_colour.jpg", "JPEG", PixelFormat::Bit24, 1},
    {"jpeg_grey.jpg", "JPEG", PixelFormat::Bit8, 1},
    {"jpeg_progressive.jpg", "JPEG", PixelFormat::Bit24, 1},
    {"jpeg_cmyk.jpg", "JPEG", PixelFormat::Bit24, 2},
    {"tiff_lzw.tif", "TIFF", PixelFormat::Bit24, 0},
    {"tiff_deflate.tif", "TIFF", PixelFormat::Bit24, 0},
    {"tiff_packbits.tif", "TIFF", PixelFormat::Bit24, 0},
    {"tiff_jpeg.tif", "TIFF", PixelFormat::Bit24, 3},
    {"tiff_tiled.tif", "TIFF", PixelFormat::Bit24, 0},
    {"tiff_g3.tif", "TIFF", PixelFormat::Bit1, 0},
    {"tiff_g4.tif", "TIFF", PixelFormat::Bit1, 0},
    {"tiff_palette.tif", "TIFF", PixelFormat::Bit4, 0},
    {"tiff_grey.tif", "TIFF", PixelFormat::Bit8, 0},
    {"tiff_rgba.tif", "TIFF", PixelFormat::Bit24, 1},
    {"psd_rgb_rle.psd", "PSD", PixelFormat::Bit24, 0},
    {"psd_rgb_raw.psd", "PSD", PixelFormat::Bit24, 0},
    {"psd_rgb16.psd", "PSD", PixelFormat::Bit24, 1},
    {"psd_grey.psd", "PSD", PixelFormat::Bit8, 1},
    {"psd_cmyk.psd", "PSD", PixelFormat::Bit24, 2},
    {"psd_indexed.psd", "PSD", PixelFormat::Bit8, 0},
    {"psd_bitmap.psd", "PSD", PixelFormat::Bit1, 0},
    {"ico_mask.ico", "ICO", PixelFormat::Bit24, 0},
    {"ico_png.ico", "ICO", PixelFormat::Bit24, 0},
    {"emf_stretch.emf", "EMF", PixelFormat::Bit24, 0},
    {"eps_tiff.eps", "EPS", PixelFormat::Bit24, 0},
    {"cel_8bit.cel", "CEL", PixelFormat::Bit8, 0},
    {"magick_targa.tga", "TGA", PixelFormat::Bit24, 0},
    {"magick_pcx.pcx", "PCX", PixelFormat::Bit8, 0},
    {"magick_sgi.sgi", "SGI", PixelFormat::Bit24, 0},
    {"magick_halo.cut", "CUT", PixelFormat::Bit8, 0},
};

class FixtureDecode : public ::testing::TestWithParam<FixtureCase> {};

// Each fixture has a reference picture in ref/, named after the file plus ".ppm"; sizes must match
// exactly, and every channel must be within the case's tolerance.
TEST_P(FixtureDecode, MatchesReferenceInStoredFormat) {
  const FixtureCase& c = GetParam();
  Bitmap image;
  const DecodeResult result = DecodeImageFile(FixtureDir() / c.file, image);
  ASSERT_TRUE(result.ok) << result.error;
  // The decoder name shows which decoder took the file, not only that some decoder succeeded.
  EXPECT_EQ(result.decoder, c.decoder);
  EXPECT_TRUE(result.error.empty());
  EXPECT_EQ(image.Format(), c.format);
  RgbImage ref;
  ASSERT_TRUE(ReadReferencePpm(FixtureDir() / "ref" / (std::string(c.file) + ".ppm"), ref));
  ASSERT_EQ(image.Width(), ref.width);
  ASSERT_EQ(image.Height(), ref.height);
  EXPECT_LE(MaxDifference(image, ref), c.tolerance);
}

// Cutting a file in half, or to its first few bytes, leaves too little to show: refused with a
// reason. Cutting only the last byte may still decode; it must not crash either way.
TEST_P(FixtureDecode, TruncatedCopiesAreRefused) {
  const FixtureCase& c = GetParam();
  const std::vector<uint8_t> bytes = ReadBytes(FixtureDir() / c.file);
  const std::string ext = std::filesystem::path(c.file).extension().string();
  // The target starts as a 3 × 2 picture, so an untouched target can be told apart from a cleared
  // one.
  for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{30}, bytes.size() / 2}) {
    Bitmap image(3, 2, PixelFormat::Bit24);
    const Bitmap before = image;
    const DecodeResult result =
        DecodeImageMemory(std::span(bytes.data(), std::min(length, bytes.size())), ext, image);
    EXPECT_FALSE(result.ok) << c.file << " cut to " << length << " bytes";
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(image, before) << "a failed decode must leave the target alone";
  }
  Bitmap image;
  const DecodeResult last = DecodeImageMemory(std::span(bytes.data(), bytes.size() - 1), ext, image);
  // Without its last byte, a file may either decode to a non-empty picture or fail with a reason;
  // both outcomes pass.
  EXPECT_TRUE(last.ok ? !image.Empty() : !last.error.empty());
}

// Damaged bytes anywhere: either a sane picture or a reason, never a crash (the sanitizer build
// also checks that nothing is read out of bounds).
TEST_P(FixtureDecode, DamagedCopiesDecodeOrFailCleanly) {
  const FixtureCase& c = GetParam();
  const std::vector<uint8_t> original = ReadBytes(FixtureDir() / c.file);
  const std::string ext = std::filesystem::path(c.file).extension().string();
  // A fixed start value makes every run damage the same bytes, so a failure can be repeated.
  uint32_t state = 7;
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bytes = original;
    // Round r changes 1 + r % 4 bytes: rounds 0 to 3 change 1, 2, 3 and 4 bytes, and the pattern
    // then repeats.
    for (int k = 0; k < 1 + round % 4; ++k) {
      // A linear congruential step; bits 8 and up pick the position, and the top 8 bits give the
      // new byte value.
      state = state * 1664525u + 1013904223u;
      // The first 20 rounds hit only the first 64 bytes (or the whole file if it is shorter); the
      // last 20 rounds may hit anywhere in the file.
      const size_t at = (state >> 8) % std::min<size_t>(bytes.size(), round < 20 ? 64 : bytes.size());
      bytes[at] = static_cast<uint8_t>(state >> 24);
    }
    Bitmap image;
    const DecodeResult result = DecodeImageMemory(bytes, ext, image);
    if (result.ok) {
      EXPECT_FALSE(image.Empty());
      // A damaged file that still decodes must not yield a picture beyond the size limits.
      EXPECT_TRUE(CheckImageSize(image.Width(), image.Height()));
    } else {
      EXPECT_FALSE(result.error.empty());
    }
  }
}

// Test names may hold only letters, digits and underscores, so dots become underscores:
// bmp_1bit.bmp runs as bmp_1bit_bmp.
INSTANTIATE_TEST_SUITE_P(Files, FixtureDecode, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           std::string name = info.param.file;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST(DecodeImage, ContentChoosesTheDecoderBeforeTheExtension) {
  const std::vector<uint8_t> png = ReadBytes(FixtureDir() / "png_grey.png");
  Bitmap image;
  // PNG bytes under a .tga extension still go to the PNG decoder, and BMP bytes under a full name
  // ending in .JPG go to BMP, so recognised content wins over the name.
  const DecodeResult asTga = DecodeImageMemory(png, ".tga", image);
  ASSERT_TRUE(asTga.ok) << asTga.error;
  EXPECT_EQ(asTga.decoder, "PNG");
  const std::vector<uint8_t> bmp = ReadBytes(FixtureDir() / "bmp_8bit.bmp");
  const DecodeResult asJpeg = DecodeImageMemory(bmp, "photo.JPG", image);
  ASSERT_TRUE(asJpeg.ok) << asJpeg.error;
  EXPECT_EQ(asJpeg.decoder, "BMP");
}

TEST(DecodeImage, ExtensionChoosesTheFallbackLoader) {
  const std::vector<uint8_t> tga = ReadBytes(FixtureDir() / "magick_targa.tga");
  Bitmap image;
  // For these TGA bytes the name decides the loader, with or without a dot and in either case, and
  // ICB also goes to TGA.
  EXPECT_TRUE(DecodeImageMemory(tga, "TGA", image).ok);
  EXPECT_EQ(DecodeImageMemory(tga, ".ICB", image).decoder, "TGA");
  // An unknown extension fails, with that extension quoted in the error.
  const DecodeResult unknown = DecodeImageMemory(tga, "xyz", image);
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.error.find("xyz"), std::string::npos);
  // WMF and PSP decoders are chosen by name; they fail on TGA bytes but still report which decoder
  // was tried.
  const DecodeResult wmf = DecodeImageMemory(tga, "wmf", image);
  EXPECT_FALSE(wmf.ok);
  EXPECT_EQ(wmf.decoder, "WMF");
  const DecodeResult psp = DecodeImageMemory(tga, "psp", image);
  EXPECT_FALSE(psp.ok);
  EXPECT_EQ(psp.decoder, "PSP");
}

// Content that is no picture under a picture format's name says which format it is not, and that
// it holds text when it does.
TEST(DecodeImage, ContentThatIsNotTheNamedFormatSaysSo) {
  const std::string page = "<!DOCTYPE html>\n<html><body>Not found</body></html>\n";
  const std::vector<uint8_t> text(page.begin(), page.end());
  const std::vector<uint8_t> binary{0x00, 0x13, 0x37, 0xFF, 0x01, 0x02, 0x03, 0x04};
  // Each case pairs content and a name with the exact error text: text under a picture name adds
  // "(it holds text)", binary content does not, and an empty extension leaves out the quoted
  // extension.
  const std::tuple<const std::vector<uint8_t>*, const char*, std::string> cases[] = {
      {&text, "png", "it is not a PNG file (it holds text)"},
      {&text, ".JPEG", "it is not a JPEG file (it holds text)"},
      {&binary, "tif", "it is not a TIFF file"},
      {&binary, "bmp", "it is not a BMP file"},
      {&text, "xyz", "unknown image format (extension \"xyz\")"},
      {&text, "", "unknown image format"},
  };
  for (const auto& [bytes, ext, error] : cases) {
    Bitmap image;
    const DecodeResult result = DecodeImageMemory(*bytes, ext, image);
    EXPECT_FALSE(result.ok) << ext;
    EXPECT_EQ(result.error, error) << ext;
  }
}

// Photo-CD files are too large to keep as fixtures; ImageMagick writes one when it is installed.
TEST(DecodeImage, PhotoCdLoadsItsBaseResolution) {
  // The file is written to a fresh temporary folder, not the fixture directory.
  const auto dir = std::filesystem::temp_directory_path() / "quill_codecs_pcd";
  std::filesystem::create_directories(dir);
  const auto file = dir / "picture.pcd";
  const std::string command = "convert -size 40x30 gradient:red-blue '" + file.string() + "' 2>/dev/null";
  // Without ImageMagick the command fails, and the test is skipped rather than failed.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  Bitmap image;
  const DecodeResult result = DecodeImageFile(file, image);
  // The folder is removed before the asserts, which return early on failure and would otherwise
  // leave it behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.decoder, "PCD");
  EXPECT_EQ(image.Format(), PixelFormat::Bit24);
  // Whatever the 40 × 30 source, the decoder returns the 768 × 512 base image.
  EXPECT_EQ(image.Width(), 768);
  EXPECT_EQ(image.Height(), 512);
  // The gradient runs from red at the top to blue at the bottom.
  EXPECT_GT(RedOf(image.PixelColor(384, 5)), 200);
  EXPECT_GT(BlueOf(image.PixelColor(384, 506)), 200);
}

TEST(DecodeImage, MissingFileIsReportedAndLeavesTargetAlone) {
  Bitmap image(2, 2, PixelFormat::Bit8);
  const Bitmap before = image;
  const DecodeResult result = DecodeImageFile(FixtureDir() / "no_such_picture.bmp", image);
  EXPECT_FALSE(result.ok);
  // The error names the missing file.
  EXPECT_NE(result.error.find("no_such_picture.bmp"), std::string::npos);
  EXPECT_EQ(image, before);
}

// Headers that announce absurd sizes are refused before anything is allocated.
TEST(DecodeImage, AbsurdSizesAreRefusedWithReason) {
  std::vector<uint8_t> bmp = ReadBytes(FixtureDir() / "bmp_24bit.bmp");
  bmp[18] = 0x00, bmp[19] = 0x00, bmp[20] = 0x01, bmp[21] = 0x00;  // width 65536
  Bitmap image;
  DecodeResult result = DecodeImageMemory(bmp, "bmp", image);
  EXPECT_FALSE(result.ok);
  // The refusal names the side limit, 32768, rather than only failing.
  EXPECT_NE(result.error.find("32768"), std::string::npos) << result.error;

  // Each side is within 32768, but 30000 × 30000 is 900 million pixels, past the area limit that
  // the error names.
  const std::string pnm = "P5\n30000 30000\n255\n";
  result =
      DecodeImageMemory(std::span(reinterpret_cast<const uint8_t*>(pnm.data()), pnm.size()), "pgm", image);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("512 million"), std::string::npos) << result.error;

  std::vector<uint8_t> psd = ReadBytes(FixtureDir() / "psd_rgb_raw.psd");
  psd[14] = 0x7F;  // height of some two billion rows
  result = DecodeImageMemory(psd, "psd", image);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

TEST(DecodeImage, RegistryListsEveryFormatOfTheLoadList) {
  std::string all;
  for (const ImageDecoderEntry& entry : ImageDecoders())
    all += std::string(entry.extensions) + ";";
  for (const char* ext :
       {"bmp", "dib", "rle", "ico", "wmf", "emf", "jpg", "jpe", "jpeg", "jfif", "gif", "png", "tif",  "tiff",
        "fax", "eps", "tga", "win", "vst", "vda", "icb", "pcx", "pcc",  "scr",  "sgi", "rgb", "rgba", "bw",
        "psd", "pdd", "psp", "ppm", "pgm", "pbm", "cel", "pic", "pcd",  "cut",  "rla", "rpf"}) {
    // Wrapping both sides in semicolons matches whole names only, so "rgb" is not found inside
    // "rgba".
    EXPECT_NE((";" + all).find(";" + std::string(ext) + ";"), std::string::npos) << ext;
  }
}

}  // namespace
}  // namespace quill::raster
