// quillworks: the desktop application. Loads the settings, takes the single-instance lock, shows
// the main window (with the picture named on the command line, if any) and writes the settings
// back when it ends.
#include <QApplication>
#include <QDir>
#include <filesystem>
#include <iostream>

#include "core/settings.h"
#include "main_window.h"
#include "platform/paths.h"
#include "platform/version.h"

namespace {

// Where the demo picture and the samples are: beside the executable in a build, or in the data
// folder of an installation (PREFIX/share/quillworks for PREFIX/bin/quillworks).
std::string DataFolder() {
  const std::filesystem::path program = quill::platform::ProgramFolder();
  const std::filesystem::path installed = program.parent_path() / "share" / "quillworks";
  if (!std::filesystem::exists(program / "Samples") && std::filesystem::exists(installed / "Samples"))
    return installed.string();
  return program.string();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillworks");

  const auto location = quill::core::ResolveSettingsLocation(quill::platform::ProgramFolder());
  const std::string outputRoot = quill::core::DefaultOutputRoot(location);
  quill::core::QuillSettings settings;
  const auto loaded =
      quill::core::LoadSettings(location.File(), settings, quill::core::ClockSeededRandom(), outputRoot);
  for (const auto& warning : loaded.warnings)
    std::cerr << "quillworks: warning: " << warning << "\n";

  int status = 0;
  {
    quill::app::MainWindow window(settings, quill::platform::GetVersionText(), DataFolder());
    if (window.Shell().StartUp()) {
      std::vector<std::string> arguments;
      for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
      // Without a picture to open, the about box greets the user before the window shows.
      if (!window.Shell().OpenCommandLineFile(arguments)) window.ShowAbout();
      settings.gDispMode = quill::core::TDisplayMode::Raster;
      window.showMaximized();
      status = QApplication::exec();
    }
  }
  // The settings are written at the end, also when another instance was running.
  std::string error;
  if (!quill::core::EnsureFolder(location.folder, &error) ||
      !quill::core::SaveSettings(location.File(), settings, &error))
    std::cerr << "quillworks: cannot write the settings: " << error << "\n";
  return status;
}
