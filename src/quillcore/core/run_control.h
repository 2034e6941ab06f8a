#pragma once
// How a caller controls a long operation and learns how it ended.
//
// - StopToken: raised from any thread (or a signal handler), polled by every long loop at its
//   stopping points. Engines never ask the user anything about stopping; the app asks "Stop
//   Current Task?" on its own thread when Esc is pressed and raises the token on Yes, the
//   command-line tool raises it on Ctrl-C.
// - Progress: a named stage with done and total, delivered to a sink on the thread that runs the
//   operation. A null sink costs one pointer test; a sink that shows progress in a window must
//   hand the report over to its own thread.
// - RunResult: how every long operation, writer and batch entry ended, with a reason the user can
//   read for anything but Done.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quill::core {

// Thread rules: RaiseStop and ClearStop may be called from any thread, RaiseStop also from a
// signal handler; StopRequested from any thread. ClearStop while an operation runs is a race the
// caller must avoid (clear before starting).
class StopToken {
 public:
  StopToken() = default;
  StopToken(const StopToken&) = delete;
  StopToken& operator=(const StopToken&) = delete;
  virtual ~StopToken() = default;

  // Not noexcept: a test double may throw here to stand for a failure inside an operation.
  virtual bool StopRequested() const { return raised_.load(std::memory_order_relaxed); }
  void RaiseStop() noexcept { raised_.store(true, std::memory_order_relaxed); }
  void ClearStop() noexcept { raised_.store(false, std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free, "the token is raised from signal handlers");
  std::atomic<bool> raised_{false};
};

// A token nobody raises, for callers that never stop an operation.
const StopToken& NeverStop();

// A test double that answers its polls from a queue (an exhausted queue answers whatever was
// raised), so a test can stop an operation exactly at its n-th stopping point. Counts polls.
// Single-threaded use only.
class ScriptedStop : public StopToken {
 public:
  mutable std::deque<bool> answers;
  mutable int polls = 0;
  // Answers false for n polls, then true.
  static void StopAfter(ScriptedStop& stop, int n) {
    stop.answers.assign(static_cast<size_t>(n), false);
    stop.answers.push_back(true);
  }
  bool StopRequested() const override {
    ++polls;
    if (answers.empty()) return StopToken::StopRequested();
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The stages a long operation reports. Names are for status lines and logs.
enum class Stage : uint8_t {
  Prepared,   // the working image is prepared: done = a raster action's number for the status bar
  Tracing,    // regions are being traced: done = seeds traced, total = seeds
  Traced,     // every region is traced: done = the number of polygons
  Layering,   // groups nested: done = groups looked at, total = groups
  Finished,   // the vectorization ended: done = elapsed milliseconds
  Raster,     // a raster action: done = rows processed, total = rows
  BatchFile,  // a batch: done = files finished, total = files in the run
  Mosaic,     // a mosaic: done = tiles placed, total = tiles
};
std::string_view Name(Stage stage);

struct ProgressReport {
  Stage stage = Stage::Prepared;
  int64_t done = 0;
  int64_t total = 0;  // 0 when unknown
};

// Receives reports on the thread that runs the operation.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Report(const ProgressReport& report) = 0;
};

// Reports through a sink that may be null.
inline void ReportProgress(ProgressSink* sink, Stage stage, int64_t done, int64_t total = 0) {
  if (sink != nullptr) sink->Report({stage, done, total});
}

// Ignores every report (for objects that need a sink to exist).
class NullProgress : public ProgressSink {
 public:
  void Report(const ProgressReport&) override {}
};

// Records every report in order (tests).
class RecordingProgress : public ProgressSink {
 public:
  std::vector<ProgressReport> reports;
  void Report(const ProgressReport& report) override { reports.push_back(report); }
};

// What a long operation needs besides its data: a stop token (never null) and an optional sink.
struct RunControl {
  const StopToken* stop = &NeverStop();
  ProgressSink* progress = nullptr;

  bool StopRequested() const { return stop->StopRequested(); }
  void Report(Stage stage, int64_t done, int64_t total = 0) const {
    ReportProgress(progress, stage, done, total);
  }
};

enum class RunStatus : uint8_t {
  Done,      // ran to the end
  Stopped,   // the stop token was raised; what was done so far is described by the operation
  Declined,  // the user answered No to a question before anything changed
  Refused,   // the input was refused before any work (too large, wrong kind); nothing changed
  Failed,    // an error ended the operation; the reason says why
};
std::string_view Name(RunStatus status);

struct RunResult {
  RunStatus status = RunStatus::Done;
  std::string reason;  // empty for Done

  bool Ok() const { return status == RunStatus::Done; }
  static RunResult Done() { return {}; }
  static RunResult Stopped(std::string why = "stopped") { return {RunStatus::Stopped, std::move(why)}; }
  static RunResult Declined(std::string why) { return {RunStatus::Declined, std::move(why)}; }
  static RunResult Refused(std::string why) { return {RunStatus::Refused, std::move(why)}; }
  static RunResult Failed(std::string why) { return {RunStatus::Failed, std::move(why)}; }
};

// The system's words for an errno value ("No such file or directory").
std::string SystemErrorText(int errorNumber);

}  // namespace quill::core
