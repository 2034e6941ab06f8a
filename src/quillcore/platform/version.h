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

// The four numbers of a product version held as two 32-bit words, the major and minor number in
// the high and low half of the first, the release and build number in those of the second.
VersionNumbers FromProductVersion(uint32_t ms, uint32_t ls);

// The numbers this program was built with.
VersionNumbers BuildVersion();
// "Version " a "." b "." c " Build " d.
std::string FormatVersionText(const VersionNumbers& v);
// The version text of this build.
std::string GetVersionText();

}  // namespace quill::platform
