#pragma once
// The report viewer without its windows: stepping through the store one
// passing report at a time (F8 back, F9 forward, across days), the search
// with its two texts and histories (one report examined per idle pass), Esc,
// and the date and time jump. The main window, the search form and the date
// dialog are thin adapters that pass keys and texts in and show `screen()`.
//
// A step that has to skip many reports reads index records only and works in
// slices: after kPassesPerSlice records it asks the window to call
// ContinueStep() from the event loop, so the window never hangs and Esc can
// stop the step (StopStepping) at its next slice.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/day_index.h"
#include "core/report_body.h"
#include "viewer/report_display.h"
#include "viewer/search_ahead.h"

namespace quorlen {

struct ProgramContext;
struct ViewerState;

// What the viewer asks of the main window.
class ViewerWindow {
 public:
  virtual ~ViewerWindow() = default;
  // screen() changed: the window brings its widgets in line with it.
  virtual void ScreenChanged() = 0;
  // A line into the live terminal, as if received.
  virtual void WriteLine(const std::string& text) = 0;
  // 0: the default beep.
  virtual void MessageBeep(std::uint32_t kind) = 0;
  // Refreshes the status lines.
  virtual void Status() = 0;
  // The viewer's face: the report box shown and focused in the viewing
  // layout; or the live terminal back in the online layout.
  virtual void ShowViewerFace() = 0;
  virtual void ShowLiveFace() = 0;
  // Calls ContinueStep() soon, from the event loop.
  virtual void ScheduleContinuation() = 0;
  // The texts now in the search form's two boxes.
  virtual std::pair<std::string, std::string> SearchBoxTexts() = 0;
  // Every viewer command puts the idle return to the live view off again.
  virtual void ResetViewIdleCountdown() {}
  // The main port's feed pauses while a step reads the store.
  virtual void PausePort(bool /*on*/) {}
  virtual bool PrinterFound() { return false; }
  virtual void ShowBottomLine() {}
  virtual void HideBottomLine() {}
};

// What the viewer's windows show.
struct ViewerScreen {
  std::vector<std::string> lines;   // the report box
  std::uint64_t linesRevision = 0;  // counts every new content of the box
  ViewColours colours;
  bool busyCursor = false;
  bool expandN7Visible = false;  // the "Expand N7" menu item
  bool n7Expanded = false;
  // The message line, put there anew at each revision.
  std::string statusLine2;
  std::uint64_t statusLine2Revision = 0;
  bool printItemsEnabled = false;

  // The search form.
  bool searchFormVisible = false;
  std::string searchBox1, searchBox2;  // put into the boxes when the form is shown
  std::uint64_t searchBoxesRevision = 0;
  std::string searchText1;                      // date and time of the report looked at last
  std::string searchState;                      // searching, found, where it ended, or a note
  std::vector<std::string> history1, history2;  // sorted, each text once
  std::uint16_t searchAndOr = 0;
};

inline constexpr const char* kNoReportsFound = "No Reports Found !!!";
// What the search form says of the search.
inline constexpr const char* kSearching = "Searching ...";
inline constexpr const char* kSearchFound = "Found";
inline constexpr const char* kSearchEndedAtFirst = "Not found: the first report was reached";
inline constexpr const char* kSearchEndedAtLast = "Not found: the last report was reached";
inline constexpr const char* kPrintingNotAvailable = "Printing is not available yet";
inline constexpr const char* kCopyingNotAvailable = "Copying is not available yet";

// One step of the viewer (its request and its progress between slices).
struct ViewerStepRequest {
  bool backward = true;
  bool start = false;
  // The first pass looks at the position itself instead of moving.
  bool inclusive = false;
  // When nothing is found at or before the position: look after it.
  bool thenForward = false;
};

struct ViewerStep {
  // No record read yet on the step's day. Not -1: a day whose index holds no
  // record puts the position at -1, and that must not look like a record
  // already read (which would end the step as if the store ended there).
  static constexpr std::int32_t kNothingRead = INT32_MIN;

  ViewerStepRequest request;
  bool startCall = false;
  bool searching = false;  // a step of a search
  bool cont = false;
  std::int32_t lastRead = kNothingRead;
  bool exhausted = false;
  bool firstPass = true;
  bool indexMissing = false;
  bool recordFails = false;
  std::string today;
  TDayIndexRecord entryRecord;
  std::int32_t entryNo = 0;
  std::int32_t entryLast = 0;
  std::string entryDay;
  std::string entryDayDir;
  // A search step goes on past reports that do not match until this tick
  // (or this many reports) and then ends, as if it had ended at the last.
  std::int64_t searchUntilMs = 0;
  int searchReportsLeft = 0;
  // Reports passed over only because the filter or exchange choice leaves
  // out group 00 (an RRN the RRN table does not hold).
  int hiddenAsGroup00 = 0;
};

// What the message line says when a step under a filter or an exchange
// choice finds no report: which way, and why group 00 reports were passed
// over when they were. Empty without a selection.
std::string NothingPassesText(bool start, bool backward, bool selection, int hiddenAsGroup00,
                              bool rrnTableEmpty);

class ViewerController {
 public:
  static constexpr int kPassesPerSlice = 20000;
  // How long one idle pass of a search examines reports.
  static constexpr std::int64_t kSearchSliceMs = 4;

  ViewerController(ProgramContext& ctx, ViewerWindow& window);

  const ViewerScreen& screen() const { return screen_; }

  // --- the display ---
  // Shows the stored report of record (the caller has set ViewRecordNo and
  // CurrentDayDir to its position). True when a search is active and the
  // report does not satisfy it (nothing was shown); false when it was shown.
  bool DisplayReport(const TDayIndexRecord& record);
  // The view's colours for a report of Stars urgency (0..3).
  void SetViewColours(int Stars);
  // Condenses an RRN 1567 report in the view (Ctrl+F2).
  void Compress1567();
  std::uint16_t DisplayedRrn() const;

  // --- stepping ---
  // One step: Start enters at the latest report; otherwise one passing
  // report back or forward. Does nothing while a step runs.
  void GetReportFromFile(bool Backward, bool Start);
  // Runs the next slice of the step in progress.
  void ContinueStep();
  bool StepPending() const { return step_.has_value(); }
  // Runs a step in progress to its end (tests and shutdown).
  void FinishSteps();
  void SetPassesPerSlice(int passes) { passesPerSlice_ = passes > 0 ? passes : 1; }
  // The most reports one search step examines besides its time (tests).
  void SetSearchReportsPerStep(int reports) { searchReportsPerStep_ = reports > 0 ? reports : 1; }
  // Threads that read and compare the bodies of the reports a search meets
  // next, beside the window's own thread (0: the window's thread alone).
  // Set before a search starts.
  void SetSearchHelpers(int helpers);

  // --- commands ---
  void F8prior2Click();
  void F9Next2Click();
  void F7Search1Click();
  void AskForSearch();
  void Esc1Click();
  // Alt+F7: the search ends at once.
  void StopSearch();
  // The viewer's state back to the live view (the idle minutes ran out).
  void ResetViewerForLiveView();

  // --- the search form ---
  void OkBtnClick(const std::string& box1, const std::string& box2, std::uint16_t andOr);
  void F9Click(const std::string& box1, const std::string& box2, std::uint16_t andOr);
  void CancelBtnClick();
  // The Down arrow drops the history list down and ends the search.
  void DropHistory();
  // A button of the form whose service this program does not have yet
  // (printing, copying): the form says so.
  void SayNotAvailable(const std::string& note);
  void KeepSearchStr();

  // --- the idle handler ---
  bool SearchStepAllowed() const;
  void SearchStep();
  // The one-second timer: the search form shows the date and time of the
  // report the running search has reached.
  void SearchProgress();

  // --- the date and time jump (F5) ---
  // Before the dialog: false when the jump may not run now. Enters the
  // viewer (latest report) when it is off and presets the target.
  bool BeginDateTimeJump();
  // F3 and F4, around the Select Filter and Select Exchange dialogs. Begin
  // is false when the command does nothing at all (a DDE copy order is being
  // started; for F3 also while a subsystem holds the viewer). End takes the
  // choice the dialog left (its value at opening when cancelled) and opens
  // or refreshes the viewer.
  // F6 in the live view: back into the viewer at the report it was left
  // on, with the filter, exchange and date-jump texts of then.
  void EnterViewer();
  // Another window (the pop-up alarm list) is about to show a report: the
  // viewer comes up empty and takes no step of its own; when it is up
  // already, its search and end-of-store marks are cleared.
  void OpenForChosenReport();
  bool BeginSelectFilter();
  void EndSelectFilter(bool cancelled, std::uint8_t filterNo);
  bool BeginSelectExchange();
  void EndSelectExchange(bool cancelled, std::uint8_t exchange);
  // After the dialog (which has put the target into GotoDate and GotoTime):
  // with ok, shows the last passing report at or before the target.
  void EndDateTimeJump(bool ok);

 private:
  using StepRequest = ViewerStepRequest;
  using Step = ViewerStep;

  void QueueStep(const StepRequest& request);
  void StartStep(const StepRequest& request);
  void RunSlice();
  // One pass; true when the step's loop ends.
  bool Pass();
  void FinishStep();
  std::int32_t IndexSize() const { return indexSize_; }
  // Reads the index's size again (reports may have been stored meanwhile).
  void RefreshIndexSize();
  void OpenViewIndex();
  // Record n of the open index, read ahead in the step's direction.
  bool ReadRecord(std::int32_t n, TDayIndexRecord& record);
  // A search step passing a report that does not match: what showing it
  // would have changed. True when the step goes on to the next report.
  bool PassedWithoutMatch(const TDayIndexRecord& record);
  // Whether the filter lets the report through (its data file looked for
  // once a slice).
  bool PassesFilter(const TDayIndexRecord& record);
  // A report left out only because the selection leaves group 00 out.
  bool HiddenAsGroup00(const TDayIndexRecord& record);
  bool BodyLacks(const TDayIndexRecord& record, const SearchCriteria& criteria);
  void DropVerdicts();

  // One step back (F8) or forward (F9) from the report shown.
  void StepOne(bool backward);
  // F8 and F9: a plain step, or a search step when the search form is open.
  void StepFromSearchForm(bool backward);
  void AfterStepCommand();
  void SearchFormOk(const std::string& box1, const std::string& box2, std::uint16_t andOr,
                    bool forward);
  bool SelectionDialogOpen() const;
  void ShowSearchForm();
  void HideSearchForm();
  void SetStatusLine2(const std::string& text);
  // The viewer's position back on the report the screen shows.
  void BackToShownReport();
  // Cancel, Alt+F7 or the history list while a search is running.
  void EndSearchBetweenSteps();
  // The common end of F3 and F4: the viewer opened (unless cancelled while
  // it was closed) or stepped back to a passing report.
  void AfterSelection(bool cancelled);
  void Changed();

  ProgramContext& ctx_;
  ViewerState& v_;
  ViewerWindow& window_;
  ViewerScreen screen_;
  // The report on the screen and its place in the store.
  struct ShownReport {
    bool valid = false;
    TDayIndexRecord record;
    std::int32_t no = 0;
    std::int32_t last = 0;
    std::string day;
    std::string dayDir;
  };
  ShownReport shown_;
  // The message of the last step that found no report under a selection,
  // said again when F8 or F9 only beeps at that end.
  std::string nothingPasses_;
  // A step under the present choice has passed over group 00 reports.
  bool selectionHid00_ = false;
  // The end marks were left by a search that ran out and went back to the
  // report shown: they hold only while that search does.
  bool searchEndMarks_ = false;
  std::optional<Step> step_;
  std::deque<StepRequest> queue_;
  // The viewer's day index while a slice runs, its size and the records
  // read ahead. Nothing else writes the store while a slice runs, so they
  // hold for the slice; each slice opens the index again.
  DayIndexFile index_;
  std::int32_t indexSize_ = 0;
  std::vector<TDayIndexRecord> ahead_;
  std::int32_t aheadFirst_ = 0;
  int aheadReads_ = 0;  // reads ahead in this step so far
  int passesPerSlice_ = kPassesPerSlice;
  int searchReportsPerStep_ = 1000000;
  // The data file a step reads bodies from, and whether the data files it
  // has looked for are there: held for one slice only.
  DataFileReader reader_;
  std::unordered_map<std::string, bool> dataFiles_;
  // What the search keeps from report to report, and the paths of the
  // records passed.
  BodySearchScratch searchScratch_;
  // The search's verdicts on the reports it meets next, worked out ahead by
  // helper threads; held for one slice only, like the files. The pace (the
  // reports a slice answers per millisecond) tells how far ahead the
  // stream reaches, so that a slice ends with few verdicts it never uses.
  void FeedSearchAhead(std::int32_t n);
  static constexpr std::int32_t kMaxAhead = 4096;
  int searchHelpers_ = SearchAhead::HelpersForThisMachine(7);
  std::unique_ptr<SearchAhead> searchAhead_;
  std::chrono::steady_clock::time_point sliceStart_;
  bool sliceAnswering_ = false;
  std::int64_t sliceAnswers_ = 0;
  double answersPerMs_ = 500;
  StoragePathMemo paths_;
  std::uint16_t passCounter_ = 0;
};

}  // namespace quorlen
