// The one-call conversion from a raster file to a vector file, and the editor's save operations:
// every way out restores the editor's state, and each failure says which step failed.
#include <sys/wait.h>

#include "core/interaction.h"
#include "core/run_control.h"
#include "core/safe_file.h"
#include "output/editor_output.h"
#include "output_fixtures.h"
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"

namespace quill::output::testing {
namespace {

using Step = ConvertOutcome::Step;

constexpr int32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;

// White with a red box (10..29 x 8..31) and a blue box (40..54 x 10..25).
raster::Bitmap SamplePicture() {
  raster::Bitmap bmp(60, 40, raster::PixelFormat::Bit24);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      int32_t c = kWhite;
      if (x >= 10 && x <= 29 && y >= 8 && y <= 31) c = kRed;
      if (x >= 40 && x <= 54 && y >= 10 && y <= 25) c = kBlue;
      bmp.SetPixelColor(x, y, c);
    }
  }
  return bmp;
}

class ConvertTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    core::SetDefaultSettings(
        settings_, [](uint32_t) { return 0u; }, dir_.string() + "/");
    settings_.ConvertMode = static_cast<core::TConvertMode>(0);  // trace at the picture's own size
    ASSERT_TRUE(ras_.SaveRasterFile(Path("pic.bmp"), SamplePicture()));
    editor_.Interactive = true;
    settings_.pfQuillBmp = static_cast<core::PixelFormat>(2);
  }

  // The state every conversion must leave as it found it.
  void ExpectRestored(const std::string& what) {
    EXPECT_TRUE(editor_.Interactive) << what;
    EXPECT_EQ(static_cast<int>(settings_.pfQuillBmp), 2) << what;
    EXPECT_EQ(editor_.GetEditAction(), core::TEditAction::Free) << what;
    const raster::Bitmap* expected = ras_.SourceBitmap().Empty() ? nullptr : &ras_.SourceBitmap();
    EXPECT_EQ(ras_.ColorRefBitmap(), expected) << what;
  }

  bool Convert(const std::string& in, const std::string& out, ConvertOutcome& outcome, int32_t lineType = 0) {
    auto context = TestContext(lineType, settings_.VectorResolution, &interaction_);
    return ConvertRasterFileToVectorFile(editor_, ras_, in, out, core::PixelFormat::Bit1, context, &outcome);
  }

  core::QuillSettings settings_;
  core::ScriptedInteraction interaction_;
  core::NullProgress progress_;
  raster::TRasEditor ras_{settings_, interaction_};
  vectorize::TQuillEditor editor_{settings_, ras_, interaction_, progress_};
};

TEST_F(ConvertTest, WritesEveryFormatAndRestoresTheEditor) {
  for (const char* name : {"out.ai", "out.DXF", "out.gbr", "out.svg"}) {
    editor_.SetEditAction(core::TEditAction::MovePolygon);
    ConvertOutcome outcome;
    EXPECT_TRUE(Convert(Path("pic.bmp"), Path(name), outcome)) << name << ": " << outcome.reason;
    EXPECT_EQ(outcome.step, Step::Written) << name;
    EXPECT_GE(outcome.stats.Polygons, 3) << name;
    EXPECT_TRUE(fs::exists(Path(name))) << name;
    ExpectRestored(name);
  }
  // The conversion leaves the editor's own picture alone.
  EXPECT_TRUE(editor_.Root.Children.empty());
}

TEST_F(ConvertTest, ColourReferenceGoesBackToTheOpenedPicture) {
  ASSERT_TRUE(ras_.LoadSourceFile(Path("pic.bmp")));
  ConvertOutcome outcome;
  EXPECT_TRUE(Convert(Path("pic.bmp"), Path("o.svg"), outcome));
  ExpectRestored("with a source picture");
}

struct ConvertFailure {
  const char* what;
  const char* input;   // relative to the test folder
  const char* output;  // relative to the test folder
  Step step;
};
const ConvertFailure kConvertFailures[] = {
    {"missing input", "none.bmp", "o.svg", Step::MissingInput},
    {"undecodable input", "junk.bmp", "o.svg", Step::LoadFailed},
    {"unknown extension", "pic.bmp", "o.xyz", Step::UnsupportedFormat},
    {"metafile", "pic.bmp", "o.wmf", Step::UnsupportedFormat},
    {"missing output folder", "pic.bmp", "no/such/o.dxf", Step::WriteFailed},
};

class ConvertFailureTest : public ConvertTest, public ::testing::WithParamInterface<ConvertFailure> {};

TEST_P(ConvertFailureTest, SaysWhichStepFailedAndRestores) {
  const auto& c = GetParam();
  WriteFile(Path("junk.bmp"), "BM this is not a bitmap");
  ConvertOutcome outcome;
  EXPECT_FALSE(Convert(Path(c.input), Path(c.output), outcome)) << c.what;
  EXPECT_EQ(outcome.step, c.step) << c.what;
  EXPECT_FALSE(fs::exists(Path(c.output))) << c.what;
  EXPECT_FALSE(outcome.reason.empty()) << c.what;
  // A file error names the system's reason.
  if (c.step == Step::WriteFailed) {
    EXPECT_EQ(outcome.reason, "No such file or directory");
  }
  ExpectRestored(c.what);
  const std::vector<std::string> expectedMessages =
      std::string(c.output) == "o.wmf" ? std::vector<std::string>{"Sorry, not supported yet."}
                                       : std::vector<std::string>{};
  EXPECT_EQ(interaction_.messages, expectedMessages) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Output, ConvertFailureTest, ::testing::ValuesIn(kConvertFailures));

// The rename is the point of no return of a conversion: a stop raised while the new file is
// being written keeps the old file and says Stopped; one raised once it is in place is too late
// to undo anything, so the conversion is Written.
TEST_F(ConvertTest, TheRenameIsThePointOfNoReturn) {
  const std::pair<core::WriteStep, Step> cases[] = {{core::WriteStep::Flush, Step::Stopped},
                                                    {core::WriteStep::AfterRename, Step::Written}};
  for (const auto& [raisedAt, step] : cases) {
    WriteFile(Path("o.svg"), "old");
    core::StopToken stop;
    core::ScopedWriteHook hook([&stop, raisedAt = raisedAt](core::WriteStep at) {
      if (at == raisedAt) stop.RaiseStop();
      return 0;
    });
    const auto outcome =
        ConvertFile(ras_, Path("pic.bmp"), Path("o.svg"), vectorize::MakeVectorizeParams(settings_),
                    TestContext(), core::RunControl{&stop, nullptr});
    EXPECT_EQ(outcome.step, step) << static_cast<int>(raisedAt);
    EXPECT_EQ(ReadFile(Path("o.svg")) == "old", step == Step::Stopped);
    EXPECT_EQ(Entries().size(), 2u) << "a temporary file stayed";
  }
}

TEST_F(ConvertTest, SaveOperationsWriteTheEditorsPictureAndPolygon) {
  ASSERT_TRUE(ras_.LoadSourceFile(Path("pic.bmp")));
  ASSERT_TRUE(editor_.Vectorize().Ok());
  editor_.SetEditAction(core::TEditAction::RotatePolygon);
  EXPECT_TRUE(SavePolyGroupFile(editor_, Path("root.dxf"), TestContext()));
  EXPECT_EQ(editor_.GetEditAction(), core::TEditAction::Free);

  editor_.SetEditAction(core::TEditAction::RasterToPolygon);
  EXPECT_FALSE(SavePolygonFile(editor_, Path("none.dxf"), TestContext()));  // no polygon yet
  EXPECT_EQ(editor_.GetEditAction(), core::TEditAction::Free);
  ASSERT_TRUE(editor_.RasterToPolygonAt(20, 20));
  EXPECT_TRUE(SavePolygonFile(editor_, Path("one.gbr"), TestContext()));
  EXPECT_TRUE(fs::exists(Path("root.dxf")));
  EXPECT_FALSE(fs::exists(Path("none.dxf")));
  EXPECT_TRUE(fs::exists(Path("one.gbr")));
}

// The SVG of a real vectorization lies over the picture: with polylines every pixel away from a
// colour edge renders in the picture's colour.
TEST_F(ConvertTest, SvgOfAVectorizationMatchesThePicture) {
  if (!fs::exists("/usr/bin/rsvg-convert") || !fs::exists("/usr/bin/convert"))
    GTEST_SKIP() << "renderers missing";
  const auto picture = SamplePicture();
  for (int lineType : {0, 1}) {
    ConvertOutcome outcome;
    ASSERT_TRUE(Convert(Path("pic.bmp"), Path("v.svg"), outcome, lineType)) << outcome.reason;
    const std::string command =
        "/usr/bin/rsvg-convert " + Path("v.svg") +
        " | /usr/bin/convert png:- -background white -flatten -depth 8 rgb:" + Path("v.rgb");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string rgb = ReadFile(Path("v.rgb"));
    ASSERT_EQ(rgb.size(), 60u * 40u * 3u) << "the SVG is not the picture's size";
    int compared = 0, wrong = 0;
    for (int y = 1; y < 39; ++y) {
      for (int x = 1; x < 59; ++x) {
        const int32_t c = picture.PixelColor(x, y);
        bool uniform = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx)
            uniform = uniform && picture.PixelColor(x + dx, y + dy) == c;
        }
        if (!uniform) continue;
        ++compared;
        const size_t i = (static_cast<size_t>(y) * 60 + x) * 3;
        const int r = static_cast<uint8_t>(rgb[i]), g = static_cast<uint8_t>(rgb[i + 1]),
                  b = static_cast<uint8_t>(rgb[i + 2]);
        const bool same = std::abs(r - (c & 0xFF)) <= 16 && std::abs(g - ((c >> 8) & 0xFF)) <= 16 &&
                          std::abs(b - ((c >> 16) & 0xFF)) <= 16;
        if (!same) ++wrong;
      }
    }
    EXPECT_GT(compared, 1500);
    if (lineType == 0) {
      EXPECT_EQ(wrong, 0) << wrong << " of " << compared << " pixels differ";
    } else {
      // Smoothed curves round a box's corners and bulge past its sides a little.
      EXPECT_LT(wrong, compared / 10) << wrong << " of " << compared << " pixels differ";
    }
  }
}

}  // namespace
}  // namespace quill::output::testing
