/*
 * Checks WorkList and ListFolderFiles against temporary folders. Add keeps one entry per file
 * however its path is spelled, keeping the first spelling. ReplaceAll swaps the contents unless it
 * is given nothing. Remove and DeleteKey take row indices, and okEnabled follows whether the list
 * holds anything. ListFolderFiles returns a folder's entries that are not folders, in byte order.
 */
#include "decompressor/work_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

TEST(WorkList, HoldsEachFileOnceAndKeepsItsName) {
  TempDir dir;
  dir.WriteFile("M200306/Day04/20030604.07", "x");
  dir.WriteFile("M200306/Day04/20030604.05", "y");
  const std::string file = dir / "M200306/Day04/20030604.07";
  ASSERT_EQ(::symlink(file.c_str(), (dir / "link.07").c_str()), 0);

  WorkList list;
  EXPECT_FALSE(list.okEnabled());
  list.Add({file});
  // All but the last name reach the file already held, through "./", "x/.." or the symlink, so
  // only the .05 file joins.
  list.Add({file, dir / "M200306/Day04/./20030604.07", dir / "M200306/x/../Day04/20030604.07",
            dir / "link.07", dir / "M200306/Day04/20030604.05"});
  EXPECT_EQ(list.items(), (std::vector<std::string>{file, dir / "M200306/Day04/20030604.05"}));
  EXPECT_TRUE(list.okEnabled());
  EXPECT_TRUE(list.Contains(dir / "link.07"));
  EXPECT_FALSE(list.Contains(dir / "m200306/day04/20030604.07")) << "names differ by case";

  // A name the disk does not have is compared by its text.
  list.Add({dir / "gone/a.07", dir / "gone/./a.07"});
  // The two spellings count as one, so the size goes from 2 to 3.
  EXPECT_EQ(list.items().size(), 3u);
}

TEST(WorkList, AddAllReplacesAndRemoveKeepsTheRest) {
  WorkList list;
  list.Add({"/a/1", "/a/2", "/a/3", "/a/4"});
  list.ReplaceAll({});
  EXPECT_EQ(list.items().size(), 4u) << "a folder without files changes nothing";
  list.ReplaceAll({"/b/1", "/b/2", "/b/3", "/b/4", "/b/5"});
  EXPECT_EQ(list.items().front(), "/b/1");

  // Indices refer to rows before removal, and the repeated 3 and the out-of-range 9 add nothing,
  // so only /b/1 and /b/4 go.
  list.Remove({3, 0, 3, 9});
  EXPECT_EQ(list.items(), (std::vector<std::string>{"/b/2", "/b/3", "/b/5"}));
  EXPECT_TRUE(list.okEnabled());
  list.Remove({0, 1, 2});
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.okEnabled());
}

TEST(WorkList, DeleteKeyKeepsTheCurrentRowWithinTheList) {
  struct Case {
    std::vector<int> selected;
    int current;
    std::size_t left;
    int row_after;
  };
  // A current row past the end, as 9 in the last case, ends on the last row left: index 2 of the 3
  // remaining.
  const Case cases[] = {
      {{1}, 1, 3, 1},                           // the next item becomes current
      {{3}, 3, 3, 2},                           // the last one: the new last
      {{0, 1, 2, 3}, 2, 0, -1}, {{}, 2, 4, 2},  // nothing selected: nothing goes
      {{1}, -1, 3, 0},                          // no current row: the first
      {{0}, 9, 3, 2},
  };
  for (const Case& c : cases) {
    WorkList list;
    list.Add({"/a/1", "/a/2", "/a/3", "/a/4"});
    EXPECT_EQ(list.DeleteKey(c.selected, c.current), c.row_after) << c.current;
    EXPECT_EQ(list.items().size(), c.left) << c.current;
  }
  WorkList empty;
  EXPECT_EQ(empty.DeleteKey({0}, 0), -1);
}

TEST(WorkList, FolderFilesAreEveryEntryButFolders) {
  TempDir dir;
  dir.WriteFile("b.07", "x");
  dir.WriteFile("A.IDX", "x");
  dir.WriteFile(".hidden", "x");
  dir.WriteFile("sub/inner.07", "x");
  const std::string latin1 = dir / "caf\xE9.07";  // a name that is no UTF-8
  dir.WriteFile("caf\xE9.07", "x");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "broken").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "sublink").c_str()), 0);

  const std::string folder = dir.path().substr(0, dir.path().size() - 1);  // without '/'
  // Byte order puts ".hidden" and "A.IDX" before "b.07". The folder "sub" and the link to it are
  // left out, while the broken link and the fifo stay.
  EXPECT_EQ(ListFolderFiles(folder),
            (std::vector<std::string>{dir / ".hidden", dir / "A.IDX", dir / "b.07", dir / "broken",
                                      latin1, dir / "fifo"}));
  EXPECT_TRUE(ListFolderFiles(dir / "none").empty());
}

}  // namespace
}  // namespace quorlen
