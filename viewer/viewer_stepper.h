#pragma once
// The viewer's walk through the store: one step moves from report to report
// (back, forward, across days) until one passes the filter and the exchange
// choice, reading index records only. The viewer shows what the step finds;
// a search step asks the search whether a passing report matches.
//
// A step that has to skip many reports works in slices: after
// kPassesPerSlice records it posts its next slice to the event loop, so the
// window never hangs and Esc can stop the step (StopStepping) at its next
// slice.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/day_index.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "platform/post.h"

namespace quorlen {

struct ProgramContext;
struct ViewerState;
class ViewerController;
class ViewerSearch;
class ViewerWindow;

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

  // The viewer's position now is where the step goes back to when it ends
  // without a report.
  void KeepEntry(const ViewerState& v);
  void BackToEntry(ViewerState& v) const;
};

class ViewerStepper {
 public:
  static constexpr int kPassesPerSlice = 20000;

  ViewerStepper(ProgramContext& ctx, ViewerWindow& window, Poster& poster, ViewerController& view,
                ViewerSearch& search);

  // A step now, unless one runs: then it is left out (Start) or waits for
  // the one running (Queue).
  void Start(const ViewerStepRequest& request);
  void Queue(const ViewerStepRequest& request);
  // Runs the next slice of the step in progress.
  void Continue() {
    if (step_) RunSlice();
  }
  // Runs a step in progress to its end (tests and shutdown).
  void Finish() {
    while (step_) RunSlice();
  }
  bool Pending() const { return step_.has_value(); }
  // Records of the day Date moved (a late report was filed): the step under
  // way keeps the places it came from and last read on the same reports.
  void RecordsRenumbered(const std::string& Date,
                         const std::function<std::int32_t(std::int32_t)>& newNumber);
  const ViewerStep* step() const { return step_ ? &*step_ : nullptr; }
  void SetPassesPerSlice(int passes) { passesPerSlice_ = passes > 0 ? passes : 1; }
  void SetSearchReportsPerStep(int reports) { searchReportsPerStep_ = reports > 0 ? reports : 1; }

  // What the search reads while a slice runs: the open index, its size,
  // the data file bodies are read from, and the filter.
  std::int32_t IndexSize() const { return indexSize_; }
  bool ReadRange(std::int32_t first, std::int32_t count, std::vector<TDayIndexRecord>& records) {
    return index_.ReadRange(first, count, records) == 0;
  }
  DataFileReader& Reader() { return reader_; }
  // Whether the filter lets the report through (its data file looked for
  // once a slice). The viewer's position and folders are not touched, so the
  // search may ask about reports ahead of the one it stands on.
  bool PassesFilter(const TDayIndexRecord& record);

 private:
  void StartStep(const ViewerStepRequest& request);
  void RunSlice();
  // One pass; true when the step's loop ends.
  bool Pass();
  void FinishStep();
  // Reads the index's size again (reports may have been stored meanwhile).
  void RefreshIndexSize();
  void OpenViewIndex();
  // Record n of the open index, read ahead in the step's direction.
  bool ReadRecord(std::int32_t n, TDayIndexRecord& record);
  // Whether the record finds a whole report in its data file (only whether
  // one starts there, unless whole). One that does not (past the file's end,
  // in filler, a report cut by a crash that runs into the filler or the next
  // report) is passed over like a report the filter leaves out, its data
  // file named once in the error log.
  bool FindsReport(const TDayIndexRecord& record, bool whole);
  // A report left out only because the selection leaves group 00 out.
  bool HiddenAsGroup00(const TDayIndexRecord& record);
  // Nothing stays open between slices; the next one opens the files again.
  void CloseFiles();

  ProgramContext& ctx_;
  ViewerState& v_;
  ViewerWindow& window_;
  Poster& poster_;
  // A slice posted for a stepper that has gone meanwhile does not run.
  std::shared_ptr<ViewerStepper*> self_ = std::make_shared<ViewerStepper*>(this);
  ViewerController& view_;
  ViewerSearch& search_;
  std::optional<ViewerStep> step_;
  std::deque<ViewerStepRequest> queue_;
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
  StoragePathMemo paths_;
  std::uint16_t passCounter_ = 0;
};

}  // namespace quorlen
