// Raster operation kernels: every raster action, every filter, the water painting at growing
// widths (its window grows with the image) and the thumbnail averaging. The counter "s/MP"
// is seconds per megapixel of the image worked on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/interaction.h"
#include "core/settings.h"
#include "raster/effects.h"
#include "raster/filters.h"
#include "raster/raster_actions.h"
#include "raster/thumbnails.h"

namespace {

using quill::raster::Bitmap;
using quill::raster::PixelFormat;

// A photo-like picture: smooth gradients with some noise, so region effects see both patches
// and detail.
Bitmap Picture(int32_t w, int32_t h) {
  Bitmap image(w, h, PixelFormat::Bit32);
  std::mt19937 random(42);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = image.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      const int b = static_cast<int>(128 + 100 * std::sin(6 * fx + 2 * fy)) + noise(random);
      const int g = static_cast<int>(128 + 90 * std::cos(5 * fy - 3 * fx)) + noise(random);
      const int r = static_cast<int>(128 + 110 * std::sin(4 * fx * fy + 1)) + noise(random);
      p[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
    }
  }
  return image;
}

void PerMegapixel(benchmark::State& state, const Bitmap& image) {
  const double mp = static_cast<double>(image.Width()) * image.Height() / 1e6;
  state.counters["s/MP"] =
      benchmark::Counter(mp, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RasterAction(benchmark::State& state) {
  const int action = static_cast<int>(state.range(0));
  const Bitmap source = Picture(1000, 1000);
  quill::core::QuillSettings settings;
  settings.Level = 10;
  settings.blAutoThreshHold = true;
  Bitmap image;
  for (auto _ : state) {
    state.PauseTiming();
    image = source;
    state.ResumeTiming();
    benchmark::DoNotOptimize(quill::raster::RunRasterAction(image, action, settings, {}));
  }
  PerMegapixel(state, source);
}
BENCHMARK(BM_RasterAction)->DenseRange(1, 23)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state) {
  const int filter = static_cast<int>(state.range(0));
  Bitmap image = Picture(1000, 1000);
  for (auto _ : state)
    benchmark::DoNotOptimize(quill::raster::ApplyFilterTo(image, filter));
  PerMegapixel(state, image);
}
BENCHMARK(BM_Filter)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// The window depends on the longer side, so a strip of the full width has the window of the
// full picture (6, 12 and 22 pixels) at a fraction of the run time.
void BM_WaterPaint(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const Bitmap source = Picture(width, 200);
  Bitmap image;
  for (auto _ : state) {
    state.PauseTiming();
    image = source;
    state.ResumeTiming();
    benchmark::DoNotOptimize(quill::raster::WaterPaintImage(image, {}));
  }
  state.counters["window"] = quill::raster::WaterPaintWindow(width, 200);
  PerMegapixel(state, source);
}
BENCHMARK(BM_WaterPaint)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakeThumbnail(benchmark::State& state) {
  Bitmap source = Picture(4000, 3000);
  quill::core::NonInteractive interaction;
  Bitmap destination(400, 300, PixelFormat::Bit24);
  quill::raster::MakeThumbnail(source, destination, interaction);  // source is 24-bit from here on
  for (auto _ : state)
    benchmark::DoNotOptimize(quill::raster::MakeThumbnail(source, destination, interaction));
  PerMegapixel(state, source);
}
BENCHMARK(BM_MakeThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace
