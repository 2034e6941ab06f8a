// Windows bitmaps: the file header, the DIB headers (core, info, v2/v3 masks, v4, v5 and the
// OS/2 variant), every bit depth, RLE4/RLE8, bit fields and embedded JPEG/PNG data.
#include <algorithm>
#include <bit>
#include <cstring>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

// These are the compression codes of the DIB header; ParseDibHeader refuses every value outside
// this set.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                   kBiAlphaBitfields = 6;

// One colour channel of a bit-field pixel: its mask, how far to shift it down, and the largest
// value it holds after shifting.
struct MaskField {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
};

MaskField MakeField(uint32_t mask) {
  MaskField f;
  f.mask = mask;
  if (mask == 0) return f;
  // Mask 0x07E0 gives shift 5 and max 63; a zero mask keeps shift and max at 0, so Extract returns
  // 0.
  f.shift = std::countr_zero(mask);
  f.max = mask >> f.shift;
  return f;
}

uint8_t Extract(const MaskField& f, uint32_t pixel) {
  if (f.mask == 0) return 0;
  // ScaleTo8 receives the isolated channel value and its maximum; for mask 0x07E0 and pixel 0x07E0
  // that is 63 and 63.
  return ScaleTo8((pixel & f.mask) >> f.shift, f.max);
}

// Expands run-length coded data straight into the picture (prepared, all index 0), stored row
// 0 being the bottom one unless the picture is top-down.
bool DecodeRle(const DibHeader& h, Bytes bits, Bitmap& out, std::string* error) {
  const bool four = h.compression == kBiRle4;
  const size_t width = static_cast<size_t>(h.width);
  const size_t height = static_cast<size_t>(h.height);
  size_t x = 0, y = 0, pos = 0;
  uint8_t* row = nullptr;
  const auto seekRow = [&] {
    // Rows are counted in file order, so a bottom-up picture maps file row y to scan line height -
    // 1 - y. Past the last row the pointer is null and writes are dropped.
    row = y < height ? out.ScanLine(static_cast<int32_t>(h.topDown ? y : height - 1 - y)) : nullptr;
  };
  seekRow();
  const auto put = [&](uint8_t index) {
    if (x < width && row != nullptr) {
      if (four) {
        const int shift = (x & 1) ? 0 : 4;
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
      } else {
        row[x] = index;
      }
    }
    // x advances even for dropped pixels, so a run wider than the row just loses its tail.
    ++x;
  };
  const auto nextRows = [&](size_t rows) {
    const size_t before = y;
    y += rows;
    seekRow();
    // Only rows that really exist are reported: a delta of 10 down from y = 95 in 100 rows reports
    // 5 rows of stride bytes.
    return DecodeRowsDone(static_cast<uint64_t>(std::min(y, height) - before) * out.Stride());
  };
  while (y < height) {
    if (pos + 2 > bits.size()) return Fail(error, "run-length data is truncated");
    const uint8_t count = bits[pos], value = bits[pos + 1];
    pos += 2;
    // A counted run repeats one byte. In RLE4 its two nibbles alternate, so count 5 with value
    // 0x12 writes 1, 2, 1, 2, 1. The loop stops at the right edge.
    if (count > 0) {
      for (unsigned i = 0; i < count && x < width; ++i)
        put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      // A true result from DecodeRowsDone ends decoding with kDecodeStopped, here and in every
      // other row loop.
      if (nextRows(1)) return Fail(error, kDecodeStopped);
    } else if (value == 1) {  // end of bitmap

      break;
    } else if (value == 2) {  // delta
      if (pos + 2 > bits.size()) return Fail(error, "run-length data is truncated");
      // A delta moves right and down without writing, so the skipped pixels keep their prepared
      // value.
      x += bits[pos];
      const uint8_t down = bits[pos + 1];
      pos += 2;
      if (down > 0 && nextRows(down)) return Fail(error, kDecodeStopped);
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      // In RLE4 two indices share a byte, so 3 pixels need (3 + 1) / 2 = 2 bytes.
      const size_t bytes = four ? (value + 1u) / 2u : value;
      if (pos + bytes > bits.size()) return Fail(error, "run-length data is truncated");
      for (unsigned i = 0; i < value; ++i) {
        const uint8_t b = bits[pos + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      // An odd byte count gets one pad byte, so 5 bytes advance pos by 6 and 2 bytes by 2.
      pos += bytes + (bytes & 1);
    }
  }
  // Reaching the last row is as good as the end marker; running out of data before is not.
  return true;
}

// The pixel format DecodeDibPixels delivers for a header with plain pixels (no embedded JPEG or
// PNG): palette formats keep their depth (2 bit widened to 8), masks that match one of ours are
// kept, any other layout becomes 24 bit.
PixelFormat DibPixelFormat(const DibHeader& h) {
  // 2-bit pictures fall to Bit8 here, with one index per byte.
  if (h.bits <= 8)
    return h.bits == 1 ? PixelFormat::Bit1 : h.bits == 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
  const uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2], a = h.masks[3];
  // These four tests mirror the direct-copy choice in DecodeDibPixels, so the two must be changed
  // together.
  if (h.bits == 16 && a == 0 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) return PixelFormat::Bit15;
  if (h.bits == 16 && a == 0 && r == 0xF800 && g == 0x07E0 && b == 0x001F) return PixelFormat::Bit16;
  if (h.bits == 24) return PixelFormat::Bit24;
  if (h.bits == 32 && a == 0 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return PixelFormat::Bit32;
  // Custom tells the caller to expect 24-bit output, which is how ReadBmpHeader reports it.
  return PixelFormat::Custom;
}

}  // namespace

bool ParseDibHeader(Bytes info, DibHeader& h, std::string* error) {
  if (info.size() < 12) return Fail(error, "bitmap header is truncated");
  // The header's first 32-bit field is its own length, and that length alone picks the layout.
  const uint32_t size = Le32(info.data());
  const uint8_t* p = info.data();
  bool core = false;
  int64_t width = 0, height = 0;
  uint32_t clrUsed = 0;
  if (size == 12) {
    core = true;
    // The core header has 16-bit sizes: width is unsigned, and height is signed so that a negative
    // value can still mark a top-down picture.
    width = Le16(p + 4);
    height = static_cast<int16_t>(Le16(p + 6));
    h.bits = Le16(p + 10);
    h.compression = kBiRgb;
  } else if (size >= 16 && size <= 4096) {
    if (info.size() < size) return Fail(error, "bitmap header is truncated");
    width = static_cast<int32_t>(Le32(p + 4));
    height = static_cast<int32_t>(Le32(p + 8));
    h.bits = Le16(p + 14);
    h.compression = size >= 20 ? Le32(p + 16) : kBiRgb;
    clrUsed = size >= 36 ? Le32(p + 32) : 0;
    // The OS/2 header of 64 bytes numbers its compressions differently.
    if (size == 64 && (h.compression == 3 || h.compression == 4)) {
      return Fail(error, "OS/2 Huffman or RLE24 compressed bitmaps are not supported");
    }
    // Headers of 52 bytes or more carry the red, green and blue masks at offset 40, and from 56
    // bytes on the alpha mask as well.
    if (size >= 52) {
      for (int i = 0; i < 3; ++i)
        h.masks[i] = Le32(p + 40 + 4 * i);
    }
    if (size >= 56) h.masks[3] = Le32(p + 52);
  } else {
    return Fail(error, "unknown bitmap header size " + std::to_string(size));
  }
  if (height < 0) {
    h.topDown = true;
    height = -height;
  }
  // A zero height, or a zero or negative width, is refused before the size limit check.
  if (width <= 0 || height <= 0) return Fail(error, "bitmap has no pixels");
  std::string reason;
  if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);
  h.width = static_cast<int32_t>(width);
  h.height = static_cast<int32_t>(height);
  // pos tracks how far into info the header, masks and palette reach, and it ends up as infoSize.
  size_t pos = size;
  const bool masked = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
  if (masked) {
    if (h.bits != 16 && h.bits != 32) return Fail(error, "bit fields need 16 or 32 bits per pixel");
    // An info header of 40 bytes is followed by the masks.
    if (size < 52) {
      const int count = h.compression == kBiAlphaBitfields ? 4 : 3;
      if (!HasBytes(info, pos, 4u * count)) return Fail(error, "bit field masks are truncated");
      for (int i = 0; i < count; ++i)
        h.masks[i] = Le32(p + pos + 4 * i);
      pos += 4u * count;
    }
  } else if (h.bits == 16) {
    // Without bit fields, 16-bit pixels are taken as 5-5-5 and 24- or 32-bit pixels as 8-8-8,
    // replacing any masks a long header carried.
    h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F, h.masks[3] = 0;
  } else if (h.bits == 24 || h.bits == 32) {
    h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF, h.masks[3] = 0;
  }
  switch (h.compression) {
    case kBiRgb:
      if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 &&
          h.bits != 32) {
        return Fail(error, "unsupported bit depth " + std::to_string(h.bits));
      }
      break;
    case kBiRle8:
      if (h.bits != 8) return Fail(error, "RLE8 bitmap must have 8 bits per pixel");
      break;
    case kBiRle4:
      if (h.bits != 4) return Fail(error, "RLE4 bitmap must have 4 bits per pixel");
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
    // Bit-field depths were checked above; JPEG or PNG bit counts are not tested because the
    // embedded data is probed when it is decoded.
    case kBiJpeg:
    case kBiPng:
      break;
    default:
      return Fail(error, "unknown bitmap compression " + std::to_string(h.compression));
  }
  h.palette.clear();
  if (h.bits <= 8 && h.compression != kBiJpeg && h.compression != kBiPng) {
    // The palette is sized by the colours-used field, capped at the depth's full count: at 8 bits,
    // 300 gives 256, 0 gives 256 and 16 gives 16.
    const uint32_t full = 1u << h.bits;
    const uint32_t count = (clrUsed == 0 || clrUsed > full) ? full : clrUsed;
    // Core headers store three bytes per entry and the others four; a fourth byte is ignored and
    // stored as 0.
    const size_t entry = core ? 3 : 4;
    if (!HasBytes(info, pos, static_cast<uint64_t>(count) * entry))
      return Fail(error, "bitmap palette is truncated");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = p + pos + i * entry;
      h.palette.push_back({e[0], e[1], e[2], 0});
    }
    pos += count * entry;
  }
  h.infoSize = pos;
  return true;
}

bool DecodeDibPixels(const DibHeader& h, Bytes bits, Bitmap& out, std::string* error) {
  // Embedded JPEG or PNG data is probed first and then handed whole to that format's decoder,
  // which decides the output format.
  if (h.compression == kBiJpeg || h.compression == kBiPng) {
    const bool jpeg = h.compression == kBiJpeg;
    if (jpeg ? !ProbeJpeg(bits) : !ProbePng(bits)) return Fail(error, "embedded image data is not valid");
    return jpeg ? DecodeJpeg(bits, "jpg", out, error) : DecodePng(bits, "png", out, error);
  }
  const size_t width = static_cast<size_t>(h.width);
  const size_t height = static_cast<size_t>(h.height);
  const auto srcRow = [&](size_t y) { return h.topDown ? y : height - 1 - y; };

  if (h.compression == kBiRle4 || h.compression == kBiRle8) {
    const PixelFormat format = h.bits == 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
    // The output is prepared before any run is read, because runs and deltas may leave pixels
    // unwritten.
    if (!PrepareBitmap(out, h.width, h.height, format, error)) return false;
    out.SetPalette(h.palette);
    return DecodeRle(h, bits, out, error);
  }

  const uint64_t stride = DibStride(h.width, h.bits);
  // Plain pixels must fill height whole rows of DibStride bytes; this is checked before any
  // allocation.
  if (bits.size() < stride * height) return Fail(error, "bitmap pixel data is truncated");

  if (h.bits <= 8) {
    const PixelFormat format = h.bits == 1   ? PixelFormat::Bit1
                               : h.bits == 4 ? PixelFormat::Bit4
                                             : PixelFormat::Bit8;
    if (!PrepareBitmap(out, h.width, h.height, format, error)) return false;
    out.SetPalette(h.palette);
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* src = bits.data() + srcRow(y) * stride;
      uint8_t* dst = out.ScanLine(static_cast<int32_t>(y));
      if (h.bits == 2) {
        // 2-bit indices are spread to one per byte, with the first pixel in the top two bits, so x
        // = 5 reads byte 1 shifted right by 4.
        for (size_t x = 0; x < width; ++x)
          dst[x] = static_cast<uint8_t>((src[x / 4] >> (6 - 2 * (x & 3))) & 3);
      } else {
        // Other palette depths already match Bitmap's row layout, so each row is copied whole,
        // clipped to the shorter of the two strides.
        std::memcpy(dst, src, std::min<size_t>(out.Stride(), stride));
      }
      if (DecodeRowsDone(out.Stride())) return Fail(error, kDecodeStopped);
    }
    return true;
  }

  const uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2], a = h.masks[3];
  PixelFormat direct = PixelFormat::Custom;  // rows copied unchanged when the layout matches ours
  if (h.bits == 16 && a == 0 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) direct = PixelFormat::Bit15;
  if (h.bits == 16 && a == 0 && r == 0xF800 && g == 0x07E0 && b == 0x001F) direct = PixelFormat::Bit16;
  if (h.bits == 24) direct = PixelFormat::Bit24;
  if (h.bits == 32 && a == 0 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) direct = PixelFormat::Bit32;
  if (direct != PixelFormat::Custom) {
    if (!PrepareBitmap(out, h.width, h.height, direct, error)) return false;
    const size_t rowBytes = std::min<size_t>(out.Stride(), stride);
    for (size_t y = 0; y < height; ++y) {
      std::memcpy(out.ScanLine(static_cast<int32_t>(y)), bits.data() + srcRow(y) * stride, rowBytes);
      if (DecodeRowsDone(out.Stride())) return Fail(error, kDecodeStopped);
    }
    return true;
  }

  // Any other mask layout: expand every channel to 8 bits; an alpha channel is laid over white
  // unless it is zero everywhere (writers that leave it unset mean an opaque picture).
  const MaskField fr = MakeField(r), fg = MakeField(g), fb = MakeField(b), fa = MakeField(a);
  const auto pixelAt = [&](const uint8_t* row, size_t x) {
    // 16-bit pixels are read as little-endian words and 32-bit pixels as little-endian double
    // words before the masks apply.
    return h.bits == 16 ? static_cast<uint32_t>(Le16(row + 2 * x)) : Le32(row + 4 * x);
  };
  bool useAlpha = false;
  if (a != 0) {
    // The scan only asks whether any pixel has alpha bits set, so row order does not matter and it
    // stops at the first hit.
    for (size_t y = 0; y < height && !useAlpha; ++y) {
      const uint8_t* row = bits.data() + y * stride;
      for (size_t x = 0; x < width; ++x) {
        if (pixelAt(row, x) & a) {
          useAlpha = true;
          break;
        }
      }
    }
  }
  if (!PrepareBitmap(out, h.width, h.height, PixelFormat::Bit24, error)) return false;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* src = bits.data() + srcRow(y) * stride;
    uint8_t* dst = out.ScanLine(static_cast<int32_t>(y));
    for (size_t x = 0; x < width; ++x) {
      const uint32_t px = pixelAt(src, x);
      uint8_t rr = Extract(fr, px), gg = Extract(fg, px), bb = Extract(fb, px);
      if (useAlpha) {
        const uint8_t alpha = Extract(fa, px);
        rr = OverWhite(rr, alpha), gg = OverWhite(gg, alpha), bb = OverWhite(bb, alpha);
      }
      dst[3 * x] = bb, dst[3 * x + 1] = gg, dst[3 * x + 2] = rr;
    }
    if (DecodeRowsDone(out.Stride())) return Fail(error, kDecodeStopped);
  }
  return true;
}

bool ProbeBmp(Bytes data) {
  // A file is recognised by the two bytes 'BM' and one of the known DIB header lengths at offset
  // 14.
  if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t headerSize = Le32(data.data() + 14);
  return headerSize == 12 || headerSize == 16 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
         headerSize == 64 || headerSize == 108 || headerSize == 124;
}

bool DecodeBmp(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  if (data.size() < 14 + 12) return Fail(error, "bitmap file is truncated");
  DibHeader h;
  const Bytes info = data.subspan(14);
  if (!ParseDibHeader(info, h, error)) return false;
  // The pixels start where the file header says; writers that got the offset wrong usually put
  // them right after the palette, so that is where we look when the offset makes no sense.
  uint64_t offset = Le32(data.data() + 10);
  // The pixel offset is field 10 of the file header; an offset pointing into the headers, or at or
  // past the end of the data, is replaced by the end of the palette.
  if (offset < 14 + h.infoSize || offset >= data.size()) offset = 14 + h.infoSize;
  if (offset > data.size()) return Fail(error, "bitmap pixel data is missing");
  return DecodeDibPixels(h, data.subspan(static_cast<size_t>(offset)), out, error);
}

bool ReadBmpHeader(Bytes data, std::string_view, ImageHeader& header, std::string* error) {
  if (data.size() < 14 + 12) return Fail(error, "bitmap file is truncated");
  DibHeader h;
  if (!ParseDibHeader(data.subspan(14), h, error)) return false;
  uint64_t offset = Le32(data.data() + 10);
  if (offset < 14 + h.infoSize || offset >= data.size()) offset = 14 + h.infoSize;
  if (offset > data.size()) return Fail(error, "bitmap pixel data is missing");
  if (h.compression == kBiJpeg || h.compression == kBiPng) {
    // The embedded picture says what it is.
    const Bytes bits = data.subspan(static_cast<size_t>(offset));
    const bool jpeg = h.compression == kBiJpeg;
    if (jpeg ? !ProbeJpeg(bits) : !ProbePng(bits)) return Fail(error, "embedded image data is not valid");
    return jpeg ? ReadJpegHeader(bits, "jpg", header, error) : ReadPngHeader(bits, "png", header, error);
  }
  const bool rle = h.compression == kBiRle4 || h.compression == kBiRle8;
  // RLE data has no fixed length, so only plain pixel data is checked for enough bytes.
  if (!rle && data.size() - offset < DibStride(h.width, h.bits) * static_cast<uint64_t>(h.height))
    return Fail(error, "bitmap pixel data is truncated");
  const PixelFormat direct = DibPixelFormat(h);
  header.width = h.width;
  header.height = h.height;
  // Custom layouts are reported as 24 bit, the format DecodeDibPixels converts them to.
  header.format = direct == PixelFormat::Custom ? PixelFormat::Bit24 : direct;
  header.decodeBytes = BitmapBytes(h.width, h.height, header.format);
  return true;
}

int DibBitsFor(const Bitmap& image) {
  // A Bit15 image is written as 16-bit pixels without masks, which ParseDibHeader reads back as
  // 5-5-5.
  return image.Bits() == 15 ? 16 : image.Bits();
}

std::vector<uint8_t> MakeDibInfo(const Bitmap& image) {
  std::vector<uint8_t> info;
  const int bits = DibBitsFor(image);
  const bool bitfields = image.Format() == PixelFormat::Bit16;
  size_t colors = 0;
  // Palette entries beyond the depth's count are not written, so 300 entries at 8 bits write 256.
  if (bits <= 8) colors = std::min<size_t>(image.Colors().size(), size_t{1} << bits);
  const uint64_t stride = DibStride(image.Width(), bits);
  PutLe32(info, 40);
  PutLe32(info, static_cast<uint32_t>(image.Width()));
  PutLe32(info, static_cast<uint32_t>(image.Height()));  // positive: rows stored bottom-up
  PutLe16(info, 1);
  PutLe16(info, static_cast<uint32_t>(bits));
  // Only Bit16 needs the 5-6-5 masks; they follow the 40-byte header, which is where
  // ParseDibHeader looks when the header is shorter than 52 bytes.
  PutLe32(info, bitfields ? kBiBitfields : kBiRgb);
  // The image size comes first, then two zero resolution fields, the colour count and a zero
  // important-colours field.
  PutLe32(info, static_cast<uint32_t>(stride * static_cast<uint64_t>(image.Height())));
  PutLe32(info, 0);
  PutLe32(info, 0);
  PutLe32(info, static_cast<uint32_t>(colors));
  PutLe32(info, 0);
  if (bitfields) {
    PutLe32(info, 0xF800);
    PutLe32(info, 0x07E0);
    PutLe32(info, 0x001F);
  }
  for (size_t i = 0; i < colors; ++i) {
    const PaletteEntry& e = image.Colors()[i];
    info.insert(info.end(), {e.Blue, e.Green, e.Red, 0});
  }
  return info;
}

bool EncodeBmp(const Bitmap& image, std::vector<uint8_t>& out, std::string* error) {
  // A palette format with no entries would produce a header without colours, so it is refused.
  if (image.Bits() <= 8 && image.Colors().empty()) return Fail(error, "palette image without a palette");
  const std::vector<uint8_t> info = MakeDibInfo(image);
  const uint64_t stride = DibStride(image.Width(), DibBitsFor(image));
  const uint64_t pixelBytes = stride * static_cast<uint64_t>(image.Height());
  const uint64_t total = 14 + info.size() + pixelBytes;
  // The file size field is 32 bits, so a larger file cannot be described.
  if (total > 0xFFFFFFFFu) return Fail(error, "image is too large for a bitmap file");
  out.clear();
  out.reserve(static_cast<size_t>(total));
  out.push_back('B');
  out.push_back('M');
  PutLe32(out, static_cast<uint32_t>(total));
  PutLe32(out, 0);
  PutLe32(out, static_cast<uint32_t>(14 + info.size()));
  out.insert(out.end(), info.begin(), info.end());
  // Our rows have the same padding as the file's; only their order is reversed.
  for (int32_t y = image.Height() - 1; y >= 0; --y) {
    const uint8_t* row = image.ScanLine(y);
    out.insert(out.end(), row, row + stride);
  }
  return true;
}

}  // namespace quill::raster::codecs
