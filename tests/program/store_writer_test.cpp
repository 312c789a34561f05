// The store writer with the subsystems that take a report on from it: the
// pop-up list and the call-out, the report server's queue, the report
// monitor and the extraction steps.
#include "core/store_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

#include "analysis/analysis_subsystem.h"
#include "callout/alarm_line.h"
#include "callout/callout_subsystem.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "links/links_subsystem.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "program/schedule.h"
#include "support/hand_on_watch.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

namespace quorlen {
namespace {

// --- Recording fakes of the neighbouring services ----------------------------

struct Recorder {
  // Every call name is kept in order, so a test can check which neighbouring services the store
  // writer reached and in what sequence.
  std::vector<std::string> calls;
  // Setting failOn makes that one call throw, which tests how a failing neighbour is logged while
  // the rest of the filing goes on.
  std::string failOn;  // a call of this name throws
  void Hit(const std::string& name) {
    calls.push_back(name);
    // The name is recorded before the throw, so Has still finds a call that failed.
    if (name == failOn) throw std::runtime_error(name + " failed");
  }
  bool Has(const std::string& name) const {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
};

// Each main-window request becomes a recorded name, and a beep carries its kind as a number, so
// the sound cases compare plain strings.
struct FakeWindow : MainWindowRequests {
  Recorder& r;
  explicit FakeWindow(Recorder& rec) : r(rec) {}
  void RaiseMainWindow() override { r.Hit("raise"); }
  void PlayWave(const std::string& path) override { r.Hit("wave " + path); }
  void MessageBeep(std::uint32_t kind) override { r.Hit("beep " + std::to_string(kind)); }
  void Status() override { r.Hit("status"); }
};

struct FakeMonitor : ReportMonitorService {
  Recorder& r;
  std::vector<std::string> seenLines;
  explicit FakeMonitor(Recorder& rec) : r(rec) {}
  // A rebuilding call is recorded with "true", which lets the monitor test tell the first report
  // of a day from later ones.
  void InitOverView(bool Rebuild) override {
    r.Hit(Rebuild ? "InitOverView true" : "InitOverView");
  }
  void PutReportInMonitor1(bool, const ReportInHand& report, const std::string& Day,
                           const std::string&, std::int32_t) override {
    // The lines are copied so the test can count what the monitor was handed.
    seenLines.assign(report.lines.begin(), report.lines.end());
    r.Hit("PutReportInMonitor1 " + Day);
  }
};

struct FakeLinkSteps : LinkExtraction {
  Recorder& r;
  explicit FakeLinkSteps(Recorder& rec) : r(rec) {}
  void ExtractCallOverFlow(const ReportInHand&) override { r.Hit("ExtractCallOverFlow"); }
  void ExtractDisplayConn(const ReportInHand&) override { r.Hit("ExtractDisplayConn"); }
};

// Only StoreAlarmRecord records anything, and the other engine methods are empty so the call-out
// subsystem can run around it.
struct FakeCallOut : CallOutEngine {
  Recorder& r;
  struct CallOutState& state;
  bool storingSeen = false;
  std::string sms;
  std::uint16_t lineCount = 0;
  FakeCallOut(Recorder& rec, struct CallOutState& s) : r(rec), state(s) {}
  void StoreAlarmRecord(const ReportInHand& report, const std::string& TriggerSmsText) override {
    // AlarmStoring is read during the call: the Decision test expects it set here and cleared once
    // Put returns.
    storingSeen = state.AlarmStoring;
    sms = TriggerSmsText;
    lineCount = report.record.LineCount;
    r.Hit("StoreAlarmRecord");
  }
  int CallOutState() override { return 0; }
  void HandleAlarmCenter() override {}
  bool IdleWork() override { return false; }
  void ReadCallOutSchedule() override {}
  std::string NextScheduleKey() override { return {}; }
  void HandleCopyDataMessage(std::uint32_t, const std::string&) override {}
  void ResetCallFromButton() override {}
  void SetupCallOutPageControl() override {}
  void ReadTriggerStrings() override {}
  void CloseTapiWithWait() override {}
};

struct FakeAlarmList : AlarmListService {
  Recorder& r;
  explicit FakeAlarmList(Recorder& rec) : r(rec) {}
  void StoreNewAlarmReport(const ReportInHand&) override { r.Hit("StoreNewAlarmReport"); }
};

// The two boxes are plain string lists, and RenumberLines runs the shared RenumberAlarmLine over
// them, so the tests check the real renumbering of pop-up lines.
struct FakePopUp : PopUpService {
  Recorder& r;
  StringList alarm, reload;
  explicit FakePopUp(Recorder& rec) : r(rec) {}
  StringList& Of(Box b) { return b == Box::Alarm ? alarm : reload; }
  const StringList& Of(Box b) const { return b == Box::Alarm ? alarm : reload; }
  int LineCount(Box box) const override { return static_cast<int>(Of(box).size()); }
  std::string Line(Box box, int i) const override { return Of(box)[static_cast<std::size_t>(i)]; }
  bool RenumberLines(Box box, const std::string& Date, std::int32_t first,
                     const std::function<std::int32_t(std::int32_t)>& newNumber) override {
    bool changed = false;
    for (std::string& l : Of(box)) {
      std::string before = l;
      if (RenumberAlarmLine(l, Date, newNumber)) {
        // Only records from first on may move.
        EXPECT_GE(std::stoi(before.substr(36, 7)), first) << before;
        changed = true;
      }
    }
    return changed;
  }
  void AddAlarmLine(const std::string& line) override {
    alarm.push_back(line);
    r.Hit("AddAlarmLine");
  }
  void ShowNewLines() override { r.Hit("ShowNewLines"); }
  void BringToFront() override { r.Hit("PopUpMenuToFront"); }
  bool AlarmToFront() override {
    r.Hit("PopUpToFront");
    return true;
  }
  void ScrollToNewestLine() override { r.Hit("ScrollToNewestLine"); }
  std::uint32_t AlarmBoxColour() override { return 0xFFFFFF; }
  void SetAlarmBoxColour(std::uint32_t) override {}
  void ApplyGeometry() override {}
  void StoreGeometry() override {}
};

// active answers PrintQueueActive, fail makes that question throw, and each RecordMoved is logged
// as position, day, from and to.
struct FakePrintQueue : PrintQueueLinks {
  bool active = false;
  bool fail = false;  // asking whether it prints throws
  std::vector<std::tuple<std::int32_t, std::string, std::int32_t, std::int32_t>> moves;
  bool PrintQueueActive() const override {
    if (fail) throw std::runtime_error("print queue unreadable");
    return active;
  }
  void RecordMoved(std::int32_t pos, const std::string& day, std::int32_t from,
                   std::int32_t to) override {
    moves.emplace_back(pos, day, from, to);
  }
};

// --- Fixture -------------------------------------------------------------------

// A header line: exchange name in columns 5-21, date 23-32, time 35-42.
std::string Header(std::string name, std::string date, std::string time) {
  // resize pads a short name and cuts a long one to 17 characters, so the date always starts at
  // column 23 and the time at 35.
  name.resize(17, ' ');
  return "    " + name + " " + date + "  " + time;
}

constexpr char kDay[] = "2024-03-10";
constexpr char kDayDigits[] = "20240310";

class StoreWriterTest : public ::testing::Test {
 protected:
  // The RRN and sound lists are written into the work folder before ReadRrnLstFromFile reads them,
  // and the fakes are attached last.
  StoreWriterTest() : ctx(clock), writer(ctx) {
    InstallSchedule(ctx.registry);
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    // The rows give the groups the tests expect: RRN 11 in group 1, 35 in 5, 100 in 3, 200 in 7
    // and 300 in 8. The later columns vary in the rows for 200 and 300, which the sound and
    // call-out cases use.
    dir.WriteFile("Quorlen.Rrn",
                  " 00000 00 00 N\r\n"
                  " 00011 01 00 N\r\n"
                  " 00035 05 00 N\r\n"
                  " 00100 03 00 N\r\n"
                  " 00200 07 02 Y\r\n"
                  " 00300 08 06 N\r\n");
    // The sound list maps 06, the number carried by the RRN 300 row, to alarm.wav, which the
    // WaveFile case plays.
    dir.WriteFile("Quorlen.Snd", "06 alarm.wav\r\n");
    ReadRrnLstFromFile(ctx);
    ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeNames[0] = "All Exchanges";
    ctx.tables.ExchangeNames[1] = "NORTH";
    ctx.tables.ExchangeNames[2] = "SOUTH";
    ctx.tables.ExchangeNames[3] = "../UP";  // no folder can carry this name
    // Every other exchange number gets a name that can serve as a folder name.
    for (int i = 4; i < 64; ++i) ctx.tables.ExchangeNames[i] = "X" + std::to_string(i);
    // The clock stands at noon, so a report filed under the PC's clock shows the time 120000.
    clock.Set({2024, 3, 10, 12, 0, 0});
    Attach();
  }

  // The windows and engines of the subsystems, as they attach once they exist.
  void Attach() {
    ctx.registry.mainWindow = &window;
    ctx.registry.printQueue = &printQueue;
    analysisPart.SetMonitor(&monitor);
    linksPart.SetExtraction(&linkSteps);
    callOutPart.SetEngine(&callOut);
    callOutPart.SetAlarmList(&alarmList);
    callOutPart.SetPopUp(&popUp);
  }
  void Detach() {
    // With every pointer cleared, WorksWithoutAnyService checks that filing needs none of the
    // neighbours.
    ctx.registry.mainWindow = nullptr;
    ctx.registry.printQueue = nullptr;
    analysisPart.SetMonitor(nullptr);
    linksPart.SetExtraction(nullptr);
    callOutPart.SetEngine(nullptr);
    callOutPart.SetAlarmList(nullptr);
    callOutPart.SetPopUp(nullptr);
  }

  // A report as a receiver hands it over: STX, header, urgency line, body.
  StringList Report(std::string time, std::string line2 = "  * SEQ=0001+  100 TEST",
                    std::string exchange = "NORTH", int body = 3, std::string date = kDay) {
    // The STX item comes first, as a receiver hands it over. PutReportInFile removes it, so the
    // default report files 5 lines and its record counts 7.
    StringList lines{"\x02", Header(exchange, date, time), line2};
    for (int i = 0; i < body; ++i) lines.push_back("    BODY LINE " + std::to_string(i));
    return lines;
  }

  // Stores the lines; returns what is left in the list.
  int Put(const StringList& lines, std::uint8_t presetFlags = 0) {
    TThreadStringList list;
    for (const std::string& l : lines) list.Add(l);
    writer.PutReportInFile(list, presetFlags, ReportOrigin::MainPort(false));
    return list.Count();
  }

  std::string IndexPath(const std::string& date = kDayDigits) const {
    return DayIndexPath(ctx.state.WorkDir, date);
  }
  std::vector<TDayIndexRecord> Index(const std::string& date = kDayDigits) const {
    std::vector<TDayIndexRecord> records;
    ReadDayIndex(IndexPath(date), records);
    return records;
  }
  std::vector<std::string> Body(const TDayIndexRecord& rec) const {
    // A body that cannot be read fails the test with its message, instead of returning nothing
    // silently.
    ReportBody body = ReadStoredReport(ctx.state.WorkDir, rec, ctx.tables.ExchangeNames);
    EXPECT_TRUE(body.ok()) << body.message;
    return body.lines;
  }
  std::vector<std::string> Times() const {
    std::vector<std::string> t;
    for (const TDayIndexRecord& r : Index()) t.push_back(r.Time);
    return t;
  }
  // Writes record n in place, so a test can mark a record as queued for printing before the next
  // Put has to move it.
  void SetIndexRecord(std::int32_t n, const TDayIndexRecord& rec) {
    DayIndexFile f;
    ASSERT_EQ(f.Open(IndexPath(), DayIndexFile::Mode::kReadWrite), 0);
    ASSERT_EQ(f.Write(n, rec), 0);
  }
  PreferencesSettings& pref() { return ctx.settings.preferences; }
  // A line noted for the error log holds what.
  bool Logged(std::string_view what) const {
    // Only lines still pending for the error log are searched.
    for (const std::string& line : ctx.state.errorLog.Pending()) {
      if (line.find(what) != std::string::npos) return true;
    }
    return false;
  }

  // Members are built in declaration order. The folder and clock come before ctx, and the
  // subsystems come before the writer and the fakes, so all of them exist when the constructor
  // body calls Attach.
  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  CallOutSubsystem callOutPart{ctx, ctx.registry};
  LinksSubsystem linksPart{ctx, ctx.registry};
  AnalysisSubsystem analysisPart{ctx, ctx.registry};
  StoreWriter writer;
  Recorder rec;
  FakeWindow window{rec};
  FakeMonitor monitor{rec};
  FakeLinkSteps linkSteps{rec};
  // callOutPart is declared earlier, so its state already exists when the fake binds its
  // reference.
  FakeCallOut callOut{rec, callOutPart.state()};
  FakeAlarmList alarmList{rec};
  FakePopUp popUp{rec};
  FakePrintQueue printQueue;
};

// --- Filing ---------------------------------------------------------------------

struct FormCase {
  // Each form sets the two preferences and gives the extra flag bits the index record must carry
  // for that form.
  const char* name;
  bool zipped;
  bool compress;
  std::uint8_t formFlags;
};
// gtest uses this to print the case's name in failure messages.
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
  // The preset flag 0x02 reaches only this first record, and 0x80 also appears only on it, the
  // record holding the wide line.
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
  // The first body of the day starts at position 0 of the data file.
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
  // The three stars of the urgency line give Stars 3.
  EXPECT_EQ(b.Stars, 3);
  EXPECT_EQ(b.Exchange, 2);
  EXPECT_EQ(b.Flags, 0x01 | c.formFlags);
  EXPECT_EQ(Body(b)[1], "*** SEQ=0042+  200 ALARM");
  // A successful filing leaves the status at "On Line" and no error location.
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_TRUE(ctx.state.ErrorLocation.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, StoreWriterForms,
                         ::testing::Values(FormCase{"Coded", false, true, 0x00},
                                           FormCase{"Plain", false, false, 0x40},
                                           FormCase{"Deflated", true, true, 0x20}),
                         [](const auto& info) { return info.param.name; });

// In the deflated form a new body is appended, so its DataPos equals the data file's length in
// bytes before the Put.
TEST_F(StoreWriterTest, DeflatedReportOfThreeLinesCountsFiveAndStartsAtOldLength) {
  pref().ZippedReports = true;
  Put(Report("10:00:00"));
  const std::string data = DayDataFilePath(ctx.state.WorkDir, Index()[0], ctx.tables.ExchangeNames);
  const auto oldLength = static_cast<std::int32_t>(std::filesystem::file_size(data));
  Put(Report("10:01:00", "  * SEQ=0001+  100 TEST", "NORTH", 1));
  // One body line after the header and the urgency line makes 3 lines, and the count adds 2.
  EXPECT_EQ(Index()[1].LineCount, 5);
  EXPECT_EQ(Index()[1].DataPos, oldLength);
}

TEST_F(StoreWriterTest, ReturnsAtOnceAndKeepsTheLines) {
  // While the store is busy or the program is closing, all 6 items stay in the list untouched.
  ctx.state.StoreBusy = true;
  EXPECT_EQ(Put(Report("10:00:00")), 6);
  ctx.state.StoreBusy = false;
  ctx.state.Closing = true;
  EXPECT_EQ(Put(Report("10:00:00")), 6);
  ctx.state.Closing = false;
  // STX and header alone are not filed either, because only one line would remain after the STX,
  // and no index file is created.
  EXPECT_EQ(Put({"\x02", Header("NORTH", kDay, "10:00:00")}), 2);
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(StoreWriterTest, BadHeaderDateInsertsErrorLineThatReadsBack) {
  clock.Set({2024, 3, 10, 9, 5, 7});
  // The header date uses slashes, which the header reading rejects.
  StringList lines{"\x02", "    NORTH             2024/03/10  09:00:00", "  * SEQ=0001+  100",
                   "    BODY"};
  ASSERT_EQ(Put(lines), 0);
  ASSERT_EQ(Index().size(), 1u);
  const TDayIndexRecord r = Index()[0];
  EXPECT_EQ(r.Time, "090507");
  EXPECT_EQ(r.LineCount, 6);  // one line more
  const std::vector<std::string> body = Body(r);
  ASSERT_EQ(body.size(), 4u);
  // The inserted line carries the PC's date and time, which the record also takes as its time.
  EXPECT_EQ(body[0], "  Date-Time Error !!  2024-03-10  09:05:07");
  EXPECT_EQ(body[1], "    NORTH             2024/03/10  09:00:00");
  EXPECT_TRUE(writer.DateTimeError);
  EXPECT_EQ(writer.DateErrorText, "2024/03/10 09:00:00");
  // The date error also sounds a beep.
  EXPECT_TRUE(rec.Has("beep 64"));

  // The next good report clears the error again.
  Put(Report("09:10:00"));
  EXPECT_FALSE(writer.DateTimeError);
}

TEST_F(StoreWriterTest, ReportAFewHoursOffIsFiledUnderItsHeaderDay) {
  // The PC is already at 01:00 on the next day, yet a report from 23:00 is filed under its
  // header's day with no error.
  clock.Set({2024, 3, 11, 1, 0, 0});
  Put(Report("23:00:00"));
  EXPECT_EQ(Index(kDayDigits).size(), 1u);
  EXPECT_FALSE(writer.DateTimeError);
}

TEST_F(StoreWriterTest, LoaderLineWithoutHeaderBecomesRrn11) {
  // There is no readable header, but the loader line makes the report RRN 11, which the table puts
  // in group 1.
  Put({"\x02", "garbage", "  SYSTEM LOADER STARTED", "more"});
  ASSERT_EQ(Index().size(), 1u);
  EXPECT_EQ(Index()[0].Rrn, 11);
  EXPECT_EQ(Index()[0].Group, 1);
}

TEST_F(StoreWriterTest, NortelReadsNoHeader) {
  // With Nortel set, the header is not read, so RRN, sequence, exchange and stars all stay 0.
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
  // The length argument keeps the embedded NUL and the bytes after it in the string.
  std::string odd("\x01\x00\xff\x9f  NO = 40000", 16);
  // This report has no STX, and its 300-character line exceeds 255 characters, so it is stored as
  // more than one line.
  EXPECT_EQ(Put({Header("NORTH", kDay, "10:01:00"), odd, std::string(300, 'x')}), 0);
  ASSERT_EQ(Index().size(), 2u);
  // The second line is not an urgency line, so the RRN stays 0.
  EXPECT_EQ(Index()[1].Rrn, 0);
  std::vector<std::string> body = Body(Index()[1]);
  EXPECT_GE(body.size(), 3u);
}

TEST_F(StoreWriterTest, ReportTooLongForItsRecordIsCutAndTheCutLogged) {
  // 70000 body lines are more than one record can count.
  Put(Report("10:00:00", "  * SEQ=0001+  100 TEST", "NORTH", 70000));
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  ASSERT_EQ(Index().size(), 1u);
  // 65535, the largest count, is 65533 stored lines plus the two the count always adds, and the
  // log names that cut.
  EXPECT_EQ(Index()[0].LineCount, 65535);
  ASSERT_FALSE(ctx.state.errorLog.Pending().empty());
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("only the first 65533"), std::string::npos);
}

// Reports kept are saved in a file of their own as soon as they are kept,
// which the next start files before anything else; when no place takes the
// file, the loss is logged and counted at the end.
TEST_F(StoreWriterTest, ReportsKeptAreSavedAndFiledFirstAtTheNextStart) {
  // The fallback takes the kept reports when the data folder cannot.
  const std::string fallback = dir.path() + "state/quorlen/unfiled.TXT";
  {
    StoreWriter local(ctx);
    local.SetUnfiledReportsPaths({dir.path() + kUnfiledReportsFileName, fallback});
    // A file where the month folder belongs makes folder creation fail, so each report is kept
    // instead of filed.
    dir.WriteFile("M202403", "a file where the month folder belongs");
    // The data folder cannot take the file: it goes to the next place.
    std::filesystem::create_directory(dir.path() + kUnfiledReportsFileName);
    for (const char* time : {"10:00:00", "10:01:00"}) {
      TThreadStringList list;
      for (const std::string& l : Report(time)) list.Add(l);
      local.PutReportInFile(list, 0, ReportOrigin::MainPort(false));
    }
    ASSERT_EQ(local.KeptReportCount(), 2u);
    // ReportsWaiting follows the number of kept reports.
    EXPECT_EQ(ctx.state.ReportsWaiting, 2);
    EXPECT_TRUE(std::filesystem::exists(fallback));  // saved at once, not only at the end
    // SaveKeptReports returns 0 because the fallback already holds both reports, so none are lost.
    EXPECT_EQ(local.SaveKeptReports(), 0u);
  }
  std::filesystem::remove(dir.path() + kUnfiledReportsFileName);
  ASSERT_TRUE(std::filesystem::exists(fallback));
  // The error log names how many reports were saved and where.
  EXPECT_NE(dir.ReadFile("Errorlog.txt").find("2 report(s) not stored yet were saved in"),
            std::string::npos);

  // With the blocking file gone, a new writer files the saved reports in their time order before
  // any new one.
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
  // The month folder is blocked again, so the next report cannot be filed.
  dir.WriteFile("M202403", "a file where the month folder belongs");
  TThreadStringList list;
  for (const std::string& l : Report("10:02:00")) list.Add(l);
  // With the simulated disk giving no room, the report can be neither filed nor saved: Unsafe
  // turns true and SaveKeptReports counts one loss.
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
  // Record 1 is marked as queued for printing at queue position 7, so moving it must be reported.
  queued.PrintFlags = 0x01;
  queued.PrintQueuePos = 7;
  SetIndexRecord(1, queued);

  // A late report with an equal time goes after the existing 10:00:00, which pushes 10:05 from
  // record 1 to 2.
  Put(Report("10:00:00", "  * SEQ=0003+  100 LATE"));
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "100000", "100500"}));
  EXPECT_EQ(Index()[1].SeqNo, 3);
  EXPECT_EQ(Index()[2].PrintQueuePos, 7);
  ASSERT_EQ(printQueue.moves.size(), 1u);
  // The print queue hears of the move as position 7, the day, from 1 to 2.
  EXPECT_EQ(printQueue.moves[0], std::make_tuple(7, std::string(kDayDigits), 1, 2));
  // Each record still finds its own body.
  EXPECT_EQ(Body(Index()[1])[1], "  * SEQ=0003+  100 LATE");
  EXPECT_EQ(Body(Index()[2])[0], Header("NORTH", kDay, "10:05:00"));

  // A report older than everything goes to the front.
  Put(Report("09:00:00"));
  EXPECT_EQ(Times().front(), "090000");
  EXPECT_EQ(Index().size(), 4u);
}

TEST_F(StoreWriterTest, RecordAppendedByAnotherWriterIsStillOvertaken) {
  Put(Report("10:00:00"));
  TDayIndexRecord other = Index()[0];
  // Only the time is changed, so this record points at the same body as record 0.
  other.Time = "110000";
  {
    DayIndexFile f;
    std::int32_t n = 0;
    ASSERT_EQ(f.Open(IndexPath(), DayIndexFile::Mode::kReadWrite), 0);
    ASSERT_EQ(f.Append(other, n), 0);
  }
  // The 10:30 report still lands before the 11:00 record that the writer did not append itself.
  Put(Report("10:30:00"));
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "103000", "110000"}));
}

TEST_F(StoreWriterTest, ViewerKeepsShowingTheSameReport) {
  for (int m = 0; m < 6; ++m) Put(Report("10:0" + std::to_string(m) + ":00"));
  ViewerState& v = ctx.viewer;
  // The viewer shows the last of six reports (10:00 to 10:05) at record 5.
  v.ViewRecord = Index()[5];
  v.ViewRecordNo = 5;
  v.ViewLastRecordNo = 5;
  v.LastStepKey = 9;
  v.AtLastReport = true;
  // Inserting at 3 shifts the viewed record to 6, resets the step key and clears AtLastReport.
  Put(Report("10:02:30"));  // placed at position 3
  EXPECT_EQ(Index()[3].Time, "100230");
  EXPECT_EQ(v.ViewRecordNo, 6);
  EXPECT_EQ(v.ViewLastRecordNo, 6);
  EXPECT_EQ(v.LastStepKey, 0);
  EXPECT_FALSE(v.AtLastReport);

  // When the viewer shows another day, an insertion on this day leaves its numbers alone.
  v.ViewRecord.Date = "20240309";  // the viewer shows another day
  Put(Report("10:01:30"));
  EXPECT_EQ(v.ViewRecordNo, 6);
}

TEST_F(StoreWriterTest, PopUpLinesAreRenumbered) {
  Put(Report("10:00:00"));
  // Only lines of the filed day are renumbered: records 4 and 0 become 5 and 1, and the 06-04 line
  // keeps 9.
  popUp.alarm = {"#10:00:00 2024:03:10 00200      (07 0000004)",
                 "#10:00:00 2024:03:10 00200      (07 0000000)",
                 "#10:00:00 2024:06:04 00200      (07 0000009)"};
  popUp.reload = {"#10:00:00 2024:03:10 00200      (07 0000001)"};
  // The reload box belongs to the filed day, so its line moves too and the reload is marked for a
  // restart.
  callOutPart.state().ReloadDay = kDayDigits;
  Put(Report("09:00:00"));  // placed at position 0
  EXPECT_EQ(popUp.alarm[0], "#10:00:00 2024:03:10 00200      (07 0000005)");
  EXPECT_EQ(popUp.alarm[1], "#10:00:00 2024:03:10 00200      (07 0000001)");
  EXPECT_EQ(popUp.alarm[2], "#10:00:00 2024:06:04 00200      (07 0000009)");
  EXPECT_EQ(popUp.reload[0], "#10:00:00 2024:03:10 00200      (07 0000002)");
  EXPECT_TRUE(callOutPart.state().ReloadRestart);
}

TEST_F(StoreWriterTest, LateReportsFarBackWaitAtTheEndAndEveryHolderFollowsTheirMerge) {
  // Small limits: a report overtaking more than 3 records waits at the end.
  DayIndexWriter::Limits limits;
  // A run of 4 records may move at once, and 1 record is added per late report, so overtaking all
  // 8 records here is too far.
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
  // Until the merge runs, the late record waits as record 8 and the pop-up line already names that
  // number.
  EXPECT_EQ(Index()[8].Time, "090000");  // waiting at the end, found by readers
  ASSERT_EQ(popUp.alarm.size(), 1u);
  EXPECT_EQ(popUp.alarm[0], "#09:00:00 2024:03:10 00200      (07 0000008)");
  EXPECT_TRUE(writer.TimeOrderPending());

  // 249 ms after the late Put the merge still waits, and at 250 ms it runs.
  clock.AdvanceMs(249);
  writer.FinishTimeOrder(false);
  EXPECT_TRUE(writer.TimeOrderPending());
  clock.AdvanceMs(1);
  writer.FinishTimeOrder(false);
  EXPECT_FALSE(writer.TimeOrderPending());
  EXPECT_EQ(Times().front(), "090000");
  EXPECT_EQ(Index()[7].PrintQueuePos, 3);
  // The queued record at 6 moved to 7, and the print queue hears of that move only.
  EXPECT_EQ(printQueue.moves,
            (std::vector<std::tuple<std::int32_t, std::string, std::int32_t, std::int32_t>>{
                {3, kDayDigits, 6, 7}}));
  EXPECT_EQ(v.ViewRecordNo, 6);
  EXPECT_EQ(v.ViewLastRecordNo, 7);
  // After the merge the pop-up line follows its report to record 0.
  EXPECT_EQ(popUp.alarm[0], "#09:00:00 2024:03:10 00200      (07 0000000)");
  EXPECT_EQ(Body(Index()[0])[1], "*** SEQ=0009+  200 LATE");
}

// --- Decisions ----------------------------------------------------------------------

TEST_F(StoreWriterTest, RetentionIsRequestedOncePerDayFromTwoOClock) {
  // Before 02:00 no retention is requested and no day is noted.
  clock.Set({2024, 3, 10, 1, 59, 0});
  Put(Report("01:59:00"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  EXPECT_EQ(writer.LastStoreDay, "");
  clock.Set({2024, 3, 10, 2, 0, 0});
  // While the print queue is active, the request is held back.
  printQueue.active = true;
  Put(Report("02:00:00"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  printQueue.active = false;
  Put(Report("02:00:00"));
  EXPECT_TRUE(ctx.state.DeleteOldReportsDue);
  EXPECT_EQ(writer.LastStoreDay, kDayDigits);
  // Clearing the flag shows that a later report on the same day asks again no more.
  ctx.state.DeleteOldReportsDue = false;
  Put(Report("02:01:00"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);

  // Without a main port the day is noted but nothing is requested.
  clock.Set({2024, 3, 11, 3, 0, 0});
  // With COMB as ComPort1 the day is still noted, as the existing comment below says, but nothing
  // is requested.
  ctx.settings.port.ComPort1 = "COMB";
  Put(Report("03:00:00", "  * SEQ=0001+  100 TEST", "NORTH", 3, "2024-03-11"));
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  EXPECT_EQ(writer.LastStoreDay, "20240311");
}

// The rows the extraction chains chose, as the store writer saw the report.
struct ChainRecorder : testing::HandOnWatch {
  const ServiceRegistry& registry;
  std::vector<std::string> steps;
  explicit ChainRecorder(const ServiceRegistry& r) : registry(r) {}
  bool CallOut(const ReportInHand& report) override {
    for (int chain : {1, 2}) {
      if (const ExtractionStep* step = registry.ExtractionFor(chain, report)) {
        steps.push_back(step->tag);
      }
    }
    return false;
  }
};

TEST_F(StoreWriterTest, ReportsThatAreHandedOnButNotStored) {
  // A report server's status answer.
  ChainRecorder chains(ctx.registry);
  ctx.registry.AddHandOn(chains);
  ctx.settings.callOut.CalloutAlarmListActive = true;
  // The header names the status report, and after the STX the report has 4 lines, so the current
  // record counts 6.
  StringList status{"\x02", "    QUORLEN STATUS    2024-03-10  12:00:00", "     SEQ=0001+  11",
                    "    EXCH01 = 1", "end"};
  EXPECT_EQ(Put(status), 0);
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
  // The status answer goes only to its server-status step and is neither filed nor added to the
  // active alarm list.
  EXPECT_EQ(chains.steps, std::vector<std::string>{"ExtractServerStatusData"});
  EXPECT_FALSE(rec.Has("StoreNewAlarmReport"));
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
  // With COMC as ComPort1, the report is not filed.
  Put(Report("12:01:00"));
  EXPECT_EQ(Index().size(), 1u);
}

TEST_F(StoreWriterTest, MultiLinkStoresByExchangeFolder) {
  pref().UseMulti = true;
  StringList lines = Report("10:00:00", "  * SEQ=0001+  100 TEST", "SOUTH");
  // The "<" and ETX items in front of the STX are dropped before filing.
  lines.insert(lines.begin(), {"<", "\x03"});  // link debris in front
  ASSERT_EQ(Put(lines), 0);
  Put(Report("10:01:00", "  * SEQ=0001+  100 TEST", "../UP"));
  ASSERT_EQ(Index().size(), 2u);
  // The flag bits 0x18 mark a body filed in a folder named after the exchange, and the number
  // folder below gives 0x10.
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
  // alarm.wav must exist for the WaveFile case to play it.
  dir.WriteFile("alarm.wav", "RIFF");
  Put(Report("12:00:00", c.line2));
  std::vector<std::string> heard;
  // Status and monitor calls are dropped, and a wave call loses its path, leaving only what was
  // heard and whether the window rose.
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

TEST_F(StoreWriterTest, PopUpLineForUrgentReports) {
  // An urgent report adds a pop-up line of fixed width that starts with '#'.
  Put(Report("12:00:00", "*** SEQ=0001+  200 X"));
  ASSERT_EQ(popUp.alarm.size(), 1u);
  EXPECT_EQ(popUp.alarm[0], "#12:00:00 2024:03:10 00200      (07 0000000)");
  EXPECT_EQ(popUp.alarm[0].size(), 44u);
  // The window comes to the front at the main window's next 100-ms step,
  // and shows its new lines at the blink.
  EXPECT_FALSE(rec.Has("PopUpToFront"));
  // FrontStep stands for the 100-ms step, and BlinkStep shows the new lines, scrolls to them and
  // starts blinking.
  callOutPart.FrontStep();
  EXPECT_TRUE(rec.Has("PopUpToFront"));
  callOutPart.BlinkStep();
  EXPECT_TRUE(rec.Has("ShowNewLines"));
  EXPECT_TRUE(rec.Has("ScrollToNewestLine"));
  EXPECT_TRUE(callOutPart.state().PopUpBlink);
  EXPECT_EQ(callOutPart.state().PopUpBlinkColour, 3);

  // Below the threshold by default; the flags lower it.
  Put(Report("12:01:00", " ** SEQ=0001+  100 X"));
  EXPECT_EQ(popUp.alarm.size(), 1u);
  pref().NonUrgentFlag = true;
  Put(Report("12:02:00", " ** SEQ=0001+  100 X"));
  ASSERT_EQ(popUp.alarm.size(), 2u);
  // Record 2 here is the 12:02 report, the third filed today after 12:00 and 12:01.
  EXPECT_EQ(popUp.alarm[1], "_12:02:00 2024:03:10 00100      (03 0000002)");
  Put(Report("12:03:00", "  * SEQ=0001+  100 X"));
  EXPECT_EQ(popUp.alarm.size(), 2u);
  pref().LowUrgentFlag = true;
  Put(Report("12:04:00", "  * SEQ=0001+  100 X"));
  ASSERT_EQ(popUp.alarm.size(), 3u);
  EXPECT_EQ(popUp.alarm[2][0], '~');
}

TEST_F(StoreWriterTest, MnemonicsChangeTheStoredTextAndMarkForPopUp) {
  ctx.mnemonics.MnemPopUp = true;
  ctx.mnemonics.MnemEntries = {{100, 1, 0, 0}};
  *ctx.lists.MnemFromList = {"LINE 1"};
  *ctx.lists.MnemToList = {"FIRST"};
  Put(Report("12:00:00", "    SEQ=0001+  100 X"));
  ASSERT_EQ(Index().size(), 1u);
  // The mnemonic text is appended between double bars to the matching body line in the stored
  // text, and the line is not replaced.
  EXPECT_EQ(Body(Index()[0])[3], "    BODY LINE 1||FIRST||");
  EXPECT_EQ(popUp.alarm.size(), 1u);  // no stars, but the mark
  EXPECT_FALSE(rec.Has("beep 64"));
}

struct ChainCase {
  const char* name;
  std::uint16_t rrn;
  int lines;  // items in the list after the STX is gone
  std::vector<std::string> expected;
};
void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreWriterChains : public StoreWriterTest,
                          public ::testing::WithParamInterface<ChainCase> {};

TEST_P(StoreWriterChains, ExtractionStepsByRrn) {
  const ChainCase& c = GetParam();
  pref().BehaviorValues = true;
  pref().DoublePaging = true;
  pref().PopUpFlag = false;
  ctx.settings.callOut.CalloutAlarmListActive = true;
  ctx.settings.multiPort.ReleaseSLIFConn = true;
  AnalysisState& a = analysisPart.state();
  // Every analysis feature is switched on, so only the RRN and the line count choose the steps.
  a.VemraPresent = a.VemraGPresent = a.VemraCHPresent = a.VemraTkgPresent = a.VemraBscPresent =
      true;
  linksPart.state().CallOverFlowActive = true;
  ChainRecorder chains(ctx.registry);
  ctx.registry.AddHandOn(chains);
  const std::string rrn = std::to_string(c.rrn);
  // c.lines - 2 body lines plus header and urgency line make c.lines items once the STX is gone.
  Put(Report("12:00:00", "    SEQ=0001+  " + rrn, "NORTH", c.lines - 2));
  EXPECT_EQ(chains.steps, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoreWriterChains,
    ::testing::Values(
        ChainCase{"AlarmList11", 11, 3, {"StoreNewAlarmReport"}},
        ChainCase{"Hourly168Long", 168, 38, {"ExtractHourlyReport"}},
        ChainCase{"Hourly168Short", 168, 37, {}},
        ChainCase{"German4445", 4445, 26, {"ExtractGermanHourlyReport"}},
        ChainCase{"Swiss480", 480, 20, {"ExtractSwissTKGReport"}},
        ChainCase{"Tkg7403", 7403, 15, {"ExtractTKG7403Report"}},
        ChainCase{"Bsc8361", 8361, 15, {"ExtractBSC8361Report"}},
        ChainCase{"Behaviour35Of16Lines", 35, 16, {"GetBehaviorValues"}},
        ChainCase{"Behaviour35Of20Lines", 35, 20, {"GetBehaviorValues", "GetDoublePagingValues"}},
        ChainCase{"PagingStatus5554", 5554, 19, {"GetDoublePagingStatus"}},
        ChainCase{"Vlr6080", 6080, 15, {"GetVlrOccupancy"}},
        ChainCase{"Vlr4791", 4791, 15, {"GetVlrOccupancy"}},
        ChainCase{"Gmh8362ByVemraAbsent", 8362, 30, {}},
        ChainCase{"Overflow7703", 7703, 22, {"ExtractCallOverFlow"}},
        ChainCase{"Release1692", 1692, 22, {"ExtractDisplayConn"}},
        ChainCase{"Release1692Short", 1692, 21, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreWriterTest, BehaviourOverviewGoesToItsStepAndIsNotStoredInMultiLinkMode) {
  pref().UseMulti = true;
  pref().BehaviorValues = true;
  // The preference is applied to the analysis part before the report comes, which gives it the
  // behaviour lists checked below.
  analysisPart.ApplyBehaviourSetting();
  StringList lines{"\x02", "    BEHAVIOR OVERVIEW 2024-03-10  12:00:00", "     SEQ=0001+  11"};
  for (int i = 2; i < 7; ++i) lines.push_back("title " + std::to_string(i));
  lines.push_back("        " + std::string(60, 'B'));
  lines.push_back("END OF OVERVIEW");
  lines.push_back("\x03");
  Put(lines);
  ASSERT_NE(analysisPart.behaviourLists(), nullptr);
  // One entry results from the five title lines, the data line and the end line, and no day index
  // is written.
  EXPECT_EQ(analysisPart.behaviourLists()->BehaviorBox.Count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
}

struct CallOutCase {
  const char* name;
  std::string line2;
  std::string lastLine;
  std::string hotLine;
  bool anyReport;
  bool fires;
  std::string sms;
};
void PrintTo(const CallOutCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreWriterCallOut : public StoreWriterTest,
                           public ::testing::WithParamInterface<CallOutCase> {};

TEST_P(StoreWriterCallOut, Decision) {
  const CallOutCase& c = GetParam();
  pref().AlarmCtrActive = true;
  pref().CalloutOnAnyReport = c.anyReport;
  // The cases show the first trigger firing on FIRE ALARM alone, while the second needs both PUMP
  // and STOPPED in a line and sends "Pump stopped" as its SMS.
  callOutPart.state().TriggerList = {"FIRE ALARM", "F",       "F", "F", "F",
                                     "PUMP",       "STOPPED", "F", "F", "Pump stopped"};
  StringList lines = Report("12:00:00", c.line2);
  lines.push_back(c.hotLine);
  // The last line is appended after the hot line, and TriggerOnlyInLastLine shows that a trigger
  // there does not fire.
  lines.push_back(c.lastLine);
  Put(lines);
  EXPECT_EQ(rec.Has("StoreAlarmRecord"), c.fires);
  EXPECT_EQ(callOutPart.state().TriggerSmsText, c.sms);
  if (c.fires) {
    // AlarmStoring was set during StoreAlarmRecord and is cleared after it.
    EXPECT_TRUE(callOut.storingSeen);
    EXPECT_FALSE(callOutPart.state().AlarmStoring);
    EXPECT_EQ(callOut.sms, c.sms);
    EXPECT_EQ(callOut.lineCount, lines.size() + 1);  // the STX item is gone
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreWriterCallOut,
    ::testing::Values(
        CallOutCase{"TriggerFires", "  * SEQ=0001+  100", "end", "  FIRE ALARM ROOM 3", false, true,
                    ""},
        CallOutCase{"TriggerWithSms", "  * SEQ=0001+  100", "end", "PUMP 4 STOPPED", false, true,
                    "Pump stopped"},
        CallOutCase{"TriggerNeedsAllTexts", "  * SEQ=0001+  100", "end", "PUMP 4 RUNNING", false,
                    false, ""},
        CallOutCase{"TriggerOnlyInLastLine", "  * SEQ=0001+  100", "FIRE ALARM", "x", false, false,
                    ""},
        CallOutCase{"AlarmRrnThreeStars", "*** SEQ=0001+  200", "end", "x", false, true, ""},
        CallOutCase{"AlarmRrnHotbill", "*** SEQ=0001+  200", "end", "  HOTBILL", false, false, ""},
        CallOutCase{"AlarmRrnTwoStars", " ** SEQ=0001+  200", "end", "x", false, false, ""},
        CallOutCase{"AlarmRrnTwoStarsAnyReport", " ** SEQ=0001+  200", "end", "x", true, true, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreWriterTest, ServerQueue) {
  LinksState& links = linksPart.state();
  TThreadStringList& queue = links.ServerQueue;
  pref().ServerActive = true;
  // A stale item is dropped when no client is connected, and nothing is queued.
  queue.Add("stale");
  Put(Report("12:00:00"));  // no client connected
  EXPECT_EQ(queue.Count(), 0);

  // A client in slot 4 is not enough while exchange 1 and group 3 are switched off.
  links.ServerSlots[4] = 77;
  Put(Report("12:00:00"));  // exchange and group switched off
  EXPECT_EQ(queue.Count(), 0);

  links.ExchangeFlags[1] = 1;
  links.GroupFlags[3] = 1;
  Put(Report("12:00:00", "  * SEQ=0001+  100 TEST   "));
  // STX, header, urgency line, 3 body lines and ETX each end in CRLF, and trailing blanks are
  // trimmed.
  ASSERT_EQ(queue.Count(), 7);
  EXPECT_EQ(queue.Get(0), "\x02\r\n");
  EXPECT_EQ(queue.Get(2), "  * SEQ=0001+  100 TEST\r\n");
  EXPECT_EQ(queue.Get(6), "\x03\r\n");

  queue.Clear();
  // Filtered serving sends only reports that fired a call-out.
  pref().ServerFiltered = true;
  Put(Report("12:00:00"));  // no call-out fired
  EXPECT_EQ(queue.Count(), 0);

  // The paging counters of RRN 35 go out whatever the flags say.
  pref().ServerFiltered = false;
  links.ExchangeFlags[1] = 0;
  StringList paging = Report("12:00:00", "    SEQ=0001+  35", "NORTH", 18);
  paging[18] = "  883 CS   12";  // line 18 after the STX is gone
  Put(paging);
  // The 20 lines of the RRN 35 report plus STX and ETX make 22 items, although exchange 1 is
  // switched off.
  EXPECT_EQ(queue.Count(), 22);

  pref().ServerActive = false;
  // Turning the server off also empties the queue.
  Put(Report("12:00:00"));
  EXPECT_EQ(queue.Count(), 0);
}

// Clients of the report server and readers of the store see the same lines:
// a line over 255 characters continues on the next one in both.
TEST_F(StoreWriterTest, ServerQueueSendsTheLinesTheStoreHolds) {
  pref().ServerActive = true;
  linksPart.state().ServerSlots[0] = 1;
  linksPart.state().ExchangeFlags[1] = linksPart.state().GroupFlags[3] = 1;
  StringList report = Report("12:00:00");
  // 255 A's, 45 B's, trailing blanks and a carriage return: the line splits after 255 characters
  // and loses its blanks and return.
  report.push_back(std::string(255, 'A') + std::string(45, 'B') + "  \r");
  report.push_back("inner\rreturn   ");
  ASSERT_EQ(Put(report), 0);

  const std::vector<std::string> stored = Body(Index().at(0));
  TThreadStringList& queue = linksPart.state().ServerQueue;
  // The queue holds the stored lines in order, with only STX and ETX added.
  ASSERT_EQ(queue.Count(), static_cast<int>(stored.size()) + 2);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(queue.Get(static_cast<int>(i) + 1), stored[i] + "\r\n") << i;
  }
  EXPECT_EQ(stored.at(stored.size() - 3), std::string(255, 'A'));
  EXPECT_EQ(stored.at(stored.size() - 2), std::string(45, 'B'));
}

// The trunk-group step mends a line of the report in hand: what goes on to
// the report server is the mended line, what was filed is what came.
TEST_F(StoreWriterTest, StatisticsLineCorrectionReachesTheServerNotTheStore) {
  pref().ServerActive = true;
  LinksState& links = linksPart.state();
  links.ServerSlots[0] = 1;
  links.ExchangeFlags.fill(1);
  links.GroupFlags.fill(1);
  analysisPart.state().VemraCHPresent = true;
  StringList lines = Report("12:00:00", "    SEQ=0001+  480", "NORTH", 18);
  // n counts lines after the STX, and col is 1-based; the line is padded with blanks so text can
  // land at any column.
  auto at = [&](std::size_t n, std::size_t col, const std::string& text) {
    std::string& l = lines[n + 1];  // after the STX
    if (l.size() < col - 1 + text.size()) l.resize(col - 1 + text.size(), ' ');
    l.replace(col - 1, text.size(), text);
  };
  // All 18 body lines are emptied, so only the text placed below is present.
  for (std::size_t n = 2; n < 20; ++n) lines[n + 1].clear();
  at(9, 5, "JOBNBR");
  at(10, 38, "09");
  at(10, 41, "00");
  at(10, 57, "10");
  at(10, 60, "00");
  at(17, 11, "TG01");
  at(17, 21, "BW OG1");
  at(17, 29, "            11");  // one column short of the others
  at(17, 79, "x");
  at(19, 9, "--------");
  const std::string original = lines[18];
  // The mended line gets one blank inserted at column 28, which lines the value up with the other
  // columns.
  const std::string mended = original.substr(0, 27) + " " + original.substr(27);
  ASSERT_EQ(Put(lines), 0);

  const std::vector<std::string> stored = Body(Index().at(0));
  EXPECT_NE(std::find(stored.begin(), stored.end(), original), stored.end());
  std::vector<std::string> sent;
  const TThreadStringList& queue = linksPart.state().ServerQueue;
  for (int i = 0; i < queue.Count(); ++i) sent.push_back(queue.Get(i));
  EXPECT_NE(std::find(sent.begin(), sent.end(), mended + "\r\n"), sent.end());
  EXPECT_EQ(std::find(sent.begin(), sent.end(), original + "\r\n"), sent.end());
  // The extracted trunk-group row is written to its own file in the day folder.
  EXPECT_EQ(dir.ReadFile("M202403/Day10/20240310.T01"), "0900,1000,01,TG01,BW OG1,11,,,,,\r\n");
}

// --- Failures ---------------------------------------------------------------------

TEST_F(StoreWriterTest, FailingDataFileKeepsReportUntilItCanBeStored) {
  Put(Report("10:00:00"));
  const std::string data = dir.path() + "M202403/Day10/20240310.03";
  std::filesystem::rename(data, data + ".moved");
  // A folder where the data file belongs makes opening it fail.
  std::filesystem::create_directory(data);  // the data file cannot be opened now

  pref().ServerActive = true;
  linksPart.state().ServerSlots[0] = 1;
  linksPart.state().ExchangeFlags[1] = linksPart.state().GroupFlags[3] = 1;
  EXPECT_EQ(Put(Report("10:05:00", "*** SEQ=0002+  100 KEPT")), 0);
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  // The index gets no record without its body, and a kept report has no record number, so there is
  // no pop-up line yet.
  EXPECT_EQ(Index().size(), 1u);  // no record without its body
  EXPECT_NE(ctx.state.StatusText.find("waiting"), std::string::npos);
  EXPECT_TRUE(Logged("kept"));
  EXPECT_GT(linksPart.state().ServerQueue.Count(), 0);  // the hand-on did not wait
  EXPECT_TRUE(popUp.alarm.empty());                     // there is no record number yet

  writer.RetryKeptReports();  // still broken
  EXPECT_EQ(writer.KeptReportCount(), 1u);

  std::filesystem::remove(data);
  std::filesystem::rename(data + ".moved", data);
  // Once the data file is back, the kept report is filed before the new one, and its pop-up line
  // follows.
  Put(Report("10:01:00"));  // the kept report goes first, then this one
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  EXPECT_EQ(Times(), (std::vector<std::string>{"100000", "100100", "100500"}));
  EXPECT_EQ(Body(Index()[2])[1], "*** SEQ=0002+  100 KEPT");
  EXPECT_EQ(popUp.alarm.size(), 1u);  // its pop-up line came with the filing
  EXPECT_EQ(ctx.state.StatusText, "On Line");
}

TEST_F(StoreWriterTest, FailingIndexCutsTheBodyOffAgain) {
  Put(Report("10:00:00"));
  const std::string data = dir.path() + "M202403/Day10/20240310.03";
  const auto length = std::filesystem::file_size(data);
  // A folder in place of the day index makes the record write fail after the body was appended.
  std::filesystem::rename(IndexPath(), IndexPath() + ".moved");
  std::filesystem::create_directory(IndexPath());

  Put(Report("10:05:00"));
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  // The appended body is cut off again, so the data file keeps its old length.
  EXPECT_EQ(std::filesystem::file_size(data), length);

  std::filesystem::remove(IndexPath());
  std::filesystem::rename(IndexPath() + ".moved", IndexPath());
  writer.RetryKeptReports();
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  ASSERT_EQ(Index().size(), 2u);
  EXPECT_EQ(Body(Index()[1])[0], Header("NORTH", kDay, "10:05:00"));
}

TEST_F(StoreWriterTest, FolderThatCannotBeMadeKeepsTheReport) {
  // A file where the month folder belongs keeps the report until the folder can be made.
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
  // Removing the month folder takes the earlier record along, and the next Put makes the folder
  // again and files only itself.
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
    // replaced: the file is cut back to the first body, as an older copy would be; otherwise it is
    // deleted.
    std::filesystem::resize_file(data, firstLength);
  } else {
    std::filesystem::remove(data);
  }
  // A fresh error log lets the test find the note about the gap.
  ctx.state.errorLog = ErrorLog{};

  ASSERT_EQ(Put(Report("10:03:00", "  * SEQ=0004+  100 NEW", "NORTH", 1)), 0);
  EXPECT_EQ(writer.KeptReportCount(), 0u);
  const std::vector<TDayIndexRecord> index = Index();
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(Body(index[3])[1], "  * SEQ=0004+  100 NEW");
  for (std::size_t i = 0; i < 3; ++i) {
    const ReportBody old = ReadStoredReport(ctx.state.WorkDir, index[i], ctx.tables.ExchangeNames);
    // In the replaced case record 0 still lies in the older copy and reads back.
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
  // The second body starts at DataPos blocks.
  const std::size_t second = static_cast<std::size_t>(index[1].DataPos) * kBlockSize;
  // The first report is dropped: the second moves to block 0.
  ASSERT_EQ(WriteFileAtomic(data, bytes.substr(second)), 0);
  index.erase(index.begin());
  index[0].DataPos = 0;
  std::string indexBytes;
  for (const TDayIndexRecord& r : index) indexBytes += EncodeDayIndexRecord(r);
  ASSERT_EQ(WriteFileAtomic(IndexPath(), indexBytes), 0);

  Put(Report("10:02:00"));
  // After the compaction, the new body starts right at the end of the shortened file.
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
  // The real file is moved aside, and a link, FIFO or folder takes its path.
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
  // The data length is measured before the Put, so a body written and cut off again shows no
  // growth.
  const auto dataLength = std::filesystem::file_size(c.index ? data : data + ".saved");

  EXPECT_EQ(Put(Report("10:05:00")), 0);
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  std::string content;
  // Whatever the link pointed at is left unchanged.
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
  // The two runs share the fixture, so the second run's record is appended after the first run's.
  for (const bool faultStays : {false, true}) {
    SCOPED_TRACE(faultStays ? "fault stays" : "fault gone");
    // Asking the print queue now throws inside the store writer.
    printQueue.fail = true;  // a neighbour's fault escapes into the store writer
    EXPECT_EQ(Put(Report("10:00:00", "*** SEQ=0007+  200 FAULT")), 0);
    // The error location names the method with "+ ", and StoreBusy is cleared again.
    EXPECT_EQ(ctx.state.ErrorLocation, "PutReportInFile+ ");
    EXPECT_EQ(writer.KeptReportCount(), 1u);
    EXPECT_FALSE(ctx.state.StoreBusy);
    ctx.state.ErrorLocation.clear();

    printQueue.fail = faultStays;
    // When the fault stays at the retry, the report is filed under the PC's time with RRN 0;
    // otherwise it is filed with its header values.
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
      ASSERT_EQ(popUp.alarm.size(), 1u);  // handed on as it would have been at once
      EXPECT_EQ(popUp.alarm[0], AlarmLine(filed, 0));
    }
  }
}

TEST_F(StoreWriterTest, FailingServiceIsLoggedAndTheRestGoesOn) {
  pref().RepmonActive = true;
  pref().AlarmCtrActive = true;
  pref().ServerActive = true;
  linksPart.state().ServerSlots[0] = 1;
  linksPart.state().ExchangeFlags[1] = linksPart.state().GroupFlags[7] = 1;
  // The monitor fails, yet the record is written, MonitorBusy is cleared and the location is
  // noted.
  rec.failOn = "PutReportInMonitor1 20240310";
  Put(Report("12:00:00", "*** SEQ=0001+  200 X"));
  EXPECT_EQ(Index().size(), 1u);  // the record followed its body all the same
  EXPECT_FALSE(analysisPart.state().MonitorBusy);
  EXPECT_EQ(ctx.state.ErrorLocation, "PutReportInMonitor1+ ");

  // A failing call-out clears AlarmStoring, and the server queue and filing still go on.
  rec.failOn = "StoreAlarmRecord";
  Put(Report("12:01:00", "*** SEQ=0001+  200 X"));
  EXPECT_EQ(ctx.state.ErrorLocation, "StoreAlarmRecord+ ");
  EXPECT_FALSE(callOutPart.state().AlarmStoring);
  EXPECT_GT(linksPart.state().ServerQueue.Count(), 0);  // the server still got it
  EXPECT_EQ(Index().size(), 2u);
}

TEST_F(StoreWriterTest, WorksWithoutAnyService) {
  // With every service detached and all of them switched on in the preferences, both reports are
  // filed without error.
  Detach();
  pref().RepmonActive = pref().AlarmCtrActive = true;
  ctx.settings.callOut.CalloutAlarmListActive = true;
  Put(Report("12:00:00", "*** SEQ=0001+  200 X"));
  Put({"\x02", Header("NORTH", kDay, "12:00:00"), "    SEQ=0001+  11", "x"});
  EXPECT_EQ(Index().size(), 2u);
  EXPECT_TRUE(ctx.state.ErrorLocation.empty());
}

TEST_F(StoreWriterTest, MonitorSeesTheReportAndANewDay) {
  pref().RepmonActive = true;
  Put(Report("12:00:00"));
  // The first report of a day rebuilds the overview, and the monitor gets the 5 lines left after
  // the STX.
  EXPECT_TRUE(rec.Has("InitOverView true"));
  EXPECT_TRUE(rec.Has("PutReportInMonitor1 20240310"));
  EXPECT_EQ(monitor.seenLines.size(), 5u);
  EXPECT_EQ(ctx.viewer.MonitorDay, kDayDigits);
  rec.calls.clear();
  // A later report on the same day does not rebuild the overview.
  Put(Report("12:01:00"));
  EXPECT_FALSE(rec.Has("InitOverView true"));
}

}  // namespace
}  // namespace quorlen
