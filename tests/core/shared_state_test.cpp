#include "core/program_context.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "core/folders.h"
#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(SharedLists, ReleaseWithoutInitDoesNothing) {
  FakeClock clock;
  ProgramContext ctx(clock);
  CreateStartupLists(ctx);
  ReleaseScrollBuffer(ctx);
  EXPECT_FALSE(ctx.state.SharedListsCreated);
  EXPECT_NE(ctx.lists.SendMsgQueue, nullptr);  // untouched: nothing was created by Init
}

TEST(SharedLists, InitThenReleaseCreatesAndForgetsEverything) {
  FakeClock clock;
  ProgramContext ctx(clock);
  CreateStartupLists(ctx);
  InitScrollBuffer(ctx);
  ASSERT_TRUE(ctx.state.SharedListsCreated);
  ASSERT_NE(ctx.lists.ImportLines, nullptr);
  EXPECT_EQ(ctx.lists.ImportLines->Count(), 0);

  ReleaseScrollBuffer(ctx);
  EXPECT_FALSE(ctx.state.SharedListsCreated);
  const SharedLists& l = ctx.lists;
  EXPECT_EQ(l.ImportLines, nullptr);
  EXPECT_EQ(l.SendMsgQueue, nullptr);
  EXPECT_EQ(l.MnemFromList, nullptr);
  EXPECT_EQ(l.MnemToList, nullptr);
  EXPECT_TRUE(ctx.state.ErrorLocation.empty());
}

TEST(ErrorLocation, MarksFaultsAndOtherErrorsDifferently) {
  SharedState state;
  Guarded(state, "InitScrollBuffer", [] { throw std::out_of_range("fault of the program"); });
  EXPECT_EQ(state.ErrorLocation, "InitScrollBuffer ");
  Guarded(state, "Communicate", [] { throw std::runtime_error("bad input"); });
  EXPECT_EQ(state.ErrorLocation, "Communicate+ ");
  Guarded(state, "AppIdle", [] { throw 42; });
  EXPECT_EQ(state.ErrorLocation, "AppIdle+ ");
  // The earlier locations were kept for the log, not overwritten.
  ASSERT_EQ(state.errorLog.Pending().size(), 2u);
  EXPECT_EQ(state.errorLog.Pending()[0], "InitScrollBuffer ");
  EXPECT_TRUE(Guarded(state, "Fine", [] {}));
}

TEST(ErrorLog, FlushWritesPrefixedLinesAndEmptiesTheLocation) {
  testing::TempDir dir;
  SharedState state;
  state.errorLog.Note("RRN line 3 skipped: too short");
  state.ErrorLocation = "Communicate+ ";
  const std::string path = dir / kErrorLogFileName;
  ASSERT_EQ(state.errorLog.Flush(path, {2024, 3, 2, 14, 5, 33, 0}, state.ErrorLocation), 0);
  EXPECT_EQ(dir.ReadFile(kErrorLogFileName),
            "2024 03 02 14:05 : RRN line 3 skipped: too short\r\n"
            "2024 03 02 14:05 : Communicate+ \r\n");
  EXPECT_TRUE(state.ErrorLocation.empty());
  EXPECT_TRUE(state.errorLog.Empty());

  ASSERT_EQ(ErrorLog::AppendLine(path, {2024, 3, 2, 14, 6, 0, 0}, "Quorlen Program Opened"), 0);
  EXPECT_NE(dir.ReadFile(kErrorLogFileName).find("2024 03 02 14:06 : Quorlen Program Opened\r\n"),
            std::string::npos);
}

TEST(ErrorLog, StaysBoundedAndKeepsLinesWhenTheFileCannotBeWritten) {
  ErrorLog log;
  for (std::size_t i = 0; i < ErrorLog::kMaxPending + 5; ++i) log.Note("line " + std::to_string(i));
  EXPECT_EQ(log.Pending().size(), ErrorLog::kMaxPending);
  EXPECT_EQ(log.Pending().front(), "line 5");
  std::string location = "X+ ";
  EXPECT_NE(log.Flush("/nonexistent-folder/Errorlog.txt", {}, location), 0);
  EXPECT_EQ(location, "X+ ");
  EXPECT_EQ(log.Pending().size(), ErrorLog::kMaxPending);
}

// A full disk cuts a write short: the log takes the part back rather than
// keep half a line, and a line left without its end (by a crash) is ended
// before the next one, so two lines never join.
TEST(ErrorLog, NeverLeavesALineWithoutItsEnd) {
  testing::TempDir dir;
  const std::string path = dir / kErrorLogFileName;
  const std::string old = "2024 03 02 14:05 : an earlier line\r\n";
  dir.WriteFile(kErrorLogFileName, old);

  ErrorLog log;
  log.Note("PutReportInFile: report 20240302 140600 RRN 100 not stored (no space); kept");
  std::string location;
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = old.size() + 20;  // room for part of the line only
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int err = log.Flush(path, {2024, 3, 2, 14, 6, 0, 0}, location);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(dir.ReadFile(kErrorLogFileName), old);
  EXPECT_EQ(log.Pending().size(), 1u);  // kept for the next flush

  dir.WriteFile(kErrorLogFileName, old + "2024 03 02 14:07 : cut sh");
  ASSERT_EQ(ErrorLog::AppendLine(path, {2024, 3, 2, 14, 8, 0, 0}, "Quorlen Program Opened"), 0);
  EXPECT_EQ(dir.ReadFile(kErrorLogFileName), old +
                                                 "2024 03 02 14:07 : cut sh\r\n"
                                                 "2024 03 02 14:08 : Quorlen Program Opened\r\n");
}

TEST(SharedState, StatusTextIsCutAt80) {
  SharedState state;
  SetStatus(state, std::string(100, 'x'));
  EXPECT_EQ(state.StatusText.size(), 80u);
  EXPECT_TRUE(state.StatusChanged);
}

TEST(SharedState, CheckDiskSpaceMeasuresTheTargetsFolderOrTheDataFolder) {
  testing::TempDir dir;
  dir.WriteFile("stick/old.txt", "x");
  struct Case {
    std::string workDir;
    std::string target;
    bool space;
  };
  const Case cases[] = {
      {dir.path(), "", true},
      {dir.path(), dir / "stick/copy.txt", true},  // a new file in an existing folder
      {dir.path(), dir / "stick/old.txt", true},
      {dir.path(), dir / "stick", true},           // the folder itself
      {dir.path(), dir / "gone/copy.txt", false},  // a stick not plugged in
      {dir.path(), dir / "gone/deeper/", false},
      {dir.path(), "a:\\x", true},  // a drive letter means nothing here: the data folder counts
      {dir / "no-data-folder/", "", false},
  };
  for (const Case& c : cases) {
    SharedState state;
    state.WorkDir = c.workDir;
    state.FreeDiskKB = 12345;
    CheckDiskSpace(state, c.target);
    if (c.space) {
      EXPECT_GT(state.FreeDiskKB, 0) << c.target;
    } else {
      EXPECT_EQ(state.FreeDiskKB, 0) << c.workDir << " " << c.target;
    }
  }
}

TEST(Folders, CreateQuorlenPathCreatesLevelByLevel) {
  testing::TempDir dir;
  EXPECT_TRUE(CreateQuorlenPath(dir / "M200306/Day04/").ok);
  EXPECT_TRUE(DirectoryExists(dir / "M200306/Day04"));
  EXPECT_TRUE(CreateQuorlenPath(dir / "M200306/Day04").ok);  // already there
  EXPECT_TRUE(CreateQuorlenPath("/").ok);                    // too short: nothing to do
  dir.WriteFile("file", "x");
  auto r = CreateQuorlenPath(dir / "file/sub/deeper");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Error creating directory!(001) " + (dir / "file"));  // a file in the way
  r = CreateQuorlenPath(dir / "file");
  EXPECT_EQ(r.message, "Error creating directory!(002) " + (dir / "file"));
}

}  // namespace
}  // namespace quorlen
