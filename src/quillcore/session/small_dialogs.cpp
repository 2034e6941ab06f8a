/*
 * Toolkit-free helpers for the small windows. They map zoom factors to radio-button tags and back,
 * place the zoom lens, step the about box through its four demo pictures, look up a demo picture
 * file, build the conversion text, filter numeric keys and choose the colour button's caption
 * colour. Only AboutSlideShow holds state.
 */
#include "session/small_dialogs.h"

#include <filesystem>

namespace quill::session {

int ZoomWindowFactorForTag(int tag) {
  return tag >= 0 && tag < static_cast<int>(kZoomWindowFactors.size()) ? kZoomWindowFactors[tag]
                                                                       : kDefaultZoomWindowFactor;
}

// An unknown factor recurses once with the default 4, which is in the table, so it ends with tag
// 1.
int ZoomWindowTagFor(int factor) {
  for (size_t i = 0; i < kZoomWindowFactors.size(); ++i) {
    if (kZoomWindowFactors[i] == factor) return static_cast<int>(i);
  }
  return ZoomWindowTagFor(kDefaultZoomWindowFactor);
}

ZoomLens ZoomLensFor(int32_t boxWidth, int32_t boxHeight, int factor, int32_t x, int32_t y) {
  // A factor below 1 counts as 1. For a 200x100 box, factor 4 and point (50,50), the source is
  // 50x25 at (25,38) and the cross is at (100,50).
  if (factor < 1) factor = 1;
  ZoomLens lens;
  lens.SourceWidth = boxWidth / factor;
  lens.SourceHeight = boxHeight / factor;
  lens.SourceLeft = x - lens.SourceWidth / 2;
  lens.SourceTop = y - lens.SourceHeight / 2;
  lens.CrossX = boxWidth / 2;
  lens.CrossY = boxHeight / 2;
  return lens;
}

int AboutSlideShow::Tick() {
  // Returns the current index, then advances modulo 4, so index 3 is shown and 0 comes next.
  const int shown = demoIndex_;
  demoIndex_ = (demoIndex_ + 1) % 4;
  return shown;
}

int AboutSlideShow::TypeClicked(int tag) {
  // The double modulo also wraps negative tags: -1 gives 3.
  demoIndex_ = ((tag % 4) + 4) % 4;
  running_ = false;
  return demoIndex_;
}

bool AboutSlideShow::TogglePause() {
  running_ = !running_;
  return running_;
}

std::optional<std::string> DemoPictureFile(const std::string& resourceFolder, int index) {
  const std::filesystem::path file =
      std::filesystem::path(resourceFolder) / kDemoPictures[static_cast<size_t>(((index % 4) + 4) % 4)];
  std::error_code error;
  // The error_code overload means a missing folder or an access error gives nothing instead of
  // throwing.
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file.string();
}

std::string RasterToVectorDoneText(const std::string& rasterFile, const std::string& vectorFile) {
  return "Raster File To Vector File:\r\r  Raster File:\r" + rasterFile + "\r\r  Vector File:\r" + vectorFile;
}

bool EzEditAccepts(char32_t key) {
  // Each character is judged alone, so neither the position of '-' nor the number of '.' is
  // checked.
  return key == U'\b' || key == U'-' || key == U'.' || (key >= U'0' && key <= U'9');
}

int32_t ColorButtonCaptionColor(int32_t face, bool autoFontColor, int32_t fontColor) {
  // For example, face 0xFFFF00 gives 0x0000FF.
  return autoFontColor ? (~face & 0xFFFFFF) : fontColor;
}

}  // namespace quill::session
