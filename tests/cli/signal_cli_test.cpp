// A termination request (SIGTERM from a job scheduler, SIGHUP from a closed terminal) stops a
// command as Ctrl-C does: the run ends at its next stopping point, no file is left half written
// and the command says it stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "cli/cli_run.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

class SignalCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-signal-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    // Noise the Photo preparation takes seconds over, so a signal lands in the middle.
    raster::Bitmap noise(2000, 2000, core::PixelFormat::Bit24);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < noise.Height(); ++y) {
      uint8_t* row = noise.ScanLine(y);
      for (int32_t x = 0; x < noise.Width() * 3; ++x)
        row[x] = static_cast<uint8_t>(rng());
    }
    std::string error;
    ASSERT_TRUE(raster::EncodeImageFile(dir_ / "noise.bmp", noise, &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs quill, sends the signal once the run is under way, and waits for it.
  CliResult RunAndSignal(const std::vector<std::string>& args, int signal) {
    const fs::path out = dir_ / "stdout";
    const fs::path err = dir_ / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("QUILLWORKS_CONFIG_DIR", (dir_ / "config").c_str(), 1);
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(99);
      std::vector<char*> argv{const_cast<char*>(QUILL_CLI_PATH)};
      for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(QUILL_CLI_PATH, argv.data());
      ::_exit(98);
    }
    // Long enough for the command to be well into its run even on a loaded machine (it takes
    // seconds), short of its end.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    CliResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadWholeFile(out);
    r.err = ReadWholeFile(err);
    return r;
  }

  bool NoPartialFiles(const fs::path& folder) const {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().filename().string().find(".part-") != std::string::npos) return false;
    }
    return true;
  }

  fs::path dir_;
};

TEST_F(SignalCli, TerminationStopsConvertAndBatchLikeCtrlC) {
  const std::string input = (dir_ / "noise.bmp").string();
  for (int signal : {SIGTERM, SIGHUP}) {
    const auto out = dir_ / ("o" + std::to_string(signal) + ".svg");
    const CliResult r =
        RunAndSignal({"convert", input, out.string(), "--type", "photo", "--mode", "accurate"}, signal);
    EXPECT_EQ(r.exitCode, 1) << signal << ": " << r.err;
    EXPECT_NE(r.err.find("quill: stopped"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }

  std::ofstream(dir_ / "list.fl") << input << "\n" << input << "\n";
  const CliResult batch =
      RunAndSignal({"batch", (dir_ / "list.fl").string(), "--out", (dir_ / "out").string(), "--format", "svg",
                    "--type", "photo", "--mode", "accurate"},
                   SIGTERM);
  EXPECT_EQ(batch.exitCode, 1) << batch.err;
  EXPECT_NE(batch.out.find("Stopped."), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("0 Files Converted Successed."), std::string::npos) << batch.out;
  EXPECT_TRUE(NoPartialFiles(dir_));
}

// The raster commands stop the same way: the raster steps and the raster batch end at their next
// row, say so as the vector commands do, and write nothing for what a stop cut short.
TEST_F(SignalCli, TerminationStopsTheRasterCommands) {
  const std::string input = (dir_ / "noise.bmp").string();
  // Three water paintings of the noise take several seconds.
  const auto out = dir_ / "painted.bmp";
  const CliResult r = RunAndSignal(
      {"raster", input, out.string(), "--action", "20", "--action", "20", "--action", "20"}, SIGTERM);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "quill: stopped\n");
  EXPECT_FALSE(fs::exists(out));

  // Six pictures under names of their own; the signal comes while one of them is worked on
  // (which one depends on the machine's speed).
  std::ofstream list(dir_ / "list.fl");
  for (int i = 1; i <= 6; ++i) {
    fs::create_symlink(input, dir_ / ("noise" + std::to_string(i) + ".bmp"));
    list << (dir_ / ("noise" + std::to_string(i) + ".bmp")).string() << "\n";
  }
  list.close();
  const CliResult batch = RunAndSignal({"rbatch", "convert", (dir_ / "list.fl").string(), "--out",
                                        (dir_ / "rout").string(), "--format", "bmp", "--action", "20"},
                                       SIGTERM);
  EXPECT_EQ(batch.exitCode, 1) << batch.err;
  // The files done are listed as successes, the file in progress as stopped, the files after it
  // not at all; then what was written, "Stopped." and the summary. Only the finished files are
  // written.
  int done = 0;
  while (done < 6 &&
         batch.out.find("Success\t" + (dir_ / ("noise" + std::to_string(done + 1) + ".bmp")).string() +
                        "\n") != std::string::npos)
    ++done;
  ASSERT_LT(done, 6) << batch.out;
  const std::string stopped = (dir_ / ("noise" + std::to_string(done + 1) + ".bmp")).string();
  EXPECT_NE(batch.out.find("Stopped\t" + stopped + "\n"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("\nStopped.\n" + std::to_string(done) + " Files Converted Successed.\n\nT: "),
            std::string::npos)
      << batch.out;
  EXPECT_EQ(batch.out.find("noise" + std::to_string(done + 2) + ".bmp"), std::string::npos) << batch.out;
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(fs::exists(dir_ / "rout" / ("noise" + std::to_string(i) + ".bmp")), i <= done) << i;
}

}  // namespace
}  // namespace quill::testing
