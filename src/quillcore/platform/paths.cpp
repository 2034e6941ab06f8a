/*
 * Finds the running executable through the /proc/self/exe link, falling back to the current
 * folder.
 */
#include "platform/paths.h"

#include <system_error>

namespace quill::platform {

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return path;
}

std::filesystem::path ProgramFolder() {
  auto exe = ExecutablePath();
  if (exe.empty()) {
    std::error_code ec;
    // Should this also fail, the error code is dropped and the empty path is returned.
    return std::filesystem::current_path(ec);
  }
  return exe.parent_path();
}

}  // namespace quill::platform
