// A picture whose run would need more memory than allowed is refused by every command that
// decodes pictures, from its header and before anything is decoded, with the estimate and the
// limit named; `info` reads headers only and describes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// Appends the low `bytes` bytes of value, least significant first; for example 1080 with 4 bytes
// appends 0x38, 0x04, 0, 0.
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

class MemoryLimitCli : public ::testing::Test {
 protected:
  // remove_all first clears a folder left by an earlier run with the same process id, so the
  // config folder starts empty.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-memory-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    // Each Run passes this variable, so the runs read settings from the test's own empty config
    // folder.
    env_ = "QUILLWORKS_CONFIG_DIR=" + (dir_ / "config").string();
    // 1,080 bytes: the headers of a 32768 x 16384 RLE8 bitmap, its palette and an end code.
    std::string bmp = "BM";
    PutLe(bmp, 1080, 4);
    PutLe(bmp, 0, 4);
    // 1078 is where the pixel data starts: 14 bytes of file header, 40 of info header and 256
    // four-byte palette entries.
    PutLe(bmp, 1078, 4);
    PutLe(bmp, 40, 4);
    PutLe(bmp, 32768, 4);
    PutLe(bmp, 16384, 4);
    // One plane, 8 bits per pixel, then compression 1, which BMP uses for RLE8.
    PutLe(bmp, 1, 2);
    PutLe(bmp, 8, 2);
    PutLe(bmp, 1, 4);
    // Image size, both resolutions and both colour counts are zero.
    for (int i = 0; i < 5; ++i)
      PutLe(bmp, 0, 4);
    // Palette entry i repeats i in blue, green and red, giving a grey ramp.
    for (uint32_t i = 0; i < 256; ++i)
      PutLe(bmp, i * 0x010101, 4);
    // The RLE8 end-of-bitmap code; it is the only pixel data, so the file stays small while its
    // header claims 32768 x 16384.
    bmp += std::string("\0\1", 2);
    ASSERT_EQ(bmp.size(), 1080u);
    huge_ = (dir_ / "huge.bmp").string();
    std::ofstream(huge_, std::ios::binary) << bmp;

    // The left 20 pixels of each row get bytes of 20 and the rest 230, because 60 bytes cover 20
    // pixels at three bytes each.
    raster::Bitmap small(40, 30, raster::PixelFormat::Bit24);
    for (int32_t y = 0; y < small.Height(); ++y) {
      for (int32_t x = 0; x < 3 * small.Width(); ++x)
        small.ScanLine(y)[x] = static_cast<uint8_t>(x < 60 ? 20 : 230);
    }
    small_ = (dir_ / "small.bmp").string();
    ASSERT_TRUE(raster::EncodeImageFile(small_, small, nullptr));
    // One-line lists for the batch commands, which take a list in place of a single picture.
    std::ofstream(dir_ / "huge.fl") << huge_ << "\n";
    std::ofstream(dir_ / "small.fl") << small_ << "\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  CliResult Run(const std::vector<std::string>& args) { return RunQuill(args, env_); }

  fs::path dir_;
  std::string env_, huge_, small_;
};

TEST_F(MemoryLimitCli, EveryDecodingCommandRefusesAPictureOverTheLimit) {
  struct Case {
    std::vector<std::string> args;  // IN stands for the picture, OUT for the output
    std::string out;
    std::string limit;      // the limit as the message names it
    bool toStdout = false;  // rbatch reports the file's failure on its own line
  };
  // The limit is named in MB whatever unit it is given in: 1G, 1024M, 1048576k and 1073741824
  // bytes all read as 1024 MB.
  const std::vector<Case> cases{
      {{"convert", "IN", "OUT", "--max-memory", "1G"}, "o.svg", "1024 MB"},
      {{"convert", "IN", "OUT", "--set", "MaxMemoryMB=300"}, "o.svg", "300 MB"},
      {{"convert", "IN", "OUT", "--max-memory", "1073741824"}, "o.dxf", "1024 MB"},
      {{"trace", "IN", "--max-memory", "1024M"}, "", "1024 MB"},
      {{"render", "IN", "OUT", "--max-memory", "1048576k"}, "o.png", "1024 MB"},
      {{"raster", "IN", "OUT", "--max-memory", "1G"}, "o.bmp", "1024 MB"},
      {{"thumb", "IN", "OUT", "10", "10", "--max-memory", "1G"}, "o.bmp", "1024 MB"},
      {{"rbatch", "convert", "LIST", "--out", "DIR", "--format", "bmp", "--max-memory", "1G"},
       "rb/huge.bmp",
       "1024 MB",
       true},
      {{"batch", "LIST", "--out", "DIR", "--format", "svg", "--max-memory", "1G"}, "b/huge.svg", "1024 MB"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const auto& a : c.args) {
      if (a == "IN") {
        args.push_back(huge_);
      } else if (a == "OUT") {
        args.push_back(Path(c.out));
      } else if (a == "LIST") {
        args.push_back(Path("huge.fl"));
      } else if (a == "DIR") {
        // DIR becomes the folder part of the case's output, so "rb/huge.bmp" passes Path("rb") as
        // the --out folder.
        args.push_back(Path(fs::path(c.out).parent_path().string()));
      } else {
        args.push_back(a);
      }
    }
    const CliResult r = Run(args);
    // For rbatch the refusal is looked for on stdout, for every other command on stderr.
    const std::string& text = c.toStdout ? r.out : r.err;
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << ": " << r.err;
    EXPECT_NE(text.find("the picture is 32768 x 16384: working on it needs about "), std::string::npos)
        << c.args[0] << ": " << text;
    EXPECT_NE(text.find(" MB, more than the memory limit of " + c.limit), std::string::npos)
        << c.args[0] << ": " << text;
    // The refusal must come before any output is written, so the file named by the case must not
    // exist afterwards.
    if (!c.out.empty()) {
      EXPECT_FALSE(fs::exists(Path(c.out))) << c.args[0];
    }
  }
}

TEST_F(MemoryLimitCli, TheLimitIsTheWholeRunsAndSizesAreChecked) {
  // 40 x 30 pixels take a few kilobytes to decode and more to trace.
  CliResult r = Run({"convert", small_, Path("a.svg"), "--max-memory", "4K"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the picture is 40 x 30: working on it needs about"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("more than the memory limit of 4 KB"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("a.svg")));
  r = Run({"convert", small_, Path("a.svg"), "--max-memory", "64M"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(Path("a.svg")));
  // No --max-memory here, so the limit that applies when none is given lets a small thumbnail
  // through.
  r = Run({"thumb", small_, Path("t.bmp"), "8", "6"});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  // Zero, a unit with no number, an unknown suffix, a sign, a fraction and a number too large to
  // hold are each a usage error, exit 2, with the option named.
  for (const std::string bad : {"0", "12X", "M", "-5", "1.5G", "99999999999999999999"}) {
    r = Run({"raster", small_, Path("r.bmp"), "--max-memory", bad});
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_NE(r.err.find("--max-memory"), std::string::npos) << bad << ": " << r.err;
  }
}

TEST_F(MemoryLimitCli, InfoReadsTheHeaderOnly) {
  // info reads only headers, so the header size of huge_ is described without any memory check.
  const CliResult r = Run({"info", huge_, small_});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, huge_ + ": BMP, 32768 x 16384, 8bit\n" + small_ + ": BMP, 40 x 30, 24bit\n");
}

}  // namespace
}  // namespace quill::testing
