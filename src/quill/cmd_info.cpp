// quill info: tells for each raster file which decoder reads it and what it holds, one line per
// file: "FILE: DECODER, WIDTH x HEIGHT, FORMAT". Files that cannot be read are reported on stderr
// with the reason; the others are still listed and the exit status is 1.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "core/enums.h"
#include "raster/codecs/codecs.h"

namespace quill::cli {
namespace {

struct InfoCommand {
  std::vector<std::string> files;
};

int RunInfo(const InfoCommand& command) {
  int status = kExitOk;
  for (const std::string& file : command.files) {
    raster::Bitmap image;
    raster::DecodeResult result;
    try {
      result = raster::DecodeImageFile(file, image);
    } catch (const std::exception& e) {
      result.ok = false;
      result.error = e.what();
    }
    if (!result.ok) {
      PrintError("cannot read '" + file + "': " + (result.error.empty() ? "unknown error" : result.error));
      status = kExitFailure;
      continue;
    }
    std::cout << file << ": " << result.decoder << ", " << image.Width() << " x " << image.Height() << ", "
              << core::Name(image.Format()) << "\n";
  }
  return status;
}

const bool registered = RegisterCommand(
    {"info", 20, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<InfoCommand>();
       auto* sub = app.add_subcommand("info", "Show the decoder, size and pixel format of raster files");
       sub->add_option("files", state->files, "Raster files to examine")->required()->type_name("FILE");
       return [state]() { return RunInfo(*state); };
     }});

}  // namespace
}  // namespace quill::cli
