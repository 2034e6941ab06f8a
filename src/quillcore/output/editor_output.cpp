/*
 * Connects the editor and the raster loader to the vector writers. The editor wrappers set the
 * edit action to Free and then delegate to the writers. ConvertFile runs a fixed sequence: check
 * the input, load the raster, vectorize, check for an empty result, look up the format, check for
 * a stop, then write. Each failure ends the run at its own Step with a reason, and exceptions end
 * in VectorizeFailed. ConvertOutcome::Result turns the step into a RunResult, and
 * ConvertRasterFileToVectorFile builds the parameters from the editor's settings.
 */
#include "output/editor_output.h"

#include <filesystem>

namespace quill::output {

bool WritePolyGroupFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                        const core::TR2VPolyGroup& group, const WriteContext& context) {
  editor.SetEditAction(core::TEditAction::Free);
  return WritePolyGroupFile(fileName, group, context);
}

bool WritePolygonFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                      const core::TR2VPolygonRec& polygon, const WriteContext& context) {
  editor.SetEditAction(core::TEditAction::Free);
  return WritePolygonFile(fileName, polygon, context);
}

bool SavePolyGroupFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                       const WriteContext& context) {
  // The Save variants write the editor's own Root tree or Polygon.
  return WritePolyGroupFile(editor, fileName, editor.Root, context);
}

bool SavePolygonFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                     const WriteContext& context) {
  return WritePolygonFile(editor, fileName, editor.Polygon, context);
}

ConvertOutcome ConvertFile(raster::TRasEditor& loader, const std::string& rasterFile,
                           const std::string& vectorFile, const vectorize::VectorizeParams& params,
                           const WriteContext& context, const core::RunControl& run,
                           std::optional<uint64_t> availableMemory) {
  ConvertOutcome out;
  std::error_code ec;
  // exists() reports through ec instead of throwing, so an unreadable path also ends as
  // MissingInput.
  if (rasterFile.empty() || !std::filesystem::exists(rasterFile, ec)) {
    out.step = ConvertOutcome::Step::MissingInput;
    out.reason = "file not found";
    return out;
  }
  try {
    raster::Bitmap image;
    // The run's own stop and memory limit; a picture the whole run could not afford is refused
    // from its header, before anything is decoded.
    raster::DecodeOptions load;
    load.stop = run.stop;
    load.memoryLimit = raster::MemoryLimitBytes(params.Settings);
    // The loader can call this with the header's size to ask how much vectorizing would need, and
    // refuse the picture before decoding it.
    load.runBytes = [&params](int32_t width, int32_t height) {
      return vectorize::VectorizePeakBytes(width, height, params.Settings);
    };
    if (!loader.LoadRasterFile(rasterFile, image, load)) {
      // The loader's status tells a stop apart from a real load failure.
      const bool stopped = loader.LastLoadStatus() == core::RunStatus::Stopped;
      out.step = stopped ? ConvertOutcome::Step::Stopped : ConvertOutcome::Step::LoadFailed;
      out.reason = loader.LastError();
      return out;
    }
    core::TR2VPolyGroup group;
    raster::Bitmap workImage;
    const auto result = vectorize::RunVectorize(image, group, params, run, workImage, availableMemory);
    // Stats, picture size and scale are stored before the status checks, so stopped and failed
    // outcomes carry them as well.
    out.stats = core::GetPolyGroupStats(&group);
    out.pictureWidth = image.Width();
    out.pictureHeight = image.Height();
    out.scaleFactor = result.ScaleFactor;
    if (result.Status == core::RunStatus::Stopped) {
      out.step = ConvertOutcome::Step::Stopped;
      out.reason = result.Error;
      return out;
    }
    if (!result.Ok()) {
      out.step = ConvertOutcome::Step::VectorizeFailed;
      out.reason = result.Error;
      return out;
    }
    // A root without children, or a tree that IsPolyGroupEmpty reports as empty, is treated as
    // having no result.
    if (group.Children.empty() || core::IsPolyGroupEmpty(&group)) {
      out.step = ConvertOutcome::Step::EmptyResult;
      out.reason = "no polygons were found";
      return out;
    }
    const VectorFormat* format = FindVectorFormat(vectorFile);
    if (format == nullptr || !format->supported) {
      out.step = ConvertOutcome::Step::UnsupportedFormat;
      // No file is expected here; only the reason text from WriteVectorFile for this name is kept.
      out.reason = WriteVectorFile(vectorFile, group, context).reason;
      return out;
    }
    // The point of no return: once the file is in place the conversion is done, whatever a stop
    // raised meanwhile says.
    if (run.StopRequested()) {
      // A stop seen here ends the run before WriteVectorFile is called.
      out.step = ConvertOutcome::Step::Stopped;
      out.reason = "stopped";
      return out;
    }
    // A copy carries the run's stop so that writing can be interrupted, without changing the
    // caller's context.
    WriteContext stoppable = context;
    stoppable.stop = run.stop;
    const core::RunResult written = WriteVectorFile(vectorFile, group, stoppable);
    if (written.status == core::RunStatus::Stopped) {
      out.step = ConvertOutcome::Step::Stopped;
      out.reason = written.reason;
      return out;
    }
    if (!written.Ok()) {
      out.step = ConvertOutcome::Step::WriteFailed;
      out.reason = written.reason;
      return out;
    }
    out.step = ConvertOutcome::Step::Written;
    return out;
  } catch (const std::bad_alloc&) {
    out.step = ConvertOutcome::Step::VectorizeFailed;
    out.reason = "not enough memory";
  } catch (const std::exception& e) {
    out.step = ConvertOutcome::Step::VectorizeFailed;
    out.reason = e.what();
  }
  return out;
}

core::RunResult ConvertOutcome::Result() const {
  // Empty reasons are replaced by a default text for both stopped and failed outcomes.
  switch (step) {
    case Step::Written:
      return core::RunResult::Done();
    case Step::Stopped:
      return core::RunResult::Stopped(reason.empty() ? "stopped" : reason);
    default:
      return core::RunResult::Failed(reason.empty() ? "the conversion failed" : reason);
  }
}

bool ConvertRasterFileToVectorFile(vectorize::TQuillEditor& editor, raster::TRasEditor& ras,
                                   const std::string& rasterFile, const std::string& vectorFile,
                                   core::PixelFormat pixelFormat, const WriteContext& context,
                                   ConvertOutcome* outcome) {
  editor.SetEditAction(core::TEditAction::Free);
  core::QuillSettings settings = editor.Settings();
  settings.pfQuillBmp = pixelFormat;
  // AvailableMemory is an optional callback; without one, vectorizing gets nullopt.
  const auto available = editor.AvailableMemory ? editor.AvailableMemory() : std::nullopt;
  ConvertOutcome out = ConvertFile(ras, rasterFile, vectorFile, vectorize::MakeVectorizeParams(settings),
                                   context, core::RunControl{editor.Stop, nullptr}, available);
  const bool written = out.step == ConvertOutcome::Step::Written;
  // The outcome is moved out only when asked for; the return value is true only for Step::Written.
  if (outcome != nullptr) *outcome = std::move(out);
  return written;
}

}  // namespace quill::output
