// The one file writer: the old file survives every failure and stop, links and modes are kept,
// and what stands where a file to read is expected is named.
#include "core/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quill::core {
namespace {

namespace fs = std::filesystem;

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-safe-file-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

// Whichever step breaks (a full disk while creating, writing or flushing, a failed rename), the
// old file is untouched, no temporary file stays and the reason is the system's.
TEST_F(SafeFileTest, ABrokenStepKeepsTheOldFileAndLeavesNothing) {
  const std::pair<WriteStep, int> cases[] = {{WriteStep::Create, ENOSPC},
                                             {WriteStep::Write, ENOSPC},
                                             {WriteStep::Flush, EIO},
                                             {WriteStep::Rename, EXDEV}};
  for (const auto& [step, error] : cases) {
    Put(Path("out.bmp"), "old picture");
    ScopedWriteHook hook([step = step, error = error](WriteStep at) { return at == step ? error : 0; });
    const RunResult result = WriteFileSafely(Path("out.bmp"), "new picture");
    EXPECT_EQ(result.status, RunStatus::Failed) << static_cast<int>(step);
    EXPECT_EQ(result.reason, SystemErrorText(error));
    EXPECT_EQ(Read(Path("out.bmp")), "old picture");
    EXPECT_EQ(EntryCount(), 1u) << "a temporary file stayed";
  }
}

// A stop before the rename keeps the old file and says Stopped; a stop raised once the new file
// is in place changes nothing: the write is done.
TEST_F(SafeFileTest, TheRenameIsThePointOfNoReturn) {
  Put(Path("a.svg"), "old");
  ScriptedStop beforeRename;
  beforeRename.answers = {false, true};  // the first poll at the start, the second before the rename
  EXPECT_EQ(WriteFileSafely(Path("a.svg"), "new", beforeRename).status, RunStatus::Stopped);
  EXPECT_EQ(beforeRename.polls, 2);
  EXPECT_EQ(Read(Path("a.svg")), "old");
  EXPECT_EQ(EntryCount(), 1u);

  StopToken stop;
  ScopedWriteHook hook([&stop](WriteStep at) {
    if (at == WriteStep::AfterRename) stop.RaiseStop();
    return 0;
  });
  EXPECT_TRUE(WriteFileSafely(Path("a.svg"), "new", stop).Ok());
  EXPECT_TRUE(stop.StopRequested());
  EXPECT_EQ(Read(Path("a.svg")), "new");
  EXPECT_EQ(EntryCount(), 1u);
}

// A link is written through to the file it leads to and stays a link: relative and absolute,
// chained, and dangling (the file is then created); a cycle is refused.
TEST_F(SafeFileTest, WritesThroughSymbolicLinks) {
  fs::create_directories(Path("real"));
  Put(Path("real/target.png"), "old");
  fs::create_symlink("real/target.png", Path("relative.png"));
  fs::create_symlink(Path("relative.png"), Path("chained.png"));
  fs::create_symlink("real/new.png", Path("dangling.png"));
  for (const char* link : {"relative.png", "chained.png"}) {
    const std::string text = std::string("through ") + link;
    ASSERT_TRUE(WriteFileSafely(Path(link), text).Ok()) << link;
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
    EXPECT_EQ(Read(Path("real/target.png")), text);
  }
  ASSERT_TRUE(WriteFileSafely(Path("dangling.png"), "created").Ok());
  EXPECT_TRUE(fs::is_symlink(Path("dangling.png")));
  EXPECT_EQ(Read(Path("real/new.png")), "created");

  fs::create_symlink("loop2", Path("loop1"));
  fs::create_symlink("loop1", Path("loop2"));
  const RunResult loop = WriteFileSafely(Path("loop1"), "x");
  EXPECT_EQ(loop.status, RunStatus::Failed);
  EXPECT_EQ(loop.reason, SystemErrorText(ELOOP));
  EXPECT_TRUE(fs::is_symlink(Path("loop1")));
}

// A replaced file keeps its mode; a new file gets 0666 less the umask.
TEST_F(SafeFileTest, KeepsTheModeOfTheReplacedFile) {
  for (const mode_t mode : {0600, 0640, 0755}) {
    Put(Path("kept"), "old");
    ASSERT_EQ(::chmod(Path("kept").c_str(), mode), 0);
    ASSERT_TRUE(WriteFileSafely(Path("kept"), "new").Ok());
    struct stat st {};
    ASSERT_EQ(::stat(Path("kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(Read(Path("kept")), "new");
  }
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(WriteFileSafely(Path("fresh"), "new").Ok());
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(Path("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SafeFileTest, RefusesWhatCannotBeReplaced) {
  fs::create_directories(Path("folder.svg"));
  EXPECT_EQ(WriteFileSafely(Path("folder.svg"), "x").reason, "a folder of that name exists");
  EXPECT_TRUE(fs::is_directory(Path("folder.svg")));
  EXPECT_EQ(WriteFileSafely(Path("missing/out.svg"), "x").reason, SystemErrorText(ENOENT));
  EXPECT_EQ(WriteFileSafely("", "x").status, RunStatus::Failed);
}

// A pipe has no old content to keep: it is written directly, not replaced by a file.
TEST_F(SafeFileTest, APipeIsWrittenNotReplaced) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  const int reader = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(WriteFileSafely(Path("pipe"), "through the pipe").Ok());
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
  ::close(reader);
  EXPECT_STREQ(buffer, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(Path("pipe")));
}

// A name so long that the temporary name would exceed the file system's limit is still written.
TEST_F(SafeFileTest, ALongNameIsWritten) {
  const std::string name = std::string(250, 'n') + ".svg";
  ASSERT_TRUE(WriteFileSafely(Path(name), "long").Ok());
  EXPECT_EQ(Read(Path(name)), "long");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeFileTest, InputFileProblemNamesWhatIsThere) {
  Put(Path("a.png"), "x");
  fs::create_symlink("a.png", Path("link.png"));
  ASSERT_EQ(::mkfifo(Path("pipe.png").c_str(), 0600), 0);
  const std::pair<fs::path, const char*> cases[] = {
      {Path("a.png"), ""},
      {Path("link.png"), ""},
      {Path("none.png"), "file not found"},
      {dir_, "it is a folder"},
      {Path("pipe.png"), "it is a named pipe (FIFO)"},
      {"/dev/null", "it is a device"},
      {"", "file not found"},
  };
  for (const auto& [path, words] : cases)
    EXPECT_EQ(InputFileProblem(path), words) << path;
}

}  // namespace
}  // namespace quill::core
