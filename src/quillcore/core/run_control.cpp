/*
 * Provides the shared stop token that is never raised, and the text forms of stages, run statuses
 * and system error numbers used in status lines, logs and RunResult reasons.
 */
#include "core/run_control.h"

#include <cstring>

namespace quill::core {

const StopToken& NeverStop() {
  // A function-local static is built once on first use, even when several threads call this at
  // once, so every default RunControl points at the same token.
  static const StopToken never;
  return never;
}

std::string_view Name(Stage stage) {
  switch (stage) {
    case Stage::Prepared:
      return "Prepared";
    case Stage::Tracing:
      return "Tracing";
    case Stage::Traced:
      return "Traced";
    case Stage::Layering:
      return "Layering";
    case Stage::Finished:
      return "Finished";
    case Stage::Raster:
      return "Raster";
    case Stage::BatchFile:
      return "Batch";
    case Stage::Mosaic:
      return "Mosaic";
  }
  // A value outside the named enumerators falls through to an empty name.
  return "";
}

std::string_view Name(RunStatus status) {
  switch (status) {
    case RunStatus::Done:
      return "Done";
    case RunStatus::Stopped:
      return "Stopped";
    case RunStatus::Declined:
      return "Declined";
    case RunStatus::Refused:
      return "Refused";
    case RunStatus::Failed:
      return "Failed";
  }
  return "";
}

std::string SystemErrorText(int errorNumber) {
  char buffer[256];
  // The GNU strerror_r returns the text (maybe in a static buffer), the XSI one fills buffer.
  const auto text = ::strerror_r(errorNumber, buffer, sizeof buffer);
  // The branch is chosen at compile time from strerror_r's return type. A failed XSI call or a
  // null GNU result gives "error " followed by the number, such as "error 22".
  if constexpr (std::is_same_v<decltype(text), const int>) {
    return text == 0 ? std::string(buffer) : "error " + std::to_string(errorNumber);
  } else {
    return text != nullptr ? std::string(text) : "error " + std::to_string(errorNumber);
  }
}

}  // namespace quill::core
