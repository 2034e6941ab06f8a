#include "raster/codecs/codec_util.h"

#include <cctype>
#include <new>
#include <stdexcept>

namespace quill::raster::codecs {

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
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
        const int32_t c = image.PixelColor(x, y);
        uint8_t* p = out + 3 * static_cast<size_t>(x);
        p[0] = BlueOf(c);
        p[1] = GreenOf(c);
        p[2] = RedOf(c);
      }
      break;
    case PixelFormat::Bit24:
      std::copy(row, row + 3 * static_cast<size_t>(width), out);
      break;
    default:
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
