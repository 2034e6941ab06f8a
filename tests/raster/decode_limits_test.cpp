// What a decode may cost: the header readers tell size and format without decoding, a picture
// the run cannot afford is refused from its header, the stop token ends a decode between rows,
// and sixteen-bit samples come out as the same eight-bit pixels whether the picture is read in
// one piece or band by band.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/interaction.h"
#include "core/run_control.h"
#include "raster/codecs/codec_util.h"
#include "raster/codecs/codecs.h"
#include "raster/codecs_test_util.h"
#include "raster/filters.h"
#include "raster/thumbnails.h"

namespace quill::raster {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDir;
using testing::PatternImage;
using testing::ReadBytes;

// A BMP of nothing but its headers and an end-of-bitmap code, claiming a width x height RLE8
// picture: a thousand bytes that stand for half a gigabyte.
std::vector<uint8_t> ClaimingRleBmp(int32_t width, int32_t height) {
  std::vector<uint8_t> b = {'B', 'M'};
  const uint32_t offset = 14 + 40 + 256 * 4;
  codecs::PutLe32(b, offset + 2);
  codecs::PutLe32(b, 0);
  codecs::PutLe32(b, offset);
  codecs::PutLe32(b, 40);
  codecs::PutLe32(b, static_cast<uint32_t>(width));
  codecs::PutLe32(b, static_cast<uint32_t>(height));
  codecs::PutLe16(b, 1);
  codecs::PutLe16(b, 8);
  codecs::PutLe32(b, 1);  // RLE8
  for (int i = 0; i < 5; ++i)
    codecs::PutLe32(b, 0);
  for (int i = 0; i < 256; ++i)
    codecs::PutLe32(b, static_cast<uint32_t>(i * 0x010101));
  b.push_back(0);
  b.push_back(1);  // end of bitmap
  return b;
}

struct PngSink {
  std::vector<uint8_t> bytes;
};
void PngWriteTo(png_structp png, png_bytep data, png_size_t count) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes.insert(sink->bytes.end(), data, data + count);
}
void PngNoFlush(png_structp) {}

// A 16-bit PNG written with libpng. sample(x, y, channel) gives the 16-bit samples; with rows
// == 0 only the header chunk is written (a picture that claims its size and holds nothing).
template <typename Sample>
std::vector<uint8_t> SixteenBitPng(int32_t width, int32_t height, int colorType, bool interlaced,
                                   Sample sample, bool headerOnly = false) {
  PngSink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &sink, PngWriteTo, PngNoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (headerOnly) {
    png_destroy_write_struct(&png, &info);
    // An empty image data chunk, where a reader's header part ends.
    for (int b : {0, 0, 0, 0, int{'I'}, int{'D'}, int{'A'}, int{'T'}, 0x35, 0xAF, 0x06, 0x1E})
      sink.bytes.push_back(static_cast<uint8_t>(b));
    return sink.bytes;
  }
  const int channels = png_get_channels(png, info);
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * channels * 2);
  std::vector<png_bytep> pointers(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + static_cast<size_t>(y) * width * channels * 2;
    pointers[static_cast<size_t>(y)] = row;
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const uint16_t v = sample(x, y, c);
        row[2 * (x * channels + c)] = static_cast<uint8_t>(v >> 8);
        row[2 * (x * channels + c) + 1] = static_cast<uint8_t>(v);
      }
    }
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return sink.bytes;
}

// Every fixture's header says what decoding it gives: the same decoder, size and pixel format,
// and a peak at least as large as the decoded picture.
TEST(ImageHeader, AgreesWithTheDecodedPictureForEveryFixture) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(FixtureDir())) {
    if (!entry.is_regular_file()) continue;
    Bitmap picture;
    const DecodeResult decoded = DecodeImageFile(entry.path(), picture);
    if (!decoded.ok) continue;
    ImageHeader header;
    const DecodeResult read = ReadImageFileHeader(entry.path(), header);
    ASSERT_TRUE(read.ok) << entry.path() << ": " << read.error;
    EXPECT_EQ(read.decoder, decoded.decoder) << entry.path();
    EXPECT_EQ(header.width, picture.Width()) << entry.path();
    EXPECT_EQ(header.height, picture.Height()) << entry.path();
    EXPECT_EQ(header.format, picture.Format()) << entry.path();
    EXPECT_GE(header.decodeBytes, picture.DataSize()) << entry.path();
    ++compared;
  }
  EXPECT_GT(compared, 50);
}

// The headers alone are read: pictures that claim a size and hold no pixels are described, and
// cost nothing to describe.
TEST(ImageHeader, ReadsHeadersWithoutDecoding) {
  const fs::path dir = fs::temp_directory_path() / ("quill-header-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string decoder;
    int32_t width, height;
    PixelFormat format;
  };
  const auto none = [](int32_t, int32_t, int) { return uint16_t{0}; };
  const std::vector<Case> cases = {
      {"claim.bmp", ClaimingRleBmp(32768, 16384), "BMP", 32768, 16384, PixelFormat::Bit8},
      {"claim.png", SixteenBitPng(20000, 20000, PNG_COLOR_TYPE_RGBA, false, none, true), "PNG", 20000, 20000,
       PixelFormat::Bit24},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    ImageHeader header;
    const DecodeResult read = ReadImageFileHeader(dir / c.name, header);
    ASSERT_TRUE(read.ok) << c.name << ": " << read.error;
    EXPECT_EQ(read.decoder, c.decoder);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.format, c.format);
  }
  fs::remove_all(dir);
}

// A picture whose decoding and processing would pass the limit is refused from its header with
// the estimate and the limit named; within the limit, or without one, it decodes.
TEST(DecodeLimit, RefusesWhatTheRunCannotAffordBeforeDecoding) {
  constexpr uint64_t kMB = 1024 * 1024;
  const auto claim = ClaimingRleBmp(32768, 16384);
  const auto work = [](int32_t w, int32_t h) { return uint64_t{4} * w * h; };
  const auto none = [](int32_t, int32_t) { return uint64_t{0}; };
  const auto png16 = SixteenBitPng(64, 32, PNG_COLOR_TYPE_RGBA, false, [](int32_t x, int32_t y, int c) {
    return uint16_t(x * 1000 + y * 7 + c);
  });
  struct Case {
    const char* what;
    const std::vector<uint8_t>* bytes;
    uint64_t limit;
    std::function<uint64_t(int32_t, int32_t)> run;
    core::RunStatus expected;
    const char* reason;  // a part of it
  };
  const std::vector<Case> cases = {
      // 512 MB of picture and 2 GB of working copy.
      {"huge claim", &claim, 2048 * kMB, work, core::RunStatus::Refused,
       "the picture is 32768 x 16384: working on it needs about 2561 MB, more than the memory limit of 2048 "
       "MB"},
      {"huge claim, picture alone", &claim, 256 * kMB, none, core::RunStatus::Refused, "about 513 MB"},
      {"small png", &png16, 1024, none, core::RunStatus::Refused, "the memory limit of 1 KB"},
      {"small png within", &png16, kMB, work, core::RunStatus::Done, ""},
      {"small png, no limit", &png16, 0, work, core::RunStatus::Done, ""},
  };
  for (const Case& c : cases) {
    DecodeOptions options;
    options.memoryLimit = c.limit;
    options.runBytes = c.run;
    Bitmap out(3, 3, PixelFormat::Bit24);
    const DecodeResult result = DecodeImageMemory(*c.bytes, "", out, options);
    EXPECT_EQ(result.status, c.expected) << c.what << ": " << result.error;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.what << ": " << result.error;
    if (c.expected == core::RunStatus::Refused) {
      EXPECT_EQ(out.Width(), 3) << c.what << ": the target is untouched";
    }
  }
}

// A picture of several megabytes in every format we decode ourselves: a raised token ends the
// decode (Stopped, target untouched) and a token raised at its second poll ends it midway.
TEST(DecodeStop, EveryDecoderStopsBetweenRows) {
  const Bitmap colour = PatternImage(PixelFormat::Bit24, 1024, 1200, 7);
  const Bitmap indexed = PatternImage(PixelFormat::Bit8, 2048, 1200, 7);
  struct Case {
    const char* ext;
    const Bitmap* picture;
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const Case& c : {Case{"bmp", &colour}, Case{"png", &colour}, Case{"jpg", &colour},
                        Case{"gif", &indexed}, Case{"png", &indexed}}) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeImageMemory(c.ext, *c.picture, bytes, &error)) << error;
    files.emplace_back(std::string(c.ext) + " " + std::to_string(c.picture->Bits()), std::move(bytes));
  }
  const auto sample = [](int32_t x, int32_t y, int c) {
    return static_cast<uint16_t>((x * 131 + y * 71 + c) * 97);
  };
  files.emplace_back("png 16-bit interlaced", SixteenBitPng(1024, 600, PNG_COLOR_TYPE_RGBA, true, sample));
  for (const auto& [what, bytes] : files) {
    core::StopToken raised;
    raised.RaiseStop();
    DecodeOptions options;
    options.stop = &raised;
    Bitmap out(2, 2, PixelFormat::Bit8);
    DecodeResult result = DecodeImageMemory(bytes, "", out, options);
    EXPECT_EQ(result.status, core::RunStatus::Stopped) << what << ": " << result.error;
    EXPECT_FALSE(result.ok) << what;
    EXPECT_EQ(out.Width(), 2) << what;

    core::ScriptedStop scripted;
    core::ScriptedStop::StopAfter(scripted, 1);
    options.stop = &scripted;
    result = DecodeImageMemory(bytes, "", out, options);
    EXPECT_EQ(result.status, core::RunStatus::Stopped) << what;
    EXPECT_EQ(scripted.polls, 2) << what << ": stopped at its second poll, not at the end";

    core::StopToken never;
    options.stop = &never;
    result = DecodeImageMemory(bytes, "", out, options);
    EXPECT_TRUE(result.ok) << what << ": " << result.error;
    EXPECT_EQ(result.status, core::RunStatus::Done) << what;
  }
}

// Sixteen-bit PNG samples that are whole multiples of 257 come out as exactly that eight-bit
// value, in every layout and whether the rows come in one pass or seven.
TEST(SixteenBit, PngSamplesComeOutAsTheirEightBitValues) {
  const int32_t w = 37, h = 23;
  const auto value = [](int32_t x, int32_t y, int c) {
    return static_cast<uint8_t>(x * 5 + y * 11 + c * 60);
  };
  struct Case {
    const char* what;
    int colorType;
    PixelFormat format;
  };
  for (const Case& c : {Case{"rgb", PNG_COLOR_TYPE_RGB, PixelFormat::Bit24},
                        Case{"rgba", PNG_COLOR_TYPE_RGBA, PixelFormat::Bit24},
                        Case{"grey", PNG_COLOR_TYPE_GRAY, PixelFormat::Bit8}}) {
    for (bool interlaced : {false, true}) {
      const auto bytes = SixteenBitPng(w, h, c.colorType, interlaced, [&](int32_t x, int32_t y, int ch) {
        // Opaque alpha, so the colours show as they are.
        if (c.colorType == PNG_COLOR_TYPE_RGBA && ch == 3) return uint16_t{65535};
        return static_cast<uint16_t>(value(x, y, ch) * 257);
      });
      Bitmap out;
      const DecodeResult result = DecodeImageMemory(bytes, "", out);
      ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
      ASSERT_EQ(out.Format(), c.format) << c.what;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int32_t colour = out.PixelColor(x, y);
          const bool grey = c.colorType == PNG_COLOR_TYPE_GRAY;
          ASSERT_EQ(RedOf(colour), value(x, y, 0)) << c.what << interlaced << " " << x << "," << y;
          ASSERT_EQ(GreenOf(colour), value(x, y, grey ? 0 : 1))
              << c.what << interlaced << " " << x << "," << y;
          ASSERT_EQ(BlueOf(colour), value(x, y, grey ? 0 : 2))
              << c.what << interlaced << " " << x << "," << y;
        }
      }
    }
  }
}

// A 16-bit RGBA TIFF read band by band gives the pixels libtiff's own whole-picture reader gives,
// laid over white, for strips of several rows, one strip of everything, and tiles.
TEST(SixteenBit, TiffBandsGiveThePixelsOfTheWholePictureReader) {
  const fs::path dir = fs::temp_directory_path() / ("quill-tiff16-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const uint32_t w = 53, h = 41;
  struct Case {
    const char* what;
    uint32_t rowsPerStrip;  // 0: tiled
  };
  for (const Case& c : {Case{"strips of 5", 5}, Case{"one strip", h}, Case{"tiles", 0}}) {
    const fs::path file = dir / "p.tif";
    {
      TIFF* tif = TIFFOpen(file.c_str(), "w");
      ASSERT_NE(tif, nullptr);
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      const auto sample = [](uint32_t x, uint32_t y, uint32_t ch) {
        return static_cast<uint16_t>(ch == 3 ? (x * 2111 + y * 977) : (x * 1237 + y * 3571 + ch * 19001));
      };
      if (c.rowsPerStrip != 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
        std::vector<uint16_t> row(w * 4);
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x)
            for (uint32_t ch = 0; ch < 4; ++ch)
              row[x * 4 + ch] = sample(x, y, ch);
          ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
      } else {
        const uint32_t tw = 16, th = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
        std::vector<uint16_t> tile(tw * th * 4);
        for (uint32_t ty = 0; ty < h; ty += th) {
          for (uint32_t tx = 0; tx < w; tx += tw) {
            for (uint32_t y = 0; y < th; ++y)
              for (uint32_t x = 0; x < tw; ++x)
                for (uint32_t ch = 0; ch < 4; ++ch)
                  tile[(y * tw + x) * 4 + ch] = sample(tx + x, ty + y, ch);
            ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
          }
        }
      }
      TIFFClose(tif);
    }
    std::vector<uint32_t> whole(w * h);
    {
      TIFF* tif = TIFFOpen(file.c_str(), "r");
      ASSERT_NE(tif, nullptr);
      ASSERT_EQ(TIFFReadRGBAImageOriented(tif, w, h, whole.data(), ORIENTATION_TOPLEFT, 1), 1);
      TIFFClose(tif);
    }
    Bitmap out;
    const DecodeResult result = DecodeImageFile(file, out);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
    ASSERT_EQ(out.Format(), PixelFormat::Bit24);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t p = whole[y * w + x];
        const unsigned white = 255u - TIFFGetA(p);
        const int32_t colour = out.PixelColor(static_cast<int32_t>(x), static_cast<int32_t>(y));
        ASSERT_EQ(RedOf(colour), std::min(255u, TIFFGetR(p) + white)) << c.what << " " << x << "," << y;
        ASSERT_EQ(GreenOf(colour), std::min(255u, TIFFGetG(p) + white)) << c.what << " " << x << "," << y;
        ASSERT_EQ(BlueOf(colour), std::min(255u, TIFFGetB(p) + white)) << c.what << " " << x << "," << y;
      }
    }
  }
  fs::remove_all(dir);
}

// Scaling and filtering poll the token once per row: a stop at the third poll ends them there.
TEST(RasterStop, ScalingAndFilteringStopBetweenRows) {
  core::ScriptedStop stop;
  core::ScriptedStop::StopAfter(stop, 2);
  Bitmap source = PatternImage(PixelFormat::Bit24, 64, 64);
  Bitmap thumb;
  core::NonInteractive quiet;
  EXPECT_FALSE(ResizeBitmap(source, thumb, 16, 16, quiet, &stop));
  EXPECT_EQ(stop.polls, 3);

  core::ScriptedStop::StopAfter(stop, 2);
  stop.polls = 0;
  Bitmap image = PatternImage(PixelFormat::Bit24, 40, 30);
  const Bitmap before = image;
  EXPECT_EQ(ApplyFilterTo(image, 1, &stop).status, core::RunStatus::Stopped);
  EXPECT_EQ(stop.polls, 3);
  EXPECT_TRUE(std::equal(image.Data(), image.Data() + image.DataSize(), before.Data()))
      << "a picture filtered through a copy stays as it was";

  core::StopToken never;
  EXPECT_TRUE(ResizeBitmap(source, thumb, 16, 16, quiet, &never));
  EXPECT_TRUE(ApplyFilterTo(image, 1, &never).Ok());
}

}  // namespace
}  // namespace quill::raster
