#pragma once
// The rules of the pop-up alarm window ("Alarm"): its two lists of alarm
// lines ("Current", filled by the store writer, and "Reload", rebuilt from a
// day's index in slices), the day chosen for the reload, the acknowledgement
// that stops the blinking, and the way a line's report reaches the main
// window's viewer. The window shows this state and passes keys and clicks on.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "callout/alarm_line.h"
#include "callout/callout_state.h"
#include "core/day_index.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "core/viewer_state.h"
#include "platform/clock.h"

namespace quorlen {

// What the pop-up asks of the main window.
class PopUpHost {
 public:
  virtual ~PopUpHost() = default;
  // Brings the viewer up for a report chosen here: when it is shown already,
  // its search and end-of-store marks are cleared and its report box is
  // focused; otherwise the main window switches to the viewer.
  virtual void OpenViewer() = 0;
  // Shows record (ViewDay, CurrentDayDir and ViewRecordNo are set to it)
  // and keeps that place as the viewer's saved one.
  virtual void DisplayReport(const TDayIndexRecord& record) = 0;
  virtual void StopSound() = 0;
  // Ctrl+F6: stops a running import of "rep.lll", else starts one.
  virtual void ToggleImport() = 0;
  // A key of the lists that is not theirs, for the live terminal's key map
  // (key and modifiers as the window system gives them).
  virtual void OtherKey(int key, int modifiers) = 0;
};

class PopUpModel {
 public:
  using Box = PopUpService::Box;
  // Day-index records read per reload slice.
  static constexpr std::int32_t kReloadSlice = 2000;

  PopUpModel(Clock& clock, const Settings& settings, SharedState& shared, ViewerState& viewer,
             CallOutState& state);

  AlarmLineList& Lines(Box box) { return lines_[box == Box::Alarm ? 0 : 1]; }
  const AlarmLineList& Lines(Box box) const { return lines_[box == Box::Alarm ? 0 : 1]; }

  // The current list keeps at most kCurrentLimit lines: past it the oldest
  // kCurrentDrop go at once (the Reload page lists every alarm of a day),
  // counted until the list is cleared.
  static constexpr std::size_t kCurrentLimit = 10000;
  static constexpr std::size_t kCurrentDrop = 1000;
  // A line at the end of the current list.
  void AddCurrentLine(std::string line);
  // Clear: the current list empty, nothing dropped.
  void ClearCurrent();
  // Lines of the current list dropped since it was last cleared.
  std::size_t droppedLines() const { return dropped_; }
  std::size_t currentLimit() const { return currentLimit_; }
  // Another bound (tests).
  void SetCurrentLimit(std::size_t limit, std::size_t drop);
  // The first n lines of the current list go when erase runs (the window
  // takes their rows out around it).
  std::function<void(std::size_t n, const std::function<void()>& erase)> droppingFirst;
  // A list was emptied or replaced as a whole (the window shows it anew).
  std::function<void(Box)> changed;
  // Lines were added at the end of a list (the window adds their rows).
  std::function<void(Box)> appended;
  std::function<void()> beep;

  // The day field's text; today when the window is made.
  std::string DateInput;
  void FormCreate();

  // Blinking ends: PopUpBlink off, no colour.
  void Acknowledge();

  // The day field holds a valid day.
  bool CheckDate() const;
  // One day back / forward (forward only up to tomorrow); a bad entry is
  // replaced by the last valid day.
  void SpinButton1DownClick();
  void SpinButton1UpClick();

  // Starts the reload of the day field's day; false (with a beep, the list
  // untouched) when it is no valid day.
  bool ReloadBtnClick();
  // One slice of the reload; true while records are left. A renumbering of
  // the listed day (ReloadRestart) starts it over.
  bool ReloadSlice();
  bool Reloading() const { return reloading_; }

  // Shows the report of line index of box in the viewer. A line whose record
  // the day index does not hold shows nothing and leaves the viewer on the
  // day's last record.
  void ShowLine(Box box, int index, PopUpHost& host);
  // Removes line index of box; the selection afterwards (-1: none). The
  // window takes the row out of its view itself.
  int DeleteLine(Box box, int index);

 private:
  void Changed(Box box) {
    if (changed) changed(box);
  }
  void Appended(Box box) {
    if (appended) appended(box);
  }
  bool Listed(const TDayIndexRecord& r) const;

  Clock& clock_;
  const Settings& settings_;
  SharedState& shared_;
  ViewerState& viewer_;
  CallOutState& state_;
  std::array<AlarmLineList, 2> lines_;
  std::size_t currentLimit_ = kCurrentLimit;
  std::size_t currentDrop_ = kCurrentDrop;
  std::size_t dropped_ = 0;
  bool reloading_ = false;
  DayIndexFile index_;
  std::int32_t next_ = 0;
  std::int32_t count_ = 0;
  std::vector<TDayIndexRecord> batch_;
};

}  // namespace quorlen
