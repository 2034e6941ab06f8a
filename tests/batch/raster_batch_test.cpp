/*
 * Exercises the raster batch runs RasterConvert, RasterMerge and RasterMakeThumbs against a
 * TRasEditor built on settings and a ScriptedInteraction, which records the questions asked and
 * supplies answers. The fixture writes input pictures as BMPs and decodes results back to check
 * pixels. Stops come from a ScriptedRun whose stop answers are used one per poll, so each case can
 * place a stop before a file, inside its decode, after it, or before saving. Reports carry
 * per-entry results and reasons, messages, success counts and output files.
 */
#include "batch/raster_batch.h"

#include <deque>

#include "batch_test_util.h"
#include "raster/codecs/codecs.h"
#include "scripted_run.h"

namespace quill::batch {
namespace {

using testing::TempFolderTest;
namespace fs = std::filesystem;

class RasterBatchTest : public TempFolderTest {
 protected:
  // settings_ and ui_ are declared before editor_, so both are already constructed when editor_
  // receives them.
  RasterBatchTest() : editor_(settings_, ui_) {}

  // A width x height BMP filled with one colour value.
  std::string Picture(const std::string& name, int32_t w, int32_t h, int32_t color) {
    // 24-bit pixels, with the same colour at every position.
    raster::Bitmap b(w, h, raster::PixelFormat::Bit24);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x)
        b.SetPixelColor(x, y, color);
    }
    const auto path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::string error;
    // A failed encode is recorded, but the path is still returned.
    EXPECT_TRUE(raster::EncodeImageFile(path, b, &error)) << error;
    return path.string();
  }
  raster::Bitmap Decode(const fs::path& path) {
    raster::Bitmap b;
    EXPECT_TRUE(raster::DecodeImageFile(path, b).ok) << path;
    return b;
  }

  core::QuillSettings settings_;
  core::ScriptedInteraction ui_;
  raster::TRasEditor editor_;
};

TEST(RasterBatchText, ElapsedTimeFormat) {
  using std::chrono::milliseconds;
  // 3723456 ms is 1 h 2 min 3 s and 456 ms. Hours, minutes and seconds take two space-filled
  // places, while milliseconds are not padded, as the 59 case shows.
  EXPECT_EQ(ElapsedText(milliseconds(3723456)), "T:  1: 2: 3 \"456 msec");
  EXPECT_EQ(ElapsedText(milliseconds(59)), "T:  0: 0: 0 \"59 msec");
}

TEST_F(RasterBatchTest, ConvertAppliesTheActionAndStopsAtAnOutputEqualToItsInput) {
  const auto red = Picture("in/red.bmp", 4, 3, 0x0000FF);
  const auto bad = Touch("in/broken.bmp", "not a picture");
  const auto clash = Picture("out/clash.bmp", 2, 2, 0);
  const auto after = Picture("in/after.bmp", 2, 2, 0);
  // clash.bmp already sits in the output folder, so converting it would overwrite its own input.
  // The run stops there, and after.bmp is never converted.
  auto report = RasterConvert({red, bad, clash, after}, /*Gray Image*/ 4, (dir_ / "out").string(),
                              RasterFileType::Bmp, editor_);
  ASSERT_TRUE(report.started);
  // Only red (converted) and broken (failed) become entries; the clash ends the run without being
  // listed.
  ASSERT_EQ(report.entries.size(), 2u);
  EXPECT_STREQ(report.entries[0].Result(), "Success");
  EXPECT_STREQ(report.entries[1].Result(), "Fail");
  EXPECT_EQ(report.messages.front(), "Please select another Output directory.");
  // The closing message counts the one success, followed by the elapsed time.
  EXPECT_EQ(report.messages.back().rfind("1 Files Converted Successed.\r\rT: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "out/after.bmp"));
  const auto grey = Decode(dir_ / "out/red.bmp");
  const int32_t c = grey.PixelColor(1, 1);
  // Compares the two lowest colour bytes, which the grey action leaves equal.
  EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF) << "the grey action made all channels equal";
  // The run stores the output root with a trailing separator.
  EXPECT_EQ(settings_.OutputRoot, (dir_ / "out").string() + "/");
}

// Pictures wider than the row limits the effects once had go through them; a file that does fail
// says at which step and why, and nothing is written for it.
TEST_F(RasterBatchTest, ConvertPassesWidePicturesAndGivesEachFailureItsReason) {
  // The picture is 8193 columns wide.
  const auto wide = Picture("in/wide.bmp", 8193, 3, 0x000000);
  const auto broken = Touch("in/broken.bmp", "not a picture");
  struct Case {
    int action;
    std::string input;
    bool success;
    std::string reason;  // a part of it
  };
  const std::vector<Case> cases{
      {22, wide, true, ""},  // "DeNoise"
      {21, wide, true, ""},  // "Get Outline"
      {23, wide, true, ""},  // "phosphorescent"
      {22, broken, false, "broken.bmp"},
  };
  for (const Case& c : cases) {
    // A folder per action keeps the outputs apart.
    const fs::path out = dir_ / ("out" + std::to_string(c.action));
    const auto report = RasterConvert({c.input}, c.action, out.string(), RasterFileType::Bmp, editor_);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].success, c.success) << c.action << " " << c.input;
    // An empty expected reason matches any text, so the success cases rely on the next check: the
    // reason is empty exactly when the entry succeeded.
    EXPECT_NE(report.entries[0].reason.find(c.reason), std::string::npos) << report.entries[0].reason;
    EXPECT_EQ(report.entries[0].reason.empty(), c.success);
    // The output file exists only for successes.
    EXPECT_EQ(fs::exists(out / fs::path(c.input).filename()), c.success);
  }
  // A stopped action is a failure too: the half-done picture is not written and the run ends.
  quill::testing::ScriptedRun run;
  // Each answer serves one poll, so the third poll, before the second row, stops the action.
  run.stop.answers = {false, false, true};  // before the file, before its first row, before the second
  editor_.SetRunControl(run);
  const auto stopped =
      RasterConvert({wide, wide}, 8, (dir_ / "stopped").string(), RasterFileType::Bmp, editor_);
  // The second wide.bmp never starts, so there is only one entry.
  ASSERT_EQ(stopped.entries.size(), 1u);
  EXPECT_FALSE(stopped.entries[0].success);
  // The reason names the action and says it was stopped.
  EXPECT_EQ(stopped.entries[0].reason, "\"Brighten Image\" failed: stopped");
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(fs::exists(dir_ / "stopped" / "wide.bmp"));
}

// A stop while a picture is decoded, or one that comes as its action finishes, ends the run the
// same way: that file is listed as stopped and nothing is written for it.
TEST_F(RasterBatchTest, AStopWhileAFileIsReadOrWorkedOnWritesNothing) {
  // 1.8 MB of pixels: the decoder polls once on the way, and once more when it is done.
  const auto big = Picture("in/big.bmp", 1024, 600, 0x204060);
  struct Case {
    const char* what;
    std::deque<bool> answers;  // before the file, inside the decode, after it, before saving
  };
  // Each list ends at its first true, so the stop falls at a different poll each time: the second
  // (inside the decode), the third (as the decode ends) or the fourth (before saving).
  const std::vector<Case> cases{
      {"inside the decode", {false, true}},
      {"as the decode ends", {false, false, true}},
      {"before saving", {false, false, false, true}},
  };
  for (const Case& c : cases) {
    quill::testing::ScriptedRun run;
    run.stop.answers = c.answers;
    editor_.SetRunControl(run);
    const fs::path out = dir_ / "stopped";
    const auto report =
        RasterConvert({big, big}, /*No Action*/ 0, out.string(), RasterFileType::Bmp, editor_);
    // The stop ends the run, so the second big.bmp is never listed.
    ASSERT_EQ(report.entries.size(), 1u) << c.what;
    EXPECT_STREQ(report.entries[0].Result(), "Stopped") << c.what;
    EXPECT_FALSE(report.entries[0].success) << c.what;
    EXPECT_TRUE(report.stopped) << c.what;
    EXPECT_EQ(report.successes, 0) << c.what;
    EXPECT_FALSE(fs::exists(out / "big.bmp")) << c.what;
    // The poll count equals the number of scripted answers, so nothing polls after the stop.
    EXPECT_EQ(run.stop.polls, static_cast<int>(c.answers.size())) << c.what;
  }
  // Unstopped, the same file goes through.
  quill::testing::ScriptedRun run;
  // A fresh ScriptedRun with no answers scripted replaces the stopped one.
  editor_.SetRunControl(run);
  const auto report = RasterConvert({big}, 0, (dir_ / "done").string(), RasterFileType::Bmp, editor_);
  ASSERT_EQ(report.entries.size(), 1u);
  EXPECT_STREQ(report.entries[0].Result(), "Success");
  EXPECT_TRUE(fs::exists(dir_ / "done" / "big.bmp"));
}

TEST_F(RasterBatchTest, AnEmptyOutputFolderStartsNoRun) {
  const auto red = Picture("red.bmp", 4, 3, 0x0000FF);
  // An empty output folder fails during preparation, before any file is read.
  const auto report = RasterConvert({red}, 0, "", RasterFileType::Bmp, editor_);
  EXPECT_FALSE(report.started);
  EXPECT_TRUE(report.entries.empty());
  // The only message is the one PrepareOutputFolder gives for "".
  EXPECT_EQ(report.messages, (std::vector<std::string>{"Can not create this Output Directory: \r\r\"\"!"}));
}

TEST_F(RasterBatchTest, MergePlacesCellsOnTheGrid) {
  std::vector<std::string> files;
  // One distinct colour per file, so each cell can be identified.
  const int32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x808080, 0x000000};
  for (int i = 0; i < 6; ++i)
    files.push_back(Picture("m" + std::to_string(i) + ".bmp", 10, 8, colors[i]));
  int x = 3, y = 2;
  // 3 columns by 2 rows of 100 × 80 cells make a 300 × 160 picture, with files filling rows left
  // to right.
  auto report = RasterMerge(files, x, y, 100, -80, 1, (dir_ / "out").string(), RasterFileType::Bmp, editor_);
  ASSERT_EQ(report.outputFiles.size(), 1u);
  EXPECT_EQ(report.outputFiles[0], (dir_ / "out/m1_Big.bmp").string());
  const auto picture = Decode(report.outputFiles[0]);
  EXPECT_EQ(picture.Width(), 300);
  EXPECT_EQ(picture.Height(), 160);
  // The fourth file (white) lands at (0, 80), the second (green) at (100, 0); enlarged cells keep
  // their colours exactly.
  EXPECT_EQ(picture.PixelColor(0, 80), 0xFFFFFF);
  // These are cell corners: (99, 159) is the last pixel of the fourth cell, (100, 79) the
  // bottom-left of the second, and (99, 0) the top-right of the first, so the 10 × 8 sources fill
  // their cells to the edge without spilling over.
  EXPECT_EQ(picture.PixelColor(99, 159), 0xFFFFFF);
  EXPECT_EQ(picture.PixelColor(150, 40), 0x00FF00);
  EXPECT_EQ(picture.PixelColor(100, 79), 0x00FF00);
  EXPECT_EQ(picture.PixelColor(99, 0), 0x0000FF);
  // All six inputs count as successes.
  EXPECT_EQ(report.successes, 6);
}

TEST_F(RasterBatchTest, MergeRefusesBadSizesAndShortLists) {
  const auto a = Picture("a.bmp", 4, 4, 0);
  int x = 0, y = 2;
  // x is passed by reference: 0 is out of range, so it is refused with a message and x is set back
  // to 1.
  auto report = RasterMerge({a}, x, y, 4, 4, 0, dir_.string(), RasterFileType::Bmp, editor_);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(report.messages, (std::vector<std::string>{"Size Must between 1 ~ 20."}));
  x = 2;
  y = 1;
  // A valid grid is still refused with a single file, because merging needs at least two.
  report = RasterMerge({a}, x, y, 4, 4, 0, dir_.string(), RasterFileType::Bmp, editor_);
  EXPECT_EQ(report.messages, (std::vector<std::string>{"Input files must be over 2."}));
  EXPECT_FALSE(report.started);
}

TEST_F(RasterBatchTest, MakeThumbsReusesTheCollectionOnlyWhenAsked) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i)
    files.push_back(Picture("t" + std::to_string(i) + ".bmp", 12, 10, 0x102030 * (i + 1)));
  editor_.ThumbSize = 40;
  raster::TThumbsArray tiles;
  // A fixed random source returns 1 for any n above 1 and 0 otherwise, so tile picks repeat on
  // every run.
  auto random = [](uint32_t n) { return n > 1 ? 1u : 0u; };
  auto report =
      RasterMakeThumbs(files, 0, (dir_ / "out").string(), RasterFileType::Bmp, tiles, editor_, random);
  // The collection starts empty, so it is built without a question.
  EXPECT_TRUE(ui_.questions.empty()) << "an empty collection is rebuilt without asking";
  EXPECT_EQ(tiles.size(), 3u);
  EXPECT_EQ(report.successes, 3);
  // One small and one big mosaic are made, named after the first file and the tile size.
  ASSERT_EQ(report.outputFiles.size(), 2u);
  EXPECT_EQ(report.outputFiles[0], (dir_ / "out/t0_small40.bmp").string());
  EXPECT_EQ(report.outputFiles[1], (dir_ / "out/t0_big40.bmp").string());

  // The next question is answered no, so the collection is kept.
  ui_.confirmAnswers = {false};
  report = RasterMakeThumbs(files, 0, (dir_ / "out").string(), RasterFileType::Bmp, tiles, editor_, random);
  EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Do you want to regenerate all thumbs?"}));
  // With the tiles reused, no file is converted again.
  EXPECT_TRUE(report.entries.empty()) << "tiles reused";

  // A ThumbSize of 50 no longer matches the 40-pixel tiles.
  editor_.ThumbSize = 50;  // another tile size rebuilds without asking
  report = RasterMakeThumbs(files, 0, (dir_ / "out").string(), RasterFileType::Bmp, tiles, editor_, random);
  // Still only the one earlier question; none is asked this time.
  EXPECT_EQ(ui_.questions.size(), 1u);
  // The rebuilt tiles take the new size.
  EXPECT_EQ(tiles.front().Thumb.Width(), 50);
}

// A run that cannot make its mosaic says why instead of counting converted files.
TEST_F(RasterBatchTest, MakeThumbsWithoutAMosaicGivesTheReason) {
  const auto a = Picture("a.bmp", 12, 10, 0x102030);
  const auto broken = Touch("broken.bmp", "not a picture");
  struct Case {
    std::vector<std::string> files;
    bool started;
    size_t entries;
    int successes;  // tiles made
    std::string error;
  };
  // A single file is refused before the run starts. With one readable file out of two, only one
  // tile exists. With the first file unreadable, nothing is made and the error names that file as
  // the target.
  const std::vector<Case> cases{
      {{a}, false, 0, 0, "a mosaic needs at least two tiles, the list names only 1 file"},
      {{a, broken}, true, 2, 1, "a mosaic needs at least two tiles, the list gave 1"},
      {{broken, a}, true, 0, 0, "cannot read the target " + broken},
  };
  editor_.ThumbSize = 40;
  for (const Case& c : cases) {
    raster::TThumbsArray tiles;
    const auto report = RasterMakeThumbs(c.files, 0, (dir_ / "out").string(), RasterFileType::Bmp, tiles,
                                         editor_, [](uint32_t) { return 0u; });
    EXPECT_EQ(report.started, c.started);
    EXPECT_EQ(report.entries.size(), c.entries);
    // Each error starts with the expected text, which in the first case includes the file count.
    EXPECT_EQ(report.error.rfind(c.error, 0), 0u) << report.error;
    // The error is also the last message.
    EXPECT_EQ(report.messages.back(), report.error);
    EXPECT_EQ(report.successes, c.successes);
    EXPECT_TRUE(report.outputFiles.empty());
  }
  // No mosaic file is written in any case.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "a_small40.bmp"));
}

}  // namespace
}  // namespace quill::batch
