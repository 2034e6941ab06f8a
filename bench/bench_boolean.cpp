// The polygon booleaner on large outlines: the crossing search over every pair of edges, and the
// whole operation (crossings, traces, normalisation) on two outlines of 5,000 vertices each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "boolean/polygon_booleaner.h"

namespace {

using quill::boolean::TPolygonBooleaner;
using quill::core::TR2VPolygonRec;

// A star-shaped outline of n vertices around (cx, cy): radii between rMin and rMax. A wide radius
// range makes a jagged outline that crosses another one many times.
TR2VPolygonRec Star(uint32_t seed, int32_t cx, int32_t cy, int n, double rMin, double rMax) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(rMin, rMax);
  TR2VPolygonRec p;
  for (int k = 0; k < n; ++k) {
    const double angle = k * 2 * std::numbers::pi / n;
    const double r = radius(rng);
    p.PolyPts.push_back({cx + static_cast<int32_t>(std::lround(r * std::cos(angle))),
                         cy + static_cast<int32_t>(std::lround(r * std::sin(angle)))});
  }
  return p;
}

// range(0): vertices per outline; range(1): 0 for smooth outlines (few crossings), 1 for jagged
// ones (thousands of crossings).
void Outlines(const benchmark::State& state, TR2VPolygonRec& a, TR2VPolygonRec& b) {
  const int n = static_cast<int>(state.range(0));
  const bool jagged = state.range(1) != 0;
  a = Star(1, 0, 0, n, jagged ? 200000 : 290000, 300000);
  b = Star(2, 150000, 40000, n, jagged ? 200000 : 290000, 300000);
}

void BM_FindCrossings(benchmark::State& state) {
  TR2VPolygonRec a, b;
  Outlines(state, a, b);
  TPolygonBooleaner booleaner;
  size_t crossings = 0;
  for (auto _ : state) {
    TR2VPolygonRec ca = a, cb = b;
    booleaner.FindCrossings(ca, cb);
    crossings = booleaner.Crossings.size();
    benchmark::DoNotOptimize(booleaner.NodesA.data());
  }
  state.counters["crossings"] = static_cast<double>(crossings);
}
BENCHMARK(BM_FindCrossings)->Args({1000, 0})->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMillisecond);

void BM_CombinePolygons(benchmark::State& state) {
  TR2VPolygonRec a, b;
  Outlines(state, a, b);
  TPolygonBooleaner booleaner;
  bool ok = false;
  for (auto _ : state) {
    ok = booleaner.CombinePolygons(a, b, quill::boolean::kBoolAnd | quill::boolean::kBoolNot);
    benchmark::DoNotOptimize(booleaner.Results.Groups.data());
  }
  state.counters["ok"] = ok ? 1 : 0;
  state.counters["results"] =
      static_cast<double>(booleaner.Results[0].Children.size() + booleaner.Results[1].Children.size() +
                          booleaner.Results[2].Children.size() + booleaner.Results[3].Children.size());
}
BENCHMARK(BM_CombinePolygons)
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
