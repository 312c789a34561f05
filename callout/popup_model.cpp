/*
 * Holds the pop-up's two lists of alarm lines and the state of a day reload, and tells the window
 * of changes through the changed, appended, droppingFirst and beep callbacks. AddCurrentLine keeps
 * the Current list bounded by dropping its oldest lines. ReloadBtnClick opens the chosen day's
 * index. ReloadSlice, called again and again, reads that index kReloadSlice records at a time into
 * the Reload list, keeping only the urgencies the preferences allow. ReloadDay in the call-out
 * state keeps the last valid day for the spin buttons and the day field.
 */
#include "callout/popup_model.h"

#include <algorithm>

#include "core/chosen_report.h"
#include "core/day_navigation.h"
#include "core/small_routines.h"
#include "core/store_paths.h"

namespace quorlen {
namespace {

// Columns of an alarm line (from 1).
constexpr std::size_t kLineLength = 44;
// The record number sits in columns 37 to 43 of a line; ShowLine takes the day's year, month and
// day from columns 11, 16 and 19.
constexpr int kRecordCol = 37;
constexpr int kRecordWidth = 7;

// The day "yyyymmdd" Days after Day; false when Day is no calendar date.
bool DayAfter(const std::string& Day, int Days, std::string& out) {
  return IsStoreDate(Day) && ShiftDay(Day, Days, out);
}

// True when now is past the first instant of day: a later date, or day itself once any time past
// midnight has gone by. This is how Up stops at tomorrow.
bool LaterThanStartOf(const DateTime& now, const std::string& day) {
  const std::string today = DateStr(now);
  if (today != day) return today > day;
  return now.hour != 0 || now.minute != 0 || now.second != 0 || now.millisecond != 0;
}

}  // namespace

PopUpModel::PopUpModel(Clock& clock, const Settings& settings, SharedState& shared,
                       ViewerState& viewer, CallOutState& state)
    : clock_(clock), settings_(settings), shared_(shared), viewer_(viewer), state_(state) {}

void PopUpModel::FormCreate() {
  const DateTime now = clock_.Now();
  state_.ReloadDay = DateStr(now);
  DateInput = state_.ReloadDay;
}

void PopUpModel::AddCurrentLine(std::string line) {
  AlarmLineList& current = Lines(Box::Alarm);
  // With the defaults, a list of 10000 lines loses its first 1000 before the new one is added,
  // leaving 9001. droppingFirst lets the window remove its rows around the erase.
  if (current.size() >= currentLimit_) {
    const std::size_t n = std::min(current.size(), std::max<std::size_t>(currentDrop_, 1));
    const auto erase = [&current, n] { current.EraseFirst(n); };
    if (droppingFirst) {
      droppingFirst(n, erase);
    } else {
      erase();
    }
    dropped_ += n;
  }
  current.Add(std::move(line));
}

void PopUpModel::ClearCurrent() {
  Lines(Box::Alarm).Clear();
  dropped_ = 0;
}

void PopUpModel::SetCurrentLimit(std::size_t limit, std::size_t drop) {
  // The limit is at least 1 and drop lies between 1 and the limit, so every drop frees room.
  currentLimit_ = std::max<std::size_t>(limit, 1);
  currentDrop_ = std::clamp<std::size_t>(drop, 1, currentLimit_);
}

void PopUpModel::Acknowledge() {
  state_.PopUpBlink = false;
  state_.PopUpBlinkColour = 0;
}

bool PopUpModel::CheckDate() const {
  std::string day;
  return DayAfter(DateInput, 0, day);
}

void PopUpModel::SpinButton1DownClick() {
  std::string day;
  // An entry that is not a valid day leaves ReloadDay as it is, and the field is reset to it.
  if (DayAfter(DateInput, -1, day)) state_.ReloadDay = day;
  DateInput = state_.ReloadDay;
}

void PopUpModel::SpinButton1UpClick() {
  std::string day;
  if (LaterThanStartOf(clock_.Now(), DateInput) && DayAfter(DateInput, 1, day)) {
    state_.ReloadDay = day;
  }
  DateInput = state_.ReloadDay;
}

bool PopUpModel::Listed(const TDayIndexRecord& r) const {
  const PreferencesSettings& p = settings_.preferences;
  // Three stars are always listed; two and one star only when the matching preference flag is set.
  return r.Stars == 3 || (r.Stars == 2 && p.NonUrgentFlag) || (r.Stars == 1 && p.LowUrgentFlag);
}

bool PopUpModel::ReloadBtnClick() {
  if (!CheckDate()) {
    if (beep) beep();
    return false;
  }
  state_.ReloadDay = DateInput;
  state_.ReloadRestart = false;
  // Any earlier reload is dropped. When the index cannot be opened, the Reload list stays empty
  // and reloading_ is false, but the day was valid, so the call still returns true.
  index_.Close();
  Lines(Box::Reload).Clear();
  next_ = count_ = 0;
  reloading_ =
      index_.Open(DayIndexPath(shared_.WorkDir, state_.ReloadDay), DayIndexFile::Mode::kRead) == 0;
  // A negative record count counts as none.
  if (reloading_) count_ = std::max(index_.RecordCount(), 0);
  Changed(Box::Reload);
  return true;
}

bool PopUpModel::ReloadSlice() {
  if (!reloading_) return false;
  AlarmLineList& lines = Lines(Box::Reload);
  bool restarted = false;
  if (state_.ReloadRestart) {
    // Records of the day moved while the list was being built.
    state_.ReloadRestart = false;
    lines.Clear();
    next_ = 0;
    count_ = std::max(index_.RecordCount(), 0);
    restarted = true;
  }
  // Each slice reads at most kReloadSlice records: 4500 records take slices of 2000, 2000 and 500.
  const std::int32_t n = std::min(kReloadSlice, count_ - next_);
  if (n > 0 && index_.ReadRange(next_, n, batch_) == 0) {
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      if (batch_[i].Damaged()) {
        shared_.noReports.NoteDamaged(shared_.errorLog, "Pop-up reload", batch_[i]);
        continue;
      }
      if (Listed(batch_[i])) {
        // The record number is next_ plus its offset in the batch, damaged records included, so
        // line numbers keep matching the index.
        lines.Add(AlarmLine(batch_[i], next_ + static_cast<std::int32_t>(i)));
      }
    }
    next_ += static_cast<std::int32_t>(batch_.size());
    // An empty read ends the reload instead of repeating the same slice.
    if (batch_.empty()) next_ = count_;
  } else {
    next_ = count_;  // an unreadable index ends the reload
  }
  if (next_ >= count_) {
    reloading_ = false;
    index_.Close();
  }
  // After a restart the list was cleared, so the window must show it anew rather than append.
  if (restarted) {
    Changed(Box::Reload);
  } else {
    Appended(Box::Reload);
  }
  return reloading_;
}

void PopUpModel::ShowLine(Box box, int index, PopUpHost& host) {
  const AlarmLineList& lines = Lines(box);
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  const std::string& line = lines[static_cast<std::size_t>(index)];
  if (line.size() < kLineLength) return;
  host.OpenViewer();
  // The record number and the yyyymmdd day are cut out of the line's fixed columns.
  const std::int32_t number = StrToLong(Copy(line, kRecordCol, kRecordWidth));
  const std::string day = Copy(line, 11, 4) + Copy(line, 16, 2) + Copy(line, 19, 2);
  // A line past its day's index leaves the viewer on that day's last record.
  if (const auto record = PlaceViewerOnRecord(shared_.WorkDir, viewer_, day, number)) {
    host.DisplayReport(*record);
  }
}

int PopUpModel::DeleteLine(Box box, int index) {
  AlarmLineList& lines = Lines(box);
  if (index < 0 || index >= static_cast<int>(lines.size())) return -1;
  lines.Erase(static_cast<std::size_t>(index));
  // The selection moves to the line that took the removed line's place, or to the new last line;
  // it becomes -1 once the list is empty.
  return std::min(index, static_cast<int>(lines.size()) - 1);
}

}  // namespace quorlen
