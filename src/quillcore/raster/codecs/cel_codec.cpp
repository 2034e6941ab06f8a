// Autodesk Animator cels and pictures (cel, pic): 8-bit pictures with a 6-bit-per-channel
// palette after a 32-byte header, and the headerless 320 x 200 screens of the first Animator,
// which carry no palette and are shown in grey.
#include <cstring>

#include "raster/codecs/codec_util.h"
#include "raster/palette.h"

namespace quill::raster::codecs {
namespace {

constexpr uint16_t kCelMagic = 0x9119;
constexpr size_t kHeaderSize = 32, kPaletteSize = 768;
constexpr size_t kOldScreen = 320 * 200;

}  // namespace

bool ProbeCel(Bytes data) {
  return data.size() >= kHeaderSize && Le16(data.data()) == kCelMagic;
}

bool DecodeCel(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  // Data that fails the probe, including anything under 32 bytes, is read as a first-Animator
  // screen only when it is exactly 320 x 200 = 64000 bytes, one palette index per pixel; any other
  // size is refused.
  if (!ProbeCel(data)) {
    if (data.size() != kOldScreen) return Fail(error, "not an Autodesk Animator picture");
    if (!PrepareBitmap(out, 320, 200, PixelFormat::Bit8, error)) return false;
    out.SetPalette(GreyPalette(256));
    for (int32_t y = 0; y < 200; ++y)
      std::memcpy(out.ScanLine(y), data.data() + 320 * y, 320);
    return true;
  }
  // Header fields are little-endian: width at byte 2, height at 4, bits per pixel at 10 and a
  // compression code at 11; only 8 bits with code 0 are decoded.
  const uint16_t width = Le16(data.data() + 2), height = Le16(data.data() + 4);
  const uint8_t depth = data[10], compression = data[11];
  if (depth != 8)
    return Fail(error,
                "Autodesk pictures with " + std::to_string(depth) + " bits per pixel are not supported");
  if (compression != 0) return Fail(error, "compressed Autodesk pictures are not supported");
  std::string reason;
  if (width == 0 || height == 0) return Fail(error, "Autodesk picture has no pixels");
  if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);
  // Widened to 64 bits so HasBytes checks the pixel count after the 800 bytes of header and
  // palette without overflow.
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  if (!HasBytes(data, kHeaderSize + kPaletteSize, pixels))
    return Fail(error, "Autodesk picture is truncated");
  Palette palette(256);
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t* e = data.data() + kHeaderSize + 3 * i;
    // Channels above 63 are clamped, then scaled to 0..255: 63 gives 255 and 32 gives (32 x 255 +
    // 31) / 63 = 130. The stored bytes are taken last to first into the entry.
    palette[i] = {ScaleTo8(std::min<uint8_t>(e[2], 63), 63), ScaleTo8(std::min<uint8_t>(e[1], 63), 63),
                  ScaleTo8(std::min<uint8_t>(e[0], 63), 63), 0};
  }
  if (!PrepareBitmap(out, width, height, PixelFormat::Bit8, error)) return false;
  out.SetPalette(palette);
  const uint8_t* src = data.data() + kHeaderSize + kPaletteSize;
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(out.ScanLine(static_cast<int32_t>(y)), src + y * width, width);
  return true;
}

}  // namespace quill::raster::codecs
