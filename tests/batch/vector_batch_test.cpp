/*
 * Tests for RunVectorBatch, the batch conversion of pictures into vector files. Most tests pass a
 * factory that builds a FakeConverter from the settings the run prepared, and read the result from
 * the report, from the per-entry callback and from the files written. Together they cover output
 * naming, slider mapping, settings isolation, callback order under parallel jobs, stops scripted
 * through ScriptedRun, a failed output folder and refusing to overwrite an input. The last test
 * uses the real converter, with a stop raised from another thread.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "batch/vector_batch.h"
#include "batch/vector_converter.h"
#include "batch_test_util.h"
#include "raster/codecs/codecs.h"
#include "scripted_run.h"

namespace quill::batch {
namespace {

using testing::TempFolderTest;
namespace fs = std::filesystem;

// Writes "<input> type=<ImageType> deg=<DegTolerance>" of the run's settings to the output, or
// fails for inputs whose name contains "bad".
class FakeConverter : public FileConverter {
 public:
  // Each construction increments made, so a test can check whether the run built any converter at
  // all, as the folder-failure test does.
  explicit FakeConverter(const core::QuillSettings& s, std::atomic<int>& made) : settings_(s) { ++made; }
  core::RunResult Convert(const std::string& in, const std::string& out, const core::RunControl&) override {
    // Returning Failed with a reason lets the tests follow a failing entry into
    // report.entries[i].outcome.
    if (in.find("bad") != std::string::npos) return core::RunResult::Failed("a bad picture");
    std::ofstream(out, std::ios::binary)
        << in << " type=" << int(settings_.ImageType) << " deg=" << settings_.DegTolerance;
    return core::RunResult::Done();
  }

 private:
  // This is the settings object the run handed to the factory, so the output text shows which
  // values the run applied.
  core::QuillSettings settings_;
};

class VectorBatchTest : public TempFolderTest {
 protected:
  // The run always gets the fixture's settings_ and memory_, so tests can check afterwards what it
  // left in each.
  VectorBatchReport Run(VectorBatchRequest request, const core::RunControl& run,
                        const EntryCallback& onEntry = {}) {
    return RunVectorBatch(
        request, settings_, memory_, run,
        [this](const core::QuillSettings& s) { return std::make_unique<FakeConverter>(s, made_); }, onEntry);
  }
  // The type is given as an int and cast, so tests can use plain numbers for image types.
  static VectorBatchRequest Request(std::vector<std::string> inputs, int type, int refit, std::string folder,
                                    VectorFileType fileType, int jobs) {
    VectorBatchRequest r;
    r.inputs = std::move(inputs);
    r.imageType = static_cast<core::TImageType>(type);
    r.refitPosition = refit;
    r.outputFolder = std::move(folder);
    r.fileType = fileType;
    r.jobs = jobs;
    return r;
  }
  core::QuillSettings settings_;
  VectorBatchMemory memory_;
  std::atomic<int> made_{0};
};

TEST(VectorBatchRules, OutputPathAndSlider) {
  EXPECT_EQ(VectorOutputPath("/out", "/img/photo.jpg", VectorFileType::Dxf), "/out/photo.dxf");
  EXPECT_EQ(VectorOutputPath("/out/", "/img/a.b.png", VectorFileType::Svg), "/out/a.b.svg");
  struct Case {
    int position, deg, vec;
  };
  // Positions 1 and 10 give 9/3 and 90/30, position 11 still gives 91/31, and position -2 gives
  // the same 1/1 as position 0.
  for (const auto& c : {Case{0, 1, 1}, Case{1, 9, 3}, Case{10, 90, 30}, Case{11, 91, 31}, Case{-2, 1, 1}}) {
    core::QuillSettings s;
    ApplyRefitPosition(s, c.position);
    EXPECT_EQ(s.DegTolerance, c.deg) << c.position;
    EXPECT_EQ(s.VecTolerance, c.vec) << c.position;
  }
  core::QuillSettings s;
  s.DegTolerance = 5;  // 5 / 91 * 10 = 0.55 -> 1
  EXPECT_EQ(RefitPositionFor(s), 1);
  s.DegTolerance = 91;
  // A tolerance of 91 gives 91 / 91 * 10 = 10.
  EXPECT_EQ(RefitPositionFor(s), 10);
}

TEST_F(VectorBatchTest, SequentialRunReportsWithReasonsAndLeavesTheSettings) {
  const auto a = Touch("in/a.png"), bad = Touch("in/bad.png"), c = Touch("in2/c.png");
  settings_.OutputRoot = "/somewhere/";
  settings_.ImageType = static_cast<core::TImageType>(3);
  settings_.DegTolerance = 18;
  // This copy is taken before the run, so the test can check afterwards that the run did not
  // change the caller's OutputRoot.
  const auto before = settings_;
  quill::testing::ScriptedRun ui;
  std::vector<std::string> order;
  const auto report =
      Run(Request({a, bad, c}, 1, 4, (dir_ / "out").string(), VectorFileType::Gerber, 1), ui,
          [&](size_t i, const VectorBatchEntry& e) { order.push_back(std::to_string(i) + e.Result()); });
  ASSERT_TRUE(report.started);
  EXPECT_EQ(report.successes, 2);
  EXPECT_EQ(report.finalMessage, "2 Files Converted Successed.");
  EXPECT_EQ(order, (std::vector<std::string>{"0Success", "1Fail", "2Success"}));
  EXPECT_EQ(report.outputFiles,
            (std::vector<std::string>{(dir_ / "out/a.gbr").string(), (dir_ / "out/c.gbr").string()}));
  // The converter sees the request's image type 1 rather than the caller's 3, while the caller's
  // DegTolerance of 18 reaches it unchanged.
  EXPECT_EQ(Read(dir_ / "out/a.gbr"), a + " type=1 deg=18");
  EXPECT_FALSE(fs::exists(dir_ / "out/bad.gbr"));
  EXPECT_EQ(report.entries[1].outcome.reason, "a bad picture");
  // The report's outputRoot gets a trailing slash added to the requested folder, while
  // settings_.OutputRoot keeps its "/somewhere/" value.
  EXPECT_EQ(report.outputRoot, (dir_ / "out").string() + "/");
  EXPECT_EQ(settings_.OutputRoot, before.OutputRoot);
  // memory_ records the request's type and refit position for the next run.
  EXPECT_EQ(memory_.LastRunType, 1);
  EXPECT_EQ(memory_.LastRunRefit, 4);
  // Three polls for three files: the stop is asked once per file.
  EXPECT_EQ(ui.stop.polls, 3);
  // Progress: files reported of all files.
  ASSERT_EQ(ui.progress.reports.size(), 3u);
  EXPECT_EQ(ui.progress.reports.back().stage, core::Stage::BatchFile);
  EXPECT_EQ(ui.progress.reports.back().done, 3);
  EXPECT_EQ(ui.progress.reports.back().total, 3);
}

TEST_F(VectorBatchTest, SameNamesOverwriteInListOrderAlsoInParallel) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i)
    inputs.push_back(Touch("d" + std::to_string(i % 3) + "/p" + std::to_string(i % 4) + ".png"));
  for (int jobs : {1, 2, 4}) {
    fs::remove_all(dir_ / "out");
    quill::testing::ScriptedRun ui;
    std::vector<size_t> order;
    const auto caller = std::this_thread::get_id();
    bool onCallerThread = true;
    // The callback records the index and thread of each entry. With 1, 2 and 4 jobs it must still
    // run on the calling thread, in index order 0..11.
    const auto report = Run(Request(inputs, 2, 0, (dir_ / "out").string(), VectorFileType::Svg, jobs),
                            ui.control, [&](size_t i, const VectorBatchEntry&) {
                              order.push_back(i);
                              onCallerThread = onCallerThread && std::this_thread::get_id() == caller;
                            });
    EXPECT_TRUE(onCallerThread) << jobs;
    EXPECT_EQ(order.size(), 12u) << jobs;
    EXPECT_EQ(report.successes, 12) << jobs;
    for (size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(order[i], i);
    // p0.svg was written by inputs 0, 4 and 8: the last one in list order wins.
    EXPECT_EQ(Read(dir_ / "out/p0.svg"), inputs[8] + " type=2 deg=" + std::to_string(settings_.DegTolerance));
    EXPECT_EQ(Read(dir_ / "out/p3.svg"),
              inputs[11] + " type=2 deg=" + std::to_string(settings_.DegTolerance));
  }
}

TEST_F(VectorBatchTest, StopEndsTheRunAndKeepsWhatWasDone) {
  const auto a = Touch("a.png"), b = Touch("b.png"), c = Touch("c.png");
  quill::testing::ScriptedRun ui;
  // The first poll continues and the second stops, so only a.png is converted, b.png stays undone
  // and c.png gets an empty Result().
  ui.stop.answers = {false, true};
  const auto report = Run(Request({a, b, c}, 0, 0, (dir_ / "out").string(), VectorFileType::Dxf, 1), ui);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.successes, 1);
  EXPECT_TRUE(report.entries[0].done);
  EXPECT_FALSE(report.entries[1].done);
  EXPECT_STREQ(report.entries[2].Result(), "");
  EXPECT_EQ(report.finalMessage, "1 Files Converted Successed.");
}

TEST_F(VectorBatchTest, FolderThatCannotBeMadeStopsBeforeAnything) {
  const auto a = Touch("a.png");
  quill::testing::ScriptedRun ui;
  const std::string deep = (dir_ / "x" / "y").string();
  // The test creates no folder at dir_/x, so the run reports the error before any file and never
  // constructs a converter.
  const auto report = Run(Request({a}, 0, 0, deep, VectorFileType::Dxf, 1), ui);
  EXPECT_FALSE(report.started);
  EXPECT_EQ(report.folderError, "Can not create this Output Directory: \r\r\"" + deep + "/\"!");
  EXPECT_EQ(report.outputRoot, deep + "/");
  EXPECT_EQ(made_.load(), 0);
}

TEST_F(VectorBatchTest, AFileIsNeverConvertedOntoItself) {
  // This input already sits where its output would go (out/pic.svg), so converting it would
  // overwrite it; the entry must fail and the text stay.
  const auto same = Touch("out/pic.svg", "keep me");
  quill::testing::ScriptedRun ui;
  const auto report = Run(Request({same}, 0, 0, (dir_ / "out").string(), VectorFileType::Svg, 1), ui);
  EXPECT_EQ(report.successes, 0);
  EXPECT_EQ(report.entries[0].outcome.status, core::RunStatus::Failed);
  EXPECT_EQ(Read(same), "keep me");
}

}  // namespace
}  // namespace quill::batch

namespace quill::batch {
namespace {

// A stop leaves exactly the first files of the list done, also when a later file writes the same
// output as one of them, and every finished file is reported.
TEST_F(VectorBatchTest, AStopLeavesAPrefixOfTheListDone) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i)
    inputs.push_back(Touch("d" + std::to_string(i / 4) + "/p" + std::to_string(i % 4) + ".png"));
  for (int jobs : {1, 2}) {
    // The script is read by one worker at a time: the dispatcher polls under its lock.
    quill::testing::ScriptedRun ui;
    // Two polls continue and the third stops, so exactly files 0 and 1 finish and are reported,
    // with one job or two.
    ui.stop.answers = {false, false, true};
    size_t reported = 0;
    const auto report = Run(
        Request(inputs, 0, 0, (dir_ / ("out" + std::to_string(jobs))).string(), VectorFileType::Svg, jobs),
        ui, [&](size_t, const VectorBatchEntry&) { ++reported; });
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.successes, 2) << jobs;
    EXPECT_EQ(reported, 2u);
    for (size_t i = 0; i < inputs.size(); ++i)
      EXPECT_EQ(report.entries[i].done, i < 2) << i;
  }
}

}  // namespace
}  // namespace quill::batch

namespace quill::batch {
namespace {

// A noisy picture that takes the real pipeline a while at full size.
std::string NoisyPicture(const std::filesystem::path& path, int32_t side, unsigned seed) {
  raster::Bitmap picture(side, side, core::PixelFormat::Bit24);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < side; ++y) {
    uint8_t* row = picture.ScanLine(y);
    // Each row holds side * 3 bytes because Bit24 stores three bytes per pixel. The seed makes
    // every picture the same from run to run while differing between files.
    for (int32_t x = 0; x < side * 3; ++x)
      row[x] = static_cast<uint8_t>(rng());
  }
  std::string error;
  EXPECT_TRUE(raster::EncodeImageFile(path, picture, &error)) << error;
  return path.string();
}

// A stop raised from another thread while two workers convert real pictures ends the files in
// progress: nothing is written for them (no partial or temporary file either), they are reported
// as stopped, and the files never started are not reported at all.
TEST_F(VectorBatchTest, AStopFromAnotherThreadEndsTheFilesInProgress) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 4; ++i)
    inputs.push_back(NoisyPicture(dir_ / ("n" + std::to_string(i) + ".bmp"), 1200, static_cast<unsigned>(i)));
  core::QuillSettings settings;
  settings.ConvertMode = core::TConvertMode::Accurate;
  core::StopToken stop;
  VectorBatchRequest request = Request(inputs, 3, 0, (dir_ / "out").string(), VectorFileType::Svg, 2);
  // afterPresets runs on the run's settings, so Accurate mode reaches the converter whatever the
  // presets set.
  request.afterPresets = [](core::QuillSettings& s) { s.ConvertMode = core::TConvertMode::Accurate; };
  // The real converter, counting the files it has begun, so that the stop comes while both
  // workers are inside a conversion however the threads are scheduled.
  class Counting : public FileConverter {
   public:
    Counting(const core::QuillSettings& s, std::atomic<int>& begun) : real_(s), begun_(begun) {}
    core::RunResult Convert(const std::string& in, const std::string& out,
                            const core::RunControl& run) override {
      ++begun_;
      return real_.Convert(in, out, run);
    }

   private:
    EditorFileConverter real_;
    std::atomic<int>& begun_;
  };
  std::atomic<int> begun{0};
  std::vector<std::string> results;
  // Waits up to about 20000 one-millisecond sleeps for both workers to begin a file, then 5 ms
  // more, so that the stop lands inside both conversions.
  std::thread raiser([&stop, &begun] {
    for (int i = 0; i < 20000 && begun.load() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.RaiseStop();
  });
  // The stop token is passed in RunControl so RaiseStop from the other thread reaches the run; the
  // second member is left null.
  const auto report = RunVectorBatch(
      request, settings, memory_, core::RunControl{&stop, nullptr},
      [&begun](const core::QuillSettings& s) { return std::make_unique<Counting>(s, begun); },
      [&](size_t, const VectorBatchEntry& e) { results.push_back(e.Result()); });
  raiser.join();
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.successes, 0);
  // Only the two files in progress are reported, both as Stopped; the two never started produce no
  // callback.
  EXPECT_EQ(results, (std::vector<std::string>{"Stopped", "Stopped"}));
  for (const auto& e : report.entries)
    EXPECT_FALSE(e.done) << e.input;
  // The output folder exists, made before any conversion, yet holds no file, partial or temporary.
  ASSERT_TRUE(fs::is_directory(dir_ / "out"));
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

}  // namespace
}  // namespace quill::batch
