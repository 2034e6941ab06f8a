#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

TEST(ListCli, MakeWritesExistingFilesAndShowPrintsThem) {
  const fs::path dir = fs::temp_directory_path() / ("quill-list-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir / "a b");
  const std::string one = (dir / "a b" / "één.png").string();
  const std::string two = (dir / "two.jpg").string();
  std::ofstream(one) << "x";
  std::ofstream(two) << "x";
  const std::string list = (dir / "files.fl").string();

  auto r = RunQuill({"list", "make", list, one, (dir / "missing.png").string(), two});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("missing.png"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(list), one + "\r\n" + two + "\r\n");

  fs::remove(two);
  r = RunQuill({"list", "show", list});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, one + "\n");

  // A name with a line break cannot be held by a list, and a folder is no file: both are skipped
  // and say why.
  const std::string broken = (dir / "line\nbreak.png").string();
  std::ofstream(broken) << "x";
  r = RunQuill({"list", "make", list, broken, (dir / "a b").string(), one});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1 files listed in " + list + "\n");
  EXPECT_NE(r.err.find("a file list cannot hold a name with a line break"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a b': it is a folder"), std::string::npos) << r.err;
  EXPECT_EQ(ReadWholeFile(list), one + "\r\n");

  r = RunQuill({"list", "show", (dir / "absent.fl").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("absent.fl"), std::string::npos);
  EXPECT_EQ(RunQuill({"list"}).exitCode, 2);
  fs::remove_all(dir);
}

// Lists name the same files wherever they are read: relative paths are written absolute, a byte
// order mark is not part of the first path, and the entries that name no file are counted.
TEST(ListCli, RelativePathsBecomeAbsoluteAndSkippedEntriesAreCounted) {
  const fs::path dir = fs::temp_directory_path() / ("quill-list-rel-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path one = dir / "one.png";
  std::ofstream(one) << "x";
  const std::string list = (dir / "files.fl").string();
  const std::string relative = fs::relative(one, fs::current_path()).string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  auto r = RunQuill({"list", "make", list, relative});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Joined to the current folder as it is (".." parts kept, see AbsoluteListPath).
  EXPECT_EQ(ReadWholeFile(list), fs::absolute(relative).string() + "\r\n");

  struct Case {
    std::string text;
    std::string out;
    std::string err;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases{
      {bom + one.string() + "\r\n", one.string() + "\n", ""},
      {bom + one.string() + "\r\n\r\n" + (dir / "gone.png").string() + "\n", one.string() + "\n",
       "quill: skipped '" + (dir / "gone.png").string() + "' (entry 2 of '" + list + "'): no such file\n"},
      {"nothing\r\n" + dir.string() + "\r\n", "",
       "quill: skipped 'nothing' (entry 1 of '" + list + "'): no such file\nquill: skipped '" + dir.string() +
           "' (entry 2 of '" + list + "'): it is a folder\n"},
  };
  for (const Case& c : cases) {
    std::ofstream(list, std::ios::binary) << c.text;
    r = RunQuill({"list", "show", list});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quill::testing
