// The vectorize pipeline per image type on sample pictures at 0.25, 1, 4 and 16 megapixels, in
// "Accurate" mode (every pixel traced), and the image tracer alone. Counters: time per megapixel
// and the peak heap bytes per pixel of one run (the input picture itself not counted).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"
#include "raster/convert.h"
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"
#include "vectorize/trace.h"

// ---- Heap accounting: every allocation of the process goes through here. ----------------------

namespace {
// gLive counts the bytes currently handed out by the counted operators, without headers. gPeak
// holds the highest gLive seen since it was last stored. Each benchmark stores gLive into gPeak
// before its timed part, so gPeak minus that base is the peak growth of one run.
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};
// Each block starts with a size_t header this many bytes long, so CountedFree can learn the size.
// Using the max_align_t alignment keeps the returned pointer as aligned as malloc's own. Where
// that alignment is 16, new(100) mallocs 116 bytes and returns block + 16.
constexpr size_t kHeader = alignof(std::max_align_t);

// The requested size is written into the header, then added to gLive. A null from malloc becomes
// std::bad_alloc, because a replaced operator new must throw rather than return null.
void* CountedAlloc(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const int64_t live = gLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = gPeak.load();
  // On failure compare_exchange_weak reloads peak. The loop therefore ends once this thread has
  // stored its value or another thread has stored a value at least as high, so gPeak only grows.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHeader;
}
// Null is a no-op, as delete requires. Otherwise the pointer steps back kHeader bytes to read the
// size recorded at allocation.
void CountedFree(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  gLive.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)));
  std::free(block);
}
}  // namespace

void* operator new(size_t size) {
  return CountedAlloc(size);
}
void* operator new[](size_t size) {
  return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
// The sized forms ignore the size argument and trust the header, like the unsized ones.
void operator delete(void* p, size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  CountedFree(p);
}

namespace {

using namespace quill;

struct Sample {
  const char* file;
  uint8_t imageType;
};
// CAD: PCB artwork; Pen: a line drawing; Water and Photo: a colour photo.
constexpr Sample kSamples[] = {
    {"pcb_hellboard.png", 0}, {"clip_antenna.png", 1}, {"photo_cat.png", 2}, {"photo_cat.png", 3}};

// The sample stretched (nearest pixel) to about the given number of megapixels, 32 bits.
const raster::Bitmap& Picture(const char* file, double megapixels) {
  // The cache is keyed by file and megapixels, so each size is decoded and stretched once for all
  // benchmarks and repetitions. References stay valid because std::map nodes never move on insert.
  // Its allocations happen before any base is taken, so they stay out of the peak.
  static std::map<std::pair<std::string, double>, raster::Bitmap> cache;
  auto key = std::make_pair(std::string(file), megapixels);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  raster::Bitmap decoded;
  const auto path = std::string(QUILL_SOURCE_DIR) + "/samples/" + file;
  // Without its sample a benchmark cannot run, so a decode failure ends the process.
  if (!raster::DecodeImageFile(path, decoded).ok) {
    std::fprintf(stderr, "cannot decode %s\n", path.c_str());
    std::exit(1);
  }
  raster::ConvertFormat(decoded, core::PixelFormat::Bit32);
  // Both sides are scaled by the same factor, so the area lands near the target. For 1000 x 500 at
  // 4 MP, f = sqrt(8) ≈ 2.828, which gives 2828 x 1414 = 3,998,792 pixels.
  const double f = std::sqrt(megapixels * 1e6 / (static_cast<double>(decoded.Width()) * decoded.Height()));
  const auto w = static_cast<int32_t>(std::lround(decoded.Width() * f));
  const auto h = static_cast<int32_t>(std::lround(decoded.Height() * f));
  raster::Bitmap sized(w, h, core::PixelFormat::Bit32);
  raster::StretchDraw(sized, core::TRect{0, 0, w, h}, decoded,
                      core::TRect{0, 0, decoded.Width(), decoded.Height()});
  return cache.emplace(key, std::move(sized)).first->second;
}

void Report(benchmark::State& state, const raster::Bitmap& img, int64_t peakBytes, int32_t polygons) {
  const double mp = static_cast<double>(img.Width()) * img.Height() / 1e6;
  state.counters["megapixels"] = mp;
  // kIsIterationInvariantRate multiplies by iterations and divides by time, giving megapixels per
  // second. kInvert turns that into seconds per megapixel.
  state.counters["s_per_MP"] =
      benchmark::Counter(mp, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The peak is taken per pixel of the actual stretched size: a 48,000,000-byte peak at 4 MP is 12
  // bytes per pixel.
  state.counters["peak_B_per_px"] = static_cast<double>(peakBytes) / (mp * 1e6);
  state.counters["polygons"] = polygons;
}

// The whole pipeline as a quick-start button runs it, Accurate mode.
void BM_Pipeline(benchmark::State& state) {
  // range(0) indexes kSamples. range(1) is in hundredths of a megapixel, so 25 means 0.25.
  const Sample& sample = kSamples[state.range(0)];
  const double mp = static_cast<double>(state.range(1)) / 100.0;
  const raster::Bitmap& img = Picture(sample.file, mp);
  core::QuillSettings settings;
  core::NonInteractive interaction;
  core::NullProgress progress;
  raster::TRasEditor ras(settings, interaction);
  vectorize::TQuillEditor editor(settings, ras, interaction, progress);
  editor.Interactive = false;
  editor.SetImageType(static_cast<int>(sample.imageType));
  // ConvertMode is assigned after SetImageType, so this is the value in force when the runs start.
  settings.ConvertMode = core::TConvertMode::Accurate;
  int64_t peak = 0;
  int32_t polygons = 0;
  for (auto _ : state) {
    // The previous run's output is freed while timing is paused. The base is read afterwards, so
    // neither that free nor the old output touches the measurement.
    state.PauseTiming();
    core::ClearPolyGroup(editor.Root);
    editor.WorkImage.Clear();
    const int64_t base = gLive.load();
    gPeak.store(base);
    state.ResumeTiming();
    polygons = editor.VectorizeImage(img, editor.Root).Polygons;
    // The reported peak is the largest of any single iteration.
    peak = std::max(peak, gPeak.load() - base);
  }
  state.SetLabel(std::string(sample.file) + " type " + std::to_string(sample.imageType));
  Report(state, img, peak, polygons);
}
// ArgsProduct gives 4 samples x 4 sizes = 16 cases. Time is wall clock, while the CPU counter
// covers all threads of the process.
BENCHMARK(BM_Pipeline)
    ->ArgsProduct({{0, 1, 2, 3}, {25, 100, 400, 1600}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The image tracer alone on the CAD sample's prepared 8-bit image.
void BM_TraceAllRegions(benchmark::State& state) {
  const raster::Bitmap& img = Picture(kSamples[0].file, static_cast<double>(state.range(0)) / 100.0);
  // The 8-bit conversion is done once. Each iteration copies it, so every run starts from the same
  // input even if the tracer changes work.
  raster::Bitmap prepared = raster::Converted(img, core::PixelFormat::Bit8);
  core::NonInteractive interaction;
  core::TR2VPolyGroup root;
  int32_t polygons = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made while paused and before the base is read, so its bytes are not part of the
    // peak.
    raster::Bitmap work = prepared;
    core::ClearPolyGroup(root);
    const int64_t base = gLive.load();
    gPeak.store(base);
    state.ResumeTiming();
    polygons = vectorize::TraceAllRegions(work, root, false);
    peak = std::max(peak, gPeak.load() - base);
  }
  Report(state, img, peak, polygons);
}
// Only the 1 MP and 16 MP sizes are traced.
BENCHMARK(BM_TraceAllRegions)->Arg(100)->Arg(1600)->Unit(benchmark::kMillisecond);

}  // namespace
