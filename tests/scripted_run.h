#pragma once
// A run control whose stop token answers from a script, for stopping an operation at its n-th
// stopping point and counting the stopping points it passed.
#include "core/run_control.h"

namespace quill::testing {

struct ScriptedRun {
  core::ScriptedStop stop;
  core::RecordingProgress progress;
  core::RunControl control{&stop, &progress};
  operator const core::RunControl&() const { return control; }
};

}  // namespace quill::testing
