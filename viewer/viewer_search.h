#pragma once
// The viewer's search: the texts of the search form and their histories,
// OK (backward), F9 (forward), Cancel, the steps the idle handler takes
// (one report examined after another, a few milliseconds an idle pass), the
// progress the form shows, and the helper threads that read and compare the
// bodies of the reports the search meets next.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/day_index.h"
#include "viewer/report_display.h"
#include "viewer/search_ahead.h"

namespace quorlen {

struct ReferenceTables;
struct SharedState;
struct ViewerState;
struct ViewerScreen;
class ViewerController;
class ViewerStepper;
class ViewerWindow;

class ViewerSearch {
 public:
  // How long one idle pass of a search examines reports.
  static constexpr std::int64_t kSliceMs = 4;

  ViewerSearch(const SharedState& shared, const ReferenceTables& tables, ViewerState& viewer,
               ViewerWindow& window, ViewerController& view, ViewerStepper& stepper);

  // --- the form ---
  // OK and F9 take the form's texts: false when both are empty (the search
  // form closes and no step follows).
  bool TakeForm(const std::string& box1, const std::string& box2, std::uint16_t andOr);
  // F8 and F9 with the form open: the search takes what the boxes hold.
  // False when they are empty (the form closes and no step follows).
  bool TakeBoxes();
  void KeepSearchStr();
  void CancelBtnClick();
  // The Down arrow drops the history list down and ends the search.
  void DropHistory();
  // Alt+F7: the search ends at once.
  void StopSearch();
  // A step of the search ran out at an end of the store with a report on
  // the screen: the end marks are the search's, and go with it.
  void StepRanOut(bool withShownReport) { endMarks_ = withShownReport; }

  // --- the idle handler ---
  bool StepAllowed() const;
  void Step();
  // The one-second timer: the search form shows the date and time of the
  // report the running search has reached.
  void Progress();

  // --- inside a step ---
  // A search step passing a report that does not match: what showing it
  // would have changed. True when the step goes on to the next report.
  bool PassedWithoutMatch(const TDayIndexRecord& record);
  // The verdicts worked out ahead are held for one slice only.
  void DropVerdicts();
  void SetHelpers(int helpers);

 private:
  bool BodyLacks(const TDayIndexRecord& record, const SearchCriteria& criteria);
  void FeedSearchAhead(std::int32_t n);
  // Cancel, Alt+F7 or the history list: the search is over.
  void End();
  // Cancel, Alt+F7 or the history list while a search is running.
  void EndSearchBetweenSteps();
  void CloseForm();

  const SharedState& shared_;
  const ReferenceTables& tables_;
  ViewerState& v_;
  ViewerWindow& window_;
  ViewerController& view_;
  ViewerScreen& screen_;
  ViewerStepper& stepper_;
  // The end marks were left by a search that ran out and went back to the
  // report shown: they hold only while that search does.
  bool endMarks_ = false;
  // What the search keeps from report to report, and the paths of the
  // records passed.
  BodySearchScratch scratch_;
  // The search's verdicts on the reports it meets next, worked out ahead by
  // helper threads; held for one slice only, like the files. The pace (the
  // reports a slice answers per millisecond) tells how far ahead the
  // stream reaches, so that a slice ends with few verdicts it never uses.
  static constexpr std::int32_t kMaxAhead = 4096;
  int helpers_ = SearchAhead::HelpersForThisMachine(7);
  std::unique_ptr<SearchAhead> ahead_;
  std::chrono::steady_clock::time_point sliceStart_;
  bool sliceAnswering_ = false;
  std::int64_t sliceAnswers_ = 0;
  double answersPerMs_ = 500;
};

}  // namespace quorlen
