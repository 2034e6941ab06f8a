#pragma once
// The main window without a window: which view is shown, where the picture lies, what the status
// panels and the caption say, the mouse protocol on the picture, and the flows behind the
// commands (open, save, close, undo, quick start, the quality and buffer steps, ...). It drives
// a Session and talks to the desktop only through PlatformOps, so the desktop app is a thin
// layer that forwards events, shows the state and paints the picture RenderPicture gives.
//
// Thread rules: one thread (the GUI thread). To run a long operation on a worker, the window
// calls SetWorkerRunning(true) before handing the session over and SetWorkerRunning(false) once
// the worker has ended. Meanwhile the shell touches neither the pictures nor the vectors: the
// commands that do are disabled (commands.h), the mouse tools and RenderPicture do nothing, the
// close query refuses, Esc asks whether to stop; zoom, pan, scrolling and the progress panels go
// on, and the window shows its last picture at the new size.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "raster/bitmap.h"
#include "render/canvas.h"
#include "session/platform_ops.h"
#include "session/session.h"
#include "session/small_dialogs.h"
#include "session/view_geometry.h"
#include "session/view_transform.h"

namespace quill::session {

// The three tabs.
enum class View : uint8_t { Raster = 0, PolyGroups = 1, Polygon = 2 };

// The window's fixed layout values.
inline constexpr std::array<const char*, 3> kTabCaptions = {"Raster Image", "PolyGroup", "Polygon"};
inline constexpr std::array<int32_t, 8> kStatusPanelWidths = {80, 150, 250, 150, 100, 60, 70, 50};
inline constexpr int32_t kInitialWindowWidth = 966;
inline constexpr int32_t kInitialWindowHeight = 661;
// The tool bars of the band, in the order ArrangeToolBars places them.
inline constexpr std::array<const char*, 6> kToolBars = {"tlbarFile",   "tlbarQuickStart", "tlbarRast",
                                                         "tlbarVector", "tlbarDisplay",    "tlbarBugReport"};

inline constexpr const char* kProgramTitle = "Quillworks";
inline constexpr const char* kAnotherInstance = "Another Quillworks is already running!";
inline constexpr const char* kExitQuestion = "Are you sure to exit?";
inline constexpr const char* kPasteQuestion = "Are you sure to Paste Image?";
inline constexpr const char* kOverrideOriginalQuestion = "Are you sure to override original Image?";
inline constexpr const char* kNoPolyGroupData = "No PolyGroup Data.";
inline constexpr const char* kApplyColorsQuestion = "Are you sure applying colors to PolyGroup?";
inline constexpr const char* kApplyPolygonImageQuestion =
    "Are you sure applying Polygon Image to RasterImage?";
inline constexpr const char* kDemoImage = "Samples/PenDrawing.jpg";
inline constexpr const char* kDemoEvents = "EventFiles/AutoDemo.evf";
inline constexpr const char* kRasterSaveTitle = "Save Raster File";
inline constexpr const char* kRasterSaveFilter =
    "Windows Bitmap(*.bmp)|*.bmp|JPEG(*.jpg)|*.jpg|GIF(*.gif)|*.gif|WMF(*.wmf)|*.wmf";
inline constexpr const char* kVectorSaveTitle = "Save Vector File";
inline constexpr const char* kVectorSaveFilter =
    "Adobe Illustrator (*.ai)|*.ai|AutoCad DXF(*.dxf)|*.dxf|Gerber 274X(*.gbr)|*.gbr|Microsoft Windows "
    "Metafile(*.wmf)|*.wmf";

// "Override existent file '%s' ?"
std::string OverrideQuestion(const std::string& file);
// "File saved as...%s%s%s": two carriage returns and the name.
std::string FileSavedText(const std::string& file);
// "%s (%s)" without a file, "%s (%s) -- %s" with one (possibly empty) file name.
std::string CaptionText(const std::string& versionText, const std::optional<std::string>& file);
// "Image File:%s%s%s %s%s not exists." and "Event File:..." with carriage returns around the name.
std::string MissingDemoText(bool imageFile, const std::string& file);
// The open dialog's filter: every readable picture, then one pair per decoder.
std::string OpenPictureFilter();
// "r(%d,%d,%d) c(%d,%d,%d,%d)" for a colour 0x00BBGGRR.
std::string ColorStatusText(int32_t color);
// "(%d,%d)".
std::string PositionStatusText(int32_t x, int32_t y);
// The file name with its extension replaced by the one of the filter's index (from 1) among
// the "description|pattern" pairs; unchanged when the index names no pair.
std::string WithFilterExtension(const std::string& file, const std::string& filter, int filterIndex);

// What the window draws straight onto the picture after a mouse event (after any repaint the
// event asked for), in XOR with DrawHighlight: a picked polygon. Empty when the event repainted
// the picture, which would have removed the highlight again.
struct MouseFeedback {
  std::optional<core::TR2VPolygonRec> Highlight;
};

class AppShell {
 public:
  // settings and platform must outlive the shell. versionText goes into the caption.
  AppShell(core::QuillSettings& settings, PlatformOps& platform, std::string versionText);
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  Session& GetSession() { return session_; }
  const Session& GetSession() const { return session_; }
  PlatformOps& Platform() { return platform_; }
  const std::string& VersionText() const { return versionText_; }

  // --- state the window shows ---
  View CurrentView() const { return currentView_; }
  int LastRasterAction() const { return lastRasterAction_; }
  vectorize::BoolPaintMode PaintMode() const { return boolPaintMode_; }
  // Panel i of the status bar (0..7).
  const std::string& Panel(int i) const { return panels_.at(static_cast<size_t>(i)); }
  const std::string& Caption() const { return caption_; }
  bool PictureVisible() const { return pictureVisible_; }
  const Placement& Picture() const { return picture_; }
  PanelSize DrawPanel() const { return panel_; }
  const ScrollBars& Bars() const { return bars_; }
  const ViewTransform& Transform() const { return transform_; }
  int32_t LoadWidth() const { return loadWidth_; }
  int32_t LoadHeight() const { return loadHeight_; }
  double VectorWidth() const;
  double VectorHeight() const;
  bool RasterToolBarVisible() const { return currentView_ == View::Raster; }
  bool VectorToolBarVisible() const { return currentView_ != View::Raster; }
  bool DebugMenuVisible() const { return debugMenuVisible_; }
  // The file names the open and save dialogs hold.
  const std::string& OpenFileName() const { return openFileName_; }
  const std::string& SaveFileName() const { return saveFileName_; }

  // Guards of the commands: a working image; vectors in Root; the one raster undo step; a step to
  // repeat (a speed button or the Image Effect button ran).
  bool HasImage() const;
  // Both false while an operation runs: the vectors belong to it then.
  bool HasPolyGroups() const;
  bool HasPolygon() const;
  bool CanUndo() const { return session_.CanUndo(); }
  bool CanRedo() const { return lastRasterAction_ > 0 && lastRasterAction_ < 25; }
  // An operation runs: the session's own, or one the window started on a worker (it says so
  // with SetWorkerRunning on its thread before starting and after the worker ended).
  bool IsBusy() const { return workerRunning_ || session_.IsBusy(); }
  void SetWorkerRunning(bool running);

  // How the long flows (quick start, the menu's vectorization, raster actions and filters, redo,
  // the refits of the quality and buffer steps) run: work touches only the session and may run on
  // any thread; done must then run on the shell's thread. The shell marks itself busy before
  // handing work over and clears that before done. Without a runner both run at once, in order.
  using WorkRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;
  void SetWorkRunner(WorkRunner runner) { runner_ = std::move(runner); }

  // --- start-up and the window ---
  // Takes the single-instance lock; when another instance holds it, tells the user and returns
  // false (the program then ends).
  bool StartUp();
  // Opens the first argument that names an existing file; false when none did (the window then
  // shows its about box).
  bool OpenCommandLineFile(const std::vector<std::string>& arguments);
  // The drawing panel's size; the picture keeps its place.
  void SetDrawPanelSize(PanelSize panel);
  // The caption after the window is shown.
  void Shown();

  // --- views ---
  void SelectView(View view);
  // Recomputes the transform for the picture's size and writes panels 2 to 5; asks for a
  // repaint. Nothing without a working image.
  void RefreshView();
  // The current view drawn at width x height (the picture's size when 0), as the window shows
  // it: the working image scaled, the polygroups (or the booleaner's results) or the polygon.
  // Empty without a working image.
  raster::Bitmap RenderPicture(int32_t width = 0, int32_t height = 0);

  // --- zoom, pan, scroll (nothing without a working image / a visible picture) ---
  void Home();
  void ActualSize();
  void ZoomIn();
  void ZoomOut();
  void Pan(PanDirection direction);
  void HorizontalScroll(int32_t position);
  void VerticalScroll(int32_t position);
  // The wheel at (x, y) in panel coordinates.
  void Wheel(int32_t x, int32_t y, bool up);

  // --- the mouse on the picture (picture coordinates) ---
  MouseFeedback MouseDown(vectorize::MouseButton button, bool ctrl, int32_t x, int32_t y);
  // rightHeld: the right button is down while the pointer moves.
  void MouseMove(bool rightHeld, int32_t x, int32_t y);
  MouseFeedback MouseUp(vectorize::MouseButton button, int32_t x, int32_t y);
  // Draws a picked polygon onto the picture in XOR yellow with the view's transform; drawing it
  // again removes it.
  void DrawHighlight(render::Canvas& canvas, const core::TR2VPolygonRec& polygon);

  // --- file flows ---
  // Releases what is there (the editor asks; the load goes on either way) and opens the file;
  // false when it could not be decoded (the window then stays as the release left it).
  bool LoadImageFile(const std::string& file);
  void Open();
  // Files dropped on the window: the first one is opened, the others are ignored.
  void DropFiles(const std::vector<std::string>& files);
  void SaveRasterFile();
  void SaveVectorFile(bool polygonOnly);
  void CloseFile();
  // True when the window may close: refused silently while busy, else "Are you sure to exit?".
  bool CloseQuery();
  void ReleaseAll();

  // --- raster ---
  void Undo();
  void Redo();
  // A raster action on the working image with an undo copy; remember makes Redo repeat it.
  void RasterChange(int action, bool remember);
  void Filter(int filter);
  // Tag 0 1-bit, 1 4-bit, 2 8-bit, 3 16-bit, 4 24-bit, 5 32-bit.
  void ChangeColorBit(int tag);
  void RestoreSourceImage();
  void ApplyChangeToSourceImage();
  void Copy();
  void Paste();
  void OpenImageEditor();

  // --- vectors ---
  // A quick-start button: the type's presets for one run, status "Lyrs(%d)Pxls:%d->Plgns:%d",
  // the polygroup view in the run's display mode, then every setting as it was. Refused, with
  // nothing done, without a picture. Runs through the work runner.
  void QuickStart(core::TImageType type);
  // The result of the last quick start or menu vectorization (Refused before any).
  const vectorize::VectorizeResult& LastVectorizeResult() const { return lastVectorize_; }
  void QuickStartPenDrawing(core::TPenDrawingStyle style);
  // Qlty+ (finer) / Qlty- and Buf+ (increase) / Buf-.
  void QualityStep(bool finer);
  void BufferStep(bool increase);
  // Selects an edit action for the mouse (guarded by Root, except RasterToPolygon by the image).
  void SelectEditAction(core::TEditAction action);
  void DisplayModeStep();
  void ToggleLineSegment();
  void ReLayerAll();
  void UnLayerAll();
  void FlattenAll();
  void DeleteSmallPolygons();
  void SetPaintMode(vectorize::BoolPaintMode mode);

  // Re-colours the polygroups from the working image scaled as the vectorization scaled it.
  void ApplyChangeToPolygroup();
  // Paints the polygroups onto the working image (with an undo copy).
  void ApplyPolygonImage();
  void GroupAndAssimulateColor();
  // Water-painting applied twice, without a guard or an undo copy.
  void WaterPaintingTwice();

  // --- the settings dialog ---
  // The window's settings dialog: shows it modally, true when closed with OK. Until one is set,
  // the commands that run it are disabled.
  void SetSettingsDialog(std::function<bool()> dialog) { settingsDialog_ = std::move(dialog); }
  bool HasSettingsDialog() const { return static_cast<bool>(settingsDialog_); }
  void Settings();
  void RefitPolygon();
  void RasterToPolyGroups();
  void RefitAllPolyGroups();

  // --- progress of an operation, delivered on the shell's thread ---
  // The prepared picture switches to the raster view and names its raster action in panel 3,
  // the traced polygons switch to the polygroup view with their count in panel 3, the end of a
  // vectorization writes the elapsed time to panel 6. Nothing is painted while the operation
  // runs; the worker's end (SetWorkerRunning(false)) repaints.
  void ShowProgress(const core::ProgressReport& report);

  // --- the small windows ---
  // What the window shows for the about box, the key hints, the zoom window and the
  // raster-to-vector file dialog. Until a window sets them, their commands are disabled.
  struct WindowDialogs {
    std::function<void()> About;
    std::function<void()> Hint;
    // Shows the zoom window when hidden, hides it when shown.
    std::function<void()> ToggleZoomWindow;
    std::function<void()> HideZoomWindow;
    // The raster-to-vector file dialog, shown modally on the filled fields; true for OK.
    std::function<bool(RasterToVectorFields&)> RasterToVectorFile;
  };
  void SetWindowDialogs(WindowDialogs dialogs) { dialogs_ = std::move(dialogs); }
  const WindowDialogs& Dialogs() const { return dialogs_; }
  void ZoomWindow();
  // The hidden "Raster To Vector File" command: the dialog, then the conversion on the work runner
  // with the chosen type and quality; every setting is as it was afterwards.
  void RasterToVectorFile();

  // --- misc ---
  // The folder the demo picture is looked for in ("Samples/PenDrawing.jpg" and the event file
  // "EventFiles/AutoDemo.evf" below it).
  void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
  void ShowDemo();
  void ToggleDebugMenu();
  // Esc: while an operation runs, asks "Stop Current Task?" and raises the stop token on Yes;
  // true when it was raised. Nothing is asked when nothing runs.
  bool Escape();
  // The tool-tip of the control under the pointer goes to panel 1.
  void ShowHint(const std::string& text);
  void SendBugReport();
  void SendTellMe();

 private:
  void Chrome() { platform_.ChromeChanged(); }
  void Placed();
  static MouseFeedback Feedback(const vectorize::EditFeedback& f);
  // Keeps the working image's and the vectors' sizes for the time a worker owns them.
  void RememberSizes();
  void StatusAfterView(const std::string& text);
  void SetPicture(const Placement& placement);
  vectorize::EditPoint EditPointAt(int32_t x, int32_t y) const;
  void TakeLoadSize(int32_t width, int32_t height);
  // Runs a save dialog until a name is accepted; nothing when cancelled.
  std::optional<std::string> AskSaveName(const char* title, const char* filter, const char* defaultExtension);
  // Hands work to the runner unless an operation runs already; false then.
  bool RunLong(std::function<void()> work, std::function<void()> done);
  // Refits polylines and Beziers as the steps and the menu do; the point totals go to panel 7
  // when reportPoints. Work and done for RunLong.
  void RefitInBackground(bool reportPoints);

  core::QuillSettings& settings_;
  PlatformOps& platform_;
  std::string versionText_;
  Session session_;

  View currentView_ = View::Raster;
  int lastRasterAction_ = 0;
  vectorize::BoolPaintMode boolPaintMode_ = vectorize::BoolPaintMode::EditorGroups;
  std::array<std::string, 8> panels_;
  std::string caption_;
  PanelSize panel_;
  Placement picture_;
  bool pictureVisible_ = false;
  ScrollBars bars_;
  ViewTransform transform_;
  // The display mode the picture is painted in, fixed at each refresh.
  core::TDisplayMode pictureMode_ = core::TDisplayMode::Raster;
  int32_t loadWidth_ = 0;
  int32_t loadHeight_ = 0;
  int32_t mouseDownX_ = 0;
  int32_t mouseDownY_ = 0;
  bool debugMenuVisible_ = false;
  std::string openFileName_;
  std::string saveFileName_;
  std::string programFolder_;
  std::function<bool()> settingsDialog_;
  WindowDialogs dialogs_;
  bool workerRunning_ = false;
  // The sizes as last seen outside an operation: while a worker owns the session the view works
  // from these.
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
  double vectorWidth_ = 0;
  double vectorHeight_ = 0;
  WorkRunner runner_;
  vectorize::VectorizeResult lastVectorize_;
};

}  // namespace quill::session
