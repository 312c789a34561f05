/*
 * Exercises BufferedTarget, which collects bytes in a buffer and writes them to its opened file
 * once the buffer reaches a limit; the tests derive that limit from the free kilobytes the target
 * is told of. The tests follow one object through its opening modes (Create, OpenAppend,
 * OpenUnchanged, OpenInPlace), through Put and PutCounted, and through the closing calls, and
 * check file contents through TempDir. One BufferedTarget is often reused, and buffered bytes and
 * the FreeKB counter survive Close and Create, so the order of calls within a test matters.
 * Opening rules are checked through the codes Create returns and through TargetErrorText.
 */
#include "core/buffered_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

// Builds n bytes cycling through 26 letters from first, so Pattern(28) is "ab...zab"; a byte
// written out of order or twice shows up as a wrong letter in the compared file.
std::string Pattern(std::size_t n, char first = 'a') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

// Each row pairs a free-space figure with the expected buffer limit: 5 KB gives 64, 6 gives 1024,
// 7 gives 2048, 9 gives 4096, and 10 or a million give 16384.
TEST(BufferedTarget, FlushLimitFollowsTheFreeSpace) {
  const struct {
    std::int64_t freeKB;
    std::size_t limit;
  } cases[] = {{5, 64}, {6, 1024}, {7, 2048}, {9, 4096}, {10, 16384}, {1'000'000, 16384}};
  BufferedTarget t;
  for (const auto& c : cases) {
    t.SetLimitForFreeKB(c.freeKB);
    EXPECT_EQ(t.Limit(), c.limit) << c.freeKB << " KB free";
  }
  // A limit set directly is cut down to a multiple of 64: 1000 becomes 15 * 64 = 960.
  t.SetLimit(1000);
  EXPECT_EQ(t.Limit(), 960u) << "a multiple of 64";
}

TEST(BufferedTarget, CountsOneKilobyteForEach1024BytesPut) {
  TempDir dir;
  BufferedTarget t;
  ASSERT_EQ(t.Create(dir / "out"), 0);
  // FreeKB drops by one each time the counted bytes pass 1024, and the counter keeps the rest:
  // 1024 bytes leave FreeKB at 2, and one more byte makes 1025, takes FreeKB to 1 and leaves 1
  // byte counted.
  t.FreeKB = 2;
  t.Put(std::string(1024, 'x'));
  EXPECT_EQ(t.FreeKB, 2);
  t.Put("x");
  EXPECT_EQ(t.FreeKB, 1);
  // 1 + 3000 = 3001 counted bytes pass 1024 twice, so two more kilobytes are taken; FreeKB would
  // reach -1 but stops at 0.
  t.Put(std::string(3000, 'x'));
  EXPECT_EQ(t.FreeKB, 0) << "never below 0";
  // 1024 + 1 + 3000 = 4025 bytes were put and three kilobytes taken, leaving 953 bytes counted
  // toward the next one.
  EXPECT_EQ(t.BytesCounted, 4025 - 3 * 1024);
}

TEST(BufferedTarget, WritesAtTheLimitAndKeepsOrder) {
  TempDir dir;
  BufferedTarget t;
  ASSERT_EQ(t.Create(dir / "out"), 0);
  // With a 64-byte limit, the 100 bytes put next write one 64-byte block and leave 36 in the
  // buffer.
  t.SetLimit(64);
  const std::string bytes = Pattern(150);
  t.Put(bytes.substr(0, 100));
  EXPECT_EQ(t.BufferPos(), 36u) << "64 bytes written";
  EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "the name gets the copy when it is whole";
  t.PutCounted(bytes.substr(100, 50));
  EXPECT_EQ(t.FlushAndClose(), 0);
  // The test expects one byte beyond the 150 pattern bytes, placed between the 100 bytes of Put
  // and the 50 bytes of PutCounted.
  EXPECT_EQ(dir.ReadFile("out"), bytes.substr(0, 100) + '\x32' + bytes.substr(100, 50));
}

TEST(BufferedTarget, CreateEmptiesAndAppendAddsAtTheEnd) {
  TempDir dir;
  dir.WriteFile("out", "abc");
  BufferedTarget t;
  // OpenAppend keeps the 3 bytes already in the file and writes after them.
  ASSERT_EQ(t.OpenAppend(dir / "out"), 0);
  t.Put("def");
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("out"), "abcdef");
  // Create on the same name starts the file empty, so only "g" is left.
  ASSERT_EQ(t.Create(dir / "out"), 0);
  t.Put("g");
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("out"), "g");
  // A missing parent folder makes Create fail with some non-zero code, while a folder given as the
  // name gives EISDIR exactly.
  EXPECT_NE(t.Create(dir / "missing/out"), 0);
  EXPECT_EQ(t.Create(dir.path()), EISDIR);
}

TEST(BufferedTarget, BytesNotWrittenGoToTheNextTarget) {
  TempDir dir;
  const std::string bytes = Pattern(300);
  // A target closed with bytes in the buffer.
  BufferedTarget t;
  ASSERT_EQ(t.Create(dir / "first"), 0);
  t.Put(bytes.substr(0, 10));
  // Close without a flush writes nothing into "first" and keeps the 10 buffered bytes for the next
  // opened file.
  ASSERT_EQ(t.Close(), 0);
  EXPECT_EQ(dir.ReadFile("first"), "");
  ASSERT_EQ(t.Create(dir / "second"), 0);
  // FlushAndClose on the next target writes those carried bytes into "second".
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("second"), bytes.substr(0, 10));

  // A volume that fills up.
  ASSERT_EQ(t.Create(dir / "full"), 0);
  // FreeKB is set high so that the kilobyte count does not reach 0 before the write fails.
  t.FreeKB = 100;
  t.SetLimit(64);
  {
    // While this object lives, writes past 64 bytes of file size fail, as they would on a full
    // volume.
    testing::FileSizeLimit limit(64);
    // With a 64-byte limit, the first block of 64 is written, the next write fails with EFBIG, and
    // the unwritten bytes stay buffered.
    t.Put(bytes.substr(0, 200));
    EXPECT_EQ(t.LastError(), EFBIG);
    EXPECT_EQ(t.FreeKB, 0) << "the engine's next check asks for another target";
    t.Put(bytes.substr(200, 50));
    // After the failure the 50 further bytes are only buffered: 250 put minus 64 written leaves
    // 186.
    EXPECT_EQ(t.BufferPos(), 250u - 64u) << "what did not fit waits in the buffer";
  }
  // The new target first writes the 186 carried bytes, so "full" and "third" together hold all 300
  // bytes in order.
  ASSERT_EQ(t.Create(dir / "third"), 0);
  t.Put(bytes.substr(250));
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("full") + dir.ReadFile("third"), bytes);
}

// What a name may point at: only a regular file of this user, named
// directly, is opened; anything else is refused on the opened file itself
// and left as it is.
TEST(BufferedTarget, TargetKinds) {
  TempDir dir;
  dir.WriteFile("victim", "not yours");
  dir.WriteFile("existing", "old text");
  // "link" points at an existing file and "dangling" at a name that does not exist; both rows
  // expect ELOOP, and the checks below expect neither end to be written or made.
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  dir.WriteFile("store", "stored reports");
  // "second" is a hard link to "store", so the two names share one file.
  ASSERT_EQ(::link((dir / "store").c_str(), (dir / "second").c_str()), 0);
  dir.WriteFile("others", "another user's");
  // Only root can give a file away; elsewhere that row has nothing to show.
  const bool othersFile = ::geteuid() == 0 && ::chown((dir / "others").c_str(), 65534, 65534) == 0;
  // Once the file is writable by all, ownership is the only ground left for the EPERM that row
  // expects.
  if (othersFile) ::chmod((dir / "others").c_str(), 0666);
  const struct {
    const char* name;
    int err;
  } cases[] = {
      {"new", 0},          {"existing", 0},  {"second", 0},      {"link", ELOOP},
      {"dangling", ELOOP}, {"fifo", ENODEV}, {"folder", EISDIR}, {"others", othersFile ? EPERM : 0},
  };
  const mode_t oldMask = ::umask(0);  // a careless umask: the mode is still 0644
  for (const auto& c : cases) {
    BufferedTarget t;
    EXPECT_EQ(t.Create(dir / c.name), c.err) << c.name << ": " << TargetErrorText(c.err);
    // A refused name leaves the target closed, and each case uses a fresh target, so no buffered
    // bytes carry over between rows.
    EXPECT_EQ(t.IsOpen(), c.err == 0) << c.name;
    if (c.err == 0) {
      t.Put("copy");
      EXPECT_EQ(t.FlushAndClose(), 0);
    }
  }
  ::umask(oldMask);
  EXPECT_EQ(dir.ReadFile("new"), "copy");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(dir.ReadFile("existing"), "copy");
  EXPECT_EQ(dir.ReadFile("victim"), "not yours") << "nothing written through the link";
  // For the hard-linked name, Create put a new file in place of the name, so "second" holds the
  // copy while "store" keeps its text.
  EXPECT_EQ(dir.ReadFile("second"), "copy") << "a new file took the second name";
  EXPECT_EQ(dir.ReadFile("store"), "stored reports") << "nothing written through a second name";
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << "nothing made at the link's end";
  if (othersFile) {
    EXPECT_EQ(dir.ReadFile("others"), "another user's");
  }
  EXPECT_EQ(TargetErrorText(ELOOP), "a symbolic link");
  EXPECT_EQ(TargetErrorText(EPERM), "a file of another user");

  // A device is not a file either.
  BufferedTarget t;
  // /dev/null is a character device, and OpenAppend refuses it with ENODEV like the fifo in the
  // table.
  EXPECT_EQ(t.OpenAppend("/dev/null"), ENODEV);
  // Bytes added or printed in place never reach a second name.
  ASSERT_EQ(::link((dir / "store").c_str(), (dir / "third").c_str()), 0);
  // "third" now shares the file of "store"; OpenAppend and OpenInPlace refuse it with EMLINK,
  // whereas Create in the loop replaced such a name with a new file.
  EXPECT_EQ(t.OpenAppend(dir / "third"), EMLINK);
  EXPECT_EQ(t.OpenInPlace(dir / "third"), EMLINK);
  EXPECT_EQ(TargetErrorText(EMLINK), "a second name of another file");
  EXPECT_EQ(dir.ReadFile("store"), "stored reports");
}

// A target opened "unchanged" keeps what it holds until Empty(); a file it
// made goes again when nothing was written into it.
TEST(BufferedTarget, AFileIsOnlyChangedWhenTheCopyStarts) {
  TempDir dir;
  dir.WriteFile("existing", "old text");
  BufferedTarget t;
  // OpenUnchanged on an existing file leaves its bytes alone and reports CreatedNew as false, so
  // closing removes nothing.
  ASSERT_EQ(t.OpenUnchanged(dir / "existing"), 0);
  EXPECT_FALSE(t.CreatedNew());
  t.CloseDroppingNewEmpty();
  EXPECT_EQ(dir.ReadFile("existing"), "old text");

  // On a name that did not exist, OpenUnchanged makes the file and CreatedNew is true;
  // CloseDroppingNewEmpty then removes it because nothing was written.
  ASSERT_EQ(t.OpenUnchanged(dir / "fresh"), 0);
  EXPECT_TRUE(t.CreatedNew());
  t.CloseDroppingNewEmpty();
  EXPECT_FALSE(std::filesystem::exists(dir / "fresh")) << "no empty file left";

  ASSERT_EQ(t.OpenUnchanged(dir / "existing"), 0);
  // Empty() is the step that drops the old text before the new bytes go in.
  ASSERT_EQ(t.Empty(), 0);
  t.Put("new");
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("existing"), "new");

  // Printing into a file: emptied when it starts, then followed as it grows.
  ASSERT_EQ(t.OpenInPlace(dir / "existing"), 0);
  EXPECT_EQ(dir.ReadFile("existing"), "new");
  ASSERT_EQ(t.Empty(), 0);
  t.Put("printed");
  // Flush alone makes the bytes readable under the name while the target stays open, unlike
  // Create, where the name gets the copy only when it is whole.
  ASSERT_EQ(t.Flush(), 0);
  EXPECT_EQ(dir.ReadFile("existing"), "printed");
  ASSERT_EQ(t.Close(), 0);
}

}  // namespace
}  // namespace quorlen
