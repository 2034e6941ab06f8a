// quill mosaic-folder: makes a tile of every picture in a folder and rebuilds a target picture
// from them, one tinted tile per pixel of the target scaled down to its mosaic grid.
#include <cctype>
#include <iostream>

#include "cli.h"
#include "raster/codecs/codecs.h"
#include "raster/mosaic.h"
#include "raster/thumbnails.h"

namespace quill::cli {
namespace {

// Parsed options. thumbSize is wide and unchecked by the parser, so any number reaches RunMosaic,
// which clamps it.
struct MosaicCommand {
  std::string folder;
  std::string target;
  std::string output;
  int64_t thumbSize = 60;
};

// Checks the output format and the folder, clamps the tile size, builds the mosaic, then prints
// the counts, the files written and the collected messages. It exits OK only when the mosaic was
// saved with no error.
int RunMosaic(const MosaicCommand& command) {
  // Checked before the long work: the mosaic could not be written anyway.
  if (!raster::HasRasterEncoder(command.output)) {
    PrintError("cannot write '" + command.output + "': use the extension " +
               raster::WritableRasterExtensions());
    return kExitFailure;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(command.folder, ec)) {
    PrintError("'" + command.folder + "' is not a folder");
    return kExitFailure;
  }
  // An out-of-range size is not a usage error: the run goes on at the clamped size, and the notice
  // shows both the requested and the used value, for example 200 and its value within 40..120.
  const uint16_t thumbSize = raster::ClampThumbSize(command.thumbSize);
  if (thumbSize != command.thumbSize)
    std::cout << "Tile size " << command.thumbSize << " kept within 40..120: " << thumbSize << "\n";
  // The interaction gathers messages during the run; they are printed after the summary lines.
  auto& interaction = Interaction();
  const auto report = raster::MakeMosaicFromFolder(command.folder, command.target, command.output, thumbSize,
                                                   core::ClockSeededRandom(), interaction,
                                                   core::RunControl{&Stop(), nullptr});
  std::cout << "Tiles: " << report.tiles << " of " << report.entries << " folder entries\n";
  if (report.smallTargetSaved) std::cout << "Wrote the small target " << report.smallTarget.string() << "\n";
  if (report.mosaicSaved) std::cout << "Wrote the mosaic " << command.output << "\n";
  for (const auto& message : interaction.Messages())
    std::cout << message << "\n";
  // A mosaic that was saved still fails the command when the report carries an error. With no
  // error text, a generic one is printed.
  if (!report.mosaicSaved || !report.error.empty()) {
    PrintError(report.error.empty() ? std::string("the mosaic was not written") : report.error);
    return kExitFailure;
  }
  return kExitOk;
}

const bool registered = RegisterCommand(
    {"mosaic-folder", 56, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<MosaicCommand>();
       auto* sub = app.add_subcommand(
           "mosaic-folder", "Make a photo mosaic of TARGET from the pictures in FOLDER and write it as OUT");
       sub->add_option("FOLDER", state->folder, "The folder whose pictures become tiles")
           ->required()
           ->type_name("FOLDER");
       sub->add_option("TARGET", state->target, "The picture to rebuild")->required()->type_name("TARGET");
       sub->add_option("OUT", state->output,
                       "The mosaic to write (.bmp, .jpg, .gif or .wmf); the scaled-down target goes "
                       "beside it with _small before the extension")
           ->required()
           ->type_name("OUT");
       // No range check here, unlike the raster command's numeric options; the clamp in RunMosaic
       // handles any value.
       sub->add_option("--thumb-size", state->thumbSize,
                       "Tile edge in pixels, kept within 40..120 (default 60)")
           ->type_name("N");
       return [state]() { return RunMosaic(*state); };
     }});

}  // namespace
}  // namespace quill::cli
