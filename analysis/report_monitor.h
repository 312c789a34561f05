#pragma once
// The report monitor (`TOverView1`) without its window: the definitions, the
// matching of live and re-read reports, the monitor day files
// "<yyyymmdd>.IDM" (40-byte day index records of the matched reports), the
// four row lists of the window, and the jobs that load, rebuild and extract
// day lists a batch at a time from the idle pass. The window draws the grids
// from here and passes its clicks and keys in.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/monitor_definitions.h"
#include "analysis/monitor_match.h"
#include "core/day_index.h"
#include "core/program_context.h"

namespace quorlen {

using MonitorRow = std::array<std::string, 7>;

// One of the monitor's grids: row 0 the headings, rows from 1 one recorded
// report each. A cleared grid has two rows, the headings and an empty row 1.
class MonitorGrid {
 public:
  MonitorGrid() { Clear(); }
  void Clear();
  // The row after the last filled one.
  void AddRow(const MonitorRow& row);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const MonitorRow& row(int n) const { return rows_.at(static_cast<std::size_t>(n)); }
  int lastRow() const { return lastRow_; }
  // Marks the last filled row (row 1 when none) as where a list retrieval
  // stopped.
  void AbortMarker();
  // Sorts rows 1 .. last by their "Date Time" text; true when rows moved.
  bool SortByTime();
  // At most limit rows (0: no bound): past it the oldest drop rows go at
  // once, counted until the grid is cleared.
  void SetRowLimit(int limit, int drop);
  std::size_t dropped() const { return dropped_; }
  int limit() const { return limit_; }
  // Raised whenever rows other than new ones at the end may have changed
  // (cleared, sorted, marked): a view adds the rows of AddRow and shows the
  // grid anew only when this moved.
  std::uint64_t revision() const { return revision_; }

  int selected = 1;
  bool enabled = true;  // false: greyed while refilled

 private:
  std::vector<MonitorRow> rows_;
  int lastRow_ = 0;
  std::uint64_t revision_ = 0;
  int limit_ = 0;
  int drop_ = 0;
  std::size_t dropped_ = 0;
};

enum MonitorGridIndex { kTodayAll = 0, kTodayOne = 1, kOtherAll = 2, kOtherOne = 3 };

inline constexpr const char* kListAborted = "List retrieval aborted";
// Today's grids keep the newest kTodayRowLimit rows (the day's monitor file
// keeps every match, and "Other Day All" lists the whole day once it is
// over); past it the oldest kTodayRowDrop go at once.
inline constexpr int kTodayRowLimit = 10000;
inline constexpr int kTodayRowDrop = 1000;
// Records a job takes in one idle pass.
inline constexpr int kMonitorBatch = 101;
// Records stepped forward in the day index to find a monitor record's report.
inline constexpr int kShowSearchSteps = 50;

// What the monitor asks of the main window's viewer.
class MonitorViewer {
 public:
  virtual ~MonitorViewer() = default;
  // Brings the viewer up for a report chosen here, without a step of its own.
  virtual void OpenViewer() = 0;
  // Shows the stored report of record; the viewer's position has been put on
  // it.
  virtual void DisplayReport(const TDayIndexRecord& record) = 0;
  virtual void Esc1Click() = 0;
};

// What the monitor asks of its own window.
class MonitorWindow {
 public:
  virtual ~MonitorWindow() = default;
  virtual void BringToFront() = 0;
  virtual void ApplyGeometry(int top, int left, int height, int width) = 0;
  // The row lists, status or menu changed.
  virtual void Changed() = 0;
};

class ReportMonitor : public ReportMonitorService {
 public:
  ReportMonitor(ProgramContext& ctx, AnalysisState& analysis);

  void SetViewer(MonitorViewer* viewer) { viewer_ = viewer; }
  // "Report Monitor " and the program's name.
  std::string Caption() const { return "Report Monitor " + ctx_.settings.preferences.QuorlenName; }
  void SetWindow(MonitorWindow* window) { window_ = window; }

  // The window's creation: the window gets its saved geometry (before it
  // shows), today's monitor day file is deleted and the first timer tick
  // rebuilds it.
  void FormCreate();
  // Reads "Quorlen.Mon" into the table.
  void ReadTriggerStrings();

  // --- ReportMonitorService ---
  void InitOverView(bool Rebuild) override;
  void PutReportInMonitor1(bool Flag, const ReportInHand& report, const std::string& Day,
                           const std::string& DayFolder, std::int32_t RecordNo) override;
  // A job reading a day index goes on from the same report, not from the
  // one a late report pushed into its place.
  void RecordsRenumbered(const std::string& Date,
                         const std::function<std::int32_t(std::int32_t)>& newNumber) override;

  // --- matching ---
  // The lines of a stored report as the monitor re-reads them: a block body
  // up to line MaxEndLine, line 0 with the viewer's suffix, ESC "[4w" as four
  // blanks; a deflated body whole. A damaged body gives the lines read so far
  // and a beep.
  std::vector<std::string> ReReadLines(const TDayIndexRecord& record);
  MonitorMatch GetReport(const TDayIndexRecord& record);
  // Examines one report (lines: live; none: re-read) and records a match in
  // DayFolder + Day + ".IDM"; true when it matched.
  bool PutReportInMonitor(const std::optional<std::span<const std::string>>& lines,
                          const TDayIndexRecord& record, const std::string& Day,
                          const std::string& DayFolder);

  // --- day lists ---
  void ExtractAllMonRecordsOfDay();
  void Extract1Click();
  void Refresh1Click();
  bool ReSortMonIndex();
  // One idle pass of the running jobs; true while work is left.
  bool IdleStep();
  bool JobsRunning() const { return todayJob_.has_value() || otherJob_.has_value(); }

  // --- the window ---
  // The registry's 100-ms tick; every third is the window's 300-ms timer.
  void Tick100ms();
  void Timer1Timer();
  void FormResize(int top, int left, int height, int width);
  void Stop1Click();
  void CommandListClosed(bool ok);
  void Esc1Click();
  // The main window's menu entry: shows or hides the window; true when it is
  // to be shown.
  bool ReportMonitor1Click();
  void ComboChange(int one);  // 0: ComboBox1 (Today One), 1: ComboBox2 (Other Day One)
  void PreviousExchange(int one);
  void NextExchange(int one);
  void SetComboText(int one, const std::string& text);
  // Shows the report of the selected row + Offset of grid Which; true when
  // a report was shown.
  bool ShowReport(int Offset, int Which);
  void DoubleClick(int Which);
  enum class Key { Enter, Space, Up, Down };
  // A key on grid Which, before the grid moves its selection.
  void KeyDown(int Which, Key key);
  // Selects a row by code (MonitorGridUpdating meanwhile).
  void SelectRow(int Which, int row);

  // --- state ---
  MonitorDefinitions definitions;
  DateTime DefinitionsChangedAt;
  bool MonitorStopped = false;
  bool MonitorGridUpdating = false;
  bool ShowBusy = false;
  bool MonitorHidden = false;
  bool RebuildRunning = false;
  bool ExtractRunning = false;
  // One abort request each: a rebuild asked to stop must not end an
  // extraction, nor the other way round.
  bool AbortRebuild = false;
  bool AbortExtract = false;
  std::int32_t OtherDayRecordCount = 0;
  // 2 until the saved geometry is applied, then -1: only then are the
  // window's moves and resizes saved.
  std::int16_t GeometryState = 2;
  std::array<MonitorGrid, 4> grids;
  std::array<std::string, 2> comboText;
  std::vector<std::string> comboItems;  // the same items in both boxes
  std::string otherDay;                 // DateTimePicker1, yyyymmdd
  std::string status;                   // panel 0 of the status bar
  // Panel 1: how many of today's oldest rows were dropped, and where they
  // are listed; empty while none was.
  std::string DroppedNote() const;
  bool refreshEnabled = true;
  bool extractEnabled = true;
  std::string stopCaption = "Stop";
  int visibleRows = 8;        // the grid's height / (default row height + 2)
  int batch = kMonitorBatch;  // records a job takes in one idle pass

 private:
  struct Job {
    enum Kind { Load, Rebuild, Extract } kind;
    std::string day;
    std::string dayFolder;
    std::int32_t next = 0;
  };
  void SetEnabled1(bool enable);
  void ClearTodayGrid();
  MonitorRow RowOf(const TDayIndexRecord& record, std::int32_t number, const MonitorMatch& m) const;
  void PutReportInMonitorScreen(const TDayIndexRecord& record, std::int32_t number,
                                const MonitorMatch& m);
  void PutReportInMonitorScreenOther(const TDayIndexRecord& record, std::int32_t number,
                                     const MonitorMatch& m);
  // One batch of a job; true when the job is done.
  bool RunToday(Job& job);
  bool RunOther(Job& job);
  void EndRebuild(bool complete);
  void EndExtraction(bool complete);
  void ShowRecordStatus(const TDayIndexRecord& r);
  void FillComboItems();
  void Changed();
  std::string Today() const;
  std::string IdmPath(const std::string& day) const;

  ProgramContext& ctx_;
  AnalysisState& analysis_;
  MonitorViewer* viewer_ = nullptr;
  MonitorWindow* window_ = nullptr;
  std::optional<Job> todayJob_;
  std::optional<Job> otherJob_;
  int ticks_ = 0;
};

}  // namespace quorlen
