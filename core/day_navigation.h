#pragma once
// Moving the viewer's day across the report store. A day "exists" for
// navigation when its day index "<yyyymmdd>.IDX" is in its day folder; days
// without reports have none, and the store may have gaps of weeks. The
// routines move the position they are given (ViewerState: ViewDay,
// MonitorDay, CurrentDayDir, ViewRecordNo, ViewLastRecordNo): the viewer's
// own, so its steps and the date jump move the viewer's day and the report
// monitor's day together, or a position a walk keeps for itself (the copy's
// period walk), which leaves the viewer where it is.
//
// A day text is read as year = characters 1-4, month 5-6, day 7-8. One that is
// no calendar date ends the routine with its tag in ErrorLocation ("GotoDay+ "
// and so on); the routine then reports that nothing was found.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

class Clock;
struct ReferenceTables;
struct SharedState;
struct ViewerState;

// No search of the viewer looks at more than this many days in one direction
// (the copy walk's searches go on to the end of its period).
inline constexpr int kDaySearchLimit = 365;

// The calendar day Days days after (or before, when negative) Day, as
// "yyyymmdd". False when Day is not a calendar date or the result leaves the
// years 1..9999; out is then untouched.
bool ShiftDay(std::string_view Day, int Days, std::string& out);

// The calendar day before Day; ten blanks (and "PreviousDayS+ " in
// ErrorLocation) when Day is no calendar date.
std::string PreviousDayS(SharedState& state, std::string_view Day);
// The calendar day after Day; "" (and "NextDayS+ " in ErrorLocation) when Day
// is no calendar date.
std::string NextDayS(SharedState& state, std::string_view Day);

// Day navigation passes over a day whose index is something other than a
// regular file (a link, a FIFO, a folder) and notes the day in the viewer's
// SkippedDays, so the viewer can say so; at most this many are kept.
inline constexpr std::size_t kSkippedDaysMax = 31;

// Goes to Day (its first eight characters) or, when it has no index, to the
// first later day that has one: at most 365 later days are looked at, and the
// search ends with the first day after today that it looks at. On success
// ViewDay and MonitorDay become that day. CurrentDayDir is always left at the
// day folder of ViewDay (the old one when nothing was found).
bool GotoDay(SharedState& state, ViewerState& v, const Clock& clock, std::string_view Day);

// Binary search of the day index CurrentDayDir + ViewDay + ".IDX" (kept in
// time order by the store writer) for Time ("hhnnss"). True when a record with
// exactly that time was found; ViewRecordNo is then the first of the records
// with that time, so a copy period or a time jump to a busy second starts at
// its first report. Otherwise ViewRecordNo is the last record earlier than
// Time, or 0 when there is none. ViewLastRecordNo := record count - 1 (-1 when
// the index is empty or cannot be opened). Damaged records (a Time out of
// order with the records beside it among them) never steer the search, and
// it steps back from its landing over records out of order with the record
// before them. An index its store lists as holding late records waiting at
// its end is read from its start, as GotoHourFromStart does. Damage the
// reading cannot judge (two Times flipped side by side) may still steer a
// search by halves past records of Time: the viewer's jump lands near them.
bool GotoHour(SharedState& state, ViewerState& v, std::string_view Time);

// The same for a walk that must meet every record of a period from Time
// (the copy): the day index is read from its start, in large reads, and no
// record of Time or later, nor a damaged one (which the walk names and
// passes over), stands before ViewRecordNo, whatever the damage and the
// order of the index. With a record of exactly Time, ViewRecordNo is the
// first record that is damaged or of Time or later; else as GotoHour.
bool GotoHourFromStart(SharedState& state, ViewerState& v, std::string_view Time);

// The nearest earlier day with an index, at most 365 days back. On success
// sets ViewDay, MonitorDay and CurrentDayDir; otherwise changes nothing.
bool PreviousDay(SharedState& state, ViewerState& v);

// The nearest later day with an index. Looks at most 365 days ahead and stops
// after the first day whose eight-digit number is above today's number + 2 (a
// bound on the numbers, not the calendar: on 31 January it is "the 33rd", so
// 1 February is still looked at and ends the search). On success sets
// ViewDay, MonitorDay, CurrentDayDir and CurrentViewStorageDir (the folder of
// the data files of ViewRecord's exchange on that day); otherwise changes
// nothing.
bool NextDay(SharedState& state, ViewerState& v, const Clock& clock, const ReferenceTables& t);

// The copy walk's searches: they reach every stored day of the period,
// however long the gaps between them, and stop at its last day LastDay
// ("yyyymmdd"); a month without its month folder is passed over with one
// look, so a period of years without reports costs a look a month. Neither
// stops at today (a day filed under a wrong future date is in the period
// too).
//
// GotoDayUpTo: Day itself or the first later day with an index, up to
// LastDay; on success as GotoDay. CurrentDayDir is always left at the day
// folder of ViewDay.
bool GotoDayUpTo(SharedState& state, ViewerState& v, std::string_view Day,
                 std::string_view LastDay);
// NextDayUpTo: the nearest later day with an index, up to LastDay; on
// success as NextDay, otherwise nothing changes.
bool NextDayUpTo(SharedState& state, ViewerState& v, const ReferenceTables& t,
                 std::string_view LastDay);

}  // namespace quorlen
