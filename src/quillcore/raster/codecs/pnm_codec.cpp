// Portable bitmaps, greymaps and pixmaps, plain (P1-P3) and binary (P4-P6). Bitmaps stay 1 bit
// (palette white, black, as the file's 0 and 1), greymaps become 8-bit grey, pixmaps 24 bit.
#include <cstring>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

// A cursor over the file's bytes; the header numbers and, for plain files, the pixel values are
// read through the same pos, so reading the samples picks up where the header ended.
struct PnmParser {
  Bytes data;
  size_t pos = 0;

  static bool Space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  // Skips any mix of white space and comments; a comment runs from '#' up to the line ending,
  // which the next turn of the loop then skips as white space. Plain files may hold comments
  // between samples too.
  void SkipSpaceAndComments() {
    while (pos < data.size()) {
      if (Space(data[pos])) {
        ++pos;
      } else if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
          ++pos;
      } else {
        break;
      }
    }
  }

  // A decimal number; false when there is none or it exceeds `limit`.
  bool Number(uint32_t& value, uint32_t limit) {
    SkipSpaceAndComments();
    if (pos >= data.size() || data[pos] < '0' || data[pos] > '9') return false;
    // Accumulated in 64 bits and checked after each digit, so the value cannot wrap: with limit
    // 65535 the text 65536 fails on its last digit.
    uint64_t v = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
      v = v * 10 + (data[pos] - '0');
      if (v > limit) return false;
      ++pos;
    }
    value = static_cast<uint32_t>(v);
    return true;
  }
};

}  // namespace

bool ProbePnm(Bytes data) {
  // The magic must be followed by white space or a comment, so "P5x" or a file shorter than three
  // bytes is not taken.
  return data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
         (PnmParser::Space(data[2]) || data[2] == '#');
}

bool DecodePnm(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  if (!ProbePnm(data)) return Fail(error, "not a portable pixmap");
  const int kind = data[1] - '0';
  PnmParser p{data, 2};
  uint32_t width = 0, height = 0, maxValue = 1;
  if (!p.Number(width, 1u << 30) || !p.Number(height, 1u << 30)) return Fail(error, "invalid pixmap size");
  // Bitmaps (P1, P4) carry no maximum value, so maxValue stays 1.
  if (kind != 1 && kind != 4) {
    if (!p.Number(maxValue, 65535) || maxValue == 0) return Fail(error, "invalid pixmap maximum value");
  }
  std::string reason;
  if (width == 0 || height == 0) return Fail(error, "pixmap has no pixels");
  if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);
  const bool binary = kind >= 4;
  if (binary) {
    if (p.pos >= data.size() || !PnmParser::Space(data[p.pos])) return Fail(error, "pixmap data is missing");
    ++p.pos;  // exactly one white-space character ends the header
  }
  const int channels = (kind == 3 || kind == 6) ? 3 : 1;
  // Samples above 255 take two bytes, read big-endian.
  const size_t sampleBytes = maxValue > 255 ? 2 : 1;
  const uint64_t samples = static_cast<uint64_t>(width) * height * channels;
  const uint64_t rest = data.size() - p.pos;
  // Check what the data can hold before allocating: a binary file needs every byte, a plain one
  // at least a character per sample.
  const uint64_t needed = kind == 4 ? static_cast<uint64_t>((width + 7) / 8) * height
                          : binary  ? samples * sampleBytes
                                    : samples;
  // For example, a P4 of 10 x 3 needs (10 + 7) / 8 = 2 bytes a row, 6 in all; a P6 of 2 x 2 with
  // maximum 65535 needs 2 * 2 * 3 * 2 = 24.
  if (rest < needed) return Fail(error, "pixmap data is truncated");

  const PixelFormat format = (kind == 1 || kind == 4) ? PixelFormat::Bit1
                             : channels == 1          ? PixelFormat::Bit8
                                                      : PixelFormat::Bit24;
  if (!PrepareBitmap(out, width, height, format, error)) return false;
  // Index 0 is white and 1 is black, so a set bit shows the file's 1 directly.
  if (format == PixelFormat::Bit1) out.SetPalette({{255, 255, 255, 0}, {0, 0, 0, 0}});
  if (format == PixelFormat::Bit8) out.SetPalette(GreyPalette(256));

  const uint8_t* src = data.data() + p.pos;
  if (kind == 4) {
    const size_t rowBytes = (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
      // Binary bitmap rows are copied byte for byte; each file row is padded to a whole byte, as
      // rowBytes counts.
      std::memcpy(out.ScanLine(static_cast<int32_t>(y)), src + y * rowBytes, rowBytes);
      // A true result from DecodeRowsDone ends the decode with kDecodeStopped; it is asked after
      // every row.
      if (DecodeRowsDone(out.Stride())) return Fail(error, kDecodeStopped);
    }
    return true;
  }
  if (kind == 1) {
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = out.ScanLine(static_cast<int32_t>(y));
      for (uint32_t x = 0; x < width; ++x) {
        p.SkipSpaceAndComments();
        if (p.pos >= data.size()) return Fail(error, "pixmap data is truncated");
        const uint8_t c = data[p.pos++];
        if (c != '0' && c != '1') return Fail(error, "invalid bitmap pixel");
        // Bits go most significant first: x = 9 sets 0x40 in byte 1. A 0 writes nothing to the
        // row.
        if (c == '1') row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      if (DecodeRowsDone(out.Stride())) return Fail(error, kDecodeStopped);
    }
    return true;
  }
  size_t at = 0;
  // Binary samples are read without a bound check, as the size check above proved every byte
  // present; plain samples are parsed as numbers up to 65535, so running out of text or a stray
  // character fails.
  const auto next = [&](uint32_t& v) {
    if (binary) {
      v = sampleBytes == 2 ? Be16(src + at) : src[at];
      at += sampleBytes;
      return true;
    }
    return p.Number(v, 65535);
  };
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = out.ScanLine(static_cast<int32_t>(y));
    for (uint32_t x = 0; x < width; ++x) {
      if (channels == 1) {
        uint32_t v = 0;
        if (!next(v)) return Fail(error, "pixmap data is truncated or invalid");
        row[x] = ScaleTo8(v, maxValue);
      } else {
        uint32_t r = 0, g = 0, b = 0;
        if (!next(r) || !next(g) || !next(b)) return Fail(error, "pixmap data is truncated or invalid");
        // The file holds red, green, blue; the row is stored blue, green, red.
        row[3 * x] = ScaleTo8(b, maxValue);
        row[3 * x + 1] = ScaleTo8(g, maxValue);
        row[3 * x + 2] = ScaleTo8(r, maxValue);
      }
    }
    if (DecodeRowsDone(out.Stride())) return Fail(error, kDecodeStopped);
  }
  return true;
}

}  // namespace quill::raster::codecs
