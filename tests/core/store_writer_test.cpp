// The store writer: filing in every form, the time order, kept reports and
// failures, sound and window, and what it hands on, seen by a recording
// hand-on in place of the subsystems that take a report on.
#include "core/store_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "support/hand_on_watch.h"
#include "support/store_fixture.h"
#include "support/store_writer_rig.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

namespace quorlen {
namespace {

using testing::Header;
using testing::kDay;
using testing::kDayDigits;

class StoreWriterTest : public testing::StoreWriterRig {
 protected:
  StoreWriterTest() { ctx.registry.AddHandOn(handOn); }

  testing::RecordingHandOn handOn;
};

// --- Filing ---------------------------------------------------------------------

struct FormCase {
  const char* name;
  bool zipped;
  bool compress;
  std::uint8_t formFlags;
};
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreWriterForms : public StoreWriterTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(StoreWriterForms, FiledReportReadsBackLineForLine) {
  const FormCase& c = GetParam();
  pref().ZippedReports = c.zipped;
  pref().Compress = c.compress;
  StringList first = Report("11:00:00");
  first.push_back(std::string(90, 'W') + "   ");  // wide line, trailing blanks
  ASSERT_EQ(Put(first, 0x02), 0);
  ASSERT_EQ(Put(Report("11:30:00", "*** SEQ=0042+  200 ALARM", "SOUTH")), 0);

  std::vector<TDayIndexRecord> index = Index();
  ASSERT_EQ(index.size(), 2u);
  const TDayIndexRecord& a = index[0];
  EXPECT_EQ(a.Time, "110000");
  EXPECT_EQ(a.Date, kDayDigits);
  EXPECT_EQ(a.Rrn, 100);
  EXPECT_EQ(a.Group, 3);
  EXPECT_EQ(a.SeqNo, 1);
  EXPECT_EQ(a.Stars, 1);
  EXPECT_EQ(a.Exchange, 1);
  EXPECT_EQ(a.Flags, 0x01 | 0x02 | 0x80 | c.formFlags);
  EXPECT_EQ(a.LineCount, 8);  // 6 lines + 2
  EXPECT_EQ(a.DataPos, 0);
  const std::vector<std::string> expected{Header("NORTH", kDay, "11:00:00"),
                                          "  * SEQ=0001+  100 TEST",
                                          "    BODY LINE 0",
                                          "    BODY LINE 1",
                                          "    BODY LINE 2",
                                          std::string(90, 'W')};
  EXPECT_EQ(Body(a), expected);

  const TDayIndexRecord& b = index[1];
  EXPECT_EQ(b.Rrn, 200);
  EXPECT_EQ(b.Group, 7);
  EXPECT_EQ(b.Stars, 3);
  EXPECT_EQ(b.Exchange, 2);
  EXPECT_EQ(b.Flags, 0x01 | c.formFlags);
  EXPECT_EQ(Body(b)[1], "*** SEQ=0042+  200 ALARM");
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_TRUE(ctx.state.ErrorLocation.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, StoreWriterForms,
                         ::testing::Values(FormCase{"Coded", false, true, 0x00},
                                           FormCase{"Plain", false, false, 0x40},
                                           FormCase{"Deflated", true, true, 0x20}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StoreWriterTest, DeflatedReportOfThreeLinesCountsFiveAndStartsAtOldLength) {
  pref().ZippedReports = true;
  Put(Report("10:00:00"));
  const std::string data = DayDataFilePath(ctx.state.WorkDir, Index()[0], ctx.tables.ExchangeNames);
  const auto oldLength = static_cast<std::int32_t>(std::filesystem::file_size(data));
  Put(Report("10:01:00", "  * SEQ=0001+  100 TEST", "NORTH", 1));
  EXPECT_EQ(Index()[1].LineCount, 5);
  EXPECT_EQ(Index()[1].DataPos, oldLength);
}

TEST_F(StoreWriterTest, ReturnsAtOnceAndKeepsTheLines) {
  ctx.state.StoreBusy = true;
  EXPECT_EQ(Put(Report("10:00:00")), 6);
  ctx.state.StoreBusy = false;
  ctx.state.Closing = true;
  EXPECT_EQ(Put(Report("10:00:00")), 6);
  ctx.state.Closing = false;
  EXPECT_EQ(Put({"\x02", Header("NORTH", kDay, "10:00:00")}), 2);
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(handOn.steps.empty());
}

TEST_F(StoreWriterTest, BadHeaderDateInsertsErrorLineThatReadsBack) {
  clock.Set({2024, 3, 10, 9, 5, 7});
  StringList lines{"\x02", "    NORTH             2024/03/10  09:00:00", "  * SEQ=0001+  100",
                   "    BODY"};
  ASSERT_EQ(Put(lines), 0);
  ASSERT_EQ(Index().size(), 1u);
  const TDayIndexRecord r = Index()[0];
  EXPECT_EQ(r.Time, "090507");
  EXPECT_EQ(r.LineCount, 6);  // one line more
  const std::vector<std::string> body = Body(r);
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(body[0], "  Date-Time Error !!  2024-03-10  09:05:07");
  EXPECT_EQ(body[1], "    NORTH             2024/03/10  09:00:00");
  EXPECT_TRUE(writer.DateTimeError);
  EXPECT_EQ(writer.DateErrorText, "2024/03/10 09:00:00");
  EXPECT_TRUE(rec.Has("beep 64"));

  // The next good report clears the error again.
  Put(Report("09:10:00"));
  EXPECT_FALSE(writer.DateTimeError);
}

TEST_F(StoreWriterTest, ReportAFewHoursOffIsFiledUnderItsHeaderDay) {
  clock.Set({2024, 3, 11, 1, 0, 0});
  Put(Report("23:00:00"));
  EXPECT_EQ(Index(kDayDigits).size(), 1u);
  EXPECT_FALSE(writer.DateTimeError);
}

TEST_F(StoreWriterTest, LoaderLineWithoutHeaderBecomesRrn11) {
  Put({"\x02", "garbage", "  SYSTEM LOADER STARTED", "more"});
  ASSERT_EQ(Index().size(), 1u);
  EXPECT_EQ(Index()[0].Rrn, 11);
  EXPECT_EQ(Index()[0].Group, 1);
}

TEST_F(StoreWriterTest, NortelReadsNoHeader) {
  pref().Nortel = true;
  Put(Report("12:00:00", "*** SEQ=0001+  100 TEST"));
  ASSERT_EQ(Index().size(), 1u);
  const TDayIndexRecord r = Index()[0];
  EXPECT_EQ(r.Rrn, 0);
  EXPECT_EQ(r.SeqNo, 0);
  EXPECT_EQ(r.Exchange, 0);
  EXPECT_EQ(r.Stars, 0);
}

TEST_F(StoreWriterTest, ShortReportsAndOddBytesAreStored) {
  // After the STX goes, two lines remain: a line the header needs is missing.
  EXPECT_EQ(Put({"\x02", Header("NORTH", kDay, "10:00:00"), ""}), 0);
  std::string odd("\x01\x00\xff\x9f  NO = 40000", 16);
  EXPECT_EQ(Put({Header("NORTH", kDay, "10:01:00"), odd, std::string(300, 'x')}), 0);
  ASSERT_EQ(Index().size(), 2u);
  EXPECT_EQ(Index()[1].Rrn, 0);
  std::vector<std::string> body = Body(Index()[1]);
  EXPECT_GE(body.size(), 3u);
}

TEST_F(StoreWriterTest, ReportTooLongForItsRecordIsCutAndTheCutLogged) {
  Put(Report("10:00:00", "  * SEQ=0001+  100 TEST", "NORTH", 70000));
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  ASSERT_EQ(Index().size(), 1u);
  EXPECT_EQ(Index()[0].LineCount, 65535);
  ASSERT_FALSE(ctx.state.errorLog.Pending().empty());
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("only the first 65533"), std::string::npos);
}

// Reports kept are saved in a file of their own as soon as they are kept,
// which the next start files before anything else; when no place takes the
// file, the loss is logged and counted at the end.
TEST_F(StoreWriterTest, ReportsKeptAreSavedAndFiledFirstAtTheNextStart) {
  const std::string fallback = dir.path() + "state/quorlen/unfiled.TXT";
  {
    StoreWriter local(ctx);
    local.SetUnfiledReportsPaths({dir.path() + kUnfiledReportsFileName, fallback});
    dir.WriteFile("M202403", "a file where the month folder belongs");
    // The data folder cannot take the file: it goes to the next place.
    std::filesystem::create_directory(dir.path() + kUnfiledReportsFileName);
    for (const char* time : {"10:00:00", "10:01:00"}) {
      TThreadStringList list;
      for (const std::string& l : Report(time)) list.Add(l);
      local.PutReportInFile(list, 0, ReportOrigin::MainPort(false));
    }
    ASSERT_EQ(local.KeptReportCount(), 2u);
    EXPECT_EQ(ctx.state.ReportsWaiting, 2);
    EXPECT_TRUE(std::filesystem::exists(fallback));  // saved at once, not only at the end
    EXPECT_EQ(local.SaveKeptReports(), 0u);
  }
  std::filesystem::remove(dir.path() + kUnfiledReportsFileName);
  ASSERT_TRUE(std::filesystem::exists(fallback));
  EXPECT_NE(dir.ReadFile("Errorlog.txt").find("2 report(s) not stored yet were saved in"),
            std::string::npos);

  std::filesystem::remove(dir.path() + "M202403");
  StoreWriter next(ctx);
  next.SetUnfiledReportsPaths({dir.path() + kUnfiledReportsFileName, fallback});
  next.FileUnfiledReports();
  EXPECT_EQ(next.KeptReportCount(), 0u);
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "100100"}));
  EXPECT_EQ(Body(Index()[0])[0], Header("NORTH", kDay, "10:00:00"));
  EXPECT_FALSE(std::filesystem::exists(fallback));  // never filed twice

  // Nowhere to save them: each is logged as lost, and the count comes back.
  std::filesystem::remove_all(dir.path() + "M202403");
  dir.WriteFile("M202403", "a file where the month folder belongs");
  TThreadStringList list;
  for (const std::string& l : Report("10:02:00")) list.Add(l);
  SimulatedDisk full(0);
  next.PutReportInFile(list, 0, ReportOrigin::MainPort(false));
  EXPECT_TRUE(next.Unsafe());
  EXPECT_EQ(next.SaveKeptReports(), 1u);
  EXPECT_TRUE(Logged("report 20240310 100200 RRN 100 lost"));
}

// --- Time order -------------------------------------------------------------------

TEST_F(StoreWriterTest, LateReportGoesAfterEqualTimesAndMovesQueuedRecords) {
  Put(Report("10:00:00"));
  Put(Report("10:05:00"));
  TDayIndexRecord queued = Index()[1];
  queued.PrintFlags = 0x01;
  queued.PrintQueuePos = 7;
  SetIndexRecord(1, queued);

  Put(Report("10:00:00", "  * SEQ=0003+  100 LATE"));
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "100000", "100500"}));
  EXPECT_EQ(Index()[1].SeqNo, 3);
  EXPECT_EQ(Index()[2].PrintQueuePos, 7);
  ASSERT_EQ(printQueue.moves.size(), 1u);
  EXPECT_EQ(printQueue.moves[0], std::make_tuple(7, std::string(kDayDigits), 1, 2));
  // Each record still finds its own body.
  EXPECT_EQ(Body(Index()[1])[1], "  * SEQ=0003+  100 LATE");
  EXPECT_EQ(Body(Index()[2])[0], Header("NORTH", kDay, "10:05:00"));

  Put(Report("09:00:00"));
  EXPECT_EQ(Times().front(), "090000");
  EXPECT_EQ(Index().size(), 4u);
}

TEST_F(StoreWriterTest, RecordAppendedByAnotherWriterIsStillOvertaken) {
  Put(Report("10:00:00"));
  TDayIndexRecord other = Index()[0];
  other.Time = "110000";
  {
    DayIndexFile f;
    std::int32_t n = 0;
    ASSERT_EQ(f.Open(IndexPath(), DayIndexFile::Mode::kReadWrite), 0);
    ASSERT_EQ(f.Append(other, n), 0);
  }
  Put(Report("10:30:00"));
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "103000", "110000"}));
}

TEST_F(StoreWriterTest, ViewerKeepsShowingTheSameReport) {
  for (int m = 0; m < 6; ++m) Put(Report("10:0" + std::to_string(m) + ":00"));
  ViewerState& v = ctx.viewer;
  v.ViewRecord = Index()[5];
  v.ViewRecordNo = 5;
  v.ViewLastRecordNo = 5;
  v.LastStepKey = 9;
  v.AtLastReport = true;
  Put(Report("10:02:30"));  // placed at position 3
  EXPECT_EQ(Index()[3].Time, "100230");
  EXPECT_EQ(v.ViewRecordNo, 6);
  EXPECT_EQ(v.ViewLastRecordNo, 6);
  EXPECT_EQ(v.LastStepKey, 0);
  EXPECT_FALSE(v.AtLastReport);

  v.ViewRecord.Date = "20240309";  // the viewer shows another day
  Put(Report("10:01:30"));
  EXPECT_EQ(v.ViewRecordNo, 6);
}

TEST_F(StoreWriterTest, LateReportsFarBackWaitAtTheEndAndEveryHolderFollowsTheirMerge) {
  // Small limits: a report overtaking more than 3 records waits at the end.
  DayIndexWriter::Limits limits;
  limits.immediateRunBytes = 4 * kDayIndexRecordSize;
  limits.runBytesPerLate = kDayIndexRecordSize;
  writer.SetTimeOrderLimits(limits);
  for (int m = 0; m < 8; ++m) Put(Report("10:0" + std::to_string(m) + ":00"));
  TDayIndexRecord queued = Index()[6];
  queued.PrintFlags = 0x01;
  queued.PrintQueuePos = 3;
  SetIndexRecord(6, queued);
  ViewerState& v = ctx.viewer;
  v.ViewRecord = Index()[5];
  v.ViewRecordNo = 5;
  v.ViewLastRecordNo = 7;

  Put(Report("09:00:00", "*** SEQ=0009+  200 LATE"));
  EXPECT_EQ(Index()[8].Time, "090000");  // waiting at the end, found by readers
  EXPECT_TRUE(handOn.Heard("Filed 090000 at 8"));
  EXPECT_TRUE(writer.TimeOrderPending());

  clock.AdvanceMs(249);
  writer.FinishTimeOrder(false);
  EXPECT_TRUE(writer.TimeOrderPending());
  clock.AdvanceMs(1);
  writer.FinishTimeOrder(false);
  EXPECT_FALSE(writer.TimeOrderPending());
  EXPECT_EQ(Times().front(), "090000");
  EXPECT_EQ(Index()[7].PrintQueuePos, 3);
  EXPECT_EQ(printQueue.moves,
            (std::vector<std::tuple<std::int32_t, std::string, std::int32_t, std::int32_t>>{
                {3, kDayDigits, 6, 7}}));
  EXPECT_EQ(v.ViewRecordNo, 6);
  EXPECT_EQ(v.ViewLastRecordNo, 7);
  ASSERT_EQ(handOn.newNumbers.size(), 10u);
  EXPECT_EQ(handOn.newNumbers[8], 0);  // the holders hear where the late record went
  EXPECT_EQ(handOn.newNumbers[0], 1);
  EXPECT_EQ(Body(Index()[0])[1], "*** SEQ=0009+  200 LATE");
}

// --- Decisions ----------------------------------------------------------------------

TEST_F(StoreWriterTest, RetentionIsRequestedOncePerDayFromTwoOClock) {
  clock.Set({2024, 3, 10, 1, 59, 0});
  Put(Report("01:59:00"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  EXPECT_EQ(writer.LastStoreDay, "");
  clock.Set({2024, 3, 10, 2, 0, 0});
  printQueue.active = true;
  Put(Report("02:00:00"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  printQueue.active = false;
  Put(Report("02:00:00"));
  EXPECT_TRUE(ctx.state.DeleteOldReportsDue);
  EXPECT_EQ(writer.LastStoreDay, kDayDigits);
  ctx.state.DeleteOldReportsDue = false;
  Put(Report("02:01:00"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);

  // Without a main port the day is noted but nothing is requested.
  clock.Set({2024, 3, 11, 3, 0, 0});
  ctx.settings.port.ComPort1 = "COMB";
  Put(Report("03:00:00", "  * SEQ=0001+  100 TEST", "NORTH", 3, "2024-03-11"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  EXPECT_EQ(writer.LastStoreDay, "20240311");
}

TEST_F(StoreWriterTest, ReportsThatAreHandedOnButNotStored) {
  // A report server's status answer.
  StringList status{"\x02", "    QUORLEN STATUS    2024-03-10  12:00:00", "     SEQ=0001+  11",
                    "    EXCH01 = 1", "end"};
  EXPECT_EQ(Put(status), 0);
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
  EXPECT_TRUE(handOn.Heard("Forward 120000"));
  EXPECT_FALSE(handOn.Heard("Filed"));
  EXPECT_EQ(writer.CurrentIndexRecord.LineCount, 6);

  // The report carrying the port's own sequence number, once.
  OwnReplyCheck own{true, 42};
  writer.SetOwnReplyCheck(&own);
  Put(Report("12:00:00", "  * SEQ=0042+  100 OWN"));
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
  EXPECT_FALSE(own.PortOwnSeqCheck);
  Put(Report("12:00:00", "  * SEQ=0042+  100 OWN"));
  EXPECT_EQ(Index().size(), 1u);

  // Nothing from the service link.
  ctx.settings.port.ComPort1 = "COMC";
  Put(Report("12:01:00"));
  EXPECT_EQ(Index().size(), 1u);
}

TEST_F(StoreWriterTest, MultiLinkStoresByExchangeFolder) {
  pref().UseMulti = true;
  StringList lines = Report("10:00:00", "  * SEQ=0001+  100 TEST", "SOUTH");
  lines.insert(lines.begin(), {"<", "\x03"});  // link debris in front
  ASSERT_EQ(Put(lines), 0);
  Put(Report("10:01:00", "  * SEQ=0001+  100 TEST", "../UP"));
  ASSERT_EQ(Index().size(), 2u);
  EXPECT_EQ(Index()[0].Flags & 0x18, 0x18);
  EXPECT_TRUE(FileExists(dir.path() + "M202403/Day10/SOUTH/20240310.03"));
  EXPECT_EQ(Body(Index()[0])[0], Header("SOUTH", kDay, "10:00:00"));
  // An exchange name that cannot be a folder name gives the two-digit folder.
  EXPECT_EQ(Index()[1].Exchange, 3);
  EXPECT_EQ(Index()[1].Flags & 0x18, 0x10);
  EXPECT_TRUE(FileExists(dir.path() + "M202403/Day10/03/20240310.03"));

  // An exchange without a name files in the day folder itself, named by flags 0x18.
  ctx.tables.ExchangeNames[5] = "";
  Put(Report("10:02:00", "  * SEQ=0001+  100 TEST", ""));
  ASSERT_EQ(Index().size(), 3u);
  EXPECT_EQ(Index()[2].Exchange, 5);
  EXPECT_EQ(Index()[2].Flags & 0x18, 0x18);
  EXPECT_TRUE(FileExists(dir.path() + "M202403/Day10/20240310.03"));
  EXPECT_FALSE(FileExists(dir.path() + "M202403/Day10/05"));
  EXPECT_EQ(Body(Index()[2])[0], Header("", kDay, "10:02:00"));
}

// --- Hand-on ------------------------------------------------------------------------

struct SoundCase {
  const char* name;
  std::string line2;
  bool warningSound;
  std::vector<std::string> expected;
};
void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreWriterSound : public StoreWriterTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(StoreWriterSound, SoundAndWindow) {
  const SoundCase& c = GetParam();
  pref().WarningSound = c.warningSound;
  pref().PopUpFlag = false;
  dir.WriteFile("alarm.wav", "RIFF");
  Put(Report("12:00:00", c.line2));
  std::vector<std::string> heard;
  for (const std::string& call : rec.calls) {
    if (call != "status" && !call.starts_with("InitOverView") &&
        !call.starts_with("PutReportInMonitor1")) {
      heard.push_back(call.starts_with("wave ") ? "wave" : call);
    }
  }
  EXPECT_EQ(heard, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreWriterSound,
    ::testing::Values(SoundCase{"ThreeStarsNoSoundBeepsAsterisk",
                                "*** SEQ=0001+  100 X",
                                true,
                                {"raise", "beep 64"}},
                      SoundCase{"TwoStarsNoSoundIsSilent", " ** SEQ=0001+  100 X", true, {}},
                      SoundCase{"RrnSoundTwo", "  * SEQ=0001+  200 X", true, {"raise", "beep 48"}},
                      SoundCase{"WaveFile", "    SEQ=0001+  300 X", true, {"raise", "wave"}},
                      SoundCase{"NoWarningSound", "*** SEQ=0001+  200 X", false, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreWriterTest, MnemonicsChangeTheStoredTextAndMarkForPopUp) {
  ctx.mnemonics.MnemPopUp = true;
  ctx.mnemonics.MnemEntries = {{100, 1, 0, 0}};
  *ctx.lists.MnemFromList = {"LINE 1"};
  *ctx.lists.MnemToList = {"FIRST"};
  Put(Report("12:00:00", "    SEQ=0001+  100 X"));
  ASSERT_EQ(Index().size(), 1u);
  EXPECT_EQ(Body(Index()[0])[3], "    BODY LINE 1||FIRST||");
  EXPECT_TRUE(handOn.Heard("Filed 120000 at 0 marked"));  // no stars, but the mark
  EXPECT_FALSE(rec.Has("beep 64"));
}

// An extraction step may mend a line of the report in hand: the hand-ons
// after it are given the mended line, the store keeps the line that came.
TEST_F(StoreWriterTest, AStepMendsWhatGoesOnNotWhatIsFiled) {
  ExtractionStep mend;
  mend.tag = "Mend";
  mend.chain = 1;
  mend.applies = [](const ReportInHand& r) { return r.record.Rrn == 100; };
  mend.run = [](const ReportInHand& r) { r.editableLines[2] = "    MENDED"; };
  ctx.registry.AddExtraction(mend);
  ASSERT_EQ(Put(Report("12:00:00")), 0);
  ASSERT_EQ(handOn.forwarded.size(), 5u);
  EXPECT_EQ(handOn.forwarded[2], "    MENDED");
  EXPECT_EQ(Body(Index().at(0))[2], "    BODY LINE 0");
}

// --- Failures ---------------------------------------------------------------------

TEST_F(StoreWriterTest, FailingDataFileKeepsReportUntilItCanBeStored) {
  Put(Report("10:00:00"));
  const std::string data = dir.path() + "M202403/Day10/20240310.03";
  std::filesystem::rename(data, data + ".moved");
  std::filesystem::create_directory(data);  // the data file cannot be opened now

  EXPECT_EQ(Put(Report("10:05:00", "*** SEQ=0002+  100 KEPT")), 0);
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  EXPECT_EQ(Index().size(), 1u);  // no record without its body
  EXPECT_NE(ctx.state.StatusText.find("waiting"), std::string::npos);
  EXPECT_TRUE(Logged("kept"));
  EXPECT_TRUE(handOn.Heard("Forward 100500"));  // the hand-on did not wait
  EXPECT_FALSE(handOn.Heard("Filed 100500"));   // there is no record number yet

  writer.RetryKeptReports();  // still broken
  EXPECT_EQ(writer.KeptReportCount(), 1u);

  std::filesystem::remove(data);
  std::filesystem::rename(data + ".moved", data);
  Put(Report("10:01:00"));  // the kept report goes first, then this one
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "100100", "100500"}));
  EXPECT_EQ(Body(Index()[2])[1], "*** SEQ=0002+  100 KEPT");
  EXPECT_TRUE(handOn.Heard("Filed 100500 at 1"));  // told of its filing when it came
  EXPECT_EQ(ctx.state.StatusText, "On Line");
}

TEST_F(StoreWriterTest, FailingIndexCutsTheBodyOffAgain) {
  Put(Report("10:00:00"));
  const std::string data = dir.path() + "M202403/Day10/20240310.03";
  const auto length = std::filesystem::file_size(data);
  std::filesystem::rename(IndexPath(), IndexPath() + ".moved");
  std::filesystem::create_directory(IndexPath());

  Put(Report("10:05:00"));
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  EXPECT_EQ(std::filesystem::file_size(data), length);

  std::filesystem::remove(IndexPath());
  std::filesystem::rename(IndexPath() + ".moved", IndexPath());
  writer.RetryKeptReports();
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  ASSERT_EQ(Index().size(), 2u);
  EXPECT_EQ(Body(Index()[1])[0], Header("NORTH", kDay, "10:05:00"));
}

TEST_F(StoreWriterTest, FolderThatCannotBeMadeKeepsTheReport) {
  dir.WriteFile("M202403", "a file where the month folder belongs");
  EXPECT_EQ(Put(Report("10:00:00")), 0);
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  std::filesystem::remove(dir.path() + "M202403");
  writer.RetryKeptReports();
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  EXPECT_EQ(Index().size(), 1u);
}

TEST_F(StoreWriterTest, DeletedStorageFolderIsMadeAgain) {
  Put(Report("10:00:00"));
  std::filesystem::remove_all(dir.path() + "M202403");
  Put(Report("10:01:00"));
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  EXPECT_EQ(Index().size(), 1u);
}

// A data file lost, or replaced by an older copy, while its day index stays:
// new bodies go past everything the index points at, so an old record reads
// as damaged and never as (a piece of) a new report.
struct LostDataCase {
  const char* name;
  bool zipped;
  bool compress;
  bool replaced;  // false: the data file is gone; true: an older, shorter copy
};
void PrintTo(const LostDataCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreWriterLostData : public StoreWriterTest,
                            public ::testing::WithParamInterface<LostDataCase> {};

TEST_P(StoreWriterLostData, NewBodiesGoPastWhatTheIndexPointsAt) {
  const LostDataCase& c = GetParam();
  pref().ZippedReports = c.zipped;
  pref().Compress = c.compress;
  Put(Report("10:00:00"));
  const std::string data = dir.path() + "M202403/Day10/20240310.03";
  const auto firstLength = std::filesystem::file_size(data);
  Put(Report("10:01:00", "  * SEQ=0002+  100 SECOND", "NORTH", 8));
  Put(Report("10:02:00", "  * SEQ=0003+  100 THIRD", "NORTH", 2));
  if (c.replaced) {
    std::filesystem::resize_file(data, firstLength);
  } else {
    std::filesystem::remove(data);
  }
  ctx.state.errorLog = ErrorLog{};

  ASSERT_EQ(Put(Report("10:03:00", "  * SEQ=0004+  100 NEW", "NORTH", 1)), 0);
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  const std::vector<TDayIndexRecord> index = Index();
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(Body(index[3])[1], "  * SEQ=0004+  100 NEW");
  for (std::size_t i = 0; i < 3; ++i) {
    const ReportBody old = ReadStoredReport(ctx.state.WorkDir, index[i], ctx.tables.ExchangeNames);
    if (c.replaced && i == 0) {
      EXPECT_TRUE(old.ok()) << old.message;  // still in the older copy
    } else {
      EXPECT_FALSE(old.ok()) << "record " << i << " reads back as: " << old.lines.at(1);
    }
  }
  ASSERT_FALSE(ctx.state.errorLog.Pending().empty());
  EXPECT_NE(ctx.state.errorLog.Pending().front().find("day index points"), std::string::npos);

  // Once past the gap, the next report follows without another note.
  ctx.state.errorLog = ErrorLog{};
  Put(Report("10:04:00", "  * SEQ=0005+  100 NEXT", "NORTH", 1));
  EXPECT_EQ(Body(Index()[4])[1], "  * SEQ=0005+  100 NEXT");
  EXPECT_EQ(Body(Index()[3])[1], "  * SEQ=0004+  100 NEW");
  EXPECT_TRUE(ctx.state.errorLog.Pending().empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, StoreWriterLostData,
                         ::testing::Values(LostDataCase{"CodedLost", false, true, false},
                                           LostDataCase{"CodedReplaced", false, true, true},
                                           LostDataCase{"PlainLost", false, false, false},
                                           LostDataCase{"DeflatedLost", true, true, false},
                                           LostDataCase{"DeflatedReplaced", true, true, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StoreWriterTest, ACompactedDayIsNotPaddedOut) {
  // The index is read again when another file takes its place, so a day
  // whose files were rewritten shorter (compaction) gets no filler.
  Put(Report("10:00:00", "  * SEQ=0001+  100 A", "NORTH", 30));
  Put(Report("10:01:00"));
  const std::string data = dir.path() + "M202403/Day10/20240310.03";
  std::vector<TDayIndexRecord> index = Index();
  std::string bytes;
  ASSERT_EQ(ReadWholeFile(data, bytes), 0);
  const std::size_t second = static_cast<std::size_t>(index[1].DataPos) * kBlockSize;
  // The first report is dropped: the second moves to block 0.
  ASSERT_EQ(WriteFileAtomic(data, bytes.substr(second)), 0);
  index.erase(index.begin());
  index[0].DataPos = 0;
  std::string indexBytes;
  for (const TDayIndexRecord& r : index) indexBytes += EncodeDayIndexRecord(r);
  ASSERT_EQ(WriteFileAtomic(IndexPath(), indexBytes), 0);

  Put(Report("10:02:00"));
  EXPECT_EQ(Index()[1].DataPos * kBlockSize, bytes.size() - second);
}

// Something other than a regular file where a data file or the day index
// belongs is never written through, nor waited on: the report is kept as for
// a folder that cannot be written, and filed once a plain file can be made.
struct OddFileCase {
  const char* name;
  bool index;  // the day index (else the data file)
  enum Kind { kLink, kFifo, kFolder } kind;
};
void PrintTo(const OddFileCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreWriterOddFiles : public StoreWriterTest,
                            public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(StoreWriterOddFiles, ReportIsKeptAndTheOddFileLeftAlone) {
  const OddFileCase& c = GetParam();
  Put(Report("10:00:00"));
  const std::string data = dir.path() + "M202403/Day10/20240310.03";
  const std::string path = c.index ? IndexPath() : data;
  std::filesystem::rename(path, path + ".saved");
  dir.WriteFile("elsewhere.txt", "not the store's\n");
  const std::string target = dir.path() + "elsewhere.txt";
  switch (c.kind) {
    case OddFileCase::kLink:
      std::filesystem::create_symlink(target, path);
      break;
    case OddFileCase::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case OddFileCase::kFolder:
      std::filesystem::create_directory(path);
      break;
  }
  const auto dataLength = std::filesystem::file_size(c.index ? data : data + ".saved");

  EXPECT_EQ(Put(Report("10:05:00")), 0);
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  std::string content;
  ASSERT_EQ(ReadWholeFile(target, content), 0);
  EXPECT_EQ(content, "not the store's\n");
  if (c.index) {
    EXPECT_EQ(std::filesystem::file_size(data), dataLength);  // body cut off again
  }
  EXPECT_TRUE(Logged("not a regular file"));

  std::filesystem::remove(path);
  std::filesystem::rename(path + ".saved", path);
  writer.RetryKeptReports();
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "100500"}));
  EXPECT_EQ(Body(Index()[1])[0], Header("NORTH", kDay, "10:05:00"));
}

INSTANTIATE_TEST_SUITE_P(Places, StoreWriterOddFiles,
                         ::testing::Values(OddFileCase{"DataLink", false, OddFileCase::kLink},
                                           OddFileCase{"DataFifo", false, OddFileCase::kFifo},
                                           OddFileCase{"DataFolder", false, OddFileCase::kFolder},
                                           OddFileCase{"IndexLink", true, OddFileCase::kLink},
                                           OddFileCase{"IndexFifo", true, OddFileCase::kFifo}),
                         [](const auto& info) { return info.param.name; });

// A fault inside the store writer keeps the report with the others waiting to
// be stored. When the fault is gone it is read and filed as usual; when it
// comes back at each try, the report is filed under the PC's clock without
// its header values rather than held for good.
TEST_F(StoreWriterTest, FaultKeepsTheReportUntilItCanBeFiled) {
  for (const bool faultStays : {false, true}) {
    SCOPED_TRACE(faultStays ? "fault stays" : "fault gone");
    printQueue.fail = true;  // a neighbour's fault escapes into the store writer
    EXPECT_EQ(Put(Report("10:00:00", "*** SEQ=0007+  200 FAULT")), 0);
    EXPECT_EQ(ctx.state.ErrorLocation, "PutReportInFile+ ");
    EXPECT_EQ(writer.KeptReportCount(), 1u);
    EXPECT_FALSE(ctx.state.StoreBusy);
    ctx.state.ErrorLocation.clear();

    printQueue.fail = faultStays;
    writer.RetryKeptReports();
    EXPECT_EQ(writer.KeptReportCount(), 0u);
    const TDayIndexRecord filed = Index().back();
    EXPECT_EQ(Body(filed)[1], "*** SEQ=0007+  200 FAULT");
    if (faultStays) {
      EXPECT_EQ(filed.Time, "120000");  // the PC's clock
      EXPECT_EQ(filed.Rrn, 0);
    } else {
      EXPECT_EQ(filed.Time, "100000");
      EXPECT_EQ(filed.Rrn, 200);
      EXPECT_EQ(filed.Group, 7);
      EXPECT_TRUE(handOn.Heard("Filed 100000 at 0"));  // handed on as it would have been at once
    }
  }
}

// --- The order of the hand-on's steps -----------------------------------------------

// A report as the reception hands it over, on a store prepared as at start-up.
StringList HandOnReport(const std::string& time, const std::string& exchange = "NORTH") {
  std::string header = "    " + exchange;
  header.resize(22, ' ');
  return {"\x02", header + "2024-03-10  " + time, "  * SEQ=0001+  100 TEST", "    BODY"};
}

struct HandOnRig {
  HandOnRig() {
    testing::PrepareStore(ctx, dir.path());
    ctx.registry.AddHandOn(handOn);
  }
  std::vector<std::string> Put(const StringList& report) {
    handOn.steps.clear();
    StringList lines = report;
    writer.PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    writer.FinishTimeOrder(true);
    return handOn.steps;
  }

  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 12, 0, 0}};
  ProgramContext ctx{clock};
  StoreWriter writer{ctx};
  testing::RecordingHandOn handOn;
};

TEST(StoreWriterHandOn, StepsComeInOrderWithTheFiledRecord) {
  using Steps = std::vector<std::string>;
  HandOnRig r;
  EXPECT_EQ(r.Put(HandOnReport("11:00:00")),
            (Steps{"NewDay", "Appended 110000", "Filed 110000 at 0", "CallOut 110000",
                   "Forward 110000"}));
  // The same day: no new day, the next position.
  r.handOn.fires = true;
  EXPECT_EQ(r.Put(HandOnReport("11:30:00")), (Steps{"Appended 113000", "Filed 113000 at 1",
                                                    "CallOut 113000", "Forward 113000 fired"}));
  // A report older than the last goes before it: the holders hear of the
  // later record's move before the new record is filed in its place.
  r.handOn.fires = false;
  EXPECT_EQ(r.Put(HandOnReport("11:10:00")),
            (Steps{"Renumbered 20240310 from 1: 1 to 2", "Appended 111000", "Filed 111000 at 1",
                   "CallOut 111000", "Forward 111000"}));
}

// A report server's status answer is not filed, but the call-out decides on
// it and it goes on; being the day's first report, it starts the new day.
TEST(StoreWriterHandOn, AReportKeptOutOfTheStoreIsStillHandedOn) {
  HandOnRig r;
  const StringList status{"\x02", "    QUORLEN STATUS    2024-03-10  12:00:00",
                          "     SEQ=0001+  11", "    EXCH01 = 1", "end"};
  EXPECT_EQ(r.Put(status),
            (std::vector<std::string>{"NewDay", "CallOut 120000", "Forward 120000"}));
}

}  // namespace
}  // namespace quorlen
