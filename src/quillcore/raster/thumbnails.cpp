#include "raster/thumbnails.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/rounding.h"
#include "raster/convert.h"

namespace quill::raster {
namespace {

// Block boundaries 0 = b(0) < b(1) < ... < b(d) along one axis of s source pixels shrunk to d:
// b(k) = trunc(k * step) with step = 1 / (d / s) held as a single-precision float, the product
// taken in extended precision from the stored float. Capped at s so no block reaches outside.
std::vector<int32_t> BlockBoundaries(int32_t s, int32_t d) {
  const long double ratio = static_cast<long double>(d) / static_cast<long double>(s);
  const auto step = static_cast<float>(1.0L / ratio);
  std::vector<int32_t> b(static_cast<size_t>(d) + 1);
  for (int32_t k = 0; k <= d; ++k) {
    const auto edge = static_cast<int64_t>(static_cast<long double>(k) * static_cast<long double>(step));
    b[static_cast<size_t>(k)] = static_cast<int32_t>(std::min<int64_t>(edge, s));
  }
  return b;
}

// The area average; both images are 24-bit here. False when the stop token ended it.
bool AverageBlocks(const Bitmap& source, Bitmap& destination, const core::StopToken* stop) {
  const int32_t sw = source.Width(), sh = source.Height();
  const int32_t dw = destination.Width(), dh = destination.Height();
  const std::vector<int32_t> bx = BlockBoundaries(sw, dw);
  const std::vector<int32_t> by = BlockBoundaries(sh, dh);
  const size_t usedColumns = static_cast<size_t>(bx[static_cast<size_t>(dw)]);
  // Column sums of the current row group, blue, green, red per source column; allocated once.
  std::vector<uint32_t> columnSums(3 * usedColumns);
  for (int32_t i = 0; i < dh; ++i) {
    if (stop != nullptr && stop->StopRequested()) return false;
    const int32_t y0 = by[static_cast<size_t>(i)], y1 = by[static_cast<size_t>(i) + 1];
    std::fill(columnSums.begin(), columnSums.end(), 0u);
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* p = source.ScanLine(y);
      for (size_t k = 0; k < 3 * usedColumns; ++k)
        columnSums[k] += p[k];
    }
    const auto rowsInGroup = static_cast<int64_t>(y1 - y0);
    uint8_t* out = destination.ScanLine(i);
    for (int32_t j = 0; j < dw; ++j) {
      const int32_t x0 = bx[static_cast<size_t>(j)], x1 = bx[static_cast<size_t>(j) + 1];
      const int64_t n = rowsInGroup * (x1 - x0);
      uint64_t sum[3] = {0, 0, 0};
      for (int32_t x = x0; x < x1; ++x) {
        const size_t k = 3 * static_cast<size_t>(x);
        sum[0] += columnSums[k];
        sum[1] += columnSums[k + 1];
        sum[2] += columnSums[k + 2];
      }
      // Fixed point: one division per pixel. It comes out a little below the exact average,
      // which is what pictures made so far show; but for large blocks the factor 65535 div n
      // shrinks to 1 or 0 and darkens or blackens the result, so wherever it would lose more
      // than one level the exact average is taken instead.
      const uint64_t f = n > 0 ? static_cast<uint64_t>(65535 / n) : 0;
      for (int c = 0; c < 3; ++c) {
        const uint64_t fixed = (sum[c] * f) >> 16;
        const uint64_t exact = n > 0 ? sum[c] / static_cast<uint64_t>(n) : 0;
        out[3 * static_cast<size_t>(j) + c] = static_cast<uint8_t>(exact > fixed + 1 ? exact : fixed);
      }
    }
  }
  return true;
}

std::string SizesMessage(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  char text[96];
  std::snprintf(text, sizeof text, "Src:%d*%d  dest:%d*%d", sw, sh, dw, dh);
  return text;
}

}  // namespace

bool MakeThumbnail(Bitmap& source, Bitmap& destination, core::Interaction& interaction,
                   const core::StopToken* stop) {
  if (source.Empty() || destination.Empty()) return false;
  const int32_t sw = source.Width(), sh = source.Height();
  const int32_t dw = destination.Width(), dh = destination.Height();
  if (sw >= dw && sh >= dh) {
    try {
      ConvertFormat(source, PixelFormat::Bit24);
      ConvertFormat(destination, PixelFormat::Bit24);
      return AverageBlocks(source, destination, stop);
    } catch (const std::exception&) {
      interaction.Inform(SizesMessage(sw, sh, dw, dh));
      return false;
    }
  }
  // Enlarging: the centred crop with the destination's aspect ratio.
  int32_t cw = sw, ch = sh;
  if (static_cast<double>(dw) / dh >= static_cast<double>(sw) / sh) {
    ch = core::RoundHalfEven(static_cast<double>(dh) * sw / dw);
  } else {
    cw = core::RoundHalfEven(static_cast<double>(dw) * sh / dh);
  }
  cw = std::clamp(cw, 1, sw);
  ch = std::clamp(ch, 1, sh);
  const int32_t x0 = sw / 2 - cw / 2;
  const int32_t y0 = sh / 2 - ch / 2;
  try {
    StretchDraw(destination, core::TRect{0, 0, dw, dh}, source, core::TRect{x0, y0, x0 + cw, y0 + ch});
  } catch (const std::exception&) {
    return false;
  }
  // The stretch itself runs through; a stop raised meanwhile still ends the scaling.
  return stop == nullptr || !stop->StopRequested();
}

bool ResizeBitmap(Bitmap& source, Bitmap& destination, int32_t width, int32_t height,
                  core::Interaction& interaction, const core::StopToken* stop) {
  if (source.Empty()) return false;
  if (width <= 0 || height <= 0 || !CheckImageSize(width, height)) return false;
  try {
    const PixelFormat format = destination.Empty() ? PixelFormat::Bit32 : destination.Format();
    Bitmap sized(width, height, format);
    if (format != PixelFormat::Bit32 && BitsPerPixel(format) <= 8) sized.SetPalette(destination.Colors());
    destination = std::move(sized);
  } catch (const std::exception&) {
    return false;
  }
  return MakeThumbnail(source, destination, interaction, stop);
}

bool CropBitmap(Bitmap& bitmap, int32_t left, int32_t top, int32_t height, int32_t width) {
  if (bitmap.Empty() || width <= 0 || height <= 0) return false;
  const int64_t l = std::max<int64_t>(left, 0), t = std::max<int64_t>(top, 0);
  const int64_t r = std::min<int64_t>(static_cast<int64_t>(left) + width, bitmap.Width());
  const int64_t b = std::min<int64_t>(static_cast<int64_t>(top) + height, bitmap.Height());
  if (r <= l || b <= t) return false;
  try {
    bitmap = CopyRect(bitmap, core::TRect{static_cast<int32_t>(l), static_cast<int32_t>(t),
                                          static_cast<int32_t>(r), static_cast<int32_t>(b)});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

uint16_t ClampThumbSize(int64_t size) {
  return static_cast<uint16_t>(std::clamp<int64_t>(size, kMinThumbSize, kMaxThumbSize));
}

}  // namespace quill::raster
