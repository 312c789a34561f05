#include "viewer/viewer_stepper.h"

#include <algorithm>

#include "core/day_navigation.h"
#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "platform/file_names.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_search.h"

namespace quorlen {

void ViewerStep::KeepEntry(const ViewerState& v) {
  entryRecord = v.ViewRecord;
  entryNo = v.ViewRecordNo;
  entryLast = v.ViewLastRecordNo;
  entryDay = v.ViewDay;
  entryDayDir = v.CurrentDayDir;
}

void ViewerStep::BackToEntry(ViewerState& v) const {
  v.ViewRecord = entryRecord;
  v.ViewRecordNo = entryNo;
  v.ViewLastRecordNo = entryLast;
  v.ViewDay = entryDay;
  v.MonitorDay = entryDay;
  v.CurrentDayDir = entryDayDir;
}

ViewerStepper::ViewerStepper(ProgramContext& ctx, ViewerWindow& window, Poster& poster,
                             ViewerController& view, ViewerSearch& search)
    : ctx_(ctx), v_(ctx.viewer), window_(window), poster_(poster), view_(view), search_(search) {}

void ViewerStepper::RefreshIndexSize() {
  indexSize_ = index_.IsOpen() ? std::max<std::int32_t>(index_.RecordCount(), 0) : 0;
  ahead_.clear();
}

void ViewerStepper::OpenViewIndex() {
  index_.Close();
  if (!v_.CurrentDayDir.empty()) {
    index_.Open(v_.CurrentDayDir + DayIndexFileName(v_.ViewDay), DayIndexFile::Mode::kRead);
  }
  RefreshIndexSize();
}

bool ViewerStepper::ReadRecord(std::int32_t n, TDayIndexRecord& record) {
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

void ViewerStepper::RecordsRenumbered(const std::string& Date,
                                      const std::function<std::int32_t(std::int32_t)>& newNumber) {
  ahead_.clear();  // read before the records moved
  if (!step_) return;
  ViewerStep& st = *step_;
  if (st.entryDay == Date) {
    st.entryNo = newNumber(st.entryNo);
    st.entryLast = std::max(st.entryLast, newNumber(st.entryLast));
  }
  // As the store writer moves ViewRecordNo, which it is compared with.
  if (v_.ViewRecord.Date == Date && st.lastRead >= 0) st.lastRead = newNumber(st.lastRead);
}

void ViewerStepper::Start(const ViewerStepRequest& request) {
  if (ctx_.state.Closing || v_.GetReportBusy) return;
  StartStep(request);
}

void ViewerStepper::Queue(const ViewerStepRequest& request) {
  if (v_.GetReportBusy) {
    queue_.push_back(request);
    return;
  }
  StartStep(request);
}

void ViewerStepper::StartStep(const ViewerStepRequest& request) {
  if (ctx_.settings.preferences.Nortel) ctx_.settings.preferences.ShowWith00 = true;
  if (ctx_.state.Closing) return;
  v_.GetReportBusy = true;
  aheadReads_ = 0;
  step_.emplace();
  ViewerStep& st = *step_;
  st.request = request;
  st.startCall = request.start;
  const bool ok = Guarded(ctx_.state, "GetReportFromFile", [&] {
    window_.PausePort(true);
    v_.StopStepping = false;
    st.searching = v_.SearchActive;
    if (v_.SearchActive && !view_.SelectionDialogOpen()) {
      view_.screen_.busyCursor = true;
      view_.screen_.searchState = kSearching;
      view_.ShowSearchForm();
    }
    v_.SearchBackward = request.backward;
    st.cont = v_.SearchActive;
    st.searchUntilMs = ctx_.clock.TickMs() + ViewerSearch::kSliceMs;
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
        if (!PreviousDay(ctx_.state, ctx_.viewer)) {
          window_.WriteLine(std::string(kNoReportsFound) + "\r\n");
          view_.SetStatusLine2(kNoReportsFound);
          return;
        }
        OpenViewIndex();
        st.indexMissing = !index_.IsOpen();
      }
      v_.ViewLastRecordNo = IndexSize() - 1;
      v_.ViewRecordNo = v_.ViewLastRecordNo;
    }
    st.KeepEntry(v_);
    if (st.indexMissing && !request.start) {
      // The viewer's day has lost its index (retention, a damaged disk): the
      // step goes on from the nearest day in its direction, from that day's
      // edge, so its first report there is shown.
      if (request.backward ? PreviousDay(ctx_.state, ctx_.viewer)
                           : v_.ViewDay != NextDayS(ctx_.state, st.today) &&
                                 NextDay(ctx_.state, ctx_.viewer, ctx_.clock, ctx_.tables)) {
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

void ViewerStepper::CloseFiles() {
  index_.Close();
  reader_.Close();
  dataFiles_.clear();
  search_.DropVerdicts();
}

void ViewerStepper::RunSlice() {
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
  CloseFiles();
  poster_.Post([self = std::weak_ptr<ViewerStepper*>(self_)] {
    if (const auto stepper = self.lock()) (*stepper)->Continue();
  });
}

bool ViewerStepper::Pass() {
  ViewerStep& st = *step_;
  ViewerState& v = v_;
  ++passCounter_;
  if (v.StopStepping) {
    // Esc: the step ends here and brings its entry position back.
    st.recordFails = true;
    v.SearchRunning = false;
    view_.HideSearchForm();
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
        if (v.ViewDay != NextDayS(ctx_.state, st.today) &&
            NextDay(ctx_.state, ctx_.viewer, ctx_.clock, ctx_.tables)) {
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
  } else if (PreviousDay(ctx_.state, ctx_.viewer)) {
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
  // passes, whether its data file is there and holds its report).
  const bool passes =
      read && PassesFilter(v.ViewRecord) && FindsReport(v.ViewRecord, !st.searching);
  if (read && !passes && HiddenAsGroup00(v.ViewRecord)) ++st.hiddenAsGroup00;
  if (!passes && !st.exhausted) return false;
  st.recordFails = !passes;
  if (read) {
    ctx_.viewer.CurrentViewStorageDir =
        paths_.Dir(ctx_.state.WorkDir, v.ViewRecord, ctx_.tables.ExchangeNames);
  }

  // Show.
  const bool samePosition =
      v.ViewRecordNo == v.SavedViewRecordNo && v.CurrentDayDir == v.SavedViewDayDir;
  if (!st.exhausted && !samePosition && !v.ViewRecord.Date.empty()) {
    if (st.searching && v.SearchActive && search_.PassedWithoutMatch(v.ViewRecord)) {
      st.cont = true;
      if (--st.searchReportsLeft <= 0 || ctx_.clock.TickMs() >= st.searchUntilMs) return true;
      // On to the next report, as a new step from this one would.
      st.KeepEntry(v);
      st.lastRead = ViewerStep::kNothingRead;
      return false;
    }
    st.cont = view_.DisplayReport(v.ViewRecord);
  } else {
    if (st.exhausted) {
      if (v.LastStepKey == 8) v.AtFirstReport = true;
      if (v.LastStepKey == 9) v.AtLastReport = true;
    }
    v.SavedViewRecordNo = -1;
    v.SavedViewDayDir = v.CurrentDayDir;
    v.SearchRunning = false;
    view_.ShowNothingFound();
  }
  return true;
}

bool ViewerStepper::PassesFilter(const TDayIndexRecord& record) {
  std::string dataDir;  // the step sets the view's folder itself, once it shows
  return Infilter(
      ctx_.state, ctx_.tables, dataDir, record, ctx_.settings.preferences.ShowWith00, "viewer",
      [this](const std::string& path) {
        const auto it = dataFiles_.find(path);
        if (it != dataFiles_.end()) return it->second;
        return dataFiles_.emplace(path, FileExists(path)).first->second;
      },
      paths_);
}

bool ViewerStepper::FindsReport(const TDayIndexRecord& record, bool whole) {
  const std::string path = paths_.DataFile(ctx_.state.WorkDir, record, ctx_.tables.ExchangeNames);
  if (path.empty()) return true;  // the display says what is wrong
  if (path != reader_.path() || !reader_.IsOpen()) reader_.Open(path);
  // A search reads each body anyway, and its display passes over a damaged
  // one: only the start is looked at here.
  const ReportBody start = whole ? reader_.Check(record) : reader_.CheckStart(record);
  if (!DamagedRecord(start.error)) return true;
  ctx_.state.noReports.Note(ctx_.state.errorLog, "viewer", path, record, start.message);
  return false;
}

bool ViewerStepper::HiddenAsGroup00(const TDayIndexRecord& record) {
  if (record.Damaged()) return false;  // no report at all, of no group
  const ReferenceTables& t = ctx_.tables;
  if (ctx_.settings.preferences.ShowWith00 || (t.ActiveFilterNo == 0 && t.ExchangeFilter == 0)) {
    return false;
  }
  if (t.ExchangeFilter != 0 && t.ExchangeFilter != record.Exchange) return false;
  return RrnToType(ctx_.state, ctx_.tables, record.Rrn) == 0;
}

void ViewerStepper::FinishStep() {
  const ViewerStep st = *step_;
  Guarded(ctx_.state, "GetReportFromFile", [&] { view_.ShowStepEnd(st); });
  v_.SearchStepDone = !st.cont;
  v_.GetReportBusy = false;
  CloseFiles();
  step_.reset();
  window_.PausePort(false);
  view_.Changed();
  // Nothing found at or before a jump's target: the first report after it.
  if (st.request.thenForward && st.exhausted && !v_.SearchActive) {
    queue_.push_front(ViewerStepRequest{false, false, true, false});
  }
  if (!queue_.empty()) {
    const ViewerStepRequest next = queue_.front();
    queue_.pop_front();
    StartStep(next);
  }
}

}  // namespace quorlen
