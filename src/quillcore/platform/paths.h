#pragma once
// Where the running program lives.
#include <filesystem>

namespace quill::platform {

// The full path of the running executable (from /proc/self/exe); empty when unknown.
std::filesystem::path ExecutablePath();
// The folder of the running executable; the current folder when unknown.
std::filesystem::path ProgramFolder();

}  // namespace quill::platform
