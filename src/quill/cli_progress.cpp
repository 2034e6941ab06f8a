#include "cli_progress.h"

#include <unistd.h>

#include <iostream>
#include <string>

namespace quill::cli {

TerminalProgress::TerminalProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
  if (lineOpen_) std::cerr << "\n";
}

void TerminalProgress::Report(const core::ProgressReport& report) {
  if (!enabled_) return;
  std::string text;
  switch (report.stage) {
    case core::Stage::Prepared:
      text = "image prepared, tracing...";
      break;
    case core::Stage::Tracing:
      // Reported often; the line is rewritten only when the percentage changes.
      if (report.total > 0) {
        const int64_t percent = report.done * 100 / report.total;
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        text = "tracing " + std::to_string(percent) + "%";
      }
      break;
    case core::Stage::Traced:
      text = std::to_string(report.done) + " regions traced, refitting...";
      break;
    case core::Stage::Finished:
      text = "finished";
      break;
    default:
      return;
  }
  if (text.empty()) return;
  // Clear the rest of the line so a shorter text leaves nothing of the longer one behind.
  std::cerr << "\r" << text << "\033[K" << std::flush;
  lineOpen_ = true;
}

}  // namespace quill::cli
