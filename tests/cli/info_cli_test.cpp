// quill info: one line per readable file, the reason on stderr for each unreadable one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_run.h"
#include "raster/codecs/codecs.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

class InfoCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs in separate processes from sharing a folder; TearDown removes
    // the folder with everything written into it.
    dir_ = fs::temp_directory_path() / ("quill-info-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Encodes a blank w x h picture of the given pixel format under dir_ and returns its path; a
  // failed encode fails the test with the codec's error text.
  std::string WriteImage(const std::string& name, int32_t w, int32_t h, raster::PixelFormat format) {
    raster::Bitmap b(w, h, format);
    const fs::path file = dir_ / name;
    std::string error;
    EXPECT_TRUE(raster::EncodeImageFile(file, b, &error)) << error;
    return file.string();
  }

  fs::path dir_;
};

TEST_F(InfoCli, DescribesEachFile) {
  const std::string a = WriteImage("a.bmp", 7, 3, raster::PixelFormat::Bit8);
  const std::string b = WriteImage("b.bmp", 2, 5, raster::PixelFormat::Bit24);
  const CliResult r = RunQuill({"info", a, b});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One line per file in argument order: path, format, width x height and bits per pixel.
  EXPECT_EQ(r.out, a + ": BMP, 7 x 3, 8bit\n" + b + ": BMP, 2 x 5, 24bit\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(InfoCli, GoesOnAfterAnUnreadableFileAndFails) {
  const std::string missing = (dir_ / "missing.png").string();
  const std::string junk = (dir_ / "junk.bmp").string();
  // The file opens with the BMP signature but carries no usable header after it, so it reads as
  // unreadable and not as missing.
  std::ofstream(junk, std::ios::binary) << "BM not really";
  const std::string good = WriteImage("good.bmp", 4, 4, raster::PixelFormat::Bit1);
  const CliResult r = RunQuill({"info", missing, junk, good});
  // Exit 1 once any file fails, yet the good file named after both failures is still described on
  // stdout.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, good + ": BMP, 4 x 4, 1bit\n");
  EXPECT_NE(r.err.find("quill: cannot read '" + missing + "': "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("quill: cannot read '" + junk + "': "), std::string::npos) << r.err;
}

// Giving no file at all is a usage error with exit 2, kept apart from exit 1 for unreadable files.
TEST_F(InfoCli, NeedsAFile) {
  EXPECT_EQ(RunQuill({"info"}).exitCode, 2);
}

}  // namespace
}  // namespace quill::testing
