/*
 * Carries out the session facade. Each long operation opens an Operation guard, which marks the
 * session busy and clears a stale stop, then hands the work to the raster editor, the vector
 * editor or the output writer, and finally calls Changed so the window's notice runs when one is
 * set. The raster undo is a single saved copy of the working image: it is taken before
 * ApplyRasterAction or ApplyToWorkImage alters the image, and Undo moves it back. QuickStart and
 * ConvertFile run on a copy of the settings, while Vectorize writes its outcome into the shared
 * settings. Every decode takes its options from LoadOptions.
 */
#include "session/session.h"

#include <cmath>
#include <exception>

#include "core/rounding.h"
#include "render/bitmap_canvas.h"

namespace quill::session {

// A scoped guard that can nest. An inner guard sees wasBusy_ already true, so it neither clears
// the token nor ends the busy state when it goes; only the outermost guard does.
class Session::Operation {
 public:
  explicit Operation(Session& session) : session_(session), wasBusy_(session.busy_) {
    // A stop raised for an earlier operation must not end this one.
    if (!wasBusy_) session_.stop_->ClearStop();
    session_.busy_ = true;
  }
  // Restores the earlier flag rather than false, so the end of a nested operation leaves the outer
  // one busy.
  ~Operation() { session_.busy_ = wasBusy_; }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  Session& session_;
  bool wasBusy_;
};

// Members are built in declaration order, which puts progress_ and ras_ before editor_, and
// editor_, booleaner_ and picker_ before edit_, as the references handed over here require.
Session::Session(core::QuillSettings& settings, core::Interaction& interaction, core::StopToken* stop)
    : settings_(settings),
      interaction_(interaction),
      stop_(stop != nullptr ? stop : &ownStop_),
      ras_(settings, interaction),
      editor_(settings, ras_, interaction, progress_),
      booleaner_(&settings),
      edit_(editor_, booleaner_, interaction, picker_),
      painter_(settings, display_) {
  // Every engine polls the same token, so one RaiseStop reaches all of them; progress posting
  // stays off until SetProgress gives a sink.
  editor_.Stop = stop_;
  booleaner_.SetStopToken(stop_);
  booleaner_.SetUnionLayering(vectorize::MakeUnionLayering(settings_, *stop_));
  editor_.PostProgress = false;
  ras_.SetRunControl({stop_, nullptr});
}

// The editor always reports to progress_, which stays the same object, so only its target changes;
// PostProgress and the raster run control follow whether a sink exists.
void Session::SetProgress(core::ProgressSink* sink) {
  progress_.target = sink;
  editor_.PostProgress = sink != nullptr;
  ras_.SetRunControl({stop_, sink});
}

// Returns false without asking when nothing runs, and false again when the answer is No; only Yes
// raises the token that the running operation polls.
bool Session::AskToStop() {
  if (!IsBusy()) return false;
  if (!interaction_.Confirm(kStopTaskQuestion)) return false;
  stop_->RaiseStop();
  return true;
}

void Session::Changed() {
  if (documentChanged_) documentChanged_();
}

namespace {
// Any status other than Stopped or Refused becomes Failed; "cannot be read" is used when the
// editor left no error text.
core::RunResult LoadOutcome(const raster::TRasEditor& ras) {
  const std::string reason = ras.LastError().empty() ? std::string("cannot be read") : ras.LastError();
  switch (ras.LastLoadStatus()) {
    case core::RunStatus::Stopped:
      return core::RunResult::Stopped(reason);
    case core::RunStatus::Refused:
      return core::RunResult::Refused(reason);
    default:
      return core::RunResult::Failed(reason);
  }
}
}  // namespace

// With runSettings, the limit comes from them and runBytes adds the vectorization peak for the
// decoded size; without them only LoadRunBytes counts, or 0 when it is unset. The lambda captures
// this and the runSettings pointer, so the options must not outlive either.
raster::DecodeOptions Session::LoadOptions(const core::QuillSettings* runSettings) const {
  raster::DecodeOptions load;
  load.stop = stop_;
  load.memoryLimit = raster::MemoryLimitBytes(runSettings != nullptr ? *runSettings : settings_);
  load.runBytes = [this, runSettings](int32_t width, int32_t height) {
    return (runSettings != nullptr ? vectorize::VectorizePeakBytes(width, height, *runSettings) : 0) +
           (ras_.LoadRunBytes ? ras_.LoadRunBytes(width, height) : 0);
  };
  return load;
}

core::RunResult Session::OpenPicture(const std::string& path, const core::QuillSettings* runSettings) {
  Operation operation(*this);
  // The question may be answered No: the old data then stays, and the load still goes on.
  editor_.ReleaseAll();
  edit_.ForgetPicks();
  undo_.Clear();
  const raster::DecodeOptions load = LoadOptions(runSettings);
  if (!ras_.LoadSourceFile(path, load)) {
    Changed();
    return LoadOutcome(ras_);
  }
  status_.clear();
  Changed();
  return core::RunResult::Done();
}

// Runs without an Operation guard, so the token is not cleared first and IsBusy does not report
// this decode.
core::RunResult Session::LoadPicture(const std::string& path, raster::Bitmap& picture,
                                     const core::QuillSettings* runSettings) {
  const raster::DecodeOptions load = LoadOptions(runSettings);
  if (ras_.LoadRasterFile(path, picture, load)) return core::RunResult::Done();
  return LoadOutcome(ras_);
}

// After the move, Clear leaves undo_ empty, so a second Undo returns false; there is one step
// only.
bool Session::Undo() {
  if (undo_.Empty()) return false;
  ras_.WorkBitmap() = std::move(undo_);
  undo_.Clear();
  Changed();
  return true;
}

core::RunResult Session::ApplyRasterAction(int action) {
  // Without a working image nothing happens, not even the record of the action.
  if (ras_.WorkBitmap().Empty()) return core::RunResult::Done();
  Operation operation(*this);
  lastRasterAction_ = action;
  raster::Bitmap before = ras_.WorkBitmap();
  core::RunResult result = ras_.ApplyWorkAction(action);
  // Only Failed restores the copy; any other status, Stopped included, keeps the changed image and
  // makes the copy the undo image.
  if (result.status == core::RunStatus::Failed) {
    // A failed action may have left a half-changed image; the picture stays as it was.
    ras_.WorkBitmap() = std::move(before);
  } else {
    undo_ = std::move(before);
  }
  Changed();
  return result;
}

void Session::ApplyToWorkImage(const std::function<void(raster::TRasEditor&)>& change) {
  if (ras_.WorkBitmap().Empty()) return;
  Operation operation(*this);
  // The copy is taken before change runs; change cannot report failure, so whatever image it
  // leaves stays.
  undo_ = ras_.WorkBitmap();
  change(ras_);
  Changed();
}

vectorize::VectorizeResult Session::QuickStart(std::optional<core::TImageType> type,
                                               const SettingsStep& prepare, const raster::Bitmap* picture) {
  Operation operation(*this);
  // The presets hold for this run only: they go into a copy, and the program's record is never
  // written while the run goes on (a window may read it meanwhile), which leaves it as a snapshot
  // and its restore would.
  core::QuillSettings runSettings = settings_;
  if (type) vectorize::ApplyImageTypePresets(runSettings, *type);
  // A refused prepare returns before the picks, the status text or the change notice are touched.
  if (prepare && !prepare(runSettings)) {
    vectorize::VectorizeResult refused;
    refused.Status = core::RunStatus::Refused;
    refused.Error = "the settings were refused";
    return refused;
  }
  edit_.ForgetPicks();
  const raster::Bitmap& image = picture != nullptr ? *picture : ras_.WorkBitmap();
  vectorize::VectorizeResult result = editor_.VectorizeImage(image, editor_.Root, runSettings);
  // The counts are read after the run whatever its status.
  status_ = QuickStartStatusText(editor_.GetPolyGroupStats());
  Changed();
  return result;
}

vectorize::VectorizeResult Session::Vectorize() {
  Operation operation(*this);
  edit_.ForgetPicks();
  vectorize::VectorizeResult result = editor_.Vectorize();
  // What the vector editor's vectorization leaves in the program's settings.
  if (result.Status != core::RunStatus::Declined && result.Status != core::RunStatus::Refused &&
      !ras_.WorkBitmap().Empty()) {
    settings_.pfQuillBmp = core::PixelFormat::Bit8;
    if (result.Ok()) settings_.gDispMode = result.DisplayMode;
    ras_.SetColorRef(&ras_.WorkBitmap());
  }
  status_ = MenuStatusText(editor_.GetPolyGroupStats());
  Changed();
  return result;
}

core::RunResult Session::SavePolyGroup(const std::string& file) {
  // Runs without an Operation guard; the write context uses the program's settings, not a copy.
  editor_.SetEditAction(core::TEditAction::Free);
  return output::WriteVectorFile(file, editor_.Root, output::MakeWriteContext(settings_, &interaction_));
}

output::ConvertOutcome Session::ConvertFile(const std::string& rasterFile, const std::string& vectorFile,
                                            const SettingsStep& prepare, const std::string& shownName) {
  Operation operation(*this);
  // As a quick start: the run's settings are a copy, the program's record stays as it is.
  core::QuillSettings runSettings = settings_;
  if (prepare && !prepare(runSettings)) {
    output::ConvertOutcome refused;
    refused.step = output::ConvertOutcome::Step::VectorizeFailed;
    refused.reason = "the settings were refused";
    return refused;
  }
  editor_.SetEditAction(core::TEditAction::Free);
  // The memory figure is nullopt when the editor has no AvailableMemory hook.
  const auto available = editor_.AvailableMemory ? editor_.AvailableMemory() : std::nullopt;
  auto context = output::MakeWriteContext(runSettings, &interaction_);
  context.shownName = shownName;
  // The run control carries the stop token but no sink, so the conversion sends no progress
  // through the session.
  return output::ConvertFile(ras_, rasterFile, vectorFile, vectorize::MakeVectorizeParams(runSettings),
                             context, core::RunControl{stop_, nullptr}, available);
}

ViewTransform Session::PaintPolyGroups(render::Canvas& canvas, int32_t width, int32_t height,
                                       core::TDisplayMode mode) {
  const raster::Bitmap& work = ras_.WorkBitmap();
  // A resolution below 1 counts as 1; a 640x480 working image at resolution 4 gives a 2560x1920
  // vector extent for the transform.
  const double resolution = settings_.VectorResolution < 1 ? 1.0 : settings_.VectorResolution;
  const ViewTransform transform = ViewTransform::For(width, height, work.Width(), work.Height(),
                                                     work.Width() * resolution, work.Height() * resolution);
  // The view paints in the mode asked for, not necessarily the one the settings hold.
  core::QuillSettings paintSettings = settings_;
  paintSettings.gDispMode = mode;
  render::ViewPainter painter(paintSettings, display_);
  painter.ScreenPerVector = transform.ScreenPerVector;
  display_.PolygonSeqCounter = 0;
  canvas.SetPenMode(render::PenMode::Copy);
  canvas.SetPenColor(render::kWhite);
  canvas.SetBrushColor(render::kWhite);
  canvas.SetBrushStyle(render::BrushStyle::Solid);
  canvas.FillRect({0, 0, width, height});
  painter.DrawPolyGroup(canvas, &editor_.Root);
  painter.OverlayWorkingImage(canvas, work, &editor_.Root);
  return transform;
}

}  // namespace quill::session
