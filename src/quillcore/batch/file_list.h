#pragma once
// File lists: the ".fl" format both batch conversions read and write (one path per line, CR LF
// line ends, no header, no quoting) and the list operations their dialogs offer.
#include <filesystem>
#include <string>
#include <vector>

namespace quill::batch {

class FileList {
 public:
  const std::vector<std::string>& Entries() const { return entries_; }
  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

  // Appends every path whose file exists (a regular file) and that a list can hold (see
  // ListEntryProblem); returns how many were added.
  size_t AddExisting(const std::vector<std::string>& paths);
  // Removes entry index; false when there is no such entry.
  bool Delete(size_t index);
  void Clear() { entries_.clear(); }
  // Drops every entry whose file no longer exists; returns how many were dropped.
  size_t Refresh();
  // Rebuilds the list from names in a new order, keeping only names of existing files.
  void Reorder(const std::vector<std::string>& names);

  // Reads a list file and appends the lines naming existing files (CR LF or LF; a UTF-8 byte
  // order mark at the start is not part of the first path; empty lines and missing files
  // skipped). False with a reason when the file cannot be read; entries read before a failure
  // stay.
  bool Load(const std::filesystem::path& file, std::string* error = nullptr);
  // A non-empty line of a list that is not taken, and why (ListEntryProblem).
  struct Skipped {
    size_t entry = 0;  // 1-based, counting the non-empty lines
    std::string path;
    std::string reason;
  };
  // The same, also telling in skipped which non-empty lines were not taken and why.
  bool Load(const std::filesystem::path& file, std::string* error, std::vector<Skipped>* skipped);
  // Writes every entry as one line ending with CR LF, a relative entry as the absolute path it
  // names from the current folder, so the list means the same files wherever it is read. False
  // with a reason on failure, in which case no partial file is left.
  bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

 private:
  std::vector<std::string> entries_;
};

// Reads the lines of a list file as they stand (line ends and a leading UTF-8 byte order mark
// removed, empty lines skipped), without testing the files. Lines longer than 64 KiB and files
// over 64 MiB count as unreadable.
bool ReadListLines(const std::filesystem::path& file, std::vector<std::string>& lines, std::string* error);

// The save dialog's name rule: with the first filter ("*.fl") the name's extension becomes
// ".fl"; with the second ("*.*") any extension is removed.
std::filesystem::path ListSaveName(const std::filesystem::path& chosen, int filterIndex);

// True when the path names an existing regular file.
bool FileExists(const std::string& path);
// Why a path cannot be an entry of a list, in words for a message, or empty when it can: it must
// name an existing regular file and hold no line break (a list keeps one name per line).
std::string ListEntryProblem(const std::string& path);

// The path as a list file stores it: absolute paths as they are; a relative one joined to the
// current folder, with "." parts dropped (".." parts are kept: behind a link they need not lead
// back where they came from).
std::string AbsoluteListPath(const std::string& path);

}  // namespace quill::batch
