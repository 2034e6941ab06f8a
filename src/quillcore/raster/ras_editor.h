#pragma once
// The raster editor: the picture the program works on. It keeps the source image as loaded and
// the 32-bit working image on which every edit is made, loads and saves raster files, copies
// between images and reads colours for the vectorizer. Raster actions, filters and colour-depth
// changes reach pixels through it.
//
// An editor is an ordinary object: tests and batch workers make their own. The app keeps one
// program-wide editor in a counted instance (MakeProgramRasEditor) whose first creation loads
// the settings file and whose last release saves it.
//
// Operations on an empty image (absent, width 0 or height 0) return at once without effect and
// with a false result where they have one.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/counted_instance.h"
#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"
#include "raster/color_depth.h"

namespace quill::raster {

// The current 3 x 3 convolution kernel: rows top to bottom, each left to right, and the divisor
// of the weighted sum.
class TRasFilter {
 public:
  int32_t Divisor = 1;
  std::array<int16_t, 9> Kernel{};
};

class TRasEditor : public TRasFilter {
 public:
  // The editor works with these settings and asks its questions through this interaction; both
  // must outlive it.
  TRasEditor(core::QuillSettings& settings, core::Interaction& interaction);
  TRasEditor(const TRasEditor&) = delete;
  TRasEditor& operator=(const TRasEditor&) = delete;

  // Edge length in pixels of a mosaic tile; 60 after creation, kept within 40..120.
  uint16_t ThumbSize = 60;

  // The image as loaded, in the pixel format the decoder delivered.
  Bitmap& SourceBitmap() { return source_; }
  const Bitmap& SourceBitmap() const { return source_; }
  // The working image; created empty with 32 bits per pixel.
  Bitmap& WorkBitmap() { return work_; }
  const Bitmap& WorkBitmap() const { return work_; }
  // The image polygon colours are sampled from after a vectorization; not owned, may be null.
  const Bitmap* ColorRefBitmap() const { return colorRef_; }
  // Points the colour reference at the bitmap, unless it is empty (then nothing changes). The
  // bitmap must stay alive while it is the reference.
  void SetColorRef(const Bitmap* bitmap);
  // Drops the colour reference; for callers whose reference image is about to go away while the
  // source image is empty (SetColorRef cannot point at an empty image).
  void ClearColorRef() { colorRef_ = nullptr; }

  // The vectorizer shows its progress texts only while this is true (true after creation).
  bool ProgressTextEnabled() const { return progressTextEnabled_; }
  void DisableProgressText() { progressTextEnabled_ = false; }
  void EnableProgressText() { progressTextEnabled_ = true; }

  // Loads any supported raster file into `target`, which keeps the pixel format the decoder
  // delivered. False when the file does not exist or cannot be decoded; `target` is unchanged
  // then and LastError() says why, LastLoadStatus() how it ended. The decoder polls the
  // editor's stop token (Stopped) and the picture is refused before decoding (Refused) when
  // decoding it plus LoadRunBytes would need more than the settings' memory limit
  // (MemoryLimitBytes).
  bool LoadRasterFile(const std::filesystem::path& file, Bitmap& target);
  // The same with the caller's own stop token, limit and estimate of the run.
  bool LoadRasterFile(const std::filesystem::path& file, Bitmap& target, const DecodeOptions& options);
  // Loads the file into the source image, points the colour reference at the source image and
  // makes the working image a copy of it (the working image takes the source's size and keeps
  // its own pixel format, normally 32 bits). False at once when the file does not exist. When
  // decoding fails the result is false and both images keep their contents (the colour
  // reference still moves to the source image); any other failure releases both images. The
  // memory check counts the working copy besides LoadRunBytes.
  bool LoadSourceFile(const std::filesystem::path& file);
  // The same with the caller's own stop token, limit and estimate of the run (the working copy
  // is added to it).
  bool LoadSourceFile(const std::filesystem::path& file, const DecodeOptions& options);
  // What the caller's run needs on top of the decoded picture, by the picture's size, for the
  // memory check of the loads above; nothing when unset.
  std::function<uint64_t(int32_t width, int32_t height)> LoadRunBytes;
  // How the last load ended: Done, Stopped, Refused (over the memory limit) or Failed.
  core::RunStatus LastLoadStatus() const { return lastLoadStatus_; }
  // Writes the image in the format of the file name's extension, compared without regard to
  // case: ".bmp" (the image's own pixel format), ".jpg", ".gif", ".wmf" (an enhanced metafile
  // under that name) or ".png" (the encoder table). Any other extension writes nothing and gives
  // false. A failed write gives false and leaves an existing file as it was; so does an empty
  // image (nothing written).
  bool SaveRasterFile(const std::filesystem::path& file, const Bitmap& image);
  // Why the last LoadRasterFile, LoadSourceFile or SaveRasterFile failed; empty after a success.
  const std::string& LastError() const { return lastError_; }

  // Gives the destination the source's width and height (keeping the destination's own format)
  // and draws the source into it at (0, 0). Does nothing when either is empty, or when both are
  // the same bitmap.
  static void CopyImage(Bitmap& destination, const Bitmap& source);
  // Clears the colour reference and releases both images' pixels (0 x 0; the working image
  // stays 32-bit).
  void ClearImages();

  // Applies one raster action (1..24) to any image; other numbers do nothing.
  core::RunResult ApplyRasterAction(Bitmap& image, int action);
  // Applies one raster action to the working image in place, converting it to 32 bits first.
  core::RunResult ApplyWorkAction(int action);
  // Applies one of the convolution filters to the bitmap.
  void ApplyFilter(Bitmap& bitmap, int filter);
  // Reduces the bitmap's colours to those of the format; see color_depth.h.
  static void ChangeColorBits(Bitmap& bitmap, PixelFormat format) { raster::ChangeColorBits(bitmap, format); }
  // Converts the bitmap to 24 bits and levels its channels; see color_depth.h.
  static void GroupAndAssimulateColor(Bitmap& bitmap, int level) {
    raster::GroupAndAssimulateColor(bitmap, level);
  }

  // The colour value (0x00BBGGRR) of pixel (x, y); 0 outside the image or for an empty image.
  static int32_t PixelAt(const Bitmap& bitmap, int32_t x, int32_t y);
  // The average colour of the size x size block with top-left pixel (x, y), clipped to the
  // image: each channel's sum over the pixels inside divided by their count, halves to even.
  // 0 when (x, y) lies outside the image, the image is empty or size is below 1.
  static int32_t BlockAverageColor(const Bitmap& bitmap, int32_t x, int32_t y, int32_t size);

  // The stop token and progress sink of the editor's long operations (none by default). The
  // token may be raised from any thread; set these only while no operation runs.
  void SetRunControl(const core::RunControl& run) { run_ = run; }
  const core::RunControl& Run() const { return run_; }
  bool StopRequested() const { return run_.StopRequested(); }

  core::QuillSettings& Settings() { return settings_; }
  core::Interaction& Interact() { return interaction_; }

 private:
  core::QuillSettings& settings_;
  core::Interaction& interaction_;
  core::RunControl run_;
  Bitmap source_;
  Bitmap work_;
  const Bitmap* colorRef_ = nullptr;
  bool progressTextEnabled_ = true;
  std::string lastError_;
  core::RunStatus lastLoadStatus_ = core::RunStatus::Done;
};

// The memory limit of a run: MaxMemoryBytes, else MaxMemoryMB megabytes, or half of the physical
// memory when both are 0;
// 0 (no limit) when the machine does not say how much it has.
uint64_t MemoryLimitBytes(const core::QuillSettings& settings);
// The bytes a w x h working copy at 32 bits per pixel takes.
uint64_t WorkingCopyBytes(int32_t width, int32_t height);

// The program-wide editor of the app: the first Acquire creates it and loads the settings from
// the settings file (ResolveSettingsLocation of programFolder) into `settings`; the last Release
// saves them there and destroys it. `report` (optional) receives the reason when saving fails
// and the warnings of the reading rules.
core::CountedInstance<TRasEditor> MakeProgramRasEditor(core::QuillSettings& settings,
                                                       core::Interaction& interaction,
                                                       const std::filesystem::path& programFolder,
                                                       std::function<void(const std::string&)> report = {});

}  // namespace quill::raster
