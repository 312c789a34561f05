// The subsystems take a report on from the store writer: the pop-up list
// and the call-out, the report server's queue, the report monitor and the
// extraction steps, each through the store writer as the program files a
// report. The store writer's own rules are tested with a recording hand-on.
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
#include "program/schedule.h"
#include "support/hand_on_watch.h"
#include "support/store_writer_rig.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Header;
using testing::kDay;
using testing::kDayDigits;
using testing::Recorder;

// --- Recording fakes of the subsystems' windows and engines --------------------

struct FakeMonitor : ReportMonitorService {
  // The text each fake passes to Hit is what the tests look up with rec.Has and name in
  // rec.failOn, so it must keep its exact form, such as the day after a space.
  Recorder& r;
  // Lines of the last report the monitor was handed; MonitorSeesTheReportAndANewDay expects five
  // of them.
  std::vector<std::string> seenLines;
  explicit FakeMonitor(Recorder& rec) : r(rec) {}
  // Only a rebuild adds " true", so the day test can tell the rebuild on the first report of a day
  // from a plain start.
  void InitOverView(bool Rebuild) override {
    r.Hit(Rebuild ? "InitOverView true" : "InitOverView");
  }
  void PutReportInMonitor1(bool, const ReportInHand& report, const std::string& Day,
                           const std::string&, std::int32_t) override {
    // The lines are copied so the test can still check them after Put has returned.
    seenLines.assign(report.lines.begin(), report.lines.end());
    // The day is part of the recorded name, so a failOn of "PutReportInMonitor1 20240310" matches
    // only a report filed on that day.
    r.Hit("PutReportInMonitor1 " + Day);
  }
};

// Records which of the two link extraction steps the registry's chains hand the report to.
struct FakeLinkSteps : LinkExtraction {
  Recorder& r;
  explicit FakeLinkSteps(Recorder& rec) : r(rec) {}
  void ExtractCallOverFlow(const ReportInHand&) override { r.Hit("ExtractCallOverFlow"); }
  void ExtractDisplayConn(const ReportInHand&) override { r.Hit("ExtractDisplayConn"); }
};

// Captures what the call-out subsystem's state and the report looked like while the alarm record
// was being stored.
struct FakeCallOut : CallOutEngine {
  Recorder& r;
  // The struct keyword is needed because the member function CallOutState below hides the type's
  // name inside this class.
  struct CallOutState& state;
  // The Decision test expects this to be true and AlarmStoring to be false afterwards, so the
  // subsystem must raise the flag only around the call.
  bool storingSeen = false;
  std::string sms;
  std::uint16_t lineCount = 0;
  FakeCallOut(Recorder& rec, struct CallOutState& s) : r(rec), state(s) {}
  void StoreAlarmRecord(const ReportInHand& report, const std::string& TriggerSmsText) override {
    storingSeen = state.AlarmStoring;
    sms = TriggerSmsText;
    // Kept for the Decision test, which compares it with the size of the list it filed.
    lineCount = report.record.LineCount;
    r.Hit("StoreAlarmRecord");
  }
  // The remaining overrides do nothing and exist only to make the fake concrete; only
  // StoreAlarmRecord is observed.
  int CallOutState() override { return 0; }
  void HandleAlarmCenter() override {}
  bool IdleWork() override { return false; }
  void ReadCallOutSchedule() override {}
  std::string NextScheduleKey() override { return {}; }
  void HandleCopyDataMessage(std::uint32_t, const std::string&) override {}
  void ResetCallFromButton() override {}
  void ResetAtStartup() override {}
  void EndedByClose() override {}
  void SetupCallOutPageControl() override {}
  void ReadTriggerStrings() override {}
  void CloseTapiWithWait() override {}
};

// Records that the grid was shown; the rows themselves are not checked.
struct FakeAlarmList : AlarmListView {
  Recorder& r;
  explicit FakeAlarmList(Recorder& rec) : r(rec) {}
  void ShowGrid(const std::vector<AlarmGridRow>&) override { r.Hit("ShowGrid"); }
};

// Holds the alarm and reload boxes as plain string lists that the tests fill and read directly.
struct FakePopUp : PopUpService {
  Recorder& r;
  StringList alarm, reload;
  explicit FakePopUp(Recorder& rec) : r(rec) {}
  // Box::Alarm selects alarm; every other box selects reload.
  StringList& Of(Box b) { return b == Box::Alarm ? alarm : reload; }
  const StringList& Of(Box b) const { return b == Box::Alarm ? alarm : reload; }
  int LineCount(Box box) const override { return static_cast<int>(Of(box).size()); }
  std::string Line(Box box, int i) const override { return Of(box)[static_cast<std::size_t>(i)]; }
  // Each line goes through the real RenumberAlarmLine, so the tests check the real rule for
  // rewriting record numbers, not a copy of it.
  bool RenumberLines(Box box, const std::string& Date, std::int32_t first,
                     const std::function<std::int32_t(std::int32_t)>& newNumber) override {
    bool changed = false;
    for (std::string& l : Of(box)) {
      std::string before = l;
      // The record number sits at index 36 for 7 characters, so "(07 0000004)" at the end of a
      // 44-character line yields 4, which must not be below first.
      if (RenumberAlarmLine(l, Date, newNumber)) {
        // Only records from first on may move.
        EXPECT_GE(std::stoi(before.substr(36, 7)), first) << before;
        changed = true;
      }
    }
    // True when at least one line in the box was rewritten.
    return changed;
  }
  // New lines only ever go to the alarm box.
  void AddAlarmLine(const std::string& line) override {
    alarm.push_back(line);
    r.Hit("AddAlarmLine");
  }
  void ShowNewLines() override { r.Hit("ShowNewLines"); }
  void BringToFront() override { r.Hit("PopUpMenuToFront"); }
  // Always reports success, so the subsystem treats the window as brought to the front.
  bool AlarmToFront() override {
    r.Hit("PopUpToFront");
    return true;
  }
  void ScrollToNewestLine() override { r.Hit("ScrollToNewestLine"); }
  // A fixed colour; the setter and geometry calls are no-ops.
  std::uint32_t AlarmBoxColour() override { return 0xFFFFFF; }
  void SetAlarmBoxColour(std::uint32_t) override {}
  void ApplyGeometry() override {}
  void StoreGeometry() override {}
};

// Fixture wiring three real subsystems to the recording fakes on top of the store-writer rig.
class HandOnTest : public testing::StoreWriterRig {
 protected:
  HandOnTest() {
    // Members are constructed before this body runs, so the schedule is installed after all three
    // subsystems already exist.
    InstallSchedule(ctx.registry);
    Attach();
  }

  // The windows and engines of the subsystems, as they attach once they exist.
  void Attach() {
    // Points the registry and the subsystems at the fakes; Detach puts null back everywhere so
    // that a test can file reports with no service attached.
    ctx.registry.mainWindow = &window;
    ctx.registry.printQueue = &printQueue;
    analysisPart.SetMonitor(&monitor);
    linksPart.SetExtraction(&linkSteps);
    callOutPart.SetEngine(&callOut);
    callOutPart.SetAlarmListView(&alarmList);
    callOutPart.SetPopUp(&popUp);
  }
  void Detach() {
    ctx.registry.mainWindow = nullptr;
    ctx.registry.printQueue = nullptr;
    analysisPart.SetMonitor(nullptr);
    linksPart.SetExtraction(nullptr);
    callOutPart.SetEngine(nullptr);
    callOutPart.SetAlarmListView(nullptr);
    callOutPart.SetPopUp(nullptr);
  }

  // Members are initialised in declaration order, so callOutPart must come before callOut, which
  // binds to callOutPart.state().
  CallOutSubsystem callOutPart{ctx, ctx.registry};
  LinksSubsystem linksPart{ctx, ctx.registry};
  AnalysisSubsystem analysisPart{ctx, ctx.registry};
  FakeMonitor monitor{rec};
  FakeLinkSteps linkSteps{rec};
  FakeCallOut callOut{rec, callOutPart.state()};
  FakeAlarmList alarmList{rec};
  FakePopUp popUp{rec};
};

// --- Pop-up list ------------------------------------------------------------------

TEST_F(HandOnTest, PopUpLinesAreRenumbered) {
  // The 10:00 report becomes record 0; the pop-up lines below are then set by hand to look like
  // lines for that day.
  Put(Report("10:00:00"));
  popUp.alarm = {"#10:00:00 2024:03:10 00200      (07 0000004)",
                 "#10:00:00 2024:03:10 00200      (07 0000000)",
                 "#10:00:00 2024:06:04 00200      (07 0000009)"};
  popUp.reload = {"#10:00:00 2024:03:10 00200      (07 0000001)"};
  callOutPart.state().ReloadDay = kDayDigits;
  // Putting 09:00 at position 0 shifts every record of the day up by one: 4 becomes 5, 0 becomes 1
  // and the reload line's 1 becomes 2, while the line dated 2024:06:04 belongs to another day and
  // stays 9.
  Put(Report("09:00:00"));  // placed at position 0
  EXPECT_EQ(popUp.alarm[0], "#10:00:00 2024:03:10 00200      (07 0000005)");
  EXPECT_EQ(popUp.alarm[1], "#10:00:00 2024:03:10 00200      (07 0000001)");
  EXPECT_EQ(popUp.alarm[2], "#10:00:00 2024:06:04 00200      (07 0000009)");
  EXPECT_EQ(popUp.reload[0], "#10:00:00 2024:03:10 00200      (07 0000002)");
  // ReloadDay matches the filing day, so the reload box is renumbered too and a reload restart is
  // flagged.
  EXPECT_TRUE(callOutPart.state().ReloadRestart);
}

// A late report waiting at the end has its pop-up line under the place it
// waits at; the merge moves the line to the record's new place.
TEST_F(HandOnTest, APopUpLineFollowsTheMergeOfALateReport) {
  // With these small run limits the late report is not merged at once; it waits at the end as
  // record 8, after the eight reports 10:00 to 10:07.
  DayIndexWriter::Limits limits;
  limits.immediateRunBytes = 4 * kDayIndexRecordSize;
  limits.runBytesPerLate = kDayIndexRecordSize;
  writer.SetTimeOrderLimits(limits);
  for (int m = 0; m < 8; ++m) Put(Report("10:0" + std::to_string(m) + ":00"));
  Put(Report("09:00:00", "*** SEQ=0009+  200 LATE"));
  ASSERT_EQ(popUp.alarm.size(), 1u);
  EXPECT_EQ(popUp.alarm[0], "#09:00:00 2024:03:10 00200      (07 0000008)");
  // Time is advanced before the writer is told to finish its time ordering; once nothing is
  // pending, the line shows the record's merged place, 0.
  clock.AdvanceMs(250);
  writer.FinishTimeOrder(false);
  ASSERT_FALSE(writer.TimeOrderPending());
  EXPECT_EQ(popUp.alarm[0], "#09:00:00 2024:03:10 00200      (07 0000000)");
}

TEST_F(HandOnTest, PopUpLineForUrgentReports) {
  // Three stars put the report on the pop-up list at once, with '#' first and record 0; the line
  // is 44 characters long.
  Put(Report("12:00:00", "*** SEQ=0001+  200 X"));
  ASSERT_EQ(popUp.alarm.size(), 1u);
  EXPECT_EQ(popUp.alarm[0], "#12:00:00 2024:03:10 00200      (07 0000000)");
  EXPECT_EQ(popUp.alarm[0].size(), 44u);
  // The window comes to the front at the main window's next 100-ms step,
  // and shows its new lines at the blink.
  EXPECT_FALSE(rec.Has("PopUpToFront"));
  // FrontStep and BlinkStep stand in for the main window's periodic steps.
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
  EXPECT_EQ(popUp.alarm[1], "_12:02:00 2024:03:10 00100      (03 0000002)");
  // One star needs LowUrgentFlag as well, and its line starts with '~'.
  Put(Report("12:03:00", "  * SEQ=0001+  100 X"));
  EXPECT_EQ(popUp.alarm.size(), 2u);
  pref().LowUrgentFlag = true;
  Put(Report("12:04:00", "  * SEQ=0001+  100 X"));
  ASSERT_EQ(popUp.alarm.size(), 3u);
  EXPECT_EQ(popUp.alarm[2][0], '~');
}

// A report the mnemonics mark goes on the pop-up list without stars.
TEST_F(HandOnTest, AMnemonicMarkPutsTheReportOnThePopUpList) {
  // The report has no stars; only the mnemonic entry for RRN 100, the number after SEQ, marks it
  // for the pop-up.
  ctx.mnemonics.MnemPopUp = true;
  ctx.mnemonics.MnemEntries = {{100, 1, 0, 0}};
  *ctx.lists.MnemFromList = {"LINE 1"};
  *ctx.lists.MnemToList = {"FIRST"};
  Put(Report("12:00:00", "    SEQ=0001+  100 X"));
  EXPECT_EQ(popUp.alarm.size(), 1u);
}

// A report kept out of the store for a while gets its pop-up line once it is
// filed, as it would have at once.
TEST_F(HandOnTest, AReportKeptByAFaultGetsItsPopUpLineWhenFiled) {
  // The failing print queue keeps the report out of the store, so no pop-up line is added yet.
  printQueue.fail = true;  // a neighbour's fault escapes into the store writer
  EXPECT_EQ(Put(Report("10:00:00", "*** SEQ=0007+  200 FAULT")), 0);
  EXPECT_TRUE(popUp.alarm.empty());
  printQueue.fail = false;
  // Once the fault is gone, the retry files the kept report; its pop-up line must equal the one
  // AlarmLine builds from the record that was filed.
  writer.RetryKeptReports();
  ASSERT_EQ(writer.KeptReportCount(), 0u);
  ASSERT_EQ(popUp.alarm.size(), 1u);
  EXPECT_EQ(popUp.alarm[0], AlarmLine(Index().back(), 0));
}

// --- Extraction steps -------------------------------------------------------------

// The rows the extraction chains chose, as the store writer saw the report.
struct ChainRecorder : testing::HandOnWatch {
  // For each report it sees, asks the registry which step chains 1 and 2 choose and records their
  // tags, so each report adds at most two tags.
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

// A report server's status answer is not filed but goes to its own step;
// it is no alarm for the alarm list.
TEST_F(HandOnTest, AStatusAnswerGoesToItsStepAndNotToTheAlarmList) {
  // Even with the alarm list active, a status answer chooses only ExtractServerStatusData, and
  // every exchange slot of the collector stays empty.
  ChainRecorder chains(ctx.registry);
  ctx.registry.AddHandOn(chains);
  ctx.settings.callOut.CalloutAlarmListActive = true;
  StringList status{"\x02", "    QUORLEN STATUS    2024-03-10  12:00:00", "     SEQ=0001+  11",
                    "    EXCH01 = 1", "end"};
  EXPECT_EQ(Put(status), 0);
  EXPECT_EQ(chains.steps, std::vector<std::string>{"ExtractServerStatusData"});
  for (int exchange = 0; exchange < AlarmListCollector::kSlots; ++exchange) {
    EXPECT_TRUE(callOutPart.alarmList().collector().Slot(exchange).AlarmRows.empty());
  }
}

// The pairs that differ by one line, 168 at 38 and 37 or 1692 at 22 and 21, pin the fewest lines
// each step needs before it is chosen.
struct ChainCase {
  const char* name;
  std::uint16_t rrn;
  int lines;  // items in the list after the STX is gone
  std::vector<std::string> expected;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.name;
}

class HandOnChains : public HandOnTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(HandOnChains, ExtractionStepsByRrn) {
  const ChainCase& c = GetParam();
  // Every feature flag and Vemra presence is switched on, so the rows differ only by RRN and line
  // count.
  pref().BehaviorValues = true;
  pref().DoublePaging = true;
  pref().PopUpFlag = false;
  ctx.settings.callOut.CalloutAlarmListActive = true;
  ctx.settings.multiPort.ReleaseSLIFConn = true;
  AnalysisState& a = analysisPart.state();
  a.VemraPresent = a.VemraGPresent = a.VemraCHPresent = a.VemraTkgPresent = a.VemraBscPresent =
      true;
  linksPart.state().CallOverFlowActive = true;
  ChainRecorder chains(ctx.registry);
  ctx.registry.AddHandOn(chains);
  const std::string rrn = std::to_string(c.rrn);
  Put(Report("12:00:00", "    SEQ=0001+  " + rrn, "NORTH", c.lines - 2));
  EXPECT_EQ(chains.steps, c.expected);
}

// Each case's test is named after its name field.
INSTANTIATE_TEST_SUITE_P(
    Rows, HandOnChains,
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

// In multi-link mode the behaviour overview lands as one entry in the behaviour list, and no index
// file is made, because nothing was stored.
TEST_F(HandOnTest, BehaviourOverviewGoesToItsStepAndIsNotStoredInMultiLinkMode) {
  pref().UseMulti = true;
  pref().BehaviorValues = true;
  analysisPart.ApplyBehaviourSetting();
  StringList lines{"\x02", "    BEHAVIOR OVERVIEW 2024-03-10  12:00:00", "     SEQ=0001+  11"};
  for (int i = 2; i < 7; ++i) lines.push_back("title " + std::to_string(i));
  lines.push_back("        " + std::string(60, 'B'));
  lines.push_back("END OF OVERVIEW");
  lines.push_back("\x03");
  Put(lines);
  ASSERT_NE(analysisPart.behaviourLists(), nullptr);
  EXPECT_EQ(analysisPart.behaviourLists()->BehaviorBox.Count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(IndexPath()));
}

// --- Call-out -----------------------------------------------------------------------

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

class HandOnCallOut : public HandOnTest, public ::testing::WithParamInterface<CallOutCase> {};

TEST_P(HandOnCallOut, Decision) {
  const CallOutCase& c = GetParam();
  pref().AlarmCtrActive = true;
  pref().CalloutOnAnyReport = c.anyReport;
  // Two trigger entries of five items each; the cases show that a line holding PUMP without
  // STOPPED does not fire, and that a match on the second entry sets "Pump stopped" as the SMS
  // text.
  callOutPart.state().TriggerList = {"FIRE ALARM", "F",       "F", "F", "F",
                                     "PUMP",       "STOPPED", "F", "F", "Pump stopped"};
  StringList lines = Report("12:00:00", c.line2);
  // A trigger only counts above the last line: TriggerOnlyInLastLine puts FIRE ALARM last and
  // expects no call-out.
  lines.push_back(c.hotLine);
  lines.push_back(c.lastLine);
  Put(lines);
  EXPECT_EQ(rec.Has("StoreAlarmRecord"), c.fires);
  EXPECT_EQ(callOutPart.state().TriggerSmsText, c.sms);
  if (c.fires) {
    // The call-out sees AlarmStoring raised while it stores, and the flag is down again once Put
    // returns.
    EXPECT_TRUE(callOut.storingSeen);
    EXPECT_FALSE(callOutPart.state().AlarmStoring);
    EXPECT_EQ(callOut.sms, c.sms);
    EXPECT_EQ(callOut.lineCount, lines.size() + 1);  // the STX item is gone
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandOnCallOut,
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

// --- Report server --------------------------------------------------------------

TEST_F(HandOnTest, ServerQueue) {
  // Each step adds one condition until the report reaches the queue, then takes one away.
  LinksState& links = linksPart.state();
  TThreadStringList& queue = links.ServerQueue;
  pref().ServerActive = true;
  queue.Add("stale");
  // With no client slot set, the queue is emptied, stale entry included.
  Put(Report("12:00:00"));  // no client connected
  EXPECT_EQ(queue.Count(), 0);

  links.ServerSlots[4] = 77;
  Put(Report("12:00:00"));  // exchange and group switched off
  EXPECT_EQ(queue.Count(), 0);

  links.ExchangeFlags[1] = 1;
  links.GroupFlags[3] = 1;
  Put(Report("12:00:00", "  * SEQ=0001+  100 TEST   "));
  // The report is framed by STX and ETX items; each item ends in CRLF, and the trailing spaces of
  // "TEST   " are trimmed.
  ASSERT_EQ(queue.Count(), 7);
  EXPECT_EQ(queue.Get(0), "\x02\r\n");
  EXPECT_EQ(queue.Get(2), "  * SEQ=0001+  100 TEST\r\n");
  EXPECT_EQ(queue.Get(6), "\x03\r\n");

  queue.Clear();
  pref().ServerFiltered = true;
  // With ServerFiltered on, only reports that fired a call-out go out.
  Put(Report("12:00:00"));  // no call-out fired
  EXPECT_EQ(queue.Count(), 0);

  // The paging counters of RRN 35 go out whatever the flags say.
  pref().ServerFiltered = false;
  links.ExchangeFlags[1] = 0;
  StringList paging = Report("12:00:00", "    SEQ=0001+  35", "NORTH", 18);
  paging[18] = "  883 CS   12";  // line 18 after the STX is gone
  Put(paging);
  EXPECT_EQ(queue.Count(), 22);

  pref().ServerActive = false;
  Put(Report("12:00:00"));
  EXPECT_EQ(queue.Count(), 0);
}

// Clients of the report server and readers of the store see the same lines:
// a line over 255 characters continues on the next one in both.
TEST_F(HandOnTest, ServerQueueSendsTheLinesTheStoreHolds) {
  // The 300-character line is split into 255 A's and 45 B's, with its trailing blanks and CR gone;
  // the queue must carry exactly the stored lines, plus STX and ETX items.
  pref().ServerActive = true;
  linksPart.state().ServerSlots[0] = 1;
  linksPart.state().ExchangeFlags[1] = linksPart.state().GroupFlags[3] = 1;
  StringList report = Report("12:00:00");
  report.push_back(std::string(255, 'A') + std::string(45, 'B') + "  \r");
  report.push_back("inner\rreturn   ");
  ASSERT_EQ(Put(report), 0);

  const std::vector<std::string> stored = Body(Index().at(0));
  TThreadStringList& queue = linksPart.state().ServerQueue;
  ASSERT_EQ(queue.Count(), static_cast<int>(stored.size()) + 2);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(queue.Get(static_cast<int>(i) + 1), stored[i] + "\r\n") << i;
  }
  EXPECT_EQ(stored.at(stored.size() - 3), std::string(255, 'A'));
  EXPECT_EQ(stored.at(stored.size() - 2), std::string(45, 'B'));
}

// The trunk-group step mends a line of the report in hand: what goes on to
// the report server is the mended line, what was filed is what came.
TEST_F(HandOnTest, StatisticsLineCorrectionReachesTheServerNotTheStore) {
  // RRN 480 with VemraCHPresent is the Swiss TKG row; 18 gives 20 lines after the STX, as in the
  // Swiss480 chain case.
  pref().ServerActive = true;
  LinksState& links = linksPart.state();
  links.ServerSlots[0] = 1;
  links.ExchangeFlags.fill(1);
  links.GroupFlags.fill(1);
  analysisPart.state().VemraCHPresent = true;
  StringList lines = Report("12:00:00", "    SEQ=0001+  480", "NORTH", 18);
  // Writes text at a 1-based column of line n counted after the STX, first padding the line with
  // spaces when it is too short.
  auto at = [&](std::size_t n, std::size_t col, const std::string& text) {
    std::string& l = lines[n + 1];  // after the STX
    if (l.size() < col - 1 + text.size()) l.resize(col - 1 + text.size(), ' ');
    l.replace(col - 1, text.size(), text);
  };
  for (std::size_t n = 2; n < 20; ++n) lines[n + 1].clear();
  at(9, 5, "JOBNBR");
  at(10, 38, "09");
  at(10, 41, "00");
  at(10, 57, "10");
  at(10, 60, "00");
  at(17, 11, "TG01");
  at(17, 21, "BW OG1");
  // This 14-character field starts at column 29 and ends at column 42, one column short of the
  // others.
  at(17, 29, "            11");  // one column short of the others
  at(17, 79, "x");
  at(19, 9, "--------");
  const std::string original = lines[18];
  // Inserting a blank at index 27 moves everything from column 28 on one place right, which is the
  // mended line the server should get.
  const std::string mended = original.substr(0, 27) + " " + original.substr(27);
  ASSERT_EQ(Put(lines), 0);

  const std::vector<std::string> stored = Body(Index().at(0));
  EXPECT_NE(std::find(stored.begin(), stored.end(), original), stored.end());
  std::vector<std::string> sent;
  const TThreadStringList& queue = linksPart.state().ServerQueue;
  for (int i = 0; i < queue.Count(); ++i) sent.push_back(queue.Get(i));
  EXPECT_NE(std::find(sent.begin(), sent.end(), mended + "\r\n"), sent.end());
  EXPECT_EQ(std::find(sent.begin(), sent.end(), original + "\r\n"), sent.end());
  EXPECT_EQ(dir.ReadFile("M202403/Day10/20240310.T01"), "0900,1000,01,TG01,BW OG1,11,,,,,\r\n");
}

// --- Monitor and failing services ------------------------------------------------

TEST_F(HandOnTest, FailingServiceIsLoggedAndTheRestGoesOn) {
  // Each failure is logged with its name plus "+ " in ErrorLocation, and the report is still
  // indexed and its busy flags reset.
  pref().RepmonActive = true;
  pref().AlarmCtrActive = true;
  pref().ServerActive = true;
  linksPart.state().ServerSlots[0] = 1;
  linksPart.state().ExchangeFlags[1] = linksPart.state().GroupFlags[7] = 1;
  rec.failOn = "PutReportInMonitor1 20240310";
  Put(Report("12:00:00", "*** SEQ=0001+  200 X"));
  EXPECT_EQ(Index().size(), 1u);  // the record followed its body all the same
  EXPECT_FALSE(analysisPart.state().MonitorBusy);
  EXPECT_EQ(ctx.state.ErrorLocation, "PutReportInMonitor1+ ");

  // The report server still receives the report after the call-out has failed.
  rec.failOn = "StoreAlarmRecord";
  Put(Report("12:01:00", "*** SEQ=0001+  200 X"));
  EXPECT_EQ(ctx.state.ErrorLocation, "StoreAlarmRecord+ ");
  EXPECT_FALSE(callOutPart.state().AlarmStoring);
  EXPECT_GT(linksPart.state().ServerQueue.Count(), 0);  // the server still got it
  EXPECT_EQ(Index().size(), 2u);
}

TEST_F(HandOnTest, WorksWithoutAnyService) {
  // With every service detached, an alarm report and an RRN 11 report are both filed, and no error
  // location is recorded.
  Detach();
  pref().RepmonActive = pref().AlarmCtrActive = true;
  ctx.settings.callOut.CalloutAlarmListActive = true;
  Put(Report("12:00:00", "*** SEQ=0001+  200 X"));
  Put({"\x02", Header("NORTH", kDay, "12:00:00"), "    SEQ=0001+  11", "x"});
  EXPECT_EQ(Index().size(), 2u);
  EXPECT_TRUE(ctx.state.ErrorLocation.empty());
}

TEST_F(HandOnTest, MonitorSeesTheReportAndANewDay) {
  // The first report of a day makes the monitor rebuild and sets the monitor's day; after the
  // record is cleared, a second report that day does not rebuild.
  pref().RepmonActive = true;
  Put(Report("12:00:00"));
  EXPECT_TRUE(rec.Has("InitOverView true"));
  EXPECT_TRUE(rec.Has("PutReportInMonitor1 20240310"));
  EXPECT_EQ(monitor.seenLines.size(), 5u);
  EXPECT_EQ(ctx.viewer.MonitorDay, kDayDigits);
  rec.calls.clear();
  Put(Report("12:01:00"));
  EXPECT_FALSE(rec.Has("InitOverView true"));
}

}  // namespace
}  // namespace quorlen
