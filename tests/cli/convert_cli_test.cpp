// quill convert: a raster image in, a vector file out, with the status line and the path on
// success and a clear reason with exit status 1 on failure. It never writes the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_run.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

class ConvertCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quill-convert-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    sample_ = std::string(QUILL_SOURCE_DIR) + "/samples/shapes.png";
    env_ = "QUILLWORKS_CONFIG_DIR=" + (dir_ / "config").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  CliResult Convert(std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    return RunQuill(args, env_);
  }

  fs::path dir_;
  std::string sample_;
  std::string env_;
};

TEST_F(ConvertCliTest, WritesEachFormatAndSaysWhat) {
  const std::pair<const char*, const char*> cases[] = {
      {"o.ai", "%!PS-Adobe-3.0\r\n"},
      {"o.dxf", "  0\r\nSECTION\r\n"},
      {"o.GBR", "G04 quill Gerber Output*\r\n"},
      {"o.svg", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"},
  };
  for (const auto& [name, start] : cases) {
    const auto r = Convert({sample_, Path(name), "--type", "cad"});
    ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_EQ(ReadWholeFile(Path(name)).rfind(start, 0), 0u) << name;
    // "Lyrs(%d)Pxls:%d->Plgns:%d", then the path written.
    const auto newline = r.out.find('\n');
    ASSERT_NE(newline, std::string::npos) << r.out;
    const std::string status = r.out.substr(0, newline);
    EXPECT_EQ(status.rfind("Lyrs(", 0), 0u) << status;
    EXPECT_NE(status.find(")Pxls:"), std::string::npos) << status;
    EXPECT_NE(status.find("->Plgns:"), std::string::npos) << status;
    EXPECT_EQ(r.out.substr(newline + 1), "Wrote " + Path(name) + "\n");
  }
  // The settings file is read but never written.
  EXPECT_TRUE(fs::is_empty(dir_ / "config"));
}

TEST_F(ConvertCliTest, OptionsReachTheWriters) {
  auto r = Convert({sample_, Path("poly.ai"), "--line-type", "poly", "--mode", "accurate"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string poly = ReadWholeFile(Path("poly.ai"));
  EXPECT_NE(poly.find("%%LineType: (Poly Line)\r\n"), std::string::npos);
  EXPECT_NE(poly.find(" L\r\n"), std::string::npos);
  EXPECT_EQ(poly.find(" c\r\n"), std::string::npos);
  // The picture's own size with the accurate mode.
  EXPECT_NE(poly.find("%%BoundingBox:0 0 239 159\r\n"), std::string::npos);

  r = Convert({sample_, Path("bez.svg"), "--line-type", "bezier", "--mode", "accurate", "--set",
               "VectorResolution=4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string svg = ReadWholeFile(Path("bez.svg"));
  EXPECT_NE(svg.find(R"(width="240" height="160" viewBox="0 0 240 160")"), std::string::npos);
  EXPECT_NE(svg.find(" C"), std::string::npos);

  // The CAD type layers its regions: the Gerber file alternates polarity.
  r = Convert({sample_, Path("cad.gbr"), "--type", "cad"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string gbr = ReadWholeFile(Path("cad.gbr"));
  EXPECT_NE(gbr.find("%LPC*%"), std::string::npos);
  EXPECT_NE(gbr.find("%LPD*%"), std::string::npos);
  EXPECT_EQ(r.out.rfind("Lyrs(", 0), 0u);
  EXPECT_EQ(r.out.rfind("Lyrs(0)", 0), std::string::npos) << r.out;
}

TEST_F(ConvertCliTest, FailuresSayWhichAndExitOne) {
  std::ofstream(Path("junk.png")) << "not a picture";
  fs::create_directories(Path("folder.png"));
  ASSERT_EQ(::mkfifo(Path("pipe.png").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int exitCode;
  };
  const Case cases[] = {
      {{Path("missing.png"), Path("a.svg")}, "cannot load '" + Path("missing.png") + "': file not found", 1},
      {{Path("junk.png"), Path("a.svg")}, "cannot load '" + Path("junk.png") + "'", 1},
      {{Path("folder.png"), Path("a.svg")}, "cannot load '" + Path("folder.png") + "': it is a folder", 1},
      {{Path("pipe.png"), Path("a.svg")},
       "cannot load '" + Path("pipe.png") + "': it is a named pipe (FIFO)",
       1},
      {{sample_, Path("a.wmf")}, "vector format '.WMF' is not supported (use .ai, .dxf, .gbr, .svg)", 1},
      {{sample_, Path("a")}, "the name has no extension", 1},
      {{sample_, Path("no/folder/a.dxf")},
       "cannot write '" + Path("no/folder/a.dxf") + "': No such file or directory",
       1},
      {{sample_, Path("a.svg"), "--line-type", "curvy"}, "--line-type", 2},
  };
  for (const auto& c : cases) {
    const auto r = Convert(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.message;
  }
  EXPECT_EQ(fs::directory_iterator(dir_ / "config"), fs::directory_iterator());
  EXPECT_FALSE(fs::exists(Path("a.svg")));
  EXPECT_FALSE(fs::exists(Path("a.wmf")));
}

// Written through a link, the file the link leads to gets the picture with its mode kept, and the
// link stays; the same for a raster picture.
TEST_F(ConvertCliTest, WritesThroughALinkAndKeepsTheMode) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"out.svg", {"convert", sample_, Path("link.svg")}},
      {"out.bmp", {"render", sample_, Path("link.bmp")}},
  };
  for (const auto& [target, args] : cases) {
    const std::string link = "link" + fs::path(target).extension().string();
    std::ofstream(Path(target)) << "old";
    fs::permissions(Path(target), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, Path(link));
    const auto r = RunQuill(args, env_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(Path(link))) << target;
    EXPECT_GT(fs::file_size(Path(target)), 100u) << target;
    EXPECT_EQ(fs::status(Path(target)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << target;
  }
}

// With SOURCE_DATE_EPOCH the date in every format is that moment in UTC, so two runs at different
// times write the same bytes; a value that is no number is warned about and not used.
TEST_F(ConvertCliTest, SourceDateEpochMakesFilesReproducible) {
  const std::string fixed = env_ + " SOURCE_DATE_EPOCH=1700000000";
  // The Illustrator and Gerber headers carry a date; the other two formats must stay stable too.
  for (const std::string name : {"o.ai", "o.gbr", "o.dxf", "o.svg"}) {
    ASSERT_EQ(RunQuill({"convert", sample_, Path(name)}, fixed).exitCode, 0);
    const std::string first = ReadWholeFile(Path(name));
    ::sleep(1);
    ASSERT_EQ(RunQuill({"convert", sample_, Path(name)}, fixed).exitCode, 0);
    EXPECT_TRUE(first == ReadWholeFile(Path(name))) << name << " differs between two runs";
    if (name == "o.ai" || name == "o.gbr") {
      EXPECT_NE(first.find("2023-11-14 22:13:20"), std::string::npos) << name;
    }
  }
  const auto bad = RunQuill({"convert", sample_, Path("b.svg")}, env_ + " SOURCE_DATE_EPOCH=yesterday");
  EXPECT_EQ(bad.exitCode, 0);
  EXPECT_NE(bad.err.find("warning: SOURCE_DATE_EPOCH 'yesterday' is not a whole number"), std::string::npos)
      << bad.err;
  EXPECT_TRUE(fs::exists(Path("b.svg")));
}

// A run that traces a scaled copy says so with both sizes and the option that avoids it; -q
// leaves only warnings and errors, for convert and render alike, and the counts for trace.
TEST_F(ConvertCliTest, SaysWhenAScaledCopyIsTracedUnlessQuiet) {
  const std::string note =
      "quill: traced a copy scaled from 240 x 160 to 490 x 327 pixels; --mode accurate traces the picture at "
      "its own "
      "size\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool printsCounts;
  };
  const Case cases[] = {
      {{"convert", sample_, Path("a.svg")}, note, true},
      {{"convert", sample_, Path("a.svg"), "--mode", "accurate"}, "", true},
      {{"convert", sample_, Path("a.svg"), "-q"}, "", false},
      {{"render", sample_, Path("a.png")}, note, true},
      {{"render", sample_, Path("a.png"), "--quiet"}, "", false},
      {{"trace", sample_}, note, true},
      {{"trace", sample_, "-q"}, "", true},
  };
  for (const auto& c : cases) {
    const auto r = RunQuill(c.args, env_);
    EXPECT_EQ(r.exitCode, 0) << c.args.back() << r.err;
    EXPECT_EQ(r.err, c.err) << c.args.front() << " " << c.args.back();
    EXPECT_EQ(r.out.find("Lyrs(") != std::string::npos, c.printsCounts)
        << c.args.front() << " " << c.args.back();
  }
}

// With --format every name is a picture written beside itself or into --out-dir; "-" is standard
// input and output, which give the same bytes as the files.
TEST_F(ConvertCliTest, SeveralPicturesAndStandardStreams) {
  fs::copy_file(sample_, Path("one.png"));
  fs::copy_file(sample_, Path("two.png"));
  auto r = Convert({Path("one.png"), Path("two.png"), "--format", "DXF"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(Path("one.dxf")), ReadWholeFile(Path("two.dxf")));
  EXPECT_NE(r.out.find("Wrote " + Path("two.dxf")), std::string::npos) << r.out;

  r = Convert({Path("one.png"), Path("two.png"), "--format", "svg", "--out-dir", Path("made/here")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(Path("made/here/one.svg")));
  EXPECT_TRUE(fs::exists(Path("made/here/two.svg")));

  // A missing picture fails the run, the others are still written.
  r = Convert({Path("none.png"), Path("one.png"), "--format", "gbr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot load '" + Path("none.png") + "': file not found"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(Path("one.gbr")));

  // Standard streams: the file's bytes on standard output, what is said on standard error.
  const std::string epoch = env_ + " SOURCE_DATE_EPOCH=1";
  ASSERT_EQ(RunQuill({"convert", Path("one.png"), Path("file.svg")}, epoch).exitCode, 0);
  const std::string svg = ReadWholeFile(Path("file.svg"));
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"convert", "-", "-", "--format", "svg"},
                                             {"convert", "-", "--format", "svg"},
                                             {"convert", Path("one.png"), "-", "--format", "svg"}}) {
    r = RunQuill(args, epoch, Path("one.png"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == svg) << args[1] << " " << args[2];
    EXPECT_NE(r.err.find("Wrote standard output"), std::string::npos) << r.err;
  }
  r = RunQuill({"convert", "-", Path("in.svg")}, epoch, Path("one.png"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadWholeFile(Path("in.svg")).find("<path"), std::string::npos);

  const std::pair<std::vector<std::string>, std::string> usage[] = {
      {{Path("one.png")}, "give IN and OUT, or --format with one or more pictures"},
      {{Path("one.png"), "-"}, "writing to standard output (OUT -) needs --format"},
      {{Path("one.png"), Path("o.svg"), "--out-dir", Path("d")}, "--out-dir needs --format"},
      {{Path("one.png"), Path("o.svg"), "--format", "dxf"},
       "'" + Path("o.svg") + "' is not a .dxf file name"},
      {{Path("one.png"), Path("d/one.jpg"), "--format", "ai", "--out-dir", Path("o")},
       "two pictures would write '" + Path("o/one.ai") + "'"},
      {{"-", "-", "-", "--format", "ai"}, "standard input (-) can be given once"},
      {{Path("one.png"), "--format", "png"}, "--format"},
  };
  for (const auto& [args, message] : usage) {
    r = Convert(args);
    EXPECT_EQ(r.exitCode, 2) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Run 'quill convert --help' for more."), std::string::npos) << r.err;
  }
}

TEST_F(ConvertCliTest, PictureWithoutOutlinesHasNothingToWrite) {
  // A single pixel traces to a region without an outline: there is nothing to write.
  const std::string dot = Path("dot.bmp");
  ASSERT_EQ(std::system(("/usr/bin/convert -size 1x1 xc:white BMP3:" + dot + " 2>/dev/null").c_str()), 0);
  const auto r = Convert({dot, Path("p.dxf")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("nothing to write: no polygons were found in '" + dot + "'"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(Path("p.dxf")));
}

}  // namespace
}  // namespace quill::testing
