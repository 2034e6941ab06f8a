// quill thumb: scales an image to a given size the way the program makes thumbnails (area
// average when shrinking, a centred crop stretched when enlarging) and writes it.
#include <iostream>

#include "cli.h"
#include "core/enums.h"
#include "raster/ras_editor.h"
#include "raster/thumbnails.h"

namespace quill::cli {
namespace {

// Filled by the options bound at registration below, where width and height are checked to lie
// between 1 and raster::kMaxSide.
struct ThumbCommand {
  std::string input;
  std::string output;
  int32_t width = 0;
  int32_t height = 0;
  std::optional<uint64_t> maxMemory;
};

// Loads, scales and writes in that order, stopping at the first failure with one PrintError
// message and kExitFailure.
int RunThumb(const ThumbCommand& command) {
  core::QuillSettings settings;  // scaling reads no setting
  ApplyMaxMemory(command.maxMemory, settings);
  auto& interaction = Interaction();
  raster::TRasEditor editor(settings, interaction);
  editor.SetRunControl({&Stop(), nullptr});
  // Besides the picture: its 24-bit copy for the average and the thumbnail itself.
  editor.LoadRunBytes = [&command](int32_t width, int32_t height) {
    // E.g. a 1000 x 800 source asks 2,400,000 bytes plus WorkingCopyBytes of the requested size.
    return uint64_t{3} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) +
           raster::WorkingCopyBytes(command.width, command.height);
  };
  raster::Bitmap source;
  if (!editor.LoadRasterFile(command.input, source)) {
    // A stop during loading is reported as "stopped", not as a load error.
    if (editor.LastLoadStatus() == core::RunStatus::Stopped) {
      PrintError("stopped");
      return kExitFailure;
    }
    PrintError("cannot load '" + command.input +
               "': " + (editor.LastError().empty() ? std::string("cannot be read") : editor.LastError()));
    return kExitFailure;
  }
  // The source size is kept for both the error and the success messages.
  const int32_t sw = source.Width(), sh = source.Height();
  raster::Bitmap thumb;
  const bool scaled =
      raster::ResizeBitmap(source, thumb, command.width, command.height, interaction, &Stop());
  // Nothing is written once a stop was asked for, whether the scaling saw it or not.
  if (Stop().StopRequested()) {
    PrintError("stopped");
    return kExitFailure;
  }
  if (!scaled) {
    std::string why = "cannot scale " + std::to_string(sw) + " x " + std::to_string(sh) + " to " +
                      std::to_string(command.width) + " x " + std::to_string(command.height);
    // Each message from the interaction is added in brackets, e.g. "cannot scale 4000 x 3000 to 64
    // x 48 (…)".
    for (const auto& message : interaction.Messages())
      why += " (" + message + ")";
    PrintError(why);
    return kExitFailure;
  }
  if (!editor.SaveRasterFile(command.output, thumb)) {
    PrintError("cannot write '" + command.output +
               "': " + (editor.LastError().empty() ? std::string("write failed") : editor.LastError()));
    return kExitFailure;
  }
  std::cout << "Scaled " << command.input << " (" << sw << " x " << sh << ") to " << command.output << " ("
            << thumb.Width() << " x " << thumb.Height() << ", " << core::Name(thumb.Format()) << ")\n";
  return kExitOk;
}

// main sorts commands by this order number, runs this setup and later calls the returned runner;
// the shared state keeps the parsed options alive until then.
const bool registered = RegisterCommand(
    {"thumb", 55, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<ThumbCommand>();
       auto* sub = app.add_subcommand(
           "thumb", "Scale an image to WIDTH x HEIGHT as thumbnails are made, and write it");
       sub->add_option("IN", state->input, "The raster image to read")->required()->type_name("IN");
       sub->add_option("OUT", state->output, "The image to write (.bmp, .jpg, .gif or .wmf)")
           ->required()
           ->type_name("OUT");
       sub->add_option("WIDTH", state->width, "Width in pixels")
           ->required()
           ->type_name("WIDTH")
           ->check(CLI::Range(1, static_cast<int>(raster::kMaxSide)));
       sub->add_option("HEIGHT", state->height, "Height in pixels")
           ->required()
           ->type_name("HEIGHT")
           ->check(CLI::Range(1, static_cast<int>(raster::kMaxSide)));
       AddMaxMemoryOption(*sub, state->maxMemory);
       return [state]() { return RunThumb(*state); };
     }});

}  // namespace
}  // namespace quill::cli
