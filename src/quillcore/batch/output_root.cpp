#include "batch/output_root.h"

#include <filesystem>
#include <system_error>

namespace quill::batch {

namespace fs = std::filesystem;

std::string WithTrailingSeparator(const std::string& folder) {
  // An empty folder stays empty: a lone separator would be the filesystem root.
  if (!folder.empty() && folder.back() != '/') return folder + '/';
  return folder;
}

std::string CannotCreateFolderMessage(const std::string& folder) {
  return "Can not create this Output Directory: \r\r\"" + folder + "\"!";
}

bool PrepareOutputFolder(const std::string& folder, std::string* message) {
  std::error_code ec;
  const fs::path path(folder);
  if (folder.empty()) {
    if (message) *message = CannotCreateFolderMessage(folder);
    return false;
  }
  if (fs::is_directory(path, ec)) return true;
  // One level only: the parent must already be there. Another run may make the same folder at
  // the same moment (shards of one list started together); its folder serves as well as ours.
  fs::create_directory(path, ec);
  if (fs::is_directory(path, ec)) return true;
  if (message) *message = CannotCreateFolderMessage(folder);
  return false;
}

std::string BatchOutputPath(const std::string& folder, const std::string& input, const char* extension) {
  std::filesystem::path name = std::filesystem::path(input).filename();
  name.replace_extension(extension);
  return WithTrailingSeparator(folder) + name.string();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::absolute(a, ec).lexically_normal() ==
         std::filesystem::absolute(b, ec).lexically_normal();
}

}  // namespace quill::batch
