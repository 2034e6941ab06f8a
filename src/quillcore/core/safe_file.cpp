#include "core/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

namespace quill::core {
namespace {

std::function<int(WriteStep)>& Hook() {
  static std::function<int(WriteStep)> hook;
  return hook;
}

int Injected(WriteStep step) {
  const auto& hook = Hook();
  return hook ? hook(step) : 0;
}

// The longest file name most Linux file systems take.
constexpr size_t kMaxNameBytes = 255;
// ".part-" + a process id + "-" + a counter, at their longest.
constexpr size_t kSuffixBytes = 6 + 10 + 1 + 10;

// The part of a temporary file's name before its suffix: the target's name, cut short where the
// whole name would be too long for the file system.
std::string TemporaryPrefix(const std::filesystem::path& target) {
  std::string name = target.filename().string();
  if (name.size() + kSuffixBytes > kMaxNameBytes) name.resize(kMaxNameBytes - kSuffixBytes);
  return name + ".part-";
}

// A name beside the target that no other writer uses at the same time.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() /
         (TemporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Temporary files of writers that were killed before they could clean up: the target's name,
// ".part-", the writer's process id and a counter, removed once no process of that id runs.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = TemporaryPrefix(target);
  std::error_code ec;
  std::filesystem::directory_iterator it(FolderOf(target), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // "<pid>-<counter>", digits only.
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) continue;
    if (rest.find_first_not_of("0123456789-") != std::string::npos ||
        rest.find('-', dash + 1) != std::string::npos)
      continue;
    long pid = 0;
    const auto parsed = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (parsed.ec != std::errc() || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;  // still running, or not ours to judge
    std::error_code removeError;
    std::filesystem::remove(it->path(), removeError);
  }
}

// The file a name finally leads to through symbolic links (the name itself when it is none or
// does not exist). Sets errorNumber to ELOOP for a cycle.
std::filesystem::path FollowLinks(std::filesystem::path path, int& errorNumber) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) {
      errorNumber = ec.value();
      return path;
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  errorNumber = ELOOP;
  return path;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A device or a pipe (/dev/stdout, a FIFO) has no old content to keep: it is written directly.
RunResult WriteStream(const std::filesystem::path& name, std::string_view bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return RunResult::Failed(SystemErrorText(errno));
  int failure = WriteAll(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  return failure == 0 ? RunResult::Done() : RunResult::Failed(SystemErrorText(failure));
}

}  // namespace

std::string InputFileProblem(const std::filesystem::path& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return "file not found";
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe (FIFO)";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  return "it is not a regular file";
}

ScopedWriteHook::ScopedWriteHook(std::function<int(WriteStep)> hook) {
  Hook() = std::move(hook);
}
ScopedWriteHook::~ScopedWriteHook() {
  Hook() = nullptr;
}

RunResult WriteFileSafely(const std::filesystem::path& name, std::string_view bytes, const StopToken& stop) {
  if (name.empty()) return RunResult::Failed("no file name");
  struct stat kind {};
  if (::stat(name.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode) && !S_ISDIR(kind.st_mode)) {
    if (stop.StopRequested()) return RunResult::Stopped();
    return WriteStream(name, bytes);
  }
  int linkError = 0;
  const std::filesystem::path target = FollowLinks(name, linkError);
  if (linkError != 0) return RunResult::Failed(SystemErrorText(linkError));

  // An existing file that we may not write stays as it is, as it would if it were opened for
  // writing; a folder of that name cannot be replaced either.
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing) {
    if (S_ISDIR(old.st_mode)) return RunResult::Failed("a folder of that name exists");
    if (::access(target.c_str(), W_OK) != 0) return RunResult::Failed(SystemErrorText(errno));
  }
  if (stop.StopRequested()) return RunResult::Stopped();

  RemoveStaleTemporaries(target);
  const std::filesystem::path temporary = TemporaryName(target);
  int failure = Injected(WriteStep::Create);
  const int fd = failure != 0 ? -1 : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return RunResult::Failed(SystemErrorText(failure != 0 ? failure : errno));

  if (replacing) {
    // The owner first: a change of owner clears the set-id bits that the mode then restores.
    bool sameOwner = true;
    struct stat fresh {};
    if (::fstat(fd, &fresh) == 0 && (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid))
      sameOwner = ::fchown(fd, old.st_uid, old.st_gid) == 0;
    (void)::fchmod(fd, old.st_mode & (sameOwner ? 07777 : 0777));
  }
  failure = Injected(WriteStep::Write);
  if (failure == 0 && !WriteAll(fd, bytes)) failure = errno;
  if (failure == 0) failure = Injected(WriteStep::Flush);
  if (failure == 0 && ::fdatasync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  const bool stopped = failure == 0 && stop.StopRequested();
  if (failure == 0 && !stopped) failure = Injected(WriteStep::Rename);
  if (failure == 0 && !stopped && std::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0 || stopped) {
    ::unlink(temporary.c_str());
    return stopped ? RunResult::Stopped() : RunResult::Failed(SystemErrorText(failure));
  }
  (void)Injected(WriteStep::AfterRename);
  return RunResult::Done();
}

}  // namespace quill::core
