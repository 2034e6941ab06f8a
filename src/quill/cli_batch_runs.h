#pragma once
// The options of the batch commands for runs that share a list or repeat one:
//   --shard K/N | env:NAME/N   convert only shard K of N (positions K-1, K-1+N, ... of the list)
//   --resume                   skip the entries whose output is complete and newer than the input
//   --manifest FILE            append one JSON line per entry (batch/batch_manifest.h)
// and what the commands do with them.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "batch/batch_manifest.h"
#include "batch/batch_plan.h"

namespace quill::cli {

struct BatchRunOptions {
  std::string shard;
  bool resume = false;
  std::string manifest;
  // --shard or --resume: the run may leave entries out, and its summary counts them.
  bool SplitsOrRepeats() const { return !shard.empty() || resume; }
};

void AddBatchRunOptions(CLI::App& command, BatchRunOptions& options);

// The plan options of the run: false (with the reason on stderr) when --shard is bad.
bool ResolveBatchRun(const BatchRunOptions& options, batch::PlanOptions& plan);

// The manifest of a run, when --manifest was given; does nothing otherwise.
class RunManifest {
 public:
  // Opens the file, after making the run's output folder (one missing level, as the run would)
  // so that the manifest can live in it; false with the reason on stderr.
  bool Open(const BatchRunOptions& options, const batch::PlanOptions& plan, const std::string& outputFolder);
  // Appends a record; bytes is filled in from the output when asked. The first failure is
  // reported on stderr, and Ok() is false from then on.
  void Record(batch::ManifestRecord record, bool withOutputSize);
  // Flushes and closes; false (reported) when anything was lost.
  bool Finish();
  bool Ok() const { return ok_; }

 private:
  batch::ManifestWriter writer_;
  std::string shard_ = "1/1";
  bool ok_ = true;
};

// "N Files Skipped." for the summary.
std::string SkippedSummary(size_t skipped);

}  // namespace quill::cli
