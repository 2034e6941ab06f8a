/*
 * Reads, edits and writes INI-style text held in memory as ordered sections of ordered key/value
 * pairs, matching section and key names without regard to ASCII case. Load reads a bounded prefix
 * of a file and passes it to Parse. ReadString and ReadInteger look values up, while Write and
 * WriteInteger replace or append them. Text serializes the whole content, and Save writes that
 * text out through WriteFileAtomically. Parse and Write both reuse an existing section of the same
 * name instead of adding a second one.
 */
#include "core/ini_file.h"

#include "core/safe_file.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace quill::core {
namespace {

std::string_view Trim(std::string_view s) {
  // NUL is stripped as well, so the CR of a CRLF line end and stray zero bytes disappear from
  // names and values.
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
  while (!s.empty() && isBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto la = static_cast<unsigned char>(a[i]);
    auto lb = static_cast<unsigned char>(b[i]);
    if (la >= 'A' && la <= 'Z') la = static_cast<unsigned char>(la - 'A' + 'a');
    if (lb >= 'A' && lb <= 'Z') lb = static_cast<unsigned char>(lb - 'A' + 'a');
    if (la != lb) return false;
  }
  return true;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path, size_t maxBytes) {
  std::error_code ec;
  // A missing path, a directory or a failed status query all give nullopt, never an empty file.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // At most maxBytes are read, and anything past that is ignored. Resizing to gcount drops the
  // unused NUL padding when the file is shorter.
  std::string text(maxBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(maxBytes));
  text.resize(static_cast<size_t>(in.gcount()));
  return Parse(text);
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  Section* current = nullptr;
  size_t pos = 0;
  // Lines are split on LF only. Trim removes the CR, so CRLF and LF files parse alike, and a last
  // line without a newline is still read.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without a closing bracket is skipped. Any text after the first ']' is ignored.
      if (close == std::string_view::npos) continue;
      const std::string_view name = Trim(line.substr(1, close - 1));
      current = nullptr;
      // A repeated header, in any case, continues the section already stored.
      for (auto& s : ini.sections_) {
        if (EqualsIgnoreCase(s.name, name)) current = &s;
      }
      if (current == nullptr) {
        ini.sections_.push_back({std::string(name), {}});
        // current is taken after push_back, because growing the vector may move the sections.
        current = &ini.sections_.back();
      }
      continue;
    }
    const size_t eq = line.find('=');
    // Lines without '=' are dropped, and so are key lines that come before the first header. The
    // split is at the first '=', so "a=b=c" gives the key "a" and the value "b=c".
    if (eq == std::string_view::npos || current == nullptr) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    bool seen = false;
    for (const auto& [k, v] : current->entries)
      seen = seen || EqualsIgnoreCase(k, key);
    // The first occurrence of a key wins; later duplicates in the same section are ignored.
    if (!seen) current->entries.emplace_back(std::string(key), std::string(Trim(line.substr(eq + 1))));
  }
  return ini;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const auto& s : sections_) {
    if (EqualsIgnoreCase(s.name, name)) return &s;
  }
  return nullptr;
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  for (const auto& [k, v] : s->entries) {
    if (EqualsIgnoreCase(k, key)) return v;
  }
  return std::nullopt;
}

// A missing key and a value that is not an integer both give nullopt, so callers cannot tell them
// apart.
std::optional<int32_t> IniFile::ReadInteger(std::string_view section, std::string_view key) const {
  const auto text = ReadString(section, key);
  if (!text) return std::nullopt;
  return ParseIniInteger(*text);
}

std::string_view TrimIniValue(std::string_view text) {
  return Trim(text);
}

std::optional<int32_t> ParseIniInteger(std::string_view text) {
  std::string_view s = Trim(text);
  // Only one leading '+' is removed. Example: " +42 " trims to "+42", then becomes "42", and
  // parses to 42. "12abc" fails because from_chars stops before the end, and "2147483648" fails as
  // out of range for int32.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// An existing key keeps its stored spelling and position, and only its value changes. A new
// section or key is appended at the end, so entries that were read keep their order.
void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  Section* target = nullptr;
  for (auto& s : sections_) {
    if (EqualsIgnoreCase(s.name, section)) target = &s;
  }
  if (target == nullptr) {
    sections_.push_back({std::string(section), {}});
    target = &sections_.back();
  }
  for (auto& [k, v] : target->entries) {
    if (EqualsIgnoreCase(k, key)) {
      v = std::string(value);
      return;
    }
  }
  target->entries.emplace_back(std::string(key), std::string(value));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  // Any int64 fits in 32 bytes in decimal (at most 20 characters with the sign), so to_chars
  // cannot run out of room and its error code can be ignored.
  char buffer[32];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  Write(section, key, std::string_view(buffer, static_cast<size_t>(ptr - buffer)));
}

// A blank line separates sections, and every line ends with CRLF. An empty file gives an empty
// string, and a section without keys writes only its header.
std::string IniFile::Text() const {
  std::string out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += '[';
    out += sections_[i].name;
    out += "]\r\n";
    for (const auto& [k, v] : sections_[i].entries) {
      out += k;
      out += '=';
      out += v;
      out += "\r\n";
    }
  }
  return out;
}

namespace {
// "<before>'<path>'<what>", built by appending: g++ 12 at -O3 warns falsely about literal + string&&.
std::string Quoted(std::string_view before, const std::filesystem::path& path, std::string_view what) {
  std::string text(before);
  text.append("'");
  text.append(path.string());
  text.append("'");
  text.append(what);
  return text;
}
}  // namespace

// On failure, error, when it is given, receives "cannot write '<path>': " followed by the reason
// that WriteFileSafely reported.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text, std::string* error) {
  const RunResult written = WriteFileSafely(path, text);
  if (written.Ok()) return true;
  if (error) *error = Quoted("cannot write ", path, ": ").append(written.reason);
  return false;
}

bool IniFile::Save(const std::filesystem::path& path, std::string* error) const {
  return WriteFileAtomically(path, Text(), error);
}

}  // namespace quill::core
