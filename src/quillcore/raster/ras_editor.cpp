/*
 * Loads raster files into the editor's images, saves them, copies images, averages colour blocks,
 * works out memory limits and builds the program-wide editor. Every load ends in the overload that
 * takes DecodeOptions, which alone sets lastError_ and lastLoadStatus_; the short overloads only
 * fill the options from run_, the settings and LoadRunBytes. LoadSourceFile decodes into source_
 * and then redraws work_ from it. MakeProgramRasEditor ties reading the settings to the editor's
 * first creation and writing them to its last release, through one location that both steps share.
 */
#include "raster/ras_editor.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

#include "core/safe_file.h"
#include "platform/system_info.h"
#include "raster/codecs/codecs.h"
#include "raster/convert.h"

namespace quill::raster {
namespace {

// Nearest integer of sum / count with halves to the even neighbour, for non-negative sums.
int64_t DivideRoundHalfEven(int64_t sum, int64_t count) {
  // Needs count > 0 and sum >= 0, so the remainder is never negative; e.g. 10 / 4 gives q 2 and
  // twice 4 == count with q even, so 2.5 stays 2, while 14 / 4 gives q 3, which is odd, so 3.5
  // becomes 4.
  int64_t q = sum / count;
  const int64_t twice = 2 * (sum % count);
  if (twice > count || (twice == count && (q & 1) != 0)) ++q;
  return q;
}

}  // namespace

TRasEditor::TRasEditor(core::QuillSettings& settings, core::Interaction& interaction)
    : settings_(settings), interaction_(interaction) {
  // The working image starts 0 x 0 at 32 bits; later Resets reuse work_.Format(), which keeps it
  // 32-bit.
  work_.Reset(0, 0, PixelFormat::Bit32);
}

void TRasEditor::SetColorRef(const Bitmap* bitmap) {
  if (IsGraphicEmpty(bitmap)) return;
  colorRef_ = bitmap;
}

uint64_t MemoryLimitBytes(const core::QuillSettings& settings) {
  // MaxMemoryBytes wins over MaxMemoryMB; with both 0 the limit is half the physical memory, or 0
  // (no limit) when that is unknown.
  if (settings.MaxMemoryBytes > 0) return settings.MaxMemoryBytes;
  if (settings.MaxMemoryMB > 0) return static_cast<uint64_t>(settings.MaxMemoryMB) << 20;
  const auto physical = platform::PhysicalMemoryBytes();
  return physical ? *physical / 2 : 0;
}

uint64_t WorkingCopyBytes(int32_t width, int32_t height) {
  // Negative sizes count as 0, and the product is taken in 64 bits so that large pictures cannot
  // overflow.
  return uint64_t{4} * static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
}

bool TRasEditor::LoadRasterFile(const std::filesystem::path& file, Bitmap& target) {
  DecodeOptions options;
  options.stop = run_.stop;
  options.memoryLimit = MemoryLimitBytes(settings_);
  options.runBytes = LoadRunBytes;
  return LoadRasterFile(file, target, options);
}

bool TRasEditor::LoadRasterFile(const std::filesystem::path& file, Bitmap& target,
                                const DecodeOptions& options) {
  lastError_.clear();
  // Failed is set first so that every early return reports a failure; only the success path sets
  // Done.
  lastLoadStatus_ = core::RunStatus::Failed;
  if (std::string problem = core::InputFileProblem(file); !problem.empty()) {
    lastError_ = std::move(problem);
    return false;
  }
  core::BusyScope busy(interaction_);
  try {
    const DecodeResult result = DecodeImageFile(file, target, options);
    if (!result.ok) {
      // A decoder that answers not-ok with status Done is recorded as Failed, so LastLoadStatus
      // never says Done after a false result.
      lastLoadStatus_ = result.status == core::RunStatus::Done ? core::RunStatus::Failed : result.status;
      lastError_ = result.error.empty() ? "cannot decode the file" : result.error;
      return false;
    }
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
  lastLoadStatus_ = core::RunStatus::Done;
  return true;
}

bool TRasEditor::LoadSourceFile(const std::filesystem::path& file) {
  DecodeOptions options;
  options.stop = run_.stop;
  options.memoryLimit = MemoryLimitBytes(settings_);
  options.runBytes = LoadRunBytes;
  return LoadSourceFile(file, options);
}

bool TRasEditor::LoadSourceFile(const std::filesystem::path& file, const DecodeOptions& options) {
  lastError_.clear();
  lastLoadStatus_ = core::RunStatus::Failed;
  if (std::string problem = core::InputFileProblem(file); !problem.empty()) {
    lastError_ = std::move(problem);
    return false;
  }
  DecodeOptions withCopy = options;
  // The lambda holds options by reference; this is sound only because withCopy is used solely by
  // the LoadRasterFile call below, while options is still alive.
  withCopy.runBytes = [&options](int32_t width, int32_t height) {
    return WorkingCopyBytes(width, height) + (options.runBytes ? options.runBytes(width, height) : 0);
  };
  const bool loaded = LoadRasterFile(file, source_, withCopy);
  // The reference moves to source_ even when decoding failed, as the header promises.
  colorRef_ = &source_;
  if (!loaded) return false;
  try {
    // work_ is redrawn at the source's size in its own format; if anything throws, both images are
    // released below so that they never disagree.
    work_.Clear();
    work_.Reset(source_.Width(), source_.Height(), work_.Format());
    DrawBitmap(work_, source_, 0, 0);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    source_.Clear();
    work_.Clear();
    return false;
  }
  return true;
}

bool TRasEditor::SaveRasterFile(const std::filesystem::path& file, const Bitmap& image) {
  lastError_.clear();
  if (image.Empty()) {
    lastError_ = "the image is empty";
    return false;
  }
  if (!HasRasterEncoder(file)) {
    lastError_ = NotWritableReason(file);
    return false;
  }
  core::BusyScope busy(interaction_);
  bool written = false;
  try {
    // The encoder may write its reason into lastError_ directly.
    written = EncodeImageFile(file, image, &lastError_);
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
  if (!written) {
    // The old file, if any, is still there as it was.
    if (lastError_.empty()) lastError_ = "cannot write the file";
    return false;
  }
  // Clears any text the encoder may have left behind on a successful write.
  lastError_.clear();
  return true;
}

void TRasEditor::CopyImage(Bitmap& destination, const Bitmap& source) {
  // Copying a bitmap into itself is skipped because the Reset below would discard the pixels it is
  // about to draw.
  if (destination.Empty() || source.Empty() || &destination == &source) return;
  destination.Reset(source.Width(), source.Height(), destination.Format());
  DrawBitmap(destination, source, 0, 0);
}

void TRasEditor::ClearImages() {
  colorRef_ = nullptr;
  source_.Clear();
  work_.Clear();
}

int32_t TRasEditor::PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
  return bitmap.PixelColor(x, y);
}

int32_t TRasEditor::BlockAverageColor(const Bitmap& bitmap, int32_t x, int32_t y, int32_t size) {
  if (bitmap.Empty() || size < 1) return 0;
  if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return 0;
  // The edge is computed in 64 bits so that x + size cannot overflow near the int32 limit.
  const auto right = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x) + size, bitmap.Width()));
  const auto bottom =
      static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(y) + size, bitmap.Height()));
  int64_t red = 0, green = 0, blue = 0;
  for (int32_t py = y; py < bottom; ++py) {
    for (int32_t px = x; px < right; ++px) {
      const int32_t c = bitmap.PixelColor(px, py);
      red += RedOf(c);
      green += GreenOf(c);
      blue += BlueOf(c);
    }
  }
  // At least 1, because (x, y) was checked to lie inside the image.
  const int64_t count = static_cast<int64_t>(right - x) * (bottom - y);
  return ColorValue(static_cast<uint8_t>(DivideRoundHalfEven(red, count)),
                    static_cast<uint8_t>(DivideRoundHalfEven(green, count)),
                    static_cast<uint8_t>(DivideRoundHalfEven(blue, count)));
}

core::CountedInstance<TRasEditor> MakeProgramRasEditor(core::QuillSettings& settings,
                                                       core::Interaction& interaction,
                                                       const std::filesystem::path& programFolder,
                                                       std::function<void(const std::string&)> report) {
  // The location is settled when the editor is first created, so loading and saving agree.
  auto location = std::make_shared<core::SettingsLocation>();
  // The factory keeps settings and interaction by reference, so both must outlive the counted
  // instance.
  auto factory = [&settings, &interaction]() { return std::make_unique<TRasEditor>(settings, interaction); };
  // The location is held by a shared_ptr so that the save step writes to the file this load step
  // resolved.
  auto load = [&settings, location, programFolder, report](TRasEditor&) {
    *location = core::ResolveSettingsLocation(programFolder);
    const auto result = core::LoadSettings(location->File(), settings, core::ClockSeededRandom(),
                                           core::DefaultOutputRoot(*location));
    if (report) {
      for (const auto& warning : result.warnings)
        report(warning);
    }
  };
  auto save = [&settings, location, report](TRasEditor&) {
    std::string error;
    // The folder is made first; if that fails, SaveSettings is not tried and the error names the
    // folder problem.
    if (!core::EnsureFolder(location->folder, &error) ||
        !core::SaveSettings(location->File(), settings, &error)) {
      if (report) report("cannot save the settings to '" + location->File().string() + "': " + error);
    }
  };
  return core::CountedInstance<TRasEditor>(factory, load, save);
}

}  // namespace quill::raster
