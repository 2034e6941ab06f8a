/*
 * Runs the trace command through RunQuill on small PBM pictures and checks its exit code, its
 * standard output and its error text. Each test gets a private folder that holds the picture and
 * is handed to every run through QUILLWORKS_CONFIG_DIR. Where the output matters, the first output
 * line is compared with a status line that the library builds in-process from settings changed by
 * hand, so each option must have exactly the effect of the settings change it stands for. Usage
 * errors end with 2; pictures that cannot be traced end with 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_run.h"
#include "core/interaction.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// A black frame holding a white window holding a black dot on a white page, as a plain PBM.
std::string NestedPbm() {
  // Four nested regions: page, frame (40 x 30 pixels at 10..49, 5..34), window (20 x 16) and dot
  // (6 x 6), giving 1200 - 320 + 36 = 916 black pixels.
  const int w = 60, h = 40;
  std::string text = "P1\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool frame = x >= 10 && x <= 49 && y >= 5 && y <= 34;
      const bool window = x >= 20 && x <= 39 && y >= 12 && y <= 27;
      const bool dot = x >= 27 && x <= 32 && y >= 17 && y <= 22;
      // The conditional operator binds looser than ||, so the whole test picks the character; in
      // plain PBM 1 is black, so the frame ring and the dot are black.
      text += (frame && !window) || dot ? '1' : '0';
      // Values are separated by blanks, and the last one on a row (x = 59) ends the row with a
      // newline instead.
      text += x + 1 < w ? ' ' : '\n';
    }
  }
  return text;
}

class TraceCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes from sharing or deleting each other's folder.
    dir_ = fs::temp_directory_path() / ("quill-trace-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Each RunQuill call gets this assignment as its environment, so the command reads its
    // configuration from the private folder.
    env_ = "QUILLWORKS_CONFIG_DIR=" + dir_.string();
    picture_ = (dir_ / "nested.pbm").string();
    std::ofstream(picture_, std::ios::binary) << NestedPbm();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The status text the library gives for the picture with the type's presets and an optional
  // change of the settings after them.
  std::string LibraryStatus(uint8_t type, const std::function<void(core::QuillSettings&)>& change = {}) {
    // Builds the same pipeline the command uses, but in-process, so the expected status line comes
    // from the library rather than from a hard-coded string.
    core::QuillSettings settings;
    core::SetDefaultSettings(settings, core::ClockSeededRandom(), dir_.string() + "/");
    core::NonInteractive interaction;
    core::NullProgress progress;
    raster::TRasEditor ras(settings, interaction);
    vectorize::TQuillEditor editor(settings, ras, interaction, progress);
    editor.Interactive = false;
    EXPECT_TRUE(ras.LoadSourceFile(picture_));
    // SetImageType applies the type's presets; the change runs after it, so anything the change
    // sets is not overwritten by the presets.
    editor.SetImageType(type);
    if (change) change(settings);
    EXPECT_TRUE(editor.Vectorize().Ok());
    // The string below follows the format of the command's first output line, so the two can be
    // compared whole.
    const auto s = editor.GetPolyGroupStats();
    return "Lyrs(" + std::to_string(s.Layers) + ")Pxls:" + std::to_string(s.Pixels) +
           "->Plgns:" + std::to_string(s.Polygons) + "\n";
  }

  // Keeps the text up to and including the first newline; with no newline, npos + 1 wraps to 0 and
  // the result is empty, which fails any comparison.
  static std::string FirstLine(const std::string& out) { return out.substr(0, out.find('\n') + 1); }

  fs::path dir_;
  std::string env_;
  std::string picture_;
};

TEST_F(TraceCli, PrintsTheStatusTextAndTheElapsedTime) {
  const auto r = RunQuill({"trace", picture_, "--type", "cad"}, env_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // page > frame > window > dot
  EXPECT_EQ(FirstLine(r.out).rfind("Lyrs(4)Pxls:", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("->Plgns:4\n"), std::string::npos) << r.out;
  // Type 0 is what "--type cad" must resolve to for the library's line to match.
  EXPECT_EQ(FirstLine(r.out), LibraryStatus(0));
  EXPECT_NE(r.out.find("\nElapsed: "), std::string::npos);
  EXPECT_NE(r.out.find(" s\n"), std::string::npos);
}

struct OptionCase {
  // Options placed after the picture; the second entry is the type value and labels failures.
  std::vector<std::string> args;
  // Image type number the library must be given to reproduce the run.
  uint8_t type;
  // Settings change the options stand for, applied after the presets; empty when the presets alone
  // must match.
  std::function<void(core::QuillSettings&)> change;
};

TEST_F(TraceCli, OptionsMeanWhatTheSettingsMean) {
  const std::vector<OptionCase> cases{
      {{"--type", "pen", "--pen-style", "complex"}, 1, {}},
      {{"--type", "2", "--mode", "scaledown"},
       2,
       [](core::QuillSettings& s) { s.ConvertMode = core::TConvertMode::ScaleDown; }},
      {{"--type", "photo", "--mode", "accurate", "--quality", "10"},
       3,
       [](core::QuillSettings& s) {
         s.ConvertMode = core::TConvertMode::Accurate;
         // Expected meaning of "--quality 10": these two tolerances, with accurate mode set as
         // well.
         s.DegTolerance = 90;
         s.VecTolerance = 30;
       }},
      {{"--type", "cad", "--set", "layerpoygons=0"},
       0,
       [](core::QuillSettings& s) { s.LayerPoygons = false; }},
      // the reading rules apply: DegTolerance is read modulo 91
      {{"--type", "cad", "--set", "DegTolerance=95"}, 0, [](core::QuillSettings& s) { s.DegTolerance = 4; }},
      // the profile goes on after the presets, which choose "middle"
      {{"--type", "cad", "--profile", "edge"},
       0,
       [](core::QuillSettings& s) { s.ProfileMode = core::TProfileMode::Edge; }},
      {{"--type", "photo", "--mode", "accurate", "--set", "ProfileMode=3"},
       3,
       [](core::QuillSettings& s) {
         s.ConvertMode = core::TConvertMode::Accurate;
         s.ProfileMode = core::TProfileMode::Edge;
       }},
      {{"--type", "pen", "--profile", "OutLine"},
       1,
       [](core::QuillSettings& s) { s.ProfileMode = core::TProfileMode::OutLine; }},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"trace", picture_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunQuill(args, env_);
    // c.args[1] is the value given to --type, so a failure names the case.
    ASSERT_EQ(r.exitCode, 0) << c.args[1] << ": " << r.err;
    EXPECT_EQ(FirstLine(r.out), LibraryStatus(c.type,
                                              [&](core::QuillSettings& s) {
                                                // The pen-style case is the only one with
                                                // "--pen-style" third; the size check keeps the
                                                // index in range. ComplexShape is set before the
                                                // case's own change.
                                                if (c.args.size() > 3 && c.args[2] == "--pen-style")
                                                  s.PenDrawingStyle = core::TPenDrawingStyle::ComplexShape;
                                                if (c.change) c.change(s);
                                              }))
        << c.args[1];
  }
  // Without nesting the four regions lie side by side at layer 1.
  const auto flat = RunQuill({"trace", picture_, "--type", "cad", "--set", "LayerPoygons=0"}, env_);
  // The key spelled with capitals here and in lowercase in the cases above must both be accepted.
  EXPECT_EQ(FirstLine(flat.out).rfind("Lyrs(1)", 0), 0u) << flat.out;
}

// --set works on the settings in memory: no temporary file, so an unusable temporary folder
// changes nothing.
TEST_F(TraceCli, SetNeedsNoTemporaryFolder) {
  const auto plain = RunQuill({"trace", picture_, "--type", "cad", "--set", "LayerPoygons=0"}, env_);
  const auto noTemp = RunQuill({"trace", picture_, "--type", "cad", "--set", "LayerPoygons=0"},
                               env_ + " TMPDIR=/nonexistent");
  ASSERT_EQ(noTemp.exitCode, 0) << noTemp.err;
  EXPECT_EQ(FirstLine(noTemp.out), FirstLine(plain.out));
  EXPECT_EQ(FirstLine(noTemp.out).rfind("Lyrs(1)", 0), 0u) << noTemp.out;
}

TEST_F(TraceCli, SettingsFileIsRead) {
  const auto file = dir_ / "other.ini";
  // A [Vector] section with CRLF line ends; the file's values must be read despite the carriage
  // returns.
  std::ofstream(file) << "[Vector]\r\nLayerPoygons=0\r\nImageType=0\r\n";
  // No --type: the file's ImageType 0 prepares the picture, its LayerPoygons 0 keeps it flat.
  const auto r = RunQuill({"trace", picture_, "--settings", file.string(), "--mode", "accurate"}, env_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(FirstLine(r.out).rfind("Lyrs(1)", 0), 0u) << r.out;
}

TEST_F(TraceCli, UsageErrors) {
  // None of these reaches the picture: x.pbm does not exist, yet the expected code is 2, not the 1
  // of a load failure, so options are checked before loading. "--quality 11" lies just past the 10
  // accepted above.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"trace"},
                                             {"trace", "x.pbm", "--type", "sketch"},
                                             {"trace", "x.pbm", "--quality", "11"},
                                             {"trace", "x.pbm", "--mode", "fast"},
                                             {"trace", "x.pbm", "--pen-style", "round"},
                                             {"trace", "x.pbm", "--profile", "outer"},
                                             {"trace", "x.pbm", "--profile", "4"}}) {
    const auto r = RunQuill(args, env_);
    EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.err;
  }
  const auto unknown = RunQuill({"trace", picture_, "--set", "NoSuchKey=1"}, env_);
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown setting 'NoSuchKey'"), std::string::npos) << unknown.err;
  const auto malformed = RunQuill({"trace", picture_, "--set", "Level"}, env_);
  EXPECT_EQ(malformed.exitCode, 2);
  EXPECT_NE(malformed.err.find("is not KEY=VALUE"), std::string::npos) << malformed.err;
  // A value the setting cannot take is refused before any work, naming the key and its values;
  // what the file's rules read (blanks, a text setting, any number for a numeric key) passes.
  const std::pair<const char*, const char*> values[] = {
      {"Threshold=abc", "'abc' is not a number: Threshold takes 0..255"},
      {"LineType=5", "5 is out of range: LineType takes 0..1"},
      {"ProfileMode=-1", "-1 is out of range: ProfileMode takes 0..3"},
      {"ImageType=", "'' is not a number: ImageType takes 0..3"},
      {"LayerPoygons=yes", "'yes' is not a number: LayerPoygons takes 0 or 1"},
      {"DegTolerance=1.5", "'1.5' is not a number: DegTolerance takes a whole number"},
      {"Threshold= 40 ", ""},
      {"DegTolerance=120", ""},
      {"OutputRoot=/tmp/anywhere", ""},
  };
  for (const auto& [assignment, message] : values) {
    const auto r = RunQuill({"trace", picture_, "--set", assignment}, env_);
    // An empty message marks an assignment that must be accepted; *message is false only for the
    // empty string.
    EXPECT_EQ(r.exitCode, *message ? 2 : 0) << assignment << ": " << r.err;
    if (*message) {
      // Every refusal is prefixed by the option name "--set: ".
      EXPECT_NE(r.err.find(std::string("--set: ") + message), std::string::npos) << r.err;
    }
  }
}

TEST_F(TraceCli, BadInputGetsAClearErrorAndNoCrash) {
  const auto missing = RunQuill({"trace", (dir_ / "missing.png").string()}, env_);
  // A missing file is a failure to load (1), not a usage error (2).
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot load"), std::string::npos) << missing.err;

  const auto emptyFile = dir_ / "empty.pbm";
  std::ofstream(emptyFile).close();
  // A zero-byte file cannot be parsed as a picture and must be refused the same way.
  const auto empty = RunQuill({"trace", emptyFile.string()}, env_);
  EXPECT_EQ(empty.exitCode, 1) << empty.err;
  EXPECT_NE(empty.err.find("cannot load"), std::string::npos) << empty.err;

  // A 30000 x 30000 picture: refused with a reason instead of exhausting the machine.
  const auto huge = dir_ / "huge.pbm";
  {
    std::ofstream out(huge, std::ios::binary);
    // P4 packs eight pixels per byte, so a full picture would need 3750 bytes per row times 30000
    // rows, 112,500,000 bytes; only 4096 follow, and the header alone claims 900,000,000 pixels.
    out << "P4\n30000 30000\n";
    out << std::string(4096, '\0');
  }
  const auto big = RunQuill({"trace", huge.string(), "--type", "cad"}, env_);
  EXPECT_EQ(big.exitCode, 1) << big.err;
  EXPECT_NE(big.err.find("quill: "), std::string::npos) << big.err;
  // Nothing may reach standard output, not even part of a status line.
  EXPECT_EQ(big.out, "");
}

TEST_F(TraceCli, OnePixelAndOneColourPictures) {
  const auto one = dir_ / "one.pbm";
  // A single black pixel in plain PBM.
  std::ofstream(one) << "P1\n1 1\n1\n";
  const auto a = RunQuill({"trace", one.string(), "--type", "cad"}, env_);
  ASSERT_EQ(a.exitCode, 0) << a.err;
  // One region of one edge pixel; its polyline comes from the eight pixels around it.
  EXPECT_EQ(FirstLine(a.out), "Lyrs(1)Pxls:1->Plgns:1\n");
}

}  // namespace
}  // namespace quill::testing
