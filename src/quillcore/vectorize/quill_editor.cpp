#include "vectorize/quill_editor.h"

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
#include "vectorize/layering.h"
#include "vectorize/pipeline_memory.h"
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

PixelFormat TraceFormatFor(uint8_t pfQuillBmp) {
  switch (pfQuillBmp) {
    case 1:
      return PixelFormat::Bit1;
    case 2:
      return PixelFormat::Bit4;
    default:
      return PixelFormat::Bit8;
  }
}

// Puts back what a vectorization changes only for its own run, on every way out.
class RunStateGuard {
 public:
  RunStateGuard(core::QuillSettings& settings, bool& busy)
      : settings_(settings), busy_(busy), level_(settings.Level) {}
  ~RunStateGuard() {
    busy_ = false;
    settings_.Level = level_;
  }
  RunStateGuard(const RunStateGuard&) = delete;
  RunStateGuard& operator=(const RunStateGuard&) = delete;

 private:
  core::QuillSettings& settings_;
  bool& busy_;
  uint8_t level_;
};

}  // namespace

double WorkImageEstimateKB(int32_t width, int32_t height, uint8_t pfQuillBmp, bool doubleOneBit) {
  const int bits = pfQuillBmp == 1 ? 1 : (pfQuillBmp == 2 ? 4 : 8);
  double kb = static_cast<double>(width) * bits / 8.0 * static_cast<double>(height) / 1024.0;
  if (doubleOneBit && pfQuillBmp == 1) kb *= 2.0;
  return kb;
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

void TQuillEditor::SetImageType(uint8_t type) {
  auto& s = settings_;
  s.ImageType = type;
  switch (type) {
    case static_cast<uint8_t>(TImageType::CadGerber):
      s.LayerPoygons = true;
      s.pfQuillBmp = 1;
      s.ProfileMode = 1;
      s.Level = 2;
      s.blDelSmallPolygon = false;
      s.DegTolerance = 3;
      s.VecTolerance = 1;
      s.InOutLineShiftPxl = 1;
      s.ConvertMode = 0;
      break;
    case static_cast<uint8_t>(TImageType::PenDrawing):
      s.LayerPoygons = false;
      s.pfQuillBmp = 2;
      s.ProfileMode = 1;
      s.Level = s.PenDrawingStyle == static_cast<uint8_t>(core::TPenDrawingStyle::ComplexShape) ? 8 : 4;
      s.blDelSmallPolygon = true;
      break;
    case static_cast<uint8_t>(TImageType::WaterPainting):
      s.LayerPoygons = false;
      s.pfQuillBmp = 3;
      s.ProfileMode = 1;
      s.Level = 12;
      s.blDelSmallPolygon = false;
      break;
    case static_cast<uint8_t>(TImageType::Photo):
      s.LayerPoygons = false;
      s.pfQuillBmp = 3;
      s.ProfileMode = 1;
      s.blDelSmallPolygon = false;
      break;
    default:
      break;
  }
}

VectorizeResult TQuillEditor::Vectorize() {
  return VectorizeImage(ras_.WorkBitmap(), Root);
}

VectorizeResult TQuillEditor::VectorizeImage(const raster::Bitmap& image, core::TR2VPolyGroup& group) {
  SetEditAction(TEditAction::Free);
  VectorizeResult result;
  if (image.Empty()) return result;
  ras_.SetColorRef(&image);
  const auto started = std::chrono::steady_clock::now();

  // The question is about the indexed image the chosen depth would need.
  const double estimate = WorkImageEstimateKB(image.Width(), image.Height(), settings_.pfQuillBmp, true);
  if (Interactive && estimate > kMemoryQuestionKB && !interaction_.Confirm(MemoryQuestionText(estimate))) {
    result.Status = VectorizeStatus::Declined;
    return result;
  }

  const bool scaleDown = settings_.ConvertMode == 1;
  const ScaleDownPlan plan = scaleDown ? PlanScaleDown(image.Width(), image.Height()) : ScaleDownPlan{};
  const int32_t traceWidth = scaleDown ? plan.Width : image.Width();
  const int32_t traceHeight = scaleDown ? plan.Height : image.Height();
  // Whatever the question's answer, a run the machine cannot hold is refused before anything is
  // allocated: without it a batch run on a huge picture ends in the out-of-memory killer.
  {
    std::string reason;
    if (!raster::CheckImageSize(traceWidth, traceHeight, &reason)) {
      result.Status = VectorizeStatus::Refused;
      result.Error = "cannot vectorize: the working " + reason;
      return result;
    }
    const uint64_t need =
        PipelinePeakBytes(image.Width(), image.Height(), traceWidth, traceHeight, scaleDown);
    const auto available = AvailableMemory ? AvailableMemory() : std::nullopt;
    if (available && need > *available) {
      result.Status = VectorizeStatus::Refused;
      result.Error = NotEnoughMemoryText(image.Width(), image.Height(), need, *available);
      return result;
    }
  }

  RunStateGuard guard(settings_, busy_);
  try {
    raster::Bitmap colorSource;
    PrepareWorkImage(image, colorSource);
    if (PostProgress) progress_.Post(1, 20);

    {
      core::BusyScope cursor(interaction_);
      busy_ = true;
      result.Polygons = TraceAllRegions(WorkImage, group, settings_.ApplyTransParentColor, interaction_);
      if (PostProgress) progress_.Post(3, result.Polygons % 65536);
      RefitAllPolylines(group, settings_);
      RefitAllBeziersAlongPolylines(group, settings_);
      // Unlayered outlines reach into their neighbours, so the larger ones go first and the
      // smaller ones (thin lines among them) are drawn and written over them.
      if (settings_.LayerPoygons)
        LayerPolyGroups(group, interaction_);
      else
        SortByAreaDescending(group.Children);
      ScaleShiftAllPolylines(group, settings_);
      ScaleShiftAllBeziers(group, settings_);
      result.Layers = NumberLayers(group, 0);

      if (scaleDown) {
        ColorPolyGroup(group, colorSource);
        vectorize::ScalePolyGroup(group, 1.0 / ScaleFactor);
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
        ColorPolyGroup(group, image);
      }
      if (settings_.blDelSmallPolygon)
        vectorize::DeleteSmallPolygons(group, settings_.DelPolygonPxlW, settings_);
      settings_.gDispMode = settings_.ImageType == static_cast<uint8_t>(TImageType::CadGerber) ? 2 : 0;
    }
    if (PostProgress) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
              .count();
      progress_.Post(4, static_cast<int32_t>((ms / 1000) % 65536));
    }
  } catch (const std::bad_alloc&) {
    result.Status = VectorizeStatus::Failed;
    result.Error = "not enough memory to vectorize a " + std::to_string(image.Width()) + " x " +
                   std::to_string(image.Height()) + " image";
  } catch (const std::exception& e) {
    result.Status = VectorizeStatus::Failed;
    result.Error = e.what();
  }
  return result;
}

void TQuillEditor::PrepareWorkImage(const raster::Bitmap& image, raster::Bitmap& colorSource) {
  auto& s = settings_;
  // The preparation steps and the Level of the run (the guard puts Level back afterwards).
  TRasterAction steps[3] = {TRasterAction::NoAction, TRasterAction::NoAction, TRasterAction::NoAction};
  switch (s.ImageType) {
    case static_cast<uint8_t>(TImageType::CadGerber):
      steps[0] = TRasterAction::GrayLevelizeImage;
      s.Level = 2;
      break;
    case static_cast<uint8_t>(TImageType::PenDrawing):
      steps[0] = TRasterAction::GrayLevelizeImage;
      s.Level = s.PenDrawingStyle == static_cast<uint8_t>(core::TPenDrawingStyle::ComplexShape) ? 8 : 4;
      break;
    case static_cast<uint8_t>(TImageType::WaterPainting):
      steps[0] = TRasterAction::GrayLevelizeImage;
      steps[1] = TRasterAction::WaterPaintImage;
      steps[2] = TRasterAction::DeNoise;
      s.Level = 12;
      break;
    default:
      steps[0] = TRasterAction::DeNoise;
      break;
  }

  s.pfQuillBmp = 3;
  if (s.ConvertMode == 1) {
    const ScaleDownPlan plan = PlanScaleDown(image.Width(), image.Height());
    ScaleFactor = plan.Factor;
    // The resampler averages from a 24-bit source and converts its source in place when
    // shrinking; it gets a copy, so the caller's image stays as it is.
    const bool shrinking = image.Width() >= plan.Width && image.Height() >= plan.Height;
    raster::Bitmap source = shrinking ? raster::Converted(image, PixelFormat::Bit24) : image;
    WorkImage.Clear();
    WorkImage.Reset(plan.Width, plan.Height, PixelFormat::Bit8);
    WorkImage.SetPalette(raster::FixedPalette(PixelFormat::Bit8));
    if (!raster::ResizeBitmap(source, WorkImage, plan.Width, plan.Height, interaction_)) {
      throw std::runtime_error("cannot resample the image to " + std::to_string(plan.Width) + " x " +
                               std::to_string(plan.Height) + " pixels");
    }
    raster::ConvertFormat(WorkImage, PixelFormat::Bit8);
    colorSource = WorkImage;
  } else {
    ScaleFactor = 1.0;
    WorkImage.Clear();
    WorkImage.Reset(image.Width(), image.Height(), PixelFormat::Bit8);
    WorkImage.SetPalette(raster::FixedPalette(PixelFormat::Bit8));
    MapOntoIndexed(WorkImage, image);
  }
  for (TRasterAction step : steps) {
    if (step == TRasterAction::NoAction) continue;
    // Levelling is a point operation: working on the 256 palette colours gives the result of
    // the 32-bit round trip without the 4 bytes per pixel of the copy (measured: about a third of
    // the CAD pipeline's time at 16 megapixels).
    if (step == TRasterAction::GrayLevelizeImage) {
      ApplyPointActionByPalette(WorkImage, static_cast<int>(step), s, interaction_);
    } else {
      (void)raster::ApplyRasterActionTo(WorkImage, static_cast<int>(step), s, interaction_);
    }
  }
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
  const RefitCounts counts = RefitAllPolylines(Root, settings_);
  ScaleShiftAllPolylines(Root, settings_);
  if (settings_.blDelSmallPolygon) vectorize::DeleteSmallPolygons(Root, settings_.DelPolygonPxlW, settings_);
  return counts;
}

void TQuillEditor::RefitBeziers() {
  SetEditAction(TEditAction::Free);
  RefitAllBeziers(Root, settings_);
  ScaleShiftAllBeziers(Root, settings_);
}

void TQuillEditor::RefitPolygon() {
  if (Polygon.EdgeChain.empty()) return;
  const core::TRVPointChain& chain = PolylineChain(Polygon, settings_.ProfileMode);
  if (!chain.empty()) RefitPolyline(chain, Polygon.PolyPts, settings_);
  if (const auto box = ScaleAndShift(Polygon.PolyPts, settings_.ProfileMode, settings_)) {
    Polygon.VecLeft = box->Left;
    Polygon.VecTop = box->Top;
    Polygon.VecRight = box->Right;
    Polygon.VecBottom = box->Bottom;
  }
  RefitBezier(BezierChain(Polygon, settings_.ProfileMode), Polygon.BezierPts, settings_);
  ScaleAndShift(Polygon.BezierPts, settings_.ProfileMode, settings_);
}

void TQuillEditor::DeleteSmallPolygons(core::TR2VPolyGroup& group, int32_t width) {
  SetEditAction(TEditAction::Free);
  vectorize::DeleteSmallPolygons(group, width, settings_);
}

bool TQuillEditor::FlattenAll(core::TR2VPolyGroup& group) {
  SetEditAction(TEditAction::Free);
  return vectorize::FlattenAll(group, settings_, interaction_);
}

void TQuillEditor::ScalePolyGroup(core::TR2VPolyGroup& group, double factor) {
  vectorize::ScalePolyGroup(group, factor);
}

void TQuillEditor::ColorPolyGroup(core::TR2VPolyGroup& group, const raster::Bitmap& image) {
  if (image.Empty()) return;
  core::ForEachPreOrder(group, [&](core::TR2VPolyGroup& g) { ColorPolygon(g.Polygon, image); });
}

void TQuillEditor::ColorPolygon(core::TR2VPolygonRec& polygon, const raster::Bitmap& image) const {
  if (polygon.PolyPts.empty()) {
    polygon.Color = raster::TRasEditor::BlockAverageColor(image, polygon.StartX, polygon.StartY, 4);
    return;
  }
  if (settings_.ImageType > static_cast<uint8_t>(TImageType::Photo)) return;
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
