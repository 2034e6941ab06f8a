#include "batch/vector_converter.h"

namespace quill::batch {

EditorFileConverter::EditorFileConverter(core::QuillSettings& settings,
                                         std::function<void(core::QuillSettings&)> afterImageType)
    : settings_(settings),
      afterImageType_(std::move(afterImageType)),
      ras_(settings, interaction_),
      editor_(settings, ras_, interaction_, progress_) {
  editor_.Interactive = false;
  editor_.PostProgress = false;
  ras_.DisableProgressText();
}

void EditorFileConverter::SetImageType(int imageType) {
  editor_.SetImageType(static_cast<uint8_t>(imageType));
  if (afterImageType_) afterImageType_(settings_);
}

bool EditorFileConverter::Convert(const std::string& input, const std::string& output) {
  outcome_ = {};
  return output::ConvertRasterFileToVectorFile(editor_, ras_, input, output, settings_.pfQuillBmp,
                                               output::MakeWriteContext(settings_, &interaction_), &outcome_);
}

ConverterFactory EditorConverterFactory(std::function<void(core::QuillSettings&)> afterImageType) {
  return [afterImageType](core::QuillSettings& settings) -> std::unique_ptr<FileConverter> {
    return std::make_unique<EditorFileConverter>(settings, afterImageType);
  };
}

}  // namespace quill::batch
