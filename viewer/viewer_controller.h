#pragma once
// The report viewer without its windows: its commands (F8 back, F9 forward,
// F7 search, Esc, the filter and exchange choice, the date and time jump),
// the report shown and `screen()`. The walk through the store is the
// stepper's (viewer_stepper.h), the search's texts and steps the search's
// (viewer_search.h). The main window, the search form and the date dialog
// are thin adapters that pass keys and texts in and show `screen()`.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/day_index.h"
#include "core/service_registry.h"
#include "viewer/report_display.h"
#include "viewer/viewer_search.h"
#include "viewer/viewer_stepper.h"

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
  // The texts now in the search form's two boxes.
  virtual std::pair<std::string, std::string> SearchBoxTexts() = 0;
  // Every viewer command puts the idle return to the live view off again.
  virtual void ResetViewIdleCountdown() = 0;
  // The main port's feed pauses while a step reads the store.
  virtual void PausePort(bool on) = 0;
  virtual bool PrinterFound() = 0;
  virtual void ShowBottomLine() = 0;
  virtual void HideBottomLine() = 0;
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

// What the message line says when a step under a filter or an exchange
// choice finds no report: which way, and why group 00 reports were passed
// over when they were. Empty without a selection.
std::string NothingPassesText(bool start, bool backward, bool selection, int hiddenAsGroup00,
                              bool rrnTableEmpty);

class ViewerController : public ReportHandOn {
 public:
  static constexpr int kPassesPerSlice = ViewerStepper::kPassesPerSlice;
  // How long one idle pass of a search examines reports.
  static constexpr std::int64_t kSearchSliceMs = ViewerSearch::kSliceMs;

  // poster runs the slices of a long step from the event loop.
  ViewerController(ProgramContext& ctx, ViewerWindow& window, Poster& poster);
  ~ViewerController() override;
  ViewerController(const ViewerController&) = delete;
  ViewerController& operator=(const ViewerController&) = delete;

  // ReportHandOn: a late report moved records of a day; the report on the
  // screen and a step under way keep their places on the same reports.
  void RecordsRenumbered(const std::string& Date, std::int32_t first,
                         const std::function<std::int32_t(std::int32_t)>& newNumber) override;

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
  bool StepPending() const { return stepper_.Pending(); }
  // Runs a step in progress to its end (tests and shutdown).
  void FinishSteps() { stepper_.Finish(); }
  void SetPassesPerSlice(int passes) { stepper_.SetPassesPerSlice(passes); }
  // The most reports one search step examines besides its time (tests).
  void SetSearchReportsPerStep(int reports) { stepper_.SetSearchReportsPerStep(reports); }
  // Threads that read and compare the bodies of the reports a search meets
  // next, beside the window's own thread (0: the window's thread alone).
  // Set before a search starts.
  void SetSearchHelpers(int helpers) { search_.SetHelpers(helpers); }

  // --- commands ---
  void F8prior2Click();
  void F9Next2Click();
  void F7Search1Click();
  void AskForSearch();
  void Esc1Click();
  // Alt+F7: the search ends at once.
  void StopSearch() { search_.StopSearch(); }
  // The viewer's state back to the live view (the idle minutes ran out).
  void ResetViewerForLiveView();

  // --- the search form ---
  void OkBtnClick(const std::string& box1, const std::string& box2, std::uint16_t andOr);
  void F9Click(const std::string& box1, const std::string& box2, std::uint16_t andOr);
  void CancelBtnClick() { search_.CancelBtnClick(); }
  // The Down arrow drops the history list down and ends the search.
  void DropHistory() { search_.DropHistory(); }
  // A button of the form whose service this program does not have yet
  // (printing, copying): the form says so.
  void SayNotAvailable(const std::string& note);
  void KeepSearchStr() { search_.KeepSearchStr(); }

  // --- the idle handler ---
  bool SearchStepAllowed() const { return search_.StepAllowed(); }
  void SearchStep() { search_.Step(); }
  // The one-second timer: the search form shows the date and time of the
  // report the running search has reached.
  void SearchProgress() { search_.Progress(); }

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
  friend class ViewerStepper;
  friend class ViewerSearch;
  using StepRequest = ViewerStepRequest;

  // What the screen shows when a step ends (under the step's guard).
  void ShowStepEnd(const ViewerStep& st);
  // A step passed no report it could show: the busy cursor and the search
  // form go.
  void ShowNothingFound();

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
  // The report box emptied for a report still to come.
  void ClearView();
  // F3 and F4 around their dialogs.
  void OpenSelectionDialog(bool& dialogOpen);
  template <typename Choose>
  void CloseSelectionDialog(bool& dialogOpen, bool cancelled, const char* where, Choose choose);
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
  ViewerStepper stepper_;
  ViewerSearch search_;
};

}  // namespace quorlen
