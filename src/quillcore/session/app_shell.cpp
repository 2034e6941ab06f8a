/*
 * Links the window's commands to the vectorizing session. AppShell owns a Session built over the
 * shared settings and platform, and keeps the picture's placement, the scroll bars, the status
 * panels and the caption. It turns menu, mouse, dialog and progress events into session calls,
 * usually followed by SelectView or RefreshView. Long operations go through RunLong: it clears any
 * raised stop, marks the shell busy after taking a snapshot of the image and vector sizes, and
 * runs the work on the installed runner or inline. The completion ends the busy state before the
 * caller's done step. While busy, queries and most commands refuse or use the snapshot, and
 * RenderPicture paints the current view into a new 32-bit bitmap for saving, copying and the image
 * editor.
 */
#include "session/app_shell.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "batch/vector_batch.h"
#include "core/rounding.h"
#include "output/editor_output.h"
#include "raster/codecs/codecs.h"
#include "raster/color_depth.h"
#include "raster/convert.h"
#include "raster/thumbnails.h"
#include "render/bitmap_canvas.h"
#include "render/view_painter.h"
#include "vectorize/layering.h"

namespace quill::session {
namespace {

namespace fs = std::filesystem;

// kBlue paints the editor's lone polygon, kWhiteColor is the background of rendered pictures, and
// kYellow is the Xor highlight of a picked polygon.
constexpr int32_t kBlue = 0xFF0000;  // 0x00BBGGRR
constexpr int32_t kWhiteColor = 0xFFFFFF;
constexpr int32_t kYellow = 0x00FFFF;

// An empty name is rejected before any filesystem call. The error_code overload turns a failing
// lookup into false instead of an exception.
bool FileExists(const std::string& file) {
  std::error_code ec;
  return !file.empty() && fs::is_regular_file(file, ec);
}

// Splits at every '|' and keeps empty parts. "a|b|" gives "a", "b" and "", because the <= test
// lets the position just past a trailing bar produce one last empty part; an empty filter gives
// one empty part.
std::vector<std::string_view> SplitFilter(std::string_view filter) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    if (bar == std::string_view::npos) {
      parts.push_back(filter.substr(start));
      break;
    }
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  return parts;
}

// The extension includes its dot. "pic.png" with ".ai" gives "pic.ai", a name without an extension
// gains one, and an empty extension removes the old one.
std::string ReplaceExtension(const std::string& file, const std::string& extension) {
  fs::path p(file);
  p.replace_extension(extension);
  return p.string();
}

}  // namespace

std::string OverrideQuestion(const std::string& file) {
  return "Override existent file '" + file + "' ?";
}

std::string FileSavedText(const std::string& file) {
  return "File saved as...\r\r" + file;
}

// The file part is added whenever an optional is given, even an empty string.
std::string CaptionText(const std::string& versionText, const std::optional<std::string>& file) {
  std::string caption = std::string(kProgramTitle) + " (" + versionText + ")";
  if (file) caption += " -- " + *file;
  return caption;
}

std::string MissingDemoText(bool imageFile, const std::string& file) {
  return std::string(imageFile ? "Image File:" : "Event File:") + "\r\r" + file + " \r\r not exists.";
}

// Builds the dialog filter: an "All pictures" row joining every decoder's patterns, then one row
// per decoder. A decoder listing "jpg;jpeg" contributes "*.jpg;*.jpeg", and decoders with no
// extensions are left out.
std::string OpenPictureFilter() {
  std::string all;
  std::string each;
  for (const raster::ImageDecoderEntry& d : raster::ImageDecoders()) {
    std::string patterns;
    for (std::string_view rest = d.extensions; !rest.empty();) {
      const size_t semi = rest.find(';');
      const std::string_view ext = rest.substr(0, semi);
      if (!patterns.empty()) patterns += ';';
      patterns += "*." + std::string(ext);
      // Once no ';' is left, the rest becomes empty and the loop ends. A trailing ';' also ends
      // it, without adding an empty pattern.
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    if (patterns.empty()) continue;
    if (!all.empty()) all += ';';
    all += patterns;
    each += "|" + std::string(d.description) + " (" + patterns + ")|" + patterns;
  }
  return "All pictures (" + all + ")|" + all + each;
}

// The colour is 0x00BBGGRR. The text shows the three channel values and the CMYK values RGBToCMYK
// gives for them.
std::string ColorStatusText(int32_t color) {
  const uint8_t r = raster::RedOf(color);
  const uint8_t g = raster::GreenOf(color);
  const uint8_t b = raster::BlueOf(color);
  const raster::CmykColor k = raster::RGBToCMYK(r, g, b);
  return "r(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ") c(" +
         std::to_string(k.C) + "," + std::to_string(k.M) + "," + std::to_string(k.Y) + "," +
         std::to_string(k.K) + ")";
}

std::string PositionStatusText(int32_t x, int32_t y) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// filterIndex is 1-based, as the dialog reports it. Patterns sit at the odd positions of the split
// list: with "Bitmap (*.bmp)|*.bmp|Icon (*.ico)|*.ico", index 2 picks part 3, "*.ico".
std::string WithFilterExtension(const std::string& file, const std::string& filter, int filterIndex) {
  const std::vector<std::string_view> parts = SplitFilter(filter);
  const size_t patternIndex = static_cast<size_t>(filterIndex) * 2 - 1;
  // An index below 1 is caught first, so the wrapped value computed for it is never used. An index
  // past the list also leaves the name unchanged.
  if (filterIndex < 1 || patternIndex >= parts.size()) return file;
  std::string_view pattern = parts[patternIndex];
  // "*.bmp" -> ".bmp"; only the first pattern of a "*.a;*.b" list counts.
  pattern = pattern.substr(0, pattern.find(';'));
  const size_t dot = pattern.find('.');
  // A pattern without a dot, such as "*", keeps the name as typed.
  if (dot == std::string_view::npos) return file;
  return ReplaceExtension(file, std::string(pattern.substr(dot)));
}

// The session is built from the same settings and platform. Starting lastVectorize_ as refused
// with a reason means a report asked for before any run can say why nothing is there.
AppShell::AppShell(core::QuillSettings& settings, PlatformOps& platform, std::string versionText)
    : settings_(settings),
      platform_(platform),
      versionText_(std::move(versionText)),
      session_(settings, platform) {
  session_.SetColorPicker(&platform_);
  caption_ = CaptionText(versionText_, std::nullopt);
  lastVectorize_.Status = core::RunStatus::Refused;
  lastVectorize_.Error = "nothing was vectorized yet";
}

// The vector frame is the load size times VectorResolution; 640 pixels at 2.0 gives 1280.
double AppShell::VectorWidth() const {
  return static_cast<double>(loadWidth_) * settings_.VectorResolution;
}

double AppShell::VectorHeight() const {
  return static_cast<double>(loadHeight_) * settings_.VectorResolution;
}

bool AppShell::HasImage() const {
  // While busy the worker owns the bitmaps, so only the sizes taken before the run are consulted.
  if (IsBusy()) return imageWidth_ > 0 && imageHeight_ > 0;
  return !session_.Ras().WorkBitmap().Empty();
}

void AppShell::SetWorkerRunning(bool running) {
  // The last look at the sizes before the worker owns them.
  if (running && !IsBusy()) RememberSizes();
  // The flag is set after the snapshot, and Chrome then updates the menus for the new state.
  workerRunning_ = running;
  Chrome();
  // Ending a run repaints with the worker's results.
  if (!running) RefreshView();
}

void AppShell::RememberSizes() {
  const raster::Bitmap& work = session_.Ras().WorkBitmap();
  imageWidth_ = work.Width();
  imageHeight_ = work.Height();
  vectorWidth_ = VectorWidth();
  vectorHeight_ = VectorHeight();
}

bool AppShell::HasPolyGroups() const {
  return !IsBusy() && !core::IsPolyGroupEmpty(&session_.Editor().Root);
}

bool AppShell::HasPolygon() const {
  return !IsBusy() && !core::IsPolygonEmpty(session_.Editor().Polygon);
}

// Refuses and returns false while busy, without running anything. Without a runner the work and
// finish run inline, so the call returns only after done.
bool AppShell::RunLong(std::function<void()> work, std::function<void()> done) {
  if (IsBusy()) return false;
  // A stop raised for an earlier operation must not end this one.
  session_.Stop().ClearStop();
  SetWorkerRunning(true);
  // finish ends the busy state before done, so a done step that calls SelectView or RefreshView
  // sees real bitmaps rather than the snapshot. The lambda keeps this, so the shell must outlive
  // the runner's call.
  auto finish = [this, done = std::move(done)] {
    SetWorkerRunning(false);
    if (done) done();
  };
  if (runner_) {
    runner_(std::move(work), std::move(finish));
  } else {
    work();
    finish();
  }
  return true;
}

// ----- start-up and the window -----

bool AppShell::StartUp() {
  // Only the first instance gets true; a later one informs the user and reports false.
  if (platform_.AcquireSingleInstance()) return true;
  platform_.Inform(kAnotherInstance);
  return false;
}

// Opens the first argument that names an existing regular file and ignores the rest; arguments
// that are not files are skipped.
bool AppShell::OpenCommandLineFile(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (FileExists(argument)) {
      LoadImageFile(argument);
      return true;
    }
  }
  return false;
}

// A new panel size recomputes the scroll bars for the current placement without repainting.
void AppShell::SetDrawPanelSize(PanelSize panel) {
  panel_ = panel;
  bars_ = UpdateScrollBars(panel_, picture_);
  platform_.PlacementChanged();
}

void AppShell::Shown() {
  caption_ = CaptionText(versionText_, std::nullopt);
  SelectView(currentView_);
}

// ----- views -----

void AppShell::SelectView(View view) {
  currentView_ = view;
  Chrome();
  RefreshView();
}

void AppShell::RefreshView() {
  if (!IsBusy()) RememberSizes();
  if (!HasImage()) return;
  if (IsBusy()) {
    // The worker owns the pictures and the vectors: only the transform and the zoom follow the
    // picture's new size; the window shows the last picture scaled until the worker ends.
    transform_ = ViewTransform::For(picture_.Width, picture_.Height, imageWidth_, imageHeight_, vectorWidth_,
                                    vectorHeight_);
    panels_[3] = ZoomStatusText(picture_.Width, picture_.Height, ZoomFactor(picture_, imageWidth_));
    Chrome();
    platform_.RequestRepaint();
    return;
  }
  const raster::Bitmap& work = session_.Ras().WorkBitmap();
  transform_ = ViewTransform::For(picture_.Width, picture_.Height, work.Width(), work.Height(), VectorWidth(),
                                  VectorHeight());
  const vectorize::TQuillEditor& editor = session_.Editor();
  switch (currentView_) {
    case View::Raster:
      panels_[2].clear();
      break;
    case View::PolyGroups:
      // EditorGroups shows the statistics of the editor's own tree.
      if (boolPaintMode_ == vectorize::BoolPaintMode::EditorGroups) {
        panels_[2] = ViewStatusText(core::GetPolyGroupStats(&editor.Root));
      } else {
        // The last painted group's layers and pixels, the painted groups' polygons together.
        const auto& results = session_.Booleaner().Results;
        core::PolyGroupStats shown;
        int32_t polygons = 0;
        // Each call overwrites shown with one result's statistics and adds up only the polygons.
        // In the default, xor-like case, AMinusB with 3 polygons and BMinusA with 5 give BMinusA's
        // layers and pixels with 8 polygons.
        auto add = [&](int index) {
          shown = core::GetPolyGroupStats(&results[index]);
          polygons += shown.Polygons;
        };
        switch (boolPaintMode_) {
          case vectorize::BoolPaintMode::AAndB:
            add(boolean::kIntersection);
            break;
          case vectorize::BoolPaintMode::AOrB:
            add(boolean::kUnion);
            break;
          case vectorize::BoolPaintMode::ANotB:
            add(boolean::kAMinusB);
            break;
          case vectorize::BoolPaintMode::BNotA:
            add(boolean::kBMinusA);
            break;
          default:
            add(boolean::kAMinusB);
            add(boolean::kBMinusA);
            break;
        }
        shown.Polygons = polygons;
        panels_[2] = ViewStatusText(shown);
      }
      break;
    case View::Polygon:
      panels_[2] = PolygonStatusText(core::GetPolygonCounts(editor.Polygon));
      break;
  }
  // Panels 3, 4 and 5 get the zoom, the image size and format, and the display mode's name.
  panels_[3] = ZoomStatusText(picture_.Width, picture_.Height, ZoomFactor(picture_, work.Width()));
  panels_[4] = ImageStatusText(work.Width(), work.Height(), work.Format());
  panels_[5] = std::string(core::Name(settings_.gDispMode));
  // RenderPicture paints with this recorded mode, so a picture keeps the mode of its last refresh
  // even after the settings change again.
  pictureMode_ = settings_.gDispMode;
  Chrome();
  platform_.RequestRepaint();
}

raster::Bitmap AppShell::RenderPicture(int32_t width, int32_t height) {
  raster::Bitmap picture;
  // Returns an empty bitmap while busy or with no image.
  if (IsBusy() || !HasImage()) return picture;
  if (width <= 0 || height <= 0) {
    // A zero or negative requested size falls back to the current picture size, at least 1 by 1.
    width = std::max(1, picture_.Width);
    height = std::max(1, picture_.Height);
  }
  raster::Bitmap& work = session_.Ras().WorkBitmap();
  picture.Reset(width, height, core::PixelFormat::Bit32);
  if (currentView_ == View::Raster) {
    // Shrinking to a target covered in both directions uses area averaging; any other case
    // stretches the working image.
    if (work.Width() >= width && work.Height() >= height) {
      // Area averaging converts its source to 24 bits; the working image stays as it is.
      raster::Bitmap source = work;
      raster::MakeThumbnail(source, picture, session_.Interact());
      raster::ConvertFormat(picture, core::PixelFormat::Bit32);
    } else {
      raster::StretchDraw(picture, {0, 0, width, height}, work, {0, 0, work.Width(), work.Height()});
    }
    return picture;
  }
  // The transform is built for the requested size rather than the window's, so a 1:1 render gets
  // the matching scale.
  const ViewTransform t =
      ViewTransform::For(width, height, work.Width(), work.Height(), VectorWidth(), VectorHeight());
  render::BitmapCanvas canvas(picture);
  render::ViewDisplayState& display = session_.Display();
  // The picture keeps the display mode of the last refresh (a quick start shows its run's mode
  // once, then the restored one).
  core::QuillSettings paintSettings = settings_;
  // The copy lets the mode be changed for this paint only, leaving the shared settings alone.
  paintSettings.gDispMode = pictureMode_;
  render::ViewPainter painter(paintSettings, display);
  painter.ScreenPerVector = t.ScreenPerVector;
  // Resetting the counter makes the sequence labels start at 1 in every rendered picture.
  display.PolygonSeqCounter = 0;
  canvas.SetPenMode(render::PenMode::Copy);
  canvas.SetPenColor(kWhiteColor);
  canvas.SetBrushColor(kWhiteColor);
  canvas.SetBrushStyle(render::BrushStyle::Solid);
  // The white background is what the working-image overlay later shows through.
  canvas.FillRect({0, 0, width, height});
  vectorize::TQuillEditor& editor = session_.Editor();
  if (currentView_ == View::Polygon) {
    painter.DrawPolygon(canvas, editor.Polygon, render::PenMode::Copy, display.ShowLineSegment, kBlue);
    painter.OverlayWorkingImage(canvas, work, editor.Polygon);
    return picture;
  }
  const auto& results = session_.Booleaner().Results;
  // Only the editor groups and the lone polygon get the overlay; boolean results are painted bare.
  switch (boolPaintMode_) {
    case vectorize::BoolPaintMode::EditorGroups:
      painter.DrawPolyGroup(canvas, &editor.Root);
      painter.OverlayWorkingImage(canvas, work, &editor.Root);
      break;
    case vectorize::BoolPaintMode::AAndB:
      painter.DrawPolyGroup(canvas, &results[boolean::kIntersection]);
      break;
    case vectorize::BoolPaintMode::AOrB:
      painter.DrawPolyGroup(canvas, &results[boolean::kUnion]);
      break;
    case vectorize::BoolPaintMode::ANotB:
      painter.DrawPolyGroup(canvas, &results[boolean::kAMinusB]);
      break;
    case vectorize::BoolPaintMode::BNotA:
      painter.DrawPolyGroup(canvas, &results[boolean::kBMinusA]);
      break;
    case vectorize::BoolPaintMode::AXorB:
      // The xor view paints both differences, AMinusB first, so BMinusA is drawn on top where they
      // meet.
      painter.DrawPolyGroup(canvas, &results[boolean::kAMinusB]);
      painter.DrawPolyGroup(canvas, &results[boolean::kBMinusA]);
      break;
  }
  return picture;
}

// The run's counts stay in the panel after the view's refresh, which writes its own counts.
void AppShell::StatusAfterView(const std::string& text) {
  panels_[2] = text;
  Chrome();
}

// ----- zoom, pan, scroll -----

void AppShell::Placed() {
  // Recomputes the scroll bars and tells the platform the placement moved; no repaint is requested
  // here.
  bars_ = UpdateScrollBars(panel_, picture_);
  platform_.PlacementChanged();
}

void AppShell::SetPicture(const Placement& placement) {
  picture_ = placement;
  Placed();
  RefreshView();
}

void AppShell::Home() {
  if (!HasImage()) return;
  // Home and ActualSize fit against the loaded size, not the working image's.
  SetPicture(session::Home(panel_, picture_, loadWidth_, loadHeight_));
}

void AppShell::ActualSize() {
  if (!HasImage()) return;
  SetPicture(session::ActualSize(panel_, picture_, loadWidth_, loadHeight_));
}

void AppShell::ZoomIn() {
  if (!HasImage()) return;
  SetPicture(session::ZoomIn(panel_, picture_));
}

void AppShell::ZoomOut() {
  if (!HasImage()) return;
  SetPicture(session::ZoomOut(panel_, picture_, loadWidth_, loadHeight_));
}

void AppShell::Pan(PanDirection direction) {
  // Panning needs a visible picture rather than just an image.
  if (!pictureVisible_) return;
  SetPicture(session::Pan(panel_, picture_, direction));
}

// Scrolling only moves the picture; its content stays.
void AppShell::HorizontalScroll(int32_t position) {
  picture_ = HorizontalScrolled(picture_, position);
  Placed();
}

void AppShell::VerticalScroll(int32_t position) {
  picture_ = VerticalScrolled(picture_, position);
  Placed();
}

void AppShell::Wheel(int32_t x, int32_t y, bool up) {
  if (!pictureVisible_ || !HasImage()) return;
  const WheelResult r = WheelZoom(panel_, picture_, x, y, up, loadWidth_, loadHeight_);
  // The pointer is moved to the point the wheel zoom returns before the new placement is applied
  // and refreshed.
  platform_.MovePointer(PointerOrigin::DrawPanel, r.PointerX, r.PointerY);
  SetPicture(r.Picture);
}

// ----- the mouse -----

vectorize::EditPoint AppShell::EditPointAt(int32_t x, int32_t y) const {
  // The edit controller gets both vector and bitmap coordinates of the same screen point.
  const core::TRVPoint v = transform_.ScreenToVector(x, y);
  const core::TRVPoint p = transform_.ScreenToBitmap(x, y);
  return {v.X, v.Y, p.X, p.Y};
}

// A highlight drawn before a full repaint would be gone at once, so only one that stays is
// passed on.
MouseFeedback AppShell::Feedback(const vectorize::EditFeedback& f) {
  // A repaint or a view switch gives empty feedback; otherwise the highlight is passed on.
  if (f.Repaint || f.ShowPolygonView) return {};
  return {f.Highlight};
}

MouseFeedback AppShell::MouseDown(vectorize::MouseButton button, bool ctrl, int32_t x, int32_t y) {
  if (IsBusy()) return {};
  // The press position is the origin of the drag offset in MouseMove.
  mouseDownX_ = x;
  mouseDownY_ = y;
  const vectorize::EditFeedback f = session_.EditController().Press(button, ctrl, EditPointAt(x, y));
  if (f.Status) {
    panels_[2] = *f.Status;
    Chrome();
  }
  if (f.Repaint) RefreshView();
  return Feedback(f);
}

void AppShell::MouseMove(bool rightHeld, int32_t x, int32_t y) {
  // Ignored while busy and outside the picture; x = Width - 1 is the last accepted column.
  if (IsBusy() || x < 0 || y < 0 || x > picture_.Width - 1 || y > picture_.Height - 1) return;
  const core::TRVPoint p = transform_.ScreenToBitmap(x, y);
  panels_[0] = PositionStatusText(p.X, p.Y);
  panels_[1] = ColorStatusText(raster::TRasEditor::PixelAt(session_.Ras().WorkBitmap(), p.X, p.Y));
  Chrome();
  if (rightHeld && session_.Editor().GetEditAction() == core::TEditAction::Free) {
    // The picture follows the pointer, so the grabbed point stays under it.
    picture_ = Dragged(picture_, x - mouseDownX_, y - mouseDownY_);
    Placed();
  }
}

MouseFeedback AppShell::MouseUp(vectorize::MouseButton button, int32_t x, int32_t y) {
  if (IsBusy()) return {};
  const vectorize::EditFeedback f = session_.EditController().Release(button, EditPointAt(x, y));
  if (f.Status) {
    panels_[2] = *f.Status;
    Chrome();
  }
  // The paint mode from the release is stored before any refresh, so that refresh uses it.
  if (f.PaintMode) boolPaintMode_ = *f.PaintMode;
  if (f.ShowPolygonView) {
    // SelectView refreshes by itself, so no separate repaint is needed on this path.
    SelectView(View::Polygon);
  } else if (f.Repaint) {
    RefreshView();
  }
  return Feedback(f);
}

// Uses the live settings and the window transform's scale. Because it draws in Xor, a second call
// on the same polygon removes the yellow.
void AppShell::DrawHighlight(render::Canvas& canvas, const core::TR2VPolygonRec& polygon) {
  render::ViewPainter painter(settings_, session_.Display());
  painter.ScreenPerVector = transform_.ScreenPerVector;
  painter.DrawPolygon(canvas, polygon, render::PenMode::Xor, session_.Display().ShowLineSegment, kYellow);
}

// ----- file flows -----

void AppShell::TakeLoadSize(int32_t width, int32_t height) {
  loadWidth_ = width;
  loadHeight_ = height;
}

bool AppShell::LoadImageFile(const std::string& file) {
  const core::RunResult result = session_.OpenPicture(file);
  if (!result.Ok()) {
    // The window stays as the release left it; the reader's reason is shown so a failed open
    // does not look like a click that did nothing.
    platform_.Inform("Can't open '" + file + "': " + result.reason);
    // Had the release gone through, there is no picture left to show.
    if (!HasImage()) {
      pictureVisible_ = false;
      Chrome();
      platform_.RequestRepaint();
    }
    return false;
  }
  // The pointer goes to the screen origin.
  platform_.MovePointer(PointerOrigin::Screen, 0, 0);
  const raster::Bitmap& source = session_.Ras().SourceBitmap();
  picture_ = {0, 0, source.Width(), source.Height()};
  // The load size must be set before SelectView, whose refresh derives the vector size from it.
  TakeLoadSize(source.Width(), source.Height());
  SelectView(View::Raster);
  const raster::Bitmap& work = session_.Ras().WorkBitmap();
  panels_[4] = ImageStatusText(work.Width(), work.Height(), work.Format());
  caption_ = CaptionText(versionText_, file);
  // The save dialogs propose names after the picture, however it was opened (dialog, drop or
  // command line).
  openFileName_ = file;
  pictureVisible_ = true;
  Chrome();
  // Home then fits the picture, which was just placed at 1:1, into the panel.
  Home();
  return true;
}

void AppShell::Open() {
  FileDialogRequest request;
  request.Title = "Open";
  request.Filter = OpenPictureFilter();
  request.FileName = openFileName_;
  const auto answer = platform_.OpenPictureDialog(request);
  if (!answer) return;
  openFileName_ = answer->FileName;
  LoadImageFile(answer->FileName);
}

void AppShell::DropFiles(const std::vector<std::string>& files) {
  if (!files.empty()) LoadImageFile(files.front());
}

// Asks again until a name is accepted or the dialog is cancelled. After an earlier save, the
// proposal is that save's folder plus the opened file's stem: opened "img/cat.png" and saved to
// "out/x.ai" propose "out/cat". Otherwise it is the opened name with the default extension.
std::optional<std::string> AppShell::AskSaveName(const char* title, const char* filter,
                                                 const char* defaultExtension) {
  for (;;) {
    FileDialogRequest request;
    request.Title = title;
    request.Filter = filter;
    if (!saveFileName_.empty()) {
      const fs::path folder = fs::path(saveFileName_).parent_path();
      request.FileName = (folder / fs::path(openFileName_).filename().replace_extension()).string();
    } else {
      request.FileName = ReplaceExtension(openFileName_, defaultExtension);
    }
    const auto answer = platform_.SaveDialog(request);
    if (!answer) return std::nullopt;
    // The raw answer is kept even if the overwrite is then declined, so the next proposal uses its
    // folder.
    saveFileName_ = answer->FileName;
    // The chosen filter row's extension replaces the typed one: "cat" with the "*.bmp" row becomes
    // "cat.bmp".
    const std::string name = WithFilterExtension(answer->FileName, filter, answer->FilterIndex);
    // Declining the overwrite opens the dialog again.
    if (!FileExists(name) || platform_.Confirm(OverrideQuestion(name))) return name;
  }
}

void AppShell::SaveRasterFile() {
  if (!HasImage()) return;
  const auto name = AskSaveName(kRasterSaveTitle, kRasterSaveFilter, ".bmp");
  if (!name) return;
  // ActualSize runs first so picture_ holds the 1:1 size used for rendering.
  ActualSize();
  // What is saved is the current view at 1:1: in the polygroup view, the painted vectors.
  const raster::Bitmap picture = RenderPicture(picture_.Width, picture_.Height);
  if (session_.Ras().SaveRasterFile(*name, picture)) {
    platform_.Inform(FileSavedText(*name));
  } else {
    platform_.Inform("Can't save '" + *name + "': " + session_.Ras().LastError());
  }
}

void AppShell::SaveVectorFile(bool polygonOnly) {
  // The polygon save needs the editor's polygon, and the group save needs polygroups.
  if (polygonOnly ? !HasPolygon() : !HasPolyGroups()) return;
  const auto name = AskSaveName(kVectorSaveTitle, kVectorSaveFilter, ".ai");
  if (!name) return;
  std::string reason;
  output::WriteContext context = output::MakeWriteContext(settings_, &platform_);
  context.error = &reason;
  vectorize::TQuillEditor& editor = session_.Editor();
  const bool written = polygonOnly ? output::SavePolygonFile(editor, *name, context)
                                   : output::SavePolyGroupFile(editor, *name, context);
  if (written) {
    platform_.Inform(FileSavedText(*name));
  } else if (output::FindVectorFormat(*name) == nullptr || output::FindVectorFormat(*name)->supported) {
    // The metafile row answers for itself; any other failure would otherwise pass unnoticed.
    platform_.Inform("Can't save '" + *name +
                     "': " + (reason.empty() ? "the file could not be written" : reason));
  }
}

void AppShell::CloseFile() {
  session_.Editor().ReleaseAll();
  session_.EditController().ForgetPicks();
  // An undo step must not bring back a picture that was closed.
  if (!HasImage()) session_.ForgetUndo();
  const raster::Bitmap& source = session_.Ras().SourceBitmap();
  // The picture and load sizes are taken from the source bitmap as it is after the release.
  picture_.Width = source.Width();
  picture_.Height = source.Height();
  TakeLoadSize(source.Width(), source.Height());
  pictureVisible_ = false;
  SelectView(View::Raster);
  caption_ = CaptionText(versionText_, std::string());
  Placed();
  Chrome();
  platform_.RequestRepaint();
  // The zoom window hook is optional and is only called when one is installed.
  if (dialogs_.HideZoomWindow) dialogs_.HideZoomWindow();
}

bool AppShell::CloseQuery() {
  // Closing is refused while busy, without asking.
  if (IsBusy()) return false;
  return platform_.Confirm(kExitQuestion);
}

void AppShell::ReleaseAll() {
  // Forgetting the picks and refreshing happen only when the editor reports that something was
  // released.
  if (session_.Editor().ReleaseAll()) {
    session_.EditController().ForgetPicks();
    RefreshView();
  }
}

// ----- raster -----

void AppShell::Undo() {
  // The view refreshes even when there was nothing to undo.
  if (!session_.Undo()) platform_.Inform(kNothingToUndo);
  RefreshView();
}

void AppShell::Redo() {
  // Repeats the last remembered raster action on the worker. Redo does not remember it again,
  // since lastRasterAction_ is left as it is.
  if (IsBusy() || !HasImage() || !CanRedo()) return;
  SelectView(View::Raster);
  const int action = lastRasterAction_;
  RunLong([this, action] { session_.ApplyRasterAction(action); }, [this] { RefreshView(); });
}

void AppShell::RasterChange(int action, bool remember) {
  if (IsBusy() || !HasImage()) return;
  SelectView(View::Raster);
  RunLong([this, action] { session_.ApplyRasterAction(action); },
          [this, action, remember] {
            // The action is remembered only after its run completes.
            if (remember) lastRasterAction_ = action;
            RefreshView();
          });
}

void AppShell::Filter(int filter) {
  if (IsBusy() || !HasImage()) return;
  SelectView(View::Raster);
  RunLong(
      [this, filter] {
        session_.ApplyToWorkImage(
            [filter](raster::TRasEditor& ras) { ras.ApplyFilter(ras.WorkBitmap(), filter); });
      },
      [this] { RefreshView(); });
}

void AppShell::ChangeColorBit(int tag) {
  if (!HasImage()) return;
  // Tags 0 to 5 select 1, 4, 8, 16, 24 or 32 bits, so tag 2 gives Bit8; any other tag gives
  // Device.
  static constexpr core::PixelFormat kFormats[] = {core::PixelFormat::Bit1,  core::PixelFormat::Bit4,
                                                   core::PixelFormat::Bit8,  core::PixelFormat::Bit16,
                                                   core::PixelFormat::Bit24, core::PixelFormat::Bit32};
  const core::PixelFormat format = tag >= 0 && tag < 6 ? kFormats[tag] : core::PixelFormat::Device;
  // Runs synchronously, not through RunLong.
  session_.ApplyToWorkImage(
      [&](raster::TRasEditor& ras) { raster::TRasEditor::ChangeColorBits(ras.WorkBitmap(), format); });
  RefreshView();
}

void AppShell::RestoreSourceImage() {
  raster::TRasEditor& ras = session_.Ras();
  // Needs a source image; copies it over the working image and shows it.
  if (ras.SourceBitmap().Empty()) return;
  SelectView(View::Raster);
  raster::TRasEditor::CopyImage(ras.WorkBitmap(), ras.SourceBitmap());
  RefreshView();
}

void AppShell::ApplyChangeToSourceImage() {
  if (!HasImage()) return;
  // The working image replaces the source only after the user confirms.
  if (!platform_.Confirm(kOverrideOriginalQuestion)) return;
  raster::TRasEditor& ras = session_.Ras();
  raster::TRasEditor::CopyImage(ras.SourceBitmap(), ras.WorkBitmap());
}

void AppShell::Copy() {
  if (!HasImage()) return;
  ActualSize();
  // Copies the current view, rendered at 1:1, to the clipboard.
  platform_.SetClipboardBitmap(RenderPicture(picture_.Width, picture_.Height));
}

void AppShell::Paste() {
  if (!platform_.ClipboardHasBitmap()) return;
  if (!platform_.Confirm(kPasteQuestion)) return;
  raster::Bitmap pasted = platform_.ClipboardBitmap();
  if (pasted.Empty()) return;
  raster::TRasEditor& ras = session_.Ras();
  // The working image is always 32 bits per pixel; the source keeps the clipboard's format.
  ras.WorkBitmap() = raster::Converted(pasted, core::PixelFormat::Bit32);
  // The source is only filled when empty, and the picture size follows the source. With an 800×600
  // picture open, pasting 100×100 keeps an 800×600 picture while the working image becomes
  // 100×100.
  if (ras.SourceBitmap().Empty()) ras.SourceBitmap() = std::move(pasted);
  picture_.Width = ras.SourceBitmap().Width();
  picture_.Height = ras.SourceBitmap().Height();
  TakeLoadSize(picture_.Width, picture_.Height);
  pictureVisible_ = true;
  Placed();
  RefreshView();
}

void AppShell::OpenImageEditor() {
  if (!HasImage()) {
    // With no image the editor is still opened, with an empty bitmap.
    platform_.OpenInImageEditor(raster::Bitmap());
    return;
  }
  ActualSize();
  platform_.OpenInImageEditor(RenderPicture(picture_.Width, picture_.Height));
}

// ----- vectors -----

void AppShell::QuickStart(core::TImageType type) {
  if (IsBusy()) return;
  // With no picture, a refused result is recorded instead of a message being shown.
  if (!HasImage()) {
    lastVectorize_ = {};
    lastVectorize_.Status = core::RunStatus::Refused;
    lastVectorize_.Error = "there is no picture";
    return;
  }
  // The result is shared so the work lambda and the completion lambda, which may run at different
  // times, see the same object.
  auto result = std::make_shared<vectorize::VectorizeResult>();
  RunLong([this, type, result] { *result = session_.QuickStart(type); },
          [this, result] {
            lastVectorize_ = *result;
            boolPaintMode_ = vectorize::BoolPaintMode::EditorGroups;
            // The first picture shows the display mode the run chose; the restore brings back
            // the old one for every later repaint.
            const core::TDisplayMode restored = settings_.gDispMode;
            if (result->Ok()) settings_.gDispMode = result->DisplayMode;
            // SelectView's refresh records the run's mode as pictureMode_ before the restore, so
            // renders keep that mode until the next refresh.
            SelectView(View::PolyGroups);
            settings_.gDispMode = restored;
            // Written after the view, so the run's status replaces the counts the refresh wrote to
            // panel 2.
            StatusAfterView(session_.StatusText());
          });
}

void AppShell::QuickStartPenDrawing(core::TPenDrawingStyle style) {
  if (IsBusy()) return;
  // The pen-drawing style is kept in the settings after the run.
  settings_.PenDrawingStyle = style;
  QuickStart(core::TImageType::PenDrawing);
}

void AppShell::RefitInBackground(bool reportPoints) {
  // Shared with the completion so the counts written by the work can be reported.
  auto counts = std::make_shared<vectorize::RefitCounts>();
  RunLong(
      [this, counts] {
        vectorize::TQuillEditor& editor = session_.Editor();
        *counts = editor.RefitPolylines();
        editor.RefitBeziers();
        // Back onto the picture as the vectorization placed it.
        vectorize::ScalePolyGroupToPicture(editor.Root, editor.ScaleFactor, settings_.VectorResolution);
      },
      [this, counts, reportPoints] {
        // Panel 7 gets the before and after point counts only when asked.
        if (reportPoints) panels_[7] = RefitStatusText(counts->Before, counts->After);
        SelectView(View::PolyGroups);
      });
}

void AppShell::QualityStep(bool finer) {
  if (!HasPolyGroups()) return;
  const int32_t deg = settings_.DegTolerance;
  const int32_t vec = settings_.VecTolerance;
  if (finer) {
    // Finer steps lower the degree tolerance by 9 and the vector tolerance by 3, never below 1.
    // Coarser steps raise them, and a degree sum above 91 becomes 90, so 85 becomes 90.
    settings_.DegTolerance = std::max(1, deg - 9);
    settings_.VecTolerance = std::max(1, vec - 3);
  } else {
    settings_.DegTolerance = deg + 9 > 91 ? 90 : deg + 9;
    settings_.VecTolerance = vec + 3 > 31 ? 30 : vec + 3;
  }
  // Refits only when a tolerance actually changed; at a limit the groups are just shown again.
  if (settings_.DegTolerance != deg || settings_.VecTolerance != vec) {
    RefitInBackground(true);
  } else {
    SelectView(View::PolyGroups);
  }
}

void AppShell::BufferStep(bool increase) {
  if (!HasPolyGroups()) return;
  const int32_t shift = settings_.InOutLineShiftPxl;
  // Steps of 3 kept within 1 to 30: 29 goes up to 30, and 2 goes down to 1.
  settings_.InOutLineShiftPxl = increase ? std::min(30, shift + 3) : std::max(1, shift - 3);
  if (settings_.InOutLineShiftPxl != shift) {
    // A buffer change refits without a point report.
    RefitInBackground(false);
  } else {
    SelectView(View::PolyGroups);
  }
}

void AppShell::SelectEditAction(core::TEditAction action) {
  using core::TEditAction;
  // Free is accepted at any time and changes no view.
  if (action == TEditAction::Free) {
    session_.Editor().SetEditAction(action);
    return;
  }
  if (action == TEditAction::RasterToPolygon) {
    if (!HasImage()) return;
    SelectView(View::Raster);
    session_.Editor().SetEditAction(action);
    return;
  }
  if (!HasPolyGroups()) return;
  // Changing polygon colours switches the display to Raster.
  if (action == TEditAction::ChangePolygonColor) settings_.gDispMode = core::TDisplayMode::Raster;
  // Relies on the boolean actions being contiguous in the enum, from AndPolygon to XorPolygon.
  const bool boolean = action >= TEditAction::AndPolygon && action <= TEditAction::XorPolygon;
  if (boolean) boolPaintMode_ = vectorize::BoolPaintMode::EditorGroups;
  SelectView(View::PolyGroups);
  session_.Editor().SetEditAction(action);
  // The orientation and boolean actions name themselves in the status bar.
  if (boolean || action == TEditAction::OrientPolygonCCW || action == TEditAction::OrientPolygonCW) {
    panels_[2] = std::string(core::Name(action));
    Chrome();
  }
}

void AppShell::DisplayModeStep() {
  // Cycles through modes 0 to 5, so mode 5 wraps to 0.
  settings_.gDispMode = static_cast<core::TDisplayMode>((static_cast<int>(settings_.gDispMode) + 1) % 6);
  RefreshView();
}

void AppShell::ToggleLineSegment() {
  // The flag is shared with every painter built on the session's display state.
  session_.Display().ShowLineSegment = !session_.Display().ShowLineSegment;
  RefreshView();
}

void AppShell::ReLayerAll() {
  vectorize::TQuillEditor& editor = session_.Editor();
  vectorize::ReLayer(editor.Root, true, settings_, core::RunControl{editor.Stop, nullptr});
  // After relayering, the layered display makes the new layers visible.
  settings_.gDispMode = core::TDisplayMode::LayerdPolygon;
  SelectView(View::PolyGroups);
}

void AppShell::UnLayerAll() {
  vectorize::UnLayer(session_.Editor().Root);
  SelectView(View::PolyGroups);
}

void AppShell::FlattenAll() {
  vectorize::TQuillEditor& editor = session_.Editor();
  if (!HasPolyGroups()) {
    platform_.Inform(kNoPolyGroupData);
    return;
  }
  editor.FlattenAll(editor.Root);
  SelectView(View::PolyGroups);
  StatusAfterView(MenuStatusText(editor.GetPolyGroupStats()));
}

void AppShell::DeleteSmallPolygons() {
  vectorize::TQuillEditor& editor = session_.Editor();
  if (!HasPolyGroups()) {
    platform_.Inform(kNoPolyGroupData);
    return;
  }
  // Polygons below DelPolygonPxlW are removed, then the new counts go to the status bar.
  editor.DeleteSmallPolygons(editor.Root, settings_.DelPolygonPxlW);
  SelectView(View::PolyGroups);
  StatusAfterView(MenuStatusText(editor.GetPolyGroupStats()));
}

void AppShell::SetPaintMode(vectorize::BoolPaintMode mode) {
  boolPaintMode_ = mode;
  RefreshView();
}

void AppShell::ApplyChangeToPolygroup() {
  if (!HasImage()) return;
  if (!platform_.Confirm(kApplyColorsQuestion)) return;
  vectorize::TQuillEditor& editor = session_.Editor();
  raster::Bitmap& work = session_.Ras().WorkBitmap();
  // The vectors lie in the frame of the picture the vectorization traced, scaled by ScaleFactor.
  raster::Bitmap scaled;
  // The working image is scaled into the vector frame: 800×600 at ScaleFactor 0.5 gives 400×300,
  // rounded half to even. If resizing fails, the colours stay as they were and the groups are
  // still shown.
  if (raster::ResizeBitmap(work, scaled, core::RoundHalfEven(work.Width() * editor.ScaleFactor),
                           core::RoundHalfEven(work.Height() * editor.ScaleFactor), session_.Interact())) {
    editor.ColorPolyGroup(editor.Root, scaled);
  }
  SelectView(View::PolyGroups);
}

void AppShell::ApplyPolygonImage() {
  // The confirmation is asked before the image check.
  if (!platform_.Confirm(kApplyPolygonImageQuestion) || !HasImage()) return;
  const vectorize::TQuillEditor& editor = session_.Editor();
  session_.ApplyToWorkImage([&](raster::TRasEditor& ras) {
    raster::Bitmap& work = ras.WorkBitmap();
    // Vector units onto working-image pixels, the side chosen as the view chooses it.
    const bool byHeight = static_cast<double>(std::max(1, picture_.Width)) / std::max(1, picture_.Height) >=
                          VectorWidth() / std::max(1.0, VectorHeight());
    render::ViewPainter painter(settings_, session_.Display());
    painter.ScreenPerVector = byHeight ? work.Height() / std::max(1.0, VectorHeight())
                                       : work.Width() / std::max(1.0, VectorWidth());
    // The working image is brought to 32 bits before the canvas wraps it.
    if (work.Format() != core::PixelFormat::Bit32) raster::ConvertFormat(work, core::PixelFormat::Bit32);
    render::BitmapCanvas canvas(work);
    painter.DrawPolyGroup(canvas, &editor.Root);
  });
  SelectView(View::Raster);
}

void AppShell::GroupAndAssimulateColor() {
  if (!HasImage()) return;
  SelectView(View::Raster);
  session_.ApplyToWorkImage([&](raster::TRasEditor& ras) {
    raster::TRasEditor::GroupAndAssimulateColor(ras.WorkBitmap(), settings_.Level);
  });
  RefreshView();
}

void AppShell::WaterPaintingTwice() {
  // A stop raised for an earlier operation must not end this one at once.
  session_.Stop().ClearStop();
  for (int i = 0; i < 2; ++i) {
    // Two passes, run synchronously, with a refresh after each.
    session_.Ras().ApplyWorkAction(static_cast<int>(core::TRasterAction::WaterPaintImage));
    RefreshView();
  }
}

// ----- the small windows -----

void AppShell::ZoomWindow() {
  // Needs an image and an installed zoom-window hook.
  if (!HasImage() || !dialogs_.ToggleZoomWindow) return;
  dialogs_.ToggleZoomWindow();
}

void AppShell::RasterToVectorFile() {
  if (IsBusy() || !dialogs_.RasterToVectorFile) return;
  RasterToVectorFields fields;
  // Joining with an empty part gives the folder a trailing separator, so the dialog shows it as a
  // folder.
  const std::string folder =
      programFolder_.empty() ? std::string() : (fs::path(programFolder_) / "").string();
  fields.RasterFile = openFileName_.empty() ? folder : openFileName_;
  fields.VectorFile = saveFileName_.empty() ? folder : saveFileName_;
  fields.Quality = batch::RefitPositionFor(settings_);
  fields.Type = settings_.ImageType;
  // The starting position is kept to tell whether the slider was moved.
  const int shownQuality = fields.Quality;
  if (!dialogs_.RasterToVectorFile(fields)) return;
  openFileName_ = fields.RasterFile;
  saveFileName_ = fields.VectorFile;
  // The slider's change handler sets the tolerances whenever its position changes, also when the
  // dialog puts the first position there (the slider starts at 0). The conversion runs on a copy
  // of the settings, so all of it is temporary.
  const core::TImageType type = fields.Type;
  const int quality = fields.Quality;
  // With a starting position of 0 and an unchanged slider there is no refit, so the image-type
  // presets' tolerances stand.
  const bool refit = shownQuality != 0 || quality != shownQuality;
  auto outcome = std::make_shared<output::ConvertOutcome>();
  const std::string raster = fields.RasterFile;
  const std::string vector = fields.VectorFile;
  RunLong(
      [this, outcome, raster, vector, type, quality, refit] {
        *outcome = session_.ConvertFile(raster, vector, [type, quality, refit](core::QuillSettings& s) {
          vectorize::ApplyImageTypePresets(s, type);
          if (refit) batch::ApplyRefitPosition(s, quality);
          return true;
        });
      },
      [this, outcome, raster, vector] {
        const core::RunResult result = outcome->Result();
        if (result.Ok()) {
          platform_.Inform(RasterToVectorDoneText(raster, vector));
        } else if (result.status != core::RunStatus::Stopped) {
          platform_.Inform("Cannot convert '" + raster + "' to '" + vector + "': " + result.reason);
        }
      });
}

// ----- the settings dialog -----

void AppShell::Settings() {
  // The refresh happens whether or not a dialog hook is installed.
  if (settingsDialog_) settingsDialog_();
  RefreshView();
}

void AppShell::RefitPolygon() {
  // The refit runs only when the dialog hook exists and returns true.
  if (!settingsDialog_ || !settingsDialog_()) return;
  vectorize::TQuillEditor& editor = session_.Editor();
  editor.RefitPolygon();
  panels_[2] = PolygonStatusText(editor.GetPolygonCounts());
  Chrome();
  RefreshView();
}

void AppShell::RasterToPolyGroups() {
  if (IsBusy() || !settingsDialog_ || !settingsDialog_()) return;
  SelectView(View::Raster);
  auto result = std::make_shared<vectorize::VectorizeResult>();
  RunLong([this, result] { *result = session_.Vectorize(); },
          [this, result] {
            lastVectorize_ = *result;
            SelectView(View::PolyGroups);
            StatusAfterView(session_.StatusText());
          });
}

void AppShell::RefitAllPolyGroups() {
  if (IsBusy() || !settingsDialog_ || !settingsDialog_()) return;
  RefitInBackground(true);
}

// ----- progress -----

void AppShell::ShowProgress(const core::ProgressReport& report) {
  // An empty progress text changes nothing. The prepared stage shows the raster view and the
  // traced stage the polygroups, both in panel 3; other stages write panel 6.
  const std::string text = ProgressStatusText(report);
  if (text.empty()) return;
  switch (report.stage) {
    case core::Stage::Prepared:
      SelectView(View::Raster);
      panels_[3] = text;
      break;
    case core::Stage::Traced:
      SelectView(View::PolyGroups);
      panels_[3] = text;
      break;
    default:
      panels_[6] = text;
      break;
  }
  Chrome();
}

// ----- misc -----

void AppShell::ShowDemo() {
  const fs::path folder(programFolder_);
  const std::string image = (folder / kDemoImage).string();
  const std::string events = (folder / kDemoEvents).string();
  // Both demo files must exist; only the image is loaded here.
  if (!FileExists(image)) {
    platform_.Inform(MissingDemoText(true, image));
  } else if (!FileExists(events)) {
    platform_.Inform(MissingDemoText(false, events));
  } else {
    LoadImageFile(image);
  }
}

bool AppShell::Escape() {
  // The shell's own busy state: the session's flag belongs to the worker while one runs.
  if (!IsBusy() || !platform_.Confirm(kStopTaskQuestion)) return false;
  // Only raises the stop flag; the running work is left to end itself.
  session_.Stop().RaiseStop();
  return true;
}

void AppShell::ShowHint(const std::string& text) {
  // Panel 1 also shows the colour under the pointer, so the next mouse move replaces the hint.
  panels_[1] = text;
  Chrome();
}

void AppShell::ToggleDebugMenu() {
  debugMenuVisible_ = !debugMenuVisible_;
  Chrome();
}

void AppShell::SendBugReport() {
  platform_.SendMail(platform::BugReportMail(versionText_));
}

void AppShell::SendTellMe() {
  platform_.SendMail(platform::TellMeMail(versionText_));
}

}  // namespace quill::session
