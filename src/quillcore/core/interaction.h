#pragma once
// How the engines talk to the person at the machine: the stop question of long loops, Yes/No
// confirmations, information messages and the busy indicator. Engines call only this interface;
// the app shows real message boxes, the command-line tool answers non-interactively, and tests
// script the answers.
#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace quill::core {

class Interaction {
 public:
  virtual ~Interaction() = default;
  // Called between steps of a long loop. True means "stop the current task": the app answers
  // true only when Esc is pending and the user confirms "Stop Current Task?".
  virtual bool AskStopOnEscape() = 0;
  // A Yes/No question; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // A plain information message.
  virtual void Inform(const std::string& text) = 0;
  // The busy indicator (the hourglass cursor in the app); calls nest.
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
};

// Shows the busy indicator for the lifetime of the scope.
class BusyScope {
 public:
  explicit BusyScope(Interaction& interaction) : interaction_(interaction) { interaction_.BeginBusy(); }
  ~BusyScope() { interaction_.EndBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Interaction& interaction_;
};

// The answers of a program without a person at it: a stop is requested only through
// RequestStop (the command-line tool calls it from its Ctrl-C handler), every question takes
// the given default answer, and messages are collected so the caller can print them.
class NonInteractive : public Interaction {
 public:
  explicit NonInteractive(bool confirmAnswer = false) : confirmAnswer_(confirmAnswer) {}
  bool AskStopOnEscape() override { return stopRequested_.load(std::memory_order_relaxed); }
  bool Confirm(const std::string& text) override {
    questions_.push_back(text);
    return confirmAnswer_;
  }
  void Inform(const std::string& text) override { messages_.push_back(text); }

  // Safe to call from a signal handler.
  void RequestStop() { stopRequested_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
  void ClearStop() { stopRequested_.store(false, std::memory_order_relaxed); }
  const std::vector<std::string>& Questions() const { return questions_; }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  bool confirmAnswer_;
  std::atomic<bool> stopRequested_{false};
  std::vector<std::string> questions_;
  std::vector<std::string> messages_;
};

// A test double: stop answers and confirmations are taken from queues in order (an exhausted
// queue answers false), and every call is recorded.
class ScriptedInteraction : public Interaction {
 public:
  std::deque<bool> stopAnswers;
  std::deque<bool> confirmAnswers;
  int stopChecks = 0;
  int busyDepth = 0;
  int busyCalls = 0;
  std::vector<std::string> questions;
  std::vector<std::string> messages;

  bool AskStopOnEscape() override {
    ++stopChecks;
    return Pop(stopAnswers);
  }
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    return Pop(confirmAnswers);
  }
  void Inform(const std::string& text) override { messages.push_back(text); }
  void BeginBusy() override {
    ++busyDepth;
    ++busyCalls;
  }
  void EndBusy() override { --busyDepth; }

 private:
  static bool Pop(std::deque<bool>& queue) {
    if (queue.empty()) return false;
    bool v = queue.front();
    queue.pop_front();
    return v;
  }
};

}  // namespace quill::core
