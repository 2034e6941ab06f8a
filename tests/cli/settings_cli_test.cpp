/*
 * These tests run the quill binary's settings command and top-level flags against a temporary
 * configuration directory handed over through QUILLWORKS_CONFIG_DIR. They check the version text,
 * the order in which settings are printed, and that out-of-range values are replaced and warned
 * about. They also check that --defaults ignores the configured file and that every usage error
 * ends in exactly two lines.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>

#include "cli/cli_run.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

class SettingsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-settings-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    env_ = "QUILLWORKS_CONFIG_DIR=" + dir_.string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string env_;
};

TEST_F(SettingsCli, VersionText) {
  // Runs without env_, since the version text does not depend on any settings file.
  const auto r = RunQuill({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("quill"), std::string::npos);
  EXPECT_NE(r.out.find("Version 1."), std::string::npos);
  EXPECT_NE(r.out.find(" Build "), std::string::npos);
}

TEST_F(SettingsCli, PrintsTheFileOrderAndReadsTheConfiguredFile) {
  // CRLF line endings must be read. The file sets Threshold=255 and VecTolerance=33.
  std::ofstream(dir_ / "VovArAde.ini") << "[Raster]\r\nThreshold=255\r\n[Vector]\r\nVecTolerance=33\r\n";
  const auto r = RunQuill({"settings"}, env_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // rfind at position 0 tests that the output starts with this text. The key names must match
  // exactly as the program spells them.
  EXPECT_EQ(r.out.rfind("[Raster]\nblAutoThreshHold=0\nThreshold=255\nLevel=10\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n\n[Vector]\nLayerPoygons=1\n"), std::string::npos);
  // The file's VecTolerance of 33 is expected to print as 2.
  EXPECT_NE(r.out.find("VecTolerance=2\n"), std::string::npos);
  EXPECT_NE(r.out.find("LayerColors[9]=255\nAutoDemoPlay=1\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "VovArAde.ini"));
  EXPECT_FALSE(fs::exists(dir_ / "VovArAde.ini.tmp~")) << "the CLI never writes the settings";
}

TEST_F(SettingsCli, DefaultsWarningsAndExplicitFiles) {
  // An out-of-range Level still exits 0; it prints as 5, and stderr carries a warning naming the
  // key.
  std::ofstream(dir_ / "other.ini") << "[Raster]\nLevel=400\n";
  auto r = RunQuill({"settings", "--settings", (dir_ / "other.ini").string()}, env_);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Level=5\n"), std::string::npos);
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  EXPECT_NE(r.err.find("Level"), std::string::npos);

  std::ofstream(dir_ / "VovArAde.ini") << "[Raster]\nThreshold=3\n";
  // --defaults ignores VovArAde.ini, so Threshold prints as 125 and not 3.
  r = RunQuill({"settings", "--defaults"}, env_);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Threshold=125\n"), std::string::npos);
  EXPECT_NE(r.out.find("Level=5\n"), std::string::npos);

  r = RunQuill({"settings", "--settings", (dir_ / "absent.ini").string()}, env_);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("absent.ini"), std::string::npos);
}

// A usage error is one line on what is wrong and one on where the help of that command is.
TEST_F(SettingsCli, UnknownCommandsAndFlagsAreUsageErrors) {
  // Each case pairs the arguments with the expected tail of stderr. Some check only the second
  // line, where the first line's wording is not fixed here.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"frobnicate"},
       "quill: The following argument was not expected: frobnicate\nRun 'quill --help' for more.\n"},
      {{"settings", "--bogus"}, "Run 'quill settings --help' for more.\n"},
      {{"--nope"}, "Run 'quill --help' for more.\n"},
      {{"list"}, "quill: A subcommand is required\nRun 'quill list --help' for more.\n"},
      {{"list", "make", "x.fl"}, "Run 'quill list make --help' for more.\n"},
  };
  for (const auto& [args, ending] : cases) {
    const auto r = RunQuill(args, env_);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    ASSERT_GE(r.err.size(), ending.size()) << r.err;
    // Compares only the suffix, whose length was checked above.
    EXPECT_EQ(r.err.substr(r.err.size() - ending.size()), ending) << r.err;
    // Exactly two newlines means the message and the help pointer, nothing more.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace quill::testing
