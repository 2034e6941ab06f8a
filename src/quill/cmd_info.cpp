// quill info: tells for each raster file which decoder reads it and what it holds, one line per
// file: "FILE: DECODER, WIDTH x HEIGHT, FORMAT". Files that cannot be read are reported on stderr
// with the reason; the others are still listed and the exit status is 1. Only the headers are
// read (formats without a header reader of ours are decoded), so a huge picture costs nothing.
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
    if (Stop().StopRequested()) {
      PrintError("stopped");
      return kExitFailure;
    }
    raster::ImageHeader image;
    raster::DecodeResult result;
    try {
      result = raster::ReadImageFileHeader(file, image, &Stop());
    } catch (const std::exception& e) {
      result.ok = false;
      result.error = e.what();
    }
    if (result.status == core::RunStatus::Stopped) {
      PrintError("stopped");
      return kExitFailure;
    }
    if (!result.ok) {
      PrintError("cannot read '" + file + "': " + (result.error.empty() ? "unknown error" : result.error));
      status = kExitFailure;
      continue;
    }
    std::cout << file << ": " << result.decoder << ", " << image.width << " x " << image.height << ", "
              << core::Name(image.format) << "\n";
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
