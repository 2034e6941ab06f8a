/*
 * Adds the --shard, --resume and --manifest options and turns them into batch plan options.
 * RunManifest is used in order: Open once per run, Record for each entry, then Finish. Its ok_
 * flag makes sure only the first write or close failure is printed, and that no record is appended
 * after it.
 */
#include "cli_batch_runs.h"

#include <filesystem>

#include "batch/output_root.h"
#include "cli.h"

namespace quill::cli {

void AddBatchRunOptions(CLI::App& command, BatchRunOptions& options) {
  command
      .add_option("--shard", options.shard,
                  "Convert only shard K of N (K = 1..N): the entries at positions K, K+N, K+2N, ... of the "
                  "list counted from 1 after missing files are dropped, so runs 1..N together convert "
                  "every entry once. env:NAME/N takes the shard from the environment variable NAME, "
                  "counted from 0 (0..N-1), as SLURM_ARRAY_TASK_ID of --array=0-(N-1) and "
                  "JOB_COMPLETION_INDEX of a Kubernetes Indexed Job are. With --shard or --resume an entry "
                  "whose output a later entry of the list also writes is skipped")
      ->type_name("K/N|env:NAME/N");
  command.add_flag("--resume", options.resume,
                   "Skip each entry whose output is already in place and newer than its input (counted "
                   "in the summary), so a repeated run converts only what is missing");
  command
      .add_option("--manifest", options.manifest,
                  "Append one JSON line per entry (input, output, status, reason, counts, seconds, "
                  "bytes, shard) to FILE; see quill batch-report")
      ->type_name("FILE");
}

bool ResolveBatchRun(const BatchRunOptions& options, batch::PlanOptions& plan) {
  // Resetting first leaves no field from an earlier plan. The shard text may name an environment
  // variable, hence ProcessEnvironment.
  plan = batch::PlanOptions{};
  if (!options.shard.empty()) {
    std::string error;
    plan.shard = batch::ParseShard(options.shard, batch::ProcessEnvironment(), &error);
    if (!plan.shard) {
      PrintError("--shard: " + error);
      return false;
    }
  }
  plan.resume = options.resume;
  // Superseded entries are skipped only when the run may leave entries out.
  plan.skipSuperseded = options.SplitsOrRepeats();
  return true;
}

bool RunManifest::Open(const BatchRunOptions& options, const batch::PlanOptions& plan,
                       const std::string& outputFolder) {
  // The shard text is kept even without a manifest; unsharded runs keep "1/1".
  if (plan.shard) shard_ = plan.shard->Text();
  if (options.manifest.empty()) return true;
  // A folder that cannot be made is reported by the run itself.
  std::string ignored;
  // Errors are ignored here because the run reports a folder it cannot make.
  batch::PrepareOutputFolder(outputFolder, &ignored);
  std::string error;
  if (!writer_.Open(options.manifest, &error)) {
    PrintError(error);
    ok_ = false;
    return false;
  }
  return true;
}

void RunManifest::Record(batch::ManifestRecord record, bool withOutputSize) {
  if (!writer_.IsOpen() || !ok_) return;
  if (withOutputSize) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(record.output, ec);
    // A missing or unreadable output records 0 bytes.
    record.bytes = ec ? 0 : static_cast<uint64_t>(size);
  }
  record.shard = shard_;
  if (!writer_.Append(record)) {
    PrintError(writer_.Error());
    ok_ = false;
  }
}

bool RunManifest::Finish() {
  if (!writer_.IsOpen()) return ok_;
  const bool wasOk = ok_;
  // A close failure is printed only when nothing was printed before. A manifest that was never
  // opened returns ok_, which is false after a failed Open.
  if (!writer_.Close() && wasOk) {
    PrintError(writer_.Error());
    ok_ = false;
  }
  return ok_;
}

std::string SkippedSummary(size_t skipped) {
  return std::to_string(skipped) + " Files Skipped.";
}

}  // namespace quill::cli
