// Nearest-colour mapping of 32-bit pictures onto the 256-colour palette, one core.
//
// Pictures: the cat photo tiled to 4096 x 2048 (natural colour statistics, no repeated pixels
// added by scaling), a synthetic 4096 x 2048 picture of gradients with noise on top (nearly
// every pixel differs from its neighbour), and plain noise (the worst case for any table).
// Items per second are pixels per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"
#include "raster/convert.h"
#include "raster/palette.h"

namespace {

using quill::raster::Bitmap;
using quill::raster::PixelFormat;

constexpr int32_t kWidth = 4096;
constexpr int32_t kHeight = 2048;

Bitmap TiledPhoto() {
  Bitmap photo;
  const std::filesystem::path file =
      std::filesystem::path(QUILL_SOURCE_DIR) / ".." / "shared" / "images" / "photo_cat.png";
  if (!quill::raster::DecodeImageFile(file, photo).ok || photo.Empty()) return {};
  quill::raster::ConvertFormat(photo, PixelFormat::Bit32);
  Bitmap big(kWidth, kHeight, PixelFormat::Bit32);
  for (int32_t y = 0; y < kHeight; y += photo.Height()) {
    for (int32_t x = 0; x < kWidth; x += photo.Width())
      quill::raster::DrawBitmap(big, photo, x, y);
  }
  return big;
}

Bitmap GradientsWithNoise() {
  Bitmap b(kWidth, kHeight, PixelFormat::Bit32);
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> noise(-12, 12);
  const auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int32_t x = 0; x < kWidth; ++x) {
      row[4 * x] = clamp(x * 255 / kWidth + noise(rng));
      row[4 * x + 1] = clamp(y * 255 / kHeight + noise(rng));
      row[4 * x + 2] = clamp(((x + y) * 255) / (kWidth + kHeight) + noise(rng));
    }
  }
  return b;
}

Bitmap Noise() {
  Bitmap b(kWidth, kHeight, PixelFormat::Bit32);
  std::mt19937 rng(2);
  for (size_t i = 0; i < b.DataSize(); i += 4) {
    const uint32_t v = rng();
    b.Data()[i] = static_cast<uint8_t>(v);
    b.Data()[i + 1] = static_cast<uint8_t>(v >> 8);
    b.Data()[i + 2] = static_cast<uint8_t>(v >> 16);
  }
  return b;
}

const Bitmap& Picture(int which) {
  static const Bitmap photo = TiledPhoto();
  static const Bitmap gradients = GradientsWithNoise();
  static const Bitmap noise = Noise();
  return which == 0 ? photo : (which == 1 ? gradients : noise);
}

const char* PictureName(int which) {
  return which == 0 ? "photo" : (which == 1 ? "gradients+noise" : "noise");
}

// The mapping kernel alone: row by row into an index row.
void BM_MapPixelsCube256(benchmark::State& state) {
  const Bitmap& picture = Picture(static_cast<int>(state.range(0)));
  if (picture.Empty()) {
    state.SkipWithError("picture not available");
    return;
  }
  state.SetLabel(PictureName(static_cast<int>(state.range(0))));
  const auto& mapper = *quill::raster::PaletteMapper::ForFixed(PixelFormat::Bit8);
  std::vector<uint8_t> indices(static_cast<size_t>(picture.Width()));
  for (auto _ : state) {
    for (int32_t y = 0; y < picture.Height(); ++y) {
      mapper.MapPixels(picture.ScanLine(y), 4, indices.data(), indices.size());
      benchmark::DoNotOptimize(indices.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picture.Width()) * picture.Height());
}
BENCHMARK(BM_MapPixelsCube256)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The whole conversion of a 32-bit picture to an 8-bit one, allocation included.
void BM_ConvertTo8Bit(benchmark::State& state) {
  const Bitmap& picture = Picture(static_cast<int>(state.range(0)));
  if (picture.Empty()) {
    state.SkipWithError("picture not available");
    return;
  }
  state.SetLabel(PictureName(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    Bitmap converted = quill::raster::Converted(picture, PixelFormat::Bit8);
    benchmark::DoNotOptimize(converted.Data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picture.Width()) * picture.Height());
}
BENCHMARK(BM_ConvertTo8Bit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Building a mapper for a palette of 256 arbitrary colours.
void BM_BuildMapper(benchmark::State& state) {
  quill::raster::Palette palette(256);
  std::mt19937 rng(3);
  for (auto& e : palette) {
    const uint32_t v = rng();
    e = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
  }
  for (auto _ : state) {
    quill::raster::PaletteMapper mapper(palette);
    benchmark::DoNotOptimize(&mapper);
  }
}
BENCHMARK(BM_BuildMapper)->Unit(benchmark::kMillisecond);

}  // namespace
