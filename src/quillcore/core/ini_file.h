#pragma once
// A small reader and writer for ini files: "[Section]" lines and "key=value" lines. Section and
// key names compare without ASCII case, as the platform's profile functions do; the first
// occurrence of a key wins. Lines that are neither (comments, junk, binary data) are ignored.
// Files are written with CR LF line ends.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::core {

class IniFile {
 public:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };

  // Reads a file. Returns nullopt when the path is not a readable regular file. Files larger
  // than maxBytes are read up to that size.
  static std::optional<IniFile> Load(const std::filesystem::path& path, size_t maxBytes = 4u << 20);
  static IniFile Parse(std::string_view text);

  std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
  // A decimal integer (optional sign, surrounding blanks allowed) that fits in 32 bits; anything
  // else counts as absent.
  std::optional<int32_t> ReadInteger(std::string_view section, std::string_view key) const;

  // Sets a value, adding the section and key at the end when they are new.
  void Write(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);

  const std::vector<Section>& Sections() const { return sections_; }
  // The text of the file: sections in order, a blank line between sections, CR LF line ends.
  std::string Text() const;
  // Writes the file through a temporary file in the same folder and a rename, so that a failed
  // write never leaves a half-written file behind. Returns false with a reason on failure.
  bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

 private:
  const Section* FindSection(std::string_view name) const;
  std::vector<Section> sections_;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// The text without leading and trailing blanks, as values are stored.
std::string_view TrimIniValue(std::string_view text);
// A value as ReadInteger reads it: a decimal integer (optional sign, surrounding blanks allowed)
// that fits in 32 bits; nullopt otherwise.
std::optional<int32_t> ParseIniInteger(std::string_view text);

// Writes text to a file through a temporary file and a rename. False with a reason on failure.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text, std::string* error);

}  // namespace quill::core
