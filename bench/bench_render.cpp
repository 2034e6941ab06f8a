// Painting vectorization results with the view painter on the software canvas, one core.
//
// Trees: the cat photo enlarged smoothly to about 4 megapixels (2456 x 1632) and vectorized as a
// "Photo" in Accurate mode, painted onto a picture of the same size; and a synthetic tree of
// 12288 polygons (a 64 x 64 grid of 16-point outlines, each holding a child that holds a
// grandchild) on 2048 x 2048. Every iteration is a full view repaint: clear to white, then
// DrawPolyGroup. Items per second are polygons per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"
#include "raster/convert.h"
#include "raster/ras_editor.h"
#include "render/bitmap_canvas.h"
#include "render/view_painter.h"
#include "vectorize/quill_editor.h"

namespace {

using quill::raster::Bitmap;
using quill::raster::PixelFormat;

// A vectorized tree together with the picture size it is painted on. A width of 0 means the photo
// could not be decoded, and PaintScene skips such a scene. screenPerVector scales vector units to
// pixels, and polygons is the item count per repaint.
struct Scene {
  quill::core::TR2VPolyGroup root;
  int32_t width = 0;
  int32_t height = 0;
  double screenPerVector = 1.0;
  int32_t polygons = 0;
};

// Bilinear enlargement, so the photo keeps smooth gradients (and a realistic region count)
// rather than the blocks a nearest-pixel stretch would give.
Bitmap Enlarge(const Bitmap& src, int32_t width, int32_t height) {
  Bitmap dst(width, height, PixelFormat::Bit32);
  for (int32_t y = 0; y < height; ++y) {
    // Maps pixel centres back onto the source. For example, doubling 100 rows to 200 gives y=0 →
    // 0.5*100/200-0.5 = -0.25, which is clamped to 0. It also gives y=199 → 99.25, so y0=99, and
    // y1 is clamped to 99 so the last row repeats instead of reading past the end.
    const double sy = std::max(0.0, (y + 0.5) * src.Height() / height - 0.5);
    const int32_t y0 = std::min(static_cast<int32_t>(sy), src.Height() - 1);
    const int32_t y1 = std::min(y0 + 1, src.Height() - 1);
    const double fy = sy - y0;
    uint8_t* row = dst.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      const double sx = std::max(0.0, (x + 0.5) * src.Width() / width - 0.5);
      const int32_t x0 = std::min(static_cast<int32_t>(sx), src.Width() - 1);
      const int32_t x1 = std::min(x0 + 1, src.Width() - 1);
      const double fx = sx - x0;
      // Only bytes 0 to 2 of each pixel are interpolated; the fourth byte is never written here.
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int32_t px, int32_t py) { return src.ScanLine(py)[4 * px + c]; };
        const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        row[4 * x + c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return dst;
}

// Decoded, enlarged and vectorized once, on first use, and kept for the rest of the run. The early
// return leaves width at 0, which PaintScene reports as a skip.
const Scene& PhotoScene() {
  static const std::unique_ptr<Scene> scene = [] {
    auto s = std::make_unique<Scene>();
    Bitmap photo;
    const auto file = std::filesystem::path(QUILL_SOURCE_DIR) / ".." / "shared" / "images" / "photo_cat.png";
    if (!quill::raster::DecodeImageFile(file, photo).ok || photo.Empty()) return s;
    quill::raster::ConvertFormat(photo, PixelFormat::Bit32);
    static const Bitmap big = Enlarge(photo, 2456, 1632);
    static quill::core::QuillSettings settings;
    quill::core::NonInteractive interaction;
    quill::core::NullProgress progress;
    quill::raster::TRasEditor ras(settings, interaction);
    quill::vectorize::TQuillEditor editor(settings, ras, interaction, progress);
    editor.Interactive = false;
    editor.PostProgress = false;
    editor.SetImageType(3);  // Photo
    settings.ConvertMode = quill::core::TConvertMode::Accurate;
    editor.VectorizeImage(big, s->root);
    s->width = big.Width();
    s->height = big.Height();
    // Vector coordinates hold VectorResolution units per pixel, so the painter scales by the
    // inverse: a resolution of 10 gives 0.1, the same scale the synthetic scene uses.
    s->screenPerVector = 1.0 / settings.VectorResolution;
    s->polygons = quill::core::GetPolyGroupStats(&s->root).Polygons;
    return s;
  }();
  return *scene;
}

const Scene& SyntheticScene() {
  static const std::unique_ptr<Scene> scene = [] {
    auto s = std::make_unique<Scene>();
    s->width = 2048;
    s->height = 2048;
    s->screenPerVector = 0.1;
    // Builds a 16-point star whose points alternate between the full radius and 0.7 of it, pi/8
    // apart. For radius 158, the points lie at 158 and at about 110.6 units from the centre.
    const auto outline = [](int32_t cx, int32_t cy, int32_t radius, int32_t color) {
      auto group = quill::core::NewPolyGroup(cx, cy, color);
      for (int k = 0; k < 16; ++k) {
        const double angle = k * 3.14159265358979 / 8;
        const double r = (k % 2 == 0 ? 1.0 : 0.7) * radius;
        group->Polygon.PolyPts.push_back({static_cast<int32_t>(std::lround(cx + r * std::cos(angle))),
                                          static_cast<int32_t>(std::lround(cy + r * std::sin(angle)))});
      }
      return group;
    };
    for (int gy = 0; gy < 64; ++gy) {
      for (int gx = 0; gx < 64; ++gx) {
        // Cells are 320 units apart and centred at 160, so 64 cells span 20480 units, which is
        // 2048 pixels at 0.1. A radius of 158 leaves a 4-unit gap between neighbouring stars.
        const int32_t cx = gx * 320 + 160, cy = gy * 320 + 160;
        // Puts gx*4 in the low byte and gy*4 in the next byte; the shift binds tighter than |, and
        // 63*4=252 still fits in a byte.
        auto cell = outline(cx, cy, 158, (gx * 4) | (gy * 4) << 8);
        cell->Layer = 1;
        auto child = outline(cx, cy, 100, 0x00FF00);
        child->Layer = 2;
        auto grandchild = outline(cx, cy, 50, 0xFF00FF);
        grandchild->Layer = 3;
        child->Children.push_back(std::move(grandchild));
        cell->Children.push_back(std::move(child));
        s->root.Children.push_back(std::move(cell));
      }
    }
    // Each of the 4096 cells holds one child and one grandchild, so the tree has 12288 polygons.
    s->polygons = 64 * 64 * 3;
    return s;
  }();
  return *scene;
}

void PaintScene(benchmark::State& state, const Scene& scene, int mode, bool segments) {
  if (scene.width == 0) {
    state.SkipWithError("the sample photo could not be read or vectorized");
    return;
  }
  quill::core::QuillSettings settings;
  // Gives the first ten layer colours distinct multiples of 0x102030. The largest, i=9, gives
  // 0xA141E0, so no channel carries into the next.
  for (int i = 0; i < 10; ++i)
    settings.LayerColors[static_cast<size_t>(i)] = 0x102030 * (i + 1);
  // The benchmark argument is cast directly to the display mode; the registered runs use modes 0,
  // 1, 2 and 5.
  settings.gDispMode = static_cast<quill::core::TDisplayMode>(mode);
  quill::render::ViewDisplayState flags;
  flags.ShowLineSegment = segments;
  quill::render::ViewPainter painter(settings, flags);
  painter.ScreenPerVector = scene.screenPerVector;
  Bitmap picture(scene.width, scene.height, PixelFormat::Bit32);
  quill::render::BitmapCanvas canvas(picture);
  for (auto _ : state) {
    // Reset before every repaint, so each iteration starts from the same numbering state.
    flags.PolygonSeqCounter = 0;
    canvas.SetPenColor(quill::render::kWhite);
    canvas.SetBrushColor(quill::render::kWhite);
    canvas.SetBrushStyle(quill::render::BrushStyle::Solid);
    // Clears the whole picture, so every iteration is a full view repaint and not a paint over the
    // previous one.
    canvas.FillRect({0, 0, scene.width, scene.height});
    painter.DrawPolyGroup(canvas, &scene.root);
    benchmark::DoNotOptimize(picture.Data());
  }
  state.counters["polygons"] = scene.polygons;
  state.SetItemsProcessed(state.iterations() * scene.polygons);
}

void BM_PaintPhoto4MP(benchmark::State& state) {
  // range(1) turns on line segments; in the runs below, only mode 2 is measured with segments
  // shown.
  PaintScene(state, PhotoScene(), static_cast<int>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_PaintPhoto4MP)
    ->ArgNames({"mode", "segments"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({5, 0})
    ->Unit(benchmark::kMillisecond);

void BM_PaintSyntheticTree4MP(benchmark::State& state) {
  PaintScene(state, SyntheticScene(), static_cast<int>(state.range(0)), state.range(1) != 0);
}
// The synthetic tree is painted only in mode 0 without segments and in mode 2 with them.
BENCHMARK(BM_PaintSyntheticTree4MP)
    ->ArgNames({"mode", "segments"})
    ->Args({0, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
