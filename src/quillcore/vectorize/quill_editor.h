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
// Progress reports (stage, value) while vectorizing, only when PostProgress is on:
// (1, 20) when the working image is prepared, (3, polygons mod 65536) when the regions are traced,
// (4, elapsed seconds mod 65536) when the pipeline has finished.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/counted_instance.h"
#include "core/enums.h"
#include "core/interaction.h"
#include "core/model.h"
#include "core/progress.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/ras_editor.h"
#include "vectorize/refit.h"

namespace quill::vectorize {

// The size the "ScaleDown" mode brings every picture to before tracing, in pixels.
inline constexpr double kScaleDownPixels = 160000.0;
// Above this working-image estimate (in KB) an interactive run asks before going on.
inline constexpr double kMemoryQuestionKB = 524288.0;

// How a vectorization ended.
enum class VectorizeStatus {
  Done,      // ran to the end (also when the image was empty or the user stopped the tracing)
  Declined,  // the memory question was answered No; nothing was changed
  Refused,   // the machine cannot hold the working images; nothing was changed
  Failed,    // an error on the way ended the pipeline; Error says why
};

struct VectorizeResult {
  int32_t Layers = 0;    // the deepest layer of the result
  int32_t Polygons = 0;  // the regions traced (before small polygons are removed)
  VectorizeStatus Status = VectorizeStatus::Done;
  std::string Error;  // for Refused and Failed
  bool Ok() const { return Status == VectorizeStatus::Done; }
};

// The working-image size estimate of the memory question, in KB: width x bits / 8 x height / 1024
// with 1, 4 or 8 bits for pfQuillBmp 1, 2 or anything else, doubled for 1 bit when doubleOneBit.
double WorkImageEstimateKB(int32_t width, int32_t height, uint8_t pfQuillBmp, bool doubleOneBit);
// The text of the memory question for an estimate in KB.
std::string MemoryQuestionText(double estimateKB);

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
  void SetImageType(uint8_t type);
  void SnapshotSettings() { SettingsSnapshot = settings_; }
  void RestoreSettings() { settings_ = SettingsSnapshot; }

  // VectorizeImage on the raster editor's working image into Root.
  VectorizeResult Vectorize();
  // The vectorize pipeline from image into group. The image is not changed; it becomes the
  // raster editor's colour reference, so it must outlive that use. Afterwards pfQuillBmp is 3,
  // ScaleFactor holds the factor used, gDispMode is set for the image type, and Level and the busy
  // state are as before, also after a failure.
  VectorizeResult VectorizeImage(const raster::Bitmap& image, core::TR2VPolyGroup& group);

  // The region under (x, y) of the raster editor's working image, traced at the depth pfQuillBmp
  // names, refitted, coloured and measured into Polygon. Nothing for an empty working image or
  // when the memory question is answered No. False when nothing was traced.
  bool RasterToPolygonAt(int32_t x, int32_t y);

  // Sets "Free"; refits the polylines of every group under Root, scales and shifts them, and when
  // blDelSmallPolygon is on deletes small polygons. Returns the polyline point totals.
  RefitCounts RefitPolylines();
  // Sets "Free"; refits the Bezier outlines of every group under Root, scales and shifts them.
  void RefitBeziers();
  // Refits, scales and shifts Polygon's polyline (box stored) and Bezier outline; nothing when it
  // has no edge chain.
  void RefitPolygon();
  // The tree operations that end any edit in progress: they set "Free", then run the layering
  // operation of the same name on the tree.
  void DeleteSmallPolygons(core::TR2VPolyGroup& group, int32_t width);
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
  // The raster actions that prepare the working image for the current image type, and the Level
  // the run uses.
  void PrepareWorkImage(const raster::Bitmap& image, raster::Bitmap& colorSource);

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
