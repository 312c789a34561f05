/*
 * Runs the report viewer for the main window. Commands such as F8, F9, F7, Esc, the F3 and F4
 * selection dialogs and the date and time jump change ViewerState and either start steps on the
 * stepper or queue them there, while the search object takes the search form's texts. Results
 * reach the window only through screen_, whose revision counters tell it which parts to reload,
 * followed by Changed. DisplayReport turns one index record into the box's lines or a search
 * progress text, and ShowStepEnd decides what the screen says when a step ends. shown_ keeps the
 * report on the screen so that a search without a match and a renumbering of its day both leave
 * the view's position consistent.
 */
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

// A note for the empty report box: after a blank line, indented, in lines
// of the box's narrowest width (it does not wrap).
std::vector<std::string> WrappedForView(const std::string& text) {
  // Words are added to a line while it stays within 64 characters, and the two-space indent comes
  // on top. A single word longer than that gets a line of its own.
  constexpr std::size_t kWidth = 64;
  // The first element is the blank line above the note.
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
    // at skips the space. After the last word, end is text.size(), so at goes one past it and the
    // loop stops.
    at = end + 1;
  }
  if (!line.empty()) lines.push_back("  " + line);
  return lines;
}

}  // namespace

std::string NothingPassesText(bool start, bool backward, bool selection, int hiddenAsGroup00,
                              bool rrnTableEmpty) {
  // Without a filter or an exchange choice there is nothing to explain, and ShowStepEnd then
  // leaves the message line alone.
  if (!selection) return {};
  std::string text = start      ? "No report passes the filter or exchange chosen"
                     : backward ? "No earlier report passes the filter or exchange chosen"
                                : "No later report passes the filter or exchange chosen";
  // For example, a start with an empty RRN table reads "No report passes the filter or exchange
  // chosen: the RRN table is empty, so all reports are in group 00, shown only with Preferences,
  // ...".
  if (hiddenAsGroup00 > 0) {
    text += rrnTableEmpty ? ": the RRN table is empty, so all reports are in group 00,"
                          : ": reports of group 00 (RRN not in the RRN table) are";
    text += " shown only with Preferences, \"Show reports with group 00\"";
  }
  return text;
}

ViewerController::ViewerController(ProgramContext& ctx, ViewerWindow& window, Poster& poster)
    : ctx_(ctx),
      v_(ctx.viewer),
      window_(window),
      stepper_(ctx, window, poster, *this, search_),
      search_(ctx.state, ctx.tables, ctx.viewer, window, *this, stepper_) {
  // The form's And/Or choice starts from the one kept in the viewer state.
  screen_.searchAndOr = v_.SearchAndOr;
  // Registering makes this controller receive RecordsRenumbered; the destructor removes it again.
  ctx_.registry.AddHandOn(*this);
}

ViewerController::~ViewerController() {
  ctx_.registry.RemoveHandOn(*this);
}

void ViewerController::RecordsRenumbered(
    const std::string& Date, std::int32_t /*first*/,
    const std::function<std::int32_t(std::int32_t)>& newNumber) {
  // Only a renumbering of the shown report's own day moves it. last takes the larger of its old
  // and new number: a last of 40 mapped to 41 becomes 41, while a mapping down keeps 40.
  if (shown_.valid && shown_.day == Date) {
    shown_.no = newNumber(shown_.no);
    shown_.last = std::max(shown_.last, newNumber(shown_.last));
  }
  stepper_.RecordsRenumbered(Date, newNumber);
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
  // The revision bump tells the window to put searchBox1 and searchBox2 into the form's boxes.
  // Without a bump, the boxes keep what was typed.
  ++screen_.searchBoxesRevision;
}

void ViewerController::HideSearchForm() {
  screen_.searchFormVisible = false;
}

void ViewerController::SetStatusLine2(const std::string& text) {
  screen_.statusLine2 = text;
  // The revision lets the window set the message line again even when the text is the same.
  ++screen_.statusLine2Revision;
}

// --- the display ---

bool ViewerController::DisplayReport(const TDayIndexRecord& record) {
  // The result starts as the search state, so returning early while the program closes reports a
  // search still going when one is active.
  bool stillSearching = v_.SearchActive;
  if (ctx_.state.Closing) return stillSearching;
  const bool ok = Guarded(ctx_.state, "DisplayReport", [&] {
    // The Expand N7 item is offered only for RRN 121 reports, and each new report starts
    // unexpanded.
    screen_.expandN7Visible = record.Rrn == 121;
    screen_.n7Expanded = false;
    // The position being displayed becomes the saved one. Commands that must show a report even
    // when it is this one reset SavedViewRecordNo to -1.
    v_.SavedViewRecordNo = v_.ViewRecordNo;
    v_.SavedViewDayDir = v_.CurrentDayDir;
    ctx_.viewer.CurrentViewStorageDir =
        StorageDir(ctx_.state.WorkDir, record, ctx_.tables.ExchangeNames);
    const SearchCriteria criteria{v_.SearchString1, v_.SearchString2, v_.SearchAndOr};
    // Search criteria go in only while a search is active, and the stepper's reader only while a
    // step is pending.
    const ReportDisplay d =
        BuildReportDisplay(ctx_.settings, ctx_.state, ctx_.tables, record, v_.ViewRecordNo,
                           v_.SearchActive ? &criteria : nullptr, v_.Compress1567Done,
                           stepper_.Pending() ? &stepper_.Reader() : nullptr);
    if (!d.errorLine.empty()) window_.WriteLine(d.errorLine + "\r\n");
    // With the data file missing, the box, shown_ and the search texts keep their values; only the
    // error line is written.
    if (!d.dataFileMissing) {
      stillSearching = d.stillSearching;
      // A report that does not satisfy the search leaves the box as it was and only updates the
      // progress text.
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
        // A shown report clears the no-pass note and the group 00 mark, because the present choice
        // passes something again.
        nothingPasses_.clear();
        selectionHid00_ = false;
        // shown_ records the record and its position for BackToShownReport and RecordsRenumbered.
        shown_ = ShownReport{true,       record,          v_.ViewRecordNo, v_.ViewLastRecordNo,
                             v_.ViewDay, v_.CurrentDayDir};
        if (auto c = ViewColoursFor(ctx_.settings.preferences, record.Stars)) screen_.colours = *c;
      }
      // The message line says what could not be read and whether the report
      // was filed cut short, and nothing otherwise.
      SetStatusLine2(ReportMessageLine(d));
    }
    // The form comes back after a display only while no filter, exchange or date dialog is open.
    if (v_.SearchActive && !SelectionDialogOpen()) screen_.searchFormVisible = true;
  });
  Changed();
  // A failure inside Guarded gives false, the same answer as a report that was shown.
  return ok && stillSearching;
}

void ViewerController::SetViewColours(int Stars) {
  if (auto c = ViewColoursFor(ctx_.settings.preferences, Stars)) {
    screen_.colours = *c;
    Changed();
  }
}

void ViewerController::Compress1567() {
  // The box is redrawn only when the call reports that it changed the lines.
  if (quorlen::Compress1567(screen_.lines, v_.ViewRecord.Rrn, v_.Compress1567Done)) {
    ++screen_.linesRevision;
    Changed();
  }
}

std::uint16_t ViewerController::DisplayedRrn() const {
  return v_.ViewRecord.Rrn;
}

// --- stepping ---

void ViewerController::GetReportFromFile(bool Backward, bool Start) {
  stepper_.Start(StepRequest{Backward, Start, false, false});
}

void ViewerController::ShowNothingFound() {
  screen_.busyCursor = false;
  HideSearchForm();
}

void ViewerController::ShowStepEnd(const ViewerStep& st) {
  ViewerState& v = v_;
  // Running out of reports, or a stop by Esc, drops the busy cursor and the search form.
  if (st.exhausted || v.StopStepping) ShowNothingFound();
  if (st.exhausted) search_.StepRanOut(st.searching && shown_.valid);
  // When the index exists but the step failed, ran out or was stopped, the position is restored
  // before anything is drawn again.
  if (!st.indexMissing && (st.recordFails || st.exhausted || v.StopStepping)) {
    if (st.searching && shown_.valid) {
      // A search steps its position from report to report without showing
      // them: ending without a match, it goes back to the report on the
      // screen, which Print, F8 and F9 then act on.
      BackToShownReport();
    } else {
      st.BackToEntry(v);
    }
    // Except for the starting call, the restored record is displayed again when it has a date.
    if (!st.startCall && !v.ViewRecord.Date.empty()) DisplayReport(v.ViewRecord);
  }
  if (st.searching && st.exhausted && v.SearchActive) {
    // The search has run to the end of the store: the form says where it
    // stopped and what it looked at last, and the status line stops
    // saying "Searching".
    screen_.searchText1 = RecordDateTimeText(v.LastReadRecord);
    // Backward searches end at the first report and forward ones at the last.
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
    // Once any step under the present choice hid group 00 reports, later messages keep saying so.
    // A new selection, a shown report or the return to the live view clears the mark.
    if (st.hiddenAsGroup00 > 0) selectionHid00_ = true;
    // An RRN count of 0 or 1 counts as an empty RRN table in the message.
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
  // Clearing the list keeps each skipped day from being reported again at the next step end.
  v.SkippedDays.clear();
}

// --- commands ---

void ViewerController::StepOne(bool backward) {
  if (v_.SearchActive) v_.SearchRunning = true;
  window_.ResetViewIdleCountdown();
  // A step leaves the mark of the other end; at its own end it only beeps.
  (backward ? v_.AtLastReport : v_.AtFirstReport) = false;
  // For example, with AtLastReport set, F9 only beeps. F8 first clears AtLastReport and then steps
  // back.
  if (!(backward ? v_.AtFirstReport : v_.AtLastReport)) {
    v_.LastStepKey = backward ? 8 : 9;
    GetReportFromFile(backward, false);
  } else {
    window_.MessageBeep(0);
    // Only the beep: no search goes on from the report on the screen.
    v_.SearchRunning = false;
    // The earlier no-pass message is said again, so the beep comes with its reason.
    if (!nothingPasses_.empty()) SetStatusLine2(nothingPasses_);
  }
}

void ViewerController::AfterStepCommand() {
  if (v_.SearchActive && !SelectionDialogOpen()) screen_.searchFormVisible = true;
  // Whether the print items are enabled is checked again at every step command.
  screen_.printItemsEnabled = window_.PrinterFound();
  Changed();
  window_.Status();
}

void ViewerController::F8prior2Click() {
  // While a subsystem holds the viewer, F8 does nothing at all.
  if (ctx_.registry.ViewerHeld()) return;
  Guarded(ctx_.state, "F8prior2Click", [&] {
    v_.Compress1567Done = false;
    // The first F8 from the live view enters the viewer at the latest report, with the exchange
    // choice cleared. Later presses step back.
    if (!ctx_.viewer.ViewingMode) {
      ctx_.viewer.ViewingMode = true;
      window_.ShowViewerFace();
      ClearView();
      // -1 and an empty directory mean there is no saved position, so the first report found is
      // shown.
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
  if (!ctx_.viewer.ViewingMode) {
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
  if (search_.TakeBoxes()) StepOne(backward);
}

void ViewerController::F7Search1Click() {
  // Nothing happens while a subsystem holds the viewer or a DDE copy order is being started.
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

void ViewerController::SearchFormOk(const std::string& box1, const std::string& box2,
                                    std::uint16_t andOr, bool forward) {
  // When the search does not take the form's texts, nothing steps and the viewer is not entered.
  if (!search_.TakeForm(box1, box2, andOr)) return;
  if (!ctx_.viewer.ViewingMode) {
    F8prior2Click();  // entering starts at the latest report
    return;
  }
  // The guard is named after the key the button stands for: Ok steps back like F8, and F9 steps
  // forward.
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
  // Without a shown report, the position stays where the step left it.
  if (!shown_.valid) return;
  v_.ViewRecord = shown_.record;
  v_.ViewRecordNo = shown_.no;
  v_.ViewLastRecordNo = shown_.last;
  v_.ViewDay = shown_.day;
  // ViewDay and MonitorDay both return to the shown report's day.
  v_.MonitorDay = shown_.day;
  v_.CurrentDayDir = shown_.dayDir;
  // The saved position equals the shown one again, as after DisplayReport.
  v_.SavedViewRecordNo = shown_.no;
  v_.SavedViewDayDir = shown_.dayDir;
  ctx_.viewer.CurrentViewStorageDir =
      StorageDir(ctx_.state.WorkDir, shown_.record, ctx_.tables.ExchangeNames);
}

void ViewerController::ClearView() {
  screen_.lines.clear();
  // An empty box has no shown report, so BackToShownReport does nothing until the next display.
  shown_.valid = false;
  ++screen_.linesRevision;
  window_.ResetViewIdleCountdown();
}

void ViewerController::SayNotAvailable(const std::string& note) {
  // The note stands in the form's state text until the search sets another one.
  screen_.searchState = note;
  Changed();
}

void ViewerController::Esc1Click() {
  if (v_.DdeCopyStarting) return;
  Guarded(ctx_.state, "Esc1Click", [&] {
    screen_.expandN7Visible = false;
    screen_.n7Expanded = false;
    screen_.printItemsEnabled = false;
    // StopStepping asks a running step to end, and ShowStepEnd treats it like running out of
    // reports.
    v_.StopStepping = true;
    if (auto c = ViewColoursFor(ctx_.settings.preferences, 0)) screen_.colours = *c;
    // With a search active, Esc ends only the search and goes back to the latest report. Without
    // one, it returns to the live view. Both paths leave SearchActive false.
    if (v_.SearchActive) {
      screen_.busyCursor = false;
      HideSearchForm();
      v_.SearchRunning = false;
      v_.SearchActive = false;
      Changed();
      GetReportFromFile(true, true);
    } else {
      ResetViewerForLiveView();
      if (ctx_.viewer.ViewingMode) {
        ctx_.viewer.ViewingMode = false;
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
  // The record, filter, exchange and jump texts are kept, so that F6 (EnterViewer) can return to
  // them.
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
  // The filter falls back to the default filter when the preferences ask for it, otherwise to 0
  // (none).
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

// --- the date and time jump ---

bool ViewerController::BeginDateTimeJump() {
  if (ctx_.registry.ViewerHeld() || v_.DdeCopyStarting) return false;
  // Empty targets are preset to today and to now from the program's clock.
  if (v_.GotoDate.empty()) v_.GotoDate = TodayStr(ctx_.clock);
  if (v_.GotoTime.empty()) v_.GotoTime = NowTimeStr(ctx_.clock);
  if (!ctx_.viewer.ViewingMode) {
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
      GotoDay(ctx_.state, ctx_.viewer, ctx_.clock, v_.GotoDate);
      // When the day reached differs from the date asked for (compared on its first kIndexDateMax
      // characters), the time becomes 000000 before GotoHour.
      if (v_.GotoDate.substr(0, kIndexDateMax) != v_.ViewDay) v_.GotoTime = "000000";
      GotoHour(ctx_.state, ctx_.viewer, v_.GotoTime);
    }
    v_.TimeDateDialogOpen = false;
    const bool entering = !ctx_.viewer.ViewingMode;
    if (entering) ctx_.viewer.ViewingMode = true;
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
      // The queued request shows the last passing report at or before the target.
      stepper_.Queue(StepRequest{true, false, true, true});
    } else if (v_.SearchActive) {
      screen_.searchFormVisible = true;
    }
  });
  Changed();
}

void ViewerController::EnterViewer() {
  // F6 does nothing when the viewer is already up or a subsystem holds it.
  if (ctx_.viewer.ViewingMode || ctx_.registry.ViewerHeld()) return;
  Guarded(ctx_.state, "TerminalKeyDown", [&] {
    ReferenceTables& t = ctx_.tables;
    v_.ViewRecord = v_.SavedViewRecord;
    t.ExchangeFilter = v_.SavedExchangeFilter;
    SelectFilter(t, v_.SavedFilterNo);
    v_.GotoDate = v_.SavedGotoDate;
    v_.GotoTime = v_.SavedGotoTime;
    ctx_.viewer.ViewingMode = true;
    window_.ShowViewerFace();
    window_.HideBottomLine();
    ClearView();
    v_.SavedViewRecordNo = -1;
    v_.SavedViewDayDir.clear();
    window_.Status();
    // The report at the kept position itself when it still passes (a step
    // forward and back would land one short at the end of the store), else
    // the nearest one before it, else after it.
    stepper_.Queue(StepRequest{true, false, true, true});
    screen_.printItemsEnabled = window_.PrinterFound();
  });
  Changed();
}

void ViewerController::OpenForChosenReport() {
  if (ctx_.viewer.ViewingMode) {
    v_.SearchActive = false;
    v_.AtFirstReport = v_.AtLastReport = false;
    window_.ShowViewerFace();
    return;
  }
  ctx_.viewer.ViewingMode = true;
  window_.ShowViewerFace();
  ClearView();
  window_.Status();
  Changed();
}

void ViewerController::OpenSelectionDialog(bool& dialogOpen) {
  window_.HideBottomLine();
  // DialogCancelled stays true while the dialog is open; CloseSelectionDialog then sets it to the
  // dialog's outcome.
  ctx_.state.DialogCancelled = true;
  dialogOpen = true;
  HideSearchForm();
  Changed();
}

template <typename Choose>
void ViewerController::CloseSelectionDialog(bool& dialogOpen, bool cancelled, const char* where,
                                            Choose choose) {
  // The open flag is cleared before the choice is applied, so later displays can bring back the
  // search form.
  dialogOpen = false;
  ctx_.state.DialogCancelled = cancelled;
  Guarded(ctx_.state, where, [&] {
    choose();
    AfterSelection(cancelled);
  });
  Changed();
}

bool ViewerController::BeginSelectFilter() {
  if (v_.DdeCopyStarting || ctx_.registry.ViewerHeld()) return false;
  OpenSelectionDialog(v_.FilterDialogOpen);
  return true;
}

void ViewerController::EndSelectFilter(bool cancelled, std::uint8_t filterNo) {
  CloseSelectionDialog(v_.FilterDialogOpen, cancelled, "F3FilterClick",
                       [&] { SelectFilter(ctx_.tables, filterNo); });
}

bool ViewerController::BeginSelectExchange() {
  if (v_.DdeCopyStarting) return false;
  OpenSelectionDialog(v_.ExchangeDialogOpen);
  return true;
}

void ViewerController::EndSelectExchange(bool cancelled, std::uint8_t exchange) {
  CloseSelectionDialog(v_.ExchangeDialogOpen, cancelled, "F4Exchange1Click", [&] {
    // An exchange number out of range falls back to 0, which means no exchange choice.
    ctx_.tables.ExchangeFilter = exchange < kExchangeCount ? exchange : 0;
    if (!ctx_.viewer.ViewingMode) {
      // The latest report of the choice is read whatever the outcome.
      v_.LastStepKey = 0;
      v_.AtFirstReport = false;
      v_.AtLastReport = false;
      GetReportFromFile(true, true);
    }
  });
}

void ViewerController::AfterSelection(bool cancelled) {
  selectionHid00_ = false;  // a new choice: what it leaves out is found anew
  v_.LastStepKey = 0;
  v_.AtFirstReport = false;
  v_.AtLastReport = false;
  if (!ctx_.viewer.ViewingMode) {
    // Cancelling while the viewer is closed leaves it closed. Accepting opens it at the latest
    // passing report.
    if (cancelled) return;
    ctx_.viewer.ViewingMode = true;
    window_.ShowViewerFace();
    window_.Status();
    stepper_.Queue(StepRequest{true, true, false, false});
    return;
  }
  // An open viewer steps back to the nearest report that passes the new choice.
  stepper_.Queue(StepRequest{true, false, false, false});
  window_.ShowViewerFace();
  window_.Status();
}

}  // namespace quorlen
