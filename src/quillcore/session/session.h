#pragma once
// One working picture and everything a window does with it, without a GUI toolkit: the engines
// that work on the picture (raster editor, vector editor, booleaner, view painter, edit
// controller), the one-step raster undo, the flows that leave settings changed the way the
// program describes them (quick start, the menu's vectorization), the status texts and a notice
// when the document changed. The desktop app, the command-line tool and the tests all drive the
// picture through this facade, so no caller repeats engine logic.
//
// Thread rules: a session belongs to one thread (the app's GUI thread, the tool's main thread).
// A caller that runs a long operation on a worker hands the whole session over for that time and
// does not touch it until the worker ends (IsBusy tells); the one exception is the stop token,
// which any thread (and a signal handler) may raise. Questions go through the interaction on the
// session's thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "boolean/polygon_booleaner.h"
#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "output/editor_output.h"
#include "raster/ras_editor.h"
#include "render/canvas.h"
#include "render/view_painter.h"
#include "session/status_texts.h"
#include "session/view_transform.h"
#include "vectorize/edit_controller.h"
#include "vectorize/quill_editor.h"

namespace quill::session {

// The question asked when Esc is pressed while an operation runs.
inline constexpr const char* kStopTaskQuestion = "Stop Current Task?";
// Shown when there is no raster step to undo.
inline constexpr const char* kNothingToUndo = "Can't be Undo more";

// A step on the settings before a run (a type's presets, command-line options); false refuses
// the run, which then changes nothing.
using SettingsStep = std::function<bool(core::QuillSettings&)>;

class Session {
 public:
  // settings and interaction must outlive the session. stop (optional) is the token the session's
  // operations poll; without one the session has its own.
  Session(core::QuillSettings& settings, core::Interaction& interaction, core::StopToken* stop = nullptr);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  core::QuillSettings& Settings() { return settings_; }
  core::Interaction& Interact() { return interaction_; }
  raster::TRasEditor& Ras() { return ras_; }
  const raster::TRasEditor& Ras() const { return ras_; }
  vectorize::TQuillEditor& Editor() { return editor_; }
  const vectorize::TQuillEditor& Editor() const { return editor_; }
  boolean::TPolygonBooleaner& Booleaner() { return booleaner_; }
  const boolean::TPolygonBooleaner& Booleaner() const { return booleaner_; }
  vectorize::TEditController& EditController() { return edit_; }
  render::ViewDisplayState& Display() { return display_; }
  render::ViewPainter& Painter() { return painter_; }
  // The colour dialog of "Change Polygon Color"; null (the default) never picks a colour.
  void SetColorPicker(vectorize::ColorPicker* picker) { picker_.target = picker; }

  // Run control. The token is cleared when an operation starts.
  core::StopToken& Stop() { return *stop_; }
  // The sink of the progress reports of the session's operations (null: none). Reports arrive on
  // the thread that runs the operation.
  void SetProgress(core::ProgressSink* sink);
  // Esc while an operation runs, on the session's thread: asks "Stop Current Task?" and raises the
  // token on Yes. Returns whether the token was raised. Nothing is asked when nothing runs.
  bool AskToStop();
  // True while a long operation runs; the app refuses to close and disables data commands.
  bool IsBusy() const { return busy_ || editor_.IsBusy(); }

  // Called after every operation that changed the picture, the vectors or the status text.
  void SetDocumentChanged(std::function<void()> notice) { documentChanged_ = std::move(notice); }

  // Opens a picture file as the app's File > Open does: releases what is there (the editor's
  // question, when interactive; the load goes on either way), decodes the file into the source
  // image and the 32-bit working image, forgets the undo image and the picks. Failed with the
  // decoder's reason, Stopped when the stop token ended the decode, Refused when the picture
  // would need more memory than the settings allow. With runSettings (the settings a
  // vectorization right after will run with) the memory check counts that vectorization and
  // takes their limit; the raster editor's LoadRunBytes (the caller's own needs) are added.
  core::RunResult OpenPicture(const std::string& path, const core::QuillSettings* runSettings = nullptr);
  // Decodes a picture as it is, without touching the session's images. Failed, Stopped or
  // Refused with the reason, as OpenPicture.
  core::RunResult LoadPicture(const std::string& path, raster::Bitmap& picture,
                              const core::QuillSettings* runSettings = nullptr);

  // The one-step raster undo: the working image as it was before the last raster step.
  const raster::Bitmap& UndoImage() const { return undo_; }
  bool CanUndo() const { return !undo_.Empty(); }
  // Puts the undo image back as the working image and empties it; false (nothing changes) when
  // there is nothing to undo.
  bool Undo();
  // Keeps the working image for undo, then runs a raster action (1..24) on it. The action's
  // result; a failed action leaves the working image as it was.
  core::RunResult ApplyRasterAction(int action);
  // Keeps the working image for undo, then lets change work on the raster editor's working image
  // (a filter, a colour-depth change). Nothing without a working image.
  void ApplyToWorkImage(const std::function<void(raster::TRasEditor&)>& change);
  // Drops the undo image (the picture it belongs to is gone).
  void ForgetUndo() { undo_.Clear(); }
  // The action last started by ApplyRasterAction (0 before the first).
  int LastRasterAction() const { return lastRasterAction_; }

  // A quick-start button: snapshot the settings, apply the type's presets (when given) and then
  // prepare, vectorize the working image (or picture, when given, which must outlive the call)
  // into the editor's Root, set the status text "Lyrs(%d)Pxls:%d->Plgns:%d", and restore the
  // settings on every way out. The result says which display mode the run chose; the settings
  // keep the one they had, as the restore leaves them. A refused prepare gives Refused.
  vectorize::VectorizeResult QuickStart(std::optional<core::TImageType> type,
                                        const SettingsStep& prepare = {},
                                        const raster::Bitmap* picture = nullptr);
  // The menu's vectorization with the settings as they are. Afterwards the settings hold what the
  // run leaves: pfQuillBmp 8-bit and, when it ran to the end, gDispMode := the run's display
  // mode; the colour reference is the working image. Status "Lyrs(%d)Pxl:%d->Plgns:%d".
  vectorize::VectorizeResult Vectorize();

  // Writes Root in the format of the file's extension (edit action "Free" first); Done or Failed
  // with the reason (the system's words for a file error).
  core::RunResult SavePolyGroup(const std::string& file);
  // The raster-file-to-vector-file conversion: snapshot, prepare, convert with the run's
  // settings, restore. The session's images and vectors are not touched. shownName, when not
  // empty, is the name the file's header comments give it (see WriteContext).
  output::ConvertOutcome ConvertFile(const std::string& rasterFile, const std::string& vectorFile,
                                     const SettingsStep& prepare = {}, const std::string& shownName = {});

  // Paints Root as the polygroup view does, in the given display mode, onto a white picture of
  // width x height whose view transform is computed as the window computes it; then the working
  // image overlay when the display flag asks for it. Returns the transform used.
  ViewTransform PaintPolyGroups(render::Canvas& canvas, int32_t width, int32_t height,
                                core::TDisplayMode mode);

  // The status panel's text after the last operation (counts and query results).
  const std::string& StatusText() const { return status_; }

 private:
  // How a picture is decoded for this session: its stop, the memory limit of the settings (the
  // run's when given) and what the run will need besides the decoded picture.
  raster::DecodeOptions LoadOptions(const core::QuillSettings* runSettings) const;
  // Forwards to the colour dialog the app sets, if any.
  struct ForwardingPicker : vectorize::ColorPicker {
    vectorize::ColorPicker* target = nullptr;
    std::optional<int32_t> PickColor(int32_t current) override {
      return target != nullptr ? target->PickColor(current) : std::nullopt;
    }
  };
  // Forwards the editors' reports to the sink set with SetProgress.
  struct ForwardingProgress : core::ProgressSink {
    core::ProgressSink* target = nullptr;
    void Report(const core::ProgressReport& report) override {
      if (target != nullptr) target->Report(report);
    }
  };
  // Clears the token and marks the session busy for the lifetime of an operation.
  class Operation;

  void Changed();

  core::QuillSettings& settings_;
  core::Interaction& interaction_;
  core::StopToken ownStop_;
  core::StopToken* stop_;
  ForwardingProgress progress_;
  raster::TRasEditor ras_;
  vectorize::TQuillEditor editor_;
  boolean::TPolygonBooleaner booleaner_;
  ForwardingPicker picker_;
  vectorize::TEditController edit_;
  render::ViewDisplayState display_;
  render::ViewPainter painter_;
  raster::Bitmap undo_;
  int lastRasterAction_ = 0;
  bool busy_ = false;
  std::string status_;
  std::function<void()> documentChanged_;
};

}  // namespace quill::session
