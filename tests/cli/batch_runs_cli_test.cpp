// A list spread over several runs: shards that together convert every entry once, wherever
// and whenever they run; a run repeated with --resume that finishes only what is missing; and
// the manifests those runs leave, summed up by batch-report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "batch/batch_manifest.h"
#include "cli/cli_run.h"
#include "raster/bitmap.h"
#include "raster/codecs/codecs.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// Every file under a folder by its relative name, with its bytes.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path());
  }
  return files;
}

int64_t ModifiedNanoseconds(const fs::path& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return -1;
  return static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
}

size_t CountLines(const std::string& text, const std::string& start) {
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, start.size(), start) == 0) ++count;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

class BatchRunsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-batch-runs-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in" / "sub");
    fs::create_directories(dir_ / "config");
    env_ = "QUILLWORKS_CONFIG_DIR=" + ShellQuote((dir_ / "config").string());
    // Pictures that differ from each other, so a file put under the wrong name shows.
    for (int i = 0; i < 8; ++i)
      inputs_.push_back(MakePicture(dir_ / "in" / ("p" + std::to_string(i) + ".png"), i));
    // The same name as p3, later in the list: its file is the one a single run leaves.
    const std::string sub = MakePicture(dir_ / "in" / "sub" / "p3.png", 20);
    std::ofstream(dir_ / "in" / "junk.png") << "not a picture";
    list_ = (dir_ / "l.fl").string();
    std::ofstream list(list_);
    for (const auto& in : inputs_)
      list << in << "\r\n";
    list << (dir_ / "in" / "missing.png").string() << "\r\n"
         << sub << "\r\n"
         << (dir_ / "in" / "junk.png").string() << "\r\n";
    inputs_.push_back(sub);
    inputs_.push_back((dir_ / "in" / "junk.png").string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string MakePicture(const fs::path& path, int seed) {
    raster::Bitmap picture(48 + seed, 40, core::PixelFormat::Bit24);
    for (int32_t y = 0; y < picture.Height(); ++y) {
      uint8_t* row = picture.ScanLine(y);
      for (int32_t x = 0; x < picture.Width(); ++x) {
        const bool inside = x > 4 + seed && x < 30 + seed / 2 && y > 6 && y < 20 + seed;
        row[3 * x] = inside ? static_cast<uint8_t>(40 * seed) : 250;
        row[3 * x + 1] = inside ? 30 : 250;
        row[3 * x + 2] = inside ? static_cast<uint8_t>(200 - 10 * seed) : 250;
      }
    }
    std::string error;
    EXPECT_TRUE(raster::EncodeImageFile(path, picture, &error)) << error;
    return path.string();
  }

  CliResult Batch(const fs::path& out, std::vector<std::string> extra) {
    std::vector<std::string> args{"batch", list_, "--out", out.string(), "--format", "svg", "--type", "cad"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunQuill(args, env_);
  }

  fs::path dir_;
  std::string env_;
  std::string list_;
  std::vector<std::string> inputs_;  // in list order, the missing entry left out
};

TEST_F(BatchRunsCli, FourShardsMakeExactlyTheFilesOfOneRun) {
  const auto ref = Batch(dir_ / "ref", {"--jobs", "1"});
  ASSERT_EQ(ref.exitCode, 1) << "junk.png fails: " << ref.err;
  const auto expected = FolderContents(dir_ / "ref");
  ASSERT_EQ(expected.size(), 8u);

  // One after another, each with a manifest of its own.
  for (int k = 1; k <= 4; ++k) {
    const auto r = Batch(dir_ / "seq", {"--shard", std::to_string(k) + "/4", "--manifest",
                                        (dir_ / ("seq-" + std::to_string(k) + ".jsonl")).string()});
    // The list's 10 entries (missing.png dropped) go 1, 5, 9 / 2, 6, 10 / 3, 7 / 4, 8: junk.png,
    // the 10th, fails in shard 2; p3, the 4th, is skipped in shard 4 for sub/p3.png.
    EXPECT_EQ(r.exitCode, k == 2 ? 1 : 0) << k << ": " << r.err;
    EXPECT_EQ(CountLines(r.out, "Success\t") + CountLines(r.out, "Fail\t") + CountLines(r.out, "Skipped\t"),
              k <= 2 ? 3u : 2u)
        << r.out;
    EXPECT_NE(r.out.find(k == 4 ? "1 Files Skipped.\n" : "0 Files Skipped.\n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(FolderContents(dir_ / "seq"), expected);

  // All at once into one folder, the shard taken from the environment (counted from 0), every
  // run appending to one shared manifest.
  std::string loop = "for k in 0 1 2 3; do SHARD=$k " + env_ + " " + ShellQuote(QUILL_CLI_PATH) + " batch " +
                     ShellQuote(list_) + " --out " + ShellQuote((dir_ / "par").string()) +
                     " --format svg --type cad --shard env:SHARD/4 --manifest " +
                     ShellQuote((dir_ / "par.jsonl").string()) + " >" + ShellQuote((dir_ / "par-").string()) +
                     "$k.txt 2>&1 & done; wait";
  ASSERT_EQ(std::system(loop.c_str()), 0);
  EXPECT_EQ(FolderContents(dir_ / "par"), expected);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(ReadWholeFile(dir_ / ("par-" + std::to_string(k) + ".txt")).find("Can not create"),
              std::string::npos);

  // Every entry is in the manifests exactly once, whether each run wrote its own or all shared one.
  for (const std::vector<std::string>& manifests :
       {std::vector<std::string>{(dir_ / "seq-1.jsonl").string(), (dir_ / "seq-2.jsonl").string(),
                                 (dir_ / "seq-3.jsonl").string(), (dir_ / "seq-4.jsonl").string()},
        std::vector<std::string>{(dir_ / "par.jsonl").string()}}) {
    const auto summary = batch::SummarizeManifests(manifests);
    EXPECT_TRUE(summary.problems.empty());
    EXPECT_EQ(summary.lines, inputs_.size());
    ASSERT_EQ(summary.entries.size(), inputs_.size());
    std::map<std::string, std::string> status;
    for (const auto& e : summary.entries) {
      status[e.input] = e.status;
      // What was vectorized is counted; nothing is for the others.
      EXPECT_EQ(e.counts.has_value(), e.status == "Done") << e.input;
      if (e.counts) {
        EXPECT_GT(e.counts->Polygons, 0) << e.input;
      }
    }
    for (size_t i = 0; i < inputs_.size(); ++i) {
      const std::string want = i == 3 ? "Skipped" : (i == inputs_.size() - 1 ? "Failed" : "Done");
      EXPECT_EQ(status[inputs_[i]], want) << inputs_[i];
    }
    uint64_t bytes = 0;
    for (const auto& [name, text] : expected)
      bytes += text.size();
    EXPECT_EQ(summary.bytes, bytes);
  }

  const auto report =
      RunQuill({"batch-report", (dir_ / "seq-1.jsonl").string(), (dir_ / "seq-2.jsonl").string(),
                (dir_ / "seq-3.jsonl").string(), (dir_ / "seq-4.jsonl").string()});
  EXPECT_EQ(report.exitCode, 1) << "an entry failed";
  EXPECT_EQ(report.out.rfind(
                "Manifests: 4, lines: 10, entries: 10\nDone: 8\nFailed: 1\nStopped: 0\nSkipped: 1\n", 0),
            0u)
      << report.out;
  EXPECT_NE(report.out.find("\nFailed\t" + inputs_.back() + "\t"), std::string::npos) << report.out;
  EXPECT_TRUE(report.err.empty()) << report.err;
}

TEST_F(BatchRunsCli, BadShardsAreUsageErrors) {
  struct Case {
    const char* shard;
    const char* says;
  };
  for (const auto& c :
       {Case{"0/4", "'0/4': K must be 1..4"}, Case{"5/4", "'5/4': K must be 1..4"},
        Case{"1/0", "'1/0': the number of shards N must be at least 1"},
        Case{"env:QUILL_NO_SUCH_VARIABLE/4", "the environment variable QUILL_NO_SUCH_VARIABLE is not set"},
        Case{"env:QUILL_SHARD_WORD/4", "QUILL_SHARD_WORD='two' is not a shard number (0..3)"},
        Case{"2", "expected K/N"}}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"batch", list_, "--out", (dir_ / "out").string(), "--shard", c.shard},
          std::vector<std::string>{"rbatch", "convert", list_, "--out", (dir_ / "out").string(), "--shard",
                                   c.shard}}) {
      const auto r = RunQuill(args, env_ + " QUILL_SHARD_WORD=two");
      EXPECT_EQ(r.exitCode, 2) << args[0] << " " << c.shard;
      EXPECT_EQ(r.err.rfind(std::string("quill: --shard: "), 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
  }
  // A shard that holds no entry of a short list is not a failure.
  const auto r = Batch(dir_ / "out", {"--shard", "12/12"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0 Files Converted Successed.\n0 Files Skipped.\n");
}

// A run stopped or killed half-way (a scheduler's time limit, a lost node) and run again with
// --resume converts what is missing and leaves the finished files alone; the manifest of all
// the runs reports each entry once.
TEST_F(BatchRunsCli, AnInterruptedRunResumedFinishesOnlyWhatIsMissing) {
  // Noise that takes seconds to vectorize, third in the run, so the kill lands while it runs.
  raster::Bitmap noise(1600, 1600, core::PixelFormat::Bit24);
  std::mt19937 rng(7);
  for (int32_t y = 0; y < noise.Height(); ++y) {
    uint8_t* row = noise.ScanLine(y);
    for (int32_t x = 0; x < noise.Width() * 3; ++x)
      row[x] = static_cast<uint8_t>(rng());
  }
  std::string error;
  const std::string noisy = (dir_ / "in" / "noise.bmp").string();
  ASSERT_TRUE(raster::EncodeImageFile(noisy, noise, &error)) << error;
  std::ofstream(list_) << inputs_[0] << "\n" << inputs_[1] << "\n" << noisy << "\n" << inputs_[2] << "\n";
  const fs::path out = dir_ / "out";
  const fs::path manifest = out / "m.jsonl";  // in the output folder, which the run makes
  const std::vector<std::string> args{"batch",    list_,        "--out",          out.string(), "--format",
                                      "svg",      "--type",     "photo",          "--mode",     "accurate",
                                      "--resume", "--manifest", manifest.string()};

  // Runs the command and sends it the signal once the manifest has that many lines; the wait
  // status.
  const auto signalWhen = [&](size_t lines, int signal) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("QUILLWORKS_CONFIG_DIR", (dir_ / "config").c_str(), 1);
      if (!std::freopen((dir_ / "run.txt").c_str(), "w", stdout)) ::_exit(99);
      std::vector<char*> argv{const_cast<char*>(QUILL_CLI_PATH)};
      for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(QUILL_CLI_PATH, argv.data());
      ::_exit(98);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountLines(ReadWholeFile(manifest), "{") < lines && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  };

  // A scheduler's termination request once the two small pictures are recorded, while the noise
  // is vectorized: the run stops, and the manifest accounts for the entries it did not finish.
  int status = signalWhen(2, SIGTERM);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << ReadWholeFile(dir_ / "run.txt");
  auto summary = batch::SummarizeManifests({manifest.string()});
  ASSERT_EQ(summary.lines, 4u);
  EXPECT_EQ(summary.done, 2u);
  ASSERT_EQ(summary.stopped, 2u);
  EXPECT_EQ(summary.entries[2].input, noisy);
  EXPECT_EQ(summary.entries[3].reason, "not started");
  auto report = RunQuill({"batch-report", manifest.string()});
  EXPECT_EQ(report.exitCode, 1);
  EXPECT_NE(report.out.find("Stopped: 2\n"), std::string::npos) << report.out;

  // Run again and killed outright in the same place (a lost node): the two finished entries
  // are recorded as skipped when the run starts, and nothing more.
  status = signalWhen(6, SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the kill: " << ReadWholeFile(dir_ / "run.txt");
  ASSERT_EQ(CountLines(ReadWholeFile(manifest), "{"), 6u);
  EXPECT_TRUE(fs::exists(out / "p0.svg"));
  EXPECT_TRUE(fs::exists(out / "p1.svg"));
  EXPECT_FALSE(fs::exists(out / "noise.svg"));
  EXPECT_FALSE(fs::exists(out / "p2.svg"));
  const int64_t p0Time = ModifiedNanoseconds(out / "p0.svg");
  const std::string p1Bytes = ReadWholeFile(out / "p1.svg");

  const auto second = RunQuill(args, env_);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "Skipped\t" + inputs_[0] + "\t" + (out / "p0.svg").string() + "\n" + "Skipped\t" +
                            inputs_[1] + "\t" + (out / "p1.svg").string() + "\n" + "Success\t" + noisy +
                            "\t" + (out / "noise.svg").string() + "\n" + "Success\t" + inputs_[2] + "\t" +
                            (out / "p2.svg").string() + "\n2 Files Converted Successed.\n2 Files Skipped.\n");
  EXPECT_EQ(ModifiedNanoseconds(out / "p0.svg"), p0Time) << "a finished file was converted again";
  EXPECT_EQ(ReadWholeFile(out / "p1.svg"), p1Bytes);
  EXPECT_TRUE(fs::exists(out / "noise.svg"));

  report = RunQuill({"batch-report", manifest.string()});
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(report.out.rfind(
                "Manifests: 1, lines: 10, entries: 4\nDone: 4\nFailed: 0\nStopped: 0\nSkipped: 0\n", 0),
            0u)
      << report.out;

  // An input changed since its output was made is converted again; the rest stay skipped.
  const timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(::utimensat(AT_FDCWD, inputs_[1].c_str(), later, 0), 0);
  const auto third = RunQuill(args, env_);
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(CountLines(third.out, "Skipped\t"), 3u) << third.out;
  EXPECT_NE(third.out.find("Success\t" + inputs_[1] + "\t"), std::string::npos) << third.out;
  EXPECT_NE(third.out.find("1 Files Converted Successed.\n3 Files Skipped.\n"), std::string::npos)
      << third.out;
  EXPECT_EQ(ModifiedNanoseconds(out / "p0.svg"), p0Time);
}

// The raster batch's convert takes the same options.
TEST_F(BatchRunsCli, RasterConvertSplitsAndResumesAlike) {
  const fs::path out = dir_ / "rout";
  for (int k = 1; k <= 3; ++k) {
    const auto r = RunQuill({"rbatch", "convert", list_, "--out", out.string(), "--format", "bmp", "--shard",
                             std::to_string(k) + "/3", "--manifest", (dir_ / "r.jsonl").string()},
                            env_);
    // junk.png, the 10th entry, is in shard 1.
    EXPECT_EQ(r.exitCode, k == 1 ? 1 : 0) << k << ": " << r.out << r.err;
  }
  const auto summary = batch::SummarizeManifests({(dir_ / "r.jsonl").string()});
  EXPECT_EQ(summary.entries.size(), inputs_.size());
  EXPECT_EQ(summary.lines, inputs_.size());
  EXPECT_EQ(summary.done, 8u);
  EXPECT_EQ(summary.skipped, 1u);
  EXPECT_EQ(summary.failed, 1u);
  EXPECT_EQ(FolderContents(out).size(), 8u);

  const auto again =
      RunQuill({"rbatch", "convert", list_, "--out", out.string(), "--format", "bmp", "--resume"}, env_);
  EXPECT_EQ(again.exitCode, 1) << "junk.png still fails";
  EXPECT_EQ(CountLines(again.out, "Skipped\t"), 9u) << again.out;
  EXPECT_EQ(CountLines(again.out, "Fail\t"), 1u) << again.out;
  EXPECT_NE(again.out.find("0 Files Converted Successed."), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("\n9 Files Skipped.\n"), std::string::npos) << again.out;
}

}  // namespace
}  // namespace quill::testing
