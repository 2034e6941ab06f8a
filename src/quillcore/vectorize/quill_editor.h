#pragma once
// The vector editor: it owns the vector result of the current picture (a root polygroup), the
// polygon of the last "RasterToPolygon" action and the indexed working image that tracing reads,
// and it runs the vectorize pipeline: an 8-bit working image prepared from the raster editor's
// image by image type, every region traced, outlines refitted, layered, scaled to vector units,
// coloured from the image, small polygons dropped.
//
// An editor is an ordinary object: the app holds one program-wide editor, tests and batch
// workers make their own. The settings record, the raster editor, the interaction and the
// progress sink are used by reference and must outlive the editor; the raster editor should work
// on the same settings record.
//
// The pipeline itself is RunVectorize, a function of its inputs; the editor object holds the
// results a window works on and runs the pipeline for it. Progress is reported (see RunVectorize)
// only when PostProgress is on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/counted_instance.h"
#include "core/enums.h"
#include "core/interaction.h"
#include "core/model.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/ras_editor.h"
#include "vectorize/refit.h"

namespace quill::vectorize {

// The size the "ScaleDown" mode brings every picture to before tracing, in pixels.
inline constexpr double kScaleDownPixels = 160000.0;
// Above this working-image estimate (in KB) an interactive run asks before going on.
inline constexpr double kMemoryQuestionKB = 524288.0;

// How a vectorization ended (the run-control statuses).
using VectorizeStatus = core::RunStatus;

// Where the colour pass took its colours from.
enum class ColorSource : uint8_t {
  None,        // nothing was coloured (empty picture, or the run ended early)
  Picture,     // the picture itself, unprepared ("Accurate")
  ScaledCopy,  // the resampled copy that was traced ("ScaleDown")
};

// What one vectorization did and decided. Nothing of it is written back into settings: the caller
// applies what it wants (the app's flows set gDispMode from DisplayMode, for instance).
struct VectorizeResult {
  int32_t Layers = 0;    // the deepest layer of the result
  int32_t Polygons = 0;  // the regions traced (before small polygons are removed)
  VectorizeStatus Status = VectorizeStatus::Done;
  std::string Error;                                            // why, for anything but Done
  core::TDisplayMode DisplayMode = core::TDisplayMode::Raster;  // the mode the image type is shown in
  double ScaleFactor = 1.0;  // the factor the picture was scaled by before tracing
  ColorSource Colors = ColorSource::None;
  bool Ok() const { return Status == VectorizeStatus::Done; }
  core::RunResult Outcome() const { return {Status, Error}; }
};

// The settings one vectorization runs with: the caller's settings (presets already applied) with
// the run's own values: the Level of the image type's preparation and the 8-bit tracing depth.
// A const copy, so a run never races with a window that reads the caller's record.
struct VectorizeParams {
  core::QuillSettings Settings;
};
VectorizeParams MakeVectorizeParams(const core::QuillSettings& settings);

// The presets of the image types 0 to 3 ("CAD/Gerber", "Pen-Drawing", "Water-Painting", "Photo")
// applied to a settings record, with ImageType stored; any other value is only stored.
void ApplyImageTypePresets(core::QuillSettings& settings, core::TImageType type);

// The colour pass for one polygon from a colour source image (see TQuillEditor::ColorPolygonGroup):
// the 4 x 4 block average at the start point for a polygon without a polyline; for image types
// 0 to 3 the average of every 30th edge-chain pixel (at most 10), or the start pixel.
void ColorPolygonFrom(core::TR2VPolygonRec& polygon, const raster::Bitmap& image, core::TImageType imageType);

// The display mode a vectorization of an image type is shown in: "RasterPolyline" for CAD, else
// "Raster".
core::TDisplayMode DisplayModeFor(core::TImageType type);

// The working-image size estimate of the memory question, in KB: width x bits / 8 x height / 1024
// with 1, 4 or 8 bits for pfQuillBmp 1, 2 or anything else, doubled for 1 bit when doubleOneBit.
double WorkImageEstimateKB(int32_t width, int32_t height, core::PixelFormat pfQuillBmp, bool doubleOneBit);
// The peak bytes a vectorization of a width x height picture with these settings takes besides
// the picture itself (PipelinePeakBytes at the size the convert mode traces, and for "ScaleDown"
// the moment a palette picture is copied before it is widened), for the memory check made before
// a picture is decoded.
uint64_t VectorizePeakBytes(int32_t width, int32_t height, const core::QuillSettings& settings);
// The text of the memory question for an estimate in KB.
std::string MemoryQuestionText(double estimateKB);
// The memory question an interactive vectorization of a width x height picture asks before it
// starts (nothing when the estimate is below kMemoryQuestionKB). Asked on the caller's thread.
std::optional<std::string> VectorizeMemoryQuestion(int32_t width, int32_t height,
                                                   const core::QuillSettings& settings);

// The vectorize pipeline: image into group, with the run's parameters. Thread rules: runs on any
// one thread; the image, group and workImage belong to the run until it returns; the stop token
// may be raised from any thread. It asks nothing, changes no settings and keeps no reference to
// the image. Refused (nothing changed) when the machine cannot hold the working images
// (availableMemory, nothing when unknown); Stopped or Failed leave the group empty; Done leaves
// the traced, refitted, layered, scaled and coloured tree. workImage is the indexed image traced.
// Progress: Stage::Prepared (done = 20, the raster action the status bar names), Stage::Tracing,
// Stage::Traced (done = polygons), Stage::Layering, Stage::Finished (done = milliseconds).
VectorizeResult RunVectorize(const raster::Bitmap& image, core::TR2VPolyGroup& group,
                             const VectorizeParams& params, const core::RunControl& run,
                             raster::Bitmap& workImage, std::optional<uint64_t> availableMemory);

// The size an image of width x height is traced at in "ScaleDown" mode, and the factor.
struct ScaleDownPlan {
  double Factor = 1.0;
  int32_t Width = 0;
  int32_t Height = 0;
};
ScaleDownPlan PlanScaleDown(int32_t width, int32_t height);

class TQuillEditor {
 public:
  TQuillEditor(core::QuillSettings& settings, raster::TRasEditor& rasEditor, core::Interaction& interaction,
               core::ProgressSink& progress);
  TQuillEditor(const TQuillEditor&) = delete;
  TQuillEditor& operator=(const TQuillEditor&) = delete;

  // The polygon of the last "RasterToPolygon" action.
  core::TR2VPolygonRec Polygon;
  // The root group of the picture; its children are the top-level polygroups.
  core::TR2VPolyGroup Root;
  // The indexed working image, rebuilt for every run.
  raster::Bitmap WorkImage;
  // A copy of the settings record taken by SnapshotSettings (and at creation).
  core::QuillSettings SettingsSnapshot;
  // When false the memory question and the release question are not asked.
  bool Interactive = true;
  // When false no progress is reported.
  bool PostProgress = true;
  // The factor by which the last vectorization scaled the image before tracing (1.0 in
  // "Accurate" mode). Refits start again from the pixel chains, so their callers scale the result
  // by 1 / ScaleFactor.
  double ScaleFactor = 1.0;
  // The stop token the editor's long operations poll (none by default). Set it only while no
  // operation runs; raise it from any thread.
  const core::StopToken* Stop = &core::NeverStop();
  // How much memory the machine can give (nothing when unknown); a run that would need more is
  // refused. Tests replace it.
  std::function<std::optional<uint64_t>()> AvailableMemory;

  // The observer is told every new edit action (the app sets the mouse cursor from it).
  using EditActionObserver = std::function<void(core::TEditAction)>;
  void SetEditActionObserver(EditActionObserver observer) { observer_ = std::move(observer); }
  void SetEditAction(core::TEditAction action);
  core::TEditAction GetEditAction() const { return editAction_; }
  // True while a vectorization runs; the app refuses to close meanwhile.
  bool IsBusy() const { return busy_; }

  // Sets "Free". When Interactive and there is something to lose (the raster editor's working
  // image, Polygon or Root), asks "Are you sure to release all current Raster and Vector Data?";
  // No gives false. Otherwise clears the raster editor's images, Polygon and Root; true.
  bool ReleaseAll();

  // Stores ImageType and applies the presets of types 0 to 3 ("CAD/Gerber", "Pen-Drawing",
  // "Water-Painting", "Photo"); any other value is only stored.
  void SetImageType(core::TImageType type) { ApplyImageTypePresets(settings_, type); }
  // The same by the type group's index (0 to 3; any byte is stored).
  void SetImageType(int index) { SetImageType(static_cast<core::TImageType>(index)); }
  void SnapshotSettings() { SettingsSnapshot = settings_; }
  void RestoreSettings() { settings_ = SettingsSnapshot; }

  // VectorizeImage on the raster editor's working image into Root.
  VectorizeResult Vectorize();
  // The vectorize pipeline (RunVectorize) from image into group with the parameters of the
  // editor's settings, on the caller's thread. When Interactive, the memory question is asked
  // first (No gives Declined, nothing changed). Afterwards ScaleFactor holds the factor used and
  // WorkImage the traced image; the settings and the raster editor's colour reference are not
  // touched (the app's flows apply the result). The busy state is set while it runs.
  VectorizeResult VectorizeImage(const raster::Bitmap& image, core::TR2VPolyGroup& group) {
    return VectorizeImage(image, group, settings_);
  }
  // The same with the settings of one run (a copy with a type's presets, say), so that a flow
  // whose changes hold for one run never writes the program's record while the run goes on.
  VectorizeResult VectorizeImage(const raster::Bitmap& image, core::TR2VPolyGroup& group,
                                 const core::QuillSettings& runSettings);

  // The region under (x, y) of the raster editor's working image, traced at the depth pfQuillBmp
  // names, refitted, coloured and measured into Polygon. Nothing for an empty working image or
  // when the memory question is answered No. False when nothing was traced.
  bool RasterToPolygonAt(int32_t x, int32_t y);

  // Sets "Free"; refits the polylines of every group under Root, scales and shifts them, and when
  // blDelSmallPolygon is on deletes small polygons. Returns the polyline point totals. A stop
  // (the editor's token) ends the refit between groups; the rest still runs, so the tree stays whole.
  RefitCounts RefitPolylines();
  // Sets "Free"; refits the Bezier outlines of every group under Root, scales and shifts them.
  void RefitBeziers();
  // Refits, scales and shifts Polygon's polyline (box stored) and Bezier outline; nothing when it
  // has no edge chain.
  void RefitPolygon();
  // The tree operations that end any edit in progress: they set "Free", then run the layering
  // operation of the same name on the tree.
  void DeleteSmallPolygons(core::TR2VPolyGroup& group, int32_t width);
  // Shows the busy indicator meanwhile.
  bool FlattenAll(core::TR2VPolyGroup& group);
  // Scales a tree (nothing for an empty one).
  void ScalePolyGroup(core::TR2VPolyGroup& group, double factor);
  // The colour pass on every group of a tree; nothing when the image is empty.
  void ColorPolyGroup(core::TR2VPolyGroup& group, const raster::Bitmap& image);
  // The colour of one polygon sampled from an image (see ColorPolyGroup).
  void ColorPolygon(core::TR2VPolygonRec& polygon, const raster::Bitmap& image) const;

  core::PolyGroupStats GetPolyGroupStats() const { return core::GetPolyGroupStats(&Root); }
  core::PolygonCounts GetPolygonCounts() const { return core::GetPolygonCounts(Polygon); }
  core::TRect GetPolygonExtent() const { return core::GetPolygonExtent(Polygon); }

  core::QuillSettings& Settings() { return settings_; }

 private:
  core::RunControl Run() const { return {Stop, PostProgress ? &progress_ : nullptr}; }

  core::QuillSettings& settings_;
  raster::TRasEditor& ras_;
  core::Interaction& interaction_;
  core::ProgressSink& progress_;
  core::TEditAction editAction_ = core::TEditAction::Free;
  bool busy_ = false;
  EditActionObserver observer_;
};

// The program-wide vector editor of the app. The first Acquire takes a reference on the
// program-wide raster editor (whose first creation loads the settings), creates the editor
// (interactive, reporting progress, with a snapshot of the settings) and reads the settings file
// again; the last Release clears Polygon and Root, writes the settings file and releases the
// raster editor. `report` (optional) receives the warnings of the reading rules and the reason when
// saving fails. The holders and the other arguments must outlive the returned holder.
core::CountedInstance<TQuillEditor> MakeProgramQuillEditor(
    core::QuillSettings& settings, core::CountedInstance<raster::TRasEditor>& rasEditor,
    core::Interaction& interaction, core::ProgressSink& progress, const std::filesystem::path& programFolder,
    std::function<void(const std::string&)> report = {});

}  // namespace quill::vectorize
