// The choice of writer by extension, the refusals, and the file frame's failure rule.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/interaction.h"
#include "output/vector_output.h"
#include "output_fixtures.h"

namespace quill::output::testing {
namespace {

TEST(UpperExtensionTest, TakesTheLastDotOfTheNamePart) {
  // The extension starts at the last dot of the final path part and is upper-cased with its dot; a
  // dot in a folder name does not count, a name with no dot gives an empty string, and a trailing
  // dot gives ".".
  const std::pair<const char*, const char*> cases[] = {
      {"a.dxf", ".DXF"}, {"a.Dxf", ".DXF"},       {"/x/y/pic.tar.GbR", ".GBR"}, {"a.dxf.bak", ".BAK"},
      {"noext", ""},     {"/some.dir/noext", ""}, {"/some.dir/a.ai", ".AI"},    {"trailing.", "."},
  };
  for (const auto& [name, ext] : cases)
    EXPECT_EQ(UpperExtension(name), ext) << name;
}

TEST(VectorFormatsTest, TableListsEveryFormatOnce) {
  std::vector<std::string> extensions;
  // Every listed format needs a name and both writer functions; the list is sorted by extension,
  // each one present once.
  for (const auto& f : VectorFormats()) {
    EXPECT_FALSE(f.name.empty());
    EXPECT_NE(f.writePolyGroup, nullptr);
    EXPECT_NE(f.writePolygon, nullptr);
    extensions.emplace_back(f.extension);
  }
  EXPECT_EQ(extensions, (std::vector<std::string>{".ai", ".dxf", ".gbr", ".svg", ".wmf"}));
  // WMF is found in the table but marked unsupported, while an extension not in the table gives
  // nullptr.
  ASSERT_NE(FindVectorFormat("x.WMF"), nullptr);
  EXPECT_FALSE(FindVectorFormat("x.WMF")->supported);
  EXPECT_EQ(FindVectorFormat("x.png"), nullptr);
}

class DispatchTest : public TempDirTest {};

// Any case of an extension reaches its writer; the first line tells which writer wrote.
TEST_F(DispatchTest, ExtensionChoosesTheWriterInAnyCase) {
  const auto tree = SampleTree();
  // Each writer's first line tells them apart: the DXF group code line, the PostScript header, a
  // Gerber comment, and the SVG XML declaration.
  const std::pair<const char*, const char*> cases[] = {
      {"a.dxf", "  0"},
      {"b.Dxf", "  0"},
      {"c.DXF", "  0"},
      {"d.AI", "%!PS-Adobe-3.0"},
      {"e.gbr", "G04 quill Gerber Output*"},
      {"f.Svg", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"},
  };
  for (const auto& [name, firstLine] : cases) {
    ASSERT_TRUE(WritePolyGroupFile(Path(name), tree, TestContext())) << name;
    EXPECT_EQ(Lines(ReadFile(Path(name))).front(), firstLine) << name;
  }
}

// A temporary file left by a killed writer of the same target (its process is gone) is removed by
// the next write; one whose writer still runs, and files of other targets, stay.
TEST_F(DispatchTest, AKilledWritersTemporaryFileIsRemovedByTheNextWrite) {
  // A process id that no process has now: a child that has ended and been reaped.
  const pid_t child = ::fork();
  // _exit ends the child without running the test framework's exit handlers or flushing buffers it
  // copied from the parent.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  // Reaping the child frees its id, so no living process has that id unless the system hands it
  // out again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(::getpid());
  // Temporary names follow target.part-pid-count: two belong to the ended writer of out.svg, while
  // the others have a living pid, another target, a non-numeric pid or a different suffix.
  for (const std::string& name : std::vector<std::string>{
           "out.svg.part-" + dead + "-0", "out.svg.part-" + dead + "-17", "out.svg.part-" + alive + "-3",
           "other.svg.part-" + dead + "-0", "out.svg.part-x-1", "out.svg.partial"}) {
    WriteFile(Path(name), "half a file");
  }
  // Writing out.svg is what clears the stale temporaries of that same target.
  ASSERT_TRUE(WritePolyGroupFile(Path("out.svg"), SampleTree(), TestContext()));
  EXPECT_FALSE(fs::exists(Path("out.svg.part-" + dead + "-0")));
  EXPECT_FALSE(fs::exists(Path("out.svg.part-" + dead + "-17")));
  for (const std::string& kept :
       std::vector<std::string>{"out.svg.part-" + alive + "-3", "other.svg.part-" + dead + "-0",
                                "out.svg.part-x-1", "out.svg.partial"}) {
    EXPECT_TRUE(fs::exists(Path(kept))) << kept;
  }
}

TEST_F(DispatchTest, UnknownExtensionsWriteNothing) {
  const auto tree = SampleTree();
  const auto triangle = SampleTriangle();
  // "a.dxf.bak" has the extension .BAK and "a." has ".", neither of which names a format, so no
  // file may be created.
  for (const char* name : {"a.dxf.bak", "noext", "a.png", "a."}) {
    EXPECT_FALSE(WritePolyGroupFile(Path(name), tree, TestContext())) << name;
    EXPECT_FALSE(WritePolygonFile(Path(name), triangle, TestContext())) << name;
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(DispatchTest, RootWithoutChildrenIsRefusedEvenWithOwnPoints) {
  auto tree = SampleTree();
  // The root keeps its own points, so the refusal depends on the children alone.
  tree.Children.clear();
  ASSERT_FALSE(tree.Polygon.PolyPts.empty());
  for (const char* name : {"a.dxf", "a.ai", "a.gbr", "a.svg"}) {
    EXPECT_FALSE(WritePolyGroupFile(Path(name), tree, TestContext())) << name;
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(DispatchTest, EmptyInputIsRefusedBeforeAnythingIsCreated) {
  core::ScriptedInteraction interaction;
  core::TR2VPolyGroup emptyTree;
  // The tree's only child has no points and the polygon loses its points, so every format, WMF
  // included, must refuse.
  AddChild(emptyTree, 1, Poly({}, 0, {}));
  core::TR2VPolygonRec emptyPolygon = SampleTriangle();
  emptyPolygon.PolyPts.clear();
  for (const auto& format : VectorFormats()) {
    const std::string name = Path("x" + std::string(format.extension));
    EXPECT_FALSE(WritePolyGroupFile(name, emptyTree, TestContext(0, 10, &interaction))) << name;
    EXPECT_FALSE(WritePolygonFile(name, emptyPolygon, TestContext(0, 10, &interaction))) << name;
    // The writers themselves refuse too when called directly.
    EXPECT_FALSE(format.writePolyGroup(name, emptyTree, TestContext(0, 10, &interaction))) << name;
  }
  EXPECT_TRUE(Entries().empty());
  // No busy indicator and no message: the emptiness check comes before both, before the WMF
  // refusal message as well.
  EXPECT_EQ(interaction.busyCalls, 0);
  EXPECT_TRUE(interaction.messages.empty());
}

TEST_F(DispatchTest, MetafileAnswersNotSupported) {
  core::ScriptedInteraction interaction;
  const auto tree = SampleTree();
  // Each WMF request shows one message and returns false, whatever the case of the extension.
  EXPECT_FALSE(WritePolyGroupFile(Path("a.wmf"), tree, TestContext(0, 10, &interaction)));
  EXPECT_FALSE(WritePolygonFile(Path("b.WMF"), SampleTriangle(), TestContext(0, 10, &interaction)));
  EXPECT_EQ(interaction.messages,
            (std::vector<std::string>{"Sorry, not supported yet.", "Sorry, not supported yet."}));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(DispatchTest, BusyIndicatorIsShownAndRestored) {
  core::ScriptedInteraction interaction;
  // One busy call per write, and a depth back at 0 shows the indicator was restored.
  ASSERT_TRUE(WritePolyGroupFile(Path("a.dxf"), SampleTree(), TestContext(0, 10, &interaction)));
  EXPECT_EQ(interaction.busyCalls, 1);
  EXPECT_EQ(interaction.busyDepth, 0);
  // Also after a failure.
  EXPECT_FALSE(WritePolyGroupFile(Path("b.ai"), SampleTree(), TestContext(7, 10, &interaction)));
  EXPECT_EQ(interaction.busyCalls, 2);
  EXPECT_EQ(interaction.busyDepth, 0);
}

// Each way a write can fail leaves no file behind, and an existing file keeps its contents.
struct FailureCase {
  // what labels the case in failure output, file is a name inside the test folder, and lineType
  // and res go to TestContext.
  const char* what;
  const char* file;
  int32_t lineType;
  int32_t res;
  int32_t color;  // given to the first child
};
// AI and SVG refuse an unsupported line type and a colour with the top bit set; DXF and Gerber
// refuse a resolution of zero or below.
const FailureCase kFailures[] = {
    {"AI line type 2", "f.ai", 2, 10, 0x00FF00},
    {"AI colour with top bit", "f.ai", 0, 10, static_cast<int32_t>(0x80000000u)},
    {"SVG line type 5", "f.svg", 5, 10, 0x00FF00},
    {"SVG colour with top bit", "f.svg", 1, 10, -1},
    {"DXF resolution 0", "f.dxf", 0, 0, 0},
    {"Gerber resolution -3", "f.gbr", 0, -3, 0},
};

class WriteFailureTest : public TempDirTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailureTest, LeavesNoFileAndKeepsAnExistingOne) {
  const auto& c = GetParam();
  auto tree = SampleTree();
  tree.Children[0]->Polygon.Color = c.color;
  // The first attempt starts from an empty folder and must leave it empty; the second starts from
  // an existing file and must keep its content with no temporary beside it.
  EXPECT_FALSE(WritePolyGroupFile(Path(c.file), tree, TestContext(c.lineType, c.res))) << c.what;
  EXPECT_TRUE(Entries().empty()) << c.what;

  WriteFile(Path(c.file), "keep me");
  EXPECT_FALSE(WritePolyGroupFile(Path(c.file), tree, TestContext(c.lineType, c.res))) << c.what;
  EXPECT_EQ(ReadFile(Path(c.file)), "keep me") << c.what;
  EXPECT_EQ(Entries(), std::vector<std::string>{c.file}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Output, WriteFailureTest, ::testing::ValuesIn(kFailures));

// A Bezier outline whose last segment is incomplete (tiny regions can give one) is written
// without that segment instead of leaving a broken operator line.
TEST_F(DispatchTest, IncompleteBezierSegmentIsLeftOut) {
  auto triangle = SampleTriangle();
  triangle.BezierPts.pop_back();  // 6 points: one complete segment and two loose points
  ASSERT_TRUE(WritePolygonFile(Path("t.ai"), triangle, TestContext(1)));
  const auto ai = Lines(ReadFile(Path("t.ai")));
  const auto m = std::find(ai.begin(), ai.end(), "0.0 20.0 m");
  ASSERT_NE(m, ai.end());
  EXPECT_EQ(std::vector<std::string>(m, m + 4),
            (std::vector<std::string>{"0.0 20.0 m", "10.0 10.0 20.0 5.0 20.0 0.0 c", "f", "U"}));

  ASSERT_TRUE(WritePolygonFile(Path("t.svg"), triangle, TestContext(1)));
  EXPECT_NE(ReadFile(Path("t.svg")).find(R"(d="M0.5 0.5 C10.5 10.5 20.5 15.5 20.5 20.5 Z")"),
            std::string::npos);

  triangle.BezierPts.resize(2);  // an anchor and a loose point: just the start
  ASSERT_TRUE(WritePolygonFile(Path("u.ai"), triangle, TestContext(1)));
  const auto two = Lines(ReadFile(Path("u.ai")));
  const auto m2 = std::find(two.begin(), two.end(), "0.0 20.0 m");
  ASSERT_NE(m2, two.end());
  // With no complete segment the move is followed at once by the fill.
  EXPECT_EQ(*(m2 + 1), "f");
}

TEST_F(DispatchTest, FileThatCannotBeCreatedGivesFalse) {
  // Creation fails for a missing folder, for a path under a plain file, and for a folder at the
  // target path.
  EXPECT_FALSE(WritePolyGroupFile((dir_ / "missing" / "a.ai").string(), SampleTree(), TestContext()));
  WriteFile(Path("plain"), "x");
  EXPECT_FALSE(WritePolyGroupFile((dir_ / "plain" / "a.dxf").string(), SampleTree(), TestContext()));
  fs::create_directories(dir_ / "folder.svg");
  EXPECT_FALSE(WritePolyGroupFile((dir_ / "folder.svg").string(), SampleTree(), TestContext()));
  // The folder at the target stays empty, and the only entries are "plain" and "folder.svg".
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.svg"));
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(DispatchTest, UnwritableFolderOrFileGivesFalse) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  const auto sub = dir_ / "ro";
  fs::create_directories(sub);
  // A read-only folder refuses the new file; permissions are restored before checking that it
  // stayed empty.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(WritePolyGroupFile((sub / "a.dxf").string(), SampleTree(), TestContext()));
  fs::permissions(sub, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(sub));

  WriteFile(Path("locked.gbr"), "old");
  fs::permissions(Path("locked.gbr"), fs::perms::owner_read);
  // A read-only existing file makes the write fail and keeps its old content.
  EXPECT_FALSE(WritePolyGroupFile(Path("locked.gbr"), SampleTree(), TestContext()));
  EXPECT_EQ(ReadFile(Path("locked.gbr")), "old");
}

TEST_F(DispatchTest, OverwritesAnExistingFileOnSuccess) {
  WriteFile(Path("a.gbr"), "old contents that are longer than nothing");
  ASSERT_TRUE(WritePolyGroupFile(Path("a.gbr"), SampleTree(), TestContext()));
  // Gerber output ends with M02, and no temporary remains beside the replaced file.
  EXPECT_EQ(Lines(ReadFile(Path("a.gbr"))).back(), "M02");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.gbr"});
}

TEST(PolyGroupExtentTest, CoversEveryGroupAndIsZeroWithoutPoints) {
  const auto tree = SampleTree();
  // The extent covers the root outline and every child's outline; without the root's points it
  // shrinks to the children's box.
  EXPECT_EQ(GetPolyGroupExtent(tree), (core::TRect{0, 0, 990, 490}));
  auto inner = SampleTree();
  inner.Polygon.PolyPts.clear();
  EXPECT_EQ(GetPolyGroupExtent(inner), (core::TRect{100, 50, 900, 450}));
  core::TR2VPolyGroup none;
  AddChild(none, 1, Poly({}, 0, {}));
  // No points anywhere gives an all-zero rectangle.
  EXPECT_EQ(GetPolyGroupExtent(none), (core::TRect{0, 0, 0, 0}));
}

TEST(LocalDateTimeTest, IsFixedWidthDigits) {
  // The digits depend on the local time zone, so only the year and the positions of the separators
  // in the 19-character form are checked.
  const std::string text = FormatLocalDateTime(1767322800);  // early January 2026
  ASSERT_EQ(text.size(), 19u) << text;
  EXPECT_EQ(text.substr(0, 5), "2026-");
  for (size_t i : {4u, 7u})
    EXPECT_EQ(text[i], '-');
  EXPECT_EQ(text[10], ' ');
  for (size_t i : {13u, 16u})
    EXPECT_EQ(text[i], ':');
}

TEST(HeaderValuesTest, NameTheRunningProgramAndSystem) {
  const auto values = CurrentHeaderValues();
  // The program name is the name of the running test program, and the system description must fit
  // on one line.
  EXPECT_EQ(values.programName, "test_output");
  EXPECT_EQ(values.dateTime.size(), 19u);
  EXPECT_FALSE(values.systemDescription.empty());
  EXPECT_EQ(values.systemDescription.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace quill::output::testing
