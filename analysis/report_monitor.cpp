/*
 * Keeps the report monitor's lists. A stored report that matches a definition is appended to that
 * day's monitor file (day + ".IDM", beside the day index) and shown as a row in four grids: today
 * and another day, each listing every originator or only the one chosen. Live reports arrive one
 * at a time through PutReportInMonitor1. Idle passes run jobs in batches: loading today's monitor
 * file, rebuilding it from the day index, or extracting another day. A 300-ms timer built on the
 * 100-ms tick starts the first rebuild after FormCreate, and ShowReport follows a selected row
 * back through the monitor file and the day index to the viewer.
 */
#include "analysis/report_monitor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/chosen_report.h"
#include "core/report_body.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_names.h"
#include "viewer/report_display.h"

namespace quorlen {

namespace {

// This is row 0 of every grid. The columns are record number, date-time, originator, command, RRN
// and the two extracts, in the order RowOf fills them.
const MonitorRow kHeadings = {"", "Date Time", "Originator", "Command", "RRN", "", ""};

std::string DateTimeCell(const TDayIndexRecord& r) {
  const std::string& d = r.Date;
  const std::string& t = r.Time;
  // Date yyyymmdd and Time hhmmss become the fixed-width "yyyy:mm:dd-hh:mm:ss". Cells in this form
  // sort as strings in time order, and DayOfCell can read the day back from them.
  return Copy(d, 1, 4) + ":" + Copy(d, 5, 2) + ":" + Copy(d, 7, 2) + "-" + Copy(t, 1, 2) + ":" +
         Copy(t, 3, 2) + ":" + Copy(t, 5, 2);
}

// The day of a "Date Time" cell, yyyymmdd.
std::string DayOfCell(const std::string& cell) {
  // Takes characters 1–4, 6–7 and 9–10, skipping the colons that DateTimeCell put at positions 5
  // and 8.
  return Copy(cell, 1, 4) + Copy(cell, 6, 2) + Copy(cell, 9, 2);
}

// The file's last write time, local, in milliseconds of the serial scale.
std::optional<std::int64_t> WriteTimeMs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::tm tm{};
  const std::time_t secs = st.st_mtim.tv_sec;
  if (::localtime_r(&secs, &tm) == nullptr) return std::nullopt;
  const DateTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     0};
  // The file's local time goes on the same serial scale as SerialMs, so Refresh1Click can compare
  // it with DefinitionsChangedAt.
  return ToSerialSeconds(t) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::int64_t SerialMs(const DateTime& t) {
  return ToSerialSeconds(t) * 1000 + t.millisecond;
}

}  // namespace

// --- MonitorGrid ---

void MonitorGrid::Clear() {
  // Row 1 exists, empty, while lastRow_ is 0, so the grid always has two rows and the first AddRow
  // fills row 1 without growing.
  rows_.assign(2, MonitorRow{});
  rows_[0] = kHeadings;
  lastRow_ = 0;
  selected = 1;
  dropped_ = 0;
  ++revision_;
}

void MonitorGrid::AddRow(const MonitorRow& row) {
  ++lastRow_;
  if (lastRow_ > 1) rows_.resize(static_cast<std::size_t>(lastRow_) + 1);
  rows_[static_cast<std::size_t>(lastRow_)] = row;
  // Past the limit, the oldest rows after the headings are dropped, drop_ at a time, but the
  // newest row always stays. For example, with a limit of 10 and a drop of 3, the 11th row leaves
  // 8 rows, and the selection moves up 3 but not above row 1.
  if (limit_ <= 0 || lastRow_ <= limit_) return;
  const int n = std::min(drop_, lastRow_ - 1);
  rows_.erase(rows_.begin() + 1, rows_.begin() + 1 + n);
  lastRow_ -= n;
  selected = std::max(1, selected - n);
  dropped_ += static_cast<std::size_t>(n);
  ++revision_;
}

void MonitorGrid::SetRowLimit(int limit, int drop) {
  limit_ = std::max(limit, 0);
  // A limit of 0 means no limit. The drop is kept between 1 and the limit.
  drop_ = std::clamp(drop, 1, std::max(limit_, 1));
}

void MonitorGrid::AbortMarker() {
  // The marker takes over the last row, or row 1 on an empty grid, and its number cell gets one
  // less than its row.
  const int r = lastRow_ > 0 ? lastRow_ : 1;
  ++revision_;
  if (r > 1) rows_.resize(static_cast<std::size_t>(r) + 1);
  MonitorRow& row = rows_[static_cast<std::size_t>(r)];
  row[0] = LongToStrPad(r - 1, 8, true);
  row[1].clear();
  row[2].clear();
  row[4].clear();
  row[3] = kListAborted;
}

bool MonitorGrid::SortByTime() {
  // With fewer than two rows nothing can move. The false result also tells EndRebuild that the
  // one-originator list needs no refill.
  if (lastRow_ < 2) return false;
  auto first = rows_.begin() + 1;
  auto last = rows_.begin() + 1 + lastRow_;
  auto byTime = [](const MonitorRow& a, const MonitorRow& b) { return a[1] < b[1]; };
  if (std::is_sorted(first, last, byTime)) return false;
  // Neighbours swapped while the first is greater: equal times keep their order.
  std::stable_sort(first, last, byTime);
  ++revision_;
  return true;
}

// --- ReportMonitor ---

ReportMonitor::ReportMonitor(ProgramContext& ctx, AnalysisState& analysis)
    : ctx_(ctx), analysis_(analysis) {
  // Only the two today grids are limited, since they keep growing through the day.
  for (const int today : {kTodayAll, kTodayOne}) {
    grids[static_cast<std::size_t>(today)].SetRowLimit(kTodayRowLimit, kTodayRowDrop);
  }
}

std::string ReportMonitor::DroppedNote() const {
  const MonitorGrid& all = grids[kTodayAll];
  const std::size_t dropped = all.dropped();
  // Empty while no row was dropped.
  if (dropped == 0) return {};
  return "Today's list keeps the newest " + std::to_string(all.limit()) +
         " rows: " + std::to_string(dropped) +
         " older dropped (the day's monitor file keeps them; \"Other Day All\" lists the whole "
         "day from tomorrow)";
}

std::string ReportMonitor::Today() const {
  return TodayStr(ctx_.clock);
}

std::string ReportMonitor::IdmPath(const std::string& day) const {
  const std::string folder = DayFolder(ctx_.state.WorkDir, day);
  // Empty when the day has no folder, and callers then skip the file.
  return folder.empty() ? std::string() : folder + day + ".IDM";
}

void ReportMonitor::Changed() {
  if (window_ != nullptr) window_->Changed();
}

void ReportMonitor::FormCreate() {
  MonitorHidden = ShowBusy = MonitorStopped = MonitorGridUpdating = false;
  RebuildRunning = false;
  ctx_.viewer.MonitorDay = Today();
  grids[kTodayAll].Clear();
  DefinitionsChangedAt = ctx_.clock.Now();
  // Today's monitor file is deleted, and the rebuild that the countdown starts writes it again
  // under the current definitions.
  if (const std::string idm = IdmPath(Today()); !idm.empty()) std::remove(idm.c_str());
  otherDay = Today();
  // The window takes its saved place now, before it first shows: given at
  // the first tick, a monitor shown before it opened elsewhere and jumped.
  GeometryState = -1;
  if (window_ != nullptr) {
    const TerminalSettings& t = ctx_.settings.terminal;
    window_->ApplyGeometry(t.RepMonTop, t.RepMonLeft, t.RepMonHeight, t.RepMonWidth);
  }
  // The next 300-ms timer counts this down to 0 and starts the day's rebuild in Timer1Timer.
  analysis_.MonitorStartCountdown = 1;
  Changed();
}

void ReportMonitor::ReadTriggerStrings() {
  quorlen::ReadTriggerStrings(ctx_.state.WorkDir, definitions, ctx_.state.errorLog);
}

void ReportMonitor::SetEnabled1(bool enable) {
  grids[kTodayAll].enabled = enable;
  refreshEnabled = enable;
  Changed();
}

void ReportMonitor::ClearTodayGrid() {
  grids[kTodayAll].Clear();
  // The grid stays disabled until a load or rebuild enables it again.
  grids[kTodayAll].enabled = false;
}

// --- matching and recording ---

std::vector<std::string> ReportMonitor::ReReadLines(const TDayIndexRecord& record) {
  const bool deflated = BodyFormOf(record.Flags) == BodyForm::kDeflated;
  // MaxEndLine is the last line any enabled command window reaches, so reading is cut just past
  // it.
  const std::size_t limit = static_cast<std::size_t>(definitions.MaxEndLine) + 2;
  ReportBody body = ReadStoredReport(ctx_.state.WorkDir, record, ctx_.tables.ExchangeNames, limit);
  if (DamagedRecord(body.error)) {
    ctx_.state.noReports.Note(
        ctx_.state.errorLog, "Report monitor",
        DayDataFilePath(ctx_.state.WorkDir, record, ctx_.tables.ExchangeNames), record,
        body.message);
    body.lines.clear();  // no report of its own: nothing to match
  }
  const bool nortel = ctx_.settings.preferences.Nortel;
  if (!deflated) {
    // A missing report beeps only while that preference is off. A truncated or broken piece always
    // beeps.
    const bool beep = (body.error == BodyError::kNoReportAt && !nortel) ||
                      body.error == BodyError::kTruncated || body.error == BodyError::kBadPiece;
    if (beep && ctx_.registry.mainWindow != nullptr) ctx_.registry.mainWindow->MessageBeep(0);
    for (std::string& line : body.lines) {
      // The four-character escape becomes four blanks, so text positions, and with them TextStart3
      // and TextStart4, stay as in the stored line.
      if (line.starts_with("\x1b[4w")) line.replace(0, 4, "    ");
    }
    if (!body.lines.empty())
      body.lines[0] += HeaderSuffix(ctx_.settings, ctx_.state, ctx_.tables, record, 0);
  } else if (!body.ok()) {
    body.lines.clear();  // a damaged stream holds nothing worth matching
  }
  return std::move(body.lines);
}

MonitorMatch ReportMonitor::GetReport(const TDayIndexRecord& record) {
  // While the program closes, no report is read, and the empty result counts as no match.
  if (ctx_.state.Closing) return {};
  const std::vector<std::string> lines = ReReadLines(record);
  return MatchReport(lines, definitions);
}

bool ReportMonitor::PutReportInMonitor(const std::optional<std::span<const std::string>>& lines,
                                       const TDayIndexRecord& record, const std::string& Day,
                                       const std::string& DayFolderText) {
  // A live report's lines are matched as given. A record taken from a job is read back from the
  // store.
  const MonitorMatch m = lines ? MatchReport(*lines, definitions) : GetReport(record);
  // Any match returns true, even when the record cannot be written below.
  if (!m.MonitorMatchFound) return false;
  // The monitor day file sits beside the day index: the day must be a store
  // date and the folder its own.
  if (!IsStoreDate(Day) || DayFolderText != DayFolder(ctx_.state.WorkDir, Day)) return true;
  DayIndexFile idm;
  std::int32_t number = 0;
  // The appended record's position in the monitor file becomes the row's number cell, which
  // ShowReport uses to read the record back.
  if (idm.Open(DayFolderText + Day + ".IDM", DayIndexFile::Mode::kCreate) != 0 ||
      idm.Append(record, number) != 0) {
    return true;  // the record is lost, as any write error of this file
  }
  idm.Close();
  // The file takes the record either way. The screen gets a row only for the day shown and while
  // the monitor runs.
  if (!MonitorStopped && record.Date == ctx_.viewer.MonitorDay) {
    PutReportInMonitorScreen(record, number, m);
  }
  return true;
}

void ReportMonitor::PutReportInMonitor1(bool /*Flag*/, const ReportInHand& report,
                                        const std::string& Day, const std::string& DayFolderText,
                                        std::int32_t /*RecordNo*/) {
  TDayIndexRecord copy = report.record;
  // The field is cleared on a copy, leaving the caller's record untouched, just as the jobs clear
  // it on records they read.
  copy.Reserved30 = 0;
  PutReportInMonitor(ReportLinesOf(report.lines), copy, Day, DayFolderText);
}

void ReportMonitor::RecordsRenumbered(const std::string& Date,
                                      const std::function<std::int32_t(std::int32_t)>& newNumber) {
  // The load job reads the monitor day file, which no late report reorders.
  for (std::optional<Job>* job : {&todayJob_, &otherJob_}) {
    // Rebuild and extract jobs walk the day index by position, so their next position is mapped to
    // its new number.
    if (*job && (*job)->kind != Job::Load && (*job)->day == Date) {
      (*job)->next = newNumber((*job)->next);
    }
  }
}

MonitorRow ReportMonitor::RowOf(const TDayIndexRecord& r, std::int32_t number,
                                const MonitorMatch& m) const {
  const auto& names = ctx_.tables.ExchangeNames;
  std::string originator;
  // Exchange 0, or an exchange past the name table, leaves the originator empty.
  if (r.Exchange != 0 && r.Exchange < names.size()) originator = names[r.Exchange];
  // ShowReport turns this padded number back into a monitor-file position with StrToLong.
  return {LongToStrPad(number, 8, true), DateTimeCell(r),   originator,       m.MonitorCommand,
          LongToStrPad(r.Rrn, 5, true),  m.MonitorExtract3, m.MonitorExtract4};
}

void ReportMonitor::PutReportInMonitorScreen(const TDayIndexRecord& record, std::int32_t number,
                                             const MonitorMatch& m) {
  const MonitorRow row = RowOf(record, number, m);
  MonitorGrid& all = grids[kTodayAll];
  all.AddRow(row);
  // The one-originator grid takes the row only when its chosen name equals the originator cell.
  if (!comboText[0].empty() && comboText[0] == row[2]) grids[kTodayOne].AddRow(row);
  // Follow the newest row while the selection is within a page of it.
  if (record.Date == Today() && all.lastRow() - all.selected < visibleRows) {
    // For example, with 20 visible rows, a selection at 90 and a new last row 105, the gap of 15
    // is under a page, so row 105 is selected. A selection further back stays where it is.
    SelectRow(kTodayAll, all.lastRow());
  }
  Changed();
}

void ReportMonitor::PutReportInMonitorScreenOther(const TDayIndexRecord& record,
                                                  std::int32_t number, const MonitorMatch& m) {
  const MonitorRow row = RowOf(record, number, m);
  grids[kOtherAll].AddRow(row);
  if (!comboText[1].empty() && comboText[1] == row[2]) grids[kOtherOne].AddRow(row);
  Changed();
}

void ReportMonitor::SelectRow(int Which, int row) {
  // ShowReport returns at once while this flag is set, so a selection made here opens no report.
  MonitorGridUpdating = true;
  MonitorGrid& g = grids[static_cast<std::size_t>(Which)];
  g.selected = std::clamp(row, 1, g.rowCount() - 1);
  MonitorGridUpdating = false;
}

void ReportMonitor::ShowRecordStatus(const TDayIndexRecord& r) {
  status = " " + r.Date + " " + r.Time;
}

// --- day lists ---

void ReportMonitor::InitOverView(bool Rebuild) {
  // A stopped monitor keeps its lists unchanged.
  if (MonitorStopped) return;
  ReadTriggerStrings();
  ClearTodayGrid();
  // A running rebuild ends without sorting, and its job is dropped on the next line.
  if (todayJob_ && todayJob_->kind == Job::Rebuild) EndRebuild(false);
  todayJob_.reset();
  const std::string today = Today();
  const std::string idm = IdmPath(today);
  // An existing monitor file is reloaded record by record. Without one, a rebuild runs only when
  // Rebuild asks for it.
  if (!idm.empty() && FileExists(idm)) {
    todayJob_ = Job{Job::Load, today, DayFolder(ctx_.state.WorkDir, today), 0};
  } else if (Rebuild) {
    ExtractAllMonRecordsOfDay();
  } else {
    grids[kTodayAll].enabled = true;
  }
  Changed();
}

void ReportMonitor::ExtractAllMonRecordsOfDay() {
  // A second call while a rebuild runs asks it to stop, and RunToday acts on the flag at its next
  // record.
  if (RebuildRunning) {
    AbortRebuild = true;
    return;
  }
  RebuildRunning = true;
  SetEnabled1(false);
  extractEnabled = false;
  if (window_ != nullptr) window_->BringToFront();
  AbortRebuild = false;
  ReadTriggerStrings();
  ClearTodayGrid();
  const std::string day = ctx_.viewer.MonitorDay;
  const std::string folder = DayFolder(ctx_.state.WorkDir, day);
  // The day's monitor file is deleted so the rebuild appends every match again.
  if (!folder.empty()) std::remove((folder + day + ".IDM").c_str());
  // A day without a folder or day index ends at once as complete.
  if (folder.empty() || !FileExists(folder + DayIndexFileName(day))) {
    EndRebuild(true);
    return;
  }
  todayJob_ = Job{Job::Rebuild, day, folder, 0};
  Changed();
}

void ReportMonitor::EndRebuild(bool complete) {
  if (complete) {
    // A resort that moved rows refills the chosen originator's list so it follows the new order.
    if (ReSortMonIndex() && !comboText[0].empty()) ComboChange(0);
    status.clear();
  }
  RebuildRunning = false;
  grids[kTodayAll].enabled = true;
  // The grid is enabled again, but the controls only while the monitor runs.
  if (!MonitorStopped) SetEnabled1(true);
  extractEnabled = true;
  Changed();
}

void ReportMonitor::Extract1Click() {
  // As with the rebuild, a second click asks the running extraction to stop.
  if (ExtractRunning) {
    AbortExtract = true;
    return;
  }
  const std::string day = otherDay;
  const std::string folder = DayFolder(ctx_.state.WorkDir, day);
  // Today is never extracted here, and a day without a folder runs nothing.
  if (day == Today() || folder.empty()) {
    EndExtraction(false);
    return;
  }
  AbortExtract = false;
  ReadTriggerStrings();
  ExtractRunning = true;
  OtherDayRecordCount = 0;
  grids[kOtherAll].Clear();
  grids[kOtherOne].Clear();
  const std::string idm = folder + day + ".IDM";
  std::remove(idm.c_str());
  DayIndexFile create;
  // Only a day that has a folder gets an (empty) monitor day file.
  if (create.Open(idm, DayIndexFile::Mode::kCreate) == 0) create.Close();
  // RunOther writes each match at position OtherDayRecordCount in this file, so file position and
  // row number agree for ShowReport.
  otherJob_ = Job{Job::Extract, day, folder, 0};
  Changed();
}

void ReportMonitor::EndExtraction(bool complete) {
  if (complete) status.clear();
  ExtractRunning = false;
  SetEnabled1(true);
}

void ReportMonitor::Refresh1Click() {
  SetEnabled1(false);
  // MonitorBusy makes DoubleClick ignore rows while the lists are reset.
  analysis_.MonitorBusy = true;
  ctx_.viewer.MonitorDay = Today();
  const std::string idm = IdmPath(Today());
  if (!idm.empty()) {
    const std::optional<std::int64_t> written = WriteTimeMs(idm);
    // A file written before the definitions last changed, or one whose time cannot be read, is
    // deleted so InitOverView rebuilds it. A newer file is only reloaded.
    if (!written || *written < SerialMs(DefinitionsChangedAt)) std::remove(idm.c_str());
  }
  InitOverView(true);
  analysis_.MonitorBusy = false;
  if (!MonitorStopped) SetEnabled1(true);
}

bool ReportMonitor::ReSortMonIndex() {
  bool moved = false;
  Guarded(ctx_.state, "ReSortMonIndex", [&] { moved = grids[kTodayAll].SortByTime(); });
  return moved;
}

bool ReportMonitor::IdleStep() {
  // On closing, jobs are dropped without being ended, and only their running flags are cleared.
  if (ctx_.state.Closing) {
    if (todayJob_ && todayJob_->kind == Job::Rebuild) RebuildRunning = false;
    if (otherJob_) ExtractRunning = false;
    todayJob_.reset();
    otherJob_.reset();
    return false;
  }
  if (!JobsRunning()) return false;
  if (todayJob_ && RunToday(*todayJob_)) todayJob_.reset();
  if (otherJob_ && RunOther(*otherJob_)) otherJob_.reset();
  Changed();
  // True while a job remains.
  return JobsRunning();
}

bool ReportMonitor::RunToday(Job& job) {
  if (job.kind == Job::Load) {
    DayIndexFile idm;
    // The file is opened again on each pass at job.next, so one idle pass handles at most batch
    // records.
    if (idm.Open(job.dayFolder + job.day + ".IDM", DayIndexFile::Mode::kRead) != 0) {
      grids[kTodayAll].enabled = true;
      return true;
    }
    for (int n = 0; n < batch; ++n, ++job.next) {
      if (MonitorStopped || job.next >= idm.RecordCount()) {
        grids[kTodayAll].enabled = true;
        return true;
      }
      TDayIndexRecord r;
      // A record that cannot be read is skipped, and the loop still advances job.next.
      if (idm.Read(job.next, r) != 0) continue;
      // Each record is matched again to fill its command and extract cells, and its file position
      // becomes the row number.
      PutReportInMonitorScreen(r, job.next, GetReport(r));
      SelectRow(kTodayAll, grids[kTodayAll].lastRow());
    }
    return false;
  }
  // The rebuild.
  DayIndexFile index;
  // A day index that cannot be opened ends the rebuild as complete.
  if (index.Open(job.dayFolder + DayIndexFileName(job.day), DayIndexFile::Mode::kRead) != 0) {
    EndRebuild(true);
    return true;
  }
  for (int n = 0; n < batch; ++n) {
    if (AbortRebuild) {
      AbortRebuild = false;
      grids[kTodayAll].AbortMarker();
      EndRebuild(false);
      return true;
    }
    // Records appended meanwhile are taken too: the count is read each time.
    if (job.next >= index.RecordCount()) {
      EndRebuild(true);
      return true;
    }
    TDayIndexRecord r;
    const int err = index.Read(job.next++, r);
    if (err != 0) continue;
    // The field is cleared before matching and recording, as PutReportInMonitor1 does for live
    // reports.
    r.Reserved30 = 0;
    ShowRecordStatus(r);
    PutReportInMonitor(std::nullopt, r, job.day, job.dayFolder);
    SelectRow(kTodayAll, grids[kTodayAll].lastRow());
  }
  return false;
}

bool ReportMonitor::RunOther(Job& job) {
  DayIndexFile index;
  const bool haveIndex =
      index.Open(job.dayFolder + DayIndexFileName(job.day), DayIndexFile::Mode::kRead) == 0;
  DayIndexFile idm;
  // The file is opened in create mode on each pass. If that fails, matches are still shown but not
  // written.
  const bool haveIdm = idm.Open(job.dayFolder + job.day + ".IDM", DayIndexFile::Mode::kCreate) == 0;
  for (int n = 0; n < batch; ++n) {
    if (AbortExtract) {
      AbortExtract = false;
      grids[kOtherAll].AbortMarker();
      EndExtraction(false);
      return true;
    }
    // Without a day index, the extraction ends at once as complete.
    if (!haveIndex || job.next >= index.RecordCount()) {
      EndExtraction(true);
      return true;
    }
    TDayIndexRecord r;
    if (index.Read(job.next++, r) != 0) continue;
    r.Reserved30 = 0;
    ShowRecordStatus(r);
    const MonitorMatch m = GetReport(r);
    if (m.MonitorMatchFound) {
      // Matches are numbered from 0 in order, and that number is both the file position and the
      // row number.
      if (haveIdm) idm.Write(OtherDayRecordCount, r);
      PutReportInMonitorScreenOther(r, OtherDayRecordCount, m);
      ++OtherDayRecordCount;
    }
    SelectRow(kOtherAll, grids[kOtherAll].lastRow());
  }
  return false;
}

// --- the window ---

void ReportMonitor::FillComboItems() {
  comboItems.clear();
  const auto& names = ctx_.tables.ExchangeNames;
  // Names 1 to 64 are offered. Index 0 is never an originator, as in RowOf.
  for (std::size_t i = 1; i <= 64 && i < names.size(); ++i) {
    // Blanks and controls off the end (and the cut at 255), spaces off the front.
    std::string name(TrimView(TrimRightStr(names[i]), TrimRule::Spaces));
    if (!name.empty()) comboItems.push_back(std::move(name));
  }
}

void ReportMonitor::Tick100ms() {
  // Only every third 100-ms tick gets through, so Timer1Timer runs every 300 ms.
  if (++ticks_ < 3) return;
  ticks_ = 0;
  Timer1Timer();
}

void ReportMonitor::Timer1Timer() {
  std::uint16_t& countdown = analysis_.MonitorStartCountdown;
  // A countdown of 1, set by FormCreate or CommandListClosed, starts the rebuild on the next
  // timer. At 0 nothing starts.
  if (!MonitorStopped && countdown >= 1) {
    if (--countdown == 0) {
      FillComboItems();
      ctx_.viewer.MonitorDay = Today();
      ExtractAllMonRecordsOfDay();
      SetEnabled1(true);
    }
  }
}

void ReportMonitor::FormResize(int top, int left, int height, int width) {
  // A move or resize is stored in the settings and written only while GeometryState is -1.
  if (GeometryState != -1) return;
  TerminalSettings& t = ctx_.settings.terminal;
  t.RepMonTop = static_cast<std::int16_t>(top);
  t.RepMonLeft = static_cast<std::int16_t>(left);
  t.RepMonHeight = static_cast<std::int16_t>(height);
  t.RepMonWidth = static_cast<std::int16_t>(width);
  WriteTerminalSettings(ctx_.settings, ctx_.state);
}

void ReportMonitor::Stop1Click() {
  MonitorStopped = !MonitorStopped;
  SetEnabled1(!MonitorStopped);
  stopCaption = MonitorStopped ? "Start" : "Stop";
  Changed();
}

void ReportMonitor::CommandListClosed(bool ok) {
  if (!ok) return;
  ReadTriggerStrings();
  // The next timer rebuilds today's list with the new definitions.
  analysis_.MonitorStartCountdown = 1;
}

void ReportMonitor::Esc1Click() {
  if (viewer_ != nullptr) viewer_->Esc1Click();
}

bool ReportMonitor::ReportMonitor1Click() {
  // Showing the window again jumps to the newest row. The result tells whether the window is to be
  // shown.
  if (MonitorHidden) {
    SelectRow(kTodayAll, grids[kTodayAll].lastRow());
    MonitorHidden = false;
    return true;
  }
  MonitorHidden = true;
  return false;
}

void ReportMonitor::ComboChange(int one) {
  if (MonitorStopped) return;
  // A value of 0 means today's grids, and any other value the other day's.
  MonitorGrid& source = grids[one == 0 ? kTodayAll : kOtherAll];
  MonitorGrid& target = grids[one == 0 ? kTodayOne : kOtherOne];
  target.Clear();
  for (int r = 1; r < source.rowCount(); ++r) {
    if (source.row(r)[2] == comboText[static_cast<std::size_t>(one)]) target.AddRow(source.row(r));
  }
  SelectRow(one == 0 ? kTodayOne : kOtherOne, target.lastRow());
  Changed();
}

void ReportMonitor::SetComboText(int one, const std::string& text) {
  comboText[static_cast<std::size_t>(one)] = text;
  ComboChange(one);
}

void ReportMonitor::PreviousExchange(int one) {
  std::string& text = comboText[static_cast<std::size_t>(one)];
  const std::string before = text;
  // An empty choice starts from the first name, and stepping back from the first name changes
  // nothing. For example, with names A, B and C, C goes to B and A stays A.
  if (text.empty() && !comboItems.empty()) text = comboItems.front();
  if (comboItems.size() > 1) {
    for (std::size_t i = comboItems.size() - 1; i >= 1; --i) {
      if (comboItems[i] == text) {
        text = comboItems[i - 1];
        break;
      }
    }
  }
  if (text != before) ComboChange(one);
}

void ReportMonitor::NextExchange(int one) {
  std::string& text = comboText[static_cast<std::size_t>(one)];
  const std::string before = text;
  // An empty choice starts from the first name, and the last name stays put. For example, with A,
  // B and C, A goes to B and C stays C.
  if (text.empty() && !comboItems.empty()) text = comboItems.front();
  if (comboItems.size() > 1) {
    for (std::size_t i = 0; i + 1 < comboItems.size(); ++i) {
      if (comboItems[i] == text) {
        text = comboItems[i + 1];
        break;
      }
    }
  }
  if (text != before) ComboChange(one);
}

bool ReportMonitor::ShowReport(int Offset, int Which) {
  if (MonitorStopped || ShowBusy || MonitorGridUpdating) return false;
  ShowBusy = true;
  // The guard clears ShowBusy on every return, including each early failure.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{ShowBusy};
  // Masking with 3 keeps the index within the four grids.
  const MonitorGrid& g = grids[static_cast<std::size_t>(Which & 3)];
  const int row = g.selected + Offset;
  // Row 0 holds the headings, rows past the last none.
  if (row < 1 || row >= g.rowCount()) return false;
  // The row's date cell and number cell locate its record in that day's monitor file.
  const std::string day = DayOfCell(g.row(row)[1]);
  const std::string folder = DayFolder(ctx_.state.WorkDir, day);
  if (folder.empty()) return false;
  DayIndexFile idm;
  if (idm.Open(folder + day + ".IDM", DayIndexFile::Mode::kRead) != 0) return false;
  const std::int32_t number = StrToLong(g.row(row)[0]);
  TDayIndexRecord record;
  if (number < 0 || number >= idm.RecordCount() || idm.Read(number, record) != 0) return false;
  idm.Close();

  // Its position in the day index: the index is in time order, so a binary
  // search on Time, then a few steps to the record of the same body.
  DayIndexFile index;
  std::int32_t pos = 0;
  if (index.Open(folder + DayIndexFileName(day), DayIndexFile::Mode::kRead) == 0) {
    std::int32_t lo = 0;
    std::int32_t hi = index.RecordCount() - 1;
    TDayIndexRecord r;
    bool found = false;
    while (lo <= hi) {
      pos = lo + (hi - lo) / 2;
      if (index.Read(pos, r) != 0) break;
      if (r.Time == record.Time) {
        found = true;
        break;
      }
      if (r.Time < record.Time) {
        lo = pos + 1;
      } else {
        hi = pos - 1;
      }
    }
    // Without an exact Time match, pos stays on the last probe and the viewer is placed there. For
    // example, with equal Times at positions 40–42, the walk back reaches 40, and the steps
    // forward stop at the first record whose data position, group and exchange agree, or after
    // kShowSearchSteps steps.
    if (found) {
      while (pos > 0 && index.Read(pos - 1, r) == 0 && r.Time == record.Time) --pos;
      const std::int32_t last = index.RecordCount() - 1;
      for (int step = 0; step <= kShowSearchSteps && pos <= last; ++step) {
        // The exchange too: in multi-link mode each exchange's data files
        // count their own positions.
        if (index.Read(pos, r) == 0 && r.DataPos == record.DataPos && r.Group == record.Group &&
            r.Exchange == record.Exchange) {
          break;
        }
        if (pos == last || step == kShowSearchSteps) break;
        ++pos;
      }
    }
  }
  index.Close();
  // The viewer stands on the report as the pop-up's lines put it there, so
  // that Print and Print Job act on it. A report the day index no longer
  // holds where it was looked for is still shown from the monitor's record
  // (what acts on the viewer's place then says that it is another report).
  if (viewer_ != nullptr) viewer_->OpenViewer();
  const std::optional<TDayIndexRecord> placed =
      PlaceViewerOnRecord(ctx_.state.WorkDir, ctx_.viewer, day, pos);
  // The viewer's record counts as the same only when data position, group, exchange and time all
  // agree.
  const bool same = placed && placed->DataPos == record.DataPos && placed->Group == record.Group &&
                    placed->Exchange == record.Exchange && placed->Time == record.Time;
  // Otherwise the viewer takes the monitor's record at the position found.
  if (!same) {
    ctx_.viewer.ViewRecordNo = pos;
    ctx_.viewer.ViewRecord = record;
  }
  if (viewer_ != nullptr) viewer_->DisplayReport(same ? *placed : record);
  return true;
}

void ReportMonitor::DoubleClick(int Which) {
  // Clicks are ignored while Refresh1Click resets the lists.
  if (analysis_.MonitorBusy) return;
  ShowReport(0, Which);
  if (window_ != nullptr) window_->BringToFront();
}

void ReportMonitor::KeyDown(int Which, Key key) {
  switch (key) {
    case Key::Enter:
    case Key::Space:
      ShowReport(0, Which);
      break;
    case Key::Up:
      // Up and Down show the row above or below the selection without moving the selection.
      ShowReport(-1, Which);
      break;
    case Key::Down:
      ShowReport(1, Which);
      break;
  }
}

}  // namespace quorlen
