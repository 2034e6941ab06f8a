#pragma once
// What one run of a batch does with each entry of its list when the list is spread over several
// runs (shards, on one machine or many) and a run may be repeated after an interruption: which
// entries belong to this run, and which of those need no conversion. Pure decisions over the
// list and the files' times; the batch commands and their dialogs act on them.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill::batch {

// Shard K of N: the entries whose position in the list (0-based, counted after the entries whose
// file does not exist are dropped) leaves K - 1 when divided by N. The shards 1..N together
// hold every entry exactly once.
struct ShardSpec {
  int index = 1;  // K, 1..count
  int count = 1;  // N, at least 1
  bool Holds(size_t position) const {
    return position % static_cast<size_t>(count) == static_cast<size_t>(index - 1);
  }
  std::string Text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment.
EnvironmentLookup ProcessEnvironment();

// Reads "K/N" (K counted from 1) or "env:NAME/N", which takes K - 1 from the environment
// variable NAME (counted from 0, as job array indices are: a value of 0..N-1). Digits only, no
// signs or spaces. On failure returns nullopt and sets error to a sentence naming what is wrong.
std::optional<ShardSpec> ParseShard(const std::string& text, const EnvironmentLookup& environment,
                                    std::string* error);

// Why an entry of this run is not converted.
enum class SkipReason {
  None,        // it is converted
  UpToDate,    // --resume: its output is complete and newer than its input
  Superseded,  // a later entry of the list writes the same output, so that one's file is kept
};
// "up to date", "a later entry of the list writes the same output"; empty for None.
const char* SkipReasonText(SkipReason reason);

struct PlannedEntry {
  size_t position = 0;  // in the whole list
  std::string input;
  std::string output;
  SkipReason skip = SkipReason::None;
};

struct PlanOptions {
  std::optional<ShardSpec> shard;  // every entry when unset
  bool resume = false;             // skip the entries whose output is up to date
  // Leave out an entry whose output a later entry writes as well. Runs that split or repeat a
  // list need it: without it the earlier entry's file could end up in place, depending on which
  // shard finishes last or which entry a repeated run finds newer.
  bool skipSuperseded = false;
};

// The entries of this run, in list order, each with its output (outputOf(input)) and whether it
// is skipped. The superseded rule looks at the whole list, so every shard decides alike.
std::vector<PlannedEntry> PlanBatch(const std::vector<std::string>& inputs,
                                    const std::function<std::string(const std::string&)>& outputOf,
                                    const PlanOptions& options);

// True when output is a complete result of input: a non-empty regular file under the output's
// own name (our writers put a file there only by renaming a finished one into place), modified
// later than input. A file of the same time counts as older: a coarse clock cannot tell which
// came first, and converting again is the safe side.
bool OutputUpToDate(const std::string& input, const std::string& output);

}  // namespace quill::batch
