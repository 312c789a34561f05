#include "viewer/viewer_search.h"

#include <algorithm>
#include <vector>

#include "core/reference_tables.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/viewer_state.h"
#include "viewer/viewer_controller.h"
#include "viewer/viewer_stepper.h"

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

}  // namespace

ViewerSearch::ViewerSearch(const SharedState& shared, const ReferenceTables& tables,
                           ViewerState& viewer, ViewerWindow& window, ViewerController& view,
                           ViewerStepper& stepper)
    : shared_(shared),
      tables_(tables),
      v_(viewer),
      window_(window),
      view_(view),
      screen_(view.screen_),
      stepper_(stepper) {}

// --- the form ---

void ViewerSearch::CloseForm() {
  v_.SearchRunning = false;
  view_.HideSearchForm();
  screen_.busyCursor = false;
}

bool ViewerSearch::TakeForm(const std::string& box1, const std::string& box2, std::uint16_t andOr) {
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
    CloseForm();
    view_.Changed();
    return false;
  }
  KeepSearchStr();
  return true;
}

bool ViewerSearch::TakeBoxes() {
  const auto [box1, box2] = window_.SearchBoxTexts();
  v_.SearchString1 = SearchText(box1);
  v_.SearchString2 = SearchText(box2);
  if (v_.SearchString1.empty() && v_.SearchString2.empty()) {
    CloseForm();
    return false;
  }
  KeepSearchStr();
  return true;
}

void ViewerSearch::KeepSearchStr() {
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

void ViewerSearch::EndSearchBetweenSteps() {
  // A search between two of its steps stands on the last report it looked
  // at, not on the one shown.
  if (v_.SearchActive && !v_.SearchStepDone && !stepper_.Pending()) view_.BackToShownReport();
  // The end a search reached is the search's, not the position's (it went
  // back to the report shown): with the search over, F8 and F9 step again.
  if (endMarks_) v_.AtFirstReport = v_.AtLastReport = false;
  endMarks_ = false;
}

void ViewerSearch::End() {
  EndSearchBetweenSteps();
  v_.SearchRunning = false;
  v_.SearchActive = false;
  screen_.busyCursor = false;
}

void ViewerSearch::CancelBtnClick() {
  End();
  view_.HideSearchForm();
  view_.Changed();
  window_.Status();
}

void ViewerSearch::DropHistory() {
  // The form stays, its list open; the search is over.
  End();
  view_.Changed();
}

void ViewerSearch::StopSearch() {
  CancelBtnClick();
  window_.MessageBeep(0);
}

// --- the idle handler ---

bool ViewerSearch::StepAllowed() const {
  return v_.SearchRunning && !v_.SearchStepDone && !v_.GetReportBusy && !shared_.StoreBusy;
}

void ViewerSearch::Step() {
  view_.GetReportFromFile(v_.SearchBackward, false);
}

void ViewerSearch::Progress() {
  if (!v_.SearchRunning) return;
  screen_.searchText1 = RecordDateTimeText(v_.LastReadRecord);
  view_.Changed();
}

// --- inside a step ---

bool ViewerSearch::PassedWithoutMatch(const TDayIndexRecord& record) {
  const SearchCriteria criteria{v_.SearchString1, v_.SearchString2, v_.SearchAndOr};
  if (shared_.Closing || !BodyLacks(record, criteria)) return false;
  // What DisplayReport does with a report that does not match.
  screen_.expandN7Visible = record.Rrn == 121;
  screen_.n7Expanded = false;
  v_.SavedViewRecordNo = v_.ViewRecordNo;
  v_.SavedViewDayDir = v_.CurrentDayDir;
  RecordDateTimeText(record, screen_.searchText1);
  if (!screen_.statusLine2.empty()) view_.SetStatusLine2("");
  if (!view_.SelectionDialogOpen()) screen_.searchFormVisible = true;
  return true;
}

void ViewerSearch::SetHelpers(int helpers) {
  helpers_ = std::max(helpers, 0);
  ahead_.reset();
}

bool ViewerSearch::BodyLacks(const TDayIndexRecord& record, const SearchCriteria& criteria) {
  DataFileReader& reader = stepper_.Reader();
  if (helpers_ == 0)
    return BodyLacksSearch(shared_.WorkDir, tables_.ExchangeNames, record, criteria, reader,
                           scratch_);
  if (!ahead_) ahead_ = std::make_unique<SearchAhead>(helpers_);
  if (!sliceAnswering_) {
    sliceAnswering_ = true;
    sliceStart_ = std::chrono::steady_clock::now();
    sliceAnswers_ = 0;
  }
  ++sliceAnswers_;
  const std::int32_t n = v_.ViewRecordNo;
  std::optional<bool> lacks = ahead_->Find(v_.CurrentDayDir, n, record);
  if (!lacks) {
    // A new slice, a new day, or the stream has run out: it starts here.
    ahead_->Begin(v_.CurrentDayDir, stepper_.step()->request.backward, n, criteria,
                  {shared_.WorkDir, {tables_.ExchangeNames.begin(), tables_.ExchangeNames.end()}});
    FeedSearchAhead(n);
    lacks = ahead_->Find(v_.CurrentDayDir, n, record);
    if (!lacks) {
      ahead_->Drop();
      return BodyLacksSearch(shared_.WorkDir, tables_.ExchangeNames, record, criteria, reader,
                             scratch_);
    }
  }
  if (!*lacks) {
    // A match or damage, which the view handles: the helpers stop first.
    ahead_->Drop();
    return false;
  }
  FeedSearchAhead(n);
  return true;
}

void ViewerSearch::FeedSearchAhead(std::int32_t n) {
  // As far ahead as this slice is likely to come, extended when the stream
  // holds less than three quarters of that.
  const double msGone =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart_)
          .count();
  const double msLeft = std::max(static_cast<double>(kSliceMs) - msGone, 0.0);
  std::int32_t reach = static_cast<std::int32_t>(
      std::clamp(answersPerMs_ * msLeft, static_cast<double>(SearchAhead::kRunLength),
                 static_cast<double>(kMaxAhead)));
  const ViewerStep& step = *stepper_.step();
  reach = std::min(reach, step.searchReportsLeft);
  const std::int32_t held = ahead_->HeldBeyond(n);
  if (held >= reach * 3 / 4) return;
  const std::int32_t frontier = ahead_->Frontier();
  const bool backward = step.request.backward;
  const std::int32_t want = reach - held;
  const std::int32_t first = backward ? std::max(frontier - want + 1, 0) : frontier;
  const std::int32_t end =
      backward ? frontier + 1 : std::min(frontier + want, stepper_.IndexSize());
  if (end <= first) return;
  std::vector<TDayIndexRecord> records;
  if (!stepper_.ReadRange(first, end - first, records) || records.empty()) return;
  if (backward && static_cast<std::int32_t>(records.size()) != end - first) return;
  // The reports the filter passes over are not read.
  std::vector<char> wanted(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) wanted[i] = stepper_.PassesFilter(records[i]);
  ahead_->Extend(first, records, wanted);
}

void ViewerSearch::DropVerdicts() {
  if (ahead_) ahead_->Drop();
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

}  // namespace quorlen
