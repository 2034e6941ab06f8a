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

// A list read elsewhere names the same files: relative entries are saved as absolute paths, a
// byte order mark does not swallow the first entry, and the lines naming no file are counted.
TEST_F(FileListTest, ListsKeepTheirEntriesAndCountWhatTheySkip) {
  const auto a = Touch("a.png");
  const auto b = Touch("sub/b.png");
  const std::string bom = "\xEF\xBB\xBF";
  const std::string missing = (dir_ / "missing.png").string();
  struct Case {
    std::string text;
    std::vector<std::string> entries;
    size_t skipped;
  };
  const std::vector<Case> cases{
      {bom + a + "\r\n" + b + "\r\n", {a, b}, 0},
      {bom + missing + "\r\n" + a + "\n", {a}, 1},
      {a + "\r\n\r\n" + missing + "\n" + dir_.string() + "\n" + b, {a, b}, 2},  // the folder is no file
      {bom, {}, 0},
      {"x" + bom + "\n" + a, {a}, 1},  // only a mark at the very start is one
  };
  // Each skipped line is told with its place among the non-empty lines and the reason.
  {
    FileList files;
    std::vector<FileList::Skipped> skipped;
    ASSERT_TRUE(files.Load(Touch("in.fl", a + "\r\n\r\n" + missing + "\n" + dir_.string() + "\n"), nullptr,
                           &skipped));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].entry, 2u);
    EXPECT_EQ(skipped[0].path, missing);
    EXPECT_EQ(skipped[0].reason, "file not found");
    EXPECT_EQ(skipped[1].entry, 3u);
    EXPECT_EQ(skipped[1].reason, "it is a folder");
  }
  for (const Case& c : cases) {
    FileList files;
    std::vector<FileList::Skipped> skipped;
    ASSERT_TRUE(files.Load(Touch("in.fl", c.text), nullptr, &skipped));
    EXPECT_EQ(files.Entries(), c.entries) << c.text;
    EXPECT_EQ(skipped.size(), c.skipped) << c.text;
  }

  // Saved from inside the folder: the relative entries come out absolute, "." parts dropped.
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  FileList files;
  EXPECT_EQ(files.AddExisting({"a.png", "./sub/b.png", "sub/../a.png", b}), 4u);
  ASSERT_TRUE(files.Save(dir_ / "out.fl"));
  fs::current_path(before);
  const std::string viaParent = (dir_ / "sub" / ".." / "a.png").string();
  EXPECT_EQ(Read(dir_ / "out.fl"), a + "\r\n" + b + "\r\n" + viaParent + "\r\n" + b + "\r\n");
  FileList again;
  std::vector<FileList::Skipped> skipped;
  ASSERT_TRUE(again.Load(dir_ / "out.fl", nullptr, &skipped));
  EXPECT_EQ(again.Size(), 4u);
  EXPECT_TRUE(skipped.empty());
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

TEST_F(OutputRootTest, AnEmptyFolderIsRefusedRatherThanTakenAsTheRoot) {
  EXPECT_EQ(WithTrailingSeparator(""), "");
  std::string message;
  EXPECT_FALSE(PrepareOutputFolder("", &message));
  EXPECT_EQ(message, "Can not create this Output Directory: \r\r\"\"!");
}

}  // namespace
}  // namespace quill::batch
