/*
 * Turns a shard option into a ShardSpec and a list of inputs into the plan of one run. ParseShard
 * reads "K/N" directly, or reads K - 1 from an environment variable through the lookup it is
 * given, so a caller can pass its own environment. PlanBatch first maps every input of the whole
 * list to its output. It then keeps this shard's entries and marks each one superseded or, with
 * resume, up to date. The superseded test comes first, so OutputUpToDate never stats a superseded
 * entry.
 */
#include "batch/batch_plan.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <map>

namespace quill::batch {

namespace {

// A whole number made of digits only, within int; nullopt otherwise.
std::optional<int> ParseCount(const std::string& text) {
  // The digit test runs before from_chars, which would accept a leading minus sign. An empty text,
  // signs and spaces are refused here.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A digit string beyond int, such as "99999999999", sets ec to result_out_of_range. The end test
  // requires every character to be consumed.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// For example "TASK_ID" passes, while "1TASK" and "TASK-ID" fail.
bool IsVariableName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Returns nullopt so callers can write "return Fail(...)". With a null error the reason is
// dropped.
std::optional<ShardSpec> Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  // The lambda reads the variable on each call, not when ProcessEnvironment runs.
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<ShardSpec> ParseShard(const std::string& text, const EnvironmentLookup& environment,
                                    std::string* error) {
  const std::string form = "'" + text + "': expected K/N (K = 1..N) or env:NAME/N";
  // rfind takes the last slash. In "env:A/B/4" the count is 4 and the name "A/B" then fails the
  // variable-name test.
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return Fail(error, form);
  const std::string first = text.substr(0, slash);
  const auto count = ParseCount(text.substr(slash + 1));
  if (!count) return Fail(error, form);
  // "0" passes ParseCount, but a count of 0 would make ShardSpec::Holds divide by zero.
  if (*count < 1) return Fail(error, "'" + text + "': the number of shards N must be at least 1");
  const std::string range = "1.." + std::to_string(*count);

  static constexpr const char* kEnvPrefix = "env:";
  // rfind from position 0 can only match at the start, so this is a prefix test.
  if (first.rfind(kEnvPrefix, 0) == 0) {
    // 4 is the length of kEnvPrefix.
    const std::string name = first.substr(4);
    if (!IsVariableName(name)) return Fail(error, "'" + text + "': '" + name + "' is not a variable name");
    // A null lookup is treated like an unset variable.
    const auto value = environment ? environment(name) : std::nullopt;
    if (!value) return Fail(error, "the environment variable " + name + " is not set");
    const auto index = ParseCount(*value);
    const std::string zeroRange = "0.." + std::to_string(*count - 1);
    if (!index) return Fail(error, name + "='" + *value + "' is not a shard number (" + zeroRange + ")");
    // With "env:TASK/4", TASK=3 gives ShardSpec{4, 4}, while TASK=4 is refused because the value
    // counts from 0.
    if (*index >= *count)
      return Fail(error, name + "=" + *value + " is not a shard of " + std::to_string(*count) +
                             ": it counts from 0, so it must be " + zeroRange);
    return ShardSpec{*index + 1, *count};
  }
  // "2/4" gives ShardSpec{2, 4}, which holds positions 1, 5, 9 and so on. "0/4" and "5/4" are
  // refused.
  const auto index = ParseCount(first);
  if (!index) return Fail(error, form);
  if (*index < 1 || *index > *count)
    return Fail(error, "'" + text + "': K must be " + range + " (shards count from 1)");
  return ShardSpec{*index, *count};
}

const char* SkipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::None:
      return "";
    case SkipReason::UpToDate:
      return "up to date";
    case SkipReason::Superseded:
      return "a later entry of the list writes the same output";
  }
  // Reached only for a value that matches none of the enumerators.
  return "";
}

std::vector<PlannedEntry> PlanBatch(const std::vector<std::string>& inputs,
                                    const std::function<std::string(const std::string&)>& outputOf,
                                    const PlanOptions& options) {
  // outputOf runs for every input, not only this shard's, so every shard sees the same lastWriter.
  std::vector<std::string> outputs;
  outputs.reserve(inputs.size());
  std::map<std::string, size_t> lastWriter;
  for (size_t i = 0; i < inputs.size(); ++i) {
    outputs.push_back(outputOf(inputs[i]));
    // A later position overwrites an earlier one, so each output ends up mapped to the highest
    // position that writes it. Outputs are matched as exact strings.
    lastWriter[outputs.back()] = i;
  }
  std::vector<PlannedEntry> plan;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // i is the position in the whole list, so the shard split depends only on the list.
    if (options.shard && !options.shard->Holds(i)) continue;
    PlannedEntry entry{i, inputs[i], outputs[i], SkipReason::None};
    // For outputs o, p, o at positions 0, 1, 2, lastWriter[o] is 2. Position 0 is Superseded and
    // position 2 is converted; with three shards, shard 1 skips its entry and shard 3 writes it.
    if (options.skipSuperseded && lastWriter[outputs[i]] != i) {
      entry.skip = SkipReason::Superseded;
    } else if (options.resume && OutputUpToDate(entry.input, entry.output)) {
      entry.skip = SkipReason::UpToDate;
    }
    plan.push_back(std::move(entry));
  }
  return plan;
}

bool OutputUpToDate(const std::string& input, const std::string& output) {
  struct stat in {};
  struct stat out {};
  // stat follows links. If either file is missing the result is false, so the entry is converted.
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return false;
  if (!S_ISREG(out.st_mode) || out.st_size <= 0) return false;
  // Seconds are compared first and nanoseconds only on a tie. Equal times in both fields give
  // false.
  if (out.st_mtim.tv_sec != in.st_mtim.tv_sec) return out.st_mtim.tv_sec > in.st_mtim.tv_sec;
  return out.st_mtim.tv_nsec > in.st_mtim.tv_nsec;
}

}  // namespace quill::batch
