#include "viewer/viewer_controller.h"

#include <algorithm>
#include <chrono>

#include "core/day_navigation.h"
#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_names.h"
#include "viewer/report_addons.h"

namespace quorlen {
namespace {

// The viewer's own line marker is no search text.
std::string SearchText(const std::string& box) {
  std::string s = UpCaseStr(box);
  return s == "->" ? std::string() : s;
}

void KeepInHistory(std::vector<std::string>& history, const std::string& text) {
  if (text.empty()) return;
  const auto at = std::lower_bound(history.begin(), history.end(), text);
  if (at == history.end() || *at != text) history.insert(at, text);
}

// A note for the empty report box: after a blank line, indented, in lines
// of the box's narrowest width (it does not wrap).
std::vector<std::string> WrappedForView(const std::string& text) {
  constexpr std::size_t kWidth = 64;
  std::vector<std::string> lines{""};
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      lines.push_back("  " + line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back("  " + line);
  return lines;
}

}  // namespace

std::string NothingPassesText(bool start, bool backward, bool selection, int hiddenAsGroup00,
                              bool rrnTableEmpty) {
  if (!selection) return {};
  std::string text = start      ? "No report passes the filter or exchange chosen"
                     : backward ? "No earlier report passes the filter or exchange chosen"
                                : "No later report passes the filter or exchange chosen";
  if (hiddenAsGroup00 > 0) {
    text += rrnTableEmpty ? ": the RRN table is empty, so all reports are in group 00,"
                          : ": reports of group 00 (RRN not in the RRN table) are";
    text += " shown only with Preferences, \"Show reports with group 00\"";
  }
  return text;
}

ViewerController::ViewerController(ProgramContext& ctx, ViewerWindow& window)
    : ctx_(ctx), v_(ctx.viewer), window_(window) {
  screen_.searchAndOr = v_.SearchAndOr;
}

void ViewerController::Changed() {
  window_.ScreenChanged();
}

bool ViewerController::SelectionDialogOpen() const {
  return v_.FilterDialogOpen || v_.ExchangeDialogOpen || v_.TimeDateDialogOpen;
}

void ViewerController::ShowSearchForm() {
  screen_.searchFormVisible = true;
  screen_.searchBox1 = v_.SearchString1;
  screen_.searchBox2 = v_.SearchString2;
  screen_.searchAndOr = v_.SearchAndOr;
  ++screen_.searchBoxesRevision;
}

void ViewerController::HideSearchForm() {
  screen_.searchFormVisible = false;
}

void ViewerController::SetStatusLine2(const std::string& text) {
  screen_.statusLine2 = text;
  ++screen_.statusLine2Revision;
}

// --- the display ---

bool ViewerController::DisplayReport(const TDayIndexRecord& record) {
  bool stillSearching = v_.SearchActive;
  if (ctx_.state.Closing) return stillSearching;
  const bool ok = Guarded(ctx_.state, "DisplayReport", [&] {
    screen_.expandN7Visible = record.Rrn == 121;
    screen_.n7Expanded = false;
    v_.SavedViewRecordNo = v_.ViewRecordNo;
    v_.SavedViewDayDir = v_.CurrentDayDir;
    ctx_.state.CurrentViewStorageDir =
        StorageDir(ctx_.state.WorkDir, record, ctx_.tables.ExchangeNames);
    const SearchCriteria criteria{v_.SearchString1, v_.SearchString2, v_.SearchAndOr};
    const ReportDisplay d =
        BuildReportDisplay(ctx_, record, v_.ViewRecordNo, v_.SearchActive ? &criteria : nullptr,
                           v_.Compress1567Done, step_ ? &reader_ : nullptr);
    if (!d.errorLine.empty()) window_.WriteLine(d.errorLine + "\r\n");
    if (!d.dataFileMissing) {
      stillSearching = d.stillSearching;
      if (stillSearching) {
        screen_.searchText1 = d.searchProgress;
      } else {
        if (v_.SearchActive) {
          screen_.searchText1 = RecordDateTimeText(record);
          screen_.searchState = kSearchFound;
        }
        screen_.busyCursor = false;
        screen_.lines = d.lines;
        ++screen_.linesRevision;
        nothingPasses_.clear();
        selectionHid00_ = false;
        shown_ = ShownReport{true,       record,          v_.ViewRecordNo, v_.ViewLastRecordNo,
                             v_.ViewDay, v_.CurrentDayDir};
        if (auto c = ViewColoursFor(ctx_.settings.preferences, record.Stars)) screen_.colours = *c;
      }
      // The message line says what could not be read, and nothing otherwise.
      SetStatusLine2(d.errorLine);
    }
    if (v_.SearchActive && !SelectionDialogOpen()) screen_.searchFormVisible = true;
  });
  Changed();
  return ok && stillSearching;
}

void ViewerController::SetViewColours(int Stars) {
  if (auto c = ViewColoursFor(ctx_.settings.preferences, Stars)) {
    screen_.colours = *c;
    Changed();
  }
}

void ViewerController::Compress1567() {
  if (quorlen::Compress1567(screen_.lines, v_.ViewRecord.Rrn, v_.Compress1567Done)) {
    ++screen_.linesRevision;
    Changed();
  }
}

std::uint16_t ViewerController::DisplayedRrn() const {
  return v_.ViewRecord.Rrn;
}

// --- stepping ---

void ViewerController::RefreshIndexSize() {
  indexSize_ = index_.IsOpen() ? std::max<std::int32_t>(index_.RecordCount(), 0) : 0;
  ahead_.clear();
}

void ViewerController::OpenViewIndex() {
  index_.Close();
  if (!v_.CurrentDayDir.empty()) {
    index_.Open(v_.CurrentDayDir + DayIndexFileName(v_.ViewDay), DayIndexFile::Mode::kRead);
  }
  RefreshIndexSize();
}

bool ViewerController::ReadRecord(std::int32_t n, TDayIndexRecord& record) {
  if (n < 0 || n >= indexSize_) return false;
  const auto have = static_cast<std::int32_t>(ahead_.size());
  if (n < aheadFirst_ || n >= aheadFirst_ + have) {
    // A step that shows the next report reads a few records; one that skips
    // many reads further ahead each time.
    aheadReads_ = std::min(aheadReads_ + 1, 7);
    const std::int32_t ahead = std::int32_t{4} << (2 * aheadReads_ - 2);  // 4, 16 .. 16384
    aheadFirst_ = step_ && step_->request.backward ? std::max(n - ahead + 1, 0) : n;
    if (index_.ReadRange(aheadFirst_, ahead, ahead_) != 0) ahead_.clear();
    if (n >= aheadFirst_ + static_cast<std::int32_t>(ahead_.size())) return false;
  }
  record = ahead_[static_cast<std::size_t>(n - aheadFirst_)];
  return true;
}

void ViewerController::GetReportFromFile(bool Backward, bool Start) {
  if (ctx_.state.Closing || v_.GetReportBusy) return;
  StartStep(StepRequest{Backward, Start, false, false});
}

void ViewerController::QueueStep(const StepRequest& request) {
  if (v_.GetReportBusy) {
    queue_.push_back(request);
    return;
  }
  StartStep(request);
}

void ViewerController::StartStep(const StepRequest& request) {
  if (ctx_.settings.preferences.Nortel) ctx_.settings.preferences.ShowWith00 = true;
  if (ctx_.state.Closing) return;
  v_.GetReportBusy = true;
  aheadReads_ = 0;
  step_.emplace();
  Step& st = *step_;
  st.request = request;
  st.startCall = request.start;
  const bool ok = Guarded(ctx_.state, "GetReportFromFile", [&] {
    window_.PausePort(true);
    v_.StopStepping = false;
    st.searching = v_.SearchActive;
    if (v_.SearchActive && !SelectionDialogOpen()) {
      screen_.busyCursor = true;
      screen_.searchState = kSearching;
      ShowSearchForm();
    }
    v_.SearchBackward = request.backward;
    st.cont = v_.SearchActive;
    st.searchUntilMs = ctx_.clock.TickMs() + kSearchSliceMs;
    st.searchReportsLeft = searchReportsPerStep_;
    st.today = TodayStr(ctx_.clock);
    if (request.start) {
      v_.ViewDay = st.today;
      v_.CurrentDayDir = DayFolder(ctx_.state.WorkDir, v_.ViewDay);
    }
    OpenViewIndex();
    st.indexMissing = !index_.IsOpen();
    if (request.start) {
      if (st.indexMissing) {
        if (!PreviousDay(ctx_)) {
          window_.WriteLine(std::string(kNoReportsFound) + "\r\n");
          SetStatusLine2(kNoReportsFound);
          return;
        }
        OpenViewIndex();
        st.indexMissing = !index_.IsOpen();
      }
      v_.ViewLastRecordNo = IndexSize() - 1;
      v_.ViewRecordNo = v_.ViewLastRecordNo;
    }
    st.entryRecord = v_.ViewRecord;
    st.entryNo = v_.ViewRecordNo;
    st.entryLast = v_.ViewLastRecordNo;
    st.entryDay = v_.ViewDay;
    st.entryDayDir = v_.CurrentDayDir;
    if (st.indexMissing && !request.start) {
      // The viewer's day has lost its index (retention, a damaged disk): the
      // step goes on from the nearest day in its direction, from that day's
      // edge, so its first report there is shown.
      if (request.backward ? PreviousDay(ctx_)
                           : v_.ViewDay != NextDayS(ctx_.state, st.today) && NextDay(ctx_)) {
        OpenViewIndex();
        st.indexMissing = !index_.IsOpen();
        v_.ViewLastRecordNo = IndexSize() - 1;
        v_.ViewRecordNo = request.backward ? IndexSize() : -1;
      }
    }
  });
  if (!ok || st.indexMissing) {
    FinishStep();
    return;
  }
  RunSlice();
}

void ViewerController::ContinueStep() {
  if (step_) RunSlice();
}

void ViewerController::FinishSteps() {
  while (step_) RunSlice();
}

void ViewerController::RunSlice() {
  // A closing program ends a step at once.
  if (ctx_.state.Closing) v_.StopStepping = true;
  bool ended = false;
  const bool ok = Guarded(ctx_.state, "GetReportFromFile", [&] {
    if (!index_.IsOpen()) OpenViewIndex();
    RefreshIndexSize();
    for (int n = 0; n < passesPerSlice_ && !ended; ++n) ended = Pass();
  });
  if (!ok || ended) {
    FinishStep();
    return;
  }
  // Nothing stays open between slices; the next one opens the files again.
  index_.Close();
  reader_.Close();
  dataFiles_.clear();
  DropVerdicts();
  window_.ScheduleContinuation();
}

bool ViewerController::Pass() {
  Step& st = *step_;
  ViewerState& v = v_;
  ++passCounter_;
  if (v.StopStepping) {
    // Esc: the step ends here and brings its entry position back.
    st.recordFails = true;
    v.SearchRunning = false;
    HideSearchForm();
    return true;
  }

  // Move.
  const bool lookHere =
      st.firstPass && st.request.inclusive && v.ViewRecordNo >= 0 && v.ViewRecordNo < IndexSize();
  if (st.firstPass && st.request.start) {
    v.ViewRecordNo = IndexSize() - 1;
    v.ViewLastRecordNo = v.ViewRecordNo;
  } else if (lookHere) {
    // The jump looks at its target first.
  } else if (!st.request.backward) {
    if (v.ViewRecordNo <= v.ViewLastRecordNo) ++v.ViewRecordNo;
    if (v.ViewRecordNo > v.ViewLastRecordNo) {
      // Reports may have been stored meanwhile.
      RefreshIndexSize();
      v.ViewLastRecordNo = IndexSize() - 1;
      if (v.ViewRecordNo > v.ViewLastRecordNo && v.ViewRecordNo != st.lastRead) {
        if (v.ViewDay != NextDayS(ctx_.state, st.today) && NextDay(ctx_)) {
          OpenViewIndex();
          st.lastRead = ViewerStep::kNothingRead;  // record numbers start again on the new day
          v.ViewRecordNo = 0;
          v.ViewLastRecordNo = IndexSize() - 1;
        } else {
          st.exhausted = true;
          if (v.ViewRecordNo > 0) --v.ViewRecordNo;
        }
      }
    }
  } else if (v.ViewRecordNo > 0) {
    --v.ViewRecordNo;
  } else if (PreviousDay(ctx_)) {
    OpenViewIndex();
    st.lastRead = ViewerStep::kNothingRead;
    v.ViewLastRecordNo = IndexSize() - 1;
    v.ViewRecordNo = v.ViewLastRecordNo;
  } else {
    st.exhausted = true;
  }
  st.firstPass = false;

  // Read.
  bool read = false;
  if (v.ViewRecordNo != st.lastRead && !st.exhausted) {
    v.ViewLastRecordNo = IndexSize() - 1;
    v.ViewRecordNo = std::min(v.ViewRecordNo, v.ViewLastRecordNo);
    st.lastRead = v.ViewRecordNo;
    TDayIndexRecord record;
    // A day without records or a record that cannot be read counts as a
    // report that does not pass.
    if (ReadRecord(v.ViewRecordNo, record)) {
      v.ViewRecord = record;
      v.LastReadRecord = record;
      st.request.start = false;
      read = true;
    }
  } else {
    st.exhausted = true;
  }

  // Test: the filter reads the index record only (and, for a report that
  // passes, whether its data file is there).
  const bool passes = read && PassesFilter(v.ViewRecord);
  if (read && !passes && HiddenAsGroup00(v.ViewRecord)) ++st.hiddenAsGroup00;
  if (!passes && !st.exhausted) return false;
  st.recordFails = !passes;
  if (read) {
    ctx_.state.CurrentViewStorageDir =
        paths_.Dir(ctx_.state.WorkDir, v.ViewRecord, ctx_.tables.ExchangeNames);
  }

  // Show.
  const bool samePosition =
      v.ViewRecordNo == v.SavedViewRecordNo && v.CurrentDayDir == v.SavedViewDayDir;
  if (!st.exhausted && !samePosition && !v.ViewRecord.Date.empty()) {
    if (st.searching && v.SearchActive && PassedWithoutMatch(v.ViewRecord)) {
      st.cont = true;
      if (--st.searchReportsLeft <= 0 || ctx_.clock.TickMs() >= st.searchUntilMs) return true;
      // On to the next report, as a new step from this one would.
      st.entryRecord = v.ViewRecord;
      st.entryNo = v.ViewRecordNo;
      st.entryLast = v.ViewLastRecordNo;
      st.entryDay = v.ViewDay;
      st.entryDayDir = v.CurrentDayDir;
      st.lastRead = ViewerStep::kNothingRead;
      return false;
    }
    st.cont = DisplayReport(v.ViewRecord);
  } else {
    if (st.exhausted) {
      if (v.LastStepKey == 8) v.AtFirstReport = true;
      if (v.LastStepKey == 9) v.AtLastReport = true;
    }
    v.SavedViewRecordNo = -1;
    v.SavedViewDayDir = v.CurrentDayDir;
    v.SearchRunning = false;
    screen_.busyCursor = false;
    HideSearchForm();
  }
  return true;
}

bool ViewerController::PassesFilter(const TDayIndexRecord& record) {
  return Infilter(
      ctx_, record, ctx_.settings.preferences.ShowWith00,
      [this](const std::string& path) {
        const auto it = dataFiles_.find(path);
        if (it != dataFiles_.end()) return it->second;
        return dataFiles_.emplace(path, FileExists(path)).first->second;
      },
      paths_);
}

bool ViewerController::HiddenAsGroup00(const TDayIndexRecord& record) {
  const ReferenceTables& t = ctx_.tables;
  if (ctx_.settings.preferences.ShowWith00 || (t.ActiveFilterNo == 0 && t.ExchangeFilter == 0)) {
    return false;
  }
  if (t.ExchangeFilter != 0 && t.ExchangeFilter != record.Exchange) return false;
  return RrnToType(ctx_, record.Rrn) == 0;
}

bool ViewerController::PassedWithoutMatch(const TDayIndexRecord& record) {
  const SearchCriteria criteria{v_.SearchString1, v_.SearchString2, v_.SearchAndOr};
  if (ctx_.state.Closing || !BodyLacks(record, criteria)) return false;
  // What DisplayReport does with a report that does not match.
  screen_.expandN7Visible = record.Rrn == 121;
  screen_.n7Expanded = false;
  v_.SavedViewRecordNo = v_.ViewRecordNo;
  v_.SavedViewDayDir = v_.CurrentDayDir;
  RecordDateTimeText(record, screen_.searchText1);
  if (!screen_.statusLine2.empty()) SetStatusLine2("");
  if (!SelectionDialogOpen()) screen_.searchFormVisible = true;
  return true;
}

void ViewerController::SetSearchHelpers(int helpers) {
  searchHelpers_ = std::max(helpers, 0);
  searchAhead_.reset();
}

bool ViewerController::BodyLacks(const TDayIndexRecord& record, const SearchCriteria& criteria) {
  if (searchHelpers_ == 0) return BodyLacksSearch(ctx_, record, criteria, reader_, searchScratch_);
  if (!searchAhead_) searchAhead_ = std::make_unique<SearchAhead>(searchHelpers_);
  if (!sliceAnswering_) {
    sliceAnswering_ = true;
    sliceStart_ = std::chrono::steady_clock::now();
    sliceAnswers_ = 0;
  }
  ++sliceAnswers_;
  const std::int32_t n = v_.ViewRecordNo;
  std::optional<bool> lacks = searchAhead_->Find(v_.CurrentDayDir, n, record);
  if (!lacks) {
    // A new slice, a new day, or the stream has run out: it starts here.
    searchAhead_->Begin(
        v_.CurrentDayDir, step_->request.backward, n, criteria,
        {ctx_.state.WorkDir, {ctx_.tables.ExchangeNames.begin(), ctx_.tables.ExchangeNames.end()}});
    FeedSearchAhead(n);
    lacks = searchAhead_->Find(v_.CurrentDayDir, n, record);
    if (!lacks) {
      searchAhead_->Drop();
      return BodyLacksSearch(ctx_, record, criteria, reader_, searchScratch_);
    }
  }
  if (!*lacks) {
    // A match or damage, which the view handles: the helpers stop first.
    searchAhead_->Drop();
    return false;
  }
  FeedSearchAhead(n);
  return true;
}

void ViewerController::FeedSearchAhead(std::int32_t n) {
  // As far ahead as this slice is likely to come, extended when the stream
  // holds less than three quarters of that.
  const double msGone =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart_)
          .count();
  const double msLeft = std::max(static_cast<double>(kSearchSliceMs) - msGone, 0.0);
  std::int32_t reach = static_cast<std::int32_t>(
      std::clamp(answersPerMs_ * msLeft, static_cast<double>(SearchAhead::kRunLength),
                 static_cast<double>(kMaxAhead)));
  reach = std::min(reach, step_->searchReportsLeft);
  const std::int32_t held = searchAhead_->HeldBeyond(n);
  if (held >= reach * 3 / 4) return;
  const std::int32_t frontier = searchAhead_->Frontier();
  const bool backward = step_->request.backward;
  const std::int32_t want = reach - held;
  const std::int32_t first = backward ? std::max(frontier - want + 1, 0) : frontier;
  const std::int32_t end = backward ? frontier + 1 : std::min(frontier + want, indexSize_);
  if (end <= first) return;
  std::vector<TDayIndexRecord> records;
  if (index_.ReadRange(first, end - first, records) != 0 || records.empty()) return;
  if (backward && static_cast<std::int32_t>(records.size()) != end - first) return;
  // The reports the filter passes over are not read. The filter sets the
  // view's storage folder as it goes; the view keeps its own.
  const std::string viewDir = ctx_.state.CurrentViewStorageDir;
  std::vector<char> wanted(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) wanted[i] = PassesFilter(records[i]);
  ctx_.state.CurrentViewStorageDir = viewDir;
  searchAhead_->Extend(first, records, wanted);
}

void ViewerController::DropVerdicts() {
  if (searchAhead_) searchAhead_->Drop();
  if (sliceAnswering_) {
    sliceAnswering_ = false;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart_)
            .count();
    if (ms >= 1 && sliceAnswers_ >= 128) {
      answersPerMs_ = 0.5 * answersPerMs_ + 0.5 * static_cast<double>(sliceAnswers_) / ms;
    }
  }
}

void ViewerController::FinishStep() {
  Step st = *step_;
  ViewerState& v = v_;
  Guarded(ctx_.state, "GetReportFromFile", [&] {
    if (st.exhausted || v.StopStepping) {
      screen_.busyCursor = false;
      HideSearchForm();
    }
    if (st.exhausted) searchEndMarks_ = st.searching && shown_.valid;
    if (!st.indexMissing && (st.recordFails || st.exhausted || v.StopStepping)) {
      if (st.searching && shown_.valid) {
        // A search steps its position from report to report without showing
        // them: ending without a match, it goes back to the report on the
        // screen, which Print, F8 and F9 then act on.
        BackToShownReport();
      } else {
        v.ViewRecord = st.entryRecord;
        v.ViewRecordNo = st.entryNo;
        v.ViewLastRecordNo = st.entryLast;
        v.ViewDay = st.entryDay;
        v.MonitorDay = st.entryDay;
        v.CurrentDayDir = st.entryDayDir;
      }
      if (!st.startCall && !v.ViewRecord.Date.empty()) DisplayReport(v.ViewRecord);
    }
    if (st.searching && st.exhausted && v.SearchActive) {
      // The search has run to the end of the store: the form says where it
      // stopped and what it looked at last, and the status line stops
      // saying "Searching".
      screen_.searchText1 = RecordDateTimeText(v.LastReadRecord);
      screen_.searchState = st.request.backward ? kSearchEndedAtFirst : kSearchEndedAtLast;
      window_.Status();
    }
    if (st.indexMissing && !st.startCall) {
      window_.WriteLine(std::string(kNoReportsFound) + "\r\n");
      SetStatusLine2(kNoReportsFound);
    }
    if (st.exhausted && !st.searching) {
      // A filter or an exchange that leaves every report out says so: the
      // keys would otherwise only beep or show nothing at all.
      const ReferenceTables& t = ctx_.tables;
      if (st.hiddenAsGroup00 > 0) selectionHid00_ = true;
      nothingPasses_ = NothingPassesText(st.startCall, st.request.backward,
                                         t.ActiveFilterNo != 0 || t.ExchangeFilter != 0,
                                         selectionHid00_ ? 1 : 0, t.RrnCount <= 1);
      if (!nothingPasses_.empty()) {
        SetStatusLine2(nothingPasses_);
        // An empty view says it in full, where the user looks.
        if (screen_.lines.empty()) {
          screen_.lines = WrappedForView(nothingPasses_ + ".");
          ++screen_.linesRevision;
        }
      }
    }
    // A day left out is said, not hidden.
    for (const std::string& day : v.SkippedDays) {
      const std::string note = "Day " + day + " skipped: its index is not a regular file";
      window_.WriteLine(note + "\r\n");
      SetStatusLine2(note);
    }
    v.SkippedDays.clear();
  });
  v.SearchStepDone = !st.cont;
  v.GetReportBusy = false;
  index_.Close();
  reader_.Close();
  dataFiles_.clear();
  DropVerdicts();
  step_.reset();
  window_.PausePort(false);
  Changed();
  // Nothing found at or before a jump's target: the first report after it.
  if (st.request.thenForward && st.exhausted && !v.SearchActive) {
    queue_.push_front(StepRequest{false, false, true, false});
  }
  if (!queue_.empty()) {
    const StepRequest next = queue_.front();
    queue_.pop_front();
    StartStep(next);
  }
}

// --- commands ---

void ViewerController::StepOne(bool backward) {
  if (v_.SearchActive) v_.SearchRunning = true;
  window_.ResetViewIdleCountdown();
  // A step leaves the mark of the other end; at its own end it only beeps.
  (backward ? v_.AtLastReport : v_.AtFirstReport) = false;
  if (!(backward ? v_.AtFirstReport : v_.AtLastReport)) {
    v_.LastStepKey = backward ? 8 : 9;
    GetReportFromFile(backward, false);
  } else {
    window_.MessageBeep(0);
    // Only the beep: no search goes on from the report on the screen.
    v_.SearchRunning = false;
    if (!nothingPasses_.empty()) SetStatusLine2(nothingPasses_);
  }
}

void ViewerController::AfterStepCommand() {
  if (v_.SearchActive && !SelectionDialogOpen()) screen_.searchFormVisible = true;
  screen_.printItemsEnabled = window_.PrinterFound();
  Changed();
  window_.Status();
}

void ViewerController::F8prior2Click() {
  if (ctx_.registry.ViewerHeld()) return;
  Guarded(ctx_.state, "F8prior2Click", [&] {
    v_.Compress1567Done = false;
    if (!ctx_.state.ViewingMode) {
      ctx_.state.ViewingMode = true;
      window_.ShowViewerFace();
      screen_.lines.clear();
      shown_.valid = false;
      ++screen_.linesRevision;
      window_.ResetViewIdleCountdown();
      v_.SavedViewRecordNo = -1;
      v_.SavedViewDayDir.clear();
      ctx_.tables.ExchangeFilter = 0;
      GetReportFromFile(true, true);
    } else {
      StepFromSearchForm(true);
    }
    AfterStepCommand();
  });
}

void ViewerController::F9Next2Click() {
  if (ctx_.registry.ViewerHeld()) return;
  if (!ctx_.state.ViewingMode) {
    F8prior2Click();  // entering always starts at the latest report
    return;
  }
  Guarded(ctx_.state, "F9Next2Click", [&] {
    v_.Compress1567Done = false;
    StepFromSearchForm(false);
    AfterStepCommand();
  });
}

void ViewerController::StepFromSearchForm(bool backward) {
  if (!screen_.searchFormVisible) {
    StepOne(backward);
    return;
  }
  // With the search form open the step is a search for what its boxes hold.
  const auto [box1, box2] = window_.SearchBoxTexts();
  v_.SearchString1 = SearchText(box1);
  v_.SearchString2 = SearchText(box2);
  if (!v_.SearchString1.empty() || !v_.SearchString2.empty()) {
    KeepSearchStr();
    StepOne(backward);
  } else {
    v_.SearchRunning = false;
    HideSearchForm();
    screen_.busyCursor = false;
  }
}

void ViewerController::F7Search1Click() {
  if (ctx_.registry.ViewerHeld() || v_.DdeCopyStarting) return;
  window_.ShowBottomLine();
  window_.ResetViewIdleCountdown();
  AskForSearch();
}

void ViewerController::AskForSearch() {
  v_.SearchRunning = false;
  ShowSearchForm();
  Changed();
}

void ViewerController::KeepSearchStr() {
  v_.SearchRunning = true;
  v_.SearchActive = true;
  // The search starts from the report on screen: until it reads another,
  // that is the last one it has looked at.
  v_.LastReadRecord = v_.ViewRecord;
  if (v_.SearchString1 == "->") v_.SearchString1.clear();
  if (v_.SearchString2 == "->") v_.SearchString2.clear();
  KeepInHistory(screen_.history1, v_.SearchString1);
  KeepInHistory(screen_.history2, v_.SearchString2);
  window_.Status();
}

void ViewerController::SearchFormOk(const std::string& box1, const std::string& box2,
                                    std::uint16_t andOr, bool forward) {
  const bool sameSearch = v_.SearchAndOr == andOr && v_.SearchString1 == SearchText(box1) &&
                          v_.SearchString2 == SearchText(box2);
  // Another search starts from the report on the screen in either way: the
  // end the last one reached says nothing of it.
  if (!sameSearch) v_.AtFirstReport = v_.AtLastReport = false;
  v_.SearchAndOr = andOr;
  screen_.searchAndOr = andOr;
  v_.SearchString1 = SearchText(box1);
  v_.SearchString2 = SearchText(box2);
  screen_.searchBox1 = v_.SearchString1;
  screen_.searchBox2 = v_.SearchString2;
  if (v_.SearchString1.empty() && v_.SearchString2.empty()) {
    v_.SearchRunning = false;
    HideSearchForm();
    screen_.busyCursor = false;
    Changed();
    return;
  }
  KeepSearchStr();
  if (!ctx_.state.ViewingMode) {
    F8prior2Click();  // entering starts at the latest report
    return;
  }
  Guarded(ctx_.state, forward ? "F9Next2Click" : "F8prior2Click", [&] {
    v_.Compress1567Done = false;
    StepOne(!forward);
    AfterStepCommand();
  });
}

void ViewerController::OkBtnClick(const std::string& box1, const std::string& box2,
                                  std::uint16_t andOr) {
  SearchFormOk(box1, box2, andOr, false);
}

void ViewerController::F9Click(const std::string& box1, const std::string& box2,
                               std::uint16_t andOr) {
  SearchFormOk(box1, box2, andOr, true);
}

void ViewerController::BackToShownReport() {
  if (!shown_.valid) return;
  v_.ViewRecord = shown_.record;
  v_.ViewRecordNo = shown_.no;
  v_.ViewLastRecordNo = shown_.last;
  v_.ViewDay = shown_.day;
  v_.MonitorDay = shown_.day;
  v_.CurrentDayDir = shown_.dayDir;
  v_.SavedViewRecordNo = shown_.no;
  v_.SavedViewDayDir = shown_.dayDir;
  ctx_.state.CurrentViewStorageDir =
      StorageDir(ctx_.state.WorkDir, shown_.record, ctx_.tables.ExchangeNames);
}

void ViewerController::EndSearchBetweenSteps() {
  // A search between two of its steps stands on the last report it looked
  // at, not on the one shown.
  if (v_.SearchActive && !v_.SearchStepDone && !step_) BackToShownReport();
  // The end a search reached is the search's, not the position's (it went
  // back to the report shown): with the search over, F8 and F9 step again.
  if (searchEndMarks_) v_.AtFirstReport = v_.AtLastReport = false;
  searchEndMarks_ = false;
}

void ViewerController::CancelBtnClick() {
  EndSearchBetweenSteps();
  v_.SearchRunning = false;
  v_.SearchActive = false;
  screen_.busyCursor = false;
  HideSearchForm();
  Changed();
  window_.Status();
}

void ViewerController::DropHistory() {
  // The form stays, its list open; the search is over.
  EndSearchBetweenSteps();
  v_.SearchRunning = false;
  v_.SearchActive = false;
  screen_.busyCursor = false;
  Changed();
}

void ViewerController::SayNotAvailable(const std::string& note) {
  screen_.searchState = note;
  Changed();
}

void ViewerController::StopSearch() {
  EndSearchBetweenSteps();
  v_.SearchRunning = false;
  v_.SearchActive = false;
  screen_.busyCursor = false;
  HideSearchForm();
  Changed();
  window_.Status();
  window_.MessageBeep(0);
}

void ViewerController::Esc1Click() {
  if (v_.DdeCopyStarting) return;
  Guarded(ctx_.state, "Esc1Click", [&] {
    screen_.expandN7Visible = false;
    screen_.n7Expanded = false;
    screen_.printItemsEnabled = false;
    v_.StopStepping = true;
    if (auto c = ViewColoursFor(ctx_.settings.preferences, 0)) screen_.colours = *c;
    if (v_.SearchActive) {
      screen_.busyCursor = false;
      HideSearchForm();
      v_.SearchRunning = false;
      v_.SearchActive = false;
      Changed();
      GetReportFromFile(true, true);
    } else {
      ResetViewerForLiveView();
      if (ctx_.state.ViewingMode) {
        ctx_.state.ViewingMode = false;
        window_.ShowLiveFace();
      }
      window_.Status();
    }
    v_.SearchActive = false;
  });
  Changed();
}

void ViewerController::ResetViewerForLiveView() {
  ReferenceTables& t = ctx_.tables;
  nothingPasses_.clear();
  selectionHid00_ = false;
  v_.SavedViewRecord = v_.ViewRecord;
  v_.SavedExchangeFilter = t.ExchangeFilter;
  v_.SavedFilterNo = t.ActiveFilterNo;
  v_.SavedGotoDate = v_.GotoDate;
  v_.SavedGotoTime = v_.GotoTime;
  v_.GotoDate.clear();
  v_.GotoTime.clear();
  v_.LastStepKey = 0;
  t.ExchangeFilter = 0;
  v_.AtFirstReport = false;
  v_.AtLastReport = false;
  SelectFilter(t, ctx_.settings.preferences.DefaultFilter ? kDefaultFilterNo : 0);
  v_.SavedViewRecordNo = -1;
  v_.SavedViewDayDir.clear();
  v_.SearchRunning = false;
  v_.SearchActive = false;
  screen_.searchFormVisible = false;
  screen_.busyCursor = false;
  screen_.expandN7Visible = false;
  // What the viewer said on the message line was about the viewer.
  if (!screen_.statusLine2.empty()) SetStatusLine2("");
  Changed();
}

// --- the idle handler ---

bool ViewerController::SearchStepAllowed() const {
  return v_.SearchRunning && !v_.SearchStepDone && !v_.GetReportBusy && !ctx_.state.StoreBusy;
}

void ViewerController::SearchStep() {
  GetReportFromFile(v_.SearchBackward, false);
}

void ViewerController::SearchProgress() {
  if (!v_.SearchRunning) return;
  screen_.searchText1 = RecordDateTimeText(v_.LastReadRecord);
  Changed();
}

// --- the date and time jump ---

bool ViewerController::BeginDateTimeJump() {
  if (ctx_.registry.ViewerHeld() || v_.DdeCopyStarting) return false;
  if (v_.GotoDate.empty()) v_.GotoDate = TodayStr(ctx_.clock);
  if (v_.GotoTime.empty()) v_.GotoTime = NowTimeStr(ctx_.clock);
  if (!ctx_.state.ViewingMode) {
    // The latest report stands behind the dialog.
    GetReportFromFile(true, true);
    window_.ShowViewerFace();
  }
  v_.TimeDateDialogOpen = true;
  HideSearchForm();
  Changed();
  return true;
}

void ViewerController::EndDateTimeJump(bool ok) {
  Guarded(ctx_.state, "DateTime1Click", [&] {
    if (ok) {
      GotoDay(ctx_, v_.GotoDate);
      if (v_.GotoDate.substr(0, kIndexDateMax) != v_.ViewDay) v_.GotoTime = "000000";
      GotoHour(ctx_, v_.GotoTime);
    }
    v_.TimeDateDialogOpen = false;
    const bool entering = !ctx_.state.ViewingMode;
    if (entering) ctx_.state.ViewingMode = true;
    window_.ShowViewerFace();
    window_.Status();
    if (entering) {
      v_.SavedViewRecordNo = -1;
      v_.SavedViewDayDir.clear();
    }
    if (ok) {
      // The target is shown even when it is the report on screen.
      v_.SavedViewRecordNo = -1;
      v_.SavedViewDayDir.clear();
      QueueStep(StepRequest{true, false, true, true});
    } else if (v_.SearchActive) {
      screen_.searchFormVisible = true;
    }
  });
  Changed();
}

void ViewerController::EnterViewer() {
  if (ctx_.state.ViewingMode || ctx_.registry.ViewerHeld()) return;
  Guarded(ctx_.state, "TerminalKeyDown", [&] {
    ReferenceTables& t = ctx_.tables;
    v_.ViewRecord = v_.SavedViewRecord;
    t.ExchangeFilter = v_.SavedExchangeFilter;
    SelectFilter(t, v_.SavedFilterNo);
    v_.GotoDate = v_.SavedGotoDate;
    v_.GotoTime = v_.SavedGotoTime;
    ctx_.state.ViewingMode = true;
    window_.ShowViewerFace();
    window_.HideBottomLine();
    screen_.lines.clear();
    shown_.valid = false;
    ++screen_.linesRevision;
    window_.ResetViewIdleCountdown();
    v_.SavedViewRecordNo = -1;
    v_.SavedViewDayDir.clear();
    window_.Status();
    // The report at the kept position itself when it still passes (a step
    // forward and back would land one short at the end of the store), else
    // the nearest one before it, else after it.
    QueueStep(StepRequest{true, false, true, true});
    screen_.printItemsEnabled = window_.PrinterFound();
  });
  Changed();
}

void ViewerController::OpenForChosenReport() {
  if (ctx_.state.ViewingMode) {
    v_.SearchActive = false;
    v_.AtFirstReport = v_.AtLastReport = false;
    window_.ShowViewerFace();
    return;
  }
  ctx_.state.ViewingMode = true;
  window_.ShowViewerFace();
  screen_.lines.clear();
  shown_.valid = false;
  ++screen_.linesRevision;
  window_.ResetViewIdleCountdown();
  window_.Status();
  Changed();
}

bool ViewerController::BeginSelectFilter() {
  if (v_.DdeCopyStarting || ctx_.registry.ViewerHeld()) return false;
  window_.HideBottomLine();
  ctx_.state.DialogCancelled = true;
  v_.FilterDialogOpen = true;
  HideSearchForm();
  Changed();
  return true;
}

void ViewerController::EndSelectFilter(bool cancelled, std::uint8_t filterNo) {
  v_.FilterDialogOpen = false;
  ctx_.state.DialogCancelled = cancelled;
  Guarded(ctx_.state, "F3FilterClick", [&] {
    SelectFilter(ctx_.tables, filterNo);
    AfterSelection(cancelled);
  });
  Changed();
}

bool ViewerController::BeginSelectExchange() {
  if (v_.DdeCopyStarting) return false;
  window_.HideBottomLine();
  ctx_.state.DialogCancelled = true;
  v_.ExchangeDialogOpen = true;
  HideSearchForm();
  Changed();
  return true;
}

void ViewerController::EndSelectExchange(bool cancelled, std::uint8_t exchange) {
  v_.ExchangeDialogOpen = false;
  ctx_.state.DialogCancelled = cancelled;
  Guarded(ctx_.state, "F4Exchange1Click", [&] {
    ctx_.tables.ExchangeFilter = exchange < kExchangeCount ? exchange : 0;
    if (!ctx_.state.ViewingMode) {
      // The latest report of the choice is read whatever the outcome.
      v_.LastStepKey = 0;
      v_.AtFirstReport = false;
      v_.AtLastReport = false;
      GetReportFromFile(true, true);
    }
    AfterSelection(cancelled);
  });
  Changed();
}

void ViewerController::AfterSelection(bool cancelled) {
  selectionHid00_ = false;  // a new choice: what it leaves out is found anew
  v_.LastStepKey = 0;
  v_.AtFirstReport = false;
  v_.AtLastReport = false;
  if (!ctx_.state.ViewingMode) {
    if (cancelled) return;
    ctx_.state.ViewingMode = true;
    window_.ShowViewerFace();
    window_.Status();
    QueueStep(StepRequest{true, true, false, false});
    return;
  }
  QueueStep(StepRequest{true, false, false, false});
  window_.ShowViewerFace();
  window_.Status();
}

}  // namespace quorlen
