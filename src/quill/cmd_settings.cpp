// quill settings: prints the effective settings exactly as the settings file would hold them.
#include <iostream>

#include "cli.h"

namespace quill::cli {
namespace {

struct SettingsCommand {
  SettingsOptions options;
};

const bool registered = RegisterCommand(
    {"settings", 10, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<SettingsCommand>();
       auto* sub =
           app.add_subcommand("settings", "Print the effective settings as the settings file holds them");
       sub->add_flag("--defaults", state->options.defaults, "Print the start-up defaults instead");
       AddSettingsOption(*sub, state->options);
       return [state]() {
         const auto settings = LoadEffectiveSettings(state->options);
         if (!settings) return kExitFailure;
         // The file's text uses CR LF; a terminal wants plain line ends.
         std::string text = core::SettingsText(*settings);
         std::string out;
         out.reserve(text.size());
         for (char c : text) {
           if (c != '\r') out += c;
         }
         std::cout << out;
         return kExitOk;
       };
     }});

}  // namespace
}  // namespace quill::cli
