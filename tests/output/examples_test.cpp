// The writers' documented examples: the output frame, the colours, the Gerber coordinates and
// polarities, the DXF elevations, and the ordering of layers and nested groups.
#include <algorithm>

#include "output/ai_writer.h"
#include "output/dxf_writer.h"
#include "output/gerber_writer.h"
#include "output/vector_output.h"
#include "output_fixtures.h"

namespace quill::output::testing {
namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines that follow each occurrence of a marker line (the value of a DXF group code).
std::vector<std::string> ValuesAfter(const std::vector<std::string>& lines, const std::string& marker) {
  std::vector<std::string> values;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == marker) values.push_back(lines[i + 1]);
  }
  return values;
}

// The root of a 640 x 480 picture with one child.
core::TR2VPolyGroup Picture640(core::TR2VPolygonRec child) {
  core::TR2VPolyGroup root;
  root.Polygon = Poly({}, 0xFFFFFF, {0, 0, 639, 479});
  AddChild(root, 1, std::move(child));
  return root;
}

class ExamplesTest : public TempDirTest {
 protected:
  std::vector<std::string> Write(const std::string& name, const core::TR2VPolyGroup& tree,
                                 int32_t lineType = 0) {
    EXPECT_TRUE(WritePolyGroupFile(Path(name), tree, TestContext(lineType))) << name;
    return Lines(ReadFile(Path(name)));
  }
};

TEST_F(ExamplesTest, FrameOf640x480PictureHasOriginAtBottomLeft) {
  // Vector points at pixel (0, 479) and (639, 0).
  const auto tree = Picture640(Poly(Pts({{0, 4790}, {6390, 0}, {6390, 4790}}), 0, {0, 0, 639, 479}));
  const auto ai = Write("p.ai", tree);
  EXPECT_TRUE(Contains(ai, "%%BoundingBox:0 0 639 479"));
  EXPECT_TRUE(Contains(ai, "%AI3_TemplateBox:0 0 639 479"));
  EXPECT_TRUE(Contains(ai, "0.0 0.0 m"));
  EXPECT_TRUE(Contains(ai, "639.0 479.0 L"));
  const auto dxf = Write("p.dxf", tree);
  EXPECT_EQ(ValuesAfter(dxf, " 10"),
            (std::vector<std::string>{"0.0000", "639.0000", "0.0000", "0.0000", "639.0000", "639.0000"}));
  const auto gbr = Write("p.gbr", tree);
  EXPECT_TRUE(Contains(gbr, "X0Y0D02*"));
  EXPECT_TRUE(Contains(gbr, "X6390Y4790D01*"));
}

TEST_F(ExamplesTest, SquareIsClosedWithItsFirstPoint) {
  const auto tree = Picture640(Poly(Pts({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), 0, {0, 0, 10, 10}));
  const auto ai = Write("s.ai", tree);
  const auto m = std::find(ai.begin(), ai.end(), "0.0 479.0 m");
  ASSERT_NE(m, ai.end());
  EXPECT_EQ(std::vector<std::string>(m, m + 7),
            (std::vector<std::string>{"0.0 479.0 m", "10.0 479.0 L", "10.0 469.0 L", "0.0 469.0 L",
                                      "0.0 479.0 L", "f", "U"}));
}

TEST(CmykTest, ConvertsWithUnderColourRemoval) {
  struct Case {
    int r, g, b;
    Cmyk expected;
  };
  const Case cases[] = {
      {255, 255, 255, {0, 0, 0, 0}},   {255, 0, 0, {0, 255, 255, 0}},   {0, 0, 0, {0, 0, 0, 255}},
      {128, 64, 0, {0, 64, 128, 127}}, {10, 200, 250, {240, 50, 0, 5}},
  };
  for (const auto& c : cases) {
    const Cmyk v = RgbToCmyk(c.r, c.g, c.b);
    EXPECT_EQ((std::array{v.c, v.m, v.y, v.k}),
              (std::array{c.expected.c, c.expected.m, c.expected.y, c.expected.k}))
        << c.r << "," << c.g << "," << c.b;
  }
}

TEST_F(ExamplesTest, FillLinesCarryTheCmykColour) {
  const std::pair<int32_t, const char*> cases[] = {
      {0xFFFFFF, "0.00 0.00 0.00 0.00 k"},
      {0x0000FF, "0.00 1.00 1.00 0.00 k"},  // red is the lowest byte
      {0x000000, "0.00 0.00 0.00 1.00 k"},
      {0x004080, "0.00 0.25 0.50 0.50 k"},  // R 128, G 64, B 0
  };
  for (const auto& [color, line] : cases) {
    const auto tree = Picture640(Poly(Pts({{0, 0}, {10, 0}, {10, 10}}), color, {}));
    EXPECT_TRUE(Contains(Write("c.ai", tree), line)) << line;
  }
}

TEST_F(ExamplesTest, BezierOutlineOfSevenPointsGivesTwoCurveLines) {
  const auto tree = Picture640(Poly(Pts({{0, 0}, {10, 0}, {10, 10}}), 0, {},
                                    Pts({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {0, 10}, {0, 0}})));
  const auto ai = Write("b.ai", tree, 1);
  EXPECT_TRUE(Contains(ai, "%%LineType: (Bezier Curve)"));
  const auto m = std::find(ai.begin(), ai.end(), "0.0 479.0 m");
  ASSERT_NE(m, ai.end());
  EXPECT_EQ(std::vector<std::string>(m, m + 4),
            (std::vector<std::string>{"0.0 479.0 m", "1.0 479.0 2.0 479.0 3.0 479.0 c",
                                      "3.0 478.0 0.0 478.0 0.0 479.0 c", "f"}));
}

TEST_F(ExamplesTest, PolygonWithEmptyBezierStillGivesHeaderAndTrailer) {
  auto triangle = SampleTriangle();
  triangle.BezierPts.clear();
  ASSERT_TRUE(WritePolygonFile(Path("t.ai"), triangle, TestContext(1)));
  const auto ai = Lines(ReadFile(Path("t.ai")));
  EXPECT_EQ(ai.size(), 37u + 6u);
  EXPECT_EQ(ai[36], "1 D");
  EXPECT_EQ(ai[37], "%%PageTrailer");
  EXPECT_EQ(ai.back(), "%%EOF");
}

TEST_F(ExamplesTest, GroupsNestOnlyWhereThereAreChildren) {
  // root -> A (leaf), B (own outline empty) -> C (leaf)
  core::TR2VPolyGroup root;
  root.Polygon = Poly({}, 0, {0, 0, 9, 9});
  AddChild(root, 1, Poly(Pts({{0, 0}, {10, 0}, {10, 10}}), 0x0000FF, {}));
  auto& b = AddChild(root, 1, Poly({}, 0, {}));
  AddChild(b, 2, Poly(Pts({{0, 0}, {20, 0}, {20, 20}}), 0xFF0000, {}));
  auto ai = Write("n.ai", root);
  const auto first = std::find(ai.begin(), ai.end(), "1 D") + 1;
  const auto last = std::find(ai.begin(), ai.end(), "%%PageTrailer");
  std::vector<std::string> body(first, last);
  const std::vector<std::string> expected = {
      "u",  // root
      "0.00 1.00 1.00 0.00 k",
      "u",
      "0.0 9.0 m",
      "1.0 9.0 L",
      "1.0 8.0 L",
      "0.0 9.0 L",
      "f",
      "U",  // A
      "u",  // B
      "1.00 1.00 0.00 0.00 k",
      "u",
      "0.0 9.0 m",
      "2.0 9.0 L",
      "2.0 7.0 L",
      "0.0 9.0 L",
      "f",
      "U",  // C
      "U",  // B
      "U",  // root
  };
  EXPECT_EQ(body, expected);
}

TEST_F(ExamplesTest, GerberCoordinatesRoundToTenthsOfAPixel) {
  // Origin at pixel (0, 479); 25 units right is 2.5 pixels, 1 unit right 0.1 pixel; ties go even.
  const auto tree =
      Picture640(Poly(Pts({{0, 0}, {25, 0}, {1, 0}, {0, 4790}, {-25, 4789}}), 0, {0, 0, 639, 479}));
  const auto gbr = Write("g.gbr", tree);
  const auto start = std::find(gbr.begin(), gbr.end(), "G36*");
  ASSERT_NE(start, gbr.end());
  EXPECT_EQ(std::vector<std::string>(start, start + 7),
            (std::vector<std::string>{"G36*", "X0Y4790D02*", "X25Y4790D01*", "X1Y4790D01*", "X0Y0D01*",
                                      "X-25Y1D01*", "G37*"}));

  // Res 4: 1 unit is 0.25 pixel, 2.5 Gerber units, which goes to the even 2; 3 units give 7.5 -> 8.
  core::TR2VPolyGroup r4;
  r4.Polygon = Poly({}, 0, {0, 0, 9, 9});
  AddChild(r4, 1, Poly(Pts({{1, 36}, {3, 36}, {0, 36}}), 0, {}));
  ASSERT_TRUE(WritePolyGroupFile(Path("r4.gbr"), r4, TestContext(0, 4)));
  const auto lines = Lines(ReadFile(Path("r4.gbr")));
  EXPECT_TRUE(Contains(lines, "X2Y0D02*"));
  EXPECT_TRUE(Contains(lines, "X8Y0D01*"));
}

// The polarity lines and region starts of a written Gerber file.
std::vector<std::string> GerberShape(const std::vector<std::string>& gbr) {
  std::vector<std::string> shape;
  for (const auto& line : gbr) {
    if (line.rfind("%LP", 0) == 0 || line.find("D02*") != std::string::npos || line == "M02")
      shape.push_back(line);
  }
  return shape;
}

// A light page with a dark part holding a light hole: clear, dark, clear by layer, as by depth,
// each layer's regions in pre-order, then the end line.
TEST_F(ExamplesTest, GerberPolarityOfALightPageAlternatesByLayer) {
  core::TR2VPolyGroup root;
  root.Polygon = Poly({}, 0, {0, 0, 99, 99});
  auto& a = AddChild(root, 1, Poly(Pts({{10, 10}, {20, 10}, {20, 20}}), 0xFFFFFF, {}));
  auto& b = AddChild(a, 2, Poly(Pts({{30, 10}, {40, 10}, {40, 20}}), 0x000000, {}));
  AddChild(b, 3, Poly(Pts({{50, 10}, {60, 10}, {60, 20}}), 0xF0F0F0, {}));
  AddChild(root, 1, Poly(Pts({{70, 10}, {80, 10}, {80, 20}}), 0xFFFFFF, {}));
  const auto gbr = Write("l.gbr", root);
  EXPECT_EQ(GerberShape(gbr), (std::vector<std::string>{"%LPC*%", "X10Y980D02*", "X70Y980D02*", "%LPD*%",
                                                        "X30Y980D02*", "%LPC*%", "X50Y980D02*", "M02"}));
  EXPECT_EQ(gbr.back(), "M02");
}

// The polarity is the colour's whatever the depth: a dark frame around a light field with a
// dark pad is dark, clear, dark (by depth it came out as a negative); a layer holding a dark and a
// light region switches between them; a grey of 128 counts as light, one of 127 as dark, and a
// saturated blue as dark, a saturated green as light (luminance, not the channel mean).
TEST_F(ExamplesTest, GerberPolarityFollowsTheColour) {
  core::TR2VPolyGroup root;
  root.Polygon = Poly({}, 0, {0, 0, 99, 99});
  auto& frame = AddChild(root, 1, Poly(Pts({{0, 0}, {10, 0}, {10, 10}}), 0x000000, {}));
  auto& field = AddChild(frame, 2, Poly(Pts({{1, 0}, {10, 0}, {10, 10}}), 0xFFFFFF, {}));
  AddChild(field, 3, Poly(Pts({{2, 0}, {10, 0}, {10, 10}}), 0x202020, {}));
  AddChild(field, 3, Poly(Pts({{3, 0}, {10, 0}, {10, 10}}), 0x808080, {}));
  AddChild(field, 3, Poly(Pts({{4, 0}, {10, 0}, {10, 10}}), 0x7F7F7F, {}));
  AddChild(field, 3, Poly(Pts({{5, 0}, {10, 0}, {10, 10}}), 0xFF0000, {}));  // blue
  AddChild(field, 3, Poly(Pts({{6, 0}, {10, 0}, {10, 10}}), 0x00FF00, {}));  // green
  EXPECT_EQ(GerberShape(Write("f.gbr", root)),
            (std::vector<std::string>{"%LPD*%", "X0Y990D02*", "%LPC*%", "X1Y990D02*", "%LPD*%", "X2Y990D02*",
                                      "%LPC*%", "X3Y990D02*", "%LPD*%", "X4Y990D02*", "X5Y990D02*", "%LPC*%",
                                      "X6Y990D02*", "M02"}));
}

TEST_F(ExamplesTest, GerberLayerWithoutPointsKeepsItsPolarityLine) {
  core::TR2VPolyGroup root;
  root.Polygon = Poly({}, 0, {0, 0, 9, 9});
  auto& a = AddChild(root, 1, Poly({}, 0, {}));
  AddChild(a, 2, Poly(Pts({{0, 0}, {10, 0}, {10, 10}}), 0, {}));
  const auto gbr = Write("e.gbr", root);
  const auto lpc = std::find(gbr.begin(), gbr.end(), "%LPC*%");
  ASSERT_NE(lpc, gbr.end());
  EXPECT_EQ(*(lpc + 1), "%LPD*%");
  EXPECT_EQ(*(lpc + 2), "G36*");
}

TEST_F(ExamplesTest, DxfElevationStepsByLayer) {
  // Extent 0..2000 by 0..1000 units, Res 10, four layers: zstep 50, layer 3 at 150.
  core::TR2VPolyGroup root;
  root.Polygon = Poly(Pts({{0, 0}, {2000, 0}, {2000, 1000}}), 0, {0, 0, 200, 100});
  core::TR2VPolyGroup* parent = &root;
  for (int layer = 1; layer <= 4; ++layer) {
    parent = &AddChild(*parent, layer, Poly(Pts({{100, 100}, {200, 100}, {200, 200}}), 0, {}));
  }
  const auto dxf = Write("z.dxf", root);
  // VERTEX, 8, layer, 10, x, 20, y, 30, z.
  std::vector<std::string> vertexZ;
  for (size_t i = 0; i + 8 < dxf.size(); ++i) {
    if (dxf[i] == "VERTEX") vertexZ.push_back(dxf[i + 8]);
  }
  EXPECT_EQ(vertexZ, (std::vector<std::string>{"50.0000", "50.0000", "50.0000", "100.0000", "100.0000",
                                               "100.0000", "150.0000", "150.0000", "150.0000", "200.0000",
                                               "200.0000", "200.0000"}));
  EXPECT_EQ(ValuesAfter(dxf, " 62"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(ValuesAfter(dxf, " 70")[4], "  4");  // the layer count, right-aligned
}

TEST_F(ExamplesTest, DxfHeaderUsesImageOrientationAndRootPoints) {
  // A 100 x 50 picture whose polygons touch the border; the root's own points count in the extent.
  core::TR2VPolyGroup root;
  root.Polygon = Poly(Pts({{0, 0}, {990, 0}, {990, 490}, {0, 490}}), 0, {0, 0, 99, 49});
  AddChild(root, 1, Poly(Pts({{0, 0}, {500, 0}, {500, 200}}), 0, {}));
  const auto dxf = Write("h.dxf", root);
  EXPECT_EQ(ValuesAfter(dxf, " 10")[0], "0.0000");
  EXPECT_EQ(ValuesAfter(dxf, " 20")[0], "0.0000");
  EXPECT_EQ(ValuesAfter(dxf, " 10")[1], "99.0000");
  EXPECT_EQ(ValuesAfter(dxf, " 20")[1], "49.0000");
  // The root is not written: one polyline, whose top-edge vertex has y' 49.
  EXPECT_EQ(std::count(dxf.begin(), dxf.end(), "POLYLINE"), 1);
  EXPECT_EQ(ValuesAfter(dxf, " 20")[3], "49.0000");
  EXPECT_EQ(dxf[dxf.size() - 2], "0");
  EXPECT_EQ(dxf.back(), "EOF");
}

// Our choice for a tree whose groups all sit on layer 0: a valid file without entities.
TEST_F(ExamplesTest, TreeWithoutLayersWritesNoEntities) {
  core::TR2VPolyGroup root;
  root.Polygon = Poly({}, 0, {0, 0, 9, 9});
  AddChild(root, 0, Poly(Pts({{0, 0}, {10, 0}, {10, 10}}), 0, {}));
  const auto dxf = Write("flat.dxf", root);
  EXPECT_EQ(std::count(dxf.begin(), dxf.end(), "POLYLINE"), 0);
  EXPECT_FALSE(Contains(dxf, "LAYER"));
  const auto entities = std::find(dxf.begin(), dxf.end(), "ENTITIES");
  ASSERT_NE(entities, dxf.end());
  EXPECT_EQ(std::vector<std::string>(entities + 1, dxf.end()),
            (std::vector<std::string>{"  0", "ENDSEC", "0", "EOF"}));
  const auto gbr = Write("flat.gbr", root);
  EXPECT_EQ(gbr.back(), "M02");
  EXPECT_EQ(gbr[gbr.size() - 2], "%SFA1.0B1.0*%");
}

TEST_F(ExamplesTest, DxfPolygonWriterUsesLayer0AtGroundLevel) {
  ASSERT_TRUE(WritePolygonFile(Path("t.dxf"), SampleTriangle(), TestContext()));
  const auto dxf = Lines(ReadFile(Path("t.dxf")));
  EXPECT_EQ(std::count(dxf.begin(), dxf.end(), "VERTEX"), 3);
  EXPECT_EQ(ValuesAfter(dxf, "  8"), std::vector<std::string>(4, "Layer0"));
  EXPECT_EQ(ValuesAfter(dxf, "  2"),
            (std::vector<std::string>{"HEADER", "TABLES", "LTYPE", "BYBLOCK", "BYLAYER", "CONTINUOUS",
                                      "LAYER", "Layer1", "BLOCKS", "ENTITIES"}));
  for (const auto& z : ValuesAfter(dxf, " 30"))
    EXPECT_EQ(z, "0.0000");
}

TEST_F(ExamplesTest, GerberPolygonWriterIsAlwaysDark) {
  auto triangle = SampleTriangle();
  triangle.Color = 0xFFFFFF;
  ASSERT_TRUE(WritePolygonFile(Path("t.gbr"), triangle, TestContext()));
  const auto gbr = Lines(ReadFile(Path("t.gbr")));
  EXPECT_EQ(gbr.front(), "G04 quill Gerber Output V2.0*");
  EXPECT_EQ(
      std::count_if(gbr.begin(), gbr.end(), [](const std::string& l) { return l.rfind("%LP", 0) == 0; }), 1);
  EXPECT_TRUE(Contains(gbr, "%LPD*%"));
}

TEST_F(ExamplesTest, HeaderValuesStayOnOneLine) {
  auto context = TestContext();
  context.header.systemDescription = "two\r\nlines";
  ASSERT_TRUE(WritePolyGroupFile(Path("o.gbr"), SampleTree(), context));
  EXPECT_TRUE(Contains(Lines(ReadFile(Path("o.gbr"))), "G04 OS: two  lines*"));
}

}  // namespace
}  // namespace quill::output::testing
