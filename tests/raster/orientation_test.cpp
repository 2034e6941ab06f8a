// Pictures stored in another corner or turned: TIFF orientations 1..8 and the four Targa
// origins all decode to the picture as it is meant to be seen.
#include <tiffio.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/codecs/codecs.h"
#include "raster/codecs_test_util.h"

namespace quill::raster {
namespace {

// The picture as seen, 3 wide and 2 high:  a b c / d e f.
constexpr int kShownWidth = 3, kShownHeight = 2;
const std::vector<char> kShown{'a', 'b', 'c', 'd', 'e', 'f'};

uint8_t Grey(char name) {
  return static_cast<uint8_t>(40 * (name - 'a') + 20);
}

// The letters of a decoded picture, read back through the grey levels.
std::vector<char> Letters(const Bitmap& image) {
  std::vector<char> letters;
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      const int green = GreenOf(image.PixelColor(x, y));
      letters.push_back(static_cast<char>('a' + (green - 20) / 40));
    }
  }
  return letters;
}

struct StoredCase {
  int orientation;  // TIFF numbering, or the Targa descriptor bits
  int width, height;
  std::vector<char> stored;  // rows in file order
};

// How a writer stores the picture for each TIFF orientation: 2..4 mirror it, 5..8 keep the
// picture's columns as the file's rows.
const std::vector<StoredCase> kTiffCases{
    {1, 3, 2, {'a', 'b', 'c', 'd', 'e', 'f'}}, {2, 3, 2, {'c', 'b', 'a', 'f', 'e', 'd'}},
    {3, 3, 2, {'f', 'e', 'd', 'c', 'b', 'a'}}, {4, 3, 2, {'d', 'e', 'f', 'a', 'b', 'c'}},
    {5, 2, 3, {'a', 'd', 'b', 'e', 'c', 'f'}}, {6, 2, 3, {'c', 'f', 'b', 'e', 'a', 'd'}},
    {7, 2, 3, {'f', 'c', 'e', 'b', 'd', 'a'}}, {8, 2, 3, {'d', 'a', 'e', 'b', 'f', 'c'}},
};

// A TIFF of the stored rows with the orientation tag: grey (read as a palette picture) or RGB
// (read through libtiff's RGBA reader), uncompressed.
std::vector<uint8_t> MakeTiff(const StoredCase& c, bool rgb) {
  const auto file =
      std::filesystem::temp_directory_path() / ("quill_orientation_" + std::to_string(::getpid()) + ".tif");
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(c.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(c.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(c.orientation));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(c.height));
  for (int y = 0; y < c.height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < c.width; ++x) {
      const uint8_t v = Grey(c.stored[static_cast<size_t>(y * c.width + x)]);
      row.push_back(v);  // red, or grey
      if (rgb) {
        row.push_back(v);  // green
        row.push_back(static_cast<uint8_t>(255 - v));
      }
    }
    TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tif);
  std::vector<uint8_t> bytes = testing::ReadBytes(file);
  std::filesystem::remove(file);
  return bytes;
}

TEST(Orientation, EveryTiffOrientationShowsThePicture) {
  for (bool rgb : {false, true}) {
    for (const StoredCase& c : kTiffCases) {
      const std::vector<uint8_t> bytes = MakeTiff(c, rgb);
      ASSERT_FALSE(bytes.empty());
      Bitmap image;
      const DecodeResult result = DecodeImageMemory(bytes, "tif", image);
      ASSERT_TRUE(result.ok) << result.error;
      EXPECT_EQ(image.Format(), rgb ? PixelFormat::Bit24 : PixelFormat::Bit8);
      EXPECT_EQ(image.Width(), kShownWidth) << "orientation " << c.orientation;
      EXPECT_EQ(image.Height(), kShownHeight) << "orientation " << c.orientation;
      EXPECT_EQ(Letters(image), kShown) << "orientation " << c.orientation << (rgb ? " RGB" : " grey");
    }
  }
}

// Targa: pixels run from the origin corner the descriptor names (bit 0x20 top, bit 0x10 right),
// stored uncompressed (type 2), run-length encoded (type 10) or as grey (type 3).
std::vector<uint8_t> MakeTarga(int descriptor, const std::vector<char>& stored, int type) {
  const bool grey = type == 3;
  const int bits = grey ? 8 : 24;
  std::vector<uint8_t> file{0,
                            0,
                            static_cast<uint8_t>(type),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            kShownWidth,
                            0,
                            kShownHeight,
                            0,
                            static_cast<uint8_t>(bits),
                            static_cast<uint8_t>(descriptor)};
  const auto pixel = [&](char name) {
    const uint8_t v = Grey(name);
    if (grey) {
      file.push_back(v);
    } else {
      file.push_back(static_cast<uint8_t>(255 - v));  // blue, green, red
      file.push_back(v);
      file.push_back(v);
    }
  };
  for (char name : stored) {
    if (type == 10) file.push_back(0);  // a raw packet of one pixel
    pixel(name);
  }
  return file;
}

TEST(Orientation, EveryTargaOriginShowsThePicture) {
  const std::vector<StoredCase> cases{
      {0x00, 3, 2, {'d', 'e', 'f', 'a', 'b', 'c'}},  // bottom left
      {0x10, 3, 2, {'f', 'e', 'd', 'c', 'b', 'a'}},  // bottom right
      {0x20, 3, 2, {'a', 'b', 'c', 'd', 'e', 'f'}},  // top left
      {0x30, 3, 2, {'c', 'b', 'a', 'f', 'e', 'd'}},  // top right
  };
  for (int type : {2, 10, 3}) {
    for (const StoredCase& c : cases) {
      Bitmap image;
      const DecodeResult result = DecodeImageMemory(MakeTarga(c.orientation, c.stored, type), "tga", image);
      ASSERT_TRUE(result.ok) << result.error;
      EXPECT_EQ(result.decoder, "TGA");
      EXPECT_EQ(Letters(image), kShown) << "descriptor " << c.orientation << " type " << type;
    }
  }
}

}  // namespace
}  // namespace quill::raster
