#include "vectorize/work_image.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "raster/convert.h"
#include "raster/palette.h"
#include "raster/raster_actions.h"

namespace quill::vectorize {

void MapOntoIndexed(raster::Bitmap& destination, const raster::Bitmap& image) {
  if (image.Format() != core::PixelFormat::Bit32 || destination.Format() != core::PixelFormat::Bit8 ||
      destination.Width() < image.Width() || destination.Height() < image.Height()) {
    raster::DrawBitmap(destination, image, 0, 0);
    return;
  }
  // Drawings, scans and levelled pictures come in long runs of one colour; mapping once per run
  // instead of once per pixel makes the mapping nearly free for them and costs photos little.
  // The fixed palette's shared mapper saves building one (a tenth of a CAD run at 16 megapixels).
  const raster::Palette& palette = destination.Colors();
  const raster::PaletteMapper* mapper = nullptr;
  std::optional<raster::PaletteMapper> own;
  if (palette == raster::FixedPalette(core::PixelFormat::Bit8)) {
    mapper = raster::PaletteMapper::ForFixed(core::PixelFormat::Bit8);
  }
  if (mapper == nullptr) mapper = &own.emplace(palette);
  const int32_t width = image.Width();
  // The word's bytes for blue, green and red, leaving out the reserved byte.
  constexpr uint32_t kColorBytes = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
  for (int32_t y = 0; y < image.Height(); ++y) {
    const uint8_t* src = image.ScanLine(y);
    uint8_t* dst = destination.ScanLine(y);
    uint32_t last = ~kColorBytes;  // no pixel's colour: the reserved byte is masked off
    uint8_t index = 0;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, src + 4 * static_cast<size_t>(x), sizeof pixel);
      pixel &= kColorBytes;
      if (pixel != last) {
        last = pixel;
        const uint8_t* p = src + 4 * static_cast<size_t>(x);
        index = mapper->Nearest(p[2], p[1], p[0]);
      }
      dst[x] = index;
    }
  }
}

core::RunResult ApplyPointActionByPalette(raster::Bitmap& image, int action, core::QuillSettings& settings,
                                          const core::RunControl& run) {
  if (image.Format() != core::PixelFormat::Bit8)
    return core::RunResult::Failed("the palette shortcut works on 8-bit images only");
  if (image.Empty()) return core::RunResult::Done();
  // One row holding every index once, put through exactly what the whole image would go
  // through: widened to 32 bits, the action, mapped back to the palette.
  raster::Bitmap indices(256, 1, core::PixelFormat::Bit8);
  indices.SetPalette(image.Colors());
  for (int i = 0; i < 256; ++i)
    indices.ScanLine(0)[i] = static_cast<uint8_t>(i);
  raster::Bitmap colors = raster::Converted(indices, core::PixelFormat::Bit32);
  const raster::OpResult r = raster::RunRasterAction(colors, action, settings, run);
  if (!r.Ok()) return r;
  raster::DrawBitmap(indices, colors, 0, 0);
  std::array<uint8_t, 256> lut{};
  bool identity = true;
  for (int i = 0; i < 256; ++i) {
    lut[static_cast<size_t>(i)] = indices.ScanLine(0)[i];
    identity = identity && lut[static_cast<size_t>(i)] == i;
  }
  if (identity) return core::RunResult::Done();  // every index keeps its colour: nothing to rewrite
  for (int32_t y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int32_t x = 0; x < image.Width(); ++x)
      row[x] = lut[row[x]];
  }
  return core::RunResult::Done();
}

}  // namespace quill::vectorize
