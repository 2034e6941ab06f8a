// TIFF through libtiff, read from memory, and Encapsulated PostScript files whose binary header
// carries a TIFF preview. Bilevel, 4- and 8-bit grey and palette pictures keep their form; every
// other kind goes through libtiff's RGBA reader and becomes 24 bit, laid over white when it has
// an alpha channel.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

struct TiffSource {
  Bytes data;
  uint64_t pos = 0;
  std::string message;  // the first error libtiff reported
};

tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t size) {
  auto* src = static_cast<TiffSource*>(handle);
  if (size <= 0 || src->pos >= src->data.size()) return 0;
  const size_t n = std::min<uint64_t>(static_cast<uint64_t>(size), src->data.size() - src->pos);
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* src = static_cast<TiffSource*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = src->pos;
  if (whence == SEEK_END) base = src->data.size();
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  src->pos = base + offset;
  return src->pos;
}
int TiffClose(thandle_t) {
  return 0;
}
toff_t TiffSize(thandle_t handle) {
  return static_cast<TiffSource*>(handle)->data.size();
}
int TiffMap(thandle_t, void**, toff_t*) {
  return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffErrorHandler(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* src = static_cast<TiffSource*>(user);
  if (src && src->message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    src->message = module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}
int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFreer {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::string TiffReason(const TiffSource& src, const char* fallback) {
  return src.message.empty() ? std::string(fallback) : "TIFF: " + src.message;
}

// A palette from the colour map: 16-bit entries, except in files that wrote 8-bit values.
Palette ColorMapPalette(TIFF* tif, int bits) {
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  Palette palette;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return palette;
  const size_t count = size_t{1} << bits;
  bool eightBit = true;
  for (size_t i = 0; i < count; ++i) {
    if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
  }
  const auto scale = [&](uint16_t v) { return eightBit ? static_cast<uint8_t>(v) : ScaleTo8(v, 65535); };
  for (size_t i = 0; i < count; ++i)
    palette.push_back({scale(b[i]), scale(g[i]), scale(r[i]), 0});
  return palette;
}

// Copies `rows` decoded rows of `rowBytes` each (pixels x0.. of the picture) into the bitmap,
// widening 2-bit samples to bytes.
void PlaceRows(Bitmap& out, int bits, const uint8_t* src, size_t srcStride, uint32_t x0, uint32_t y0,
               uint32_t cols, uint32_t rows) {
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t y = y0 + r;
    if (y >= static_cast<uint32_t>(out.Height())) break;
    const uint8_t* s = src + r * srcStride;
    uint8_t* d = out.ScanLine(static_cast<int32_t>(y));
    const uint32_t n = std::min<uint32_t>(cols, static_cast<uint32_t>(out.Width()) - x0);
    if (bits == 2) {
      for (uint32_t x = 0; x < n; ++x)
        d[x0 + x] = static_cast<uint8_t>((s[x / 4] >> (6 - 2 * (x & 3))) & 3);
    } else if (bits == 8) {
      std::memcpy(d + x0, s, n);
    } else {
      // x0 is a multiple of 16 for tiles and 0 for strips, so it starts on a byte.
      const size_t startByte = static_cast<size_t>(x0) * static_cast<size_t>(bits) / 8;
      const size_t bytes = (static_cast<size_t>(n) * static_cast<size_t>(bits) + 7) / 8;
      std::memcpy(d + startByte, s, std::min(bytes, out.Stride() - startByte));
    }
  }
}

bool ReadIndexed(TIFF* tif, TiffSource& src, uint32_t width, uint32_t height, int bits, uint16_t photometric,
                 Bitmap& out, std::string* error) {
  const PixelFormat format = bits == 1   ? PixelFormat::Bit1
                             : bits == 4 ? PixelFormat::Bit4
                                         : PixelFormat::Bit8;
  Palette palette;
  if (photometric == PHOTOMETRIC_PALETTE) {
    palette = ColorMapPalette(tif, bits);
    if (palette.empty()) return Fail(error, "TIFF palette image without a colour map");
  } else {
    palette = GreyPalette(1 << bits);
    if (photometric == PHOTOMETRIC_MINISWHITE) std::reverse(palette.begin(), palette.end());
  }
  if (!PrepareBitmap(out, width, height, format, error)) return false;
  out.SetPalette(palette);
  if (TIFFIsTiled(tif)) {
    uint32_t tileW = 0, tileH = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH);
    const tmsize_t tileSize = TIFFTileSize(tif);
    const tmsize_t rowSize = TIFFTileRowSize(tif);
    if (tileW == 0 || tileH == 0 || tileSize <= 0 || rowSize <= 0 ||
        (tileW * static_cast<uint32_t>(bits)) % 8 != 0 ||
        static_cast<uint64_t>(rowSize) * tileH > static_cast<uint64_t>(tileSize)) {
      return Fail(error, "TIFF tiles have an invalid size");
    }
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    for (uint32_t ty = 0; ty < height; ty += tileH) {
      for (uint32_t tx = 0; tx < width; tx += tileW) {
        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(), tileSize) < 0) {
          return Fail(error, TiffReason(src, "corrupt TIFF tile"));
        }
        PlaceRows(out, bits, tile.data(), static_cast<size_t>(rowSize), tx, ty, tileW,
                  std::min(tileH, height - ty));
        if (DecodeRowsDone(static_cast<uint64_t>(tileSize))) return Fail(error, kDecodeStopped);
      }
    }
    return true;
  }
  uint32_t rowsPerStrip = 0;
  if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)
    rowsPerStrip = height;
  rowsPerStrip = std::min(rowsPerStrip, height);
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize <= 0) return Fail(error, "TIFF rows have an invalid size");
  const uint64_t stripBytes = static_cast<uint64_t>(lineSize) * rowsPerStrip;
  if (stripBytes > (uint64_t{1} << 31)) return Fail(error, "TIFF strips are too large");
  std::vector<uint8_t> strip(static_cast<size_t>(stripBytes));
  for (uint32_t y = 0; y < height; y += rowsPerStrip) {
    const uint32_t rows = std::min(rowsPerStrip, height - y);
    const tmsize_t want = static_cast<tmsize_t>(rows) * lineSize;
    if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), want) < want) {
      return Fail(error, TiffReason(src, "TIFF data is truncated or corrupt"));
    }
    PlaceRows(out, bits, strip.data(), static_cast<size_t>(lineSize), 0, y, width, rows);
    if (DecodeRowsDone(static_cast<uint64_t>(want))) return Fail(error, kDecodeStopped);
  }
  return true;
}

// The rows libtiff's RGBA reader delivers at a time: a strip or a row of tiles, so that each is
// decoded once and only that band is held in RGBA (a 16-bit picture is never held whole, at its
// own depth or at ours).
uint32_t RgbaBandRows(TIFF* tif, uint32_t height) {
  uint32_t rows = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
  } else if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows)) {
    rows = height;
  }
  return rows == 0 ? height : std::min(rows, height);
}

bool ReadRgba(TIFF* tif, TiffSource& src, uint32_t width, uint32_t height, Bitmap& out, std::string* error) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) {
    return Fail(error, std::string("unsupported TIFF layout: ") + (message[0] ? message : "unknown"));
  }
  // The rows are wanted in stored order, the orientation is applied afterwards for every kind of
  // TIFF alike: libtiff's own handling flips but never exchanges rows and columns, so it would
  // get the orientations 5 to 8 wrong.
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif, 1, message)) {
    return Fail(error, std::string("unsupported TIFF layout: ") + (message[0] ? message : "unknown"));
  }
  struct ImageEnd {
    TIFFRGBAImage* image;
    ~ImageEnd() { TIFFRGBAImageEnd(image); }
  } end{&image};
  image.orientation = ORIENTATION_TOPLEFT;
  image.req_orientation = ORIENTATION_TOPLEFT;
  const uint32_t band = RgbaBandRows(tif, height);
  std::vector<uint32_t> raster(static_cast<size_t>(width) * band);
  if (!PrepareBitmap(out, width, height, PixelFormat::Bit24, error)) return false;
  for (uint32_t y0 = 0; y0 < height; y0 += band) {
    const uint32_t rows = std::min(band, height - y0);
    image.row_offset = static_cast<int>(y0);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows))
      return Fail(error, TiffReason(src, "corrupt TIFF data"));
    // libtiff hands colours premultiplied by alpha, so laying them over white adds the uncovered
    // part of white.
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* s = raster.data() + static_cast<size_t>(r) * width;
      uint8_t* d = out.ScanLine(static_cast<int32_t>(y0 + r));
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = s[x];
        const unsigned white = 255u - TIFFGetA(p);
        d[3 * x] = static_cast<uint8_t>(std::min(255u, TIFFGetB(p) + white));
        d[3 * x + 1] = static_cast<uint8_t>(std::min(255u, TIFFGetG(p) + white));
        d[3 * x + 2] = static_cast<uint8_t>(std::min(255u, TIFFGetR(p) + white));
      }
    }
    if (DecodeRowsDone(uint64_t{4} * width * rows)) return Fail(error, kDecodeStopped);
  }
  return true;
}

// Opens the TIFF held in memory; null with the reason when libtiff cannot.
struct OpenedTiff {
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> options;
  std::unique_ptr<TIFF, TiffCloser> tif;
};
bool OpenTiff(TiffSource& src, OpenedTiff& opened, std::string* error) {
  opened.options.reset(TIFFOpenOptionsAlloc());
  if (!opened.options) return Fail(error, "cannot start the TIFF decoder");
  TIFFOpenOptionsSetErrorHandlerExtR(opened.options.get(), TiffErrorHandler, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(opened.options.get(), TiffWarningHandler, &src);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opened.options.get(), tmsize_t{1} << 31);
  opened.tif.reset(TIFFClientOpenExt("image.tif", "rm", &src, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                     TiffSize, TiffMap, TiffUnmap, opened.options.get()));
  if (!opened.tif) return Fail(error, TiffReason(src, "not a valid TIFF file"));
  return true;
}

// What the first directory says about the picture, and whether it keeps its indexed form.
struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t spp = 1, bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool indexed = false;
};
bool ReadTiffLayout(TIFF* tif, TiffLayout& l, std::string* error) {
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = PHOTOMETRIC_MINISWHITE;
  std::string reason;
  if (l.width == 0 || l.height == 0) return Fail(error, "TIFF image has no pixels");
  if (!CheckDecodeSize(l.width, l.height, &reason)) return Fail(error, reason);
  l.indexed = l.spp == 1 && (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8) &&
              (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK ||
               l.photometric == PHOTOMETRIC_PALETTE);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  return true;
}

}  // namespace

bool ProbeTiff(Bytes data) {
  if (data.size() < 8) return false;
  const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
  const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
  return little || big;
}

bool DecodeTiff(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  TiffSource src{data, 0, {}};
  OpenedTiff opened;
  if (!OpenTiff(src, opened, error)) return false;
  TIFF* tif = opened.tif.get();
  TiffLayout l;
  if (!ReadTiffLayout(tif, l, error)) return false;
  const bool read = l.indexed ? ReadIndexed(tif, src, l.width, l.height, l.bits, l.photometric, out, error)
                              : ReadRgba(tif, src, l.width, l.height, out, error);
  if (!read) return false;
  ApplyOrientation(out, l.orientation);
  return true;
}

bool ReadTiffHeader(Bytes data, std::string_view, ImageHeader& header, std::string* error) {
  TiffSource src{data, 0, {}};
  OpenedTiff opened;
  if (!OpenTiff(src, opened, error)) return false;
  TIFF* tif = opened.tif.get();
  TiffLayout l;
  if (!ReadTiffLayout(tif, l, error)) return false;
  const bool exchanged = l.orientation >= 5 && l.orientation <= 8;
  header.width = static_cast<int32_t>(exchanged ? l.height : l.width);
  header.height = static_cast<int32_t>(exchanged ? l.width : l.height);
  uint64_t scratch = 0;  // what the decoder holds besides the picture
  if (l.indexed) {
    header.format = l.bits == 1 ? PixelFormat::Bit1 : l.bits == 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
    if (l.photometric == PHOTOMETRIC_PALETTE && ColorMapPalette(tif, l.bits).empty())
      return Fail(error, "TIFF palette image without a colour map");
    const tmsize_t unit = TIFFIsTiled(tif) ? TIFFTileSize(tif) : TIFFStripSize(tif);
    scratch = unit > 0 ? static_cast<uint64_t>(unit) : 0;
  } else {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
      return Fail(error, std::string("unsupported TIFF layout: ") + (message[0] ? message : "unknown"));
    header.format = PixelFormat::Bit24;
    // The RGBA band and libtiff's buffer for one strip or tile at the file's own depth.
    const tmsize_t unit = TIFFIsTiled(tif) ? TIFFTileSize(tif) : TIFFStripSize(tif);
    scratch =
        uint64_t{4} * l.width * RgbaBandRows(tif, l.height) + (unit > 0 ? static_cast<uint64_t>(unit) : 0);
  }
  header.decodeBytes = BitmapBytes(l.width, l.height, header.format) + scratch;
  // A turned picture is copied once more into its seen shape.
  if (l.orientation >= 2 && l.orientation <= 8)
    header.decodeBytes += BitmapBytes(header.width, header.height, header.format);
  return true;
}

bool ProbeEps(Bytes data) {
  return data.size() >= 30 && data[0] == 0xC5 && data[1] == 0xD0 && data[2] == 0xD3 && data[3] == 0xC6;
}

bool DecodeEps(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  if (data.size() < 30) return Fail(error, "EPS header is truncated");
  const uint32_t wmfOffset = Le32(data.data() + 12), wmfLength = Le32(data.data() + 16);
  const uint32_t tiffOffset = Le32(data.data() + 20), tiffLength = Le32(data.data() + 24);
  if (tiffOffset != 0 && tiffLength != 0) {
    if (!HasBytes(data, tiffOffset, tiffLength)) return Fail(error, "EPS TIFF preview lies outside the file");
    return DecodeTiff(data.subspan(tiffOffset, tiffLength), "tif", out, error);
  }
  if (wmfOffset != 0 && wmfLength != 0) {
    if (!HasBytes(data, wmfOffset, wmfLength))
      return Fail(error, "EPS metafile preview lies outside the file");
    return DecodeWithMagick(data.subspan(wmfOffset, wmfLength), "wmf", out, error);
  }
  // The PostScript itself is not interpreted: running a PostScript interpreter on untrusted
  // files is not something a picture loader should do.
  return Fail(error, "EPS file has no TIFF preview");
}

}  // namespace quill::raster::codecs
