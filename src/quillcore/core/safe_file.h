#pragma once
// The one way the program writes a file, whatever it holds (raster and vector pictures, lists,
// settings, mosaics, batch outputs):
//
// - The bytes go to a temporary file beside the target ("<name>.part-<pid>-<n>"), are flushed to
//   the disk and renamed over the target. On any failure and on a stop the old file stays exactly
//   as it was and the temporary file is removed.
// - The rename is the point of no return: a stop raised before it gives Stopped and keeps the old
//   file; once the new file is in place the write is Done, whatever is raised afterwards.
// - A target that is a symbolic link is written through the link: the file it leads to gets the
//   new content and the link stays a link.
// - A replaced file keeps its permission bits and, where the system allows it, its owner and
//   group; a new file gets the usual mode (0666 less the umask). A file with several hard links
//   is replaced under the written name only: the other names keep the old content, the price of
//   never writing into the old file.
// - An existing file we may not write, or a folder of that name, is refused before anything is
//   written.
// - Temporary files that a killed writer left for the same target (kill -9, power loss) are
//   recognised by their name and removed, once no process of that id is running.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/run_control.h"

namespace quill::core {

RunResult WriteFileSafely(const std::filesystem::path& target, std::string_view bytes,
                          const StopToken& stop = NeverStop());

// What stands at a path where a picture or list to read is expected, in words for a message:
// empty for a regular file (through links), otherwise "file not found", "it is a folder", "it is
// a named pipe (FIFO)", "it is a device" or "it is a socket". Nothing is opened, so a pipe
// without a writer cannot hang the caller.
std::string InputFileProblem(const std::filesystem::path& path);

// The steps of a write, for tests that break one of them on purpose.
enum class WriteStep : uint8_t {
  Create,       // the temporary file is created
  Write,        // its bytes are written
  Flush,        // it is flushed to the disk
  Rename,       // it is renamed over the target
  AfterRename,  // the new file is in place (an error returned here is ignored)
};

// While alive, every write in the process calls hook at each step; a non-zero result makes that
// step fail with that errno value. Not for concurrent use with other hooks.
class ScopedWriteHook {
 public:
  explicit ScopedWriteHook(std::function<int(WriteStep)> hook);
  ~ScopedWriteHook();
  ScopedWriteHook(const ScopedWriteHook&) = delete;
  ScopedWriteHook& operator=(const ScopedWriteHook&) = delete;
};

}  // namespace quill::core
