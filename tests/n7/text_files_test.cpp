/*
 * Checks how the N7 text folder is found and how its files are read. N7FolderOf takes a folder of
 * any case, prefers the exact "n7", ignores a plain file of that name, and returns "n7/" when none
 * exists. N7TextFiles looks names up case-insensitively, reads only regular files, cuts them to
 * kMaxN7FileBytes and keeps the first read, so later edits on disk are not seen.
 */
#include "n7/text_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "n7/n7_folder.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

TEST(N7FolderOf, FindsTheFolderWhateverItsCase) {
  struct Case {
    const char* name;
    std::vector<const char*> folders;
    std::vector<const char*> files;
    const char* expected;
  };
  const Case cases[] = {
      {"none yet: the spelling to create", {}, {}, "n7/"},
      {"upper case from a copied disk", {"N7"}, {}, "N7/"},
      {"the exact spelling first", {"N7", "n7"}, {}, "n7/"},
      {"a file of that name is no folder", {"N7"}, {"n7"}, "N7/"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Folders come first and files second, so a file can share a name with a folder only in other
    // cases.
    for (const char* f : c.folders) ASSERT_EQ(::mkdir((dir / f).c_str(), 0755), 0);
    for (const char* f : c.files) dir.WriteFile(f, "x");
    EXPECT_EQ(N7FolderOf(dir.path()), dir / c.expected) << c.name;
  }
}

TEST(N7TextFiles, ReadsRegularFilesOnceAndAtMostOneMebibyte) {
  TempDir dir;
  dir.WriteFile("N7/PARAM_06.TXT", "@label\r\n");
  // Ten bytes over the limit, so the cut is visible in the size.
  dir.WriteFile("N7/param_07.txt", std::string(kMaxN7FileBytes + 10, 'x'));
  ASSERT_EQ(::mkfifo((dir / "N7/param_08.txt").c_str(), 0600), 0);
  // A folder with a text file's name is not read as that file.
  ASSERT_EQ(::mkdir((dir / "N7/param_09.txt").c_str(), 0755), 0);

  N7TextFiles texts(N7FolderOf(dir.path()));
  ASSERT_NE(texts.Load("param_06.txt"), nullptr);
  EXPECT_EQ(*texts.Load("param_06.txt"), "@label\r\n");
  ASSERT_NE(texts.Load("param_07.txt"), nullptr);
  EXPECT_EQ(texts.Load("param_07.txt")->size(), kMaxN7FileBytes);
  EXPECT_EQ(texts.Load("param_08.txt"), nullptr);  // a FIFO neither blocks nor counts
  EXPECT_EQ(texts.Load("param_09.txt"), nullptr);
  // A name with nothing on disk gives null.
  EXPECT_EQ(texts.Load("param_10.txt"), nullptr);
  // Read once: an edit during the expansion does not change its texts.
  dir.WriteFile("N7/PARAM_06.TXT", "changed");
  EXPECT_EQ(*texts.Load("param_06.txt"), "@label\r\n");
}

}  // namespace
}  // namespace quorlen
