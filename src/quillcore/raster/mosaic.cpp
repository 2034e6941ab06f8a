/*
 * Builds a photo mosaic. The target picture is scaled down so that each of its pixels stands for
 * one tile. For each pixel, a tile is chosen from the thumbnails by mean colour and intensity,
 * shifted toward that pixel's colour, and drawn into a picture thumbSize times larger. AddThumb
 * turns each folder picture into a square thumbnail and records its mean blue, green and red and
 * their packed value. PickTile and RecolorTile serve MakeMosaic once per pixel.
 * MakeMosaicFromFolder chains decoding, listing, tiling and saving, and keeps only the first error
 * in its report.
 */
#include "raster/mosaic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/rounding.h"
#include "platform/system_info.h"
#include "raster/codecs/codecs.h"
#include "raster/convert.h"
#include "raster/thumbnails.h"

namespace quill::raster {
namespace {

// A null error pointer means the caller wants no message, so nothing is written.
void Remember(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
}

// Pictures are written as the raster editor writes them: by extension, .bmp, .jpg, .gif or .wmf.
bool Save(const std::filesystem::path& file, const Bitmap& image, std::string& why) {
  // The extension is lowered so that ".JPG" passes the check, while the message below quotes it as
  // the file spelled it.
  std::string ext = file.extension().string();
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!IsMosaicOutputExtension(ext)) {
    why = "cannot write files with the extension '" + file.extension().string() + "'";
    return false;
  }
  return EncodeImageFile(file, image, &why);
}

}  // namespace

bool IsMosaicOutputExtension(std::string_view lowerExtension) {
  return lowerExtension == ".bmp" || lowerExtension == ".jpg" || lowerExtension == ".gif" ||
         lowerExtension == ".wmf";
}

MosaicGrid MosaicGridFor(int32_t width, int32_t height, int thumbSize) {
  // Non-positive sizes return a value-initialised grid, so the later scale of the target gets
  // those columns and rows.
  if (width <= 0 || height <= 0 || thumbSize <= 0) return {};
  // s scales both sides so that width * s times height * s equals kMosaicPixels, with the aspect
  // kept; dividing by thumbSize turns pixels into tile counts.
  const double s = std::sqrt(kMosaicPixels / (static_cast<double>(width) * static_cast<double>(height)));
  return {core::RoundHalfEven(width * s / thumbSize), core::RoundHalfEven(height * s / thumbSize)};
}

bool AddThumb(const std::filesystem::path& file, TThumbsArray& tiles, int thumbSize,
              core::Interaction& interaction, std::string* error) {
  core::BusyScope busy(interaction);
  try {
    Bitmap picture;
    const DecodeResult decoded = DecodeImageFile(file, picture);
    if (!decoded.ok) {
      Remember(error, decoded.error.empty() ? "cannot read " + file.string() : decoded.error);
      return false;
    }
    const int32_t w = picture.Width(), h = picture.Height();
    // Keeps the centred square: a 300 x 200 picture keeps 200 x 200 starting at column (300 - 200)
    // / 2 = 50.
    const bool cropped =
        w > h ? CropBitmap(picture, (w - h) / 2, 0, h, h) : CropBitmap(picture, 0, (h - w) / 2, w, w);
    if (!cropped) {
      Remember(error, "cannot crop " + file.string());
      return false;
    }
    TThumbRec tile;
    if (!ResizeBitmap(picture, tile.Thumb, thumbSize, thumbSize, interaction)) {
      Remember(error, "cannot scale " + file.string());
      return false;
    }
    // The thumbnail is made 32-bit so the loop below can step 4 bytes per pixel and read blue,
    // green and red at offsets 0, 1 and 2.
    ConvertFormat(tile.Thumb, PixelFormat::Bit32);
    uint64_t sum[3] = {0, 0, 0};
    for (int32_t y = 0; y < tile.Thumb.Height(); ++y) {
      const uint8_t* p = tile.Thumb.ScanLine(y);
      for (int32_t x = 0; x < tile.Thumb.Width(); ++x, p += 4) {
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
    }
    const auto count = static_cast<uint64_t>(tile.Thumb.Width()) * static_cast<uint64_t>(tile.Thumb.Height());
    // The means truncate: sums of 1 and 2 over two pixels give 1.
    tile.Blue = static_cast<uint8_t>((sum[0] / count) % 256);
    tile.Green = static_cast<uint8_t>((sum[1] / count) % 256);
    tile.Red = static_cast<uint8_t>((sum[2] / count) % 256);
    // Packed puts red in the high byte, the same packing PickTile builds for the wanted colour.
    tile.Packed = tile.Blue + tile.Green * 256 + tile.Red * 65536;
    tiles.push_back(std::move(tile));
    return true;
  } catch (const std::exception& e) {
    Remember(error, file.string() + ": " + e.what());
    return false;
  }
}

int PickTile(const TThumbsArray& tiles, uint8_t blue, uint8_t green, uint8_t red,
             const core::RandomSource& random) {
  const auto count = static_cast<int>(tiles.size());
  if (count == 0) return -1;
  int start = 0;
  // start lies in 0 .. count-2; for example, count 5 and a draw of 7 give 7 % 4 = 3. Without a
  // random source the scan starts at tile 0. Because only strict improvements replace the choice,
  // the start decides which of several equally close tiles wins.
  if (count > 1 && random) start = static_cast<int>(random(static_cast<uint32_t>(count - 1)) % (count - 1));
  const int packed = blue + green * 256 + red * 65536;
  const int intensity = (blue + green + red) / 3;
  int chosen = start;
  int bestColor = std::numeric_limits<int>::max();
  int bestIntensity = std::numeric_limits<int>::max();
  // The first tile scanned always beats the maximum start values, so chosen is always a scanned
  // tile.
  for (int n = 0; n < count; ++n) {
    const int i = (start + n) % count;
    const TThumbRec& t = tiles[static_cast<size_t>(i)];
    const int dI = std::abs((t.Blue + t.Green + t.Red) / 3 - intensity);
    const int dC = std::abs(packed - t.Packed);
    // Both distances must improve; a tile closer in only one of them does not replace the choice.
    if (dC < bestColor && dI < bestIntensity) {
      chosen = i;
      bestColor = dC;
      bestIntensity = dI;
    }
  }
  return chosen;
}

bool RecolorTile(const TThumbRec& tile, uint8_t blue, uint8_t green, uint8_t red, Bitmap& output,
                 core::Interaction& interaction) {
  try {
    const Bitmap& thumb = tile.Thumb;
    // Only 3 or 4 bytes per pixel are accepted, and the loop below steps by that amount, so both
    // layouts keep blue, green and red at offsets 0..2.
    const int bytes = thumb.Bits() / 8;
    if (thumb.Empty() || (bytes != 3 && bytes != 4))
      throw std::invalid_argument("tile is not a 24- or 32-bit picture");
    output = thumb;
    // The shifts may be negative, and the tables clamp them: a shift of -40 maps 30 to 0 and 200
    // to 160.
    const int d[3] = {blue - tile.Blue, green - tile.Green, red - tile.Red};
    // output already holds the unchanged copy, so a zero shift is finished here.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return true;
    std::array<uint8_t, 256> lut[3];
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v)
        lut[c][static_cast<size_t>(v)] = static_cast<uint8_t>(std::clamp(v + d[c], 0, 255));
    }
    for (int32_t y = 0; y < output.Height(); ++y) {
      uint8_t* p = output.ScanLine(y);
      for (int32_t x = 0; x < output.Width(); ++x, p += bytes) {
        p[0] = lut[0][p[0]];
        p[1] = lut[1][p[1]];
        p[2] = lut[2][p[2]];
      }
    }
    return true;
  } catch (const std::exception&) {
    char text[96];
    std::snprintf(text, sizeof text, "RGB(%d,%d,%d) -> RGB(%d,%d,%d)", tile.Blue, tile.Green, tile.Red, blue,
                  green, red);
    interaction.Inform(text);
    return false;
  }
}

bool MakeMosaic(const TThumbsArray& tiles, Bitmap& target, Bitmap& mosaic, int thumbSize,
                const core::RandomSource& random, core::Interaction& interaction,
                const core::RunControl& run) {
  // Fewer than two tiles, an empty target or a non-positive size return false with mosaic left as
  // it was.
  if (tiles.size() < 2 || target.Empty() || thumbSize <= 0) return false;
  core::BusyScope busy(interaction);
  try {
    const int64_t mw = static_cast<int64_t>(target.Width()) * thumbSize;
    const int64_t mh = static_cast<int64_t>(target.Height()) * thumbSize;
    // The 64-bit products keep the size check from wrapping. On a refusal mosaic stays empty,
    // which MakeMosaicFromFolder reads as too large.
    if (!CheckImageSize(mw, mh)) return false;
    mosaic.Reset(static_cast<int32_t>(mw), static_cast<int32_t>(mh), PixelFormat::Bit32);
    // The caller's target is converted in place, so its pixel format changes too.
    ConvertFormat(target, PixelFormat::Bit32);
    Bitmap work;
    bool result = true;
    for (int32_t y = 0; y < target.Height(); ++y) {
      if (run.StopRequested()) {
        result = false;
        break;
      }
      const uint8_t* p = target.ScanLine(y);
      for (int32_t x = 0; x < target.Width(); ++x, p += 4) {
        const int id = PickTile(tiles, p[0], p[1], p[2], random);
        const TThumbRec& tile = tiles[static_cast<size_t>(id)];
        if (!RecolorTile(tile, p[0], p[1], p[2], work, interaction)) {
          // A tile that cannot be recoloured leaves its cell as Reset left it, and the scan moves
          // on to the next pixel.
          interaction.Inform("tId=" + std::to_string(id));
          // Kept for a look afterwards; a failure to write it changes nothing here.
          std::error_code ec;
          const auto folder = std::filesystem::temp_directory_path(ec);
          if (!ec) EncodeImageFile(folder / "bug.bmp", tile.Thumb, nullptr);
          continue;
        }
        // Cell (x, y) starts at pixel (x * thumbSize, y * thumbSize); for example, with 40-pixel
        // tiles cell (2, 1) starts at (80, 40).
        DrawBitmap(mosaic, work, x * thumbSize, y * thumbSize);
      }
    }
    // false here means only that a stop ended the rows early; the rows done are already drawn.
    return result;
  } catch (const std::exception&) {
    return false;
  }
}

std::filesystem::path SmallTargetName(const std::filesystem::path& output) {
  std::filesystem::path small = output;
  // For example, out/m.jpg gives out/m_small.jpg next to it.
  small.replace_filename(output.stem().string() + "_small" + output.extension().string());
  return small;
}

MosaicFolderReport MakeMosaicFromFolder(const std::filesystem::path& folder,
                                        const std::filesystem::path& target,
                                        const std::filesystem::path& output, int thumbSize,
                                        const core::RandomSource& random, core::Interaction& interaction,
                                        const core::RunControl& run) {
  // Runs the full version with no escape callback.
  return MakeMosaicFromFolder(folder, target, output, thumbSize, random, interaction, {}, run);
}

MosaicFolderReport MakeMosaicFromFolder(const std::filesystem::path& folder,
                                        const std::filesystem::path& target,
                                        const std::filesystem::path& output, int thumbSize,
                                        const core::RandomSource& random, core::Interaction& interaction,
                                        const std::function<bool()>& escapePending,
                                        const core::RunControl& run) {
  MosaicFolderReport report;
  const auto fail = [&report](const std::string& why) {
    if (report.error.empty()) report.error = why;
  };
  try {
    Bitmap picture;
    const DecodeResult decoded = DecodeImageFile(target, picture);
    if (!decoded.ok) {
      fail(decoded.error.empty() ? "cannot read " + target.string() : decoded.error);
      return report;
    }
    const MosaicGrid grid = MosaicGridFor(picture.Width(), picture.Height(), thumbSize);
    Bitmap small;
    // A failed scale is recorded but the listing still runs. small then stays empty, so the branch
    // below is skipped and no mosaic is made.
    if (!ResizeBitmap(picture, small, grid.columns, grid.rows, interaction)) {
      fail("cannot scale " + target.string() + " to " + std::to_string(grid.columns) + " x " +
           std::to_string(grid.rows) + " tiles");
    }

    // The listing asks its own question ("Stop Searching?"); a Yes ends the listing only and
    // the entries found so far are still tiled.
    std::vector<std::string> entries;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      fail("cannot list " + folder.string() + ": not a folder");
    } else {
      std::string prefix = folder.string();
      if (prefix.back() != '/') prefix += '/';
      platform::ListFolderFiles(prefix, entries, interaction, escapePending);
    }

    TThumbsArray tiles;
    for (const auto& entry : entries) {
      // On a stop the remaining entries are neither counted nor turned into tiles, but the tiles
      // made so far are still used below.
      if (run.StopRequested()) {
        report.stopped = true;
        break;
      }
      ++report.entries;
      // Entries that are not pictures simply fail.
      if (AddThumb(entry, tiles, thumbSize, interaction)) ++report.tiles;
    }

    if (!small.Empty()) {
      report.smallTarget = SmallTargetName(output);
      std::string why;
      // Saving the small target can fail without stopping the mosaic; only the error is recorded.
      report.smallTargetSaved = Save(report.smallTarget, small, why);
      if (!report.smallTargetSaved) fail("cannot write " + report.smallTarget.string() + ": " + why);
      Bitmap mosaic;
      const bool made = MakeMosaic(tiles, small, mosaic, thumbSize, random, interaction, run);
      // The tile count is tested first, because MakeMosaic also returns false with an empty mosaic
      // when tiles are too few, and that case would otherwise read as a size failure.
      if (tiles.size() < 2) {
        fail("a mosaic needs at least two tiles, the folder gave " + std::to_string(tiles.size()));
      } else if (!made && mosaic.Empty()) {
        fail("a mosaic of " + std::to_string(small.Width()) + " x " + std::to_string(small.Height()) +
             " tiles of " + std::to_string(thumbSize) + " pixels is larger than a picture may be");
      } else if (!made) {
        report.stopped = true;
        fail("the mosaic was stopped before it was finished");
      }
      // A stopped mosaic is written as far as it got.
      if (!mosaic.Empty()) {
        report.mosaicSaved = Save(output, mosaic, why);
        if (!report.mosaicSaved) fail("cannot write " + output.string() + ": " + why);
      }
    }
  } catch (const std::exception& e) {
    // An exception becomes the error only if none was recorded before; report fields already set
    // keep their values.
    fail(e.what());
  }
  return report;
}

}  // namespace quill::raster
