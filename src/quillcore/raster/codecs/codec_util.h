#pragma once
// Helpers shared by the decoders and encoders: bounds-checked byte access, guarded allocation,
// compositing over white and a row converter for encoders that need plain colour rows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_control.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"

namespace quill::raster::codecs {

using Bytes = std::span<const uint8_t>;

inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// True when `count` bytes starting at `offset` lie inside the data (no overflow).
inline bool HasBytes(Bytes data, uint64_t offset, uint64_t count) {
  return offset <= data.size() && count <= data.size() - offset;
}

// Sets the reason (when asked for) and returns false, so decoders can `return Fail(error, ...)`.
bool Fail(std::string* error, std::string reason);

// The largest picture a decoder accepts: CheckImageSize's limits, lowered for this thread by
// the fuzz targets so that they explore formats rather than the allocator.
int64_t& DecodePixelLimit();
// CheckImageSize plus the thread's pixel limit.
bool CheckDecodeSize(int64_t width, int64_t height, std::string* reason);

// The stop token the decoders of this thread poll while the dispatcher runs one of them (never
// raised outside a decode). Decoders call DecodeRowsDone after every row or band they deliver;
// the token is polled once per kDecodePollBytes of delivered pixels (about a millisecond of
// decoding), so a small picture costs no poll at all and a large one a poll every few rows.
inline constexpr uint64_t kDecodePollBytes = 1024 * 1024;
class DecodeStopScope {
 public:
  explicit DecodeStopScope(const core::StopToken* stop);
  ~DecodeStopScope();
  DecodeStopScope(const DecodeStopScope&) = delete;
  DecodeStopScope& operator=(const DecodeStopScope&) = delete;
  // True when the token ended the decode.
  bool Stopped() const;

 private:
  const core::StopToken* previousStop_;
  uint64_t previousBytes_;
  bool previousStopped_;
};
// Counts `bytes` of delivered pixels; true when the decode must end because the token was raised
// (the decoder then returns false, and the dispatcher reports a stop rather than a failure).
bool DecodeRowsDone(uint64_t bytes);
// "stopped", the reason a decoder gives when DecodeRowsDone ended it.
inline constexpr const char* kDecodeStopped = "stopped";

// The bytes a bitmap of that size and format holds (rows padded to four bytes, palette included).
uint64_t BitmapBytes(int64_t width, int64_t height, PixelFormat format);

// Checks the size, then gives `out` that size and format (all zero, fixed palette for palette
// formats). False with the reason for absurd sizes or when memory runs out.
bool PrepareBitmap(Bitmap& out, int64_t width, int64_t height, PixelFormat format, std::string* error);

// A colour channel with coverage `alpha` laid over white, rounded to nearest.
inline uint8_t OverWhite(unsigned channel, unsigned alpha) {
  return static_cast<uint8_t>((channel * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Scales a sample of `maxValue` to 0..255, rounded to nearest.
inline uint8_t ScaleTo8(uint32_t value, uint32_t maxValue) {
  if (maxValue == 255) return static_cast<uint8_t>(value);
  if (value >= maxValue) return 255;
  return static_cast<uint8_t>((static_cast<uint64_t>(value) * 255u + maxValue / 2) / maxValue);
}

// Writes row y of the image as width x (blue, green, red) bytes into `out`, whatever the
// pixel format (palette entries looked up, 15/16 bit expanded like Bitmap::PixelColor).
void RowToBgr(const Bitmap& image, int32_t y, uint8_t* out);

// Turns a picture decoded in stored order into the way it is meant to be seen, for the eight
// orientations TIFF and Exif number 1..8: 1 top-left (as stored), 2 mirrored, 3 turned half
// round, 4 flipped upside down, and 5..8 with rows and columns exchanged (5: stored rows are the
// columns from the left, stored columns the rows from the top; 6 turned a quarter clockwise;
// 7: rows and columns exchanged and turned half round; 8 turned a quarter anticlockwise). Any
// pixel format; the palette is kept. Other numbers leave the picture as it is.
void ApplyOrientation(Bitmap& picture, int orientation);

// True when every entry of the palette is a grey (red = green = blue).
bool IsGreyPalette(const Palette& palette);

// Lower-case extension without the dot: "photo.JPG" or ".JPG" or "JPG" -> "jpg".
std::string NormalizedExtension(std::string_view extensionOrPath);

// --- decoders (all read from memory; `out` is only written on success by the dispatcher) ---
bool ProbeBmp(Bytes data);
bool DecodeBmp(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbeIco(Bytes data);
bool DecodeIco(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbePnm(Bytes data);
bool DecodePnm(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbeEmf(Bytes data);
bool DecodeEmf(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbeEps(Bytes data);
bool DecodeEps(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbeJpeg(Bytes data);
bool DecodeJpeg(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbeGif(Bytes data);
bool DecodeGif(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbePng(Bytes data);
bool DecodePng(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbeTiff(Bytes data);
bool DecodeTiff(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbePsd(Bytes data);
bool DecodePsd(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbeCel(Bytes data);
bool DecodeCel(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
bool ProbePsp(Bytes data);
bool DecodePsp(Bytes data, std::string_view ext, Bitmap& out, std::string* error);
// Header readers: the picture's size and delivered pixel format without decoding its pixels (see
// ImageHeader). They agree with the decoders on both and refuse what the decoders refuse early.
bool ReadBmpHeader(Bytes data, std::string_view ext, ImageHeader& header, std::string* error);
bool ReadPngHeader(Bytes data, std::string_view ext, ImageHeader& header, std::string* error);
bool ReadJpegHeader(Bytes data, std::string_view ext, ImageHeader& header, std::string* error);
bool ReadGifHeader(Bytes data, std::string_view ext, ImageHeader& header, std::string* error);
bool ReadTiffHeader(Bytes data, std::string_view ext, ImageHeader& header, std::string* error);
// GraphicsMagick, with the coder chosen from the extension.
bool DecodeWithMagick(Bytes data, std::string_view ext, Bitmap& out, std::string* error);

// A device-independent bitmap as found in BMP files, icons and metafiles: the header with its
// palette or colour masks (`info`) and the pixel data (`bits`).
struct DibHeader {
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive
  bool topDown = false;
  int bits = 0;
  uint32_t compression = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  Palette palette;
  size_t infoSize = 0;  // header + masks + palette, in bytes
};
bool ParseDibHeader(Bytes info, DibHeader& header, std::string* error);
// `bits` starts at the first pixel byte; it may be longer than needed.
bool DecodeDibPixels(const DibHeader& header, Bytes bits, Bitmap& out, std::string* error);
// Stride of a DIB row of `width` pixels at `bits` per pixel (multiple of four bytes).
inline uint64_t DibStride(int64_t width, int bits) {
  return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
}
// BITMAPINFOHEADER (40 bytes) plus masks or palette for the image, as the BMP and metafile
// writers embed it.
std::vector<uint8_t> MakeDibInfo(const Bitmap& image);
// Bits per pixel written for the image (15-bit images are stored as 16-bit words).
int DibBitsFor(const Bitmap& image);

// --- encoders ---
bool EncodeBmp(const Bitmap& image, std::vector<uint8_t>& out, std::string* error);
bool EncodeJpeg(const Bitmap& image, std::vector<uint8_t>& out, std::string* error);
bool EncodeGif(const Bitmap& image, std::vector<uint8_t>& out, std::string* error);
bool EncodePng(const Bitmap& image, std::vector<uint8_t>& out, std::string* error);
bool EncodeEmf(const Bitmap& image, std::vector<uint8_t>& out, std::string* error);

}  // namespace quill::raster::codecs
