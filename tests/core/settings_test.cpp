/*
 * Checks how the settings record gets its start-up values, is written as sectioned ini text, is
 * read back, and where its file lives. Start-up colours come from a RandomSource: the tests pass a
 * counting sequence so colours are predictable, or the clock-seeded source to see that two starts
 * differ. SettingsFileTest gives each test a fresh folder, writes raw file text with Write and
 * reads it through LoadSettings with Load. The SettingsTable tests push single key=value
 * assignments through the same reading rules and check that SettingsText and ReadSettingsText
 * round-trip them. Reading has three baselines: start-up values when no file can be read, per-key
 * defaults for keys that a read file lacks, and the current value when a range-checked byte is
 * rejected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ini_file.h"
#include "core/settings.h"
#include "core/settings_table.h"

namespace quill::core {
namespace {

namespace fs = std::filesystem;

// A fixed sequence of "random" numbers, so that layer colours are predictable.
RandomSource Sequence(uint32_t start = 0) {
  // The counter sits behind a shared_ptr so every copy of the returned callable advances the same
  // count; with start 0 the draws are 0, 1, 2, ..., each reduced modulo the requested n.
  auto next = std::make_shared<uint32_t>(start);
  return [next](uint32_t n) { return (*next)++ % n; };
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so parallel runs and different
    // tests do not share files; removing it first clears anything an interrupted earlier run left.
    dir_ = fs::temp_directory_path() / ("quill-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Some tests make folders read-only, so owner permissions are restored first to let remove_all
    // delete their contents; the error_code overloads keep a failed cleanup from throwing.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path Write(const std::string& text, const std::string& name = "VovArAde.ini") {
    const fs::path path = dir_ / name;
    // Binary mode writes the given line endings byte for byte, so CRLF and LF files can both be
    // tested.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  QuillSettings Load(const fs::path& path, SettingsLoadResult* result = nullptr) {
    QuillSettings s;
    // Every load uses the counting sequence from 0 and the home folder /home/u/, so any record
    // built from start-up defaults is reproducible and can be compared.
    auto r = LoadSettings(path, s, Sequence(), "/home/u/");
    if (result) *result = r;
    return s;
  }
  fs::path dir_;
};

TEST(SettingsDefaults, StartUpValues) {
  QuillSettings s;
  SetDefaultSettings(s, Sequence(), "/home/u/");
  EXPECT_EQ(s.Threshold, 125);
  EXPECT_EQ(s.Level, 5);
  EXPECT_EQ(s.Luma, 100);
  EXPECT_EQ(s.pfQuillBmp, PixelFormat::Bit8);
  EXPECT_EQ(s.ConvertMode, TConvertMode::ScaleDown);
  EXPECT_TRUE(s.LayerPoygons);
  EXPECT_EQ(s.InOutLineShiftPxl, 5);
  EXPECT_EQ(s.VectorResolution, 10);
  EXPECT_EQ(s.ImageType, TImageType::Photo);
  EXPECT_EQ(s.LineType, TLineType::BezierCurve);
  EXPECT_EQ(s.OutputRoot, "/home/u/");
  EXPECT_TRUE(s.AutoDemoPlay);
  // The sequence 0,1,2,... gives red 63*(1+0), green 63*(1+1), blue 63*(1+2) for the first colour.
  EXPECT_EQ(s.LayerColors[0], 63 | (126 << 8) | (189 << 16));
  // Every channel is a multiple of 63 from 63 upward: red reaches 252 (four values), green and
  // blue reach 189 (three each), and the top byte stays zero.
  for (int32_t c : s.LayerColors) {
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    EXPECT_TRUE(r % 63 == 0 && r >= 63 && r <= 252) << r;
    EXPECT_TRUE(g % 63 == 0 && g >= 63 && g <= 189) << g;
    EXPECT_TRUE(b % 63 == 0 && b >= 63 && b <= 189) << b;
    EXPECT_EQ(c >> 24, 0);
  }
}

TEST(SettingsDefaults, ClockSeededColoursDifferBetweenStarts) {
  // Ten colours drawn from 36 possibilities each: two starts agreeing on all ten would mean the
  // generator is not seeded per start.
  int differing = 0;
  // Five tries, of which only one needs to differ, so a chance match between two starts does not
  // fail the test.
  for (int attempt = 0; attempt < 5; ++attempt) {
    QuillSettings a, b;
    SetDefaultSettings(a, ClockSeededRandom(), "");
    SetDefaultSettings(b, ClockSeededRandom(), "");
    if (a.LayerColors != b.LayerColors) ++differing;
  }
  EXPECT_GT(differing, 0);
}

TEST_F(SettingsFileTest, WrittenThenReadGivesTheSameRecord) {
  QuillSettings s;
  // Starting the sequence at 7 and setting fields at their edges (threshold 255, a negative angle
  // tolerance, a root containing a space) checks that saving then loading keeps every field,
  // colours included.
  SetDefaultSettings(s, Sequence(7), "/data/out/");
  s.blAutoThreshHold = true;
  s.Threshold = 255;  // the automatic threshold of a white picture
  s.Level = 12;
  s.InOutLineShiftPxl = 3;
  s.VecTolerance = 30;
  s.DegTolerance = -7;
  s.OutputRoot = "/data/my out/";
  s.ApplyTransParentColor = true;
  s.LineType = TLineType::PolyLine;
  s.gDispMode = TDisplayMode::PolyBezier;
  s.AutoDemoPlay = false;
  ASSERT_TRUE(SaveSettings(dir_ / "VovArAde.ini", s));
  EXPECT_EQ(Load(dir_ / "VovArAde.ini"), s);
}

TEST_F(SettingsFileTest, FileLayoutKeyOrderAndCrLf) {
  QuillSettings s;
  SetDefaultSettings(s, Sequence(), "/h/");
  const std::string text = SettingsText(s);
  // rfind from position 0 matches only at the very start, so this pins the exact opening: the
  // Raster keys in order, a blank line, then the Vector section header.
  EXPECT_EQ(text.rfind("[Raster]\r\nblAutoThreshHold=0\r\nThreshold=125\r\nLevel=5\r\nLuma=100\r\n"
                       "pfQuillBmp=3\r\nConvertMode=1\r\nMaxMemoryMB=0\r\n\r\n[Vector]\r\nLayerPoygons=1\r\n",
                       0),
            0u);
  const std::vector<std::string> order = {
      "InOutLineShiftPxl", "VectorResolution", "VecTolerance",          "DegTolerance",      "bzSmoothFactor",
      "blDelSmallPolygon", "DelPolygonPxlW",   "GapTolerance",          "ErasedBranchWidth", "ImageType",
      "PenDrawingStyle",   "ProfileMode",      "ApplyTransParentColor", "LineType",          "ColorType",
      "OutputRoot",        "gDispMode",        "LayerColors[0]",        "LayerColors[9]",    "AutoDemoPlay"};
  size_t last = 0;
  for (const auto& key : order) {
    // Searching for CRLF, the key and '=' matches only a whole key at a line start; each found
    // position must lie after the previous key's.
    const size_t at = text.find("\r\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // Every line feed must follow a carriage return, so the text has no bare LF line endings.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_EQ(text[i - 1], '\r');
    }
  }
}

TEST_F(SettingsFileTest, ReadingRules) {
  struct Case {
    const char* section;
    const char* line;
    std::function<int64_t(const QuillSettings&)> field;
    int64_t expected;
  };
  // The expected values show each key's rule: enumeration bytes keep the low byte (257 gives 1, -1
  // gives 255, 258 gives 2), a boolean reads any nonzero as 1, several fields keep a remainder (31
  // gives 0, 95 gives 4, 12 gives 1, 1030 gives 6, 151 gives 0), some negatives stay as written
  // (-3, -9, -1), and VectorResolution of 0 or below reads as 1.
  const Case cases[] = {
      {"Raster", "Threshold=255", [](auto& s) { return s.Threshold; }, 255},  // written by the program
      {"Raster", "Threshold=254", [](auto& s) { return s.Threshold; }, 254},
      {"Raster", "Level=255", [](auto& s) { return s.Level; }, 255},
      {"Raster", "Luma=7", [](auto& s) { return s.Luma; }, 7},
      {"Raster", "pfQuillBmp=257", [](auto& s) { return static_cast<int64_t>(s.pfQuillBmp); }, 1},
      {"Raster", "ConvertMode=-1", [](auto& s) { return static_cast<int64_t>(s.ConvertMode); }, 255},
      {"Raster", "blAutoThreshHold=-5", [](auto& s) { return s.blAutoThreshHold; }, 1},
      {"Vector", "VecTolerance=31", [](auto& s) { return s.VecTolerance; }, 0},
      {"Vector", "VecTolerance=-3", [](auto& s) { return s.VecTolerance; }, -3},
      {"Vector", "DegTolerance=95", [](auto& s) { return s.DegTolerance; }, 4},
      {"Vector", "GapTolerance=12", [](auto& s) { return s.GapTolerance; }, 1},
      {"Vector", "VectorResolution=0", [](auto& s) { return s.VectorResolution; }, 1},
      {"Vector", "VectorResolution=-8", [](auto& s) { return s.VectorResolution; }, 1},
      {"Vector", "InOutLineShiftPxl=-4", [](auto& s) { return s.InOutLineShiftPxl; }, 2},
      {"Vector", "DelPolygonPxlW=1030", [](auto& s) { return s.DelPolygonPxlW; }, 6},
      {"Vector", "bzSmoothFactor=151", [](auto& s) { return s.bzSmoothFactor; }, 0},
      {"Vector", "PenDrawingStyle=3", [](auto& s) { return static_cast<int64_t>(s.PenDrawingStyle); }, 1},
      {"Vector", "ImageType=258", [](auto& s) { return static_cast<int64_t>(s.ImageType); }, 2},
      {"Vector", "LayerColors[4]=-1", [](auto& s) { return s.LayerColors[4]; }, -1},
      {"Vector", "ErasedBranchWidth=-9", [](auto& s) { return s.ErasedBranchWidth; }, -9},
      // Section and key names compare without case, as the platform's ini functions do.
      {"vector", "vectolerance=4", [](auto& s) { return s.VecTolerance; }, 4},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file with one section and one line, so only that key differs
    // from the per-key defaults.
    const auto path = Write(std::string("[") + c.section + "]\r\n" + c.line + "\r\n");
    EXPECT_EQ(c.field(Load(path)), c.expected) << c.line;
  }
}

TEST_F(SettingsFileTest, MissingKeysTakeTheirOwnDefaults) {
  // The file is read, so keys it lacks take per-key defaults rather than start-up values, and
  // OutputRoot falls back to the home folder passed to LoadSettings.
  const auto s = Load(Write("[Raster]\nThreshold=9\n"));
  EXPECT_EQ(s.Threshold, 9);
  EXPECT_EQ(s.Level, 10);             // not the start-up 5
  EXPECT_EQ(s.InOutLineShiftPxl, 2);  // not the start-up 5
  EXPECT_EQ(s.OutputRoot, "/home/u/");
  for (int32_t c : s.LayerColors)
    EXPECT_EQ(c, 255);
  EXPECT_EQ(s.LineType, TLineType::BezierCurve);
  EXPECT_TRUE(s.LayerPoygons);
}

TEST_F(SettingsFileTest, MissingFileKeepsStartUpDefaults) {
  SettingsLoadResult result;
  // A file that does not exist leaves fileRead false and the record exactly as SetDefaultSettings
  // builds it from the same sequence, colours included.
  const auto s = Load(dir_ / "absent.ini", &result);
  QuillSettings expected;
  SetDefaultSettings(expected, Sequence(), "/home/u/");
  EXPECT_FALSE(result.fileRead);
  EXPECT_EQ(s, expected);
}

TEST_F(SettingsFileTest, OutOfRangeByteKeysKeepTheRecordAndWarn) {
  SettingsLoadResult result;
  // Threshold, Level and Luma are range-checked: 300, -1 and 256 fall outside 0..255, so each
  // keeps its start-up value and adds one warning; the first is checked for the key name and the
  // value 300.
  const auto s = Load(Write("[Raster]\r\nThreshold=300\r\nLevel=-1\r\nLuma=256\r\n"), &result);
  EXPECT_EQ(s.Threshold, 125);
  EXPECT_EQ(s.Level, 5);
  EXPECT_EQ(s.Luma, 100);
  ASSERT_EQ(result.warnings.size(), 3u);
  EXPECT_NE(result.warnings[0].find("Threshold"), std::string::npos);
  EXPECT_NE(result.warnings[0].find("300"), std::string::npos);
}

TEST_F(SettingsFileTest, MalformedFilesNeverCrashAndCountAsMissing) {
  struct Case {
    std::string name;
    std::string text;
  };
  std::string junk;
  // Builds 4096 bytes spread over many byte values for the binary case.
  for (int i = 0; i < 4096; ++i)
    junk += static_cast<char>((i * 7919) & 0xFF);
  // None of these texts gives a usable value: keys outside any section, lines without '=', values
  // with trailing letters or a hex prefix, numbers too large for their field (4294967296 does not
  // wrap to 0), an unclosed section header, and no text at all; the checked fields stay 125, 2 and
  // 10.
  const Case cases[] = {
      {"no sections", "Threshold=3\nLevel=4\n"},
      {"no equals", "[Raster]\nThreshold\nLevel 4\n"},
      {"not numeric", "[Raster]\nThreshold=abc\nLevel=12abc\n[Vector]\nVecTolerance=0x10\n"},
      {"huge numbers", "[Raster]\nThreshold=99999999999999999999\n[Vector]\nVecTolerance=4294967296\n"},
      {"binary junk", junk},
      {"unterminated section", "[Raster\nThreshold=3\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const auto s = Load(Write(c.text));
    EXPECT_EQ(s.Threshold, 125) << c.name;
    EXPECT_EQ(s.VecTolerance, 2) << c.name;
    EXPECT_EQ(s.Level, 10) << c.name;  // the file exists, so missing keys take their own defaults
  }
  // A folder where the file should be counts as no file.
  fs::create_directories(dir_ / "folder.ini");
  SettingsLoadResult result;
  // A folder at the path cannot be read as a file, so fileRead is false and Level keeps the
  // start-up 5 rather than the missing-key 10.
  const auto s = Load(dir_ / "folder.ini", &result);
  EXPECT_FALSE(result.fileRead);
  EXPECT_EQ(s.Level, 5);
}

TEST_F(SettingsFileTest, FirstOccurrenceOfAKeyWins) {
  // The later duplicate in the same section and the repeated [Raster] section are both ignored, so
  // 10 is read.
  EXPECT_EQ(Load(Write("[Raster]\nThreshold=10\nThreshold=20\n[Raster]\nThreshold=30\n")).Threshold, 10);
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFile) {
  QuillSettings s;
  SetDefaultSettings(s, Sequence(), "/h/");
  std::string error;
  // A missing parent folder fails the save and fills the error text.
  EXPECT_FALSE(SaveSettings(dir_ / "missing-folder" / "VovArAde.ini", s, &error));
  EXPECT_FALSE(error.empty());
  fs::create_directories(dir_ / "taken.ini");
  // A folder already at the target path fails the save, and the folder is left in place rather
  // than replaced.
  EXPECT_FALSE(SaveSettings(dir_ / "taken.ini", s, &error));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.ini"));
}

TEST_F(SettingsFileTest, LocationRule) {
  // The override variable is saved so the caller's environment can be restored at the end;
  // XDG_CONFIG_HOME points into the test folder so the per-user fallback lands there.
  const char* saved = std::getenv("QUILLWORKS_CONFIG_DIR");
  const std::string savedValue = saved ? saved : "";
  unsetenv("QUILLWORKS_CONFIG_DIR");
  setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);

  // A writable program folder holds the file itself, the default output root is then the home
  // folder, and the writability probe must leave no file behind.
  const auto writable = ResolveSettingsLocation(dir_);
  EXPECT_TRUE(writable.programFolderWritable);
  EXPECT_EQ(writable.File(), dir_ / "VovArAde.ini");
  EXPECT_EQ(DefaultOutputRoot(writable), HomeFolderWithSeparator());
  EXPECT_TRUE(fs::is_empty(dir_)) << "the writability probe leaves nothing behind";

  if (::geteuid() != 0) {  // root can write anywhere, so the read-only case needs a normal user
    const fs::path readOnly = dir_ / "ro";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // A read-only program folder sends the settings to the quillworks folder under
    // XDG_CONFIG_HOME, which with a trailing slash also becomes the default output root.
    const auto perUser = ResolveSettingsLocation(readOnly);
    EXPECT_FALSE(perUser.programFolderWritable);
    EXPECT_EQ(perUser.folder, dir_ / "xdg" / "quillworks");
    EXPECT_EQ(DefaultOutputRoot(perUser), (dir_ / "xdg" / "quillworks").string() + "/");
    fs::permissions(readOnly, fs::perms::owner_all);
  }
  // A program folder that does not exist takes the same per-user fallback, and EnsureFolder then
  // creates that folder.
  const auto missing = ResolveSettingsLocation(dir_ / "no-such-folder");
  EXPECT_FALSE(missing.programFolderWritable);
  EXPECT_EQ(missing.folder, dir_ / "xdg" / "quillworks");
  EXPECT_TRUE(EnsureFolder(missing.folder));
  EXPECT_TRUE(fs::is_directory(missing.folder));

  // The override variable wins even when the program folder is writable.
  setenv("QUILLWORKS_CONFIG_DIR", (dir_ / "override").c_str(), 1);
  EXPECT_EQ(ResolveSettingsLocation(dir_).folder, dir_ / "override");
  if (saved) {
    setenv("QUILLWORKS_CONFIG_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("QUILLWORKS_CONFIG_DIR");
  }
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsFileTest, ApplicationInformationFile) {
  // The file is read back through IniFile to check its section and key names, not only its values.
  ApplicationInfo info{"quillworks", "/opt/quill/", "Quillworks", "support@example.org", {}};
  ASSERT_TRUE(WriteApplicationInfo(dir_ / "quillworks.ini", info));
  const auto ini = IniFile::Load(dir_ / "quillworks.ini");
  ASSERT_TRUE(ini.has_value());
  EXPECT_EQ(ini->ReadString("Application Info", "mApplicationName"), "quillworks");
  EXPECT_EQ(ini->ReadString("Application Info", "mApplicationPath"), "/opt/quill/");
  // The data manager entry is written as 0; DateTime changes per run, so only its presence is
  // checked.
  EXPECT_EQ(ini->ReadInteger("TDataManager", "mDataManager"), 0);
  EXPECT_TRUE(ini->ReadString("Maker", "DateTime").has_value());
}

// The table is the one description of the keys: its start-up values are the record's own
// defaults, and every key reads back what the program wrote, for the values at the edges of each
// reading rule as well.
TEST(SettingsTable, DefaultsMatchTheRecordAndEveryKeyRoundTrips) {
  // plain is default-constructed, while started gets start-up defaults from a source that always
  // returns 0, so every round trip below begins from the same values.
  const QuillSettings plain;
  QuillSettings started;
  SetDefaultSettings(
      started, [](uint32_t) { return 0u; }, "");
  for (const auto& row : SettingsTable()) {
    // Rows without a getter have no field to compare and are skipped.
    if (row.get == nullptr) continue;
    // Colours are left out because their start-up values come from the random source, not from the
    // table.
    if (row.key.rfind("LayerColors[", 0) != 0) {
      EXPECT_EQ(row.get(plain), row.startupDefault) << row.key;
    }
    // FindSetting must return the table's own row, not a copy.
    EXPECT_EQ(FindSetting(row.key), &row);
  }
  EXPECT_EQ(SettingsTable().size(), 36u);
  // A lowercase key still finds its row, since keys match without case.
  EXPECT_EQ(FindSetting("layerpoygons")->section, "Vector");
  EXPECT_EQ(FindSetting("NoSuchKey"), nullptr);

  // Values a stored record can hold: each rule's own edges (the largest value the modulus keeps,
  // negative values it keeps, bytes at 0 and 254, every byte of an enumeration).
  const std::vector<int32_t> candidates = {-90, -3,  -1,  0,   1,    2,     9,     30,
                                           90,  150, 254, 255, 1023, 99999, -99999};
  for (const auto& row : SettingsTable()) {
    if (row.get == nullptr) continue;
    // Each candidate is first applied the way a file line is read, then written with SettingsText
    // and read back into a fresh copy of started; the two records must be equal.
    for (int32_t value : candidates) {
      QuillSettings s = started;
      // Only what reading the value stores is something the program can have written.
      std::vector<std::string> warnings;
      if (!ApplySettingAssignment(s, row.key + "=" + std::to_string(value), warnings, nullptr)) {
        ADD_FAILURE() << row.key;
        continue;
      }
      // The pen style's rule (mod 2) keeps the sign in a byte: -1 is stored as 255, which reads
      // back as 1. Only its own values are a round trip.
      if (row.key == "PenDrawingStyle" && value < 0) continue;
      QuillSettings again = started;
      ReadSettingsText(SettingsText(s), again, "");
      EXPECT_EQ(again, s) << row.key << "=" << value;
    }
  }
}

// ApplySettingAssignment reads one key=value text by the same rules as a line of the file.
TEST(SettingsTable, AssignmentsReadValuesByTheFileRules) {
  struct Case {
    const char* assignment;
    std::function<int64_t(const QuillSettings&)> field;
    int64_t expected;
  };
  // Keys match without case and values are trimmed (" -4 "); an unreadable number gives Level its
  // missing-key default of 10 while LineType stays unchanged, and none of these cases adds a
  // warning.
  const Case cases[] = {
      {"VecTolerance=31", [](auto& s) { return s.VecTolerance; }, 0},
      {"degtolerance=95", [](auto& s) { return s.DegTolerance; }, 4},
      {"Level=255", [](auto& s) { return s.Level; }, 255},
      {"Level=abc", [](auto& s) { return s.Level; }, 10},  // unreadable: the missing-key default
      {"LineType=x", [](auto& s) { return static_cast<int64_t>(s.LineType); }, 1},  // keeps its value
      {"ImageType=258", [](auto& s) { return static_cast<int64_t>(s.ImageType); }, 2},
      {"InOutLineShiftPxl= -4 ", [](auto& s) { return s.InOutLineShiftPxl; }, 2},
      {"blDelSmallPolygon=7", [](auto& s) { return s.blDelSmallPolygon; }, 1},
  };
  for (const auto& c : cases) {
    QuillSettings s;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(ApplySettingAssignment(s, c.assignment, warnings, &error)) << c.assignment << ": " << error;
    EXPECT_EQ(c.field(s), c.expected) << c.assignment;
    EXPECT_TRUE(warnings.empty()) << c.assignment;
  }

  QuillSettings s;
  std::vector<std::string> warnings;
  // String values lose their surrounding spaces too.
  ASSERT_TRUE(ApplySettingAssignment(s, "OutputRoot= /data/out/ ", warnings, nullptr));
  EXPECT_EQ(s.OutputRoot, "/data/out/");
  // A rejected byte keeps the value and says so.
  ASSERT_TRUE(ApplySettingAssignment(s, "Threshold=300", warnings, nullptr));
  EXPECT_EQ(s.Threshold, 125);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Threshold"), std::string::npos);

  // The snapshot is taken after the warning, so each bad assignment below must leave the record
  // untouched.
  const QuillSettings before = s;
  // An unknown key, an empty key, a line without '=' and a string value containing a newline are
  // each rejected with an error text.
  for (const char* bad : {"NoSuchKey=1", "=5", "Threshold", "OutputRoot=a\nb"}) {
    std::string error;
    EXPECT_FALSE(ApplySettingAssignment(s, bad, warnings, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(s, before) << bad;
  }
}

}  // namespace
}  // namespace quill::core
