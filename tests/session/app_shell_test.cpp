// The main window's logic driven through a scripted desktop: loading and the view, the mouse,
// the save, close and undo flows, the quick-start buttons and the steps, and the command table's
// enabled rules and keys.
#include "session/app_shell.h"
#include "session_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "core/model.h"
#include "raster/codecs/codecs.h"
#include "render/bitmap_canvas.h"
#include "scripted_platform.h"
#include "session/commands.h"

namespace quill::session {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using vectorize::MouseButton;

using testing::kBlack;
using testing::kWhite;
using testing::Nested;

// A colour ramp, so every raster step changes it.
raster::Bitmap Ramp(int32_t w, int32_t h) {
  raster::Bitmap bmp(w, h, core::PixelFormat::Bit32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x)
      bmp.SetPixelColor(x, y, raster::ColorValue(x * 255 / w, y * 255 / h, 90));
  }
  return bmp;
}

class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-shell-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    shell.GetSession().Editor().AvailableMemory = [] { return std::optional<uint64_t>{}; };
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Save(const raster::Bitmap& picture, const std::string& name) {
    const auto path = dir_ / name;
    std::string error;
    EXPECT_TRUE(raster::EncodeImageFile(path, picture, &error)) << error;
    return path.string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  raster::Bitmap& Work() { return shell.GetSession().Ras().WorkBitmap(); }
  bool Enabled(CommandId id, int tag = 0) {
    const Command* c = FindCommand(id, tag);
    EXPECT_NE(c, nullptr);
    return c != nullptr && IsEnabled(*c, shell);
  }
  // Loads the nested picture into a 300 x 200 panel (fit 300 x 200, 0.5 picture pixels per
  // vector unit) and vectorizes it as CAD/Gerber.
  void LoadAndVectorize() {
    shell.SetDrawPanelSize({300, 200});
    ASSERT_TRUE(shell.LoadImageFile(Save(Nested(), "nested.bmp")));
    shell.QuickStart(core::TImageType::CadGerber);
    ASSERT_TRUE(shell.LastVectorizeResult().Ok()) << shell.LastVectorizeResult().Error;
  }

  fs::path dir_;
  core::QuillSettings settings;
  ScriptedPlatform platform;
  AppShell shell{settings, platform, "1.2.3"};
};

// Loading a 400 x 300 picture into a 900 x 600 panel fits it; zoom in and out move it about its
// centre, and the status panels and caption follow.
TEST_F(AppShellTest, LoadingFitsThePictureAndZoomFollowsTheWorkedExample) {
  shell.SetDrawPanelSize({900, 600});
  const std::string file = Save(Ramp(400, 300), "ramp.bmp");
  ASSERT_TRUE(shell.LoadImageFile(file));
  EXPECT_TRUE(shell.PictureVisible());
  EXPECT_EQ(shell.Picture(), (Placement{50, 0, 800, 600}));
  EXPECT_EQ(shell.Caption(), "Quillworks (1.2.3) -- " + file);
  EXPECT_EQ(shell.Panel(3), "800*600-Zoom:2.00");
  EXPECT_EQ(shell.Panel(4), "400*300-" + std::string(core::Name(Work().Format())));
  EXPECT_EQ(shell.Panel(5), "Raster");
  ASSERT_FALSE(platform.pointerMoves.empty());
  EXPECT_EQ(platform.pointerMoves.front().origin, PointerOrigin::Screen);
  EXPECT_DOUBLE_EQ(shell.Transform().BitmapPerScreen, 0.5);

  ASSERT_TRUE(RunCommand(CommandId::ZoomIn, shell));
  EXPECT_EQ(shell.Picture(), (Placement{-350, -300, 1600, 1200}));
  EXPECT_EQ(shell.Bars().Horizontal, (ScrollBarState{true, 0, 710, 145, 350}));
  EXPECT_TRUE(shell.Bars().Vertical.Visible);
  EXPECT_EQ(shell.Panel(3), "1600*1200-Zoom:4.00");
  ASSERT_TRUE(HandleKey(shell, Key::Minus, true));
  EXPECT_EQ(shell.Picture(), (Placement{50, 0, 800, 600}));
  // The menu's "Top" and the Up key move the picture down by a third of the panel.
  ASSERT_TRUE(RunCommand(CommandId::Pan, shell, 1));
  EXPECT_EQ(shell.Picture().Top, 200);
  ASSERT_TRUE(HandleKey(shell, Key::Home, false));
  EXPECT_EQ(shell.Picture(), (Placement{50, 0, 800, 600}));

  // The wheel brings the point under the pointer to the centre, sends the pointer there, zooms.
  platform.pointerMoves.clear();
  shell.Wheel(700, 400, true);
  EXPECT_EQ(shell.Picture(), (Placement{-600, -400, 1600, 1200}));
  ASSERT_EQ(platform.pointerMoves.size(), 1u);
  EXPECT_EQ(platform.pointerMoves[0].origin, PointerOrigin::DrawPanel);
  EXPECT_EQ(platform.pointerMoves[0].x, 450);
  EXPECT_EQ(platform.pointerMoves[0].y, 300);
  // A scroll bar moves the picture and keeps its bar in step.
  shell.HorizontalScroll(100);
  EXPECT_EQ(shell.Picture().Left, -100);
  EXPECT_EQ(shell.Bars().Horizontal.Position, 100);
  shell.Home();

  // The rendered raster view has the picture's size.
  const raster::Bitmap picture = shell.RenderPicture();
  EXPECT_EQ(picture.Width(), 800);
  EXPECT_EQ(picture.Height(), 600);
}

// A file that cannot be read says why and leaves no picture behind.
TEST_F(AppShellTest, AFailedLoadSaysWhy) {
  std::ofstream(Path("broken.bmp")) << "not a bitmap";
  EXPECT_FALSE(shell.LoadImageFile(Path("broken.bmp")));
  EXPECT_FALSE(shell.PictureVisible());
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_THAT(platform.messages[0], StartsWith("Can't open '" + Path("broken.bmp") + "': "));
}

// "Move Polygon": a press on a polygon and a release 25 picture pixels to the right at 0.5
// picture pixels per vector unit moves it by 50 vector units.
TEST_F(AppShellTest, MovePolygonConvertsPicturePixelsToVectorUnits) {
  LoadAndVectorize();
  ASSERT_EQ(shell.Picture(), (Placement{0, 0, 300, 200}));
  ASSERT_DOUBLE_EQ(shell.Transform().ScreenPerVector, 0.5);
  ASSERT_TRUE(RunCommand(CommandId::EditAction, shell, static_cast<int>(core::TEditAction::MovePolygon)));
  EXPECT_EQ(shell.CurrentView(), View::PolyGroups);

  // Picture (60, 100) is vector point (120, 200), image pixel (12, 20) of the black frame.
  const MouseFeedback down = shell.MouseDown(MouseButton::Left, false, 60, 100);
  core::TR2VPolyGroup* group = shell.GetSession().EditController().DownGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(down.Highlight.has_value());
  EXPECT_THAT(shell.Panel(2), StartsWith("L("));
  const core::TRect before = core::GetPolygonExtent(group->Polygon);
  // The move repaints, which leaves no highlight to draw.
  EXPECT_FALSE(shell.MouseUp(MouseButton::Left, 85, 100).Highlight.has_value());
  const core::TRect after = core::GetPolygonExtent(group->Polygon);
  EXPECT_EQ(after.Left - before.Left, 50);
  EXPECT_EQ(after.Right - before.Right, 50);
  EXPECT_EQ(after.Top, before.Top);

  // A click beyond every polygon says so.
  shell.MouseDown(MouseButton::Left, false, 400, 300);
  EXPECT_EQ(shell.Panel(2), "No Found!");

  // A query only shows the pick and keeps its highlight.
  ASSERT_TRUE(RunCommand(CommandId::QueryPolygon, shell));
  shell.MouseDown(MouseButton::Left, false, 150, 100);
  EXPECT_TRUE(shell.MouseUp(MouseButton::Left, 150, 100).Highlight.has_value());
  EXPECT_THAT(shell.Panel(2), ::testing::HasSubstr(")L("));
}

// Dragging with the right button pans only in "Free"; the pointer's position and colour are
// shown in image pixels.
TEST_F(AppShellTest, RightDragPansOnlyInFreeMode) {
  LoadAndVectorize();
  // 0.2 image pixels per picture pixel: (30, 24) is pixel (6, 5) of the white page, (60, 30)
  // pixel (12, 6) of the black frame.
  shell.MouseMove(false, 30, 24);
  EXPECT_EQ(shell.Panel(0), "(6,5)");
  EXPECT_EQ(shell.Panel(1), "r(255,255,255) c(0,0,0,0)");
  shell.MouseMove(false, 60, 30);
  EXPECT_EQ(shell.Panel(0), "(12,6)");
  EXPECT_EQ(shell.Panel(1), "r(0,0,0) c(0,0,0,255)");
  // Outside the picture nothing is written.
  shell.MouseMove(false, 300, 10);
  EXPECT_EQ(shell.Panel(0), "(12,6)");

  shell.MouseDown(MouseButton::Right, false, 100, 100);
  shell.MouseMove(true, 110, 95);
  EXPECT_EQ(shell.Picture(), (Placement{10, -5, 300, 200}));

  ASSERT_TRUE(RunCommand(CommandId::EditAction, shell, static_cast<int>(core::TEditAction::DeletePolygon)));
  const Placement before = shell.Picture();
  shell.MouseDown(MouseButton::Right, false, 100, 100);
  shell.MouseMove(true, 120, 120);
  EXPECT_EQ(shell.Picture(), before);
}

// Qlty+ and Qlty- step the two tolerances within their limits and refit only on a change; Buf+
// and Buf- step the outline shift likewise.
TEST_F(AppShellTest, QualityAndBufferStepsKeepTheirLimits) {
  LoadAndVectorize();
  struct Case {
    int32_t deg, vec;
    bool finer;
    int32_t wantDeg, wantVec;
  } const cases[] = {
      {5, 2, true, 1, 1},
      {82, 10, false, 91, 13},
      {91, 30, false, 90, 30},
      {20, 31, false, 29, 30},
  };
  for (const Case& c : cases) {
    settings.DegTolerance = c.deg;
    settings.VecTolerance = c.vec;
    shell.QualityStep(c.finer);
    EXPECT_EQ(settings.DegTolerance, c.wantDeg) << c.deg;
    EXPECT_EQ(settings.VecTolerance, c.wantVec) << c.vec;
    EXPECT_EQ(shell.CurrentView(), View::PolyGroups);
  }
  EXPECT_THAT(shell.Panel(7), StartsWith("Pts:"));

  // No change, no refit: the refit would set the edit action back to "Free".
  vectorize::TQuillEditor& editor = shell.GetSession().Editor();
  settings.DegTolerance = 1;
  settings.VecTolerance = 1;
  editor.SetEditAction(core::TEditAction::MovePolygon);
  shell.QualityStep(true);
  EXPECT_EQ(editor.GetEditAction(), core::TEditAction::MovePolygon);

  struct BufCase {
    int32_t from;
    bool increase;
    int32_t want;
  } const buffers[] = {{29, true, 30}, {2, false, 1}, {10, true, 13}, {10, false, 7}};
  for (const BufCase& c : buffers) {
    settings.InOutLineShiftPxl = c.from;
    shell.BufferStep(c.increase);
    EXPECT_EQ(settings.InOutLineShiftPxl, c.want) << c.from;
  }
  settings.InOutLineShiftPxl = 30;
  editor.SetEditAction(core::TEditAction::MovePolygon);
  shell.BufferStep(true);
  EXPECT_EQ(settings.InOutLineShiftPxl, 30);
  EXPECT_EQ(editor.GetEditAction(), core::TEditAction::MovePolygon);
  settings.InOutLineShiftPxl = 27;
  shell.BufferStep(true);
  EXPECT_EQ(editor.GetEditAction(), core::TEditAction::Free);
}

// A quick-start button leaves every setting as it was; the first picture shows the run's display
// mode and the counts of the run, a later refresh the restored mode.
TEST_F(AppShellTest, QuickStartRestoresEverySettingAndShowsTheRunsModeOnce) {
  shell.QuickStart(core::TImageType::Photo);
  EXPECT_EQ(shell.LastVectorizeResult().Status, core::RunStatus::Refused);
  shell.SetDrawPanelSize({300, 200});
  ASSERT_TRUE(shell.LoadImageFile(Save(Nested(), "nested.bmp")));
  settings.ImageType = core::TImageType::Photo;
  settings.DegTolerance = 33;
  const core::QuillSettings before = settings;
  ASSERT_TRUE(RunCommand(CommandId::QuickStart, shell, static_cast<int>(core::TImageType::CadGerber)));
  EXPECT_EQ(settings, before);
  EXPECT_EQ(shell.CurrentView(), View::PolyGroups);
  EXPECT_THAT(shell.Panel(2), StartsWith("Lyrs(4)Pxls:"));
  EXPECT_EQ(shell.Panel(5), "RasterPolyline");
  // The picture is painted in the run's mode (outlines drawn) until the next refresh.
  const raster::Bitmap first = shell.RenderPicture();
  EXPECT_EQ(shell.RenderPicture(), first);
  ASSERT_TRUE(HandleKey(shell, Key::F5, false));
  EXPECT_EQ(shell.Panel(5), "Raster");
  EXPECT_NE(shell.RenderPicture(), first);
  EXPECT_THAT(shell.Panel(2), StartsWith("Lyr(4)Pxl:"));

  // The pen-drawing menu sets the style, which stays, and runs the button.
  ASSERT_TRUE(RunCommand(CommandId::PenDrawingStyle, shell, 1));
  EXPECT_EQ(settings.PenDrawingStyle, core::TPenDrawingStyle::ComplexShape);
  EXPECT_EQ(settings.ImageType, core::TImageType::Photo);
}

// One undo step: the second Undo says so and changes nothing. Redo repeats the last speed-button
// action, not a filter or a Raster Process menu command.
TEST_F(AppShellTest, UndoOnceAndRedoRepeatsTheLastSpeedButton) {
  shell.SetDrawPanelSize({900, 600});
  ASSERT_TRUE(shell.LoadImageFile(Save(Ramp(40, 30), "ramp.bmp")));
  const raster::Bitmap loaded = Work();
  EXPECT_FALSE(Enabled(CommandId::Redo));

  ASSERT_TRUE(RunCommand(CommandId::RasterProcess, shell, 9));  // "Darken" from the menu
  EXPECT_EQ(shell.LastRasterAction(), 0);
  EXPECT_FALSE(Enabled(CommandId::Redo));
  EXPECT_TRUE(Enabled(CommandId::Undo));
  ASSERT_TRUE(RunCommand(CommandId::Undo, shell));
  EXPECT_EQ(Work(), loaded);
  EXPECT_FALSE(Enabled(CommandId::Undo));
  // Ctrl+Z runs even though the menu item is disabled, and says there is nothing to undo.
  ASSERT_TRUE(HandleKey(shell, Key::Z, true));
  EXPECT_THAT(platform.messages, ElementsAre("Can't be Undo more"));
  EXPECT_EQ(Work(), loaded);

  ASSERT_TRUE(RunCommand(CommandId::RasterSpeedButton, shell, 8));  // "L+"
  ASSERT_TRUE(RunCommand(CommandId::Filter, shell, 7));             // "Blur"
  EXPECT_EQ(shell.LastRasterAction(), 8);
  ASSERT_TRUE(Enabled(CommandId::Redo));
  const raster::Bitmap blurred = Work();
  raster::Bitmap expected = blurred;
  ASSERT_TRUE(shell.GetSession().Ras().ApplyRasterAction(expected, 8).Ok());
  shell.SelectView(View::PolyGroups);
  ASSERT_TRUE(HandleKey(shell, Key::Y, true));
  EXPECT_EQ(shell.CurrentView(), View::Raster);
  EXPECT_EQ(Work(), expected);
  ASSERT_TRUE(RunCommand(CommandId::Undo, shell));
  EXPECT_EQ(Work(), blurred);
}

// Saving a vector file: an existing name asks "Override existent file '%s' ?"; No opens the
// dialog again with a fresh proposal, Cancel there ends without writing; the chosen filter
// decides the extension; Yes overwrites and reports the name.
TEST_F(AppShellTest, SaveAsksBeforeOverwritingAndNoReopensTheDialog) {
  LoadAndVectorize();
  const std::string existing = Path("out.ai");
  std::ofstream(existing) << "keep";
  platform.saveAnswers = {FileDialogAnswer{existing, 1}, std::nullopt};
  platform.confirmAnswers = {false};
  ASSERT_TRUE(RunCommand(CommandId::SavePolyGroup, shell));
  EXPECT_THAT(platform.questions, ElementsAre("Override existent file '" + existing + "' ?"));
  ASSERT_EQ(platform.saveRequests.size(), 2u);
  EXPECT_EQ(platform.saveRequests[0].Title, "Save Vector File");
  EXPECT_EQ(platform.saveRequests[0].Filter, kVectorSaveFilter);
  // The second proposal: the folder of the last save with the opened picture's name.
  EXPECT_EQ(platform.saveRequests[1].FileName, Path("nested"));
  EXPECT_TRUE(platform.messages.empty());
  {
    std::ifstream in(existing);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
  }

  // Filter 2 turns the name into a DXF file, which does not exist yet: no question.
  platform.questions.clear();
  platform.saveAnswers = {FileDialogAnswer{existing, 2}};
  ASSERT_TRUE(RunCommand(CommandId::SavePolyGroup, shell));
  EXPECT_TRUE(platform.questions.empty());
  EXPECT_THAT(platform.messages, ElementsAre("File saved as...\r\r" + Path("out.dxf")));
  EXPECT_GT(fs::file_size(Path("out.dxf")), 100u);

  // The metafile filter is offered; its writer answers for itself and nothing is written.
  platform.messages.clear();
  platform.saveAnswers = {FileDialogAnswer{existing, 4}};
  ASSERT_TRUE(RunCommand(CommandId::SavePolyGroup, shell));
  EXPECT_THAT(platform.messages, ElementsAre("Sorry, not supported yet."));
  EXPECT_FALSE(fs::exists(Path("out.wmf")));
  // A folder that does not exist: the reason is shown instead of silence.
  platform.messages.clear();
  platform.saveAnswers = {FileDialogAnswer{Path("no/such/folder/x.dxf"), 2}};
  ASSERT_TRUE(RunCommand(CommandId::SavePolyGroup, shell));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_THAT(platform.messages[0], StartsWith("Can't save '" + Path("no/such/folder/x.dxf") + "': "));

  platform.messages.clear();
  platform.saveAnswers = {FileDialogAnswer{existing, 1}};
  platform.confirmAnswers = {true};
  ASSERT_TRUE(RunCommand(CommandId::SavePolyGroup, shell));
  EXPECT_THAT(platform.messages, ElementsAre("File saved as...\r\r" + existing));
  EXPECT_GT(fs::file_size(existing), 100u);
}

// The chosen filter's extension replaces the name's; an index naming no filter leaves it.
TEST(SaveNameTest, TheChosenFilterDecidesTheExtension) {
  struct Case {
    const char* file;
    int index;
    const char* want;
  } const cases[] = {
      {"/tmp/a.ai", 2, "/tmp/a.dxf"}, {"/tmp/a", 3, "/tmp/a.gbr"},   {"/tmp/a.b.ai", 1, "/tmp/a.b.ai"},
      {"/tmp/a.ai", 0, "/tmp/a.ai"},  {"/tmp/a.ai", 5, "/tmp/a.ai"}, {"/tmp/a.dxf", 4, "/tmp/a.wmf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithFilterExtension(c.file, kVectorSaveFilter, c.index), c.want) << c.file << " " << c.index;
  }
  EXPECT_EQ(WithFilterExtension("/tmp/p.png", kRasterSaveFilter, 2), "/tmp/p.jpg");
}

// Saving the raster file in the polygroup view writes the painted vectors at the loaded size.
TEST_F(AppShellTest, SavingTheRasterFileWritesTheViewAtTheLoadedSize) {
  LoadAndVectorize();
  platform.saveAnswers = {FileDialogAnswer{Path("view.png"), 1}};
  ASSERT_TRUE(RunCommand(CommandId::SaveRasterFile, shell));
  ASSERT_EQ(platform.saveRequests.size(), 1u);
  EXPECT_EQ(platform.saveRequests[0].FileName, Path("nested.bmp"));
  EXPECT_THAT(platform.messages, ElementsAre("File saved as...\r\r" + Path("view.bmp")));
  raster::Bitmap saved;
  ASSERT_TRUE(shell.GetSession().LoadPicture(Path("view.bmp"), saved).Ok());
  EXPECT_EQ(saved.Width(), 60);
  EXPECT_EQ(saved.Height(), 40);
  EXPECT_EQ(shell.Picture().Width, 60);
}

// The window refuses to close while an operation runs and asks otherwise; closing the file hides
// the picture and forgets its undo step.
TEST_F(AppShellTest, CloseQueryAndCloseFile) {
  shell.SetDrawPanelSize({900, 600});
  ASSERT_TRUE(shell.LoadImageFile(Save(Ramp(40, 30), "ramp.bmp")));
  shell.SetWorkerRunning(true);
  EXPECT_FALSE(shell.CloseQuery());
  EXPECT_TRUE(platform.questions.empty());
  shell.SetWorkerRunning(false);
  platform.confirmAnswers = {false, true};
  EXPECT_FALSE(shell.CloseQuery());
  EXPECT_TRUE(shell.CloseQuery());
  EXPECT_THAT(platform.questions, ElementsAre(kExitQuestion, kExitQuestion));
  ASSERT_TRUE(RunCommand(CommandId::Exit, shell));
  EXPECT_EQ(platform.closeRequests, 1);

  ASSERT_TRUE(RunCommand(CommandId::RasterSpeedButton, shell, 8));
  platform.confirmAnswers = {true};  // release everything
  ASSERT_TRUE(RunCommand(CommandId::CloseFile, shell));
  EXPECT_FALSE(shell.PictureVisible());
  EXPECT_EQ(shell.Caption(), "Quillworks (1.2.3) -- ");
  EXPECT_FALSE(shell.HasImage());
  EXPECT_FALSE(shell.CanUndo());
  EXPECT_FALSE(Enabled(CommandId::Home));
}

// A quick start on a worker thread: while it runs, the view keeps working and everything that
// touches the picture or the vectors is refused; the result arrives on the shell's thread.
TEST_F(AppShellTest, AQuickStartOnAWorkerLeavesTheViewUsable) {
  shell.SetDrawPanelSize({300, 200});
  ASSERT_TRUE(shell.LoadImageFile(Save(Nested(), "nested.bmp")));
  std::promise<void> gate;
  std::thread worker;
  std::function<void()> pendingDone;
  int handedOver = 0;
  shell.SetWorkRunner([&](std::function<void()> work, std::function<void()> done) {
    ++handedOver;
    worker = std::thread([work = std::move(work), start = gate.get_future()]() mutable {
      start.wait();
      work();
    });
    pendingDone = std::move(done);
  });
  const core::QuillSettings before = settings;
  ASSERT_TRUE(RunCommand(CommandId::QuickStart, shell, static_cast<int>(core::TImageType::CadGerber)));
  EXPECT_TRUE(shell.IsBusy());
  EXPECT_FALSE(Enabled(CommandId::QuickStart, 0));
  EXPECT_FALSE(RunCommand(CommandId::SaveRasterFile, shell));
  EXPECT_FALSE(shell.CloseQuery());
  shell.QuickStart(core::TImageType::Photo);  // a second start is not handed over
  shell.RasterChange(8, true);
  EXPECT_EQ(handedOver, 1);
  ASSERT_TRUE(RunCommand(CommandId::ZoomIn, shell));
  EXPECT_EQ(shell.Picture().Width, 600);
  EXPECT_EQ(shell.Panel(3), "600*400-Zoom:10.00");

  gate.set_value();
  worker.join();
  pendingDone();
  EXPECT_FALSE(shell.IsBusy());
  EXPECT_TRUE(shell.LastVectorizeResult().Ok());
  EXPECT_EQ(settings, before);
  EXPECT_EQ(shell.LastRasterAction(), 0);
  EXPECT_THAT(shell.Panel(2), StartsWith("Lyrs(4)Pxls:"));
  EXPECT_EQ(shell.Panel(5), "RasterPolyline");
  EXPECT_EQ(shell.RenderPicture().Width(), 600);
}

// Esc asks only while an operation runs and raises the stop token on Yes.
TEST_F(AppShellTest, EscapeAsksOnlyWhileBusy) {
  HandleKey(shell, Key::Escape, false);
  EXPECT_TRUE(platform.questions.empty());
  EXPECT_FALSE(shell.GetSession().Stop().StopRequested());
  shell.SetWorkerRunning(true);
  platform.confirmAnswers = {false, true};
  EXPECT_FALSE(shell.Escape());
  EXPECT_FALSE(shell.GetSession().Stop().StopRequested());
  ASSERT_TRUE(HandleKey(shell, Key::Escape, false));
  EXPECT_TRUE(shell.GetSession().Stop().StopRequested());
  EXPECT_THAT(platform.questions, ElementsAre(kStopTaskQuestion, kStopTaskQuestion));
  shell.SetWorkerRunning(false);
}

// Which commands are enabled in which state.
TEST_F(AppShellTest, EnabledRulesFollowTheState) {
  // Nothing loaded: only the commands that need nothing.
  EXPECT_TRUE(Enabled(CommandId::Open));
  EXPECT_TRUE(Enabled(CommandId::ShowDemo));
  for (CommandId id :
       {CommandId::SaveRasterFile, CommandId::SavePolyGroup, CommandId::Home, CommandId::ZoomIn,
        CommandId::Undo, CommandId::Redo, CommandId::Copy, CommandId::Escape}) {
    EXPECT_FALSE(Enabled(id)) << static_cast<int>(id);
  }
  EXPECT_FALSE(Enabled(CommandId::QuickStart, 0));
  // Flatten and Del Small Polygons say themselves that there is nothing to work on.
  ASSERT_TRUE(RunCommand(CommandId::FlattenAll, shell));
  ASSERT_TRUE(RunCommand(CommandId::DelSmallPolygons, shell));
  EXPECT_THAT(platform.messages, ElementsAre(kNoPolyGroupData, kNoPolyGroupData));
  // The dialogs that are not part of the window yet exist and stay disabled in every state.
  const CommandId dialogs[] = {CommandId::RasterToVectorFile,
                               CommandId::VectorBatchConversion,
                               CommandId::RasterBatchConversion,
                               CommandId::ZoomWindow,
                               CommandId::About,
                               CommandId::Hint,
                               CommandId::Settings,
                               CommandId::RasterToPolyGroups,
                               CommandId::LoadGif89a,
                               CommandId::MakeThumbnail};
  auto dialogsDisabled = [&] {
    for (CommandId id : dialogs)
      EXPECT_FALSE(Enabled(id)) << static_cast<int>(id);
  };
  dialogsDisabled();

  LoadAndVectorize();
  for (CommandId id :
       {CommandId::SaveRasterFile, CommandId::SavePolyGroup, CommandId::Home, CommandId::ZoomIn,
        CommandId::Copy, CommandId::ReLayerAll, CommandId::PolyDisplaySwitch}) {
    EXPECT_TRUE(Enabled(id)) << static_cast<int>(id);
  }
  EXPECT_TRUE(Enabled(CommandId::QualityStep, 1));
  EXPECT_FALSE(Enabled(CommandId::SavePolygon));  // no stand-alone polygon traced
  EXPECT_FALSE(Enabled(CommandId::Undo));
  dialogsDisabled();

  // While an operation runs: data commands off, the view and Esc on.
  shell.SetWorkerRunning(true);
  for (CommandId id : {CommandId::SaveRasterFile, CommandId::SavePolyGroup, CommandId::Open,
                       CommandId::CloseFile, CommandId::Paste, CommandId::NextDisplayMode}) {
    EXPECT_FALSE(Enabled(id)) << static_cast<int>(id);
  }
  EXPECT_FALSE(Enabled(CommandId::QuickStart, 0));
  for (CommandId id : {CommandId::Home, CommandId::ZoomIn, CommandId::ZoomOut, CommandId::Refresh,
                       CommandId::Escape, CommandId::Exit}) {
    EXPECT_TRUE(Enabled(id)) << static_cast<int>(id);
  }
  EXPECT_TRUE(Enabled(CommandId::Pan, 2));
  // A key of a data command does nothing then; zoom still works.
  EXPECT_FALSE(HandleKey(shell, Key::F2, false));
  EXPECT_TRUE(HandleKey(shell, Key::Plus, true));
  EXPECT_EQ(shell.Picture().Width, 600);
  EXPECT_TRUE(shell.RenderPicture().Empty());
  shell.SetWorkerRunning(false);

  // The settings dialog's commands come alive once the window has the dialog.
  int dialogRuns = 0;
  shell.SetSettingsDialog([&] {
    ++dialogRuns;
    return true;
  });
  EXPECT_TRUE(Enabled(CommandId::Settings));
  EXPECT_TRUE(Enabled(CommandId::RasterToPolyGroups));
  ASSERT_TRUE(RunCommand(CommandId::RasterToPolyGroups, shell));
  EXPECT_EQ(dialogRuns, 1);
  EXPECT_THAT(shell.Panel(2), StartsWith("Lyrs(4)Pxl:"));
}

// The table itself: one entry per command and tag, every entry captioned, every button on a bar
// of the band, every key bound to a command that runs something.
TEST(CommandTableTest, EntriesAreUniqueAndPlaced) {
  std::set<std::pair<int, int>> seen;
  std::set<std::string> names;
  for (const Command& c : CommandTable()) {
    EXPECT_TRUE(seen.insert({static_cast<int>(c.Id), c.Tag}).second) << c.Name;
    EXPECT_FALSE(c.Caption.empty()) << c.Name;
    if (!c.Name.empty()) {
      EXPECT_TRUE(names.insert(c.Name).second) << c.Name;
    }
    if (!c.ToolBar.empty()) {
      EXPECT_NE(std::find(kToolBars.begin(), kToolBars.end(), c.ToolBar), kToolBars.end()) << c.Name;
    }
    EXPECT_EQ(FindCommand(c.Id, c.Tag), &c);
  }
  // The four quick-start buttons and the four step buttons sit on the quick-start bar.
  int quickStartBar = 0;
  for (const Command& c : CommandTable())
    quickStartBar += c.ToolBar == "tlbarQuickStart";
  EXPECT_EQ(quickStartBar, 8);
  for (int k = 0; k <= static_cast<int>(Key::Escape); ++k) {
    const Command* command = CommandForKey(static_cast<Key>(k), true);
    ASSERT_NE(command, nullptr) << k;
    EXPECT_NE(command->Handler, nullptr) << k;
  }
}

// Keys and the debug menu: C copies with or without Ctrl, D only with Ctrl shows the debug menu,
// F2 and the display switch step the mode through 0..5, the orientation items name themselves.
TEST_F(AppShellTest, KeysAndTheDebugMenu) {
  LoadAndVectorize();
  const Command* ccw = FindCommand(CommandId::OrientCCW);
  ASSERT_NE(ccw, nullptr);
  EXPECT_FALSE(IsVisible(*ccw, shell));
  EXPECT_FALSE(HandleKey(shell, Key::D, false));
  EXPECT_FALSE(shell.DebugMenuVisible());
  ASSERT_TRUE(HandleKey(shell, Key::D, true));
  EXPECT_TRUE(IsVisible(*ccw, shell));
  EXPECT_TRUE(IsVisible(*FindCommand(CommandId::RasterToVectorFile), shell));
  ASSERT_TRUE(RunCommand(*ccw, shell));
  EXPECT_EQ(shell.Panel(2), "Orient Polygon CCW");
  ASSERT_TRUE(RunCommand(CommandId::OrientCW, shell));
  EXPECT_EQ(shell.Panel(2), "Orient Polygon CW");

  ASSERT_TRUE(HandleKey(shell, Key::C, false));
  EXPECT_EQ(platform.clipboard.Width(), 60);
  EXPECT_EQ(platform.clipboard.Height(), 40);

  settings.gDispMode = core::TDisplayMode::Raster;
  std::vector<std::string> modes;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(i % 2 == 0 ? HandleKey(shell, Key::F2, false)
                           : RunCommand(CommandId::PolyDisplaySwitch, shell));
    modes.push_back(shell.Panel(5));
  }
  EXPECT_THAT(modes,
              ElementsAre("Polyline", "RasterPolyline", "Gerber", "LayerdPolygon", "PolyBezier", "Raster"));

  ASSERT_TRUE(HandleKey(shell, Key::Digit3, false));
  EXPECT_EQ(shell.CurrentView(), View::Polygon);
  EXPECT_FALSE(shell.RasterToolBarVisible());
  ASSERT_TRUE(HandleKey(shell, Key::Digit1, false));
  EXPECT_TRUE(shell.RasterToolBarVisible());
}

// Start-up: a second instance is told and ends; the first command-line argument naming a file is
// opened, as is the first dropped file; the demo says which file is missing.
TEST_F(AppShellTest, StartUpCommandLineAndDemo) {
  platform.singleInstanceFree = false;
  EXPECT_FALSE(shell.StartUp());
  EXPECT_THAT(platform.messages, ElementsAre("Another Quillworks is already running!"));
  platform.messages.clear();

  shell.SetDrawPanelSize({900, 600});
  const std::string second = Save(Ramp(40, 30), "second.bmp");
  const std::string third = Save(Nested(), "third.bmp");
  EXPECT_FALSE(shell.OpenCommandLineFile({Path("missing.bmp")}));
  EXPECT_TRUE(shell.OpenCommandLineFile({Path("missing.bmp"), second, third}));
  EXPECT_EQ(shell.Caption(), "Quillworks (1.2.3) -- " + second);

  // Of three dropped files only the first is opened.
  shell.DropFiles({third, second, Path("missing.bmp")});
  EXPECT_EQ(shell.Caption(), "Quillworks (1.2.3) -- " + third);
  EXPECT_TRUE(platform.messages.empty());

  shell.SetProgramFolder(dir_.string());
  ASSERT_TRUE(RunCommand(CommandId::ShowDemo, shell));
  const std::string image = (dir_ / "Samples/PenDrawing.jpg").string();
  EXPECT_THAT(platform.messages, ElementsAre("Image File:\r\r" + image + " \r\r not exists."));
  fs::create_directories(dir_ / "Samples");
  Save(Nested(), "Samples/PenDrawing.jpg");
  platform.messages.clear();
  ASSERT_TRUE(RunCommand(CommandId::ShowDemo, shell));
  const std::string events = (dir_ / "EventFiles/AutoDemo.evf").string();
  EXPECT_THAT(platform.messages, ElementsAre("Event File:\r\r" + events + " \r\r not exists."));
  fs::create_directories(dir_ / "EventFiles");
  std::ofstream(events) << "";
  ASSERT_TRUE(RunCommand(CommandId::ShowDemo, shell));
  EXPECT_EQ(shell.Caption(), "Quillworks (1.2.3) -- " + image);
}

// Paste takes the clipboard picture as the working image; an existing source image keeps its
// place and the picture keeps the source image's size.
TEST_F(AppShellTest, PasteKeepsTheSourceImage) {
  shell.SetDrawPanelSize({900, 600});
  platform.clipboard = Ramp(20, 10);
  platform.confirmAnswers = {true};
  ASSERT_TRUE(HandleKey(shell, Key::V, true));
  EXPECT_THAT(platform.questions, ElementsAre(kPasteQuestion));
  EXPECT_EQ(shell.GetSession().Ras().SourceBitmap().Width(), 20);
  EXPECT_TRUE(shell.PictureVisible());

  ASSERT_TRUE(shell.LoadImageFile(Save(Ramp(40, 30), "ramp.bmp")));
  platform.confirmAnswers = {true};
  ASSERT_TRUE(HandleKey(shell, Key::V, false));
  EXPECT_EQ(Work().Width(), 20);
  EXPECT_EQ(shell.GetSession().Ras().SourceBitmap().Width(), 40);
  EXPECT_EQ(shell.Picture().Width, 40);
  EXPECT_EQ(shell.LoadWidth(), 40);
}

// Picks on the picture: the highlight toggles in XOR, a boolean click shows the booleaner's
// result, re-layering onto the pressed group itself is refused, and a click in
// "RasterToPolygon" traces one region and shows it.
TEST_F(AppShellTest, MouseActionsOnThePicture) {
  LoadAndVectorize();
  // Picture point = image pixel * 5: (60, 100) the frame, (150, 100) the dot, (110, 70) the
  // white window between them.
  ASSERT_TRUE(RunCommand(CommandId::EditAction, shell, static_cast<int>(core::TEditAction::MovePolygon)));
  const MouseFeedback press = shell.MouseDown(MouseButton::Left, false, 60, 100);
  ASSERT_TRUE(press.Highlight.has_value());
  raster::Bitmap picture = shell.RenderPicture();
  const raster::Bitmap clean = picture;
  render::BitmapCanvas canvas(picture);
  shell.DrawHighlight(canvas, *press.Highlight);
  EXPECT_NE(picture, clean);
  shell.DrawHighlight(canvas, *press.Highlight);
  EXPECT_EQ(picture, clean);

  // Layer PolyGroup: over the pressed group's parent nothing is asked; over the pressed group
  // itself the assignment is refused.
  ASSERT_TRUE(RunCommand(CommandId::EditAction, shell, static_cast<int>(core::TEditAction::LayerPolyGroup)));
  shell.MouseDown(MouseButton::Left, false, 150, 100);
  shell.MouseUp(MouseButton::Left, 110, 70);
  EXPECT_TRUE(platform.questions.empty());
  platform.confirmAnswers = {true};
  shell.MouseDown(MouseButton::Left, false, 150, 100);
  shell.MouseUp(MouseButton::Left, 150, 100);
  EXPECT_THAT(platform.questions, ElementsAre("Are you sure assigning to this PolygonGroup?"));
  EXPECT_THAT(platform.messages, ElementsAre("Can't Assigned to Self or Child"));

  // And: frame pressed, dot released; the view then shows the intersection.
  ASSERT_TRUE(RunCommand(CommandId::BooleanAction, shell, static_cast<int>(core::TEditAction::AndPolygon)));
  EXPECT_EQ(shell.Panel(2), "And Polygon");
  EXPECT_EQ(shell.PaintMode(), vectorize::BoolPaintMode::EditorGroups);
  shell.MouseDown(MouseButton::Left, false, 60, 100);
  shell.MouseUp(MouseButton::Left, 150, 100);
  EXPECT_EQ(shell.PaintMode(), vectorize::BoolPaintMode::AAndB);
  EXPECT_EQ(shell.Panel(2), ViewStatusText(core::GetPolyGroupStats(
                                &shell.GetSession().Booleaner().Results[boolean::kIntersection])));
  ASSERT_TRUE(RunCommand(CommandId::PaintBoolean, shell, 5));
  EXPECT_EQ(shell.Panel(2), ViewStatusText(core::GetPolyGroupStats(&shell.GetSession().Editor().Root)));

  // RasterToPolygon works on the raster view and shows the traced region.
  EXPECT_FALSE(Enabled(CommandId::SavePolygon));
  ASSERT_TRUE(RunCommand(CommandId::RasterToPolygon, shell));
  EXPECT_EQ(shell.CurrentView(), View::Raster);
  shell.MouseDown(MouseButton::Left, false, 60, 100);
  shell.MouseUp(MouseButton::Left, 60, 100);
  EXPECT_EQ(shell.CurrentView(), View::Polygon);
  EXPECT_THAT(shell.Panel(2), StartsWith("Pxls:"));
  EXPECT_TRUE(Enabled(CommandId::SavePolygon));
}

// Progress reports switch the view and write panels 3 and 6; while a worker runs nothing is
// painted.
TEST_F(AppShellTest, ProgressReportsWriteTheirPanels) {
  LoadAndVectorize();
  shell.SetWorkerRunning(true);
  shell.ShowProgress({core::Stage::Prepared, static_cast<int64_t>(core::TRasterAction::WaterPaintImage), 0});
  EXPECT_EQ(shell.CurrentView(), View::Raster);
  EXPECT_EQ(shell.Panel(3), std::string(core::Name(core::TRasterAction::WaterPaintImage)));
  shell.ShowProgress({core::Stage::Tracing, 10, 40});
  EXPECT_EQ(shell.Panel(3), std::string(core::Name(core::TRasterAction::WaterPaintImage)));
  shell.ShowProgress({core::Stage::Traced, 17, 0});
  EXPECT_EQ(shell.CurrentView(), View::PolyGroups);
  EXPECT_EQ(shell.Panel(3), "Polygons:17");
  EXPECT_TRUE(shell.RenderPicture().Empty());
  shell.ShowProgress({core::Stage::Finished, 3723000, 0});
  EXPECT_EQ(shell.Panel(6), " 1: 2: 3 sec");
  shell.SetWorkerRunning(false);
  EXPECT_FALSE(shell.RenderPicture().Empty());
  EXPECT_EQ(shell.Panel(3), "300*200-Zoom:5.00");
}

// Painting the vectors onto the picture keeps an undo step; re-colouring takes the polygons'
// colours from the working image.
TEST_F(AppShellTest, VectorsOntoThePictureAndColoursFromIt) {
  LoadAndVectorize();
  const raster::Bitmap before = Work();
  platform.confirmAnswers = {false};
  ASSERT_TRUE(RunCommand(CommandId::ApplyPolygonImage, shell));
  EXPECT_EQ(Work(), before);
  EXPECT_FALSE(shell.CanUndo());

  settings.gDispMode = core::TDisplayMode::Gerber;  // lime and black, unlike the picture
  platform.confirmAnswers = {true};
  ASSERT_TRUE(RunCommand(CommandId::ApplyPolygonImage, shell));
  EXPECT_EQ(shell.CurrentView(), View::Raster);
  EXPECT_NE(Work(), before);
  EXPECT_EQ(Work().Width(), 60);
  ASSERT_TRUE(RunCommand(CommandId::Undo, shell));
  EXPECT_EQ(Work(), before);

  // A blue picture colours every polygon blue (before, they were black and white).
  raster::Bitmap blue(60, 40, core::PixelFormat::Bit32);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 60; ++x)
      blue.SetPixelColor(x, y, raster::ColorValue(0, 0, 255));
  }
  Work() = blue;
  platform.confirmAnswers = {true};
  ASSERT_TRUE(RunCommand(CommandId::ApplyChangeToPolygroup, shell));
  EXPECT_EQ(shell.CurrentView(), View::PolyGroups);
  int polygons = 0;
  std::vector<const core::TR2VPolyGroup*> stack{&shell.GetSession().Editor().Root};
  while (!stack.empty()) {
    const core::TR2VPolyGroup* g = stack.back();
    stack.pop_back();
    if (!g->Polygon.PolyPts.empty()) {
      ++polygons;
      // The resampling's fixed-point average may land one level below a uniform value.
      EXPECT_EQ(g->Polygon.Color & 0x00FFFF, 0);
      EXPECT_GE(raster::BlueOf(g->Polygon.Color), 254);
    }
    for (const auto& child : g->Children) {
      if (child) stack.push_back(child.get());
    }
  }
  EXPECT_EQ(polygons, 4);
}

}  // namespace
}  // namespace quill::session
