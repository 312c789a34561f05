/*
 * Keeps the dialog's two edit texts, the two target texts and six spin values in step. Typed text
 * is cut to the edit lengths and only becomes the target on EditExit or Close. A spin change,
 * EditExit and Now each end in DaySpinChange, which pulls the day into the month and rewrites all
 * four texts from the spins. spinsReady_ is false while the spins are being filled from texts, so
 * DaySpinChange does nothing during that time.
 */
#include "viewer/time_date.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen {
namespace {

std::string Cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, n));
}

// A part that starts past the text's end reads 0, and Put then lifts it to the spin's minimum. For
// "2024" the month and day both become 1.
int Part(const std::string& s, std::size_t pos, std::size_t len) {
  return pos < s.size() ? StrToWord(s.substr(pos, len)) : 0;
}

}  // namespace

TimeDateModel::TimeDateModel(std::string_view GotoDate, std::string_view GotoTime)
    : edit1_(Cut(GotoDate, kDateEditMax)),
      edit2_(Cut(GotoTime, kTimeEditMax)),
      gotoDate_(Cut(GotoDate, kGotoMax)),
      gotoTime_(Cut(GotoTime, kGotoMax)) {
  // The day is not corrected here, so an opening date such as "20230231" keeps day 31 until the
  // first change.
  SpinsFromTexts();
  spinsReady_ = true;
}

void TimeDateModel::Put(Spin s, int value) {
  spins_[s] = std::clamp(value, kRanges[s].min, kRanges[s].max);
}

void TimeDateModel::SpinsFromTexts() {
  Put(kYear, Part(gotoDate_, 0, 4));
  Put(kMonth, Part(gotoDate_, 4, 2));
  Put(kDay, Part(gotoDate_, 6, 2));
  Put(kHour, Part(gotoTime_, 0, 2));
  Put(kMinute, Part(gotoTime_, 2, 2));
  Put(kSecond, Part(gotoTime_, 4, 2));
}

void TimeDateModel::SetEdit1(std::string_view text) {
  edit1_ = Cut(text, kDateEditMax);
}
void TimeDateModel::SetEdit2(std::string_view text) {
  edit2_ = Cut(text, kTimeEditMax);
}

void TimeDateModel::EditExit() {
  spinsReady_ = false;
  gotoDate_ = Cut(edit1_, kGotoMax);
  gotoTime_ = Cut(edit2_, kGotoMax);
  SpinsFromTexts();
  spinsReady_ = true;
  DaySpinChange();
}

void TimeDateModel::SetSpin(Spin s, int value) {
  Put(s, value);
  DaySpinChange();
}

void TimeDateModel::DaySpinChange() {
  if (!spinsReady_) return;
  const int year = spins_[kYear];
  const int month = spins_[kMonth];
  int day = spins_[kDay];
  // The steps run 31, then 30, then 29, so one pass can drop a day by up to three. For 2023, month
  // 2, day 31: 31 and 30 are rejected by IsValidDate and 29 is rejected in turn, giving 28.
  for (int last : {31, 30, 29}) {
    if (day == last && !IsValidDate(year, month, day)) day = last - 1;
  }
  spins_[kDay] = day;
  gotoDate_ =
      LongToStrPad(year, 4, true) + LongToStrPad(month, 2, true) + LongToStrPad(day, 2, true);
  gotoTime_ = LongToStrPad(spins_[kHour], 2, true) + LongToStrPad(spins_[kMinute], 2, true) +
              LongToStrPad(spins_[kSecond], 2, true);
  edit1_ = gotoDate_;
  edit2_ = gotoTime_;
}

void TimeDateModel::Now(const DateTime& now) {
  spinsReady_ = false;
  gotoDate_ = DateStr(now);
  // Only hour and minute are kept. SpinsFromTexts then finds nothing at position 4, so the seconds
  // spin reads 0, and DaySpinChange writes the time as six characters.
  gotoTime_ = TimeStr(now).substr(0, 4);
  edit1_ = gotoDate_;
  edit2_ = gotoTime_;
  SpinsFromTexts();
  spinsReady_ = true;
  DaySpinChange();
}

void TimeDateModel::Close() {
  gotoDate_ = Cut(edit1_, kGotoMax);
  gotoTime_ = Cut(edit2_, kGotoMax);
}

}  // namespace quorlen
