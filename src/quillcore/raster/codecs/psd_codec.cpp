// Photoshop documents (psd, pdd, and the large-document variant): the merged image stored after
// the layers, raw or PackBits-compressed, 1, 8 or 16 bits per channel, in bitmap, greyscale,
// duotone, indexed, RGB or CMYK mode. Extra (alpha and spot) channels are not used: the merged
// image already shows the flattened picture.
#include <cstring>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

// Values of the header's colour-mode field; any other mode is refused.
enum PsdMode : uint16_t { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8 };

// Expands one PackBits row; false when the data runs out or overflows the row.
bool UnpackBits(Bytes src, uint8_t* dst, size_t length) {
  // Each signed header byte n picks the run: 0 to 127 copies n + 1 literal bytes, -1 to -127
  // repeats the next byte 1 - n times, and -128 is skipped. For example FD AA gives four AA bytes.
  // Input left over once the row is full is ignored.
  size_t in = 0, out = 0;
  while (out < length) {
    if (in >= src.size()) return false;
    const auto n = static_cast<int8_t>(src[in++]);
    if (n >= 0) {
      const size_t count = static_cast<size_t>(n) + 1;
      if (count > src.size() - in || count > length - out) return false;
      std::memcpy(dst + out, src.data() + in, count);
      in += count, out += count;
    } else if (n != -128) {
      const size_t count = static_cast<size_t>(1 - n);
      if (in >= src.size() || count > length - out) return false;
      std::memset(dst + out, src[in++], count);
      out += count;
    }
  }
  return true;
}

}  // namespace

bool ProbePsd(Bytes data) {
  // The 26-byte header: signature, then version 1 for a normal document and 2 for the
  // large-document variant.
  return data.size() >= 26 && std::memcmp(data.data(), "8BPS", 4) == 0 &&
         (Be16(data.data() + 4) == 1 || Be16(data.data() + 4) == 2);
}

bool DecodePsd(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  if (!ProbePsd(data)) return Fail(error, "not a Photoshop file");
  const bool large = Be16(data.data() + 4) == 2;
  // Big-endian header fields: channel count at 12, height at 14, width at 18, depth at 22 and mode
  // at 24.
  const uint16_t channels = Be16(data.data() + 12);
  const uint32_t height = Be32(data.data() + 14), width = Be32(data.data() + 18);
  const uint16_t depth = Be16(data.data() + 22), mode = Be16(data.data() + 24);
  std::string reason;
  if (width == 0 || height == 0) return Fail(error, "Photoshop image has no pixels");
  if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);
  // needed is the number of leading channels that make up the picture: one for bitmap, grey,
  // duotone and indexed, three for RGB, four for CMYK.
  int needed = 0;
  switch (mode) {
    case kBitmap:
      needed = 1;
      break;
    case kGrey:
    case kDuotone:
    case kIndexed:
      needed = 1;
      break;
    case kRgb:
      needed = 3;
      break;
    case kCmyk:
      needed = 4;
      break;
    default:
      return Fail(error, "Photoshop colour mode " + std::to_string(mode) + " is not supported");
  }
  if (mode == kBitmap ? depth != 1 : (depth != 8 && depth != 16)) {
    return Fail(error,
                "Photoshop files with " + std::to_string(depth) + " bits per channel are not supported");
  }
  if (channels < needed) return Fail(error, "Photoshop file has too few channels");

  uint64_t pos = 26;
  // Reads a 4- or 8-byte big-endian length, checks that many bytes are present, hands them back in
  // content when asked and moves pos past them.
  const auto lengthBlock = [&](bool wide, Bytes* content) {
    const uint32_t lengthBytes = wide ? 8 : 4;
    if (!HasBytes(data, pos, lengthBytes)) return false;
    const uint64_t length =
        wide ? (static_cast<uint64_t>(Be32(data.data() + pos)) << 32) | Be32(data.data() + pos + 4)
             : Be32(data.data() + pos);
    pos += lengthBytes;
    if (!HasBytes(data, pos, length)) return false;
    if (content) *content = data.subspan(static_cast<size_t>(pos), static_cast<size_t>(length));
    pos += length;
    return true;
  };
  Bytes colourData;
  // Three sections come before the image data: colour mode data (kept for the indexed colour
  // table), image resources, and layer and mask information, whose length is 8 bytes wide in large
  // documents.
  if (!lengthBlock(false, &colourData) || !lengthBlock(false, nullptr) || !lengthBlock(large, nullptr)) {
    return Fail(error, "Photoshop file is truncated");
  }
  if (!HasBytes(data, pos, 2)) return Fail(error, "Photoshop image data is missing");
  const uint16_t compression = Be16(data.data() + pos);
  pos += 2;
  // 0 is raw, 1 is PackBits.
  if (compression > 1)
    return Fail(error,
                "Photoshop image data compression " + std::to_string(compression) + " is not supported");

  // Bytes in one channel's row: width 10 gives 2 at 1 bit and 20 at 16 bits.
  const uint64_t rowBytes = depth == 1 ? (width + 7) / 8 : static_cast<uint64_t>(width) * (depth / 8);
  const uint64_t rows = static_cast<uint64_t>(height) * needed;  // only the channels we use
  // Where each needed row starts: raw rows follow each other; PackBits rows are preceded by a
  // table of their lengths for all channels.
  std::vector<Bytes> rowData;
  if (compression == 0) {
    if (!HasBytes(data, pos, rowBytes * rows)) return Fail(error, "Photoshop image data is truncated");
    rowData.reserve(static_cast<size_t>(rows));
    // Channels are stored one after another, every row of a channel before the next, so row y of
    // channel c is entry c * height + y.
    for (uint64_t r = 0; r < rows; ++r)
      rowData.push_back(data.subspan(static_cast<size_t>(pos + r * rowBytes), static_cast<size_t>(rowBytes)));
  } else {
    const uint32_t countBytes = large ? 4 : 2;
    // The length table gives a row length for every channel, extras included, in 2 bytes (4 in
    // large documents); only the first rows entries are read, taking the needed channels to come
    // first, with their data laid end to end after the table.
    const uint64_t allRows = static_cast<uint64_t>(height) * channels;
    if (!HasBytes(data, pos, allRows * countBytes)) return Fail(error, "Photoshop image data is truncated");
    uint64_t at = pos + allRows * countBytes;
    rowData.reserve(static_cast<size_t>(rows));
    for (uint64_t r = 0; r < rows; ++r) {
      const uint8_t* c = data.data() + pos + r * countBytes;
      const uint64_t length = large ? Be32(c) : Be16(c);
      if (!HasBytes(data, at, length)) return Fail(error, "Photoshop image data is truncated");
      rowData.push_back(data.subspan(static_cast<size_t>(at), static_cast<size_t>(length)));
      at += length;
    }
  }

  const PixelFormat format = mode == kBitmap ? PixelFormat::Bit1
                             : needed == 1   ? PixelFormat::Bit8
                                             : PixelFormat::Bit24;
  Bitmap picture;
  if (!PrepareBitmap(picture, width, height, format, error)) return false;
  if (mode == kBitmap) {
    picture.SetPalette({{255, 255, 255, 0}, {0, 0, 0, 0}});  // a set bit is black
  } else if (mode == kIndexed) {
    if (colourData.size() < 768) return Fail(error, "Photoshop colour table is missing");
    Palette palette(256);
    for (size_t i = 0; i < 256; ++i)
      palette[i] = {colourData[512 + i], colourData[256 + i], colourData[i], 0};
    picture.SetPalette(palette);
  } else if (needed == 1) {
    picture.SetPalette(GreyPalette(256));
  }

  // One row of each needed channel, reused for every picture row.
  std::vector<uint8_t> unpacked(static_cast<size_t>(rowBytes) * needed);
  const auto sample = [&](int channel, uint32_t x) -> unsigned {
    const uint8_t* p = unpacked.data() + static_cast<size_t>(channel) * rowBytes;
    // 16-bit samples are big-endian and scaled to 8 bits.
    return depth == 16 ? ScaleTo8(Be16(p + 2 * x), 65535) : p[x];
  };
  for (uint32_t y = 0; y < height; ++y) {
    for (int c = 0; c < needed; ++c) {
      const Bytes src = rowData[static_cast<size_t>(c) * height + y];
      uint8_t* dst = unpacked.data() + static_cast<size_t>(c) * rowBytes;
      if (compression == 0) {
        std::memcpy(dst, src.data(), static_cast<size_t>(rowBytes));
      } else if (!UnpackBits(src, dst, static_cast<size_t>(rowBytes))) {
        return Fail(error, "Photoshop image data is corrupt");
      }
    }
    uint8_t* row = picture.ScanLine(static_cast<int32_t>(y));
    if (mode == kBitmap) {
      std::memcpy(row, unpacked.data(), static_cast<size_t>(rowBytes));
    } else if (needed == 1) {
      for (uint32_t x = 0; x < width; ++x)
        row[x] = static_cast<uint8_t>(sample(0, x));
    } else if (mode == kRgb) {
      for (uint32_t x = 0; x < width; ++x) {
        // Channels 0, 1 and 2 are red, green and blue; the row is blue, green, red.
        row[3 * x] = static_cast<uint8_t>(sample(2, x));
        row[3 * x + 1] = static_cast<uint8_t>(sample(1, x));
        row[3 * x + 2] = static_cast<uint8_t>(sample(0, x));
      }
    } else {
      // Photoshop stores CMYK inverted: 255 is no ink.
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned k = sample(3, x);
        // Each stored ink value is scaled by the stored black value: cyan stored 255 with black
        // stored 128 gives red (255 * 128 + 127) / 255 = 128.
        row[3 * x] = static_cast<uint8_t>((sample(2, x) * k + 127) / 255);
        row[3 * x + 1] = static_cast<uint8_t>((sample(1, x) * k + 127) / 255);
        row[3 * x + 2] = static_cast<uint8_t>((sample(0, x) * k + 127) / 255);
      }
    }
    if (DecodeRowsDone(picture.Stride())) return Fail(error, kDecodeStopped);
  }
  // The picture is built apart and moved in only on success, so out keeps its old contents when
  // decoding fails.
  out = std::move(picture);
  return true;
}

}  // namespace quill::raster::codecs
