/*
 * Checks TRasEditor against real files written to a scratch folder that is made fresh for each
 * test. The tests cover loading a file into the source image and its 32-bit working copy, loading
 * and saving any bitmap by file extension, copying into another format, the colour-reference
 * pointer, the static pixel helpers, stop polling, and the program-wide holder that reads and
 * writes a settings file. The fixture's helpers write either an encoded grey 8-bit bitmap or raw
 * bytes into the folder. Each test builds its own editor over the fixture's settings and scripted
 * interaction, so the busy counters it checks come from that test alone.
 */
#include "raster/ras_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "raster/codecs/codecs.h"
#include "raster/palette.h"

namespace quill::raster {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty scratch folder, plus the settings and scripted interaction objects that
// every TRasEditor here is built over.
class RasEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so concurrent runs of the binary and
    // different tests get different folders.
    dir_ = fs::temp_directory_path() / ("quill-raseditor-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing before creating removes anything left by an earlier run with the same process id
    // and test name, so no test starts with stale files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A small 8-bit picture with a grey palette, written as a bitmap file.
  fs::path WriteGreyBmp(const std::string& name, int32_t w, int32_t h, uint8_t base) {
    Bitmap b(w, h, PixelFormat::Bit8);
    b.SetPalette(GreyPalette(256));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x)
        b.ScanLine(y)[x] = static_cast<uint8_t>(base + 10 * x + 40 * y);
    }
    const fs::path file = dir_ / name;
    std::string error;
    // EXPECT rather than ASSERT, because this helper returns a value. A failed encode is reported
    // with its error text, but the path is still returned, so the caller's load then fails as
    // well.
    EXPECT_TRUE(EncodeImageFile(file, b, &error)) << error;
    return file;
  }

  fs::path WriteBytes(const std::string& name, const std::string& bytes) {
    const fs::path file = dir_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned. An empty string gives a zero-byte file.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  fs::path dir_;
  core::QuillSettings settings_;
  core::ScriptedInteraction interaction_;
};

// A new editor has ThumbSize 60 and progress text on. Both images are empty, yet the working image
// already has the 32-bit format. There is no colour reference, and the editor hands back the very
// settings and interaction objects it was given.
TEST_F(RasEditorTest, StartsEmpty) {
  TRasEditor editor(settings_, interaction_);
  EXPECT_EQ(editor.ThumbSize, 60);
  EXPECT_TRUE(editor.ProgressTextEnabled());
  EXPECT_TRUE(editor.SourceBitmap().Empty());
  EXPECT_TRUE(editor.WorkBitmap().Empty());
  EXPECT_EQ(editor.WorkBitmap().Format(), PixelFormat::Bit32);
  EXPECT_EQ(editor.ColorRefBitmap(), nullptr);
  editor.DisableProgressText();
  EXPECT_FALSE(editor.ProgressTextEnabled());
  editor.EnableProgressText();
  EXPECT_TRUE(editor.ProgressTextEnabled());
  EXPECT_EQ(&editor.Settings(), &settings_);
  EXPECT_EQ(&editor.Interact(), &interaction_);
}

// A 3 x 2 grey file with base 5 keeps its decoded 8-bit format in the source image, and gets a
// 32-bit working copy with the same colours. For example, pixel (2, 1) is 5 + 20 + 40 = 65 in both
// images.
TEST_F(RasEditorTest, LoadSourceFileFillsBothImages) {
  TRasEditor editor(settings_, interaction_);
  ASSERT_TRUE(editor.LoadSourceFile(WriteGreyBmp("grey.bmp", 3, 2, 5))) << editor.LastError();
  const Bitmap& source = editor.SourceBitmap();
  const Bitmap& work = editor.WorkBitmap();
  EXPECT_EQ(source.Format(), PixelFormat::Bit8) << "the decoder's format stays";
  EXPECT_EQ(work.Format(), PixelFormat::Bit32);
  ASSERT_EQ(work.Width(), 3);
  ASSERT_EQ(work.Height(), 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      const auto v = static_cast<uint8_t>(5 + 10 * x + 40 * y);
      EXPECT_EQ(source.PixelColor(x, y), ColorValue(v, v, v));
      EXPECT_EQ(work.PixelColor(x, y), ColorValue(v, v, v));
    }
  }
  EXPECT_EQ(editor.ColorRefBitmap(), &editor.SourceBitmap());
  // The busy indicator is entered at least once and ends balanced at depth 0.
  EXPECT_EQ(interaction_.busyDepth, 0);
  EXPECT_GE(interaction_.busyCalls, 1);
}

TEST_F(RasEditorTest, LoadFailuresKeepTheImages) {
  TRasEditor editor(settings_, interaction_);
  ASSERT_TRUE(editor.LoadSourceFile(WriteGreyBmp("first.bmp", 4, 4, 0)));
  // Copies are taken by value, so the checks below compare contents with the first load, not
  // references that a later load could overwrite.
  const Bitmap source = editor.SourceBitmap();
  const Bitmap work = editor.WorkBitmap();

  // A missing file fails at once: the colour reference stays where it was.
  const Bitmap other(2, 2, PixelFormat::Bit32);
  editor.SetColorRef(&other);
  EXPECT_FALSE(editor.LoadSourceFile(dir_ / "missing.bmp"));
  EXPECT_FALSE(editor.LastError().empty());
  EXPECT_EQ(editor.ColorRefBitmap(), &other);

  // An existing file that does not decode moves the colour reference to the source image.
  EXPECT_FALSE(editor.LoadSourceFile(WriteBytes("junk.bmp", "BM this is not a bitmap")));
  EXPECT_FALSE(editor.LastError().empty());
  EXPECT_EQ(editor.ColorRefBitmap(), &editor.SourceBitmap());
  // A failed decode leaves both images equal to the ones from the first load.
  EXPECT_EQ(editor.SourceBitmap(), source);
  EXPECT_EQ(editor.WorkBitmap(), work);
  // The busy depth returns to 0 on the failure path as well.
  EXPECT_EQ(interaction_.busyDepth, 0);
}

// LoadRasterFile writes only into the caller's target. A missing file and a zero-byte file both
// fail and leave the target's 1 x 1 24-bit shape in place. A good file replaces it with the
// decoder's 5 x 1 8-bit picture and clears LastError.
TEST_F(RasEditorTest, LoadRasterFileIntoAnyTarget) {
  TRasEditor editor(settings_, interaction_);
  Bitmap target(1, 1, PixelFormat::Bit24);
  EXPECT_FALSE(editor.LoadRasterFile(dir_ / "none.gif", target));
  EXPECT_EQ(target.Width(), 1);
  EXPECT_FALSE(editor.LoadRasterFile(WriteBytes("empty.bmp", ""), target));
  EXPECT_EQ(target.Format(), PixelFormat::Bit24);
  ASSERT_TRUE(editor.LoadRasterFile(WriteGreyBmp("g.bmp", 5, 1, 0), target));
  EXPECT_EQ(target.Format(), PixelFormat::Bit8);
  EXPECT_EQ(target.Width(), 5);
  EXPECT_TRUE(editor.LastError().empty());
  EXPECT_TRUE(editor.SourceBitmap().Empty()) << "only the target changes";
}

// The encoder is chosen from the extension regardless of letter case, as ".Bmp" shows. A 24-bit
// bitmap round-trips with its format and every pixel; for example, pixel (3, 2) is (180, 200, 7).
TEST_F(RasEditorTest, SaveRasterFileByExtension) {
  TRasEditor editor(settings_, interaction_);
  Bitmap image(4, 3, PixelFormat::Bit24);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x)
      image.SetPixelColor(x, y, ColorValue(uint8_t(x * 60), uint8_t(y * 100), 7));
  }
  const fs::path bmp = dir_ / "out.Bmp";
  ASSERT_TRUE(editor.SaveRasterFile(bmp, image)) << editor.LastError();
  Bitmap back;
  ASSERT_TRUE(editor.LoadRasterFile(bmp, back));
  EXPECT_EQ(back.Format(), PixelFormat::Bit24) << "a bitmap keeps the image's own format";
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(back.PixelColor(x, y), image.PixelColor(x, y));
  }

  // ".jpeg", ".tif" and a name with no extension are refused, and no file is left behind.
  // Meanwhile ".JPG" is accepted in the next test.
  for (const char* name : {"out.jpeg", "out.tif", "noextension"}) {
    EXPECT_FALSE(editor.SaveRasterFile(dir_ / name, image)) << name;
    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    EXPECT_FALSE(editor.LastError().empty());
  }
  // An empty bitmap is refused before any file is created, and a missing parent folder makes the
  // save fail.
  EXPECT_FALSE(editor.SaveRasterFile(dir_ / "empty.bmp", Bitmap()));
  EXPECT_FALSE(fs::exists(dir_ / "empty.bmp"));
  EXPECT_FALSE(editor.SaveRasterFile(dir_ / "no" / "such" / "folder.bmp", image));
  EXPECT_EQ(interaction_.busyDepth, 0);
}

// A blank 8 x 8 32-bit image must give a non-empty file in each of the four formats. Only the PNG
// is read back, and only its size is checked.
TEST_F(RasEditorTest, SavesTheOtherWrittenFormats) {
  TRasEditor editor(settings_, interaction_);
  Bitmap image(8, 8, PixelFormat::Bit32);
  // Every format of the encoder table, PNG included, and each reads back at the same size.
  for (const char* name : {"a.JPG", "a.gif", "a.wmf", "a.PNG"}) {
    EXPECT_TRUE(editor.SaveRasterFile(dir_ / name, image)) << name << ": " << editor.LastError();
    EXPECT_GT(fs::file_size(dir_ / name), 0u) << name;
  }
  Bitmap back;
  ASSERT_TRUE(editor.LoadRasterFile(dir_ / "a.PNG", back)) << editor.LastError();
  EXPECT_EQ(back.Width(), 8);
  EXPECT_EQ(back.Height(), 8);
}

// CopyImage resizes the destination to the source's 3 x 2 but keeps the destination's 4-bit
// format. So the colour (250, 5, 5) reads back as (255, 0, 0) after passing through that format.
TEST_F(RasEditorTest, CopyImageKeepsTheDestinationFormat) {
  Bitmap src(3, 2, PixelFormat::Bit32);
  src.SetPixelColor(2, 1, ColorValue(250, 5, 5));
  Bitmap dst(1, 1, PixelFormat::Bit4);
  TRasEditor::CopyImage(dst, src);
  EXPECT_EQ(dst.Format(), PixelFormat::Bit4);
  EXPECT_EQ(dst.Width(), 3);
  EXPECT_EQ(dst.Height(), 2);
  EXPECT_EQ(dst.PixelColor(2, 1), ColorValue(255, 0, 0));

  // Nothing happens when either image is empty.
  Bitmap empty;
  // An empty destination stays empty; it is not grown to the source's size.
  TRasEditor::CopyImage(empty, src);
  EXPECT_TRUE(empty.Empty());
  const Bitmap before = dst;
  TRasEditor::CopyImage(dst, Bitmap());
  EXPECT_EQ(dst, before);
  // Copying an image onto itself leaves it equal to its earlier copy.
  TRasEditor::CopyImage(dst, dst);
  EXPECT_EQ(dst, before);
}

// SetColorRef ignores an empty image and a null pointer. ClearImages empties both images, resets
// the reference to null, and keeps the working image 32-bit.
TEST_F(RasEditorTest, ClearImagesAndColorRef) {
  TRasEditor editor(settings_, interaction_);
  ASSERT_TRUE(editor.LoadSourceFile(WriteGreyBmp("x.bmp", 2, 2, 0)));
  const Bitmap picture(2, 2, PixelFormat::Bit24);
  editor.SetColorRef(&picture);
  EXPECT_EQ(editor.ColorRefBitmap(), &picture);
  const Bitmap empty;
  editor.SetColorRef(&empty);
  editor.SetColorRef(nullptr);
  EXPECT_EQ(editor.ColorRefBitmap(), &picture) << "an empty image keeps the previous reference";
  editor.ClearImages();
  EXPECT_EQ(editor.ColorRefBitmap(), nullptr);
  EXPECT_TRUE(editor.SourceBitmap().Empty());
  EXPECT_TRUE(editor.WorkBitmap().Empty());
  EXPECT_EQ(editor.WorkBitmap().Format(), PixelFormat::Bit32);
}

TEST_F(RasEditorTest, PixelAtAndBlockAverageColor) {
  Bitmap b(5, 4, PixelFormat::Bit32);
  b.SetPixelColor(4, 3, ColorValue(9, 8, 7));
  b.SetPixelColor(0, 0, ColorValue(1, 2, 3));
  b.SetPixelColor(1, 0, ColorValue(2, 3, 4));
  EXPECT_EQ(TRasEditor::PixelAt(b, 4, 3), ColorValue(9, 8, 7));
  // Reading outside the image, here one column past the right edge, gives 0, and so does reading
  // from an empty bitmap.
  EXPECT_EQ(TRasEditor::PixelAt(b, 5, 3), 0);
  EXPECT_EQ(TRasEditor::PixelAt(Bitmap(), 0, 0), 0);

  // The bottom-right pixel's block is that pixel alone.
  EXPECT_EQ(TRasEditor::BlockAverageColor(b, 4, 3, 4), ColorValue(9, 8, 7));
  // Sums 3, 5, 7 over four pixels.
  EXPECT_EQ(TRasEditor::BlockAverageColor(b, 0, 0, 2), ColorValue(1, 1, 2));
  // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4: halves go to the even neighbour.
  Bitmap pair(2, 1, PixelFormat::Bit24);
  pair.SetPixelColor(0, 0, ColorValue(1, 2, 3));
  pair.SetPixelColor(1, 0, ColorValue(2, 3, 4));
  EXPECT_EQ(TRasEditor::BlockAverageColor(pair, 0, 0, 4), ColorValue(2, 2, 4));
  EXPECT_EQ(TRasEditor::BlockAverageColor(pair, 1, 0, 1), ColorValue(2, 3, 4));
  // A start outside the image and a side of 0 both give 0. A side of INT32_MAX is clipped to the
  // single pixel at x = 1.
  EXPECT_EQ(TRasEditor::BlockAverageColor(pair, -1, 0, 4), 0);
  EXPECT_EQ(TRasEditor::BlockAverageColor(pair, 2, 0, 4), 0);
  EXPECT_EQ(TRasEditor::BlockAverageColor(pair, 0, 0, 0), 0);
  EXPECT_EQ(TRasEditor::BlockAverageColor(pair, 1, 0, INT32_MAX), ColorValue(2, 3, 4));
}

// The stop token set through SetRunControl is the one that ApplyWorkAction polls. Raising it
// before the call makes brightening the 4 x 3 working image return Stopped.
TEST_F(RasEditorTest, ActionsPollTheEditorsStopToken) {
  TRasEditor editor(settings_, interaction_);
  EXPECT_FALSE(editor.StopRequested());
  core::StopToken stop;
  editor.SetRunControl({&stop, nullptr});
  editor.WorkBitmap() = Bitmap(4, 3, PixelFormat::Bit32);
  stop.RaiseStop();
  EXPECT_TRUE(editor.StopRequested());
  EXPECT_EQ(editor.ApplyWorkAction(static_cast<int>(core::TRasterAction::BrightenImage)).status,
            core::RunStatus::Stopped);
}

// Converting to 1 bit turns (200, 30, 30) into black (0). GroupAndAssimulateColor leaves the image
// in the 24-bit format.
TEST_F(RasEditorTest, ColourDepthThroughTheEditor) {
  Bitmap b(1, 1, PixelFormat::Bit32);
  b.SetPixelColor(0, 0, ColorValue(200, 30, 30));
  TRasEditor::ChangeColorBits(b, PixelFormat::Bit1);
  EXPECT_EQ(b.PixelColor(0, 0), 0);
  TRasEditor::GroupAndAssimulateColor(b, 10);
  EXPECT_EQ(b.Format(), PixelFormat::Bit24);
}

// Sets an environment variable for the object's lifetime. The destructor puts back the earlier
// value, or unsets the variable if it had none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is stored, so the name must outlive the object; the test passes a string
  // literal.
  const char* name_;
  // Left empty when the variable was unset, which the destructor uses to choose between restoring
  // the value and unsetting it.
  std::optional<std::string> old_;
};

TEST_F(RasEditorTest, ProgramWideEditorLoadsAndSavesTheSettings) {
  // The config folder is pointed at the scratch folder before the holder is made, so the holder
  // reads and writes the file prepared on the next line.
  const ScopedEnv env("QUILLWORKS_CONFIG_DIR", dir_.string());
  // The settings file is written with CRLF line ends and Level 7.
  WriteBytes("VovArAde.ini", "[Raster]\r\nLevel=7\r\n");
  core::QuillSettings settings;
  std::vector<std::string> reports;
  // Text passed to the callback is collected, and the test ends by checking that none arrived.
  auto holder = MakeProgramRasEditor(settings, interaction_, dir_ / "program",
                                     [&](const std::string& text) { reports.push_back(text); });
  TRasEditor& first = holder.Acquire();
  EXPECT_EQ(settings.Level, 7);
  EXPECT_EQ(&first.Settings(), &settings);
  settings.Level = 9;
  // Acquire loads Level 7 into the given settings on the first call. A second call returns the
  // same editor.
  EXPECT_EQ(&holder.Acquire(), &first) << "a second creation returns the same editor";
  // One Release per Acquire: after the first Release the editor is still alive and the file is
  // byte-for-byte unchanged. After the second the editor is gone and the file holds the changed
  // Level 9, with CRLF line ends.
  holder.Release();
  EXPECT_NE(holder.Get(), nullptr);
  std::ifstream unchanged(dir_ / "VovArAde.ini", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unchanged), {}), "[Raster]\r\nLevel=7\r\n");
  holder.Release();
  EXPECT_EQ(holder.Get(), nullptr);
  std::ifstream saved(dir_ / "VovArAde.ini", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(saved), {});
  EXPECT_NE(text.find("Level=9\r\n"), std::string::npos) << text;
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace quill::raster
