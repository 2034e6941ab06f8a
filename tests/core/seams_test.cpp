/*
 * Tests small shared pieces of the core: half-even rounding into int32, a reference-counted holder
 * that creates, loads and saves one instance, scripted and non-interactive user interaction, and
 * the stop token, scripted stop and progress reporting used by long runs.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "core/counted_instance.h"
#include "core/interaction.h"
#include "core/rounding.h"
#include "core/run_control.h"

namespace quill::core {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, int32_t> cases[] = {
      {0.5, 0},   {1.5, 2},    {2.5, 2},    {-0.5, 0},          {-1.5, -2},
      {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {1e20, 2147483647}, {-1e20, -2147483647 - 1}};
  for (const auto& [v, expected] : cases)
    EXPECT_EQ(RoundHalfEven(v), expected) << v;
  // NaN has no nearest integer and comes out as 0.
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(CountedInstance, FirstCreatesLastReleases) {
  int created = 0, loaded = 0, saved = 0;
  // The first Acquire creates the value and runs the loader once, turning 41 into 42; the saver
  // runs only when the last holder releases.
  CountedInstance<int> holder(
      [&] {
        ++created;
        return std::make_unique<int>(41);
      },
      [&](int& v) {
        ++loaded;
        ++v;
      },
      [&](int&) { ++saved; });
  int& a = holder.Acquire();
  int& b = holder.Acquire();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(loaded, 1);
  holder.Release();
  EXPECT_EQ(saved, 0);
  EXPECT_NE(holder.Get(), nullptr);
  holder.Release();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(holder.Get(), nullptr);
  holder.Release();  // more releases than acquires do nothing
  EXPECT_EQ(saved, 1);
  holder.Acquire();
  // After the last release the instance is gone, so acquiring again creates a new one.
  EXPECT_EQ(created, 2);
}

TEST(Interaction, ScriptedAnswersAndBusyScope) {
  ScriptedInteraction ui;
  // One scripted answer: the first Confirm gets true, the next, with the script used up, gets
  // false.
  ui.confirmAnswers = {true};
  EXPECT_TRUE(ui.Confirm("Stop Current Task?"));
  EXPECT_FALSE(ui.Confirm("again"));
  EXPECT_EQ(ui.questions.front(), "Stop Current Task?");
  {
    BusyScope outer(ui);
    BusyScope inner(ui);
    EXPECT_EQ(ui.busyDepth, 2);
  }
  EXPECT_EQ(ui.busyDepth, 0);
}

TEST(Interaction, NonInteractiveTakesTheDefaultAnswer) {
  NonInteractive ui(/*confirmAnswer=*/false);
  EXPECT_FALSE(ui.Confirm("Override existent file 'x' ?"));
  ui.Inform("File saved as...");
  EXPECT_EQ(ui.Messages().size(), 1u);
}

TEST(RunControl, TokenScriptAndProgress) {
  // A token raised on another thread is seen by the polling one, and clearing it starts anew.
  StopToken token;
  EXPECT_FALSE(token.StopRequested());
  std::thread([&token] { token.RaiseStop(); }).join();
  EXPECT_TRUE(token.StopRequested());
  token.ClearStop();
  EXPECT_FALSE(token.StopRequested());
  EXPECT_FALSE(NeverStop().StopRequested());

  // The script answers in order, then falls back to the token itself.
  ScriptedStop script;
  // StopAfter(script, 2) answers false twice, then true; after that the script falls back to the
  // token, so polls count all five calls.
  ScriptedStop::StopAfter(script, 2);
  EXPECT_FALSE(script.StopRequested());
  EXPECT_FALSE(script.StopRequested());
  EXPECT_TRUE(script.StopRequested());
  EXPECT_FALSE(script.StopRequested());
  script.RaiseStop();
  EXPECT_TRUE(script.StopRequested());
  EXPECT_EQ(script.polls, 5);

  // A run without a sink reports nowhere; with one, every report arrives in order.
  RunControl quiet;
  // Without a progress sink a report goes nowhere and must not fail.
  quiet.Report(Stage::Traced, 3);
  RecordingProgress progress;
  const RunControl run{&token, &progress};
  run.Report(Stage::Tracing, 5, 10);
  run.Report(Stage::Traced, 3);
  ASSERT_EQ(progress.reports.size(), 2u);
  EXPECT_EQ(progress.reports[0].stage, Stage::Tracing);
  EXPECT_EQ(progress.reports[0].done, 5);
  EXPECT_EQ(progress.reports[0].total, 10);
  EXPECT_EQ(Name(progress.reports[1].stage), "Traced");

  EXPECT_EQ(Name(RunStatus::Stopped), "Stopped");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace quill::core
