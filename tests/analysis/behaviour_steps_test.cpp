/*
 * Tests the behaviour steps the store writer runs on a finished report. They cover the behaviour
 * line with its day file, KPI slot and alarm, the SSF ratio, the VLR occupancy, double paging, a
 * remote server's status report and behaviour overview, and the list model behind the behaviour
 * window. Helpers build reports with counters in fixed columns; BehaviourRig hands a report to one
 * step with a day-index record and an origin, as the writer does. Fakes record sounds, commands,
 * status texts and flags for the tests to compare.
 */
#include "analysis/behaviour_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis_subsystem.h"
#include "analysis/behaviour_values.h"
#include "core/day_index.h"
#include "core/rrn_table.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using Lines = std::vector<std::string>;

using testing::At;

// The exchange name padded to 22 columns, then the date, two blanks and the time.
std::string Header(std::string date = "2004-03-16", std::string time = "10:15:00") {
  std::string h = "    EXCH5";
  h.resize(22, ' ');
  return h + date + "  " + time;
}

// Right-aligns v in width columns; a longer number is not cut.
std::string Right(std::int64_t v, std::size_t width) {
  std::string s = std::to_string(v);
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// A counter line: its number ending at column 12, its value in field
// (100, 10).
void Counter(Lines& l, std::size_t n, int number, std::int64_t value,
             const std::string& label = " CNT") {
  const std::string digits = std::to_string(number);
  At(l, n, 13 - static_cast<int>(digits.size()), digits + label);
  At(l, n, 100, Right(value, 10));
  At(l, n, 110, "x");
}

// The RRN 35 report of the behaviour values: the 42 counters at lines 17 to
// 58 (good ones 10 each, 3626 and 3627 999, 645 400, other attempts 0).
Lines BehaviourReport(const std::string& header = Header()) {
  Lines l(17);
  l[0] = header;
  At(l, 12, 8, "OUTPERD");
  At(l, 12, 27, "15");
  std::size_t n = 17;
  for (std::size_t k = 0; k < kBhiCounters.size(); ++k, ++n) {
    const int c = kBhiCounters[k];
    const std::int64_t v = k < kGoodCounters          ? 10
                           : (c == 3626 || c == 3627) ? 999
                           : c == 645                 ? 400
                                                      : 0;
    // Counter 883 is the one counter with another label.
    Counter(l, n, c, v, c == 883 ? " CS MORTR MSC" : " CNT");
  }
  l.push_back("END OF REPORT");
  return l;
}

// SSF lines: 734 and 732 with their values, after line 16.
Lines SsfReport(std::int64_t s734, std::int64_t s732, const std::string& header = Header()) {
  Lines l(20);
  l[0] = header;
  Counter(l, 17, 734, s734, " SSF ");
  Counter(l, 18, 732, s732, " SSF ");
  l.push_back("END OF REPORT");
  return l;
}

// One object serves as both the main window and the behaviour window, counting the waves played
// and the raises.
class SoundWindow : public MainWindowRequests, public BehaviourWindow {
 public:
  std::vector<std::string> waves;
  int raised = 0;
  void RaiseMainWindow() override {}
  void ReloadProgress() override {}
  void PlayWave(const std::string& path) override { waves.push_back(path); }
  void MessageBeep(std::uint32_t) override {}
  void Status() override {}
  void ShowAndRaise() override { ++raised; }
};

struct BehaviourRig {
  // steps is declared after analysis, so analysis.state() exists when steps is built.
  BehaviourRig() : ctx(clock), analysis(ctx, ctx.registry), steps(ctx, analysis.state()) {
    ctx.state.WorkDir = dir.path();
    ctx.registry.mainWindow = &window;
    ctx.tables.ExchangeNames[5] = "EXCH5";
    ctx.settings.preferences.BehaviorValues = true;
    // The lists and the window are handed over after construction; every test runs with both set.
    steps.SetLists(&lists);
    steps.SetWindow(&window);
  }
  // Runs step on lines as the store writer hands them on.
  void Run(void (BehaviourSteps::*step)(const ReportInHand&), const Lines& lines,
           const std::string& time = "101500", std::uint8_t exchange = 5) {
    // The record carries the time as HHMMSS, the day, the exchange and a line count of the lines
    // plus two.
    record.Time = time;
    record.Date = "20040316";
    record.Exchange = exchange;
    record.LineCount = static_cast<std::uint16_t>(lines.size() + 2);
    ReportInHand report{lines, record};
    // The origin stays as constructed unless a test sets it before running, as the server status
    // test does.
    report.origin = origin;
    (steps.*step)(report);
  }
  std::string Last() const {
    // The newest line of the behaviour list, or empty when there is none.
    return lists.BehaviorBox.Empty() ? "" : lists.BehaviorBox.Line(lists.BehaviorBox.Count() - 1);
  }

  testing::TempDir dir;
  FakeClock clock{{2004, 3, 16, 10, 16, 0, 0}};
  ProgramContext ctx;
  SoundWindow window;
  AnalysisSubsystem analysis;
  BehaviourLists lists;
  BehaviourSteps steps;
  TDayIndexRecord record;
  ReportOrigin origin;  // who hands the reports over
};

constexpr char kLine[] = "2004-03-16  10:15:00 EXCH5                  400  77%   % : --";

TEST(BehaviourValues, LineDayFileKpiSlotAndAlarm) {
  BehaviourRig t;
  // Good counters sum to 310 of 400 attempts: 77.5 is cut to BHI 77.
  t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport());
  EXPECT_EQ(t.Last(), kLine);
  EXPECT_EQ(t.dir.ReadFile("BHI/20040316.TXT"),
            "2004-03-16 ; 10:15:00 ; EXCH5               ;    400 ;  77% ;  : -- ;  ; \r\n");
  const AnalysisState& a = t.analysis.state();
  EXPECT_EQ(a.AlarmBeepCycle, 1);  // 77 under 80, no wave 9
  // The slot of exchange 5 is armed with the quarter's time, then C645 and CATT both 400, and BHI
  // 77.
  EXPECT_EQ(a.KpiTimers[5].Text, "20040316:1015;C645=       400;CATT=       400;BHI=        77;");
  EXPECT_EQ(t.window.raised, 1);

  // The slot is written out by the 60-second timer at its 11th minute.
  auto minute = [&] {
    for (const PeriodicWork* w : t.ctx.registry.InOrder(Period::Tick60s, {})) w->run();
  };
  // Ten minutes leave the slot unwritten; the eleventh writes it.
  for (int i = 0; i < 10; ++i) minute();
  EXPECT_FALSE(std::filesystem::exists(t.dir / "BHI/Kpi_20040316.TXT"));
  minute();
  const std::string kpi = t.dir.ReadFile("BHI/Kpi_20040316.TXT");
  // Name padded to 16, the quarter's time, CATT 400, BHI 77, VLROCC missing as 9999999999, then
  // 400.
  EXPECT_NE(kpi.find("EXCH5           ;20040316:1015;       400;        77;9999999999;       400;"),
            std::string::npos)
      << kpi;
}

TEST(BehaviourValues, TheAlarmSoundsOnlyUnderTheThreshold) {
  // Good counters 316 and 320 of 400 attempts: BHI 79 and 80 at threshold 80.
  for (const auto& [good883, bhi, beeps] : {std::tuple{16, 79, true}, std::tuple{20, 80, false}}) {
    BehaviourRig t;
    Lines l = BehaviourReport();
    Counter(l, 17, 883, good883, " CS MORTR MSC");
    t.Run(&BehaviourSteps::GetBehaviorValues, l);
    EXPECT_EQ(t.Last().substr(48, 4), " " + std::to_string(bhi) + "%");
    EXPECT_EQ(t.analysis.state().AlarmBeepCycle, beeps ? 1 : 0) << bhi;
  }
}

TEST(BehaviourValues, WaveNineOfTheSoundTableInsteadOfTheBeeps) {
  BehaviourRig t;
  // Sound 9 names a file that exists, so its wave plays instead of the beep cycle starting.
  t.ctx.tables.SoundTable = std::make_unique<SoundArray>();
  (*t.ctx.tables.SoundTable)[9].FileName = "alarm.wav";
  t.dir.WriteFile("alarm.wav", "RIFF");
  t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport());
  EXPECT_EQ(t.window.waves, std::vector<std::string>{t.dir / "alarm.wav"});
  EXPECT_EQ(t.analysis.state().AlarmBeepCycle, 0);
}

struct ArmCase {
  const char* time;
  bool armed;
  const char* text;
};

TEST(BehaviourValues, KpiSlotArmsInTheFirstEightMinutesOfAQuarter) {
  // Reports at minutes 7 and 52 arm the slot with the quarter's start, 10:00 and 10:45; minutes 8
  // and 53 leave it idle and empty.
  for (const ArmCase& c :
       {ArmCase{"100700", true, "20040316:1000;"}, ArmCase{"100800", false, ""},
        ArmCase{"105200", true, "20040316:1045;"}, ArmCase{"105300", false, ""}}) {
    BehaviourRig t;
    Lines l = BehaviourReport();
    l[12].clear();  // no period: no counters in the text
    t.Run(&BehaviourSteps::GetBehaviorValues, l, c.time);
    EXPECT_EQ(t.analysis.state().KpiTimers[5].Active, c.armed) << c.time;
    EXPECT_EQ(t.analysis.state().KpiTimers[5].Text, c.text) << c.time;
  }
}

TEST(BehaviourValues, RecognisedCounterLinesDecide) {
  // 39 recognised counters give no line; 40 do.
  for (const auto& [dropped, expectLine] : {std::pair{3, false}, std::pair{2, true}}) {
    BehaviourRig t;
    Lines l = BehaviourReport();
    for (int i = 0; i < dropped; ++i) l[30 + static_cast<std::size_t>(i)] = "short";
    t.Run(&BehaviourSteps::GetBehaviorValues, l);
    EXPECT_EQ(t.lists.BehaviorBox.Count(), expectLine ? 1u : 0u) << dropped;
  }
}

TEST(BehaviourValues, SsfRatioMeetsItsBehaviourLineEitherWay) {
  {  // the ratio first: the line shows it
    BehaviourRig t;
    // Counters 734 and 732 at 20 and 400 give the ratio 95%.
    t.Run(&BehaviourSteps::GetBehaviorValues, SsfReport(20, 400));
    t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport());
    EXPECT_EQ(t.Last().substr(48, 8), " 77% 95%");
    // The line uses up the ratio, so nothing waits.
    EXPECT_EQ(t.analysis.state().SsfPendingTable[5].Value, "");
  }
  {  // the line first: columns 53-55 are patched when the ratio comes
    BehaviourRig t;
    t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport());
    EXPECT_EQ(t.analysis.state().SsfPendingTable[5].Value, "???%");
    t.Run(&BehaviourSteps::GetBehaviorValues, SsfReport(20, 400));
    EXPECT_EQ(t.Last().substr(48, 8), " 77% 95%");
    // Only the ratio columns change; the rest of the line stays.
    EXPECT_EQ(t.Last().substr(56), " : --");
    EXPECT_EQ(t.analysis.state().SsfPendingTable[5].Value, "");
  }
  {  // yesterday's ratio of the same period is not today's
    BehaviourRig t;
    // The ratio's header is a day earlier, so the line keeps its empty ratio and waits.
    t.Run(&BehaviourSteps::GetBehaviorValues, SsfReport(20, 400, Header("2004-03-15")));
    t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport());
    EXPECT_EQ(t.Last(), kLine);
    EXPECT_EQ(t.analysis.state().SsfPendingTable[5].Value, "???%");
  }
}

TEST(BehaviourValues, SsfRatioFloors) {
  struct Case {
    std::int64_t s734, s732, x;
  };
  // Each case gives 734's value, 732's value and the ratio expected: 0 and 0 give 100, 500 and 400
  // give 0.
  for (const Case& c : {Case{0, 0, 100}, Case{500, 400, 0}, Case{500, 50, 2}, Case{20, 400, 95}}) {
    const SsfRatio r = ReadSsfRatio(SsfReport(c.s734, c.s732), 16, false);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.x, c.x) << c.s734 << " " << c.s732;
  }
}

TEST(BehaviourValues, VlrEntryGoesIntoTheNextLineAndTheArmedSlot) {
  BehaviourRig t;
  Lines vlr(16);
  vlr[0] = Header();
  At(vlr, 11, 29, "2004-03-16  10:00");
  At(vlr, 12, 8, "TOTAL NUMBER SUB");
  At(vlr, 12, 32, " 123456");
  // 10:02 falls in the first eight minutes of its quarter, so this report arms the slot.
  t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport(), "100200");  // arms the slot
  t.Run(&BehaviourSteps::GetVlrOccupancy, vlr);
  // The total goes into the armed slot's text as VLROCC.
  EXPECT_NE(t.analysis.state().KpiTimers[5].Text.find("VLROCC=    123456;"), std::string::npos);
  t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport());
  // The total is also held for the next behaviour line, which ends with total, time and date.
  EXPECT_TRUE(t.Last().ends_with(" 123456 10:00 2004-03-16")) << t.Last();
}

TEST(BehaviourValues, NoDayFileForAHeaderDateThatIsNoDate) {
  BehaviourRig t;
  // Month 19, day 99 is no date: the line is still listed, but no BHI folder or day file is made
  // and an error is logged.
  t.Run(&BehaviourSteps::GetBehaviorValues, BehaviourReport(Header("2004-19-99")));
  EXPECT_EQ(t.lists.BehaviorBox.Count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(t.dir / "BHI"));
  EXPECT_FALSE(t.ctx.state.errorLog.Pending().empty());
}

TEST(BehaviourValues, OverviewColumns) {
  // 523 of 10000: the count right-aligned in 8 columns, then 05.23%.
  EXPECT_EQ(FormatPercent(523, 10000), "     523 ;05.23% ;");
  EXPECT_EQ(FormatPercent(3000000, 1000), " 3000000 ;00.00% ;");  // 64-bit: no overflow
  EXPECT_EQ(OverviewHeader().size(), 818u);
}

// --- double paging ------------------------------------------------------------

struct FakePaging : DoublePagingControl {
  // Starts on, so switching off shows as on turning false.
  bool on = true;
  std::vector<std::string> commands;
  std::string status;
  bool DoublePagingOn() const override { return on; }
  void SetDoublePagingOn(bool v, const std::string& text) override {
    on = v;
    status = text;
  }
  void QueueCommand(const std::string& command) override { commands.push_back(command); }
};

Lines PagingReport(std::vector<std::pair<int, std::int64_t>> counters) {
  Lines l(17);
  l[0] = Header();
  std::size_t n = 17;
  // Counters go on consecutive lines from 17, in the order given.
  for (const auto& [c, v] : counters) Counter(l, n++, c, v);
  l.push_back("END");
  return l;
}

TEST(DoublePaging, CountersSwitchItOffOnlyWithExactlyTheTwoCounters) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::int64_t>> counters;
    bool switched;
  };
  // Trigger 1, value 100: 655 over 100 with 654 switches off; exactly 100, 655 alone or 655 twice
  // do not; another counter between them does not stop it.
  for (const Case& c :
       {Case{"Over", {{654, 5}, {655, 101}}, true},
        Case{"AtTheValue", {{654, 5}, {655, 100}}, false}, Case{"OnlyOne", {{655, 101}}, false},
        Case{"AThird", {{654, 5}, {655, 101}, {655, 101}}, false},
        Case{"OtherCountersBeside", {{654, 5}, {656, 1}, {655, 101}}, true}}) {
    BehaviourRig t;
    FakePaging paging;
    t.ctx.registry.doublePaging = &paging;
    PreferencesSettings& p = t.ctx.settings.preferences;
    p.DeactivateTrigger = 1;
    p.DeactivateValue = 100;
    t.Run(&BehaviourSteps::GetDoublePagingValues, PagingReport(c.counters));
    EXPECT_EQ(!paging.on, c.switched) << c.name;
    if (c.switched) {
      // Switching off queues the command setting PAGRETRY to 0 and sets the status text.
      EXPECT_EQ(paging.commands, std::vector<std::string>{"MODIFY-MSC-DATA:PAGRETRY=0;"});
      EXPECT_EQ(paging.status, "Quorlen assumes Double Paging is OFF");
    }
  }
}

TEST(DoublePaging, StatusReportSetsTheAssumedState) {
  BehaviourRig t;
  FakePaging paging;
  t.ctx.registry.doublePaging = &paging;
  Lines l(20);
  l[0] = Header();
  // PAGRETRY : 0 sets the assumed state off.
  At(l, 8, 5, "PAGRETRY : 0");
  t.Run(&BehaviourSteps::GetDoublePagingStatus, l);
  EXPECT_FALSE(paging.on);
  EXPECT_EQ(paging.status, "Quorlen assumes DoublePaging is OFF");
  At(l, 9, 5, "PAGRETRY :  1");  // two blanks: the label only
  t.Run(&BehaviourSteps::GetDoublePagingStatus, l);
  EXPECT_FALSE(paging.on);
  At(l, 10, 5, "PAGRETRY : 1");
  t.Run(&BehaviourSteps::GetDoublePagingStatus, l);
  EXPECT_TRUE(paging.on);
}

// --- the status report and the behaviour overview of a remote server ----------

struct FakeStatus : ServerStatusTarget {
  std::map<int, bool> exchanges;
  std::map<int, bool> groups;
  int updates = 0;
  void SetExchangeFlag(int n, bool on) override { exchanges[n] = on; }
  void SetGroupFlag(int g, bool on) override { groups[g] = on; }
  void GroupsUpdated() override { ++updates; }
};

TEST(ServerStatus, NamesAndFlagsFromTheStatusReport) {
  BehaviourRig t;
  FakeStatus status;
  t.ctx.registry.serverStatus = &status;
  // The answer to this program's own request on its TCP main port.
  t.ctx.settings.preferences.SupportServer = true;
  t.ctx.mainPort.ServerStatusAsked = true;
  t.origin = ReportOrigin::MainPort(true);
  // Lines after the dashed third line are read: each EXCH entry gives a name and a flag, GROUPMASK
  // one flag per group.
  Lines l = {"    QUORLEN STATUS",
             "x",
             std::string(27, '-'),
             "        EXCH05=0 NEWNAME",
             "        EXCH00=1 ZERO",
             "        EXCH07=1 ../x",
             "        GROUPMASK=" + std::string(30, '1'),
             "        EXCH08=1 LAST"};
  t.Run(&BehaviourSteps::ExtractServerStatusData, l);
  EXPECT_EQ(t.ctx.tables.ExchangeNames[5], "NEWNAME");
  EXPECT_FALSE(status.exchanges.at(5));
  // Exchange 0 is not taken.
  EXPECT_EQ(t.ctx.tables.ExchangeNames[0], "");
  // A name with a path in it is not taken.
  EXPECT_NE(t.ctx.tables.ExchangeNames[7], "../x");
  EXPECT_EQ(status.exchanges.count(8), 0u);  // the last line is not read
  // Group 30 is on from the mask's last 1; groups 31 and 40, past its end, are set off.
  EXPECT_TRUE(status.groups.at(30));
  EXPECT_FALSE(status.groups.at(31));
  EXPECT_FALSE(status.groups.at(40));
  // GroupsUpdated is called once for the whole report.
  EXPECT_EQ(status.updates, 1);
}

TEST(BehaviourOverview, ReplacesTheListFromLineSevenOn) {
  BehaviourRig t;
  Lines l(7);
  l[0] = "    BEHAVIOR OVERVIEW";
  l[6] = std::string(60, '-');
  // 4000 lines after the header's seven, each behind 8 blanks.
  for (int i = 0; i < 4000; ++i) l.push_back("        " + std::string(50, 'a') + std::to_string(i));
  l.push_back("");
  t.Run(&BehaviourSteps::ExtractBHIData, l);
  ASSERT_EQ(t.lists.BehaviorBox.Count(), 3000u);
  EXPECT_EQ(t.lists.BehaviorBox.Line(0), std::string(50, 'a') + "1000");
  EXPECT_EQ(t.lists.BehaviorBox.Selected(), 2999);

  // With the setting off the step leaves the list alone.
  t.ctx.settings.preferences.BehaviorValues = false;
  t.Run(&BehaviourSteps::ExtractBHIData, Lines(9, std::string(60, 'b')));
  EXPECT_EQ(t.lists.BehaviorBox.Count(), 3000u);
}

// --- the list as the window shows it --------------------------------------------

TEST(BehaviourListModel, CapFollowNewestAndDelete) {
  // A cap of 3: adding five keeps the last three.
  BehaviourList list(3);
  for (int i = 0; i < 5; ++i) list.Add(std::to_string(i));
  EXPECT_EQ(std::vector<std::string>(list.Lines().begin(), list.Lines().end()),
            (std::vector<std::string>{"2", "3", "4"}));
  list.FollowNewest();  // no selection in a short list: the newest
  EXPECT_EQ(list.Selected(), 2);
  EXPECT_TRUE(list.DeleteSelected());  // the last: the one before it
  EXPECT_EQ(list.Selected(), 1);
  list.Select(0);
  EXPECT_TRUE(list.DeleteSelected());  // the one now at its place
  EXPECT_EQ(list.Selected(), 0);
  EXPECT_EQ(list.Line(0), "3");
  list.Select(-1);
  EXPECT_FALSE(list.DeleteSelected());

  BehaviourList long_(100);
  for (int i = 0; i < 40; ++i) long_.Add("x");
  long_.Select(10);  // further up than the last 18: stays
  long_.FollowNewest();
  EXPECT_EQ(long_.Selected(), 10);
  long_.Select(22);  // the 18th line from the end: stays
  long_.FollowNewest();
  EXPECT_EQ(long_.Selected(), 22);
  long_.Select(23);
  long_.FollowNewest();
  EXPECT_EQ(long_.Selected(), 39);
}

}  // namespace
}  // namespace quorlen
