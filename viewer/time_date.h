#pragma once
// The rules of the date and time dialog: two texts (date "yyyymmdd", time
// "hhnnss") mirrored by six spin values that keep the pair a real date, and
// the "Now" button. The dialog window shows these values and passes every
// change in; the jump itself is the viewer's.

#include <array>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quorlen {

class TimeDateModel {
 public:
  enum Spin { kYear, kMonth, kDay, kHour, kMinute, kSecond, kSpinCount };
  struct Range {
    int min;
    int max;
  };
  static constexpr std::array<Range, kSpinCount> kRanges = {
      Range{1990, 3000}, Range{1, 12}, Range{1, 31}, Range{0, 23}, Range{0, 59}, Range{0, 59}};
  static constexpr std::size_t kDateEditMax = 8;
  static constexpr std::size_t kTimeEditMax = 6;
  static constexpr std::size_t kGotoMax = 10;

  // The dialog opens on the last jump's date and time: the edits show them as
  // they are, the spins their numbers (a missing part reads 0, then the
  // spin's range applies).
  TimeDateModel(std::string_view GotoDate, std::string_view GotoTime);

  const std::string& Edit1() const { return edit1_; }
  const std::string& Edit2() const { return edit2_; }
  const std::string& GotoDate() const { return gotoDate_; }
  const std::string& GotoTime() const { return gotoTime_; }
  int Value(Spin s) const { return spins_[s]; }

  // Text typed into the date or the time edit (cut to its length).
  void SetEdit1(std::string_view text);
  void SetEdit2(std::string_view text);
  // Leaving either edit: the texts become the target, the spins follow them
  // and the date is made valid.
  void EditExit();
  // A spin moved (the value is kept within its range); the day is cut to the
  // month's last day and both texts are written anew.
  void SetSpin(Spin s, int value);
  // "Now": the present date and hour and minute, seconds 0. The dialog then
  // closes with OK.
  void Now(const DateTime& now);
  // The dialog closes (OK or Cancel): the target is what the edits show.
  void Close();

 private:
  void SpinsFromTexts();
  void DaySpinChange();
  void Put(Spin s, int value);

  std::string edit1_, edit2_;
  std::string gotoDate_, gotoTime_;
  std::array<int, kSpinCount> spins_{};
  bool spinsReady_ = false;
};

}  // namespace quorlen
