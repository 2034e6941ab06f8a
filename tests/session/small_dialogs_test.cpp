// The small windows' rules: the zoom window's factor and lens, the about box's slide show, the
// numeric edit field's keys, the colour button's caption colour, and the raster-to-vector file
// flow driven through a scripted dialog.
#include "session/small_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "batch/vector_batch.h"
#include "raster/codecs/codecs.h"
#include "scripted_platform.h"
#include "session/app_shell.h"
#include "session/commands.h"
#include "session_pictures.h"

namespace quill::session {
namespace {

namespace fs = std::filesystem;

TEST(SmallDialogsTest, ZoomWindowFactorAndLens) {
  EXPECT_EQ(ZoomWindowTagFor(kDefaultZoomWindowFactor), 1);  // "X4" is checked at first
  for (int tag = 0; tag < 4; ++tag)
    EXPECT_EQ(ZoomWindowTagFor(ZoomWindowFactorForTag(tag)), tag);
  EXPECT_EQ(ZoomWindowFactorForTag(3), 16);
  // A 259 x 242 box at X4 around (100, 50): a 64 x 60 piece of the picture, centred on the point.
  const ZoomLens lens = ZoomLensFor(259, 242, 4, 100, 50);
  EXPECT_EQ(lens.SourceWidth, 64);
  EXPECT_EQ(lens.SourceHeight, 60);
  EXPECT_EQ(lens.SourceLeft, 68);
  EXPECT_EQ(lens.SourceTop, 20);
  EXPECT_EQ(lens.CrossX, 129);
  EXPECT_EQ(lens.CrossY, 121);
}

TEST(SmallDialogsTest, AboutSlideShowOrderPauseAndFallback) {
  // Started at index 3: the photo first, the CAD picture one tick later.
  AboutSlideShow show(3);
  EXPECT_STREQ(kDemoPictures[show.Tick()], "effPhoto.jpg");
  EXPECT_STREQ(kDemoPictures[show.Tick()], "effCadGerber.jpg");
  // A type button stops the show on its picture; the pause button restarts it from the next one.
  EXPECT_EQ(show.TypeClicked(1), 1);
  EXPECT_FALSE(show.Running());
  EXPECT_TRUE(show.TogglePause());
  EXPECT_EQ(show.Tick(), 1);
  EXPECT_EQ(show.Tick(), 2);
  EXPECT_FALSE(show.TogglePause());

  const fs::path folder = fs::temp_directory_path() / ("quill-about-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(DemoPictureFile(folder.string(), i).has_value());
  std::ofstream(folder / "effPenDrawing.jpg") << "x";
  EXPECT_EQ(DemoPictureFile(folder.string(), 1), (folder / "effPenDrawing.jpg").string());
  fs::remove_all(folder);
}

TEST(SmallDialogsTest, EzEditKeysAndColorButtonCaption) {
  std::string text;
  for (char32_t key : {U'a', U'1', U'-', U'b', U'.', U'2'}) {
    if (EzEditAccepts(key)) text += static_cast<char>(key);
  }
  EXPECT_EQ(text, "1-.2");
  EXPECT_TRUE(EzEditAccepts(U'\b'));
  // Aqua with AutoFontColor draws its caption in red; otherwise the font colour holds.
  EXPECT_EQ(ColorButtonCaptionColor(kColorButtonDefaultFace, true, kColorButtonDefaultFont), 0x0000FF);
  EXPECT_EQ(ColorButtonCaptionColor(kColorButtonDefaultFace, false, kColorButtonDefaultFont), 0xFF0000);
}

// The hidden "Raster To Vector File" command fills the dialog from the settings and the open and
// save names, converts with the chosen type and quality, says where the file went, and leaves
// every setting as it was.
TEST(SmallDialogsTest, RasterToVectorFileConvertsWithTheDialogsChoicesOnly) {
  const fs::path folder = fs::temp_directory_path() / ("quill-r2v-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string picture = (folder / "nested.bmp").string();
  std::string error;
  ASSERT_TRUE(raster::EncodeImageFile(picture, testing::Nested(), &error)) << error;
  const std::string target = (folder / "nested.dxf").string();

  core::QuillSettings settings;
  settings.DegTolerance = 45;
  settings.VecTolerance = 7;
  ScriptedPlatform platform;
  AppShell shell(settings, platform, "1.2.3");
  shell.SetProgramFolder(folder.string());
  const core::QuillSettings before = settings;
  int shown = 0;
  AppShell::WindowDialogs dialogs;
  dialogs.RasterToVectorFile = [&](RasterToVectorFields& fields) {
    ++shown;
    EXPECT_EQ(fields.Quality, 5);
    EXPECT_EQ(fields.Type, settings.ImageType);
    EXPECT_EQ(fields.RasterFile, (folder / "").string());
    fields.RasterFile = picture;
    fields.VectorFile = target;
    fields.Type = core::TImageType::Photo;
    fields.Quality = 10;
    return true;
  };
  shell.SetWindowDialogs(dialogs);
  shell.ToggleDebugMenu();
  ASSERT_TRUE(RunCommand(CommandId::RasterToVectorFile, shell));
  EXPECT_EQ(shown, 1);
  ASSERT_TRUE(fs::exists(target));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0], RasterToVectorDoneText(picture, target));
  EXPECT_EQ(platform.messages[0],
            "Raster File To Vector File:\r\r  Raster File:\r" + picture + "\r\r  Vector File:\r" + target);
  EXPECT_TRUE(settings == before);
  // The next showing starts from the names of the last one.
  dialogs.RasterToVectorFile = [&](RasterToVectorFields& fields) {
    EXPECT_EQ(fields.RasterFile, picture);
    EXPECT_EQ(fields.VectorFile, target);
    return false;
  };
  shell.SetWindowDialogs(dialogs);
  ASSERT_TRUE(RunCommand(CommandId::RasterToVectorFile, shell));
  EXPECT_EQ(platform.messages.size(), 1u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quill::session
