// quill list make OUT.fl FILE... / quill list show IN.fl: writing and reading file lists.
#include <iostream>

#include "batch/file_list.h"
#include "cli.h"

namespace quill::cli {
namespace {

// Filled by the parser: output and files only under make, input only under show. The runner reads
// whichever its parsed subcommand filled.
struct ListCommand {
  std::string output;
  std::vector<std::string> files;
  std::string input;
};

const bool registered = RegisterCommand(
    {"list", 80, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<ListCommand>();
       auto* list = app.add_subcommand("list", "Write or show a file list (.fl)");
       // The parser rejects a bare "list", so the runner finds exactly one of make and show
       // parsed. The usage exit at its end is only a fallback.
       list->require_subcommand(1);
       auto* make = list->add_subcommand(
           "make", "Write a file list of the given files that exist, each as an absolute path");
       make->add_option("OUT", state->output, "The list file to write")->required()->type_name("OUT.fl");
       make->add_option("FILE", state->files, "Files to list, in order")->required();
       auto* show = list->add_subcommand("show", "Print the entries of a file list whose files exist");
       show->add_option("IN", state->input, "The list file to read")->required()->type_name("IN.fl");
       return [state, make, show]() {
         batch::FileList files;
         std::string error;
         if (make->parsed()) {
           files.AddExisting(state->files);
           // Each given file is checked again so that every skipped one is reported with its
           // reason, with the wording for a missing file turned into "no such file". Skipped files
           // do not fail the command.
           for (const auto& f : state->files) {
             const std::string problem = batch::ListEntryProblem(f);
             if (problem.empty()) continue;
             std::cerr << "quill: skipped '" << f
                       << "': " << (problem == "file not found" ? std::string("no such file") : problem)
                       << "\n";
           }
           if (!files.Save(state->output, &error)) {
             PrintError(error);
             return kExitFailure;
           }
           // Size counts only the files that were listed, so it can be below the number given.
           std::cout << files.Size() << " files listed in " << state->output << "\n";
           return kExitOk;
         }
         if (show->parsed()) {
           std::vector<batch::FileList::Skipped> skipped;
           // A failed load ends the command. Entries whose files are gone come back in skipped,
           // are reported after the printed entries, and the command still exits OK.
           if (!files.Load(state->input, &error, &skipped)) {
             PrintError(error);
             return kExitFailure;
           }
           for (const auto& e : files.Entries())
             std::cout << e << "\n";
           ReportSkippedEntries(state->input, skipped);
           return kExitOk;
         }
         return kExitUsage;
       };
     }});

}  // namespace
}  // namespace quill::cli
