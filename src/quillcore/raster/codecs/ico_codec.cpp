// Windows icons and cursors: the largest image of the directory, stored as a DIB with an AND
// mask or as an embedded PNG.
#include <cstring>

#include "raster/codecs/codec_util.h"

namespace quill::raster::codecs {
namespace {

struct IconEntry {
  uint32_t offset = 0;
  uint32_t size = 0;
  int64_t area = 0;
  int bits = 0;
};

// Lays the image over white where the AND mask marks it transparent; the picture becomes 24 bit
// when any pixel is transparent, and keeps its own format otherwise.
bool ApplyMask(const DibHeader& h, Bytes mask, Bitmap& image, std::string* error) {
  const uint64_t stride = DibStride(h.width, 1);
  if (mask.size() < stride * static_cast<uint64_t>(h.height)) return true;  // no mask stored: opaque
  const auto maskBit = [&](int32_t x, int32_t y) {
    const size_t row = h.topDown ? static_cast<size_t>(y) : static_cast<size_t>(h.height - 1 - y);
    return (mask[row * stride + static_cast<size_t>(x) / 8] >> (7 - (x & 7))) & 1;
  };
  bool any = false;
  for (int32_t y = 0; y < h.height && !any; ++y) {
    for (int32_t x = 0; x < h.width; ++x) {
      if (maskBit(x, y)) {
        any = true;
        break;
      }
    }
  }
  if (!any) return true;
  Bitmap rgb;
  if (!PrepareBitmap(rgb, h.width, h.height, PixelFormat::Bit24, error)) return false;
  for (int32_t y = 0; y < h.height; ++y) {
    RowToBgr(image, y, rgb.ScanLine(y));
    uint8_t* row = rgb.ScanLine(y);
    for (int32_t x = 0; x < h.width; ++x) {
      if (maskBit(x, y)) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 255;
    }
  }
  image = std::move(rgb);
  return true;
}

bool DecodeIconDib(Bytes data, Bitmap& out, std::string* error) {
  DibHeader h;
  if (!ParseDibHeader(data, h, error)) return false;
  // The stored height covers the colour image and the mask below it.
  DibHeader colour = h;
  colour.height = h.height / 2;
  const Bytes bits = data.subspan(h.infoSize);
  if (h.bits == 32 && h.compression == 0) {
    // 32-bit icons carry alpha; the mask only matters when the alpha is unset everywhere.
    const uint64_t bytes = DibStride(colour.width, 32) * static_cast<uint64_t>(colour.height);
    bool alpha = false;
    for (uint64_t i = 3; i < bytes && i < bits.size() && !alpha; i += 4)
      alpha = bits[static_cast<size_t>(i)] != 0;
    if (alpha) {
      colour.compression = 3;
      colour.masks[0] = 0xFF0000, colour.masks[1] = 0xFF00, colour.masks[2] = 0xFF,
      colour.masks[3] = 0xFF000000u;
      return DecodeDibPixels(colour, bits, out, error);
    }
  }
  if (!DecodeDibPixels(colour, bits, out, error)) return false;
  const uint64_t colourBytes = DibStride(colour.width, colour.bits) * static_cast<uint64_t>(colour.height);
  if (colour.compression != 0 && colour.compression != 3) return true;
  if (colourBytes >= bits.size()) return true;
  return ApplyMask(colour, bits.subspan(static_cast<size_t>(colourBytes)), out, error);
}

}  // namespace

bool ProbeIco(Bytes data) {
  if (data.size() < 6 + 16) return false;
  const uint16_t type = Le16(data.data() + 2), count = Le16(data.data() + 4);
  if (Le16(data.data()) != 0 || (type != 1 && type != 2) || count == 0) return false;
  // The first entry must point past the directory; this keeps random data from passing.
  const uint32_t size = Le32(data.data() + 6 + 8), offset = Le32(data.data() + 6 + 12);
  return size > 0 && offset >= 6u + 16u * count && data[6 + 3] == 0;
}

bool DecodeIco(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  if (data.size() < 6) return Fail(error, "icon file is truncated");
  const uint16_t count = Le16(data.data() + 4);
  if (!HasBytes(data, 6, 16u * count)) return Fail(error, "icon directory is truncated");
  IconEntry best;
  bool found = false;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = data.data() + 6 + 16 * i;
    IconEntry entry;
    entry.size = Le32(e + 8);
    entry.offset = Le32(e + 12);
    if (entry.size == 0) continue;
    if (!HasBytes(data, entry.offset, entry.size)) return Fail(error, "icon file is truncated");
    // A width or height byte of 0 means 256; the image's own header may say more.
    int64_t w = e[0] ? e[0] : 256, hgt = e[1] ? e[1] : 256;
    const uint8_t* img = data.data() + entry.offset;
    if (entry.size >= 24 && std::memcmp(img, "\x89PNG", 4) == 0) {
      w = Be32(img + 16), hgt = Be32(img + 20);
    } else if (entry.size >= 16 && Le32(img) >= 40) {
      w = static_cast<int32_t>(Le32(img + 4));
      hgt = static_cast<int32_t>(Le32(img + 8)) / 2;
      entry.bits = Le16(img + 14);
    }
    if (w <= 0 || hgt <= 0 || w > kMaxSide || hgt > kMaxSide) continue;
    entry.area = w * hgt;
    if (!entry.bits) entry.bits = Le16(e + 6);
    if (!found || entry.area > best.area || (entry.area == best.area && entry.bits > best.bits)) {
      best = entry;
      found = true;
    }
  }
  if (!found) return Fail(error, "icon file holds no usable image");
  const Bytes image = data.subspan(best.offset, best.size);
  if (ProbePng(image)) return DecodePng(image, "png", out, error);
  return DecodeIconDib(image, out, error);
}

}  // namespace quill::raster::codecs
