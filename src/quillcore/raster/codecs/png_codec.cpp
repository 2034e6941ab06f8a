// PNG through libpng. libpng reports errors by longjmp; the functions that call it keep only
// trivially destructible locals after setjmp, and everything they allocate is owned by the caller.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

struct PngReader {
  Bytes data;
  size_t pos = 0;
  char message[200] = {};
};

void PngError(png_structp png, png_const_charp message) {
  // The error pointer is the caller's 200-byte message buffer.
  auto* buffer = static_cast<char*>(png_get_error_ptr(png));
  if (buffer && message) std::snprintf(buffer, 200, "%s", message);
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (count > reader->data.size() - reader->pos) png_error(png, "PNG data is truncated");
  std::memcpy(out, reader->data.data() + reader->pos, count);
  reader->pos += count;
}

struct PngReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

enum class PngLayout { Indexed, Grey, Bgr, Bgra };

// Everything the decode needs that must survive a longjmp lives here, owned by the caller.
struct PngDecodeState {
  Bitmap* out = nullptr;          // null when only the header is read
  ImageHeader* header = nullptr;  // filled when only the header is read
  std::string* error = nullptr;
  std::vector<uint8_t> scratch;  // BGRA rows for pictures with alpha
  Palette palette;
};

// Reads the header chunks and sets up libpng's transforms: the pixel format delivered, how the
// rows are laid out, and the palette. Sixteen-bit samples are scaled to eight bits by libpng as
// each row is read, so a 16-bit picture is never held at its own depth. Must be called inside
// the caller's setjmp; false (with the reason) for a picture we refuse.
bool SetUpPngRead(png_structp png, png_infop info, PngDecodeState& state, PixelFormat& format,
                  PngLayout& layout, int& passes) {
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, 64u << 20);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  format = PixelFormat::Bit24;
  layout = PngLayout::Bgr;
  Palette& palette = state.palette;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &entries, &count) || count <= 0)
      return Fail(state.error, "PNG palette is missing");
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (hasTrns) png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    // Transparent entries are laid over white in the palette itself, so the picture keeps its
    // indexed form.
    for (int i = 0; i < count; ++i) {
      const unsigned a = (alphas && i < alphaCount) ? alphas[i] : 255u;
      palette.push_back(
          {OverWhite(entries[i].blue, a), OverWhite(entries[i].green, a), OverWhite(entries[i].red, a), 0});
    }
    layout = PngLayout::Indexed;
    format = depth == 1 ? PixelFormat::Bit1 : depth == 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
    if (depth == 2) png_set_packing(png);
  } else if (colorType == PNG_COLOR_TYPE_GRAY && !hasTrns) {
    layout = PngLayout::Grey;
    if (depth == 1) {
      format = PixelFormat::Bit1;
      palette = MonoPalette();
    } else if (depth == 4) {
      format = PixelFormat::Bit4;
      palette = GreyPalette(16);
    } else if (depth == 2) {
      format = PixelFormat::Bit8;
      palette = GreyPalette(4);
      png_set_packing(png);
    } else {
      format = PixelFormat::Bit8;
      palette = GreyPalette(256);
      if (depth == 16) png_set_scale_16(png);
    }
  } else {
    png_set_scale_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    layout = alpha ? PngLayout::Bgra : PngLayout::Bgr;
  }
  passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadPng(PngReadGuard& guard, PngReader& reader, PngDecodeState& state) {
  png_structp png = guard.png;
  png_infop info = guard.info;
  if (setjmp(png_jmpbuf(png))) {
    return Fail(state.error, reader.message[0] ? reader.message : "corrupt PNG data");
  }
  PixelFormat format = PixelFormat::Bit24;
  PngLayout layout = PngLayout::Bgr;
  int passes = 1;
  if (!SetUpPngRead(png, info, state, format, layout, passes)) return false;
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);

  if (state.out == nullptr) {
    std::string reason;
    if (width == 0 || height == 0) return Fail(state.error, "image has no pixels");
    if (!CheckDecodeSize(width, height, &reason)) return Fail(state.error, reason);
    ImageHeader& header = *state.header;
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(height);
    header.format = format;
    // The picture, and for alpha the BGRA rows: one, or all of them for an interlaced file.
    header.decodeBytes = BitmapBytes(width, height, format);
    if (layout == PngLayout::Bgra) header.decodeBytes += uint64_t{rowBytes} * (passes > 1 ? height : 1);
    return true;
  }

  Bitmap& out = *state.out;
  if (!PrepareBitmap(out, width, height, format, state.error)) return false;
  if (layout == PngLayout::Indexed || layout == PngLayout::Grey) out.SetPalette(state.palette);
  if (layout != PngLayout::Bgra && rowBytes > out.Stride())
    return Fail(state.error, "unexpected PNG row size");

  if (layout != PngLayout::Bgra) {
    // Row by row (pass by pass for an interlaced file, each pass filling in the rows it has), so
    // that a stop is seen between rows.
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, out.ScanLine(static_cast<int32_t>(y)), nullptr);
        if (DecodeRowsDone(rowBytes)) return Fail(state.error, kDecodeStopped);
      }
    }
  } else {
    if (rowBytes != static_cast<size_t>(width) * 4) return Fail(state.error, "unexpected PNG row size");
    // Interlaced pictures need every row at once; others go through one row.
    const size_t keptRows = passes > 1 ? height : 1;
    state.scratch.resize(rowBytes * keptRows);
    for (int pass = 0; pass + 1 < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, state.scratch.data() + y * rowBytes, nullptr);
        if (DecodeRowsDone(rowBytes)) return Fail(state.error, kDecodeStopped);
      }
    }
    for (png_uint_32 y = 0; y < height; ++y) {
      uint8_t* row = state.scratch.data() + (passes > 1 ? y * rowBytes : 0);
      png_read_row(png, row, nullptr);
      uint8_t* dst = out.ScanLine(static_cast<int32_t>(y));
      for (png_uint_32 x = 0; x < width; ++x) {
        const uint8_t* p = row + 4 * x;
        dst[3 * x] = OverWhite(p[0], p[3]);
        dst[3 * x + 1] = OverWhite(p[1], p[3]);
        dst[3 * x + 2] = OverWhite(p[2], p[3]);
      }
      if (DecodeRowsDone(rowBytes)) return Fail(state.error, kDecodeStopped);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

// Runs the reader on the data: the picture into `out`, or with out null only the header.
bool RunPngReader(Bytes data, Bitmap* out, ImageHeader* header, std::string* error) {
  PngReader reader;
  reader.data = data;
  PngReadGuard guard;
  guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader.message, PngError, PngWarning);
  if (!guard.png) return Fail(error, "cannot start the PNG decoder");
  guard.info = png_create_info_struct(guard.png);
  if (!guard.info) return Fail(error, "cannot start the PNG decoder");
  png_set_read_fn(guard.png, &reader, PngRead);
  PngDecodeState state;
  state.out = out;
  state.header = header;
  state.error = error;
  return ReadPng(guard, reader, state);
}

struct PngWriter {
  std::vector<uint8_t>* out = nullptr;
  char message[200] = {};
};

void PngWrite(png_structp png, png_bytep data, png_size_t count) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  writer->out->insert(writer->out->end(), data, data + count);
}
void PngFlush(png_structp) {}

struct PngWriteGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct PngEncodeState {
  const Bitmap* image = nullptr;
  std::vector<png_color> palette;
  std::vector<uint8_t> row;
};

bool WritePng(PngWriteGuard& guard, PngWriter& writer, PngEncodeState& state, std::string* error) {
  png_structp png = guard.png;
  png_infop info = guard.info;
  if (setjmp(png_jmpbuf(png))) return Fail(error, writer.message[0] ? writer.message : "PNG encoding failed");
  const Bitmap& image = *state.image;
  const bool indexed = image.Bits() <= 8;
  const int depth = indexed ? image.Bits() : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()),
               depth, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png, info, state.palette.data(), static_cast<int>(state.palette.size()));
  png_write_info(png, info);
  if (!indexed) png_set_bgr(png);
  for (int32_t y = 0; y < image.Height(); ++y) {
    if (indexed) {
      png_write_row(png, const_cast<png_bytep>(image.ScanLine(y)));
    } else {
      RowToBgr(image, y, state.row.data());
      png_write_row(png, state.row.data());
    }
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool ProbePng(Bytes data) {
  return data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0;
}

bool DecodePng(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  return RunPngReader(data, &out, nullptr, error);
}

bool ReadPngHeader(Bytes data, std::string_view, ImageHeader& header, std::string* error) {
  return RunPngReader(data, nullptr, &header, error);
}

bool EncodePng(const Bitmap& image, std::vector<uint8_t>& out, std::string* error) {
  PngEncodeState state;
  state.image = &image;
  if (image.Bits() <= 8) {
    const size_t count = std::min<size_t>(image.Colors().size(), size_t{1} << image.Bits());
    if (count == 0) return Fail(error, "palette image without a palette");
    for (size_t i = 0; i < count; ++i) {
      const PaletteEntry& e = image.Colors()[i];
      state.palette.push_back({e.Red, e.Green, e.Blue});
    }
  } else {
    state.row.resize(static_cast<size_t>(image.Width()) * 3);
  }
  PngWriter writer;
  writer.out = &out;
  PngWriteGuard guard;
  guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, writer.message, PngError, PngWarning);
  if (!guard.png) return Fail(error, "cannot start the PNG encoder");
  guard.info = png_create_info_struct(guard.png);
  if (!guard.info) return Fail(error, "cannot start the PNG encoder");
  png_set_write_fn(guard.png, &writer, PngWrite, PngFlush);
  return WritePng(guard, writer, state, error);
}

}  // namespace quill::raster::codecs
