// Third-party readers accept what we write and paint what we meant: ezdxf audits the DXF files,
// gerbv renders the Gerber files, rsvg-convert renders the SVG files and Ghostscript renders the
// Illustrator files through a small prolog of ours that defines the Illustrator operators.
// A check is skipped only when its tool is not installed.
#include <sys/wait.h>

#include <array>
#include <cstdlib>

#include "output/vector_output.h"
#include "output_fixtures.h"

namespace quill::output::testing {
namespace {

struct ToolRun {
  int exitCode = -1;
  std::string out;  // stdout and stderr together
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ToolRun RunTool(const std::string& command, const fs::path& dir) {
  const auto log = dir / "tool.log";
  const int status = std::system((command + " >" + Quote(log.string()) + " 2>&1").c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(log);
  return run;
}

bool HaveTool(const std::string& path) {
  return fs::exists(path);
}

struct Rgb8 {
  int r, g, b;
};

// A binary PPM (P6, maxval 255) as written by Ghostscript and ImageMagick.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  Rgb8 At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Picture ReadPpm(const fs::path& path) {
  const std::string data = ReadFile(path);
  Picture p;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < data.size() && (std::isspace(static_cast<unsigned char>(data[pos])) || data[pos] == '#')) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n')
          ++pos;
      } else {
        ++pos;
      }
    }
    const size_t start = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos])))
      ++pos;
    return data.substr(start, pos - start);
  };
  if (token() != "P6") return p;
  const int w = std::stoi(token());
  const int h = std::stoi(token());
  if (std::stoi(token()) != 255) return p;
  ++pos;
  if (w <= 0 || h <= 0 || data.size() < pos + static_cast<size_t>(w) * h * 3) return p;
  p.width = w;
  p.height = h;
  p.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos) + w * h * 3);
  return p;
}

// A PNG flattened on white, as a PPM.
Picture PngPicture(const fs::path& png, const fs::path& dir) {
  const auto ppm = dir / "flat.ppm";
  const auto run = RunTool("/usr/bin/convert " + Quote(png.string()) +
                               " -background white -flatten -depth 8 ppm:" + Quote(ppm.string()),
                           dir);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  return ReadPpm(ppm);
}

bool Near(Rgb8 a, Rgb8 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string Show(Rgb8 c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

constexpr Rgb8 kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

// Points of the sample tree's picture (100 x 50, y down) well inside one region each.
struct Probe {
  int x, y;
  Rgb8 color;
};
const Probe kTreeProbes[] = {
    {5, 5, kWhite},  {95, 45, kWhite}, {50, 10, kWhite}, {15, 10, kRed},   {35, 40, kRed},
    {25, 20, kBlue}, {50, 37, kGreen}, {75, 12, kBlack}, {65, 18, kBlack}, {75, 30, kWhite},
};

void ExpectProbes(const Picture& picture, std::span<const Probe> probes, int tolerance,
                  const std::string& what) {
  ASSERT_GT(picture.width, 0) << what;
  for (const auto& p : probes) {
    ASSERT_LT(p.x, picture.width);
    ASSERT_LT(p.y, picture.height);
    EXPECT_TRUE(Near(picture.At(p.x, p.y), p.color, tolerance))
        << what << " at " << p.x << "," << p.y << ": " << Show(picture.At(p.x, p.y)) << " expected "
        << Show(p.color);
  }
}

class ReaderCheckTest : public TempDirTest {};

TEST_F(ReaderCheckTest, DxfPassesEzdxfAudit) {
  if (!HaveTool("/usr/bin/python3") || RunTool("/usr/bin/python3 -c 'import ezdxf'", dir_).exitCode != 0) {
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  const std::string script = std::string(QUILL_SOURCE_DIR) + "/tests/output/dxf_audit.py";
  ASSERT_TRUE(WritePolyGroupFile(Path("tree.dxf"), SampleTree(), TestContext()));
  ASSERT_TRUE(WritePolygonFile(Path("triangle.dxf"), SampleTriangle(), TestContext()));
  core::TR2VPolyGroup flat;  // every group on layer 0: no layer table, no entities
  flat.Polygon = Poly({}, 0, {0, 0, 9, 9});
  AddChild(flat, 0, Poly(Pts({{0, 0}, {10, 0}, {10, 10}}), 0, {}));
  ASSERT_TRUE(WritePolyGroupFile(Path("flat.dxf"), flat, TestContext()));

  const std::pair<const char*, const char*> cases[] = {
      {"tree.dxf", "entities 4 vertices 15 layers Layer1,Layer2\n"},
      {"triangle.dxf", "entities 1 vertices 3 layers Layer0\n"},
      {"flat.dxf", "entities 0 vertices 0 layers \n"},
  };
  for (const auto& [file, expected] : cases) {
    const auto run = RunTool("/usr/bin/python3 " + Quote(script) + " " + Quote(Path(file)), dir_);
    EXPECT_EQ(run.exitCode, 0) << file << ": " << run.out;
    EXPECT_EQ(run.out, expected) << file;
  }
}

TEST_F(ReaderCheckTest, GerberRendersInGerbvWithItsPolarities) {
  if (!HaveTool("/usr/bin/gerbv") || !HaveTool("/usr/bin/convert"))
    GTEST_SKIP() << "gerbv or ImageMagick missing";
  // A background region (clear), a part inside it (dark) with a hole (clear), and a second part.
  core::TR2VPolyGroup root;
  root.Polygon = Poly({}, 0, {0, 0, 99, 49});
  auto& background = AddChild(root, 1, Poly(Pts({{0, 0}, {990, 0}, {990, 490}, {0, 490}}), 0xFFFFFF, {}));
  auto& part = AddChild(background, 2, Poly(Pts({{100, 50}, {400, 50}, {400, 450}, {100, 450}}), 0, {}));
  AddChild(part, 3, Poly(Pts({{200, 150}, {300, 150}, {300, 250}, {200, 250}}), 0xFFFFFF, {}));
  AddChild(background, 2, Poly(Pts({{600, 50}, {900, 50}, {900, 200}, {600, 200}}), 0, {}));
  ASSERT_TRUE(WritePolyGroupFile(Path("t.gbr"), root, TestContext()));

  // One pixel is 0.001 inch: at 1000 dpi the window from the origin shows the picture 1:1.
  const auto run =
      RunTool("/usr/bin/gerbv -x png -B 0 -D 1000 -O 0x0 -W 0.1x0.05 -b '#ffffff' -f '#000000ff' -o " +
                  Quote(Path("t.png")) + " " + Quote(Path("t.gbr")),
              dir_);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("CRITICAL"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("rror"), std::string::npos) << run.out;
  const Picture picture = PngPicture(Path("t.png"), dir_);
  ASSERT_EQ(picture.width, 100);
  ASSERT_EQ(picture.height, 50);
  const Probe probes[] = {
      {15, 10, kBlack}, {35, 40, kBlack}, {25, 20, kWhite},
      {75, 12, kBlack}, {50, 30, kWhite}, {5, 5, kWhite},
  };
  ExpectProbes(picture, probes, 8, "gerbv");

  // A dark frame (the outermost region) around a light field holding a dark pad, and a dark pad
  // in the field touching the frame's corner: copper where the picture is dark.
  core::TR2VPolyGroup board;
  board.Polygon = Poly({}, 0, {0, 0, 99, 49});
  auto& frame = AddChild(board, 1, Poly(Pts({{0, 0}, {990, 0}, {990, 490}, {0, 490}}), 0x000000, {}));
  auto& field = AddChild(frame, 2, Poly(Pts({{100, 50}, {890, 50}, {890, 440}, {100, 440}}), 0xFFFFFF, {}));
  AddChild(field, 3, Poly(Pts({{400, 150}, {600, 150}, {600, 350}, {400, 350}}), 0x101010, {}));
  AddChild(field, 3, Poly(Pts({{100, 50}, {250, 50}, {250, 150}, {100, 150}}), 0x000000, {}));
  ASSERT_TRUE(WritePolyGroupFile(Path("b.gbr"), board, TestContext()));
  const auto boardRun =
      RunTool("/usr/bin/gerbv -x png -B 0 -D 1000 -O 0x0 -W 0.1x0.05 -b '#ffffff' -f '#000000ff' -o " +
                  Quote(Path("b.png")) + " " + Quote(Path("b.gbr")),
              dir_);
  EXPECT_EQ(boardRun.exitCode, 0) << boardRun.out;
  const Picture boardPicture = PngPicture(Path("b.png"), dir_);
  const Probe boardProbes[] = {
      {5, 25, kBlack},  {50, 3, kBlack},  {95, 25, kBlack}, {30, 30, kWhite},
      {80, 20, kWhite}, {50, 25, kBlack}, {17, 10, kBlack},
  };
  ExpectProbes(boardPicture, boardProbes, 8, "gerbv board");

  ASSERT_TRUE(WritePolygonFile(Path("p.gbr"), SampleTriangle(), TestContext()));
  const auto single =
      RunTool("/usr/bin/gerbv -x png -o " + Quote(Path("p.png")) + " " + Quote(Path("p.gbr")), dir_);
  EXPECT_EQ(single.out.find("CRITICAL"), std::string::npos) << single.out;
  EXPECT_TRUE(fs::exists(Path("p.png")));
}

TEST_F(ReaderCheckTest, SvgRendersAsTheSourcePicture) {
  if (!HaveTool("/usr/bin/rsvg-convert") || !HaveTool("/usr/bin/convert")) {
    GTEST_SKIP() << "rsvg-convert or ImageMagick missing";
  }
  for (int lineType : {0, 1}) {
    const std::string svg = Path("t" + std::to_string(lineType) + ".svg");
    ASSERT_TRUE(WritePolyGroupFile(svg, SampleTree(), TestContext(lineType)));
    const auto run = RunTool("/usr/bin/rsvg-convert -o " + Quote(Path("t.png")) + " " + Quote(svg), dir_);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const Picture picture = PngPicture(Path("t.png"), dir_);
    // The SVG is exactly the size of the picture.
    ASSERT_EQ(picture.width, 100);
    ASSERT_EQ(picture.height, 50);
    std::vector<Probe> probes(std::begin(kTreeProbes), std::end(kTreeProbes));
    if (lineType == 1)
      std::erase_if(probes, [](const Probe& p) { return p.color.g == 255 && p.color.r == 0; });
    ExpectProbes(picture, probes, 8, "rsvg line type " + std::to_string(lineType));
    // Outline points sit on pixel centres, so the first and last columns of the red box are
    // half covered alike; a missing or doubled half-pixel shift would cover one fully.
    const Rgb8 left = picture.At(10, 30), right = picture.At(40, 30);
    EXPECT_TRUE(Near(left, {255, 128, 128}, 40)) << Show(left);
    EXPECT_TRUE(Near(right, {255, 128, 128}, 40)) << Show(right);
  }
}

// A file name holds characters the formats give a meaning: written into the Gerber comments as
// they are, "*" ends a comment early and "%" opens an extended command, and gerbv shows nothing.
// The names are written with those characters replaced, and the file reads as any other; in the
// Illustrator title the parentheses and backslashes of a name are escaped as a PostScript string.
TEST_F(ReaderCheckTest, FileNamesCannotBreakTheFiles) {
  ASSERT_TRUE(WritePolyGroupFile(Path("a*b%c.gbr"), SampleTree(), TestContext()));
  const std::string gerber = ReadFile(Path("a*b%c.gbr"));
  EXPECT_NE(gerber.find("G04 LAYER: a_b_c.gbr*\r\n"), std::string::npos) << gerber.substr(0, 300);
  EXPECT_EQ(gerber.find("a*b"), std::string::npos);
  if (HaveTool("/usr/bin/gerbv") && HaveTool("/usr/bin/convert")) {
    const auto run =
        RunTool("/usr/bin/gerbv -x png -B 0 -D 1000 -O 0x0 -W 0.1x0.05 -b '#ffffff' -f '#000000ff' -o " +
                    Quote(Path("n.png")) + " " + Quote(Path("a*b%c.gbr")),
                dir_);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("rror"), std::string::npos) << run.out;
    const Picture picture = PngPicture(Path("n.png"), dir_);
    int dark = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x)
        dark += picture.At(x, y).r < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 100) << "gerbv drew nothing";
  }

  ASSERT_TRUE(WritePolyGroupFile(Path("x(1) \\ y).ai"), SampleTree(), TestContext()));
  const std::string ai = ReadFile(Path("x(1) \\ y).ai"));
  EXPECT_NE(ai.find("%%Title: (" + dir_.string() + "/x(1) \\\\ y\\).ai)\r\n"), std::string::npos)
      << ai.substr(0, 400);
  ASSERT_TRUE(WritePolyGroupFile(Path("((a.ai"), SampleTree(), TestContext()));
  EXPECT_NE(ReadFile(Path("((a.ai")).find("/\\(\\(a.ai)\r\n"), std::string::npos);
}

TEST_F(ReaderCheckTest, IllustratorRendersInGhostscript) {
  if (!HaveTool("/usr/bin/gs")) GTEST_SKIP() << "Ghostscript missing";
  const std::string prolog = std::string(QUILL_SOURCE_DIR) + "/tests/data/output/ai_prolog.ps";
  for (int lineType : {0, 1}) {
    const std::string ai = Path("t" + std::to_string(lineType) + ".ai");
    ASSERT_TRUE(WritePolyGroupFile(ai, SampleTree(), TestContext(lineType)));
    // One point per pixel: the bounding box 0 0 99 49 is 100 x 50 device pixels at 72 dpi.
    const auto run = RunTool(
        "/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -dUseFastColor=true -sDEVICE=ppmraw -g100x50 "
        "-r72 -sOutputFile=" +
            Quote(Path("t.ppm")) + " " + Quote(prolog) + " " + Quote(ai),
        dir_);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "") << run.out;
    // Ghostscript paints y up, as the file says: the picture comes out upright.
    std::vector<Probe> probes(std::begin(kTreeProbes), std::end(kTreeProbes));
    if (lineType == 1)
      std::erase_if(probes, [](const Probe& p) { return p.color.g == 255 && p.color.r == 0; });
    ExpectProbes(ReadPpm(Path("t.ppm")), probes, 8, "gs line type " + std::to_string(lineType));
  }
}

}  // namespace
}  // namespace quill::output::testing
