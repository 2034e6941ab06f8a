#include <gtest/gtest.h>

#include "core/counted_instance.h"
#include "core/interaction.h"
#include "core/run_control.h"
#include "core/rounding.h"

namespace quill::core {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, int32_t> cases[] = {
      {0.5, 0},   {1.5, 2},    {2.5, 2},    {-0.5, 0},          {-1.5, -2},
      {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {1e20, 2147483647}, {-1e20, -2147483647 - 1}};
  for (const auto& [v, expected] : cases)
    EXPECT_EQ(RoundHalfEven(v), expected) << v;
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(CountedInstance, FirstCreatesLastReleases) {
  int created = 0, loaded = 0, saved = 0;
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
  EXPECT_EQ(created, 2);
}

TEST(Interaction, ScriptedAnswersAndBusyScope) {
  ScriptedInteraction ui;
  ui.stopAnswers = {false, true};
  ui.confirmAnswers = {true};
  EXPECT_FALSE(ui.AskStopOnEscape());
  EXPECT_TRUE(ui.AskStopOnEscape());
  EXPECT_FALSE(ui.AskStopOnEscape());  // exhausted
  EXPECT_EQ(ui.stopChecks, 3);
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

TEST(Interaction, NonInteractiveStopsOnlyOnRequest) {
  NonInteractive ui(/*confirmAnswer=*/false);
  EXPECT_FALSE(ui.AskStopOnEscape());
  EXPECT_FALSE(ui.Confirm("Override existent file 'x' ?"));
  ui.RequestStop();
  EXPECT_TRUE(ui.AskStopOnEscape());
  ui.Inform("File saved as...");
  EXPECT_EQ(ui.Messages().size(), 1u);
  RecordingProgress progress;
  progress.Post(1, 20);
  EXPECT_EQ(progress.posts.back(), (std::pair<int32_t, int32_t>{1, 20}));
}

}  // namespace
}  // namespace quill::core
