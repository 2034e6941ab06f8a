/*
 * Tests the batch command by running the real executable through RunQuill against a temporary
 * folder that SetUp fills before every test and TearDown removes. The folder holds copies of one
 * small PNG, two of them named a.png in different folders, a text file named like a picture, and a
 * list file mixing CRLF endings, a blank line, a missing file and a folder. The tests check the
 * order of the tab-separated Success and Fail lines on standard output, the skip messages on
 * standard error, exit codes 1 and 2, and which output files exist.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cli/cli_run.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

class BatchCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart; every test of this process reuses the
    // name, so TearDown must clear it.
    dir_ = fs::temp_directory_path() / ("quill-batch-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "in two");
    const fs::path cat = fs::path(QUILL_SOURCE_DIR) / "tests/data/images/cli/cat_small.png";
    fs::copy_file(cat, dir_ / "a.png");
    // The non-ASCII name with a space must survive into the output name, as in "ü b.svg".
    fs::copy_file(cat, dir_ / "in two" / "ü b.png");
    fs::copy_file(cat, dir_ / "in two" / "a.png");  // same name as the first: written to the same path
    // This entry loads as no picture, so its conversion fails and turns the exit code to 1.
    std::ofstream(dir_ / "not a picture.png") << "hello";
    list_ = (dir_ / "l.fl").string();
    // The CRLF and the blank line after the first entry must not yield an empty entry; the missing
    // file and the folder named in the list are skipped and never reach standard output.
    std::ofstream(list_) << (dir_ / "a.png").string() << "\r\n\r\n"
                         << (dir_ / "in two" / "ü b.png").string() << "\n"
                         << (dir_ / "missing.png").string() << "\n"
                         << (dir_ / "in two").string() << "\n"
                         << (dir_ / "not a picture.png").string() << "\n"
                         << (dir_ / "in two" / "a.png").string() << "\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string list_;
};

// Folders (their pictures, by name) and single pictures go with lists, in the order given; what
// is not a picture of a folder is passed over, what cannot be taken is named.
TEST_F(BatchCli, TakesFoldersAndPicturesBesideLists) {
  std::ofstream(dir_ / "in two" / "readme.txt") << "not a picture";
  fs::create_directories(dir_ / "empty");
  const fs::path out = dir_ / "out";
  // Expected order: the folder's pictures sorted by name ("a.png" before "ü b.png", since 'a'
  // sorts below the byte 0xC3), then the single picture, then the list's entries, whose lines are
  // not checked here.
  const auto r = RunQuill({"batch", (dir_ / "in two").string(), (dir_ / "a.png").string(), list_,
                           (dir_ / "none.png").string(), (dir_ / "empty").string(), "--out", out.string(),
                           "--format", "svg", "--type", "cad"});
  const std::string expected =
      "Success\t" + (dir_ / "in two" / "a.png").string() + "\t" + (out / "a.svg").string() + "\nSuccess\t" +
      (dir_ / "in two" / "ü b.png").string() + "\t" + (out / "ü b.svg").string() + "\nSuccess\t" +
      (dir_ / "a.png").string() + "\t" + (out / "a.svg").string() + "\n";
  // Only a prefix is compared because the list's entries follow these three lines.
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
  EXPECT_NE(r.err.find("quill: skipped '" + (dir_ / "none.png").string() + "': no such file\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("quill: skipped '" + (dir_ / "empty").string() + "': the folder holds no picture\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("readme"), std::string::npos);
}

TEST_F(BatchCli, ConvertsTheListAndReportsEachFileInOrder) {
  // With one job and with two, the report lines must keep list order.
  for (const std::string jobs : {"1", "2"}) {
    const fs::path out = dir_ / ("out" + jobs);
    const auto r =
        RunQuill({"batch", list_, "--out", out.string(), "--format", "svg", "--type", "cad", "--jobs", jobs});
    // The other entries still convert; one failure is enough for exit code 1.
    EXPECT_EQ(r.exitCode, 1) << "one file is not a picture";
    const std::string expected =
        "Success\t" + (dir_ / "a.png").string() + "\t" + (out / "a.svg").string() + "\n" + "Success\t" +
        (dir_ / "in two" / "ü b.png").string() + "\t" + (out / "ü b.svg").string() + "\n" + "Fail\t" +
        (dir_ / "not a picture.png").string() + "\t" + (out / "not a picture.svg").string() + "\n" +
        "Success\t" + (dir_ / "in two" / "a.png").string() + "\t" + (out / "a.svg").string() + "\n" +
        "3 Files Converted Successed.\n";
    EXPECT_EQ(r.out, expected) << r.err;
    // A failed conversion leaves no partial output file behind.
    EXPECT_FALSE(fs::exists(out / "not a picture.svg"));
    EXPECT_TRUE(fs::exists(out / "ü b.svg"));
  }
  // The run with two jobs must write the same bytes as the run with one.
  EXPECT_EQ(ReadWholeFile(dir_ / "out1" / "a.svg"), ReadWholeFile(dir_ / "out2" / "a.svg"));
}

TEST_F(BatchCli, RefusesBadFoldersFormatsAndLists) {
  // The parent folder x does not exist, and the run stops with exit 1 instead of creating both
  // levels.
  auto r = RunQuill({"batch", list_, "--out", (dir_ / "x" / "y").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can not create this Output Directory: \n\n\""), std::string::npos) << r.err;
  // An unknown format is a usage error, exit 2, unlike a failure at run time.
  r = RunQuill({"batch", list_, "--out", dir_.string(), "--format", "pdf"});
  EXPECT_EQ(r.exitCode, 2);
  r = RunQuill({"batch", (dir_ / "none.fl").string(), "--out", dir_.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("none.fl"), std::string::npos);
  // An empty folder would be the filesystem root: a usage error before anything is read.
  r = RunQuill({"batch", list_, "--out", ""});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("the output folder must not be empty"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(fs::exists("/a.ai"));
}

TEST_F(BatchCli, SaysWhichListEntriesWereSkippedAndWhy) {
  // The list names a missing file and a folder besides its pictures; it starts with a byte
  // order mark, which must not hide the first entry.
  std::ofstream(list_, std::ios::binary) << "\xEF\xBB\xBF" << (dir_ / "a.png").string() << "\r\n"
                                         << (dir_ / "missing.png").string() << "\r\n"
                                         << (dir_ / "in two").string() << "\r\n";
  // No entry here fails, so the exit code is 0 even with two skipped entries.
  const auto r = RunQuill({"batch", list_, "--out", (dir_ / "out").string(), "--format", "svg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // rfind at position 0 returning 0 means the output starts with this line.
  EXPECT_EQ(r.out.rfind("Success\t" + (dir_ / "a.png").string() + "\t", 0), 0u) << r.out;
  // Each skipped entry is named with its place in the list and the reason.
  EXPECT_NE(r.err.find("quill: skipped '" + (dir_ / "missing.png").string() + "' (entry 2 of '" + list_ +
                       "'): no such file\n"),
            std::string::npos)
      << r.err;
  // The folder is the third entry; only its place is checked, not the reason text.
  EXPECT_NE(r.err.find("' (entry 3 of '" + list_ + "'): "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quill::testing
