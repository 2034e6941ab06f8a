// quill render: vectorizes one raster image and paints the polygroups as the main window's view
// shows them, onto a white picture saved as a raster file. This is how a user previews a
// vectorization, in any display mode and with the view's marks and labels, without the app.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "cli.h"
#include "cli_progress.h"
#include "cli_settings_overrides.h"
#include "core/enums.h"
#include "raster/codecs/codecs.h"
#include "render/bitmap_canvas.h"

namespace quill::cli {
namespace {

// Largest accepted picture scale; the picture size is checked against the bitmap limits anyway.
constexpr double kMaxScale = 64.0;

struct RenderCommand {
  std::string input;
  std::string output;
  VectorOptions options;
  std::optional<uint8_t> displayMode;
  render::ViewDisplayState flags;
  double scale = 1.0;
  bool quiet = false;
};

// "0".."5" or a display-mode name ("Raster", "Gerber", ..., any case).
std::optional<uint8_t> ParseDisplayMode(const std::string& text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '5') return static_cast<uint8_t>(text[0] - '0');
  const auto index = core::FindName(core::DisplayModeNames(), text);
  if (index && *index >= 0 && *index <= 5) return static_cast<uint8_t>(*index);
  return std::nullopt;
}

int RunRender(const RenderCommand& command) {
  if (!std::isfinite(command.scale) || command.scale <= 0) {
    PrintError("--scale must be a number greater than 0");
    return kExitUsage;
  }
  // An output we cannot write is known before any work is done.
  if (!raster::HasRasterEncoder(command.output)) {
    const std::string ext = raster::LowerExtension(command.output);
    PrintError("cannot write '" + command.output + "': " +
               (ext.empty() ? std::string("the name has no extension")
                            : "picture format '" + ext + "' is not supported") +
               " (use " + raster::WritableRasterExtensions() + ")");
    return kExitFailure;
  }

  auto settings = LoadEffectiveSettings(command.options.settings);
  if (!settings) return kExitFailure;
  CommandSession session(*settings);
  const core::QuillSettings loadSettings = RunSettingsForLoad(command.options, *settings);
  // Besides the vectorization, the picture painted at its size times the scale.
  session->Ras().LoadRunBytes = [&command](int32_t w, int32_t h) {
    return raster::WorkingCopyBytes(static_cast<int32_t>(std::min(std::round(w * command.scale), 32768.0)),
                                    static_cast<int32_t>(std::min(std::round(h * command.scale), 32768.0)));
  };
  if (!ReportLoad(session->OpenPicture(command.input, &loadSettings), command.input)) return kExitFailure;
  const int32_t loadWidth = session->Ras().SourceBitmap().Width();
  const int32_t loadHeight = session->Ras().SourceBitmap().Height();
  if (loadWidth <= 0 || loadHeight <= 0) {
    PrintError("cannot render '" + command.input + "': the image is empty");
    return kExitFailure;
  }

  // As a quick-start button: presets on a snapshot, vectorize, then the snapshot back. The view
  // paints in the display mode the vectorization chose, unless --display-mode says otherwise.
  bool refused = false;
  const auto result = session->QuickStart(std::nullopt, VectorOptionsStep(command.options, refused));
  if (refused) return kExitUsage;
  if (result.Status == core::RunStatus::Stopped) {
    PrintError("stopped");
    return kExitFailure;
  }
  if (!result.Ok()) {
    PrintError("cannot vectorize '" + command.input +
               "': " + (result.Error.empty() ? std::string("the vectorization failed") : result.Error));
    return kExitFailure;
  }
  const core::TDisplayMode mode =
      command.displayMode ? static_cast<core::TDisplayMode>(*command.displayMode) : result.DisplayMode;

  // The picture: the image size times the scale, painted as the window's view paints a picture of
  // that size.
  const double width = std::round(loadWidth * command.scale);
  const double height = std::round(loadHeight * command.scale);
  std::string reason;
  if (!raster::CheckImageSize(static_cast<int64_t>(width), static_cast<int64_t>(height), &reason) ||
      width < 1 || height < 1) {
    PrintError("cannot render at scale " + std::to_string(command.scale) + ": " +
               (reason.empty() ? std::string("the picture would be empty") : reason));
    return kExitFailure;
  }
  raster::Bitmap picture(static_cast<int32_t>(width), static_cast<int32_t>(height),
                         raster::PixelFormat::Bit32);
  render::BitmapCanvas canvas(picture);
  session->Display() = command.flags;
  session->PaintPolyGroups(canvas, picture.Width(), picture.Height(), mode);

  std::string error;
  if (!raster::EncodeImageFile(command.output, picture, &error)) {
    PrintError("cannot write '" + command.output +
               "': " + (error.empty() ? std::string("write failed") : error));
    return kExitFailure;
  }
  if (command.quiet) return kExitOk;
  ReportScaledCopy(loadWidth, loadHeight, result.ScaleFactor);
  std::cout << session->StatusText() << "\n";
  std::cout << "Painted " << session->Display().PolygonSeqCounter << " polygroups in display mode "
            << core::Name(mode) << " onto " << picture.Width() << " x " << picture.Height() << "\n";
  std::cout << "Wrote " << command.output << "\n";
  return kExitOk;
}

const bool registered = RegisterCommand(
    {"render", 45, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<RenderCommand>();
       auto* sub = app.add_subcommand(
           "render",
           "Vectorize a raster image and paint the polygons as the view shows them into a picture file");
       sub->add_option("IN", state->input, "The raster image")->required()->type_name("IN");
       sub->add_option("OUT", state->output, "The picture to write (.png, .bmp, ... by its extension)")
           ->required()
           ->type_name("OUT");
       AddVectorOptions(*sub, state->options);
       sub->add_option_function<std::string>(
              "--display-mode",
              [state](const std::string& text) {
                const auto mode = ParseDisplayMode(text);
                if (!mode)
                  throw CLI::ValidationError("--display-mode", "expected 0..5 or a display mode name");
                state->displayMode = mode;
              },
              "Display mode: 0 Raster, 1 Polyline, 2 RasterPolyline, 3 Gerber, 4 LayerdPolygon, 5 PolyBezier "
              "(default: the mode the vectorization chose)")
           ->type_name("MODE");
       sub->add_flag("--first-point", state->flags.ShowFirstPoint,
                     "Mark each polygon's first point with a cross");
       sub->add_flag("--sequence", state->flags.ShowPolySeq,
                     "Label each polygroup with its sequence number and layer");
       sub->add_flag("--start-xy", state->flags.ShowStartXY, "Label each polygroup with its first point");
       sub->add_flag("--segments", state->flags.ShowLineSegment, "Show outlines in segment colours");
       sub->add_flag("--xor-source", state->flags.XorPaintSourceBmp,
                     "Show the image through the white of the painted picture");
       sub->add_option("--scale", state->scale, "Picture size as a multiple of the image size (default 1)")
           ->type_name("S")
           ->check(CLI::Range(0.0, kMaxScale));
       sub->add_flag("-q,--quiet", state->quiet, "Print nothing but warnings and errors");
       return [state]() { return RunRender(*state); };
     }});

}  // namespace
}  // namespace quill::cli
