/*
 * Holds the path list of the batch dialogs and its file form. A path enters the list only after
 * ListEntryProblem accepts it, so every entry named an existing regular file without line breaks
 * when it was added; Refresh later drops those whose files have gone. Load reads raw lines through
 * ReadListLines and filters them. Save writes absolute paths with CR LF through
 * WriteFileAtomically.
 */
#include "batch/file_list.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/ini_file.h"
#include "core/safe_file.h"

namespace quill::batch {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // With the error_code overload, a filesystem error such as a permission failure gives false
  // instead of an exception.
  return fs::is_regular_file(fs::path(path), ec);
}

std::string ListEntryProblem(const std::string& path) {
  // The line-break test comes first, so a name with CR or LF gets this reason whatever
  // InputFileProblem would say.
  if (path.find_first_of("\r\n") != std::string::npos)
    return "a file list cannot hold a name with a line break";
  return core::InputFileProblem(path);
}

// Refused paths are dropped silently. Duplicates are kept, so one file can appear twice.
size_t FileList::AddExisting(const std::vector<std::string>& paths) {
  size_t added = 0;
  for (const auto& p : paths) {
    if (ListEntryProblem(p).empty()) {
      entries_.push_back(p);
      ++added;
    }
  }
  return added;
}

bool FileList::Delete(size_t index) {
  if (index >= entries_.size()) return false;
  // Later entries shift down by one, so any index above the one removed now names a different
  // entry.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

size_t FileList::Refresh() {
  const size_t before = entries_.size();
  // remove_if keeps the order of the remaining entries. With 5 entries of which 2 are gone, 2 is
  // returned.
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(), [](const std::string& p) { return !FileExists(p); }),
      entries_.end());
  return before - entries_.size();
}

// The names need not come from the old list; any name that fails ListEntryProblem vanishes.
void FileList::Reorder(const std::vector<std::string>& names) {
  entries_.clear();
  AddExisting(names);
}

bool ReadListLines(const fs::path& file, std::vector<std::string>& lines, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return fail("'" + file.string() + "' is not a readable file");
  const auto size = fs::file_size(file, ec);
  // 64u << 20 is 64 MiB. A size that cannot be read fails the same way.
  if (ec || size > (64u << 20)) return fail("'" + file.string() + "' is too large for a file list");
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot open '" + file.string() + "'");
  std::string line;
  bool first = true;
  // getline splits at LF only, and the CR of a CR LF end is removed below.
  while (std::getline(in, line)) {
    // Editors on some systems start a UTF-8 text with a byte order mark; it belongs to no path.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    // The BOM is stripped before the CR. The length test comes after the CR removal, so a
    // 65536-byte path followed by CR is accepted.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 65536) return fail("'" + file.string() + "' has a line too long for a path");
    // Empty lines are skipped before they are stored, so Skipped::entry counts only non-empty
    // lines.
    if (line.empty()) continue;
    lines.push_back(line);
  }
  // Only bad() counts as a failure here; the eof and fail bits left by the last getline are
  // normal.
  if (in.bad()) return fail("cannot read '" + file.string() + "'");
  return true;
}

bool FileList::Load(const fs::path& file, std::string* error) {
  return Load(file, error, nullptr);
}

bool FileList::Load(const fs::path& file, std::string* error, std::vector<Skipped>* skipped) {
  std::vector<std::string> lines;
  // Lines read before a failure are still filtered and appended, so a false result can come with
  // new entries.
  const bool ok = ReadListLines(file, lines, error);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string problem = ListEntryProblem(lines[i]);
    if (problem.empty()) {
      entries_.push_back(std::move(lines[i]));
    } else if (skipped != nullptr) {
      // i + 1 makes the number 1-based over the non-empty lines.
      skipped->push_back({i + 1, std::move(lines[i]), std::move(problem)});
    }
  }
  return ok;
}

bool FileList::Save(const fs::path& file, std::string* error) const {
  std::string text;
  for (const auto& e : entries_) {
    // Such a name would read back as two entries, or none.
    if (e.find_first_of("\r\n") != std::string::npos) {
      if (error) *error = "a file list cannot hold a name with a line break";
      return false;
    }
    // A relative entry is resolved against the current folder at save time, not at the time it was
    // added.
    text += AbsoluteListPath(e);
    text += "\r\n";
  }
  return core::WriteFileAtomically(file, text, error);
}

std::string AbsoluteListPath(const std::string& path) {
  const fs::path p(path);
  if (path.empty() || p.is_absolute()) return path;
  std::error_code ec;
  // If the current folder cannot be found, the relative path is returned as it is.
  fs::path full = fs::current_path(ec);
  if (ec) return path;
  // Iterating a path yields its parts. "./a/../b.png" from /home/q becomes "/home/q/a/../b.png".
  for (const auto& part : p) {
    if (part != ".") full /= part;
  }
  return full.string();
}

fs::path ListSaveName(const fs::path& chosen, int filterIndex) {
  fs::path name = chosen;
  // filterIndex 1 is the first filter. Any other value removes the extension, so "list.txt"
  // becomes "list".
  if (filterIndex == 1) {
    name.replace_extension(".fl");
  } else {
    name.replace_extension();
  }
  return name;
}

}  // namespace quill::batch
