#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

  r = RunQuill({"list", "show", (dir / "absent.fl").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("absent.fl"), std::string::npos);
  EXPECT_EQ(RunQuill({"list"}).exitCode, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quill::testing
