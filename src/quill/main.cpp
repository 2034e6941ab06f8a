// quill: the command-line face of Quillworks. Every subcommand lives in a file of its own and
// registers itself; this file parses the command line and runs the chosen one.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "cli.h"
#include "output/vector_output.h"
#include "platform/version.h"

namespace quill::cli {
std::vector<Command>& Registry();
}

int main(int argc, char** argv) {
  using namespace quill::cli;
  CLI::App app{"Quillworks raster-to-vector converter", "quill"};
  app.require_subcommand(0, 1);
  app.fallthrough(false);
  bool showVersion = false;
  app.add_flag("--version", showVersion, "Print the program name and version");

  auto& commands = Registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.order < b.order; });
  std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
  for (auto& command : commands) {
    CLI::App* sub = nullptr;
    auto run = command.setup(app);
    sub = app.get_subcommand(command.name);
    runners.emplace_back(sub, std::move(run));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line saying what is wrong, and where the help of the command in question is.
    std::string command = "quill";
    for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
      at = at->get_subcommands().front();
      command += " " + at->get_name();
    }
    std::cerr << "quill: " << e.what() << "\nRun '" << command << " --help' for more.\n";
    return kExitUsage;
  }

  if (showVersion) {
    std::cout << "quill (Quillworks) " << quill::platform::GetVersionText() << "\n";
    return kExitOk;
  }
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
      epoch != nullptr && !quill::output::SourceDateEpoch()) {
    std::cerr << "quill: warning: SOURCE_DATE_EPOCH '" << epoch
              << "' is not a whole number of seconds since 1970; files get the time now\n";
  }
  for (auto& [sub, run] : runners) {
    if (sub != nullptr && sub->parsed()) {
      InstallStopOnInterrupt();
      try {
        return run();
      } catch (const std::exception& e) {
        PrintError(e.what());
        return kExitFailure;
      }
    }
  }
  std::cerr << app.help();
  return kExitUsage;
}
