// How the vectorize pipeline ends when it is stopped, runs out of memory or meets a tree deeper
// than the stack: every way out leaves a valid tree (empty where the run did not finish) and a
// status with its reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <thread>

#include "raster/convert.h"
#include "scripted_run.h"
#include "vector_editor_fixture.h"
#include "vectorize/layering.h"
#include "vectorize/quill_editor.h"
#include "vectorize/refit.h"
#include "vectorize/trace.h"

// Allocation failure on demand: while a budget is armed on a thread, the allocation that exceeds
// it throws std::bad_alloc once, as a large request on a machine that has run out of memory would;
// later small requests succeed again. Unarmed, every allocation behaves as usual.
namespace {
thread_local long allocationBudget = -1;

void* Allocate(std::size_t size) {
  if (allocationBudget == 0) {
    allocationBudget = -1;
    throw std::bad_alloc();
  }
  if (allocationBudget > 0) --allocationBudget;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
// The library's temporary buffers (std::stable_sort) come from the nothrow forms: they take the
// same road, so every allocation and release of the test binary meets in malloc and free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quill::vectorize {
namespace {

using testing::kBlack;
using testing::kWhite;
using testing::Picture;
using testing::VectorEditorTest;

// Arms the allocation budget for the lifetime of the scope.
class AllocationBudget {
 public:
  explicit AllocationBudget(long allocations) { allocationBudget = allocations; }
  ~AllocationBudget() { allocationBudget = -1; }
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;
};

// Many small regions, nested in a frame, so that tracing, refitting and layering all take a while.
raster::Bitmap Busy(int32_t w, int32_t h) {
  raster::Bitmap bmp = Picture(w, h, kWhite, {{2, 2, w - 3, h - 3, kBlack}, {4, 4, w - 5, h - 5, kWhite}});
  std::mt19937 rng(11);
  for (int i = 0; i < 60; ++i) {
    const int32_t x = 6 + static_cast<int32_t>(rng() % static_cast<uint32_t>(w - 16));
    const int32_t y = 6 + static_cast<int32_t>(rng() % static_cast<uint32_t>(h - 16));
    for (int32_t yy = y; yy < y + 4; ++yy) {
      for (int32_t xx = x; xx < x + 4; ++xx)
        bmp.SetPixelColor(xx, yy, kBlack);
    }
  }
  return bmp;
}

TEST(TraceAllRegions, RunningOutOfMemoryFailsWithItsReasonAndLeavesNothing) {
  const raster::Bitmap picture = Busy(80, 60);
  int failures = 0;
  for (long budget : {0L, 1L, 5L, 20L, 60L}) {
    raster::Bitmap image(80, 60, core::PixelFormat::Bit8);
    raster::DrawBitmap(image, picture, 0, 0);
    core::TR2VPolyGroup root;
    core::RunResult outcome;
    int32_t count = -1;
    {
      AllocationBudget limit(budget);
      count = TraceAllRegions(image, root, false, {}, &outcome);
    }
    if (outcome.Ok()) continue;  // the budget was enough for the whole trace
    ++failures;
    EXPECT_EQ(outcome.status, core::RunStatus::Failed) << budget;
    EXPECT_EQ(outcome.reason, "not enough memory to trace a 80 x 60 image") << budget;
    EXPECT_EQ(count, 0) << budget;
    EXPECT_TRUE(root.Children.empty()) << budget;
  }
  EXPECT_GE(failures, 3);
}

TEST_F(VectorEditorTest, RunningOutOfMemoryAnywhereFailsTheRunAndEmptiesTheTree) {
  ras.WorkBitmap() = Busy(90, 70);
  editor.SetImageType(0);
  int failures = 0;
  for (long budget = 0; budget < 4000; budget = budget * 2 + 7) {
    editor.Root.Children.push_back(core::NewPolyGroup(1, 1, 1));  // an earlier result
    VectorizeResult result;
    {
      AllocationBudget limit(budget);
      result = editor.Vectorize();
    }
    if (result.Ok()) continue;
    ++failures;
    EXPECT_EQ(result.Status, VectorizeStatus::Failed) << budget;
    // Wherever it happened, the reason says so and names the picture's size.
    EXPECT_THAT(result.Error, ::testing::StartsWith("not enough memory to")) << budget;
    EXPECT_THAT(result.Error, ::testing::EndsWith("a 90 x 70 image")) << budget;
    EXPECT_TRUE(editor.Root.Children.empty()) << budget;
    EXPECT_FALSE(editor.IsBusy());
    EXPECT_EQ(interaction.busyDepth, 0);
  }
  EXPECT_GE(failures, 5);
  // With memory to spare the same editor runs to the end.
  ASSERT_TRUE(editor.Vectorize().Ok());
  EXPECT_FALSE(editor.Root.Children.empty());
}

// A stop at any stopping point of the whole pipeline - the preparation, the seed scan, the
// tracing, both refits and the layering - ends the run as Stopped with an empty tree.
TEST_F(VectorEditorTest, AStopAtAnyPointEndsTheRunWithAnEmptyTree) {
  ras.WorkBitmap() = Busy(90, 70);
  editor.SetImageType(0);
  core::ScriptedStop counting;
  editor.Stop = &counting;
  ASSERT_TRUE(editor.Vectorize().Ok());
  const int polls = counting.polls;
  ASSERT_GT(polls, 70 + 60);  // rows, seeds, refits and layering all poll
  for (int at = 0; at < polls; at += 1 + at / 8) {
    core::ScriptedStop stop;
    core::ScriptedStop::StopAfter(stop, at);
    editor.Stop = &stop;
    const auto result = editor.Vectorize();
    EXPECT_EQ(result.Status, VectorizeStatus::Stopped) << at;
    EXPECT_EQ(result.Polygons, 0) << at;
    EXPECT_TRUE(editor.Root.Children.empty()) << at;
    EXPECT_EQ(stop.polls, at + 1) << at;  // the run ends at the first stop it sees
  }
}

// The token raised on another thread while the run is under way (here: when the traced count is
// reported, just before the refits) is seen at the next stopping point.
class RaiseOnAnotherThread : public core::ProgressSink {
 public:
  RaiseOnAnotherThread(core::StopToken& token, core::Stage at) : token_(token), at_(at) {}
  void Report(const core::ProgressReport& report) override {
    if (report.stage != at_) return;
    std::thread([this] { token_.RaiseStop(); }).join();
  }

 private:
  core::StopToken& token_;
  core::Stage at_;
};

TEST(Vectorize, AStopRaisedOnAnotherThreadEndsTheRun) {
  const raster::Bitmap picture = Busy(90, 70);
  for (core::Stage at : {core::Stage::Prepared, core::Stage::Tracing, core::Stage::Traced}) {
    core::StopToken token;
    RaiseOnAnotherThread sink(token, at);
    core::QuillSettings settings;
    ApplyImageTypePresets(settings, core::TImageType::CadGerber);
    core::TR2VPolyGroup group;
    raster::Bitmap work;
    const auto result =
        RunVectorize(picture, group, MakeVectorizeParams(settings), {&token, &sink}, work, std::nullopt);
    EXPECT_EQ(result.Status, VectorizeStatus::Stopped) << core::Name(at);
    EXPECT_TRUE(group.Children.empty()) << core::Name(at);
  }
}

// Layering and refitting stopped on their own leave every group in the tree exactly once.
TEST(Vectorize, StoppedLayeringAndRefitLeaveAWholeTree) {
  const raster::Bitmap picture = Busy(90, 70);
  core::QuillSettings settings;
  ApplyImageTypePresets(settings, core::TImageType::CadGerber);
  settings.LayerPoygons = false;
  core::TR2VPolyGroup group;
  raster::Bitmap work;
  ASSERT_TRUE(RunVectorize(picture, group, MakeVectorizeParams(settings), {}, work, std::nullopt).Ok());
  const auto groups = group.Children.size();
  ASSERT_GT(groups, 20u);

  quill::testing::ScriptedRun run;
  core::ScriptedStop::StopAfter(run.stop, 10);
  EXPECT_FALSE(LayerPolyGroups(group, run));
  EXPECT_EQ(core::GetPolyGroupStats(&group).Polygons, static_cast<int64_t>(groups));

  core::ScriptedStop::StopAfter(run.stop, 5);
  const RefitCounts counts = RefitAllPolylines(group, settings, run);
  EXPECT_FALSE(counts.Completed);
  core::ScriptedStop::StopAfter(run.stop, 5);
  EXPECT_FALSE(RefitAllBeziers(group, settings, run));
  EXPECT_EQ(core::GetPolyGroupStats(&group).Polygons, static_cast<int64_t>(groups));
}

// The vectorize helpers walk a chain of 100,000 nested groups without exhausting the stack.
TEST(Vectorize, TreeHelpersTakeA100000DeepTree) {
  constexpr int kDepth = 100000;
  core::TR2VPolyGroup root;
  core::TR2VPolyGroup* tip = &root;
  for (int i = 1; i <= kDepth; ++i) {
    tip->Children.push_back(core::NewPolyGroup(i, i, 1));
    tip = tip->Children.back().get();
    tip->Polygon.EdgeChain = {{i, i}, {i + 1, i}, {i + 1, i + 1}, {i, i + 1}};
    tip->Polygon.OuterChain = tip->Polygon.EdgeChain;
  }
  core::QuillSettings settings;
  EXPECT_TRUE(RefitAllPolylines(root, settings).Completed);
  EXPECT_TRUE(RefitAllBeziers(root, settings));
  ScaleShiftAllPolylines(root, settings);
  ScaleShiftAllBeziers(root, settings);
  EXPECT_EQ(NumberLayers(root, 0), kDepth);
  ScalePolyGroup(root, 0.5);
  DeleteSmallPolygons(root, 0, settings);
  EXPECT_EQ(core::GetPolyGroupStats(&root).Polygons, kDepth);
  UnLayer(root);
  EXPECT_EQ(root.Children.size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(core::GetPolyGroupStats(&root).Layers, 1);
}

}  // namespace
}  // namespace quill::vectorize
