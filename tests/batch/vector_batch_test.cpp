#include <atomic>
#include <mutex>

#include "batch/vector_batch.h"
#include "batch_test_util.h"

namespace quill::batch {
namespace {

using testing::TempFolderTest;
namespace fs = std::filesystem;

// Writes "<input> type=<ImageType> deg=<DegTolerance>" to the output, or fails for inputs whose
// name contains "bad". It changes its settings' ImageType only through SetImageType.
class FakeConverter : public FileConverter {
 public:
  explicit FakeConverter(core::QuillSettings& s, std::atomic<int>& made) : settings_(s) { ++made; }
  void SetImageType(int type) override {
    settings_.ImageType = static_cast<core::TImageType>(static_cast<uint8_t>(type));
    settings_.Level = static_cast<uint8_t>(10 + type);  // a preset
  }
  bool Convert(const std::string& in, const std::string& out) override {
    if (in.find("bad") != std::string::npos) return false;
    std::ofstream(out, std::ios::binary)
        << in << " type=" << int(settings_.ImageType) << " deg=" << settings_.DegTolerance;
    return true;
  }

 private:
  core::QuillSettings& settings_;
};

class VectorBatchTest : public TempFolderTest {
 protected:
  VectorBatchReport Run(VectorBatchRequest request, core::Interaction& ui,
                        const EntryCallback& onEntry = {}) {
    return RunVectorBatch(
        request, settings_, memory_, ui,
        [this](core::QuillSettings& s) { return std::make_unique<FakeConverter>(s, made_); }, onEntry);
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
  EXPECT_EQ(RefitPositionFor(s), 10);
}

TEST_F(VectorBatchTest, SequentialRunReportsAndRestoresTheSettings) {
  const auto a = Touch("in/a.png"), bad = Touch("in/bad.png"), c = Touch("in2/c.png");
  settings_.OutputRoot = "/somewhere/";
  settings_.ImageType = static_cast<core::TImageType>(3);
  settings_.DegTolerance = 18;
  const auto before = settings_;
  core::ScriptedInteraction ui;
  std::vector<std::string> order;
  const auto report =
      Run({{a, bad, c}, 1, 4, (dir_ / "out").string(), VectorFileType::Gerber, 1}, ui,
          [&](size_t i, const VectorBatchEntry& e) { order.push_back(std::to_string(i) + e.Result()); });
  ASSERT_TRUE(report.started);
  EXPECT_EQ(report.successes, 2);
  EXPECT_EQ(report.finalMessage, "2 Files Converted Successed.");
  EXPECT_EQ(order, (std::vector<std::string>{"0Success", "1Fail", "2Success"}));
  EXPECT_EQ(report.outputFiles,
            (std::vector<std::string>{(dir_ / "out/a.gbr").string(), (dir_ / "out/c.gbr").string()}));
  EXPECT_EQ(Read(dir_ / "out/a.gbr"), a + " type=1 deg=18");
  EXPECT_FALSE(fs::exists(dir_ / "out/bad.gbr"));
  EXPECT_EQ(settings_, before);
  EXPECT_EQ(memory_.LastRunType, 1);
  EXPECT_EQ(memory_.LastRunRefit, 4);
  EXPECT_EQ(ui.stopChecks, 3);
}

TEST_F(VectorBatchTest, SameNamesOverwriteInListOrderAlsoInParallel) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i)
    inputs.push_back(Touch("d" + std::to_string(i % 3) + "/p" + std::to_string(i % 4) + ".png"));
  for (int jobs : {1, 2, 4}) {
    fs::remove_all(dir_ / "out");
    core::ScriptedInteraction ui;
    std::vector<size_t> order;
    const auto report = Run({inputs, 2, 0, (dir_ / "out").string(), VectorFileType::Svg, jobs}, ui,
                            [&](size_t i, const VectorBatchEntry&) { order.push_back(i); });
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
  core::ScriptedInteraction ui;
  ui.stopAnswers = {false, true};
  const auto report = Run({{a, b, c}, 0, 0, (dir_ / "out").string(), VectorFileType::Dxf, 1}, ui);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.successes, 1);
  EXPECT_TRUE(report.entries[0].done);
  EXPECT_FALSE(report.entries[1].done);
  EXPECT_STREQ(report.entries[2].Result(), "");
  EXPECT_EQ(report.finalMessage, "1 Files Converted Successed.");
}

TEST_F(VectorBatchTest, FolderThatCannotBeMadeStopsBeforeAnything) {
  const auto a = Touch("a.png");
  core::ScriptedInteraction ui;
  const std::string deep = (dir_ / "x" / "y").string();
  const auto report = Run({{a}, 0, 0, deep, VectorFileType::Dxf, 1}, ui);
  EXPECT_FALSE(report.started);
  EXPECT_EQ(report.folderError, "Can not create this Output Directory: \r\r\"" + deep + "/\"!");
  EXPECT_EQ(settings_.OutputRoot, deep + "/");
  EXPECT_EQ(made_.load(), 0);
}

TEST_F(VectorBatchTest, AFileIsNeverConvertedOntoItself) {
  const auto same = Touch("out/pic.svg", "keep me");
  core::ScriptedInteraction ui;
  const auto report = Run({{same}, 0, 0, (dir_ / "out").string(), VectorFileType::Svg, 1}, ui);
  EXPECT_EQ(report.successes, 0);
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
    core::ScriptedInteraction ui;
    ui.stopAnswers = {false, false, true};
    size_t reported = 0;
    const auto report =
        Run({inputs, 0, 0, (dir_ / ("out" + std::to_string(jobs))).string(), VectorFileType::Svg, jobs}, ui,
            [&](size_t, const VectorBatchEntry&) { ++reported; });
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.successes, 2) << jobs;
    EXPECT_EQ(reported, 2u);
    for (size_t i = 0; i < inputs.size(); ++i)
      EXPECT_EQ(report.entries[i].done, i < 2) << i;
  }
}

}  // namespace
}  // namespace quill::batch
