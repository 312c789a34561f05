#include "platform/named_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

std::set<std::string> EntriesOf(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.insert(e.path().filename().string());
  }
  return out;
}

mode_t ModeAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder with one of everything a name can hold besides a plain file:
// a file elsewhere and a link to it, a dangling link, a second name of a
// file that stands for the store, a FIFO, a folder and (as root) another
// user's file.
struct NameFixture {
  TempDir dir;
  bool othersFile = false;
  NameFixture() {
    dir.WriteFile("victim", "not yours");
    dir.WriteFile("existing", "old text");
    dir.WriteFile("store", "stored reports");
    EXPECT_EQ(::symlink((dir / "victim").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_EQ(::link((dir / "store").c_str(), (dir / "second").c_str()), 0);
    EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    dir.WriteFile("others", "another user's");
    othersFile = ::geteuid() == 0 && ::chown((dir / "others").c_str(), 65534, 65534) == 0;
  }
  // Nothing but what the fixture made and the names written is there, and
  // what the links lead to is as it was.
  void ExpectUntouched(const std::set<std::string>& written) const {
    EXPECT_EQ(dir.ReadFile("victim"), "not yours") << "nothing written through the link";
    EXPECT_EQ(dir.ReadFile("store"), "stored reports") << "nothing written through a second name";
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << "nothing made at the link's end";
    std::set<std::string> expected = {"victim", "existing", "store",  "link",  "dangling",
                                      "second", "fifo",     "folder", "others"};
    expected.insert(written.begin(), written.end());
    EXPECT_EQ(EntriesOf(dir.path()), expected) << "no new file left beside a name";
  }
};

// A file replaced through a new one: what may stand at the name, what is
// refused, and that nothing a name leads to changes.
TEST(NamedFile, ReplacesOnlyWhatIsAFileOfItsOwn) {
  NameFixture n;
  const struct {
    const char* name;
    int err;
  } cases[] = {
      {"new", 0},          {"existing", 0},
      {"second", 0},       {"link", ELOOP},
      {"dangling", ELOOP}, {"fifo", ENODEV},
      {"folder", EISDIR},  {"others", n.othersFile ? EPERM : 0},
  };
  for (const auto& c : cases) {
    NamedFile file;
    EXPECT_EQ(file.Begin(n.dir / c.name), c.err) << c.name << ": " << NamedFileErrorText(c.err);
    EXPECT_EQ(file.IsOpen(), c.err == 0) << c.name;
    if (c.err != 0) continue;
    EXPECT_EQ(file.Write("copy"), 0);
    EXPECT_EQ(file.Commit(), 0) << c.name;
    EXPECT_EQ(n.dir.ReadFile(c.name), "copy") << c.name;
  }
  n.ExpectUntouched({"new"});
  if (n.othersFile) {
    EXPECT_EQ(n.dir.ReadFile("others"), "another user's");
  }
  EXPECT_EQ(NamedFileErrorText(ELOOP), "a symbolic link");
  EXPECT_EQ(NamedFileErrorText(EMLINK), "a second name of another file");
}

// A file written in place (added to, or printed into as it runs) is only
// ever the one file of its name.
TEST(NamedFile, InPlaceOnlyWhereTheNameIsTheFilesOnlyName) {
  NameFixture n;
  const struct {
    const char* name;
    int err;
    bool created;
  } cases[] = {
      {"new", 0, true},           {"existing", 0, false},
      {"second", EMLINK, false},  {"link", ELOOP, false},
      {"dangling", ELOOP, false}, {"fifo", ENODEV, false},
      {"folder", EISDIR, false},  {"others", n.othersFile ? EPERM : 0, false},
  };
  for (const auto& c : cases) {
    bool created = !c.created;
    int err = 0;
    const int fd = OpenInPlace(n.dir / c.name, O_APPEND, created, err);
    EXPECT_EQ(err, c.err) << c.name;
    EXPECT_EQ(fd >= 0, c.err == 0) << c.name;
    if (fd < 0) continue;
    EXPECT_EQ(created, c.created) << c.name;
    EXPECT_EQ(WriteAll(fd, "+"), 0);
    ::close(fd);
  }
  EXPECT_EQ(n.dir.ReadFile("existing"), "old text+");
  EXPECT_EQ(n.dir.ReadFile("new"), "+");
  EXPECT_EQ(AppendToNamedFile(n.dir / "existing", "+"), 0);
  EXPECT_EQ(n.dir.ReadFile("existing"), "old text++");
  EXPECT_EQ(AppendToNamedFile(n.dir / "second", "+"), EMLINK);
  // A working file the program empties and fills through stdio.
  errno = 0;
  EXPECT_EQ(CreateFileStream(n.dir / "second"), nullptr);
  EXPECT_EQ(errno, EMLINK);
  n.ExpectUntouched({"new"});
  if (n.othersFile) {
    EXPECT_EQ(n.dir.ReadFile("others"), "another user's");
  }
}

// Until the commit the name keeps its file; a write that fails, an abandon
// or a commit that cannot rename leave it so, and nothing beside it.
TEST(NamedFile, TheOldFileStaysUntilTheNewOneIsComplete) {
  TempDir dir;
  dir.WriteFile("out", "old text");
  {
    NamedFile file;
    ASSERT_EQ(file.Begin(dir / "out"), 0);
    EXPECT_TRUE(file.Existed());
    ASSERT_EQ(file.Write("half of the new"), 0);
    EXPECT_EQ(dir.ReadFile("out"), "old text") << "a reader sees the old file whole";
  }  // dropped without a commit
  EXPECT_EQ(dir.ReadFile("out"), "old text");
  EXPECT_EQ(EntriesOf(dir.path()), std::set<std::string>{"out"});

  {  // a full disk
    NamedFile file;
    ASSERT_EQ(file.Begin(dir / "out"), 0);
    testing::FileSizeLimit limit(4);
    EXPECT_EQ(file.Write("longer than the room"), EFBIG);
    file.Abandon();
  }
  EXPECT_EQ(dir.ReadFile("out"), "old text");

  NamedFile file;
  ASSERT_EQ(file.Begin(dir / "gone/out"), ENOENT);
  ASSERT_EQ(file.Begin(dir / "late"), 0);
  EXPECT_FALSE(file.Existed());
  ASSERT_EQ(::mkdir((dir / "late").c_str(), 0700), 0);  // a folder put at the name meanwhile
  EXPECT_NE(file.Commit(), 0);
  EXPECT_EQ(EntriesOf(dir.path()), (std::set<std::string>{"late", "out"}));
}

// A new file follows the umask; a file replaced keeps its mode.
TEST(NamedFile, ModesOfNewAndReplacedFiles) {
  TempDir dir;
  const struct {
    mode_t umask;
    mode_t existing;  // 0: none
    mode_t expected;
  } cases[] = {
      {022, 0, 0644}, {077, 0, 0600}, {027, 0, 0640}, {077, 0664, 0664}, {022, 0600, 0600},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "out";
    ::unlink(path.c_str());
    if (c.existing != 0) {
      dir.WriteFile("out", "old");
      ::chmod(path.c_str(), c.existing);
    }
    const mode_t saved = ::umask(c.umask);
    EXPECT_EQ(WriteNamedFile(path, "new"), 0);
    ::umask(saved);
    EXPECT_EQ(ModeAt(path), c.expected) << std::oct << c.umask << " " << c.existing;
  }
  NamedFile::Options shipped;
  shipped.newMode = 0755;
  const mode_t saved = ::umask(077);
  EXPECT_EQ(WriteNamedFile(dir / "program", "#!", shipped), 0);
  ::umask(saved);
  EXPECT_EQ(ModeAt(dir / "program"), 0700u);
}

// The program's own files are replaced whatever stands at their names but a
// folder; a file for a companion only ever takes a free name.
TEST(NamedFile, OwnFilesAndFreeNames) {
  NameFixture n;
  for (const char* name : {"link", "dangling", "second", "fifo"}) {
    EXPECT_EQ(WriteFileAtomic(n.dir / name, "table"), 0) << name;
    struct stat st {};
    ASSERT_EQ(::lstat((n.dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(n.dir.ReadFile(name), "table");
  }
  EXPECT_EQ(WriteFileAtomic(n.dir / "folder", "table"), EISDIR);
  EXPECT_EQ(n.dir.ReadFile("victim"), "not yours");
  EXPECT_EQ(n.dir.ReadFile("store"), "stored reports");
  EXPECT_FALSE(std::filesystem::exists(n.dir / "nowhere"));

  NamedFile::Options free;
  free.onlyNewName = true;
  EXPECT_EQ(WriteNamedFile(n.dir / "existing", "copy", free), EEXIST);
  EXPECT_EQ(n.dir.ReadFile("existing"), "old text");
  NamedFile file;
  ASSERT_EQ(file.Begin(n.dir / "copy", free), 0);
  ASSERT_EQ(file.Write("first"), 0);
  n.dir.WriteFile("copy", "taken meanwhile");
  EXPECT_EQ(file.Commit(), EEXIST);
  EXPECT_EQ(n.dir.ReadFile("copy"), "taken meanwhile");
  EXPECT_EQ(WriteNamedFile(n.dir / "fresh", "copy", free), 0);
  EXPECT_EQ(n.dir.ReadFile("fresh"), "copy");

  // A name for a library to write: taken only where nothing is.
  EXPECT_EQ(MakeNewFile(n.dir / "dangling2"), 0);
  EXPECT_EQ(MakeNewFile(n.dir / "dangling2"), EEXIST);
  ASSERT_EQ(::symlink((n.dir / "nowhere").c_str(), (n.dir / "dangling3").c_str()), 0);
  EXPECT_EQ(MakeNewFile(n.dir / "dangling3"), EEXIST);
  EXPECT_FALSE(std::filesystem::exists(n.dir / "nowhere"));
}

}  // namespace
}  // namespace quorlen
