#include "raster/convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "raster/palette.h"

namespace quill::raster {
namespace {

bool IsPaletteFormat(PixelFormat f) {
  return f == PixelFormat::Bit1 || f == PixelFormat::Bit4 || f == PixelFormat::Bit8;
}

// Reads runs of pixels of one bitmap as blue, green, red, reserved.
class RowReader {
 public:
  explicit RowReader(const Bitmap& bitmap) : bitmap_(bitmap) {
    if (IsPaletteFormat(bitmap.Format())) {
      // Indices beyond the palette read as black, as PixelColor does.
      const Palette& p = bitmap.Colors();
      for (size_t i = 0; i < lut_.size() && i < p.size(); ++i) {
        lut_[i] = {p[i].Blue, p[i].Green, p[i].Red, 0};
      }
    }
  }

  // Pixels x0 .. x0 + n - 1 of row y, all inside the bitmap. Returns where they are: the row
  // itself for a 32-bit bitmap (no copy), else `out` (room for n pixels), filled.
  const uint8_t* Read(int32_t y, int32_t x0, int32_t n, uint8_t* out) const {
    const uint8_t* row = bitmap_.ScanLine(y);
    if (bitmap_.Format() == PixelFormat::Bit32) return row + 4 * static_cast<size_t>(x0);
    uint8_t* const start = out;
    switch (bitmap_.Format()) {
      case PixelFormat::Bit1:
        for (int32_t i = 0; i < n; ++i, out += 4) {
          const int32_t x = x0 + i;
          Put(out, (row[x >> 3] >> (7 - (x & 7))) & 1u);
        }
        break;
      case PixelFormat::Bit4:
        for (int32_t i = 0; i < n; ++i, out += 4) {
          const int32_t x = x0 + i;
          Put(out, (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4));
        }
        break;
      case PixelFormat::Bit8:
        for (int32_t i = 0; i < n; ++i, out += 4)
          Put(out, row[x0 + i]);
        break;
      case PixelFormat::Bit15:
        for (int32_t i = 0; i < n; ++i, out += 4) {
          const uint8_t* p = row + 2 * static_cast<size_t>(x0 + i);
          const unsigned w = p[0] | (p[1] << 8);
          out[0] = static_cast<uint8_t>((w & 31) << 3);
          out[1] = static_cast<uint8_t>(((w >> 5) & 31) << 3);
          out[2] = static_cast<uint8_t>(((w >> 10) & 31) << 3);
          out[3] = 0;
        }
        break;
      case PixelFormat::Bit16:
        for (int32_t i = 0; i < n; ++i, out += 4) {
          const uint8_t* p = row + 2 * static_cast<size_t>(x0 + i);
          const unsigned w = p[0] | (p[1] << 8);
          out[0] = static_cast<uint8_t>((w & 31) << 3);
          out[1] = static_cast<uint8_t>(((w >> 5) & 63) << 2);
          out[2] = static_cast<uint8_t>(((w >> 11) & 31) << 3);
          out[3] = 0;
        }
        break;
      case PixelFormat::Bit24: {
        const uint8_t* p = row + 3 * static_cast<size_t>(x0);
        for (int32_t i = 0; i < n; ++i, out += 4, p += 3) {
          out[0] = p[0];
          out[1] = p[1];
          out[2] = p[2];
          out[3] = 0;
        }
        break;
      }
      default:
        break;
    }
    return start;
  }

 private:
  void Put(uint8_t* out, unsigned index) const { std::memcpy(out, lut_[index].data(), 4); }

  const Bitmap& bitmap_;
  std::array<std::array<uint8_t, 4>, 256> lut_{};
};

// Writes runs of blue, green, red, reserved pixels into one bitmap in its own format. A palette
// format uses the shared mapper when its palette is the fixed one; another palette gets a
// mapper of its own for large transfers and a plain scan per colour for small ones, where
// building the mapper would cost more than it saves.
class RowWriter {
 public:
  RowWriter(Bitmap& bitmap, int64_t pixels) : bitmap_(bitmap) {
    const PixelFormat f = bitmap.Format();
    if (!IsPaletteFormat(f)) return;
    // Small transfers scan the palette: building a mapper, even the shared one of a fixed
    // palette, costs more than scanning it for a few thousand pixels.
    if (pixels * static_cast<int64_t>(bitmap.Colors().size()) <= (int64_t{1} << 22)) return;
    if (SameColors(bitmap.Colors(), FixedPalette(f))) {
      mapper_ = PaletteMapper::ForFixed(f);
    } else {
      own_.emplace(bitmap.Colors());
      mapper_ = &*own_;
    }
  }

  // Writes n pixels from `in` to x0 .. x0 + n - 1 of row y, all inside the bitmap. `indices` is
  // scratch room for n bytes.
  void Write(int32_t y, int32_t x0, int32_t n, const uint8_t* in, uint8_t* indices) {
    uint8_t* row = bitmap_.ScanLine(y);
    switch (bitmap_.Format()) {
      case PixelFormat::Bit1:
      case PixelFormat::Bit4:
        Map(in, indices, n);
        WriteIndices(bitmap_.Format(), row, x0, n, indices);
        break;
      case PixelFormat::Bit8:
        Map(in, row + x0, n);
        break;
      case PixelFormat::Bit15:
        for (int32_t i = 0; i < n; ++i, in += 4) {
          const unsigned w = ((in[2] >> 3) << 10) | ((in[1] >> 3) << 5) | (in[0] >> 3);
          uint8_t* p = row + 2 * static_cast<size_t>(x0 + i);
          p[0] = static_cast<uint8_t>(w);
          p[1] = static_cast<uint8_t>(w >> 8);
        }
        break;
      case PixelFormat::Bit16:
        for (int32_t i = 0; i < n; ++i, in += 4) {
          const unsigned w = ((in[2] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[0] >> 3);
          uint8_t* p = row + 2 * static_cast<size_t>(x0 + i);
          p[0] = static_cast<uint8_t>(w);
          p[1] = static_cast<uint8_t>(w >> 8);
        }
        break;
      case PixelFormat::Bit24: {
        uint8_t* p = row + 3 * static_cast<size_t>(x0);
        for (int32_t i = 0; i < n; ++i, in += 4, p += 3) {
          p[0] = in[0];
          p[1] = in[1];
          p[2] = in[2];
        }
        break;
      }
      default:
        std::memcpy(row + 4 * static_cast<size_t>(x0), in, 4 * static_cast<size_t>(n));
        break;
    }
  }

  static void WriteIndices(PixelFormat f, uint8_t* row, int32_t x0, int32_t n, const uint8_t* indices) {
    if (f == PixelFormat::Bit8) {
      std::memcpy(row + x0, indices, static_cast<size_t>(n));
    } else if (f == PixelFormat::Bit4) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        uint8_t& byte = row[x >> 1];
        const uint8_t v = indices[i] & 0x0F;
        byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | v)
                       : static_cast<uint8_t>((byte & 0x0F) | (v << 4));
      }
    } else {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
        uint8_t& byte = row[x >> 3];
        byte = (indices[i] & 1) ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
      }
    }
  }

 private:
  void Map(const uint8_t* in, uint8_t* indices, int32_t n) {
    if (mapper_ != nullptr) {
      mapper_->MapPixels(in, 4, indices, static_cast<size_t>(n));
      return;
    }
    for (int32_t i = 0; i < n; ++i, in += 4) {
      indices[i] = NearestIndex(bitmap_.Colors(), in[2], in[1], in[0]);
    }
  }

  Bitmap& bitmap_;
  const PaletteMapper* mapper_ = nullptr;
  std::optional<PaletteMapper> own_;
};

void ReadIndices(PixelFormat f, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out) {
  if (f == PixelFormat::Bit8) {
    std::memcpy(out, row + x0, static_cast<size_t>(n));
  } else if (f == PixelFormat::Bit4) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t x = x0 + i;
      out[i] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    }
  } else {
    // Bit by bit up to a byte boundary, then whole bytes, then the rest.
    int32_t i = 0;
    for (; i < n && ((x0 + i) & 7) != 0; ++i) {
      const int32_t x = x0 + i;
      out[i] = static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
    for (; i + 8 <= n; i += 8) {
      const unsigned byte = row[(x0 + i) >> 3];
      for (int b = 0; b < 8; ++b)
        out[i + b] = static_cast<uint8_t>((byte >> (7 - b)) & 1u);
    }
    for (; i < n; ++i) {
      const int32_t x = x0 + i;
      out[i] = static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
  }
}

// Pixels can move without a look at their colours: same format, and for palette formats the
// same colours behind the same indices.
bool RawCompatible(const Bitmap& dst, const Bitmap& src) {
  if (dst.Format() != src.Format()) return false;
  return !IsPaletteFormat(dst.Format()) || SameColors(dst.Colors(), src.Colors());
}

// Copies n pixels between rows of the same format.
void CopyRaw(PixelFormat f, uint8_t* dstRow, int32_t dx, const uint8_t* srcRow, int32_t sx, int32_t n,
             uint8_t* scratch) {
  const int bits = BitsPerPixel(f);
  if (bits >= 8) {
    const size_t bytes = static_cast<size_t>(bits == 15 ? 16 : bits) / 8;
    std::memmove(dstRow + bytes * static_cast<size_t>(dx), srcRow + bytes * static_cast<size_t>(sx),
                 bytes * static_cast<size_t>(n));
  } else {
    ReadIndices(f, srcRow, sx, n, scratch);
    RowWriter::WriteIndices(f, dstRow, dx, n, scratch);
  }
}

// One horizontal span of a clipped transfer.
struct Span {
  int32_t dstX = 0;
  int32_t srcX = 0;
  int32_t count = 0;
};

// Clips a transfer of a length-`srcLen` run placed at `pos` onto a destination of length
// `dstLen`.
Span ClipSpan(int64_t pos, int32_t srcLen, int32_t dstLen) {
  const int64_t first = std::max<int64_t>(0, -pos);
  const int64_t last = std::min<int64_t>(srcLen, static_cast<int64_t>(dstLen) - pos);
  if (last <= first) return {};
  return {static_cast<int32_t>(pos + first), static_cast<int32_t>(first), static_cast<int32_t>(last - first)};
}

void DrawInto(Bitmap& dst, const Bitmap& src, int64_t x, int64_t y) {
  const Span cols = ClipSpan(x, src.Width(), dst.Width());
  const Span rows = ClipSpan(y, src.Height(), dst.Height());
  if (cols.count == 0 || rows.count == 0) return;
  std::vector<uint8_t> scratch(static_cast<size_t>(cols.count) * 5);
  uint8_t* pixels = scratch.data();
  uint8_t* indices = pixels + static_cast<size_t>(cols.count) * 4;
  if (RawCompatible(dst, src)) {
    for (int32_t r = 0; r < rows.count; ++r) {
      CopyRaw(dst.Format(), dst.ScanLine(rows.dstX + r), cols.dstX, src.ScanLine(rows.srcX + r), cols.srcX,
              cols.count, indices);
    }
    return;
  }
  if (IsPaletteFormat(src.Format()) && IsPaletteFormat(dst.Format())) {
    // Palette to palette: a source index always stands for the same colour, so its nearest
    // destination entry is looked up once per index instead of once per pixel (and no mapper
    // has to be built). Indices beyond the palette read as black, as everywhere else.
    std::array<uint8_t, 256> translate{};
    const Palette& from = src.Colors();
    const size_t entries = size_t{1} << BitsPerPixel(src.Format());
    for (size_t i = 0; i < entries; ++i) {
      const PaletteEntry e = i < from.size() ? from[i] : PaletteEntry{};
      translate[i] = NearestIndex(dst.Colors(), e.Red, e.Green, e.Blue);
    }
    if (src.Format() == PixelFormat::Bit1 && dst.Format() == PixelFormat::Bit8) {
      // Bilevel scans into 8 bits, the vectorizer's daily bread: each source byte becomes eight
      // destination bytes from a table of the 256 possible bytes.
      std::vector<uint64_t> expand(256);
      for (unsigned byte = 0; byte < 256; ++byte) {
        uint8_t eight[8];
        for (int b = 0; b < 8; ++b)
          eight[b] = translate[(byte >> (7 - b)) & 1u];
        std::memcpy(&expand[byte], eight, 8);
      }
      for (int32_t r = 0; r < rows.count; ++r) {
        const uint8_t* in = src.ScanLine(rows.srcX + r);
        uint8_t* out = dst.ScanLine(rows.dstX + r) + cols.dstX;
        int32_t i = 0;
        for (; i < cols.count && ((cols.srcX + i) & 7) != 0; ++i) {
          const int32_t x = cols.srcX + i;
          out[i] = translate[(in[x >> 3] >> (7 - (x & 7))) & 1u];
        }
        for (; i + 8 <= cols.count; i += 8)
          std::memcpy(out + i, &expand[in[(cols.srcX + i) >> 3]], 8);
        for (; i < cols.count; ++i) {
          const int32_t x = cols.srcX + i;
          out[i] = translate[(in[x >> 3] >> (7 - (x & 7))) & 1u];
        }
      }
      return;
    }
    for (int32_t r = 0; r < rows.count; ++r) {
      ReadIndices(src.Format(), src.ScanLine(rows.srcX + r), cols.srcX, cols.count, pixels);
      for (int32_t i = 0; i < cols.count; ++i)
        indices[i] = translate[pixels[i]];
      RowWriter::WriteIndices(dst.Format(), dst.ScanLine(rows.dstX + r), cols.dstX, cols.count, indices);
    }
    return;
  }
  const RowReader reader(src);
  RowWriter writer(dst, static_cast<int64_t>(cols.count) * rows.count);
  for (int32_t r = 0; r < rows.count; ++r) {
    const uint8_t* in = reader.Read(rows.srcX + r, cols.srcX, cols.count, pixels);
    writer.Write(rows.dstX + r, cols.dstX, cols.count, in, indices);
  }
}

__extension__ using Wide = __int128;

// The source offsets of a stretched axis for the destination positions that are visible:
// positions dstFirst .. dstFirst + result.size() - 1 of the destination take source position
// result[k], or -1 where that lies outside the source.
struct AxisMap {
  int32_t dstFirst = 0;
  std::vector<int32_t> source;
};

AxisMap MapAxis(int32_t dstA, int32_t dstB, int32_t srcA, int32_t srcB, int32_t dstLen, int32_t srcLen) {
  AxisMap map;
  const bool dstFlip = dstB < dstA;
  const bool srcFlip = srcB < srcA;
  const int64_t dLo = std::min(dstA, dstB), dHi = std::max(dstA, dstB);
  const int64_t sLo = std::min(srcA, srcB), sHi = std::max(srcA, srcB);
  const int64_t dw = dHi - dLo, sw = sHi - sLo;
  if (dw == 0 || sw == 0) return map;
  const int64_t first = std::max<int64_t>(dLo, 0);
  const int64_t last = std::min<int64_t>(dHi, dstLen);  // exclusive
  if (last <= first) return map;
  map.dstFirst = static_cast<int32_t>(first);
  map.source.resize(static_cast<size_t>(last - first));
  for (int64_t d = first; d < last; ++d) {
    const int64_t i = d - dLo;
    // The centre of destination pixel i, (i + 1/2), lands at (i + 1/2) * sw / dw in the source.
    // Both factors can reach 2^32 for absurd rectangles, hence the wide product.
    int64_t j = static_cast<int64_t>((static_cast<Wide>(2 * i + 1) * sw) / (2 * dw));
    if (dstFlip != srcFlip) j = sw - 1 - j;
    const int64_t s = sLo + j;
    map.source[static_cast<size_t>(d - first)] = (s >= 0 && s < srcLen) ? static_cast<int32_t>(s) : -1;
  }
  return map;
}

void StretchInto(Bitmap& dst, const core::TRect& dstRect, const Bitmap& src, const core::TRect& srcRect) {
  const AxisMap cols =
      MapAxis(dstRect.Left, dstRect.Right, srcRect.Left, srcRect.Right, dst.Width(), src.Width());
  const AxisMap rows =
      MapAxis(dstRect.Top, dstRect.Bottom, srcRect.Top, srcRect.Bottom, dst.Height(), src.Height());
  if (cols.source.empty() || rows.source.empty()) return;
  // The source columns in use, read once per source row.
  int32_t srcMin = src.Width(), srcMax = -1;
  for (int32_t s : cols.source) {
    if (s < 0) continue;
    srcMin = std::min(srcMin, s);
    srcMax = std::max(srcMax, s);
  }
  if (srcMax < 0) return;
  const int32_t srcCount = srcMax - srcMin + 1;
  const size_t n = cols.source.size();
  std::vector<uint8_t> srcPixels(static_cast<size_t>(srcCount) * 4);
  std::vector<uint8_t> dstPixels(n * 4);
  std::vector<uint8_t> indices(n);
  const RowReader reader(src);
  RowWriter writer(dst, static_cast<int64_t>(n) * static_cast<int64_t>(rows.source.size()));
  int32_t loadedRow = -1;
  const uint8_t* loaded = nullptr;
  for (size_t r = 0; r < rows.source.size(); ++r) {
    const int32_t sy = rows.source[r];
    if (sy < 0) continue;
    if (sy != loadedRow) {
      loaded = reader.Read(sy, srcMin, srcCount, srcPixels.data());
      loadedRow = sy;
    }
    const int32_t dy = rows.dstFirst + static_cast<int32_t>(r);
    // Write runs of columns that have a source pixel; the others stay as they are.
    size_t k = 0;
    while (k < n) {
      if (cols.source[k] < 0) {
        ++k;
        continue;
      }
      const size_t start = k;
      for (; k < n && cols.source[k] >= 0; ++k) {
        std::memcpy(&dstPixels[4 * k], loaded + 4 * static_cast<size_t>(cols.source[k] - srcMin), 4);
      }
      writer.Write(dy, cols.dstFirst + static_cast<int32_t>(start), static_cast<int32_t>(k - start),
                   &dstPixels[4 * start], indices.data());
    }
  }
}

}  // namespace

void ConvertFormat(Bitmap& bitmap, PixelFormat format) {
  if (format == PixelFormat::Custom) throw std::invalid_argument("no conversion to the custom pixel format");
  if (format == PixelFormat::Device) format = PixelFormat::Bit32;
  if (format == bitmap.Format()) return;
  Bitmap converted(bitmap.Width(), bitmap.Height(), format);
  converted.SetPalette(FixedPalette(format));
  DrawInto(converted, bitmap, 0, 0);
  bitmap = std::move(converted);
}

Bitmap Converted(const Bitmap& bitmap, PixelFormat format) {
  Bitmap copy = bitmap;
  ConvertFormat(copy, format);
  return copy;
}

void DrawBitmap(Bitmap& dst, const Bitmap& src, int32_t x, int32_t y) {
  if (dst.Empty() || src.Empty()) return;
  if (&dst == &src) {
    const Bitmap copy = src;
    DrawInto(dst, copy, x, y);
    return;
  }
  DrawInto(dst, src, x, y);
}

void StretchDraw(Bitmap& dst, const core::TRect& dstRect, const Bitmap& src, const core::TRect& srcRect) {
  if (dst.Empty() || src.Empty()) return;
  if (&dst == &src) {
    const Bitmap copy = src;
    StretchInto(dst, dstRect, copy, srcRect);
    return;
  }
  StretchInto(dst, dstRect, src, srcRect);
}

Bitmap CopyRect(const Bitmap& src, const core::TRect& rect) {
  const int64_t w = static_cast<int64_t>(rect.Right) - rect.Left;
  const int64_t h = static_cast<int64_t>(rect.Bottom) - rect.Top;
  Bitmap out;
  if (w <= 0 || h <= 0) {
    out.Reset(0, 0, src.Format());
    out.SetPalette(src.Colors());
    return out;
  }
  std::string reason;
  if (!CheckImageSize(w, h, &reason)) throw std::length_error(reason);
  out.Reset(static_cast<int32_t>(w), static_cast<int32_t>(h), src.Format());
  out.SetPalette(src.Colors());
  if (!src.Empty()) {
    // Same format and palette: the pixels move unchanged.
    DrawInto(out, src, -static_cast<int64_t>(rect.Left), -static_cast<int64_t>(rect.Top));
  }
  return out;
}

}  // namespace quill::raster
