#pragma once
// The result manifest of a batch run: one JSON object per line and per entry, appended as each
// entry ends, so that the manifests of many runs (shards of one list, a run and its resumption)
// can be concatenated and read as one report.
//
// A line: {"input":"...","output":"...","status":"Done","reason":"","counts":{"layers":2,
// "pixels":1043,"polygons":17},"seconds":0.412,"bytes":20911,"shard":"2/4"}. status is Done,
// Failed, Stopped or Skipped; counts is null where nothing was vectorized; bytes is the size of
// the output left in place (0 when there is none). Names are written byte for byte: valid UTF-8
// as it is, the JSON escapes for quotes, backslashes and control characters, and each byte that
// is not part of valid UTF-8 as \udcXX (XX its value, the "surrogate escape" other tools also
// read), so that any file name comes back exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model.h"

namespace quill::batch {

struct ManifestRecord {
  std::string input;
  std::string output;
  std::string status;  // "Done", "Failed", "Stopped" or "Skipped"
  std::string reason;
  std::optional<core::PolyGroupStats> counts;
  double seconds = 0;
  uint64_t bytes = 0;
  std::string shard;  // "K/N"
};

// The text as a JSON string, quotes included (see above).
std::string JsonString(const std::string& bytes);
// One line of a manifest, ending with CR LF as every text file we write (JSON readers take the
// CR as the white space it is).
std::string FormatManifestLine(const ManifestRecord& record);
// Reads a line made by FormatManifestLine, with or without its line end (or by anything writing
// the same fields; unknown fields are ignored). False with the reason when it is not such a line.
bool ParseManifestLine(const std::string& line, ManifestRecord& record, std::string* error);

// Appends lines to a manifest file. The file is opened for appending, and each line goes out in
// one write call, so runs appending to the same file on one machine never mix their lines. On a
// network filesystem appends of several machines are not atomic: there each run writes its own
// manifest, and the report reads them all. Used by one thread.
class ManifestWriter {
 public:
  ManifestWriter() = default;
  ~ManifestWriter();
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;

  // Opens (creates) the file; false with the system's reason.
  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends one record. After the first failure every later call fails too, and Error() says
  // why; the run goes on, its caller reports the loss.
  bool Append(const ManifestRecord& record);
  // Flushes to the disk and closes; false when anything written was lost.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string error_;
};

// What several manifests say together. An entry is one (input, output) pair; when it appears in
// several lines (a run and its resumption) its last line counts, except that a Skipped line does
// not replace a Done one: the resumed run found that result in place.
struct ManifestSummary {
  size_t files = 0;
  size_t lines = 0;
  std::vector<ManifestRecord> entries;  // in the order of their first line
  size_t done = 0, failed = 0, stopped = 0, skipped = 0;
  double seconds = 0;  // of the entries' last lines
  uint64_t bytes = 0;
  std::vector<std::string> problems;  // unreadable files and lines, "FILE:LINE: why"
};

// Reads the manifests in order. An unreadable file or line is noted in problems and the rest is
// still read. Lines longer than 1 MiB count as unreadable.
ManifestSummary SummarizeManifests(const std::vector<std::string>& files);

// The report of "quill batch-report": totals, then each entry that failed or was stopped with its
// reason.
std::string FormatManifestSummary(const ManifestSummary& summary);

}  // namespace quill::batch
