#include "batch/file_list.h"
#include "batch/output_root.h"
#include "batch_test_util.h"

namespace quill::batch {
namespace {

using testing::TempFolderTest;
namespace fs = std::filesystem;

using FileListTest = TempFolderTest;

TEST_F(FileListTest, LoadSkipsMissingFilesAndEmptyLinesAndSavesWithCrLf) {
  const auto a = Touch("a.png");
  const auto b = Touch("with space/ünï b.jpg");
  const auto list = Touch(
      "in.fl", a + "\r\n\r\n" + (dir_ / "missing.png").string() + "\n" + b + "\n" + dir_.string() + "\r\n");
  FileList files;
  ASSERT_TRUE(files.Load(list));
  EXPECT_EQ(files.Entries(), (std::vector<std::string>{a, b}));  // the folder is not a file either
  ASSERT_TRUE(files.Save(dir_ / "out.fl"));
  EXPECT_EQ(Read(dir_ / "out.fl"), a + "\r\n" + b + "\r\n");

  // Loading into a list that is kept appends.
  ASSERT_TRUE(files.Load(dir_ / "out.fl"));
  EXPECT_EQ(files.Size(), 4u);
}

TEST_F(FileListTest, EditingOperations) {
  const auto a = Touch("a.png"), b = Touch("b.png"), c = Touch("c.png");
  FileList files;
  EXPECT_EQ(files.AddExisting({a, (dir_ / "nope.png").string(), b, b, c}), 4u);
  EXPECT_TRUE(files.Delete(0));
  EXPECT_FALSE(files.Delete(9));
  EXPECT_EQ(files.Entries(), (std::vector<std::string>{b, b, c}));
  // A file listed twice in a row and removed from disk drops both entries.
  fs::remove(b);
  EXPECT_EQ(files.Refresh(), 2u);
  EXPECT_EQ(files.Entries(), (std::vector<std::string>{c}));
  files.Reorder({c, a, b});
  EXPECT_EQ(files.Entries(), (std::vector<std::string>{c, a}));
  files.Clear();
  EXPECT_TRUE(files.Empty());
}

TEST_F(FileListTest, UnreadableListsFailWithAReason) {
  FileList files;
  std::string error;
  EXPECT_FALSE(files.Load(dir_ / "absent.fl", &error));
  EXPECT_NE(error.find("absent.fl"), std::string::npos);
  EXPECT_FALSE(files.Load(dir_, &error));
  EXPECT_FALSE(files.Save(dir_ / "no" / "such" / "x.fl", &error));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  std::string junk(100000, 'a');  // one absurdly long line
  EXPECT_FALSE(files.Load(Touch("junk.fl", junk), &error));
  EXPECT_TRUE(files.Empty());
}

TEST(FileListNames, SaveNameFollowsTheFilter) {
  EXPECT_EQ(ListSaveName("/x/list.txt", 1), fs::path("/x/list.fl"));
  EXPECT_EQ(ListSaveName("/x/list.txt", 2), fs::path("/x/list"));
  EXPECT_EQ(ListSaveName("/x/list", 1), fs::path("/x/list.fl"));
}

using OutputRootTest = TempFolderTest;

TEST_F(OutputRootTest, CreatesOneMissingLevelOnly) {
  EXPECT_EQ(WithTrailingSeparator("/a/b"), "/a/b/");
  EXPECT_EQ(WithTrailingSeparator("/a/b/"), "/a/b/");
  std::string message;
  EXPECT_TRUE(PrepareOutputFolder((dir_ / "new").string() + "/", &message));
  EXPECT_TRUE(fs::is_directory(dir_ / "new"));
  const std::string deep = (dir_ / "x" / "y").string() + "/";
  EXPECT_FALSE(PrepareOutputFolder(deep, &message));
  EXPECT_EQ(message, "Can not create this Output Directory: \r\r\"" + deep + "\"!");
  const auto file = Touch("plain");
  EXPECT_FALSE(PrepareOutputFolder(file + "/", &message));
}

}  // namespace
}  // namespace quill::batch
