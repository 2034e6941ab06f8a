// Refit and layering kernels on real and made-up inputs, each fast path next to the plain scan it
// replaces. Every fast result is checked against the plain one before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "../tests/vectorize/refit_layering_reference.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"
#include "raster/convert.h"
#include "vectorize/layering.h"
#include "vectorize/refit.h"
#include "vectorize/trace.h"

namespace {

using namespace quill;
using core::TR2VPolyGroup;
using core::TRVPointArray;

core::QuillSettings Settings() {
  core::QuillSettings s;
  s.ProfileMode = core::TProfileMode::Inline;
  s.VecTolerance = 2;
  s.DegTolerance = 5;
  s.VectorResolution = 10;
  return s;
}

// An outline of n vertices on a wavy ring, with `repeats` vertices copied onto earlier ones
// (one-pixel necks).
TRVPointArray RingOutline(int n, int repeats) {
  TRVPointArray pts(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double a = 6.283185307179586 * k / n;
    const double r = n / 6.0 + 30.0 * std::sin(a * 40);
    pts[static_cast<size_t>(k)] = {static_cast<int32_t>(r * std::cos(a)),
                                   static_cast<int32_t>(r * std::sin(a))};
  }
  std::mt19937 rng(3);
  for (int k = 0; k < repeats; ++k) {
    const size_t from = rng() % static_cast<size_t>(n);
    const size_t to = rng() % static_cast<size_t>(n);
    pts[std::max(from, to)] = pts[std::min(from, to)];
  }
  return pts;
}

void BM_SeparateFast(benchmark::State& state) {
  const TRVPointArray input = RingOutline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    TRVPointArray pts = input;
    vectorize::SeparateCoincidentVertices(pts);
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SeparateFast)->Args({10000, 0})->Args({10000, 100})->Args({300000, 0})->Args({300000, 3000});

void BM_SeparateScan(benchmark::State& state) {
  const TRVPointArray input = RingOutline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  {
    TRVPointArray a = input;
    TRVPointArray b = input;
    vectorize::SeparateCoincidentVertices(a);
    vectorize::reference::SeparateByScan(b);
    if (a != b) state.SkipWithError("fast separation differs from the scan");
  }
  for (auto _ : state) {
    TRVPointArray pts = input;
    vectorize::reference::SeparateByScan(pts);
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SeparateScan)->Args({10000, 0})->Args({10000, 100})->Unit(benchmark::kMillisecond);

// A long chain: the boundary of a blob with a ragged edge, one node per pixel step.
core::TRVPointChain LongChain(int n) {
  core::TRVPointChain chain;
  std::mt19937 rng(9);
  int x = 0, y = 0;
  static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  int dir = 0;
  for (int k = 0; k < n; ++k) {
    chain.push_back({x, y});
    const int turn = static_cast<int>(rng() % 5);  // mostly straight on, sometimes one turn
    if (turn == 0) dir = (dir + 1) % 8;
    if (turn == 1) dir = (dir + 7) % 8;
    if (k % 997 == 0) dir = (dir + 2) % 8;
    x += dx[dir];
    y += dy[dir];
  }
  return chain;
}

void BM_RefitPolyline(benchmark::State& state) {
  const auto chain = LongChain(static_cast<int>(state.range(0)));
  const auto s = Settings();
  TRVPointArray pts;
  for (auto _ : state) {
    vectorize::RefitPolyline(chain, pts, s);
    benchmark::DoNotOptimize(pts.data());
  }
  state.counters["vertices"] = static_cast<double>(pts.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefitPolyline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// --- Layering on traced pictures ---------------------------------------------------------------

// A picture traced into a flat list of refitted groups (pixel units), cached per name.
struct Picture {
  std::unique_ptr<TR2VPolyGroup> root;
  std::string error;
};

Picture TracePicture(raster::Bitmap image) {
  Picture p;
  p.root = std::make_unique<TR2VPolyGroup>();
  const core::RunControl none;
  vectorize::TraceAllRegions(image, *p.root, false, none);
  vectorize::RefitAllPolylines(*p.root, Settings());
  return p;
}

// Random discs of a few grey levels: many small regions, some inside others.
raster::Bitmap Blobs(int size) {
  raster::Bitmap image(size, size, core::PixelFormat::Bit8);
  std::mt19937 rng(1);
  for (int y = 0; y < size; ++y)
    std::fill_n(image.ScanLine(y), size, uint8_t{10});
  for (int blob = 0; blob < size * size / 40; ++blob) {
    const int cx = static_cast<int>(rng() % static_cast<unsigned>(size));
    const int cy = static_cast<int>(rng() % static_cast<unsigned>(size));
    const int r = 1 + static_cast<int>(rng() % 12u);
    const auto v = static_cast<uint8_t>(20 + rng() % 6);
    for (int y = std::max(0, cy - r); y < std::min(size, cy + r + 1); ++y) {
      for (int x = std::max(0, cx - r); x < std::min(size, cx + r + 1); ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) image.ScanLine(y)[x] = v;
      }
    }
  }
  return image;
}

// Concentric square rings: every ring holds all the smaller ones (the deepest nesting).
raster::Bitmap Rings(int size) {
  raster::Bitmap image(size, size, core::PixelFormat::Bit8);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int d = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
      image.ScanLine(y)[x] = static_cast<uint8_t>(10 + (d / 2) % 2);
    }
  }
  return image;
}

// A sample photo mapped to the 256-colour palette, as the pipeline's 8-bit working image.
Picture SamplePhoto(const std::string& name) {
  raster::Bitmap image;
  const auto path = std::filesystem::path(QUILL_SOURCE_DIR).parent_path() / "shared" / "images" / name;
  std::filesystem::path use = path;
  if (!std::filesystem::exists(use)) use = std::filesystem::path(QUILL_SOURCE_DIR) / "samples" / name;
  const auto result = raster::DecodeImageFile(use, image);
  (void)result;
  if (image.Empty()) return {nullptr, "cannot read " + use.string()};
  raster::ConvertFormat(image, core::PixelFormat::Bit8);
  return TracePicture(std::move(image));
}

const Picture& GetPicture(int which) {
  static std::map<int, Picture> cache;
  auto it = cache.find(which);
  if (it != cache.end()) return it->second;
  Picture p;
  switch (which) {
    case 0:
      p = TracePicture(Blobs(1000));
      break;
    case 1:
      p = TracePicture(Rings(1200));
      break;
    case 2:
      p = SamplePhoto("photo_cat.png");
      break;
    case 3:
      p = SamplePhoto("pcb_hellboard.png");
      break;
    default:
      p = TracePicture(Blobs(2000));
      break;
  }
  return cache.emplace(which, std::move(p)).first->second;
}

std::unique_ptr<TR2VPolyGroup> Copy(const TR2VPolyGroup& flat, bool byArea) {
  auto copy = core::ClonePolyGroup(flat);
  if (byArea) vectorize::SortByAreaDescending(copy->Children);
  return copy;
}

std::string Shape(const TR2VPolyGroup& g) {
  std::string s(1, '(');
  s += std::to_string(g.Polygon.StartX);
  s += ',';
  s += std::to_string(g.Polygon.StartY);
  for (const auto& c : g.Children) {
    if (c) s += Shape(*c);
  }
  return s + ")";
}

// range(0): picture (0 blobs 1000 x 1000, 1 rings, 2 photo, 3 board, 4 blobs 2000 x 2000); range(1): 1 sorted
// by area (as ReLayer does), 0 in tracing order (as the vectorize pipeline does).
template <bool Fast>
void BM_Layer(benchmark::State& state) {
  const Picture& picture = GetPicture(static_cast<int>(state.range(0)));
  if (!picture.root) {
    state.SkipWithError(picture.error.c_str());
    return;
  }
  const bool byArea = state.range(1) != 0;
  if (!Fast) {
    auto a = Copy(*picture.root, byArea);
    auto b = Copy(*picture.root, byArea);
    const core::RunControl none;
    vectorize::LayerPolyGroups(*a, none);
    vectorize::reference::LayerByPairwiseScan(*b, none);
    if (Shape(*a) != Shape(*b)) {
      state.SkipWithError("fast layering differs from the pairwise scan");
      return;
    }
    state.counters["layers"] = vectorize::NumberLayers(*a, 0);
  }
  const core::RunControl none;
  for (auto _ : state) {
    state.PauseTiming();
    auto work = Copy(*picture.root, byArea);
    state.ResumeTiming();
    if (Fast) {
      vectorize::LayerPolyGroups(*work, none);
    } else {
      vectorize::reference::LayerByPairwiseScan(*work, none);
    }
    state.PauseTiming();
    work.reset();
    state.ResumeTiming();
  }
  state.counters["groups"] = static_cast<double>(picture.root->Children.size());
}
void BM_LayerFast(benchmark::State& state) {
  BM_Layer<true>(state);
}
void BM_LayerPairwise(benchmark::State& state) {
  BM_Layer<false>(state);
}
BENCHMARK(BM_LayerFast)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerPairwise)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The whole re-layering of a traced picture: unlayer, sort, refit, nest, rescale.
void BM_ReLayer(benchmark::State& state) {
  const Picture& picture = GetPicture(static_cast<int>(state.range(0)));
  if (!picture.root) {
    state.SkipWithError(picture.error.c_str());
    return;
  }
  const core::RunControl none;
  for (auto _ : state) {
    state.PauseTiming();
    auto work = Copy(*picture.root, false);
    state.ResumeTiming();
    vectorize::ReLayer(*work, true, Settings(), none);
    state.PauseTiming();
    work.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReLayer)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The Bezier outlines of a traced picture, fitted along its fresh polylines as the pipeline does
// (corners found, every curve checked against its chain).
void BM_BeziersAlongPolylines(benchmark::State& state) {
  const Picture& picture = GetPicture(static_cast<int>(state.range(0)));
  if (!picture.root) {
    state.SkipWithError(picture.error.c_str());
    return;
  }
  auto work = Copy(*picture.root, false);
  size_t points = 0;
  for (auto _ : state) {
    vectorize::RefitAllBeziersAlongPolylines(*work, Settings());
    points = 0;
    for (const auto& c : work->Children)
      points += c ? c->Polygon.BezierPts.size() : 0;
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_BeziersAlongPolylines)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
