// quill batch-report FILE...: the summary of the manifests of batch runs.
#include <iostream>

#include "batch/batch_manifest.h"
#include "cli.h"

namespace quill::cli {
namespace {

// Holds the FILE arguments that the parser fills in and that Run reads once.
struct BatchReportCommand {
  std::vector<std::string> files;
};

int Run(const BatchReportCommand& c) {
  const auto summary = batch::SummarizeManifests(c.files);
  // Each problem goes to stderr, and the summary still prints afterwards, so the manifests that
  // could be read are still reported.
  for (const auto& problem : summary.problems)
    PrintError(problem);
  std::cout << batch::FormatManifestSummary(summary);
  // Success means the record is whole and every entry is in place.
  const bool whole = summary.problems.empty() && summary.failed == 0 && summary.stopped == 0;
  // One problem or one failed or stopped entry is enough to fail, e.g. 10 Done and 1 Stopped exits
  // with kExitFailure.
  return whole ? kExitOk : kExitFailure;
}

const bool registered = RegisterCommand(
    {"batch-report", 72, [](CLI::App& app) -> std::function<int()> {
       // Shared so the returned closure keeps the parsed files alive after this registration
       // lambda returns.
       auto c = std::make_shared<BatchReportCommand>();
       auto* sub = app.add_subcommand(
           "batch-report",
           "Summarize the manifests of batch runs (--manifest): entries by status, seconds and bytes, then "
           "every failed or stopped entry with its reason. An entry in several lines counts once, by its "
           "last line (a Skipped line keeps an earlier Done). Exit status 1 when an entry failed or was "
           "stopped or a manifest cannot be read");
       // The order matters, since an entry appearing in several manifests is counted by its last
       // line.
       sub->add_option("FILE", c->files, "Manifest files, in the order their runs wrote them")
           ->required()
           ->type_name("FILE");
       return [c]() { return Run(*c); };
     }});

}  // namespace
}  // namespace quill::cli
