#pragma once
// How the program talks to the person at the machine: Yes/No confirmations, information messages
// and the busy indicator. Called only on the thread the caller works on (the app's GUI thread);
// long operations never ask anything while they run - they poll a stop token (run_control.h),
// and the app asks "Stop Current Task?" on its own thread before raising it. The app shows real
// message boxes, the command-line tool answers non-interactively, and tests script the answers.
#include <deque>
#include <string>
#include <vector>

namespace quill::core {

class Interaction {
 public:
  virtual ~Interaction() = default;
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

// The answers of a program without a person at it: every question takes the given default
// answer, and messages are collected so the caller can print them.
class NonInteractive : public Interaction {
 public:
  explicit NonInteractive(bool confirmAnswer = false) : confirmAnswer_(confirmAnswer) {}
  bool Confirm(const std::string& text) override {
    questions_.push_back(text);
    return confirmAnswer_;
  }
  void Inform(const std::string& text) override { messages_.push_back(text); }

  const std::vector<std::string>& Questions() const { return questions_; }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  bool confirmAnswer_;
  std::vector<std::string> questions_;
  std::vector<std::string> messages_;
};

// A test double: confirmations are taken from a queue in order (an exhausted queue answers
// false), and every call is recorded.
class ScriptedInteraction : public Interaction {
 public:
  std::deque<bool> confirmAnswers;
  int busyDepth = 0;
  int busyCalls = 0;
  std::vector<std::string> questions;
  std::vector<std::string> messages;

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
