#pragma once
// The program's version text, "Version a.b.c Build d".
#include <cstdint>
#include <string>

namespace quill::platform {

struct VersionNumbers {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t release = 0;
  uint32_t build = 0;
};

// The numbers this program was built with.
VersionNumbers BuildVersion();
// "Version " a "." b "." c " Build " d.
std::string FormatVersionText(const VersionNumbers& v);
// The version text of this build.
std::string GetVersionText();

}  // namespace quill::platform
