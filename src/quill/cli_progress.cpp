#include "cli_progress.h"

#include <unistd.h>

#include <iostream>
#include <string>

namespace quill::cli {

TerminalProgress::TerminalProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
  if (lineOpen_) std::cerr << "\n";
}

void TerminalProgress::Post(int32_t stage, int32_t value) {
  if (!enabled_) return;
  std::string text;
  switch (stage) {
    case 1:
      text = "image prepared, tracing...";
      break;
    case 3:
      text = std::to_string(value) + " regions traced, refitting...";
      break;
    case 4:
      text = "finished";
      break;
    default:
      text = "stage " + std::to_string(stage) + ": " + std::to_string(value);
      break;
  }
  // Clear the rest of the line so a shorter text leaves nothing of the longer one behind.
  std::cerr << "\r" << text << "\033[K" << std::flush;
  lineOpen_ = true;
}

}  // namespace quill::cli
