/*
 * Provides the machinery the decoders share: a pixel remapper for the TIFF/Exif orientations in
 * any pixel format, per-thread stop polling and pixel limits, size checks before allocation, and a
 * converter from any row format to blue-green-red bytes. A dispatcher opens a DecodeStopScope
 * around each decode. The decoder reports delivered bytes to DecodeRowsDone, which reads the
 * thread-local state that scope installed and polls the token only once enough bytes have passed.
 * PrepareBitmap runs CheckDecodeSize, itself bound by DecodePixelLimit, before it allocates.
 */
#include "raster/codecs/codec_util.h"

#include <cctype>
#include <new>
#include <stdexcept>

namespace quill::raster::codecs {

namespace {

// The raw value of pixel x of a row (palette index or packed channel bytes) and its store; any
// pixel format, leftmost pixel in the high bits of a byte.
uint32_t RawPixel(const uint8_t* row, int bits, int32_t x) {
  const auto ux = static_cast<size_t>(x);
  switch (bits) {
    case 1:
      return (row[ux >> 3] >> (7 - (ux & 7))) & 1u;
    case 4:
      // Two pixels per byte, the even one in the high nibble: x = 5 reads the low nibble of byte
      // 2.
      return (row[ux >> 1] >> ((ux & 1) != 0 ? 0 : 4)) & 15u;
    case 8:
      return row[ux];
    default: {
      // Wider pixels take bits / 8 whole bytes, the first byte lowest: at 24 bits pixel 2 is bytes
      // 6, 7 and 8, with byte 6 in bits 0..7.
      const size_t bytes = static_cast<size_t>(bits) / 8;
      uint32_t v = 0;
      for (size_t i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(row[ux * bytes + i]) << (8 * i);
      return v;
    }
  }
}

void PutRawPixel(uint8_t* row, int bits, int32_t x, uint32_t v) {
  const auto ux = static_cast<size_t>(x);
  switch (bits) {
    case 1: {
      const auto mask = static_cast<uint8_t>(0x80u >> (ux & 7));
      // Only this pixel's bit changes, so the other seven pixels in the byte are kept; any
      // non-zero value sets the bit.
      row[ux >> 3] = static_cast<uint8_t>((row[ux >> 3] & ~mask) | (v != 0 ? mask : 0));
      break;
    }
    case 4: {
      const int shift = (ux & 1) != 0 ? 0 : 4;
      // Clears this pixel's nibble and writes the low four bits of v, leaving the other pixel of
      // the byte alone.
      row[ux >> 1] = static_cast<uint8_t>((row[ux >> 1] & ~(15 << shift)) | ((v & 15u) << shift));
      break;
    }
    case 8:
      row[ux] = static_cast<uint8_t>(v);
      break;
    default: {
      const size_t bytes = static_cast<size_t>(bits) / 8;
      for (size_t i = 0; i < bytes; ++i)
        row[ux * bytes + i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
}

}  // namespace

void ApplyOrientation(Bitmap& picture, int orientation) {
  // Orientation 1 (as stored), numbers outside 2..8 and empty pictures return without touching the
  // bitmap.
  if (orientation < 2 || orientation > 8 || picture.Empty()) return;
  const int32_t w = picture.Width(), h = picture.Height();
  const bool exchanged = orientation >= 5;
  const int32_t ow = exchanged ? h : w, oh = exchanged ? w : h;
  // Written into a new bitmap and moved in at the end: the source must stay intact while it is
  // read, and for 5..8 width and height are exchanged.
  Bitmap shown(ow, oh, picture.Format());
  shown.SetPalette(picture.Colors());
  const int bits = picture.Bits();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = picture.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      // Where stored pixel (x, y) is seen.
      int32_t sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          // With w = 4 and h = 3, stored (0, 0) lands at shown (2, 0), the top-right corner of the
          // 3-wide result.
          sx = h - 1 - y;
          sy = x;
          break;
        case 7:
          sx = h - 1 - y;
          sy = w - 1 - x;
          break;
        default:  // 8
          sx = y;
          sy = w - 1 - x;
          break;
      }
      PutRawPixel(shown.ScanLine(sy), bits, sx, RawPixel(row, bits, x));
    }
  }
  picture = std::move(shown);
}

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

namespace {
// One per thread: the token being polled, bytes delivered since the last poll, and whether a poll
// has already seen the token raised.
struct DecodeStopState {
  const core::StopToken* stop = nullptr;
  uint64_t bytesSincePoll = 0;
  bool stopped = false;
};
DecodeStopState& ThisThreadsDecode() {
  thread_local DecodeStopState state;
  return state;
}
}  // namespace

DecodeStopScope::DecodeStopScope(const core::StopToken* stop) {
  DecodeStopState& state = ThisThreadsDecode();
  // A decoder may run another one (a BMP holding a PNG, an EPS preview); the outer state comes
  // back when the inner scope ends.
  previousStop_ = state.stop;
  previousBytes_ = state.bytesSincePoll;
  previousStopped_ = state.stopped;
  // A null token switches polling off, since DecodeRowsDone then returns false without counting.
  state.stop = stop;
  state.bytesSincePoll = 0;
  state.stopped = false;
}

DecodeStopScope::~DecodeStopScope() {
  DecodeStopState& state = ThisThreadsDecode();
  state.stop = previousStop_;
  state.bytesSincePoll = previousBytes_;
  state.stopped = previousStopped_;
}

bool DecodeStopScope::Stopped() const {
  return ThisThreadsDecode().stopped;
}

// Once a poll has seen the token raised, the answer stays true until the scope ends, with no
// further polls. With rows of 4000 bytes the counter first reaches kDecodePollBytes after 263 rows
// (1,052,000 bytes), then restarts at zero, dropping the excess.
bool DecodeRowsDone(uint64_t bytes) {
  DecodeStopState& state = ThisThreadsDecode();
  if (state.stopped) return true;
  if (state.stop == nullptr) return false;
  state.bytesSincePoll += bytes;
  if (state.bytesSincePoll < kDecodePollBytes) return false;
  state.bytesSincePoll = 0;
  state.stopped = state.stop->StopRequested();
  return state.stopped;
}

// Width 10 at 4 bits: stride ((40 + 31) / 32) x 4 = 8 bytes, so height 5 gives 40 bytes, plus a
// 16-entry palette of 4 bytes each (64), 104 in all. Formats above 8 bits count no palette; zero
// or negative sizes give 0.
uint64_t BitmapBytes(int64_t width, int64_t height, PixelFormat format) {
  if (width <= 0 || height <= 0) return 0;
  const int bits = BitsPerPixel(format);
  // Fifteen-bit pixels are stored in 16-bit words.
  const uint64_t stride = DibStride(width, bits == 15 ? 16 : bits);
  const uint64_t palette = bits <= 8 ? (uint64_t{4} << bits) : 0;
  return stride * static_cast<uint64_t>(height) + palette;
}

int64_t& DecodePixelLimit() {
  thread_local int64_t limit = kMaxPixels;
  return limit;
}

bool CheckDecodeSize(int64_t width, int64_t height, std::string* reason) {
  if (!CheckImageSize(width, height, reason)) return false;
  if (width * height > DecodePixelLimit()) {
    if (reason)
      *reason = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
    return false;
  }
  return true;
}

bool PrepareBitmap(Bitmap& out, int64_t width, int64_t height, PixelFormat format, std::string* error) {
  std::string reason;
  // Zero or negative sizes are refused before any check or allocation. A bad_alloc from Reset
  // becomes a message naming the size; any other exception passes on its own text.
  if (width <= 0 || height <= 0) return Fail(error, "image has no pixels");
  if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);
  try {
    out.Reset(static_cast<int32_t>(width), static_cast<int32_t>(height), format);
  } catch (const std::bad_alloc&) {
    return Fail(error, "not enough memory for an image of " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels");
  } catch (const std::exception& e) {
    return Fail(error, e.what());
  }
  return true;
}

void RowToBgr(const Bitmap& image, int32_t y, uint8_t* out) {
  const uint8_t* row = image.ScanLine(y);
  const int32_t width = image.Width();
  const Palette& palette = image.Colors();
  // Indexes beyond the palette's entries come out black.
  const auto putIndex = [&](int32_t x, unsigned index) {
    uint8_t* p = out + 3 * static_cast<size_t>(x);
    if (index < palette.size()) {
      p[0] = palette[index].Blue;
      p[1] = palette[index].Green;
      p[2] = palette[index].Red;
    } else {
      p[0] = p[1] = p[2] = 0;
    }
  };
  switch (image.Format()) {
    case PixelFormat::Bit1:
      for (int32_t x = 0; x < width; ++x)
        putIndex(x, (row[x >> 3] >> (7 - (x & 7))) & 1u);
      break;
    case PixelFormat::Bit4:
      for (int32_t x = 0; x < width; ++x)
        putIndex(x, (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4));
      break;
    case PixelFormat::Bit8:
      for (int32_t x = 0; x < width; ++x)
        putIndex(x, row[x]);
      break;
    case PixelFormat::Bit15:
    case PixelFormat::Bit16:
      for (int32_t x = 0; x < width; ++x) {
        // 15- and 16-bit pixels are expanded through PixelColor one at a time rather than unpacked
        // here.
        const int32_t c = image.PixelColor(x, y);
        uint8_t* p = out + 3 * static_cast<size_t>(x);
        p[0] = BlueOf(c);
        p[1] = GreenOf(c);
        p[2] = RedOf(c);
      }
      break;
    case PixelFormat::Bit24:
      // Stored 24-bit rows are copied unchanged, so their byte order is already blue, green, red.
      std::copy(row, row + 3 * static_cast<size_t>(width), out);
      break;
    default:
      // The remaining formats are read as four bytes per pixel; the first three are kept and the
      // fourth dropped.
      for (int32_t x = 0; x < width; ++x) {
        out[3 * x] = row[4 * x];
        out[3 * x + 1] = row[4 * x + 1];
        out[3 * x + 2] = row[4 * x + 2];
      }
      break;
  }
}

bool IsGreyPalette(const Palette& palette) {
  for (const PaletteEntry& e : palette) {
    if (e.Red != e.Green || e.Green != e.Blue) return false;
  }
  return true;
}

// The directory part is dropped first so a dot in a folder name is never taken: "a.b/Photo" gives
// "photo", "x.tar.GZ" gives "gz" and a trailing dot gives an empty string. Characters pass through
// unsigned char so tolower never sees a negative value.
std::string NormalizedExtension(std::string_view text) {
  const size_t slash = text.find_last_of("/\\");
  if (slash != std::string_view::npos) text = text.substr(slash + 1);
  const size_t dot = text.find_last_of('.');
  if (dot != std::string_view::npos) text = text.substr(dot + 1);
  std::string ext(text);
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace quill::raster::codecs
