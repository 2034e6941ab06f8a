/*
 * Tests the batch planner. ParseShard reads a K/N shard, given literally or through an environment
 * variable fetched by a supplied lookup function. PlanBatch turns an input list and an
 * output-naming function into planned items with positions, outputs and skip reasons. The tests
 * check that shards partition the list and that an entry whose output a later entry rewrites is
 * skipped whichever shard holds it. With ResumeTest's file times, they also check that
 * OutputUpToDate accepts only a non-empty output strictly newer than its input.
 */
#include "batch/batch_plan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "batch/batch_test_util.h"

namespace quill::batch {
namespace {

namespace fs = std::filesystem;

// Stands in for the process environment: the map is copied into the lambda, and a name missing
// from it reads as unset.
EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ShardSpecText, ParsesLiteralAndEnvironmentShards) {
  // The values are chosen to hit each rule: in range, out of range, non-numeric, empty, signed,
  // led by a space, and too large for an int.
  const auto env = FakeEnvironment({{"ZERO", "0"},
                                    {"THREE", "3"},
                                    {"FOUR", "4"},
                                    {"WORD", "two"},
                                    {"EMPTY", ""},
                                    {"SIGNED", "+1"},
                                    {"SPACED", " 1"},
                                    {"HUGE", "99999999999"}});
  struct Good {
    const char* text;
    int index, count;
  };
  // A literal K counts from 1 and an environment value from 0, so env:ZERO/4 is shard 1 of 4 and
  // env:FOUR/5 is 5 of 5.
  for (const auto& c : {Good{"1/4", 1, 4}, Good{"4/4", 4, 4}, Good{"1/1", 1, 1}, Good{"12/100", 12, 100},
                        Good{"env:ZERO/4", 1, 4}, Good{"env:THREE/4", 4, 4}, Good{"env:FOUR/5", 5, 5}}) {
    std::string error;
    const auto shard = ParseShard(c.text, env, &error);
    ASSERT_TRUE(shard) << c.text << ": " << error;
    EXPECT_EQ(shard->index, c.index) << c.text;
    EXPECT_EQ(shard->count, c.count) << c.text;
  }
  struct Bad {
    const char* text;
    const char* says;
  };
  // Literal text must be digits only, so a sign, a trailing space, a missing part or an oversized
  // number all give "expected K/N". Environment errors name the variable and its value, and N is
  // still checked when the variable itself is fine.
  for (const auto& c : {Bad{"0/4", "K must be 1..4"},
                        Bad{"5/4", "K must be 1..4"},
                        Bad{"1/0", "N must be at least 1"},
                        Bad{"0/0", "N must be at least 1"},
                        Bad{"-1/4", "expected K/N"},
                        Bad{"+1/4", "expected K/N"},
                        Bad{"1/4 ", "expected K/N"},
                        Bad{"1/", "expected K/N"},
                        Bad{"/4", "expected K/N"},
                        Bad{"1", "expected K/N"},
                        Bad{"", "expected K/N"},
                        Bad{"99999999999/4", "expected K/N"},
                        Bad{"1/99999999999", "expected K/N"},
                        Bad{"env:MISSING/4", "MISSING is not set"},
                        Bad{"env:FOUR/4", "FOUR=4 is not a shard of 4: it counts from 0, so it must be 0..3"},
                        Bad{"env:WORD/4", "WORD='two' is not a shard number (0..3)"},
                        Bad{"env:EMPTY/4", "EMPTY='' is not a shard number"},
                        Bad{"env:SIGNED/4", "is not a shard number"},
                        Bad{"env:SPACED/4", "is not a shard number"},
                        Bad{"env:HUGE/4", "is not a shard number"},
                        Bad{"env:/4", "is not a variable name"},
                        Bad{"env:A-B/4", "is not a variable name"},
                        Bad{"env:ZERO/0", "N must be at least 1"}}) {
    std::string error;
    EXPECT_FALSE(ParseShard(c.text, env, &error)) << c.text;
    // The message only has to contain the listed part.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
  }
}

// Whatever the list's length and the number of shards, the shards together hold every entry
// exactly once, and each holds every N-th entry from its own start.
TEST(BatchPlanRules, ShardsTogetherHoldEveryEntryOnce) {
  // Outputs are the input plus ".out", so all are distinct and nothing is skipped.
  const auto same = [](const std::string& input) { return input + ".out"; };
  // Length 0 covers the empty list, for which every shard plans nothing.
  for (size_t length = 0; length <= 11; ++length) {
    std::vector<std::string> inputs;
    for (size_t i = 0; i < length; ++i)
      inputs.push_back("in" + std::to_string(i));
    for (int count = 1; count <= 5; ++count) {
      std::vector<int> times(length, 0);
      for (int index = 1; index <= count; ++index) {
        PlanOptions options;
        options.shard = ShardSpec{index, count};
        for (const auto& p : PlanBatch(inputs, same, options)) {
          // Shard K of N holds the positions congruent to K-1 modulo N; with 7 entries in 3
          // shards, shard 2 holds positions 1 and 4.
          EXPECT_EQ(p.position % static_cast<size_t>(count), static_cast<size_t>(index - 1));
          EXPECT_EQ(p.input, inputs[p.position]);
          EXPECT_EQ(p.output, inputs[p.position] + ".out");
          EXPECT_EQ(p.skip, SkipReason::None);
          ++times[p.position];
        }
      }
      for (size_t i = 0; i < length; ++i)
        EXPECT_EQ(times[i], 1) << "entry " << i << " of " << length << " in " << count << " shards";
    }
  }
}

// Two entries writing one output: only the later one is converted, in whichever shard it falls,
// so the file in place is the one a single sequential run leaves.
TEST(BatchPlanRules, AnEntryWhoseOutputALaterOneWritesIsSkipped) {
  const std::vector<std::string> inputs{"a/x.png", "b/y.png", "c/x.png", "d/z.png"};
  // Outputs are named by stem alone, so a/x.png and c/x.png both write x.svg.
  const auto byName = [](const std::string& input) { return fs::path(input).stem().string() + ".svg"; };
  // The result must not depend on the shard count. With 2 shards, positions 0 and 2 share shard 1,
  // but with 3 they fall in shards 1 and 3, so the planner must compare against the whole list,
  // not just its own shard.
  for (int count = 1; count <= 4; ++count) {
    std::map<size_t, SkipReason> seen;
    for (int index = 1; index <= count; ++index) {
      PlanOptions options;
      options.shard = ShardSpec{index, count};
      options.skipSuperseded = true;
      for (const auto& p : PlanBatch(inputs, byName, options))
        seen[p.position] = p.skip;
    }
    // Each position is reported by exactly one shard.
    ASSERT_EQ(seen.size(), inputs.size());
    // Position 0's output is later written by position 2, so only position 0 is Superseded.
    EXPECT_EQ(seen[0], SkipReason::Superseded) << count;
    EXPECT_EQ(seen[1], SkipReason::None);
    EXPECT_EQ(seen[2], SkipReason::None);
    EXPECT_EQ(seen[3], SkipReason::None);
  }
  // Without the rule (a plain run) both are converted, the later one winning by order.
  for (const auto& p : PlanBatch(inputs, byName, {}))
    EXPECT_EQ(p.skip, SkipReason::None);
}

class ResumeTest : public testing::TempFolderTest {
 protected:
  // Sets a file's modification time, seconds and nanoseconds.
  static void SetTime(const std::string& path, time_t seconds, long nanoseconds) {
    // Sets access and modification times to the same value; flag 0 follows symlinks.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
};

TEST_F(ResumeTest, OnlyACompleteNewerOutputCountsAsDone) {
  const std::string input = Touch("in.png", "picture");
  const std::string output = Touch("out/in.svg", "<svg/>");
  const time_t base = 1700000000;
  // The input sits 500 ns past base, so nanoseconds decide the close cases.
  SetTime(input, base, 500);
  struct Case {
    time_t seconds;
    long nanoseconds;
    bool upToDate;
  };
  // Only a strictly later output counts: 501 ns or a second later is up to date, while equal or
  // earlier is not.
  for (const auto& c : {Case{base + 1, 0, true}, Case{base, 501, true}, Case{base, 500, false},
                        Case{base, 499, false}, Case{base - 1, 900, false}}) {
    SetTime(output, c.seconds, c.nanoseconds);
    EXPECT_EQ(OutputUpToDate(input, output), c.upToDate) << c.seconds - base << "s " << c.nanoseconds << "ns";
  }

  // An empty file, a folder of the output's name, a missing output or input: not done.
  const std::string empty = Touch("out/empty.svg", "");
  // This output is newer than the input, yet empty, so it is not complete.
  SetTime(empty, base + 10, 0);
  EXPECT_FALSE(OutputUpToDate(input, empty));
  fs::create_directories(dir_ / "out" / "folder.svg");
  EXPECT_FALSE(OutputUpToDate(input, (dir_ / "out" / "folder.svg").string()));
  EXPECT_FALSE(OutputUpToDate(input, (dir_ / "out" / "none.svg").string()));
  EXPECT_FALSE(OutputUpToDate((dir_ / "gone.png").string(), output));

  // The plan skips the newer output and redoes the older one.
  const std::string old = Touch("old.png", "picture");
  const std::string oldOutput = Touch("out/old.svg", "<svg/>");
  SetTime(old, base + 100, 0);
  SetTime(oldOutput, base + 50, 0);
  // The loop left the output just before the input, so it is moved after it again.
  SetTime(output, base + 100, 0);
  PlanOptions options;
  options.resume = true;
  const auto plan = PlanBatch(
      {input, old},
      [&](const std::string& in) { return (dir_ / "out" / fs::path(in).stem()).string() + ".svg"; }, options);
  ASSERT_EQ(plan.size(), 2u);
  // in.svg is newer than in.png, so it is skipped; old.svg is 50 s older than old.png, so it is
  // redone.
  EXPECT_EQ(plan[0].skip, SkipReason::UpToDate);
  EXPECT_EQ(plan[1].skip, SkipReason::None);
}

}  // namespace
}  // namespace quill::batch
