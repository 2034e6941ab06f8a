#include "raster/filters.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "raster/convert.h"

namespace quill::raster {
namespace {

constexpr std::array<std::string_view, kFilterCount> kCaptions{"LapPlace", "Hipass",       "Find Edges",
                                                               "Sharp",    "Edge Enhance", "Color Emboss",
                                                               "Soften",   "Blur",         "Soften Less"};

constexpr std::array<FilterKernel, kFilterCount> kKernels{{
    {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1},
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
    {{1, 1, 1, 1, -2, 1, -1, -1, -1}, 1},
    {{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8},
    {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
    {{1, 0, 1, 0, 0, 0, 1, 0, -2}, 1},
    {{2, 2, 2, 2, 0, 2, 2, 2, 2}, 16},
    {{3, 3, 3, 3, 8, 3, 3, 3, 3}, 32},
    {{0, 1, 0, 1, 2, 1, 0, 1, 0}, 6},
}};

// Builds the (W + 2) x (H + 2) padded copy with the wrap-around border, as tightly packed
// 32-bit rows.
void BuildPadded(const Bitmap& image, std::vector<uint32_t>& padded) {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  const size_t pw = static_cast<size_t>(w) + 2;
  padded.assign(pw * (static_cast<size_t>(h) + 2), 0);
  const auto pixel = [&](int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, image.ScanLine(y) + 4 * static_cast<size_t>(x), 4);
    return v;
  };
  const auto fillRow = [&](size_t py, int32_t sy) {
    uint32_t* row = padded.data() + py * pw;
    std::memcpy(row + 1, image.ScanLine(sy), 4 * static_cast<size_t>(w));
    row[0] = pixel(w - 1, sy);  // left border: the last column
    row[w + 1] = pixel(0, sy);  // right border: the first column
  };
  for (int32_t y = 0; y < h; ++y)
    fillRow(static_cast<size_t>(y) + 1, y);
  fillRow(0, h - 1);                       // top border: the last row
  fillRow(static_cast<size_t>(h) + 1, 0);  // bottom border: the first row
  // The corners are the image's own corner pixels on the same side, not wrapped ones.
  padded[0] = pixel(0, 0);
  padded[w + 1] = pixel(w - 1, 0);
  padded[(static_cast<size_t>(h) + 1) * pw] = pixel(0, h - 1);
  padded[(static_cast<size_t>(h) + 1) * pw + w + 1] = pixel(w - 1, h - 1);
}

}  // namespace

std::span<const std::string_view> FilterCaptions() {
  return kCaptions;
}

const FilterKernel* FilterKernelFor(int filterNo) {
  if (filterNo < 0 || filterNo >= kFilterCount) return nullptr;
  return &kKernels[static_cast<size_t>(filterNo)];
}

namespace {

// The filtering pass proper. Divisor is a template constant for the divisors of the table (the
// compiler then turns the division into shifts and multiplications, which makes the whole pass
// several times faster) and 0 for any other divisor, which is then read at run time.
template <int32_t ConstDivisor>
bool Convolve(Bitmap& image, const std::vector<uint32_t>& padded, const FilterKernel& kernel,
              const core::StopToken* stop) {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  const size_t pw = static_cast<size_t>(w) + 2;
  const auto& k = kernel.weights;
  const int32_t divisor = ConstDivisor != 0 ? ConstDivisor : kernel.divisor;
  for (int32_t y = 0; y < h; ++y) {
    if (stop != nullptr && stop->StopRequested()) return false;
    // Three row pointers of the padded copy: above, the row itself, below; index x of each is
    // the left neighbour column of image pixel x.
    const auto* r0 = reinterpret_cast<const uint8_t*>(padded.data() + static_cast<size_t>(y) * pw);
    const uint8_t* r1 = r0 + 4 * pw;
    const uint8_t* r2 = r1 + 4 * pw;
    uint8_t* out = image.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const size_t o = 4 * static_cast<size_t>(x);
      for (int c = 0; c < 3; ++c) {
        const size_t a = o + static_cast<size_t>(c);
        const int32_t sum = k[0] * r0[a] + k[1] * r0[a + 4] + k[2] * r0[a + 8] +  //
                            k[3] * r1[a] + k[4] * r1[a + 4] + k[5] * r1[a + 8] +  //
                            k[6] * r2[a] + k[7] * r2[a + 4] + k[8] * r2[a + 8];
        out[a] = static_cast<uint8_t>(std::clamp(sum / divisor, 0, 255));
      }
    }
  }
  return true;
}

}  // namespace

OpResult ConvolveImage(Bitmap& image, const FilterKernel& kernel, const core::StopToken* stop) {
  if (image.Empty() || image.Format() != PixelFormat::Bit32) return OpResult::Done();
  if (kernel.divisor == 0) return OpResult::Failed("filter divisor is zero");
  std::vector<uint32_t> padded;
  BuildPadded(image, padded);
  bool finished = false;
  switch (kernel.divisor) {
    case 1:
      finished = Convolve<1>(image, padded, kernel, stop);
      break;
    case 6:
      finished = Convolve<6>(image, padded, kernel, stop);
      break;
    case 8:
      finished = Convolve<8>(image, padded, kernel, stop);
      break;
    case 16:
      finished = Convolve<16>(image, padded, kernel, stop);
      break;
    case 32:
      finished = Convolve<32>(image, padded, kernel, stop);
      break;
    default:
      finished = Convolve<0>(image, padded, kernel, stop);
      break;
  }
  return finished ? OpResult::Done() : OpResult::Stopped();
}

OpResult ApplyFilterTo(Bitmap& image, int filterNo, const core::StopToken* stop) {
  const FilterKernel* kernel = FilterKernelFor(filterNo);
  if (kernel == nullptr || image.Empty()) return OpResult::Done();
  try {
    if (image.Format() == PixelFormat::Bit32) return ConvolveImage(image, *kernel, stop);
    Bitmap copy = Converted(image, PixelFormat::Bit32);
    OpResult result = ConvolveImage(copy, *kernel, stop);
    if (result.Ok()) DrawBitmap(image, copy, 0, 0);
    return result;
  } catch (const std::exception& e) {
    return OpResult::Failed(e.what());
  }
}

}  // namespace quill::raster
