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
  return WritePolyGroupFile(editor, fileName, editor.Root, context);
}

bool SavePolygonFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                     const WriteContext& context) {
  return WritePolygonFile(editor, fileName, editor.Polygon, context);
}

namespace {

// Puts back what a conversion changed, whichever way it ends.
class ConversionState {
 public:
  ConversionState(vectorize::TQuillEditor& editor, raster::TRasEditor& ras)
      : editor_(editor),
        ras_(ras),
        interactive_(editor.Interactive),
        pixelFormat_(editor.Settings().pfQuillBmp) {}
  ConversionState(const ConversionState&) = delete;
  ConversionState& operator=(const ConversionState&) = delete;
  ~ConversionState() {
    // The loaded image dies with the conversion, so the colour reference must not stay on it.
    // It goes back to the source image; without one (nothing was opened) it is dropped.
    if (!ras_.SourceBitmap().Empty()) {
      ras_.SetColorRef(&ras_.SourceBitmap());
    } else {
      ras_.ClearColorRef();
    }
    editor_.Interactive = interactive_;
    editor_.Settings().pfQuillBmp = pixelFormat_;
  }

 private:
  vectorize::TQuillEditor& editor_;
  raster::TRasEditor& ras_;
  bool interactive_;
  uint8_t pixelFormat_;
};

}  // namespace

bool ConvertRasterFileToVectorFile(vectorize::TQuillEditor& editor, raster::TRasEditor& ras,
                                   const std::string& rasterFile, const std::string& vectorFile,
                                   uint8_t pixelFormat, const WriteContext& context,
                                   ConvertOutcome* outcome) {
  ConvertOutcome local;
  ConvertOutcome& out = outcome != nullptr ? *outcome : local;
  out = ConvertOutcome{};
  std::error_code ec;
  if (rasterFile.empty() || !std::filesystem::exists(rasterFile, ec)) {
    out.step = ConvertOutcome::Step::MissingInput;
    return false;
  }
  try {
    // Declared in this order so that the state is restored while the image and group still
    // exist, and they are released afterwards.
    raster::Bitmap image;
    core::TR2VPolyGroup group;
    ConversionState restore(editor, ras);
    editor.Interactive = false;
    editor.Settings().pfQuillBmp = pixelFormat;

    if (!ras.LoadRasterFile(rasterFile, image)) {
      out.step = ConvertOutcome::Step::LoadFailed;
      out.reason = ras.LastError();
      return false;
    }
    ras.SetColorRef(&image);
    const auto result = editor.VectorizeImage(image, group);
    out.stats = core::GetPolyGroupStats(&group);
    if (!result.Ok()) {
      out.step = ConvertOutcome::Step::VectorizeFailed;
      out.reason = result.Error;
      return false;
    }
    if (group.Children.empty() || core::IsPolyGroupEmpty(&group)) {
      out.step = ConvertOutcome::Step::EmptyResult;
      return false;
    }
    const VectorFormat* format = FindVectorFormat(vectorFile);
    if (format == nullptr || !format->supported) {
      out.step = ConvertOutcome::Step::UnsupportedFormat;
      // The dispatch still runs, so an offered but unsupported format gives its answer.
      WritePolyGroupFile(editor, vectorFile, group, context);
      return false;
    }
    if (!WritePolyGroupFile(editor, vectorFile, group, context)) {
      out.step = ConvertOutcome::Step::WriteFailed;
      return false;
    }
    out.step = ConvertOutcome::Step::Written;
    return true;
  } catch (const std::exception& e) {
    out.step = ConvertOutcome::Step::VectorizeFailed;
    out.reason = e.what();
    return false;
  } catch (...) {
    out.step = ConvertOutcome::Step::VectorizeFailed;
    return false;
  }
}

}  // namespace quill::output
