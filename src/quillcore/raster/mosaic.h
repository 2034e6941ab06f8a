#pragma once
// Photo mosaics: every picture of a set becomes a small square tile with its average colour, and
// a target picture is rebuilt with one tile per target pixel, each tinted to that pixel's colour.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/bitmap.h"

namespace quill::raster {

// One tile: the ThumbSize x ThumbSize 32-bit picture and its average channels.
struct TThumbRec {
  Bitmap Thumb;
  int32_t Packed = 0;  // Blue + Green * 256 + Red * 65536 (memory order of a pixel, not a colour value)
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
};
using TThumbsArray = std::vector<TThumbRec>;

// The pixel count a mosaic aims at, whatever the target's size (about 6000 x 6000).
inline constexpr double kMosaicPixels = 36000000.0;

// The tile grid for a target of width x height: with s = sqrt(36 000 000 / (width * height)),
// columns = width * s / thumbSize and rows = height * s / thumbSize, each rounded half to even.
struct MosaicGrid {
  int32_t columns = 0;
  int32_t rows = 0;
};
MosaicGrid MosaicGridFor(int32_t width, int32_t height, int thumbSize);

// Loads the picture, crops its centred square, scales that to a thumbSize tile and appends it
// with its average colour. False (nothing appended) when the file cannot be loaded or any step
// fails; error (optional) receives the reason.
bool AddThumb(const std::filesystem::path& file, TThumbsArray& tiles, int thumbSize,
              core::Interaction& interaction, std::string* error = nullptr);

// The tile for a pixel: starting at a random index in 0 .. count-2 (random(count - 1)) and going
// round once, a tile is taken when both its colour distance and its intensity distance are
// smaller than the best so far; the last one taken wins. -1 for an empty set.
int PickTile(const TThumbsArray& tiles, uint8_t blue, uint8_t green, uint8_t red,
             const core::RandomSource& random);

// Copies the tile into output (same format and size) and adds target minus tile average to every
// pixel's channels, clamped. On failure shows "RGB(%d,%d,%d) -> RGB(%d,%d,%d)" (tile average
// blue, green, red, then target blue, green, red) and returns false.
bool RecolorTile(const TThumbRec& tile, uint8_t blue, uint8_t green, uint8_t red, Bitmap& output,
                 core::Interaction& interaction);

// Builds the mosaic: (target width * thumbSize) x (target height * thumbSize), one tinted tile
// per target pixel; target and mosaic become 32-bit. False when there are fewer than two tiles,
// the target is empty, the mosaic would be too large, or the user stops (the rows done stay
// drawn). A tile that fails to tint is reported as "tId=%d", saved as "bug.bmp" in the
// temporary folder, and skipped.
bool MakeMosaic(const TThumbsArray& tiles, Bitmap& target, Bitmap& mosaic, int thumbSize,
                const core::RandomSource& random, core::Interaction& interaction,
                const core::RunControl& run = {});

// What MakeMosaicFromFolder did, for callers that report it.
struct MosaicFolderReport {
  int entries = 0;  // folder entries tried
  int tiles = 0;    // tiles made
  bool stopped = false;
  std::filesystem::path smallTarget;  // written when smallTargetSaved
  bool smallTargetSaved = false;
  bool mosaicSaved = false;
  std::string error;  // the first reason something went wrong
};

// The extensions pictures are written with (lower case, with the dot): ".bmp", ".jpg", ".gif",
// ".wmf".
bool IsMosaicOutputExtension(std::string_view lowerExtension);

// The small target's file name: the output name with "_small" before its extension.
std::filesystem::path SmallTargetName(const std::filesystem::path& output);

// Tiles every entry of the folder whose name does not start with "." (in name order), scales
// the target down to its mosaic grid, saves that under SmallTargetName(output), builds the
// mosaic and saves it under output. While the folder is listed, an Esc that escapePending
// reports asks "Stop Searching?" and Yes ends the listing (the entries found so far are still
// tiled); without escapePending the listing is not interrupted. A stop check before each entry
// ends the tiling. Errors are collected in the report, never thrown.
MosaicFolderReport MakeMosaicFromFolder(const std::filesystem::path& folder,
                                        const std::filesystem::path& target,
                                        const std::filesystem::path& output, int thumbSize,
                                        const core::RandomSource& random, core::Interaction& interaction,
                                        const core::RunControl& run = {});
MosaicFolderReport MakeMosaicFromFolder(const std::filesystem::path& folder,
                                        const std::filesystem::path& target,
                                        const std::filesystem::path& output, int thumbSize,
                                        const core::RandomSource& random, core::Interaction& interaction,
                                        const std::function<bool()>& escapePending,
                                        const core::RunControl& run = {});

}  // namespace quill::raster
