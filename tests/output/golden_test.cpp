// Every writer on small hand-built trees, compared byte for byte with the expected files under
// tests/data/output. The header values and the folder are pinned: "@DIR@" in an expected file
// stands for the folder the test writes into. QUILL_UPDATE_GOLDEN=1 rewrites the expected files.
#include <clocale>
#include <cstdlib>
#include <locale>

#include "output/vector_output.h"
#include "output_fixtures.h"

namespace quill::output::testing {
namespace {

struct GoldenCase {
  const char* file;  // the expected file's name, also the written file's name
  bool tree;         // the sample tree, else the sample triangle
  int32_t lineType;
};

const GoldenCase kGoldenCases[] = {
    {"tree.dxf", true, 0},      {"triangle.dxf", false, 0}, {"tree_bezier.ai", true, 1},
    {"tree_poly.ai", true, 0},  {"triangle.ai", false, 1},  {"tree.gbr", true, 0},
    {"triangle.gbr", false, 0}, {"tree_poly.svg", true, 0}, {"tree_bezier.svg", true, 1},
    {"triangle.svg", false, 1},
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

class GoldenTest : public TempDirTest, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  // Writes the case into the temporary folder and returns the text with the folder replaced.
  std::string WriteCase(const GoldenCase& c) {
    const std::string file = Path(c.file);
    const auto tree = SampleTree();
    const auto triangle = SampleTriangle();
    const auto context = TestContext(c.lineType);
    const bool ok =
        c.tree ? WritePolyGroupFile(file, tree, context) : WritePolygonFile(file, triangle, context);
    EXPECT_TRUE(ok) << c.file;
    return Replace(ReadFile(file), dir_.string(), "@DIR@");
  }
};

TEST_P(GoldenTest, WritesTheExpectedBytes) {
  const auto& c = GetParam();
  const fs::path expectedFile = fs::path(QUILL_SOURCE_DIR) / "tests/data/output" / c.file;
  const std::string written = WriteCase(c);
  if (std::getenv("QUILL_UPDATE_GOLDEN") != nullptr) WriteFile(expectedFile, written);
  const std::string expected = ReadFile(expectedFile);
  ASSERT_FALSE(expected.empty()) << "missing " << expectedFile;
  EXPECT_EQ(written, expected);
}

// A user whose locale writes "," as decimal separator still gets "." in every number.
TEST_P(GoldenTest, IgnoresTheUserLocale) {
  const auto& c = GetParam();
  const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (german == nullptr) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";
  const std::string written = WriteCase(c);
  std::locale::global(previous);
  std::setlocale(LC_ALL, "C");
  const fs::path expectedFile = fs::path(QUILL_SOURCE_DIR) / "tests/data/output" / c.file;
  EXPECT_EQ(written, ReadFile(expectedFile));
}

INSTANTIATE_TEST_SUITE_P(Writers, GoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quill::output::testing
