/*
 * Tests the compaction of one day's store: DefragRun rewrites each file of a day folder into a
 * ".new" copy and renames it over the original, stepped along a FakeClock with pauses between
 * files and blocks, while it logs to kDefragLogFileName and reports to a DefragView.
 * CompactionTest provides the temporary store, a clock at 2024-03-16 04:05 and a ProgramContext
 * whose state, tables and registry each run uses. Further tests check that files that change,
 * shrink or turn into links while they are copied are left intact, and that
 * RemoveCompactionLeftovers clears the copies of an unfinished run. DefragSchedule is then tested
 * for starting one run a day from its 5-minute timer or from the menu command.
 */
#include "core/compaction.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(DefragTime, Repair) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In these cases, short or malformed strings, hours past 23 and 0030 become 0405, while 0100,
  // 0405 and 2359 are kept.
  const Case cases[] = {{"0030", "0405"}, {"2500", "0405"}, {"7", "0405"},    {"", "0405"},
                        {"2359", "2359"}, {"0405", "0405"}, {"0100", "0100"}, {"24", "0405"}};
  for (const Case& c : cases) EXPECT_EQ(RepairDeFragTime(c.in), c.out) << c.in;
}

// Records what the run would show, so that the tests can compare the file list and the action
// lines; ClearLists empties both lists.
class FakeView : public DefragView {
 public:
  void ClearLists() override {
    files.clear();
    actions.clear();
  }
  void AddFile(const std::string& fullName) override { files.push_back(fullName); }
  void AddAction(const std::string& line) override { actions.push_back(line); }
  void HideWindow() override { hidden = true; }
  std::vector<std::string> files;
  std::vector<std::string> actions;
  bool hidden = false;
};

// Comparing inode numbers tells whether a name points at a new file after a rename; 0 means the
// name could not be stat'ed.
std::uint64_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class CompactionTest : public ::testing::Test {
 protected:
  // Exchange 7 is named OSLO, so the OSLO subfolder of the day is found like the numbered ones;
  // day is the folder of 15 March and ends in a separator, as the concatenations below need.
  CompactionTest() : clock({2024, 3, 16, 4, 5, 0, 0}), ctx(clock) {
    ctx.state.WorkDir = dir.path();
    ctx.tables.ExchangeNames[7] = "OSLO";
    day = DayFolder(dir.path(), "20240315");
  }

  // Steps the run, 55 ms of clock at a time, until it ends; each step first
  // runs `between` (reports arriving meanwhile).
  void RunToEnd(DefragRun& run, const std::function<void()>& between = {}) {
    // The cap turns a run that never ends into a failure instead of a hung test.
    for (int i = 0; i < 100000; ++i) {
      if (between) between();
      clock.AdvanceMs(kDefragBlockPauseMs);
      if (run.Step()) return;
    }
    FAIL() << "the run never ended";
  }

  std::string Log() { return dir.ReadFile(kDefragLogFileName); }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  std::string day;
  FakeView view;
};

TEST_F(CompactionTest, EveryFileOfTheDayIsRewrittenInPlace) {
  int compacted = 0;
  ctx.registry.AddCompactionEnded([&] { ++compacted; });
  dir.WriteFile("M202403/Day15/20240315.IDX", std::string(400, 'i'));
  dir.WriteFile("M202403/Day15/20240315.H03", "");  // empty: no reservation needed
  dir.WriteFile("M202403/Day15/03/20240315.05", std::string(20000, 'd'));
  // A stray ".new" from before must be neither listed nor touched.
  dir.WriteFile("M202403/Day15/03/20240315.09.new", "left by an earlier failure");
  dir.WriteFile("M202403/Day15/OSLO/20240315.07", "oslo");
  // The file of 16 March lies outside the run's day and must not be listed.
  dir.WriteFile("M202403/Day16/20240316.IDX", "today");
  // view.files must match this list in this exact order.
  const std::vector<std::string> files = {day + "20240315.H03", day + "20240315.IDX",
                                          day + "03/20240315.05", day + "OSLO/20240315.07"};
  std::vector<std::uint64_t> before;
  // The inodes are taken before the run to show that each file was replaced by its renamed copy
  // rather than rewritten in place.
  for (const std::string& f : files) before.push_back(Inode(f));

  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  RunToEnd(run);

  EXPECT_EQ(view.files, files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_NE(Inode(files[i]), before[i]) << files[i] << " was not replaced";
    EXPECT_FALSE(FileExists(files[i] + ".new"));
  }
  EXPECT_EQ(dir.ReadFile("M202403/Day15/20240315.IDX"), std::string(400, 'i'));
  EXPECT_EQ(dir.ReadFile("M202403/Day15/20240315.H03"), "");
  EXPECT_EQ(dir.ReadFile("M202403/Day15/03/20240315.05"), std::string(20000, 'd'));
  EXPECT_EQ(dir.ReadFile("M202403/Day15/OSLO/20240315.07"), "oslo");
  EXPECT_EQ(dir.ReadFile("M202403/Day15/03/20240315.09.new"), "left by an earlier failure");
  // Log lines carry a "yyyy mm dd hh:mm" stamp and end in CRLF; when every file succeeds, only the
  // start and end lines are written.
  EXPECT_EQ(Log(),
            "2024 03 16 04:05 Defragmenting Files from 20240315\r\n"
            "2024 03 16 04:05 Defragmenting Files from 20240315 Ended\r\n");
  EXPECT_TRUE(view.hidden);
  EXPECT_EQ(view.actions.front(), "2024 03 16 04:05 Defragmenting Files from 20240315");
  const std::string copied = day + "03/20240315.05.new Created and copied";
  const std::string renamed = day + "03/20240315.05.new renamed to 20240315.05";
  EXPECT_NE(std::find(view.actions.begin(), view.actions.end(), copied), view.actions.end());
  EXPECT_NE(std::find(view.actions.begin(), view.actions.end(), renamed), view.actions.end());
  EXPECT_EQ(compacted, 1);  // the listeners hear of the end
}

TEST_F(CompactionTest, PausesBetweenFilesAndBlocks) {
  dir.WriteFile("M202403/Day15/20240315.05", std::string(3 * kDefragBlockSize, 'x'));
  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  // Step returns true only once the run has ended; this first call writes the start line and lists
  // the files, and it copies nothing.
  EXPECT_FALSE(run.Step());  // start: log line, file list
  EXPECT_EQ(run.CurrentFile(), "");
  // One millisecond short of kDefragFilePauseMs, the run is still waiting before the first file.
  clock.AdvanceMs(kDefragFilePauseMs - 1);
  EXPECT_FALSE(run.Step());
  EXPECT_EQ(run.CurrentFile(), "");
  clock.AdvanceMs(1);
  EXPECT_FALSE(run.Step());  // measured and reserved
  EXPECT_EQ(run.CurrentFile(), day + "20240315.05");
  // The copy is reserved at its full size of 3 blocks before any data is copied.
  EXPECT_EQ(std::filesystem::file_size(day + "20240315.05.new"), 3 * kDefragBlockSize);
  for (std::size_t block = 1; block <= 2; ++block) {
    clock.AdvanceMs(kDefragBlockPauseMs);
    EXPECT_FALSE(run.Step());
    EXPECT_EQ(run.CopiedBytes(), static_cast<std::int64_t>(block * kDefragBlockSize));
    // A second Step at the same clock time copies nothing more, so one block is copied per pause.
    EXPECT_FALSE(run.Step());  // nothing until the next pause is over
    EXPECT_EQ(run.CopiedBytes(), static_cast<std::int64_t>(block * kDefragBlockSize));
  }
}

TEST_F(CompactionTest, LogIsStartedAnewPast10000Bytes) {
  // At exactly 10000 bytes the old log is kept and added to; at 10001 it is started anew and
  // begins with a timestamp.
  dir.WriteFile(kDefragLogFileName, std::string(10000, 'x'));
  {
    DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
    RunToEnd(run);
  }
  EXPECT_EQ(Log().substr(0, 10000), std::string(10000, 'x'));
  dir.WriteFile(kDefragLogFileName, std::string(10001, 'x'));
  {
    // A null view is accepted, and the run still logs.
    DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", nullptr);
    RunToEnd(run);
  }
  EXPECT_EQ(Log().substr(0, 17), "2024 03 16 04:05 ");
}

// Reserving the copy fails the way it does on a full disk (here through the
// file size limit, so the test never fills a real volume).
TEST_F(CompactionTest, NoRoomForTheCopy) {
  const std::string big = day + "20240315.05";
  dir.WriteFile("M202403/Day15/20240315.05", "");
  // truncate makes a 1 MiB source without writing its bytes.
  ASSERT_EQ(::truncate(big.c_str(), 1 << 20), 0);
  dir.WriteFile("M202403/Day15/20240315.IDX", "index");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Under a 4096-byte file size limit, reserving 1 MiB for the copy fails, while the 5-byte index
  // copy fits.
  small.rlim_cur = 4096;
  // Ignoring SIGXFSZ makes an oversize write return an error instead of ending the test process.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  RunToEnd(run);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  // The failed reservation is logged, the source keeps its size and no ".new" is left.
  EXPECT_NE(Log().find(big + ".new Create failed, maybe no space?\r\n"), std::string::npos)
      << Log();
  EXPECT_EQ(std::filesystem::file_size(big), 1u << 20);
  EXPECT_FALSE(FileExists(big + ".new"));
  // The other files of the day are compacted all the same.
  EXPECT_EQ(dir.ReadFile("M202403/Day15/20240315.IDX"), "index");
  EXPECT_NE(Log().find("Ended"), std::string::npos);
}

TEST_F(CompactionTest, AFileCutShortWhileCopiedStaysAsItIs) {
  const std::string f = day + "20240315.05";
  dir.WriteFile("M202403/Day15/20240315.05", std::string(4 * kDefragBlockSize, 'a'));
  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  bool cut = false;
  RunToEnd(run, [&] {
    if (!cut && run.CopiedBytes() > 0) {
      // After the first block is copied, the source is cut to one block plus 10 bytes, shorter
      // than the reserved copy.
      ASSERT_EQ(::truncate(f.c_str(), kDefragBlockSize + 10), 0);
      cut = true;
    }
  });
  ASSERT_TRUE(cut);
  // The short read counts as one I/O error; the source keeps its truncated content and the copy is
  // removed.
  EXPECT_NE(Log().find("\r\n IoErrors detected(1)\r\n"), std::string::npos) << Log();
  EXPECT_EQ(dir.ReadFile("M202403/Day15/20240315.05"), std::string(kDefragBlockSize + 10, 'a'));
  EXPECT_FALSE(FileExists(f + ".new"));
}

// A run that did not live to its end (killed) leaves the copy it was
// making; the next start removes the copies of that run's day, and nothing
// else.
TEST_F(CompactionTest, CopiesLeftByAKilledRunAreRemovedAtTheNextStart) {
  dir.WriteFile("M202403/Day15/03/20240315.05", std::string(20000, 'd'));
  // The ".new" copies of 15 March sit in the 03 folder, in the OSLO folder and in the day folder
  // itself, while the copy of 14 March belongs to a run whose log shows Ended.
  dir.WriteFile("M202403/Day15/03/20240315.05.new", std::string(20000, 'd'));
  dir.WriteFile("M202403/Day15/OSLO/20240315.07.new", "half");
  dir.WriteFile("M202403/Day15/20240315.IDX.new", "");
  dir.WriteFile("M202403/Day14/20240314.01.new", "another day's, not this run's");
  // The last log line starts a run for 20240315 with no Ended after it, which marks that day's
  // copies as left over.
  dir.WriteFile(kDefragLogFileName,
                "2024 03 15 04:05 Defragmenting Files from 20240314\r\n"
                "2024 03 15 04:05 Defragmenting Files from 20240314 Ended\r\n"
                "2024 03 16 04:05 Defragmenting Files from 20240315\r\n");
  // Three copies are removed and each removal is logged, while the originals stay.
  EXPECT_EQ(RemoveCompactionLeftovers(ctx.state.WorkDir, ctx.tables.ExchangeNames), 3);
  EXPECT_FALSE(FileExists(day + "03/20240315.05.new"));
  EXPECT_FALSE(FileExists(day + "OSLO/20240315.07.new"));
  EXPECT_FALSE(FileExists(day + "20240315.IDX.new"));
  EXPECT_EQ(dir.ReadFile("M202403/Day15/03/20240315.05"), std::string(20000, 'd'));
  EXPECT_TRUE(FileExists(dir / "M202403/Day14/20240314.01.new"));
  EXPECT_NE(Log().find(day + "03/20240315.05.new left by an unfinished run, removed\r\n"),
            std::string::npos);

  // The next run of that day ends as usual; after it nothing is swept.
  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  RunToEnd(run);
  // Once the log ends with that run's Ended line, a ".new" made afterwards is not swept.
  dir.WriteFile("M202403/Day15/03/20240315.09.new", "made after the run");
  EXPECT_EQ(RemoveCompactionLeftovers(ctx.state.WorkDir, ctx.tables.ExchangeNames), 0);
  EXPECT_TRUE(FileExists(day + "03/20240315.09.new"));
}

TEST_F(CompactionTest, ClosingEndsTheRunBeforeTheNextFile) {
  dir.WriteFile("M202403/Day15/20240315.01", "one");
  dir.WriteFile("M202403/Day15/20240315.02", "two");
  const std::uint64_t second = Inode(day + "20240315.02");
  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  RunToEnd(run, [&] {
    // The first action is the start line, so a second action means the first file has been worked
    // on; Closing then ends the run before 20240315.02 is replaced.
    if (view.actions.size() > 1) ctx.state.Closing = true;  // after the first file
  });
  EXPECT_EQ(Inode(day + "20240315.02"), second);
  EXPECT_NE(Log().find("Ended\r\n"), std::string::npos);
}

// Reports of 15 March filed into the group 5 data file and the day index the

// A link where the copy goes (or a data file that became one) never makes the
// run write outside the store, nor puts a link in place of a data file.
TEST_F(CompactionTest, LinksAreNeitherWrittenThroughNorSwappedIn) {
  dir.WriteFile("outside/victim", "not the store's");
  dir.WriteFile("outside/source", "outside text");
  dir.WriteFile("M202403/Day15/20240315.05", "reports");
  dir.WriteFile("M202403/Day15/20240315.07", "more reports");
  // A link already sits at the copy's name for .05 and points outside the store.
  std::filesystem::create_symlink(dir / "outside/victim", day + "20240315.05.new");
  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  // Listed as a plain file, then replaced by a link before its turn comes.
  bool swapped = false;
  RunToEnd(run, [&] {
    // While .05 is being copied, .07, which was listed as a plain file, is swapped for a link to
    // an outside file.
    if (swapped || run.CurrentFile() != day + "20240315.05") return;
    std::filesystem::remove(day + "20240315.07");
    std::filesystem::create_symlink(dir / "outside/source", day + "20240315.07");
    swapped = true;
  });
  ASSERT_TRUE(swapped);

  // The run neither wrote through the .05.new link nor put a link in place of .05, and it left the
  // swapped .07 link and its target alone without making a .07.new.
  EXPECT_EQ(dir.ReadFile("outside/victim"), "not the store's");
  EXPECT_EQ(dir.ReadFile("M202403/Day15/20240315.05"), "reports");
  EXPECT_FALSE(std::filesystem::is_symlink(day + "20240315.05"));
  EXPECT_TRUE(std::filesystem::is_symlink(day + "20240315.07"));  // left as it is
  EXPECT_EQ(dir.ReadFile("outside/source"), "outside text");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(day + "20240315.07.new")));
}
// way the store writer files them.
class LateReportsTest : public CompactionTest {
 protected:
  // Files one eight-line report with SeqNo n in group 5, so its body goes into the .05 data file
  // and its record is appended to the day index; later calls open the index with kCreate again,
  // and ExpectAllReports still expects every record.
  void File(int n) {
    std::vector<std::string> lines = {
        "    NORTH  2024-03-15  10:00:00",
        "  * SEQ=" + std::to_string(n) + " REPORT " + std::to_string(n)};
    for (int i = 0; i < 6; ++i)
      lines.push_back("    LINE " + std::to_string(i) + " OF " + std::to_string(n));
    TDayIndexRecord r;
    r.Date = "20240315";
    r.Time = "100000";
    r.Group = 5;
    r.SeqNo = static_cast<std::uint16_t>(n);
    ASSERT_TRUE(StoreReportBody(day + "20240315.05", lines, BodyForm::kCoded, r).ok());
    DayIndexFile index;
    ASSERT_EQ(index.Open(day + "20240315.IDX", DayIndexFile::Mode::kCreate), 0);
    std::int32_t at = 0;
    ASSERT_EQ(index.Append(r, at), 0);
    expected.push_back(lines);
  }

  // Every report in the index reads back as it was filed.
  void ExpectAllReports() {
    std::vector<TDayIndexRecord> records;
    // Each index record leads to its body through ReadStoredReport, so a copy that lost or moved
    // bytes shows up as a failed read or as wrong lines.
    ASSERT_EQ(ReadDayIndex(day + "20240315.IDX", records), 0);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const ReportBody body = ReadStoredReport(dir.path(), records[i], ctx.tables.ExchangeNames);
      ASSERT_TRUE(body.ok()) << i << ": " << body.message;
      EXPECT_EQ(body.lines, expected[i]) << i;
    }
  }

  std::vector<std::vector<std::string>> expected;
};

TEST_F(LateReportsTest, ReportsFiledWhileTheFileIsCopiedSurvive) {
  std::filesystem::create_directories(day);
  // 150 reports make the data file larger than three blocks, so the copy takes several steps and
  // late reports can land while it is going on.
  for (int n = 0; n < 150; ++n) File(n);
  const std::string data = day + "20240315.05";
  ASSERT_GT(std::filesystem::file_size(data), 3 * kDefragBlockSize);
  const std::uint64_t before = Inode(data);

  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  int late = 0;
  RunToEnd(run, [&] {
    // Two reports arrive while the data file's first copy is half done.
    if (late < 2 && run.CurrentFile() == data &&
        run.CopiedBytes() >= std::int64_t{2 * kDefragBlockSize}) {
      File(1000 + late);
      ++late;
    }
  });
  ASSERT_EQ(late, 2);
  // The changed file is copied again; the new inode and the absence of "left as it is" from the
  // log show that the retry succeeded.
  const std::string retry = data + " changed while copied, tried again later";
  EXPECT_NE(std::find(view.actions.begin(), view.actions.end(), retry), view.actions.end());
  ExpectAllReports();
  // The file was copied again after the change, and then replaced.
  EXPECT_NE(Inode(data), before);
  EXPECT_EQ(Log().find("left as it is"), std::string::npos) << Log();
}

TEST_F(LateReportsTest, AFileThatNeverStopsChangingIsLeftAsItIs) {
  std::filesystem::create_directories(day);
  for (int n = 0; n < 150; ++n) File(n);
  const std::string data = day + "20240315.05";
  const std::uint64_t before = Inode(data);
  DefragRun run(ctx.clock, ctx.state, ctx.tables, ctx.registry, "20240315", &view);
  std::int64_t lastCopied = 0;
  int late = 0;
  RunToEnd(run, [&] {
    // A report during every copy of the data file.
    const bool copying = run.CurrentFile() == data;
    // lastCopied is 0 before each copy of the data file starts, so the first step that has copied
    // bytes in each try files one report.
    if (copying && run.CopiedBytes() > 0 && lastCopied == 0) {
      File(2000 + late);
      ++late;
    }
    lastCopied = copying ? run.CopiedBytes() : 0;
  });
  // One report per try makes late equal to kDefragTries: every try saw a change, so the file keeps
  // its inode and its copy is removed.
  EXPECT_EQ(late, kDefragTries);
  ExpectAllReports();
  EXPECT_EQ(Inode(data), before);
  EXPECT_NE(Log().find(data + ".new changed while copied, left as it is\r\n"), std::string::npos)
      << Log();
  EXPECT_FALSE(FileExists(data + ".new"));
}

// --- The daily schedule ------------------------------------------------------------

class DefragScheduleTest : public CompactionTest {
 protected:
  DefragScheduleTest() : schedule(ctx.clock, ctx.state, ctx.settings, ctx.tables, ctx.registry) {
    // The program starts at 10:00 on 15 March, and the days of 15 and 16 March each hold one file
    // to compact.
    clock.Set({2024, 3, 15, 10, 0, 0, 0});  // the program starts at 10:00
    dir.WriteFile("M202403/Day15/20240315.01", "x");
    dir.WriteFile("M202403/Day16/20240316.01", "y");
  }

  // Runs the 5-minute timer from now until `until`, each run stepped to its
  // end before the next tick; returns "yyyymmddhhmm:day" for every start.
  std::vector<std::string> Ticks(const DateTime& until, bool exportBusyAt0405 = false) {
    std::vector<std::string> starts;
    while (ToSerialSeconds(clock.Now()) <= ToSerialSeconds(until)) {
      const DateTime t = clock.Now();
      // The busy flag is raised only at 04:05, marking an export as running then.
      const bool busy = exportBusyAt0405 && t.hour == 4 && t.minute == 5;
      if (schedule.Timer5MinutesTimer(busy)) {
        starts.push_back(DateStr(t) + TimeStr(t).substr(0, 4) + ":" + schedule.DefragDay);
        EXPECT_TRUE(schedule.DefragRunning);
        while (schedule.Step()) clock.AdvanceMs(kDefragBlockPauseMs);
        EXPECT_FALSE(schedule.DefragRunning);
        EXPECT_TRUE(schedule.DefragDone);
      }
      clock.AdvanceSeconds(300);
    }
    return starts;
  }

  DefragSchedule schedule;
};

TEST_F(DefragScheduleTest, OneRunADayAtDeFragTimeFromTheMorningAfterStartUp) {
  ctx.settings.preferences.DeFragTime = "0030";  // repaired to 0405 at the first tick
  // Nothing runs on the start-up day; runs start at 04:05 on the 16th for the 15th and at 04:05 on
  // the 17th for the 16th.
  EXPECT_EQ(Ticks({2024, 3, 17, 12, 0, 0, 0}),
            (std::vector<std::string>{"202403160405:20240315", "202403170405:20240316"}));
  EXPECT_EQ(ctx.settings.preferences.DeFragTime, "0405");
  const std::string log = Log();
  // Each of the two runs writes a start line and an Ended line, so the log holds 4 newlines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
}

TEST_F(DefragScheduleTest, OffOrBusy) {
  ctx.settings.preferences.DeFragOn = false;
  // While compaction is off, nothing starts; the loop stops after the tick past noon, which leaves
  // the clock at 12:05 on the 16th.
  EXPECT_TRUE(Ticks({2024, 3, 16, 12, 0, 0, 0}).empty());
  ctx.settings.preferences.DeFragOn = true;
  // An export running at 04:05: the next day's run starts at the next tick.
  // Compaction switched on again at noon: the day's run is still due.
  EXPECT_EQ(Ticks({2024, 3, 17, 12, 0, 0, 0}, true),
            (std::vector<std::string>{"202403161205:20240315", "202403170410:20240316"}));
}

TEST_F(DefragScheduleTest, MenuCommand) {
  // At 10:00 on 15 March, the menu command starts a run for the day before, 20240314.
  EXPECT_TRUE(schedule.Defrag1Click());
  EXPECT_EQ(schedule.DefragDay, "20240314");
  EXPECT_FALSE(schedule.Defrag1Click());  // a run is going on
  // The view is set while the run is going, and the run hides this view at its end.
  schedule.SetView(&view);
  while (schedule.Step()) clock.AdvanceMs(kDefragBlockPauseMs);
  EXPECT_TRUE(view.hidden);
  EXPECT_TRUE(schedule.DefragDone);
  EXPECT_FALSE(schedule.DefragRunning);
  // Closing: the timer does nothing.
  ctx.state.Closing = true;
  clock.Set({2024, 3, 16, 0, 10, 0, 0});
  // While closing, the timer refuses at 00:10 on the 16th, and DefragDone keeps its value.
  EXPECT_FALSE(schedule.Timer5MinutesTimer(false));
  EXPECT_TRUE(schedule.DefragDone);
}

TEST_F(DefragScheduleTest, ARunGoingOnAtMidnightLeavesTodaysRunDue) {
  clock.Set({2024, 3, 15, 23, 58, 0, 0});
  ASSERT_TRUE(schedule.Defrag1Click());
  clock.Set({2024, 3, 16, 0, 0, 0, 0});
  // The midnight tick starts nothing while the manual run is still going.
  EXPECT_FALSE(schedule.Timer5MinutesTimer(false));
  EXPECT_TRUE(schedule.DefragRunning);
  EXPECT_FALSE(schedule.Defrag1Click());  // still refused
  while (schedule.Step()) clock.AdvanceMs(kDefragBlockPauseMs);
  // After that run ends, DefragDone is false, so the run for 15 March is still due and starts at
  // 04:05.
  EXPECT_FALSE(schedule.DefragDone);
  clock.Set({2024, 3, 16, 4, 5, 0, 0});
  EXPECT_TRUE(schedule.Timer5MinutesTimer(false));
  EXPECT_EQ(schedule.DefragDay, "20240315");
}

}  // namespace
}  // namespace quorlen
