#pragma once
// A vector editor with its collaborators, for the editor and pipeline tests.
#include <gtest/gtest.h>

#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"

namespace quill::vectorize::testing {

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;

// A 32-bit picture of one colour with filled rectangles (inclusive bounds) painted over it.
struct Rect {
  int32_t left, top, right, bottom, color;
};
inline raster::Bitmap Picture(int32_t w, int32_t h, int32_t background,
                              std::initializer_list<Rect> rects = {}) {
  raster::Bitmap bmp(w, h, core::PixelFormat::Bit32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x)
      bmp.SetPixelColor(x, y, background);
  }
  for (const Rect& r : rects) {
    for (int32_t y = r.top; y <= r.bottom; ++y) {
      for (int32_t x = r.left; x <= r.right; ++x)
        bmp.SetPixelColor(x, y, r.color);
    }
  }
  return bmp;
}

class VectorEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never refuse for lack of memory in tests unless a test says so.
    editor.AvailableMemory = [] { return std::optional<uint64_t>{}; };
  }

  core::QuillSettings settings;
  core::ScriptedInteraction interaction;
  core::RecordingProgress progress;
  raster::TRasEditor ras{settings, interaction};
  TQuillEditor editor{settings, ras, interaction, progress};
};

}  // namespace quill::vectorize::testing
