/*
 * Runs quill rbatch with its convert, merge and thumbs modes on file lists built with quill list
 * make, and checks the files written and the messages. SetUp copies a small PNG from the source
 * tree and makes a list naming it twice, so every test starts with two entries that name the same
 * file. Per-file results and some failures go to stdout, while usage errors go to stderr with exit
 * 2 and failed runs exit 1.
 */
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

class RasterBatchCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-rbatch-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    cat_ = (dir_ / "cat.png").string();
    fs::copy_file(fs::path(QUILL_SOURCE_DIR) / "tests/data/images/cli/cat_small.png", cat_);
    list_ = (dir_ / "l.fl").string();
    // Listing the same file twice gives two entries, which merge and thumbs need.
    ASSERT_EQ(RunQuill({"list", "make", list_, cat_, cat_}).exitCode, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string cat_, list_;
};

TEST_F(RasterBatchCli, ConvertMergeAndTheirMessages) {
  auto r = RunQuill({"rbatch", "convert", list_, "--out", (dir_ / "out").string(), "--format", "bmp",
                     "--action", "Gray Image"});
  // Both entries of list_ write the same name, out/cat.bmp, and each is reported as a success.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Success\t" + cat_), std::string::npos);
  EXPECT_NE(r.out.find("2 Files Converted Successed.\n\nT: "), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "out/cat.bmp"));

  r = RunQuill({"rbatch", "merge", list_, "--out", (dir_ / "out").string(), "-x", "2", "-y", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "out/cat_Big.jpg"));

  // -x must lie in 1..20; 21 is refused on stdout with exit 1, not treated as a usage error.
  r = RunQuill({"rbatch", "merge", list_, "--out", (dir_ / "out").string(), "-x", "21", "-y", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Size Must between 1 ~ 20."), std::string::npos);

  // The missing folder a/b is not created, and the run fails with exit 1.
  r = RunQuill({"rbatch", "convert", list_, "--out", (dir_ / "a" / "b").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Can not create this Output Directory: \n\n\""), std::string::npos) << r.out;

  // png as --format and an unknown action are usage errors, exit 2.
  r = RunQuill({"rbatch", "convert", list_, "--out", dir_.string(), "--format", "png"});
  EXPECT_EQ(r.exitCode, 2);
  r = RunQuill({"rbatch", "convert", list_, "--out", dir_.string(), "--action", "Sparkle"});
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(RasterBatchCli, FailuresSayWhyAndAnEmptyOutputFolderIsRefused) {
  // A file that fails names its reason after the input.
  const std::string junk = (dir_ / "junk.png").string();
  std::ofstream(junk) << "not a picture";
  std::ofstream(dir_ / "j.fl") << cat_ << "\r\n" << junk << "\r\n";
  auto r = RunQuill({"rbatch", "convert", (dir_ / "j.fl").string(), "--out", (dir_ / "out").string(),
                     "--action", "DeNoise"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Success\t" + cat_ + "\n"), std::string::npos) << r.out;
  // The failing line holds the full input path and then a reason that starts with the file's name;
  // one failed entry makes the whole run exit 1.
  EXPECT_NE(r.out.find("Fail\t" + junk + "\tjunk.png: "), std::string::npos) << r.out;

  // A mosaic of one file cannot be made: no "Success", the reason on stderr.
  const std::string one = (dir_ / "one.fl").string();
  ASSERT_EQ(RunQuill({"list", "make", one, cat_}).exitCode, 0);
  r = RunQuill({"rbatch", "thumbs", one, "--target", cat_, "--out", (dir_ / "out").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find("Success"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "quill: a mosaic needs at least two tiles, the list names only 1 file\n");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"rbatch", "convert", list_, "--out", ""},
        std::vector<std::string>{"rbatch", "merge", list_, "--out", "", "-x", "1", "-y", "1"},
        std::vector<std::string>{"rbatch", "thumbs", list_, "--target", cat_, "--out", ""}}) {
    r = RunQuill(args);
    EXPECT_EQ(r.exitCode, 2) << args[1];
    // rfind at position 0 checks that the message opens stderr; nothing is written to stdout.
    EXPECT_EQ(
        r.err.rfind("quill: --out: the output folder must not be empty (use . for the current folder)\n", 0),
        0u)
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  r = RunQuill({"rbatch", "convert", list_, "--out="});  // no value at all
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("quill: --out: ", 0), 0u) << r.err;
  // An empty --out must not lead to output in the root folder.
  EXPECT_FALSE(fs::exists("/cat.jpg"));
}

TEST_F(RasterBatchCli, ConvertingIntoTheInputFolderStopsAtTheClash) {
  fs::copy_file(cat_, dir_ / "cat.jpg");
  const auto jpgList = (dir_ / "j.fl").string();
  ASSERT_EQ(RunQuill({"list", "make", jpgList, cat_, (dir_ / "cat.jpg").string()}).exitCode, 0);
  // The output folder is the input folder and cat.png converts to cat.jpg, which is also an input
  // of the same list, so the run stops with exit 1 and asks for another folder.
  const auto r = RunQuill({"rbatch", "convert", jpgList, "--out", dir_.string(), "--format", "jpg"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Please select another Output directory."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quill::testing
