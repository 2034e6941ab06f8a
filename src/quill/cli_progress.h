#pragma once
// Progress of the vectorize pipeline on a terminal: one line on stderr that is rewritten for
// each stage. Nothing is printed when stderr is not a terminal, so scripts and pipes see only
// the results.
#include "core/run_control.h"

namespace quill::cli {

class TerminalProgress : public core::ProgressSink {
 public:
  TerminalProgress();
  ~TerminalProgress() override;
  void Report(const core::ProgressReport& report) override;

 private:
  bool enabled_ = false;
  bool lineOpen_ = false;
  int64_t lastPercent_ = -1;
};

}  // namespace quill::cli
