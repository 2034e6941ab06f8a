// Every kind of file the program writes keeps the old file when the disk fills up in the middle
// of the write, and leaves no temporary file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "batch/file_list.h"
#include "core/safe_file.h"
#include "core/settings.h"
#include "output/output_fixtures.h"
#include "raster/codecs/codecs.h"

namespace quill::batch {
namespace {

namespace fs = std::filesystem;
using output::testing::ReadFile;
using output::testing::TempDirTest;

// TempDirTest supplies Path(), which names a file in the test's own folder, and Entries(), which
// lists that folder's contents for the temporary-file check at the end.
class SafeWritesTest : public TempDirTest {};

TEST_F(SafeWritesTest, AFullDiskKeepsTheOldFileOfEveryWriter) {
  raster::Bitmap picture(8, 4, core::PixelFormat::Bit24);
  const auto tree = output::testing::SampleTree();
  // The list needs one file that exists on disk, so that Save writes a list holding an entry;
  // AddExisting returns how many it took.
  std::ofstream(Path("listed.png")) << "x";
  FileList list;
  ASSERT_EQ(list.AddExisting({Path("listed.png")}), 1u);
  core::QuillSettings settings;

  // Each entry pairs an output name with the call that writes it, so one loop can test every
  // writer the same way.
  const std::pair<const char*, std::function<bool(const std::string&)>> writers[] = {
      {"a.bmp", [&](const std::string& f) { return raster::EncodeImageFile(f, picture, nullptr); }},
      {"a.png", [&](const std::string& f) { return raster::EncodeImageFile(f, picture, nullptr); }},
      {"a.jpg", [&](const std::string& f) { return raster::EncodeImageFile(f, picture, nullptr); }},
      {"a.gif", [&](const std::string& f) { return raster::EncodeImageFile(f, picture, nullptr); }},
      {"a.svg",
       [&](const std::string& f) {
         return output::WritePolyGroupFile(f, tree, output::testing::TestContext());
       }},
      {"a.gbr",
       [&](const std::string& f) {
         return output::WritePolyGroupFile(f, tree, output::testing::TestContext());
       }},
      {"a.fl", [&](const std::string& f) { return list.Save(f, nullptr); }},
      {"a.ini", [&](const std::string& f) { return core::SaveSettings(f, settings, nullptr); }},
  };
  for (const auto& [name, write] : writers) {
    // Each writer works, so a failure below is the full disk's.
    ASSERT_TRUE(write(Path(name))) << name;
    // Known contents replace the writer's first result, so the check after the failed write can
    // tell the old file apart from a partial new one.
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << "the old file";
    {
      // The hook answers ENOSPC only at the Write step and 0 at every other step. The scope ends
      // before the read-back, so ReadFile and the next writer run without it.
      core::ScopedWriteHook full(
          [](core::WriteStep step) { return step == core::WriteStep::Write ? ENOSPC : 0; });
      EXPECT_FALSE(write(Path(name))) << name;
    }
    EXPECT_EQ(ReadFile(Path(name)), "the old file") << name;
  }
  // The folder should hold one file per writer plus listed.png; any further entry is a temporary
  // file left behind by a failed write.
  EXPECT_EQ(Entries().size(), std::size(writers) + 1) << "a temporary file stayed";
}

}  // namespace
}  // namespace quill::batch
