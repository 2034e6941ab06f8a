// The session layer driven as a window would drive it, through a scripted platform: answers to
// questions come from a script, progress is recorded, and nothing needs a GUI toolkit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "raster/codecs/codecs.h"
#include "render/bitmap_canvas.h"
#include "session/session.h"
#include "session_pictures.h"

namespace quill::session {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using testing::kBlack;
using testing::kWhite;
using testing::Nested;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-session-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    session.Editor().AvailableMemory = [] { return std::optional<uint64_t>{}; };
    session.SetDocumentChanged([this] { ++changes; });
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Save(const raster::Bitmap& picture, const std::string& name) {
    const auto path = dir_ / name;
    std::string error;
    EXPECT_TRUE(raster::EncodeImageFile(path, picture, &error)) << error;
    return path.string();
  }

  fs::path dir_;
  core::QuillSettings settings;
  core::ScriptedInteraction interaction;
  Session session{settings, interaction};
  int changes = 0;
};

// A quick-start button: the type's presets hold only for the run, the status text counts the
// result, and the run's display mode comes back in the result.
TEST_F(SessionTest, QuickStartRunsWithThePresetsAndRestoresTheSettings) {
  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "nested.bmp")).Ok());
  const core::QuillSettings before = settings;
  changes = 0;
  const auto result = session.QuickStart(core::TImageType::CadGerber);
  ASSERT_TRUE(result.Ok()) << result.Error;
  EXPECT_EQ(settings, before);
  EXPECT_EQ(result.DisplayMode, core::TDisplayMode::RasterPolyline);
  EXPECT_EQ(session.StatusText(), QuickStartStatusText(session.Editor().GetPolyGroupStats()));
  EXPECT_THAT(session.StatusText(), ::testing::StartsWith("Lyrs(4)Pxls:"));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(session.IsBusy());

  // The presets never reach the program's record, not even while the run goes on: a window
  // painting from it on another thread meanwhile reads what it always did.
  struct Watch : core::ProgressSink {
    const core::QuillSettings& settings;
    const core::QuillSettings& expected;
    int reports = 0;
    bool unchanged = true;
    Watch(const core::QuillSettings& s, const core::QuillSettings& e) : settings(s), expected(e) {}
    void Report(const core::ProgressReport&) override {
      ++reports;
      unchanged = unchanged && settings == expected;
    }
  } watch(settings, before);
  session.SetProgress(&watch);
  ASSERT_TRUE(session.QuickStart(core::TImageType::PenDrawing).Ok());
  session.SetProgress(nullptr);
  EXPECT_GE(watch.reports, 3);
  EXPECT_TRUE(watch.unchanged);

  // A refused settings step changes nothing and runs nothing.
  const auto refused = session.QuickStart(std::nullopt, [](core::QuillSettings& s) {
    s.Level = 99;
    return false;
  });
  EXPECT_EQ(refused.Status, core::RunStatus::Refused);
  EXPECT_EQ(settings, before);
}

// The menu's vectorization leaves the settings as the program describes it: the 8-bit depth,
// the display mode the run chose, and the working image as the colour reference.
TEST_F(SessionTest, MenuVectorizationLeavesTheDescribedSettings) {
  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "nested.bmp")).Ok());
  vectorize::ApplyImageTypePresets(settings, core::TImageType::CadGerber);
  ASSERT_EQ(settings.pfQuillBmp, core::PixelFormat::Bit1);
  const auto result = session.Vectorize();
  ASSERT_TRUE(result.Ok()) << result.Error;
  EXPECT_EQ(settings.pfQuillBmp, core::PixelFormat::Bit8);
  EXPECT_EQ(settings.gDispMode, core::TDisplayMode::RasterPolyline);
  EXPECT_EQ(settings.Level, 2);  // the preset's, untouched by the run
  EXPECT_EQ(session.Ras().ColorRefBitmap(), &session.Ras().WorkBitmap());
  EXPECT_THAT(session.StatusText(), ::testing::StartsWith("Lyrs(4)Pxl:"));
}

// Vectorizing a picture of the caller's (a preview thumbnail) leaves no reference to it behind.
TEST_F(SessionTest, APreviewOfAnotherPictureLeavesNoReferenceToIt) {
  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "nested.bmp")).Ok());
  const raster::Bitmap* before = session.Ras().ColorRefBitmap();
  {
    const raster::Bitmap thumbnail = Nested();
    ASSERT_TRUE(session.QuickStart(core::TImageType::Photo, {}, &thumbnail).Ok());
    EXPECT_NE(session.Ras().ColorRefBitmap(), &thumbnail);
  }
  EXPECT_EQ(session.Ras().ColorRefBitmap(), before);
}

// Esc while a run is under way: the question is asked on the session's thread, Yes raises the
// token and the run ends as Stopped with nothing traced; No lets it finish. Nothing is asked
// when nothing runs.
class EscapeDuringTracing : public core::ProgressSink {
 public:
  explicit EscapeDuringTracing(Session& session) : session_(session) {}
  void Report(const core::ProgressReport& report) override {
    if (report.stage == core::Stage::Tracing && !asked_) {
      asked_ = true;
      raised = session_.AskToStop();
    }
  }
  bool raised = false;

 private:
  Session& session_;
  bool asked_ = false;
};

TEST_F(SessionTest, EscapeAsksOnTheSessionsThreadAndYesStops) {
  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "nested.bmp")).Ok());
  EXPECT_FALSE(session.AskToStop());
  EXPECT_TRUE(interaction.questions.empty());

  for (bool yes : {true, false}) {
    interaction.questions.clear();
    interaction.confirmAnswers = {yes};
    EscapeDuringTracing escape(session);
    session.SetProgress(&escape);
    const auto result = session.QuickStart(core::TImageType::CadGerber);
    session.SetProgress(nullptr);
    EXPECT_THAT(interaction.questions, ::testing::ElementsAre(kStopTaskQuestion));
    EXPECT_EQ(escape.raised, yes);
    EXPECT_EQ(result.Status, yes ? core::RunStatus::Stopped : core::RunStatus::Done);
    EXPECT_EQ(session.Editor().Root.Children.empty(), yes);
  }
  // A stop raised for an earlier run does not end the next one.
  session.Stop().RaiseStop();
  EXPECT_TRUE(session.QuickStart(core::TImageType::CadGerber).Ok());
}

TEST_F(SessionTest, RasterStepsCanBeUndoneOnce) {
  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "nested.bmp")).Ok());
  const raster::Bitmap original = session.Ras().WorkBitmap();
  EXPECT_FALSE(session.CanUndo());
  EXPECT_FALSE(session.Undo());
  ASSERT_TRUE(session.ApplyRasterAction(static_cast<int>(core::TRasterAction::DarkenImage)).Ok());
  EXPECT_EQ(session.LastRasterAction(), static_cast<int>(core::TRasterAction::DarkenImage));
  EXPECT_NE(session.Ras().WorkBitmap(), original);
  EXPECT_TRUE(session.CanUndo());
  EXPECT_TRUE(session.Undo());
  EXPECT_EQ(session.Ras().WorkBitmap(), original);
  EXPECT_FALSE(session.Undo());
  // Opening another picture forgets the undo image.
  ASSERT_TRUE(session.ApplyRasterAction(static_cast<int>(core::TRasterAction::DarkenImage)).Ok());
  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "again.bmp")).Ok());
  EXPECT_FALSE(session.CanUndo());
}

TEST_F(SessionTest, FailuresComeBackWithTheirReasons) {
  const auto missing = session.OpenPicture((dir_ / "missing.bmp").string());
  EXPECT_EQ(missing.status, core::RunStatus::Failed);
  EXPECT_FALSE(missing.reason.empty());

  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "nested.bmp")).Ok());
  ASSERT_TRUE(session.QuickStart(core::TImageType::CadGerber).Ok());
  const auto unwritable = session.SavePolyGroup((dir_ / "no" / "folder" / "out.dxf").string());
  EXPECT_EQ(unwritable.status, core::RunStatus::Failed);
  EXPECT_EQ(unwritable.reason, "No such file or directory");
  EXPECT_TRUE(session.SavePolyGroup((dir_ / "out.dxf").string()).Ok());
  EXPECT_TRUE(fs::exists(dir_ / "out.dxf"));

  const auto converted = session.ConvertFile((dir_ / "nested.bmp").string(), (dir_ / "x" / "c.svg").string());
  EXPECT_EQ(converted.step, output::ConvertOutcome::Step::WriteFailed);
  EXPECT_EQ(converted.Result().reason, "No such file or directory");
}

TEST_F(SessionTest, PaintsTheViewInTheModeAskedFor) {
  ASSERT_TRUE(session.OpenPicture(Save(Nested(), "nested.bmp")).Ok());
  ASSERT_TRUE(session.QuickStart(core::TImageType::CadGerber).Ok());
  raster::Bitmap picture(120, 80, core::PixelFormat::Bit32);
  render::BitmapCanvas canvas(picture);
  const ViewTransform t = session.PaintPolyGroups(canvas, 120, 80, core::TDisplayMode::RasterPolyline);
  EXPECT_DOUBLE_EQ(t.ScreenPerVector, 0.2);  // 80 picture rows for 40 x 10 vector units
  EXPECT_EQ(session.Display().PolygonSeqCounter, 4);
  // The dot's middle is black, the window around it white, the page white.
  EXPECT_EQ(picture.PixelColor(60, 40), kBlack);
  EXPECT_EQ(picture.PixelColor(46, 40), kWhite);
  EXPECT_EQ(picture.PixelColor(2, 2), kWhite);
}

TEST(ViewTransform, TheLimitingSideDecides) {
  struct Case {
    int32_t pw, ph, iw, ih;
    double spv, bps;
  };
  const Case cases[] = {
      {600, 400, 600, 400, 0.1, 1.0},   // 1:1, resolution 10
      {300, 400, 600, 400, 0.05, 2.0},  // narrower picture: the widths decide
      {600, 200, 600, 400, 0.05, 2.0},  // flatter picture: the heights decide
      {0, 0, 0, 0, 1.0, 1.0},           // empty sizes count as 1
  };
  for (const auto& c : cases) {
    const ViewTransform t = ViewTransform::For(c.pw, c.ph, c.iw, c.ih, c.iw * 10.0, c.ih * 10.0);
    EXPECT_DOUBLE_EQ(t.ScreenPerVector, c.spv) << c.pw << "x" << c.ph;
    EXPECT_DOUBLE_EQ(t.BitmapPerScreen, c.bps) << c.pw << "x" << c.ph;
  }
  const ViewTransform t = ViewTransform::For(300, 200, 600, 400, 6000, 4000);
  EXPECT_EQ(t.VectorToScreen(25, 35), (core::TRVPoint{1, 2}));  // 1.25 and 1.75
  EXPECT_EQ(t.VectorToScreen(30, 50), (core::TRVPoint{2, 2}));  // 1.5 and 2.5: halves to even
  EXPECT_EQ(t.ScreenToBitmap(3, 5), (core::TRVPoint{6, 10}));
  EXPECT_EQ(t.ScreenToVector(3, 5), (core::TRVPoint{60, 100}));
}

TEST(StatusTexts, WordingOfTheStatusBar) {
  const core::PolyGroupStats stats{3, 120, 7};
  EXPECT_EQ(QuickStartStatusText(stats), "Lyrs(3)Pxls:120->Plgns:7");
  EXPECT_EQ(MenuStatusText(stats), "Lyrs(3)Pxl:120->Plgns:7");
  EXPECT_EQ(ViewStatusText(stats), "Lyr(3)Pxl:120->Plgns:7");
  EXPECT_EQ(PolygonStatusText({40, 9}), "Pxls:40 -> Pts:9");
  EXPECT_EQ(RefitStatusText(500, 320), "Pts:500 -> 320");
  EXPECT_EQ(ZoomStatusText(640, 480, 1.0 / 3.0), "640*480-Zoom:0.33");
  EXPECT_EQ(ImageStatusText(640, 480, core::PixelFormat::Bit8),
            "640*480-" + std::string(core::Name(core::PixelFormat::Bit8)));
  EXPECT_EQ(ElapsedStatusText(3725), " 1: 2: 5 sec");
  EXPECT_EQ(ProgressStatusText({core::Stage::Traced, 12, 0}), "Polygons:12");
  EXPECT_EQ(ProgressStatusText({core::Stage::Finished, 61500, 0}), " 0: 1: 1 sec");
  EXPECT_EQ(ProgressStatusText({core::Stage::Prepared, 20, 0}),
            std::string(core::Name(core::TRasterAction::WaterPaintImage)));
  EXPECT_EQ(ProgressStatusText({core::Stage::Tracing, 1, 2}), "");
}

}  // namespace
}  // namespace quill::session
