#include "core/program_context.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <vector>

#include "core/folders.h"
#include "core/small_routines.h"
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

// The number i in letters ("bc" for 12): lines that differ in more than
// their numbers.
std::string InLetters(std::size_t i) {
  std::string text = std::to_string(i);
  for (char& c : text) c = static_cast<char>('a' + (c - '0'));
  return text;
}

TEST(ErrorLog, StaysBoundedAndKeepsLinesWhenTheFileCannotBeWritten) {
  ErrorLog log;
  for (std::size_t i = 0; i < ErrorLog::kMaxPending + 5; ++i) log.Note("line " + InLetters(i));
  EXPECT_EQ(log.Pending().size(), ErrorLog::kMaxPending);
  EXPECT_EQ(log.Pending().front(), "line f");
  std::string location = "X+ ";
  EXPECT_NE(log.Flush("/nonexistent-folder/Errorlog.txt", {}, location), 0);
  EXPECT_EQ(location, "X+ ");
  EXPECT_EQ(log.Pending().size(), ErrorLog::kMaxPending);
}

// Runs of repeats: a line that differs from the one before only in its
// numbers is counted, not kept; the count follows the run's first line when
// another line comes or the run is ended. Every other line is kept whole.
TEST(ErrorLog, WritesARunOfRepeatsOnceWithItsCount) {
  struct Noted {
    Noted(const char* t, const char* s = "") : text(t), source(s) {}
    std::string text;
    std::string source;
  };
  struct Case {
    const char* name;
    std::vector<Noted> noted;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"the same line",
       {"disk full", "disk full", "disk full"},
       {"disk full", "(the line above repeated 2 more times)"}},
      {"other numbers",
       {"report 20240302 140000 RRN 10 lost", "report 20240302 140001 RRN 10 lost",
        "report 20240302 140002 RRN 7 lost", "next"},
       {"report 20240302 140000 RRN 10 lost",
        "(the line above repeated 2 more times with other numbers; the last: report 20240302 "
        "140002 RRN 7 lost)",
        "next"}},
      {"one repeat is itself",
       {"link 3 down", "link 5 down", "up"},
       {"link 3 down", "link 5 down", "up"}},
      {"causes that take turns", {"a 1", "b 1", "a 2", "b 2"}, {"a 1", "b 1", "a 2", "b 2"}},
      {"letters differ",
       {"Telnet: x", "Telnet: y", "Telnet: y"},
       {"Telnet: x", "Telnet: y", "Telnet: y"}},
      // Each client's counts stay readable; only one client's lines fold.
      {"sources differ",
       {{"(  2) 5 lost", "2"},
        {"(  3) 7 lost", "3"},
        {"(  3) 9 lost", "3"},
        {"(  3) 11 lost", "3"}},
       {"(  2) 5 lost", "(  3) 7 lost",
        "(the line above repeated 2 more times with other numbers; the last: (  3) 11 lost)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorLog log;
    for (const Noted& line : c.noted) log.Note(line.text, line.source);
    log.EndRepeats();
    EXPECT_EQ(std::vector<std::string>(log.Pending().begin(), log.Pending().end()), c.kept);
    EXPECT_EQ(log.Repeats(), 0u);
  }
}

// A run goes on across flushes: the file gets its first line at once and
// the count when the run ends, or ten minutes on, after which a repeat
// starts a new run.
TEST(ErrorLog, ARunOfRepeatsSpansFlushesAndIsSaidEveryTenMinutes) {
  testing::TempDir dir;
  const std::string path = dir / kErrorLogFileName;
  ErrorLog log;
  std::string location;
  DateTime t{2024, 3, 2, 14, 0, 0, 0};
  for (int minute = 0; minute <= 10; ++minute) {
    t.minute = minute;
    for (int i = 0; i < 30; ++i) log.Note("report " + std::to_string(minute * 100 + i) + " kept");
    ASSERT_EQ(log.Flush(path, t, location), 0);
  }
  log.Note("report 2000 kept");
  log.Note("another cause");
  t.minute = 11;
  ASSERT_EQ(log.Flush(path, t, location), 0);
  EXPECT_EQ(dir.ReadFile(kErrorLogFileName),
            "2024 03 02 14:00 : report 0 kept\r\n"
            "2024 03 02 14:10 : (the line above repeated 329 more times with other numbers; the "
            "last: report 1029 kept)\r\n"
            "2024 03 02 14:11 : report 2000 kept\r\n"
            "2024 03 02 14:11 : another cause\r\n");
  EXPECT_TRUE(log.Empty());
}

// A line is stamped when it is written: a repeat that a flush saw and held
// (a print that failed twice) is not written later under the later time as
// if it were new. It is counted with the minute of the last repeat, unless
// it is written in that minute.
TEST(ErrorLog, ARepeatHeldPastItsMinuteSaysWhenItCame) {
  const std::string line = "report not queued for print: 20240302 record 6: out of range";
  enum class End { kClose, kAnotherLine, kTenMinutes };
  struct Case {
    const char* name;
    int repeats;
    End end;
    int minute;  // of the close, of the line noted, of the flush ten minutes on
    std::string last;
  };
  const Case cases[] = {
      {"one repeat, closed later", 1, End::kClose, 8,
       "14:08 : (the line above repeated once more at 14:03)"},
      {"one repeat, closed in its minute", 1, End::kClose, 3, "14:03 : " + line},
      {"one repeat, another line later", 1, End::kAnotherLine, 9,
       "14:09 : (the line above repeated once more at 14:03)"},
      {"one repeat, another line in its minute", 1, End::kAnotherLine, 3, "14:03 : " + line},
      {"one repeat, ten minutes on", 1, End::kTenMinutes, 13,
       "14:13 : (the line above repeated once more at 14:03)"},
      {"repeats, closed later", 2, End::kClose, 8,
       "14:08 : (the line above repeated 2 more times until 14:03)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir / kErrorLogFileName;
    ErrorLog log;
    std::string location;
    const auto at = [](int minute) { return DateTime{2024, 3, 2, 14, minute, 0, 0}; };
    log.Note(line);
    ASSERT_EQ(log.Flush(path, at(2), location), 0);
    for (int i = 0; i < c.repeats; ++i) log.Note(line);
    // The program flushes every second; a minute's flushes stand for all.
    for (int minute = 3; minute < c.minute; ++minute) {
      ASSERT_EQ(log.Flush(path, at(minute), location), 0);
    }
    std::string expected = "2024 03 02 14:02 : " + line + "\r\n2024 03 02 " + c.last + "\r\n";
    switch (c.end) {
      case End::kClose:
        log.EndRepeats(at(c.minute));
        break;
      case End::kAnotherLine:
        log.Note("another cause");
        expected += "2024 03 02 14:" + LongToStrPad(c.minute, 2, true) + " : another cause\r\n";
        break;
      case End::kTenMinutes:
        break;
    }
    ASSERT_EQ(log.Flush(path, at(c.minute), location), 0);
    EXPECT_EQ(dir.ReadFile(kErrorLogFileName), expected);
  }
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
