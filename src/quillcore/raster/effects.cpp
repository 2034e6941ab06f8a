#include "raster/effects.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/rounding.h"
#include "raster/convert.h"
#include "raster/palette.h"
#include "raster/tone.h"

namespace quill::raster {
namespace {

// The colour of a 32-bit pixel without its reserved byte.
inline uint32_t ColorAt(const uint8_t* row, int32_t x) {
  const uint8_t* p = row + 4 * static_cast<size_t>(x);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}
inline void SetColorAt(uint8_t* row, int32_t x, uint32_t color) {
  uint8_t* p = row + 4 * static_cast<size_t>(x);
  p[0] = static_cast<uint8_t>(color);
  p[1] = static_cast<uint8_t>(color >> 8);
  p[2] = static_cast<uint8_t>(color >> 16);
}
constexpr uint32_t kMarkColor = 0x010101;

// One pass of the water painting, written from src into dst (both w x h, tightly packed). The
// pass is described as rows from the top, pixels from the left, each pixel replaced at once by
// the mode of the window right of and below it; such a window never covers a pixel the pass has
// already replaced, so reading the unchanged src gives the same result. The backward pass is
// this pass on the picture turned by 180 degrees.
//
// Per pixel the tally order matters only for ties: the first sample of every window is the
// pixel itself, and every position outside the picture samples the pixel itself too. So the
// pixel's own value wins whenever its count (inside samples plus outside positions) reaches the
// greatest count; otherwise the winner is the first inside sample, in window order, whose value
// has the greatest count. The counts of the inside part slide along the row: one column leaves,
// one enters.
class SlidingWindowMode {
 public:
  explicit SlidingWindowMode(int m)
      : m_(m), numWith_(static_cast<size_t>(m) * static_cast<size_t>(m) + 1, 0) {}

  void Rows(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int32_t w, int32_t h, int32_t from,
            int32_t to) {
    for (int32_t y = from; y < to; ++y)
      Row(src, dst, w, h, y);
  }

 private:
  void Add(uint8_t v) {
    const uint32_t c = count_[v]++;
    if (c > 0) --numWith_[c];
    ++numWith_[c + 1];
    if (c + 1 > max_) max_ = c + 1;
  }
  void Remove(uint8_t v) {
    const uint32_t c = count_[v]--;
    if (--numWith_[c] == 0 && c == max_) max_ = c - 1;
    if (c > 1) ++numWith_[c - 1];
  }
  void Clear() {
    for (int v = 0; v < 256; ++v) {
      if (count_[v] != 0) numWith_[count_[v]] = 0;
      count_[v] = 0;
    }
    max_ = 0;
  }

  void Row(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int32_t w, int32_t h, int32_t y) {
    const auto stride = static_cast<size_t>(w);
    const uint8_t* top = src.data() + static_cast<size_t>(y) * stride;
    const int rows = static_cast<int>(std::min<int64_t>(m_, h - y));
    const int64_t area = static_cast<int64_t>(m_) * m_;
    // The inside part of the window at x = 0.
    const int firstCols = static_cast<int>(std::min<int64_t>(m_, w));
    for (int dy = 0; dy < rows; ++dy) {
      const uint8_t* r = top + static_cast<size_t>(dy) * stride;
      for (int dx = 0; dx < firstCols; ++dx)
        Add(r[dx]);
    }
    uint8_t* out = dst.data() + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      const int cols = static_cast<int>(std::min<int64_t>(m_, w - x));
      const uint8_t self = top[x];
      const int64_t selfCount = count_[self] + (area - static_cast<int64_t>(rows) * cols);
      if (selfCount >= max_) {
        out[x] = self;
      } else {
        out[x] = FirstWithMax(top + x, stride, rows, cols);
      }
      // Slide: column x leaves, column x + m enters when it lies inside.
      if (x + m_ < w) {
        for (int dy = 0; dy < rows; ++dy) {
          const uint8_t* r = top + static_cast<size_t>(dy) * stride;
          // In flat areas the leaving and the entering sample are often equal: nothing changes.
          if (r[x] != r[x + m_]) {
            Remove(r[x]);
            Add(r[x + m_]);
          }
        }
      } else {
        for (int dy = 0; dy < rows; ++dy)
          Remove(top[static_cast<size_t>(dy) * stride + static_cast<size_t>(x)]);
      }
    }
    Clear();
  }

  uint8_t FirstWithMax(const uint8_t* corner, size_t stride, int rows, int cols) const {
    for (int dy = 0; dy < rows; ++dy) {
      const uint8_t* r = corner + static_cast<size_t>(dy) * stride;
      for (int dx = 0; dx < cols; ++dx) {
        if (count_[r[dx]] == max_) return r[dx];
      }
    }
    return corner[0];  // not reached: some inside value holds the greatest count
  }

  int m_;
  std::array<uint32_t, 256> count_{};
  std::vector<uint32_t> numWith_;  // how many values have each count
  uint32_t max_ = 0;
};

// One pass with its stop check before each row. Rows of a pass are independent of each other, so
// large pictures use a second thread: the rows go in chunks, the stop checks of a chunk's rows are
// asked first and in row order (a stop abandons the whole effect, so the result is the same),
// then the two threads share the chunk. Small pictures stay on one thread, where starting a
// thread per chunk would cost more than it saves.
bool WaterPaintPass(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int32_t w, int32_t h, int m,
                    const core::RunControl& run) {
  SlidingWindowMode mode(m);
  const int64_t work = static_cast<int64_t>(w) * h * m;
  if (std::thread::hardware_concurrency() < 2 || work < (int64_t{1} << 20)) {
    for (int32_t y = 0; y < h; ++y) {
      if (run.StopRequested()) return false;
      mode.Rows(src, dst, w, h, y, y + 1);
    }
    return true;
  }
  SlidingWindowMode helperMode(m);
  constexpr int32_t kChunk = 16;
  for (int32_t y0 = 0; y0 < h; y0 += kChunk) {
    const int32_t y1 = std::min(h, y0 + kChunk);
    for (int32_t y = y0; y < y1; ++y) {
      if (run.StopRequested()) return false;
    }
    const int32_t mid = y0 + (y1 - y0) / 2;
    std::thread helper;
    try {
      helper = std::thread([&] { helperMode.Rows(src, dst, w, h, y0, mid); });
    } catch (const std::system_error&) {
      helperMode.Rows(src, dst, w, h, y0, mid);  // no thread to be had: do it here
    }
    mode.Rows(src, dst, w, h, mid, y1);
    if (helper.joinable()) helper.join();
  }
  return true;
}

OpResult WaterPaint32(Bitmap& image, const core::RunControl& run) {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  const int m = WaterPaintWindow(w, h);
  if (m > kMaxWaterPaintWindow) {
    return OpResult::Failed("water painting window of " + std::to_string(m) + " pixels is larger than " +
                            std::to_string(kMaxWaterPaintWindow));
  }
  // The 8-bit copy on the 256-colour palette, nearest colour per pixel.
  const Palette& palette = Cube256Palette();
  const PaletteMapper& mapper = *PaletteMapper::ForFixed(PixelFormat::Bit8);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    mapper.MapPixels(image.ScanLine(y), 4, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                     static_cast<size_t>(w));
  }
  std::vector<uint8_t> painted(pixels.size());
  if (!WaterPaintPass(pixels, painted, w, h, m, run)) return OpResult::Stopped();
  // The backward pass: the forward pass on the picture turned by 180 degrees, and back.
  std::reverse(painted.begin(), painted.end());
  if (!WaterPaintPass(painted, pixels, w, h, m, run)) return OpResult::Stopped();
  std::reverse(pixels.begin(), pixels.end());
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = image.ScanLine(y);
    const uint8_t* in = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const PaletteEntry& e = palette[in[x]];
      p[0] = e.Blue;
      p[1] = e.Green;
      p[2] = e.Red;
    }
  }
  return OpResult::Done();
}

// The row and run scan shared by the outline and the de-noise: rows 1 .. height-2, a stop check
// before each, runs of equal colour from the left, pixel 0 always starting one. runStep(row y,
// start x, run colour, end k) does the effect's work on the run x .. k-1.
template <typename RunStep>
OpResult ScanRuns(Bitmap& image, const core::RunControl& run, RunStep runStep) {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  for (int32_t y = 1; y < h - 1; ++y) {
    if (run.StopRequested()) return OpResult::Stopped();
    uint8_t* row = image.ScanLine(y);
    uint32_t previous = ColorAt(row, 0) ^ 1u;  // differs from pixel 0, so pixel 0 starts a run
    int32_t x = 0;
    while (x < w) {
      const uint32_t c = ColorAt(row, x);
      if (c == previous) {
        ++x;
        continue;
      }
      if (x >= w - 1) break;
      int32_t k = x + 1;
      while (k < w && ColorAt(row, k) == c)
        ++k;
      runStep(y, x, c, k);
      previous = c;
      if (k >= w - 1) break;
      x = k;
    }
  }
  return OpResult::Done();
}

}  // namespace

int WaterPaintWindow(int32_t width, int32_t height) {
  return 2 * (std::max(width, height) / 400) + 2;
}

OpResult WaterPaintImage(Bitmap& image, const core::RunControl& run) {
  if (image.Empty()) return OpResult::Done();
  try {
    if (image.Format() == PixelFormat::Bit32) return WaterPaint32(image, run);
    Bitmap copy = Converted(image, PixelFormat::Bit32);
    OpResult result = WaterPaint32(copy, run);
    if (result.Ok()) DrawBitmap(image, copy, 0, 0);
    return result;
  } catch (const std::exception& e) {
    return OpResult::Failed(e.what());
  }
}

OpResult GetOutline(Bitmap& image, const core::RunControl& run) {
  if (image.Empty() || image.Format() != PixelFormat::Bit32) return OpResult::Done();
  OpResult painted = WaterPaintImage(image, run);
  if (!painted.Ok()) return painted;
  return ScanRuns(image, run, [&image](int32_t y, int32_t x, uint32_t c, int32_t k) {
    if (k - x < 3) return;
    const uint8_t* above = image.ScanLine(y - 1);
    const uint8_t* below = image.ScanLine(y + 1);
    uint8_t* row = image.ScanLine(y);
    for (int32_t j = x + 1; j <= k - 2; ++j) {
      const uint32_t up = ColorAt(above, j);
      if ((up == c || up == kMarkColor) && ColorAt(below, j) == c) SetColorAt(row, j, kMarkColor);
    }
  });
}

OpResult DeNoise(Bitmap& image, const core::RunControl& run) {
  if (image.Empty() || image.Format() != PixelFormat::Bit32) return OpResult::Done();
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  const auto paint = [&](int32_t px, int32_t py, uint32_t c) {
    if (px < w && py < h) SetColorAt(image.ScanLine(py), px, c);
  };
  const auto sameNeighbours = [&](int32_t px, int32_t py) {
    const uint32_t own = ColorAt(image.ScanLine(py), px);
    int count = 0;
    for (int32_t ny = std::max(py - 1, 0); ny <= std::min(py + 1, h - 1); ++ny) {
      const uint8_t* r = image.ScanLine(ny);
      for (int32_t nx = std::max(px - 1, 0); nx <= std::min(px + 1, w - 1); ++nx) {
        if ((nx != px || ny != py) && ColorAt(r, nx) == own) ++count;
      }
    }
    return count;
  };
  return ScanRuns(image, run, [&](int32_t y, int32_t x, uint32_t c, int32_t k) {
    int32_t e = k - 1;
    if (e == x) {
      paint(x + 1, y, c);
      e = x + 1;
    }
    for (int32_t j = x; j <= e; ++j) {
      if (sameNeighbours(j, y) < 2) {
        paint(j + 1, y, c);
        paint(j, y + 1, c);
        paint(j + 1, y + 1, c);
      }
    }
  });
}

OpResult Phosphorescent(Bitmap& image, const core::RunControl& run) {
  if (image.Empty() || image.Format() != PixelFormat::Bit32) return OpResult::Done();
  if (run.StopRequested()) return OpResult::Stopped();
  const int32_t w = image.Width();
  const double mean = MeanIntensity(image);
  // The ratio depends only on the lifted intensity I' (1..255), so it is computed once per value.
  std::array<double, 256> ratio{};
  for (int i = 1; i < 256; ++i)
    ratio[i] = mean / i;
  for (int32_t y = 0; y < image.Height(); ++y) {
    uint8_t* p = image.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const int b = std::max<int>(p[0], 1), g = std::max<int>(p[1], 1), r = std::max<int>(p[2], 1);
      const double q = ratio[(r + g + b) / 3];
      if (q > 1.0) {
        p[0] = static_cast<uint8_t>(std::clamp(core::RoundHalfEven(b * q), 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(core::RoundHalfEven(g * q), 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(core::RoundHalfEven(r * q), 0, 255));
        p[3] = 0;
      }
    }
  }
  return OpResult::Done();
}

}  // namespace quill::raster
