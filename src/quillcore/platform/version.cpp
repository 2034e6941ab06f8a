/*
 * Produces the version numbers compiled into the program, unpacks them from two packed words, and
 * formats them as display text.
 */
#include "platform/version.h"

#include "core/build_version.h"

namespace quill::platform {

VersionNumbers BuildVersion() {
  return {QUILL_VERSION_MAJOR, QUILL_VERSION_MINOR, QUILL_VERSION_PATCH, QUILL_VERSION_BUILD};
}

VersionNumbers FromProductVersion(uint32_t ms, uint32_t ls) {
  // Each word splits into its high and low 16 bits, so ms 196610 gives major 3 and minor 2.
  return {ms / 65536, ms % 65536, ls / 65536, ls % 65536};
}

std::string FormatVersionText(const VersionNumbers& v) {
  return "Version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
         std::to_string(v.release) + " Build " + std::to_string(v.build);
}

std::string GetVersionText() {
  return FormatVersionText(BuildVersion());
}

}  // namespace quill::platform
