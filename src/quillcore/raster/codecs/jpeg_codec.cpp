// JPEG through libjpeg(-turbo). libjpeg's error_exit is replaced by a longjmp back into the
// function that set it up; those functions keep only trivially destructible locals after
// setjmp and leave the cleanup to a guard owned by the caller.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
  bool truncated = false;
  char message[JMSG_LENGTH_MAX] = {};
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are not printed; a premature end of the data is remembered so that a truncated file
// is refused instead of being shown with a grey lower part.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

struct DecompressGuard {
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~DecompressGuard() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

struct JpegDecodeState {
  Bitmap* out = nullptr;          // null when only the header is read
  ImageHeader* header = nullptr;  // filled when only the header is read
  std::string* error = nullptr;
  std::vector<uint8_t> row;  // CMYK scanline
};

bool ReadJpeg(DecompressGuard& guard, JpegError& err, Bytes data, JpegDecodeState& state) {
  jpeg_decompress_struct& cinfo = guard.cinfo;
  if (setjmp(err.jump)) return Fail(state.error, err.message[0] ? err.message : "corrupt JPEG data");
  jpeg_create_decompress(&cinfo);
  guard.created = true;
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!CheckDecodeSize(cinfo.image_width, cinfo.image_height, state.error)) return false;
  const J_COLOR_SPACE space = cinfo.jpeg_color_space;
  const bool grey = space == JCS_GRAYSCALE;
  const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  if (state.out == nullptr) {
    jpeg_calc_output_dimensions(&cinfo);
    ImageHeader& header = *state.header;
    if (!CheckDecodeSize(cinfo.output_width, cinfo.output_height, state.error)) return false;
    header.width = static_cast<int32_t>(cinfo.output_width);
    header.height = static_cast<int32_t>(cinfo.output_height);
    header.format = grey ? PixelFormat::Bit8 : PixelFormat::Bit24;
    // The picture; progressive files keep every coefficient (two bytes a sample) until the end.
    header.decodeBytes = BitmapBytes(header.width, header.height, header.format);
    if (jpeg_has_multiple_scans(&cinfo)) {
      header.decodeBytes += uint64_t{2} * cinfo.num_components * cinfo.image_width * cinfo.image_height;
    }
    return true;
  }
  jpeg_start_decompress(&cinfo);
  Bitmap& out = *state.out;
  if (!PrepareBitmap(out, cinfo.output_width, cinfo.output_height,
                     grey ? PixelFormat::Bit8 : PixelFormat::Bit24, state.error)) {
    return false;
  }
  if (grey) out.SetPalette(GreyPalette(256));
  if (cmyk) state.row.resize(static_cast<size_t>(cinfo.output_width) * 4);
  // Photoshop writes CMYK inverted (0 = full ink) and says so with its Adobe marker.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    const auto y = static_cast<int32_t>(cinfo.output_scanline);
    uint8_t* dst = out.ScanLine(y);
    JSAMPROW row = cmyk ? state.row.data() : dst;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (DecodeRowsDone(out.Stride())) return Fail(state.error, kDecodeStopped);
    if (!cmyk) continue;
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
      const uint8_t* p = state.row.data() + 4 * x;
      unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
      if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
      dst[3 * x] = static_cast<uint8_t>((yy * k + 127) / 255);
      dst[3 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
      dst[3 * x + 2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  if (err.truncated) return Fail(state.error, "JPEG data is truncated");
  return true;
}

struct CompressGuard {
  jpeg_compress_struct cinfo{};
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~CompressGuard() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

bool WriteJpeg(CompressGuard& guard, JpegError& err, const Bitmap& image, std::vector<uint8_t>& row,
               bool grey, std::string* error) {
  jpeg_compress_struct& cinfo = guard.cinfo;
  if (setjmp(err.jump)) return Fail(error, err.message[0] ? err.message : "JPEG encoding failed");
  jpeg_create_compress(&cinfo);
  guard.created = true;
  jpeg_mem_dest(&cinfo, &guard.buffer, &guard.size);
  cinfo.image_width = static_cast<JDIMENSION>(image.Width());
  cinfo.image_height = static_cast<JDIMENSION>(image.Height());
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const Palette& palette = image.Colors();
  while (cinfo.next_scanline < cinfo.image_height) {
    const auto y = static_cast<int32_t>(cinfo.next_scanline);
    if (grey) {
      const uint8_t* src = image.ScanLine(y);
      for (int32_t x = 0; x < image.Width(); ++x)
        row[x] = src[x] < palette.size() ? palette[src[x]].Red : 0;
    } else {
      RowToBgr(image, y, row.data());
    }
    JSAMPROW rowPtr = row.data();
    jpeg_write_scanlines(&cinfo, &rowPtr, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

bool ProbeJpeg(Bytes data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {
bool RunJpegReader(Bytes data, Bitmap* out, ImageHeader* header, std::string* error) {
  JpegError err;
  DecompressGuard guard;
  guard.cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.emit_message = JpegEmitMessage;
  JpegDecodeState state;
  state.out = out;
  state.header = header;
  state.error = error;
  return ReadJpeg(guard, err, data, state);
}
}  // namespace

bool DecodeJpeg(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  return RunJpegReader(data, &out, nullptr, error);
}

bool ReadJpegHeader(Bytes data, std::string_view, ImageHeader& header, std::string* error) {
  return RunJpegReader(data, nullptr, &header, error);
}

bool EncodeJpeg(const Bitmap& image, std::vector<uint8_t>& out, std::string* error) {
  // An 8-bit picture whose palette is all grey is written as a greyscale JPEG.
  const bool grey = image.Format() == PixelFormat::Bit8 && IsGreyPalette(image.Colors());
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 3);
  JpegError err;
  CompressGuard guard;
  guard.cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.emit_message = JpegEmitMessage;
  if (!WriteJpeg(guard, err, image, row, grey, error)) return false;
  out.assign(guard.buffer, guard.buffer + guard.size);
  return true;
}

}  // namespace quill::raster::codecs
