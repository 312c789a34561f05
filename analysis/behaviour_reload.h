#pragma once
// The behaviour window's day reload: the behaviour lines of a stored day,
// rebuilt from its RRN 35 and VLR reports into ReloadBox. An idle-pass job
// in bounded slices: each Step reads a few records of the day index (the
// count is read again every slice, so records appended meanwhile are taken
// too) and their bodies with the store's own reader. Its SSF and VLR tables
// are its own, apart from the live steps'.

#include <cstdint>
#include <span>
#include <string>

#include "analysis/behaviour_steps.h"
#include "analysis/behaviour_values.h"
#include "core/day_index.h"
#include "core/reference_tables.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "platform/clock.h"

namespace quorlen {

// The day buttons of the Reload page. ReloadDate is the last valid day; a
// button on a typed text that is a date moves it a day back, or forward
// while the day has begun, and is true; on any other text it is false (the
// window beeps). The date box shows ReloadDate afterwards in either case, so
// an invalid entry gives way to the last valid day.
struct ReloadDayButtons {
  std::string ReloadDate;
  bool Step(const std::string& typed, int direction, const std::string& today);
};

class BehaviourReload {
 public:
  BehaviourReload(Clock& clock, SharedState& shared, const ReferenceTables& tables,
                  const Settings& settings, AnalysisState& state, BehaviourLists& lists)
      : clock_(clock),
        shared_(shared),
        tables_(tables),
        settings_(settings),
        state_(state),
        lists_(lists) {}

  // Starts the reload of Day (yyyymmdd) for one exchange (0: all); with
  // overview the overview file is written anew. False (nothing started)
  // when Day is no calendar date.
  bool Start(const std::string& Day, int exchangeFilter, bool overview);
  // One slice of at most records index records; true while work is left.
  bool Step(std::size_t records);
  // Records of the day Date moved (a late report was filed): a reload of
  // that day that has read past the first of them starts over, so the late
  // report is taken in its place and no report twice.
  void RecordsRenumbered(const std::string& Date, std::int32_t first);
  // "Cancel" and "Select Exchange": the reload ends at its next slice.
  void Cancel() { cancel_ = true; }
  bool Running() const { return running_; }
  // "n / total" of the running reload.
  std::string ProgressText() const;
  std::int32_t Done() const { return next_; }

  // The routines on one stored report (for the reload and its tests).
  void ReloadBehaviour(std::span<const std::string> VB, const TDayIndexRecord& record);
  void ReloadVlr(std::span<const std::string> VB, const TDayIndexRecord& record);

 private:
  void Finish();

  Clock& clock_;
  SharedState& shared_;
  const ReferenceTables& tables_;
  const Settings& settings_;
  AnalysisState& state_;
  BehaviourLists& lists_;
  DayIndexFile index_;
  std::string day_;
  int filter_ = 0;
  bool overview_ = false;
  bool running_ = false;
  bool cancel_ = false;
  std::int32_t next_ = 0;
  std::int32_t total_ = 0;
};

}  // namespace quorlen
