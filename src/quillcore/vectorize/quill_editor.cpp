#include "vectorize/quill_editor.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>

#include "core/rounding.h"
#include "raster/convert.h"
#include "raster/palette.h"
#include "raster/raster_actions.h"
#include "raster/thumbnails.h"
#include "vectorize/edge_profile.h"
#include "vectorize/layering.h"
#include "vectorize/pipeline_memory.h"
#include "vectorize/thin_parts.h"
#include "vectorize/trace.h"
#include "vectorize/work_image.h"

namespace quill::vectorize {
namespace {

using core::PixelFormat;
using core::TEditAction;
using core::TImageType;
using core::TRasterAction;

constexpr int kColorSampleStep = 30;
constexpr int kColorSampleCount = 10;

PixelFormat TraceFormatFor(PixelFormat pfQuillBmp) {
  switch (pfQuillBmp) {
    case PixelFormat::Bit1:
    case PixelFormat::Bit4:
      return pfQuillBmp;
    default:
      return PixelFormat::Bit8;
  }
}

// The busy state on every way out.
class BusyFlag {
 public:
  explicit BusyFlag(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyFlag() { busy_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& busy_;
};

// The raster actions that prepare the working image for an image type.
std::array<TRasterAction, 3> PreparationSteps(TImageType type) {
  switch (type) {
    case TImageType::CadGerber:
    case TImageType::PenDrawing:
      return {TRasterAction::GrayLevelizeImage, TRasterAction::NoAction, TRasterAction::NoAction};
    case TImageType::WaterPainting:
      return {TRasterAction::GrayLevelizeImage, TRasterAction::WaterPaintImage, TRasterAction::DeNoise};
    default:
      return {TRasterAction::DeNoise, TRasterAction::NoAction, TRasterAction::NoAction};
  }
}

// The grey levels of an image type's preparation; other types keep the settings' Level.
std::optional<uint8_t> PreparationLevel(TImageType type, core::TPenDrawingStyle penStyle) {
  switch (type) {
    case TImageType::CadGerber:
      return 2;
    case TImageType::PenDrawing:
      return penStyle == core::TPenDrawingStyle::ComplexShape ? 8 : 4;
    case TImageType::WaterPainting:
      return 12;
    default:
      return std::nullopt;
  }
}

// Builds the indexed working image the tracer reads and the colour source of a "ScaleDown" run,
// and runs the image type's preparation on it.
core::RunResult PrepareWorkImage(const raster::Bitmap& image, const VectorizeParams& params,
                                 const core::RunControl& run, raster::Bitmap& workImage,
                                 raster::Bitmap& colorSource, double& scaleFactor) {
  // The actions read settings (Level, Threshold) and may write Threshold: a scratch copy keeps
  // the run's parameters as they are.
  core::QuillSettings s = params.Settings;
  if (s.ConvertMode == core::TConvertMode::ScaleDown) {
    const ScaleDownPlan plan = PlanScaleDown(image.Width(), image.Height());
    scaleFactor = plan.Factor;
    // The resampler averages from a 24-bit source and converts its source in place when
    // shrinking; it gets a copy, so the caller's image stays as it is.
    const bool shrinking = image.Width() >= plan.Width && image.Height() >= plan.Height;
    raster::Bitmap source = shrinking ? raster::Converted(image, PixelFormat::Bit24) : image;
    workImage.Clear();
    workImage.Reset(plan.Width, plan.Height, PixelFormat::Bit8);
    workImage.SetPalette(raster::FixedPalette(PixelFormat::Bit8));
    core::NonInteractive quiet;
    if (s.ProfileMode == core::TProfileMode::Edge) {
      // The Edge profile fills regions with the mean of their pixels, so its colours come from the
      // resampled picture before it is reduced to the palette; the palette copy would round every
      // channel to one of six levels.
      if (!raster::ResizeBitmap(source, colorSource, plan.Width, plan.Height, quiet)) {
        return core::RunResult::Failed("cannot resample the image to " + std::to_string(plan.Width) + " x " +
                                       std::to_string(plan.Height) + " pixels");
      }
      MapOntoIndexed(workImage, colorSource);
    } else if (!raster::ResizeBitmap(source, workImage, plan.Width, plan.Height, quiet)) {
      return core::RunResult::Failed("cannot resample the image to " + std::to_string(plan.Width) + " x " +
                                     std::to_string(plan.Height) + " pixels");
    }
    raster::ConvertFormat(workImage, PixelFormat::Bit8);
    if (s.ProfileMode != core::TProfileMode::Edge) colorSource = workImage;
  } else {
    scaleFactor = 1.0;
    workImage.Clear();
    workImage.Reset(image.Width(), image.Height(), PixelFormat::Bit8);
    workImage.SetPalette(raster::FixedPalette(PixelFormat::Bit8));
    MapOntoIndexed(workImage, image);
  }
  for (TRasterAction step : PreparationSteps(s.ImageType)) {
    if (step == TRasterAction::NoAction) continue;
    if (run.StopRequested()) return core::RunResult::Stopped();
    // Levelling is a point operation: working on the 256 palette colours gives the result of
    // the 32-bit round trip without the 4 bytes per pixel of the copy (measured: about a third of
    // the CAD pipeline's time at 16 megapixels).
    const core::RunResult r = step == TRasterAction::GrayLevelizeImage
                                  ? ApplyPointActionByPalette(workImage, static_cast<int>(step), s, run)
                                  : raster::ApplyRasterActionTo(workImage, static_cast<int>(step), s, run);
    if (!r.Ok()) {
      if (r.status != core::RunStatus::Failed) return r;
      return core::RunResult::Failed("cannot prepare the image (\"" + std::string(core::Name(step)) +
                                     "\"): " + r.reason);
    }
  }
  // The status bar has always shown raster action 20 for this stage.
  run.Report(core::Stage::Prepared, static_cast<int64_t>(TRasterAction::WaterPaintImage));
  return core::RunResult::Done();
}

}  // namespace

double WorkImageEstimateKB(int32_t width, int32_t height, PixelFormat pfQuillBmp, bool doubleOneBit) {
  const int bits = pfQuillBmp == PixelFormat::Bit1 ? 1 : (pfQuillBmp == PixelFormat::Bit4 ? 4 : 8);
  double kb = static_cast<double>(width) * bits / 8.0 * static_cast<double>(height) / 1024.0;
  if (doubleOneBit && pfQuillBmp == PixelFormat::Bit1) kb *= 2.0;
  return kb;
}

std::optional<std::string> VectorizeMemoryQuestion(int32_t width, int32_t height,
                                                   const core::QuillSettings& settings) {
  // The question is about the indexed image the chosen depth would need.
  const double estimate = WorkImageEstimateKB(width, height, settings.pfQuillBmp, true);
  if (estimate > kMemoryQuestionKB) return MemoryQuestionText(estimate);
  return std::nullopt;
}

VectorizeParams MakeVectorizeParams(const core::QuillSettings& settings) {
  VectorizeParams params{settings};
  auto& s = params.Settings;
  if (const auto level = PreparationLevel(s.ImageType, s.PenDrawingStyle)) s.Level = *level;
  s.pfQuillBmp = PixelFormat::Bit8;
  return params;
}

void ApplyImageTypePresets(core::QuillSettings& s, TImageType type) {
  s.ImageType = type;
  switch (type) {
    case TImageType::CadGerber:
      s.LayerPoygons = true;
      s.pfQuillBmp = PixelFormat::Bit1;
      s.ProfileMode = core::TProfileMode::Middle;
      s.Level = 2;
      s.blDelSmallPolygon = false;
      s.DegTolerance = 3;
      s.VecTolerance = 1;
      s.InOutLineShiftPxl = 1;
      s.ConvertMode = core::TConvertMode::Accurate;
      break;
    case TImageType::PenDrawing:
      s.LayerPoygons = false;
      s.pfQuillBmp = PixelFormat::Bit4;
      s.ProfileMode = core::TProfileMode::Middle;
      s.Level = *PreparationLevel(type, s.PenDrawingStyle);
      s.blDelSmallPolygon = true;
      break;
    case TImageType::WaterPainting:
      s.LayerPoygons = false;
      s.pfQuillBmp = PixelFormat::Bit8;
      s.ProfileMode = core::TProfileMode::Middle;
      s.Level = 12;
      s.blDelSmallPolygon = false;
      break;
    case TImageType::Photo:
      s.LayerPoygons = false;
      s.pfQuillBmp = PixelFormat::Bit8;
      s.ProfileMode = core::TProfileMode::Middle;
      s.blDelSmallPolygon = false;
      break;
    default:
      break;
  }
}

core::TDisplayMode DisplayModeFor(TImageType type) {
  return type == TImageType::CadGerber ? core::TDisplayMode::RasterPolyline : core::TDisplayMode::Raster;
}

std::string MemoryQuestionText(double estimateKB) {
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, estimateKB / 1024.0, std::chars_format::fixed, 3);
  return "Memory size will need more than " + std::string(buffer, r.ptr) + " MB, do you want to continue?";
}

ScaleDownPlan PlanScaleDown(int32_t width, int32_t height) {
  ScaleDownPlan plan;
  if (width <= 0 || height <= 0) return plan;
  plan.Factor = std::sqrt(kScaleDownPixels / (static_cast<double>(width) * static_cast<double>(height)));
  // Never a side of nothing, whatever the proportions.
  plan.Width = std::max(1, core::RoundHalfEven(width * plan.Factor));
  plan.Height = std::max(1, core::RoundHalfEven(height * plan.Factor));
  return plan;
}

uint64_t VectorizePeakBytes(int32_t width, int32_t height, const core::QuillSettings& settings) {
  const bool scaleDown = settings.ConvertMode == core::TConvertMode::ScaleDown;
  const ScaleDownPlan plan = scaleDown ? PlanScaleDown(width, height) : ScaleDownPlan{};
  const uint64_t pipeline = PipelinePeakBytes(width, height, scaleDown ? plan.Width : width,
                                              scaleDown ? plan.Height : height, scaleDown);
  // The resampled copy is made by copying the picture and widening the copy to 24 bits, so a
  // palette picture is held twice for a moment (measured: 2.6 GB for a 32768 x 16384 8-bit one).
  const uint64_t pixels =
      static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
  return pipeline + (scaleDown ? pixels : 0);
}

TQuillEditor::TQuillEditor(core::QuillSettings& settings, raster::TRasEditor& rasEditor,
                           core::Interaction& interaction, core::ProgressSink& progress)
    : SettingsSnapshot(settings),
      AvailableMemory(AvailableMemoryBytes),
      settings_(settings),
      ras_(rasEditor),
      interaction_(interaction),
      progress_(progress) {}

void TQuillEditor::SetEditAction(TEditAction action) {
  editAction_ = action;
  if (observer_) observer_(action);
}

bool TQuillEditor::ReleaseAll() {
  SetEditAction(TEditAction::Free);
  const bool somethingExists =
      !ras_.WorkBitmap().Empty() || !core::IsPolygonEmpty(Polygon) || !core::IsPolyGroupEmpty(&Root);
  if (Interactive && somethingExists &&
      !interaction_.Confirm("Are you sure to release all current Raster and Vector Data?")) {
    return false;
  }
  ras_.ClearImages();
  core::ClearPolygon(Polygon);
  core::ClearPolyGroup(Root);
  return true;
}

VectorizeResult TQuillEditor::Vectorize() {
  return VectorizeImage(ras_.WorkBitmap(), Root);
}

VectorizeResult RunVectorize(const raster::Bitmap& image, core::TR2VPolyGroup& group,
                             const VectorizeParams& params, const core::RunControl& run,
                             raster::Bitmap& workImage, std::optional<uint64_t> availableMemory) {
  VectorizeResult result;
  if (image.Empty()) return result;
  const core::QuillSettings& s = params.Settings;
  const auto started = std::chrono::steady_clock::now();

  const bool scaleDown = s.ConvertMode == core::TConvertMode::ScaleDown;
  const ScaleDownPlan plan = scaleDown ? PlanScaleDown(image.Width(), image.Height()) : ScaleDownPlan{};
  const int32_t traceWidth = scaleDown ? plan.Width : image.Width();
  const int32_t traceHeight = scaleDown ? plan.Height : image.Height();
  // A run the machine cannot hold is refused before anything is allocated: without it a batch
  // run on a huge picture ends in the out-of-memory killer.
  {
    std::string reason;
    if (!raster::CheckImageSize(traceWidth, traceHeight, &reason)) {
      result.Status = VectorizeStatus::Refused;
      result.Error = "cannot vectorize: the working " + reason;
      return result;
    }
    const uint64_t need =
        PipelinePeakBytes(image.Width(), image.Height(), traceWidth, traceHeight, scaleDown);
    if (availableMemory && need > *availableMemory) {
      result.Status = VectorizeStatus::Refused;
      result.Error = NotEnoughMemoryText(image.Width(), image.Height(), need, *availableMemory);
      return result;
    }
  }

  // Every early end leaves the group empty: half a result is no picture.
  const auto end = [&](const core::RunResult& why) {
    core::ClearPolyGroup(group);
    result.Status = why.status;
    result.Error = why.reason;
    result.Layers = 0;
    result.Polygons = 0;
    result.Colors = ColorSource::None;
    return result;
  };
  try {
    raster::Bitmap colorSource;
    if (auto prepared = PrepareWorkImage(image, params, run, workImage, colorSource, result.ScaleFactor);
        !prepared.Ok()) {
      return end(prepared);
    }

    // Tracing paints over the working image, so the thin parts are found before it.
    // Parts as thin as an outline reaches are found on the copy that is traced; on an enlarged
    // copy a part one pixel of the picture wide counts as thin too, since that pixel is what
    // every painted or written result resolves.
    const bool keepThin = !s.LayerPoygons && s.ProfileMode != core::TProfileMode::Inline;
    const bool enlarged = scaleDown && result.ScaleFactor > 1.0;
    int32_t thinRun = OutlineReachPixels(s) + 1;
    if (enlarged) thinRun += static_cast<int32_t>(std::ceil(result.ScaleFactor));
    const ThinPixels thin = keepThin ? FindThinPixels(workImage, thinRun) : ThinPixels{};
    core::RunResult traced;
    if (s.ProfileMode == core::TProfileMode::Edge) {
      // Outlines on the pixel edges: traced, fitted, nested and coloured (the mean of each
      // region's pixels in the picture as it came) in one pass, since neighbours share their
      // boundary pieces; specks are merged into their neighbours there instead of being dropped.
      EdgeTraceOptions edge;
      edge.ApplyTransparentColor = s.ApplyTransParentColor;
      edge.Nest = s.LayerPoygons;
      edge.SpeckWidth = s.blDelSmallPolygon ? s.DelPolygonPxlW : 0;
      edge.Fit = MakeEdgeFitParams(s);
      const raster::Bitmap& colors = scaleDown ? colorSource : image;
      result.Polygons = TraceEdgeRegions(workImage, colors, group, edge, run, &traced);
      if (!traced.Ok()) return end(traced);
      run.Report(core::Stage::Traced, result.Polygons);
      result.Layers = NumberLayers(group, 0);
      result.Colors = scaleDown ? ColorSource::ScaledCopy : ColorSource::Picture;
      if (scaleDown) {
        vectorize::ScalePolyGroup(group, 1.0 / result.ScaleFactor);
        group.Polygon.PxlRight = image.Width() - 1;
        group.Polygon.PxlBottom = image.Height() - 1;
      }
      result.DisplayMode = DisplayModeFor(s.ImageType);
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
              .count();
      run.Report(core::Stage::Finished, ms);
      return result;
    }
    result.Polygons = TraceAllRegions(workImage, group, s.ApplyTransParentColor, run, &traced);
    if (!traced.Ok()) return end(traced);
    run.Report(core::Stage::Traced, result.Polygons);
    if (!RefitAllPolylines(group, s, run).Completed || !RefitAllBeziersAlongPolylines(group, s, run))
      return end(core::RunResult::Stopped());
    // Unlayered outlines reach into their neighbours, so the larger ones go first and the
    // smaller ones (thin lines among them) are drawn and written over them.
    if (s.LayerPoygons) {
      if (!LayerPolyGroups(group, run)) return end(core::RunResult::Stopped());
    } else {
      SortByAreaDescending(group.Children);
    }
    ScaleShiftAllPolylines(group, s);
    ScaleShiftAllBeziers(group, s);
    if (keepThin) KeepThinPartsVisible(group, thin, s, !enlarged);
    result.Layers = NumberLayers(group, 0);

    // The colour pass reads ImageType from the run's settings.
    const auto colorPass = [&](const raster::Bitmap& source) {
      ForEachPreOrder(group,
                      [&](core::TR2VPolyGroup& g) { ColorPolygonFrom(g.Polygon, source, s.ImageType); });
    };
    if (scaleDown) {
      colorPass(colorSource);
      result.Colors = ColorSource::ScaledCopy;
      ScalePolyGroupToPicture(group, result.ScaleFactor, s.VectorResolution);
      // The scale skips a group without a polyline, so the root would keep the box of the
      // resampled image while everything inside it is back at the picture's size, and every
      // file written from it would be framed wrongly. The root is the whole picture.
      if (group.Polygon.PolyPts.empty()) {
        group.Polygon.PxlLeft = 0;
        group.Polygon.PxlTop = 0;
        group.Polygon.PxlRight = image.Width() - 1;
        group.Polygon.PxlBottom = image.Height() - 1;
      }
    } else {
      colorPass(image);
      result.Colors = ColorSource::Picture;
    }
    if (s.blDelSmallPolygon) vectorize::DeleteSmallPolygons(group, s.DelPolygonPxlW, s);
    result.DisplayMode = DisplayModeFor(s.ImageType);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    run.Report(core::Stage::Finished, ms);
  } catch (const std::bad_alloc&) {
    return end(core::RunResult::Failed("not enough memory to vectorize a " + std::to_string(image.Width()) +
                                       " x " + std::to_string(image.Height()) + " image"));
  } catch (const std::exception& e) {
    return end(core::RunResult::Failed(e.what()));
  }
  return result;
}

VectorizeResult TQuillEditor::VectorizeImage(const raster::Bitmap& image, core::TR2VPolyGroup& group,
                                             const core::QuillSettings& runSettings) {
  SetEditAction(TEditAction::Free);
  if (image.Empty()) return {};
  if (Interactive) {
    if (const auto question = VectorizeMemoryQuestion(image.Width(), image.Height(), runSettings);
        question && !interaction_.Confirm(*question)) {
      VectorizeResult declined;
      declined.Status = VectorizeStatus::Declined;
      declined.Error = "the vectorization was declined";
      return declined;
    }
  }
  const VectorizeParams params = MakeVectorizeParams(runSettings);
  core::BusyScope cursor(interaction_);
  BusyFlag busy(busy_);
  const auto available = AvailableMemory ? AvailableMemory() : std::nullopt;
  VectorizeResult result = RunVectorize(image, group, params, Run(), WorkImage, available);
  if (result.Status != VectorizeStatus::Refused) ScaleFactor = result.ScaleFactor;
  return result;
}

bool TQuillEditor::RasterToPolygonAt(int32_t x, int32_t y) {
  const raster::Bitmap& image = ras_.WorkBitmap();
  if (image.Empty()) return false;
  const double estimate = WorkImageEstimateKB(image.Width(), image.Height(), settings_.pfQuillBmp, false);
  if (Interactive && estimate > kMemoryQuestionKB && !interaction_.Confirm(MemoryQuestionText(estimate))) {
    return false;
  }
  core::BusyScope cursor(interaction_);
  try {
    const PixelFormat format = TraceFormatFor(settings_.pfQuillBmp);
    WorkImage.Clear();
    WorkImage.Reset(image.Width(), image.Height(), format);
    WorkImage.SetPalette(raster::FixedPalette(format));
    raster::DrawBitmap(WorkImage, image, 0, 0);
    if (!TraceRegionAt(WorkImage, format, x, y, settings_.GapTolerance, Polygon)) return false;
    if (!Polygon.EdgeChain.empty()) RefitPolygon();
    const raster::Bitmap* colorRef = ras_.ColorRefBitmap();
    ColorPolygon(Polygon, (colorRef != nullptr && !colorRef->Empty()) ? *colorRef : image);
    core::MeasurePolygon(Polygon);
    return true;
  } catch (const std::exception&) {
    // A failed action leaves whatever the polygon holds; the cursor is restored by the scope.
    return false;
  }
}

RefitCounts TQuillEditor::RefitPolylines() {
  SetEditAction(TEditAction::Free);
  const RefitCounts counts = RefitAllPolylines(Root, settings_, Run());
  ScaleShiftAllPolylines(Root, settings_);
  if (settings_.blDelSmallPolygon) vectorize::DeleteSmallPolygons(Root, settings_.DelPolygonPxlW, settings_);
  return counts;
}

void TQuillEditor::RefitBeziers() {
  SetEditAction(TEditAction::Free);
  RefitAllBeziers(Root, settings_, Run());
  ScaleShiftAllBeziers(Root, settings_);
}

void TQuillEditor::RefitPolygon() {
  if (Polygon.EdgeChain.empty()) return;
  // One region picked from the picture has its pixel chains only: in the Edge profile it follows
  // its own boundary pixels, unshifted, as "Inline" does.
  const int mode =
      settings_.ProfileMode == core::TProfileMode::Edge ? 0 : static_cast<int>(settings_.ProfileMode);
  const core::TRVPointChain& chain = PolylineChain(Polygon, mode);
  if (!chain.empty()) RefitPolyline(chain, Polygon.PolyPts, settings_);
  if (const auto box = ScaleAndShift(Polygon.PolyPts, mode, settings_)) {
    Polygon.VecLeft = box->Left;
    Polygon.VecTop = box->Top;
    Polygon.VecRight = box->Right;
    Polygon.VecBottom = box->Bottom;
  }
  RefitBezier(BezierChain(Polygon, mode), Polygon.BezierPts, settings_);
  ScaleAndShift(Polygon.BezierPts, mode, settings_);
}

void TQuillEditor::DeleteSmallPolygons(core::TR2VPolyGroup& group, int32_t width) {
  SetEditAction(TEditAction::Free);
  vectorize::DeleteSmallPolygons(group, width, settings_);
}

bool TQuillEditor::FlattenAll(core::TR2VPolyGroup& group) {
  SetEditAction(TEditAction::Free);
  core::BusyScope cursor(interaction_);
  return vectorize::FlattenAll(group, settings_, Run());
}

void TQuillEditor::ScalePolyGroup(core::TR2VPolyGroup& group, double factor) {
  vectorize::ScalePolyGroup(group, factor);
}

void TQuillEditor::ColorPolyGroup(core::TR2VPolyGroup& group, const raster::Bitmap& image) {
  if (image.Empty()) return;
  core::ForEachPreOrder(group, [&](core::TR2VPolyGroup& g) { ColorPolygon(g.Polygon, image); });
}

void TQuillEditor::ColorPolygon(core::TR2VPolygonRec& polygon, const raster::Bitmap& image) const {
  ColorPolygonFrom(polygon, image, settings_.ImageType);
}

void ColorPolygonFrom(core::TR2VPolygonRec& polygon, const raster::Bitmap& image, TImageType imageType) {
  if (polygon.PolyPts.empty()) {
    polygon.Color = raster::TRasEditor::BlockAverageColor(image, polygon.StartX, polygon.StartY, 4);
    return;
  }
  if (static_cast<uint8_t>(imageType) > static_cast<uint8_t>(TImageType::Photo)) return;
  if (polygon.EdgeChain.empty()) {
    polygon.Color = raster::TRasEditor::PixelAt(image, polygon.StartX, polygon.StartY);
    return;
  }
  // A few samples spread along the boundary give the region's colour without reading it all.
  int64_t red = 0;
  int64_t green = 0;
  int64_t blue = 0;
  int count = 0;
  const size_t n = polygon.EdgeChain.size();
  for (size_t i = 0; i < n && count < kColorSampleCount; i += kColorSampleStep, ++count) {
    const auto& p = polygon.EdgeChain[i];
    const int32_t c = raster::TRasEditor::PixelAt(image, p.X, p.Y);
    red += raster::RedOf(c);
    green += raster::GreenOf(c);
    blue += raster::BlueOf(c);
  }
  const auto average = [count](int64_t sum) {
    return static_cast<uint8_t>(core::RoundHalfEven(static_cast<double>(sum) / count));
  };
  polygon.Color = raster::ColorValue(average(red), average(green), average(blue));
}

core::CountedInstance<TQuillEditor> MakeProgramQuillEditor(
    core::QuillSettings& settings, core::CountedInstance<raster::TRasEditor>& rasEditor,
    core::Interaction& interaction, core::ProgressSink& progress, const std::filesystem::path& programFolder,
    std::function<void(const std::string&)> report) {
  // The location is settled at the first creation, so reading and writing agree.
  auto location = std::make_shared<core::SettingsLocation>();
  auto factory = [&settings, &rasEditor, &interaction, &progress]() {
    return std::make_unique<TQuillEditor>(settings, rasEditor.Acquire(), interaction, progress);
  };
  auto load = [&settings, location, programFolder, report](TQuillEditor&) {
    *location = core::ResolveSettingsLocation(programFolder);
    const auto result = core::LoadSettings(location->File(), settings, core::ClockSeededRandom(),
                                           core::DefaultOutputRoot(*location));
    if (report) {
      for (const auto& warning : result.warnings)
        report(warning);
    }
  };
  auto release = [&settings, &rasEditor, location, report](TQuillEditor& editor) {
    core::ClearPolygon(editor.Polygon);
    core::ClearPolyGroup(editor.Root);
    std::string error;
    if (!core::EnsureFolder(location->folder, &error) ||
        !core::SaveSettings(location->File(), settings, &error)) {
      if (report) report("cannot save the settings to '" + location->File().string() + "': " + error);
    }
    rasEditor.Release();
  };
  return core::CountedInstance<TQuillEditor>(factory, load, release);
}

}  // namespace quill::vectorize
