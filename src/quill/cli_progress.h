#pragma once
// Progress of the vectorize pipeline on a terminal: one line on stderr that is rewritten for
// each stage. Nothing is printed when stderr is not a terminal, so scripts and pipes see only
// the results.
#include "core/progress.h"

namespace quill::cli {

class TerminalProgress : public core::ProgressSink {
 public:
  TerminalProgress();
  ~TerminalProgress() override;
  void Post(int32_t stage, int32_t value) override;

 private:
  bool enabled_ = false;
  bool lineOpen_ = false;
};

}  // namespace quill::cli
