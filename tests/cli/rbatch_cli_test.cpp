#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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
    ASSERT_EQ(RunQuill({"list", "make", list_, cat_, cat_}).exitCode, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string cat_, list_;
};

TEST_F(RasterBatchCli, ConvertMergeAndTheirMessages) {
  auto r = RunQuill({"rbatch", "convert", list_, "--out", (dir_ / "out").string(), "--format", "bmp",
                     "--action", "Gray Image"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Success\t" + cat_), std::string::npos);
  EXPECT_NE(r.out.find("2 Files Converted Successed.\n\nT: "), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "out/cat.bmp"));

  r = RunQuill({"rbatch", "merge", list_, "--out", (dir_ / "out").string(), "-x", "2", "-y", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "out/cat_Big.jpg"));

  r = RunQuill({"rbatch", "merge", list_, "--out", (dir_ / "out").string(), "-x", "21", "-y", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Size Must between 1 ~ 20."), std::string::npos);

  r = RunQuill({"rbatch", "convert", list_, "--out", (dir_ / "a" / "b").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Can not create this Output Directory: \n\n\""), std::string::npos) << r.out;

  r = RunQuill({"rbatch", "convert", list_, "--out", dir_.string(), "--format", "png"});
  EXPECT_EQ(r.exitCode, 2);
  r = RunQuill({"rbatch", "convert", list_, "--out", dir_.string(), "--action", "Sparkle"});
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(RasterBatchCli, ConvertingIntoTheInputFolderStopsAtTheClash) {
  fs::copy_file(cat_, dir_ / "cat.jpg");
  const auto jpgList = (dir_ / "j.fl").string();
  ASSERT_EQ(RunQuill({"list", "make", jpgList, cat_, (dir_ / "cat.jpg").string()}).exitCode, 0);
  const auto r = RunQuill({"rbatch", "convert", jpgList, "--out", dir_.string(), "--format", "jpg"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Please select another Output directory."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quill::testing
