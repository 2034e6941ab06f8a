#pragma once
// Progress reports of long operations: a stage number and a value. The app turns them into a
// status-bar text, the command-line tool into a progress line on a terminal, tests record them.
#include <cstdint>
#include <utility>
#include <vector>

namespace quill::core {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Post(int32_t stage, int32_t value) = 0;
};

// Ignores every report.
class NullProgress : public ProgressSink {
 public:
  void Post(int32_t, int32_t) override {}
};

// Records every report in order.
class RecordingProgress : public ProgressSink {
 public:
  std::vector<std::pair<int32_t, int32_t>> posts;
  void Post(int32_t stage, int32_t value) override { posts.emplace_back(stage, value); }
};

}  // namespace quill::core
