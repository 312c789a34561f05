#include "core/day_navigation.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "core/day_index.h"
#include "core/reference_tables.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "core/viewer_state.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

// Days since 1970-01-01 of a day text; false when it is no calendar date.
bool DayNumber(std::string_view Day, std::int64_t& days) {
  const auto part = [&](std::size_t pos, std::size_t len) {
    return pos < Day.size() ? StrToWord(Day.substr(pos, len)) : std::uint16_t{0};
  };
  const int year = part(0, 4);
  const int month = part(4, 2);
  const int day = part(6, 2);
  if (!IsValidDate(year, month, day)) return false;
  days = DaysFromCivil(year, month, day);
  return true;
}

bool DayText(std::int64_t days, std::string& out) {
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  if (!IsValidDate(year, month, day)) return false;
  DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  out = DateStr(t);
  return true;
}

// A day text that is no calendar date: the routine ends through the shared
// error convention, as any conversion error does.
[[noreturn]] void BadDay(std::string_view Day) {
  throw std::runtime_error("not a calendar day: " + std::string(Day));
}

std::int64_t DayNumberOrThrow(std::string_view Day) {
  std::int64_t days = 0;
  if (!DayNumber(Day, days)) BadDay(Day);
  return days;
}

std::string DayTextOrThrow(std::int64_t days) {
  std::string out;
  if (!DayText(days, out)) throw std::runtime_error("day outside the calendar");
  return out;
}

}  // namespace

bool ShiftDay(std::string_view Day, int Days, std::string& out) {
  std::int64_t days = 0;
  if (!DayNumber(Day, days)) return false;
  return DayText(days + Days, out);
}

std::string PreviousDayS(SharedState& state, std::string_view Day) {
  std::string out(10, ' ');
  Guarded(state, "PreviousDayS", [&] {
    if (!ShiftDay(Day, -1, out)) BadDay(Day);
  });
  return out;
}

std::string NextDayS(SharedState& state, std::string_view Day) {
  std::string out;
  Guarded(state, "NextDayS", [&] {
    if (!ShiftDay(Day, 1, out)) BadDay(Day);
  });
  return out;
}

namespace {

// True when the day index of Day exists in its day folder as a regular
// file; a day that is passed over for an odd index is noted.
bool DayToVisit(const SharedState& state, ViewerState& v, std::string_view Day) {
  const std::string path = DayIndexPath(state.WorkDir, Day);
  if (path.empty()) return false;
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::kOther) {
    std::vector<std::string>& skipped = v.SkippedDays;
    if (skipped.size() < kSkippedDaysMax) skipped.emplace_back(Day);
  }
  return kind == PathKind::kRegular;
}

}  // namespace

bool GotoDay(SharedState& state, ViewerState& v, const Clock& clock, std::string_view Day) {
  const std::string& WorkDir = state.WorkDir;
  bool found = false;
  Guarded(state, "GotoDay", [&] {
    std::string d(Day.substr(0, kIndexDateMax));
    const std::string today = TodayStr(clock);
    found = DayToVisit(state, v, d);
    if (!found) {
      std::int64_t days = DayNumberOrThrow(d);
      int tries = kDaySearchLimit;
      do {
        --tries;
        d = DayTextOrThrow(++days);
        found = DayToVisit(state, v, d);
      } while (!found && tries > 0 && d <= today);
    }
    if (found) {
      v.ViewDay = d;
      v.MonitorDay = d;
    }
  });
  v.CurrentDayDir = DayFolder(WorkDir, v.ViewDay);
  return found;
}

namespace {

// Lower bound by halves: the first record whose Time is not earlier than
// time, where the index is in time order. A damaged record may be of any
// time: the search asks the next record that is not (the damaged ones
// between are passed over by whoever walks on from where it lands), or lands
// before them.
std::int32_t SearchByHalves(const DayIndexFile& index, std::int32_t n, std::string_view time) {
  std::int32_t lo = 0;
  std::int32_t hi = n;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    std::int32_t at = mid;
    TDayIndexRecord r;
    int e = 0;
    while ((e = index.Read(at, r)) == 0 && r.Damaged() && at + 1 < hi) ++at;
    // A record that cannot be read ends the search where it stands.
    if (e != 0) return lo;
    if (!r.Damaged() && r.Time < time) {
      lo = at + 1;
    } else {
      hi = r.Damaged() ? mid : at;
    }
  }
  return hi;
}

// The search by halves holds only where the index is in time order; damage
// the reading cannot tell (two damaged Times side by side) may stand before
// the landing with the time sought or a later one. From land, steps back
// over records of that time or later, damaged ones, and ones out of order
// with the record before them, to an intact record earlier than the time and
// in order with the one before it.
std::int32_t StepBack(const DayIndexFile& index, std::int32_t land, std::string_view time) {
  for (TDayIndexRecord r, p; land > 0; --land) {
    if (index.Read(land - 1, r) != 0) break;
    if (r.Damaged() || r.Time >= time) continue;
    if (land - 1 == 0 || index.Read(land - 2, p) != 0 || p.Damaged() || p.Time <= r.Time) break;
  }
  return land;
}

// Late records waiting at the index's end (core/day_index_writer.h) may be
// of any time: the first record, from the index's start, that is damaged or
// not earlier than time.
std::int32_t FirstFromStart(const DayIndexFile& index, std::int32_t n, std::string_view time) {
  constexpr std::int32_t kChunk = 4096;
  std::vector<TDayIndexRecord> records;
  for (std::int32_t at = 0; at < n; at += kChunk) {
    if (index.ReadRange(at, kChunk, records) != 0 || records.empty()) return at;
    for (const TDayIndexRecord& r : records) {
      if (r.Damaged() || r.Time >= time) return r.readNo;
    }
  }
  return n;
}

}  // namespace

namespace {

// GotoHour and GotoHourFromStart: the search, or the read from the start.
bool GotoTime(SharedState& state, ViewerState& v, std::string_view Time, bool fromStart) {
  v.ViewRecordNo = 0;
  bool found = false;
  Guarded(state, "GotoHour", [&] {
    const std::string_view time = Time.substr(0, kIndexTimeMax);
    v.ViewLastRecordNo = -1;
    DayIndexFile index;
    const std::string path =
        v.CurrentDayDir.empty() ? std::string() : v.CurrentDayDir + DayIndexFileName(v.ViewDay);
    const int err = path.empty() ? ENOENT : index.Open(path, DayIndexFile::Mode::kRead);
    if (err != 0) return;
    const std::int32_t n = std::max<std::int32_t>(index.RecordCount(), 0);
    // Lower bound: the first record whose Time is not earlier than Time. A
    // period or a jump to a second that holds many reports starts at the
    // first of them; the walks that follow only go forward, so no record of
    // Time or later may stand before it.
    const std::int32_t land = fromStart || MayHoldWaitingTail(path)
                                  ? FirstFromStart(index, n, time)
                                  : StepBack(index, SearchByHalves(index, n, time), time);
    // A record of that time: the first one, past damaged records before it
    // (which every walk passes over anyway). Without one: the last record
    // earlier than it, or 0.
    std::int32_t at = land;
    TDayIndexRecord r;
    int e = 0;
    while (at < n && (e = index.Read(at, r)) == 0 && r.Damaged()) ++at;
    found = at < n && e == 0 && !r.Damaged() && r.Time == time;
    if (!found) {
      v.ViewRecordNo = std::max<std::int32_t>(land - 1, 0);
    } else {
      // A walk of a period meets the damaged records before it (and names
      // them); the viewer goes to the report of that time.
      v.ViewRecordNo = fromStart ? land : at;
    }
    v.ViewLastRecordNo = n - 1;
  });
  return found;
}

}  // namespace

bool GotoHour(SharedState& state, ViewerState& v, std::string_view Time) {
  return GotoTime(state, v, Time, false);
}

bool GotoHourFromStart(SharedState& state, ViewerState& v, std::string_view Time) {
  return GotoTime(state, v, Time, true);
}

bool PreviousDay(SharedState& state, ViewerState& v) {
  const std::string& WorkDir = state.WorkDir;
  bool found = false;
  Guarded(state, "PreviousDay", [&] {
    std::int64_t days = DayNumberOrThrow(v.ViewDay);
    std::string d;
    for (int tries = kDaySearchLimit; tries > 0 && !found; --tries) {
      d = DayTextOrThrow(--days);
      found = DayToVisit(state, v, d);
    }
    if (found) {
      v.ViewDay = d;
      v.MonitorDay = d;
      v.CurrentDayDir = DayFolder(WorkDir, d);
    }
  });
  return found;
}

namespace {

// The first day from the day number first on, up to LastDay, whose index
// exists; "" when none does. A month whose folder is missing is passed over.
std::string FirstDayUpTo(const SharedState& state, ViewerState& v, std::int64_t first,
                         std::string_view LastDay) {
  const std::int64_t lastInCalendar = DaysFromCivil(9999, 12, 31);
  std::string monthChecked;  // "yyyymm" of the month folder last found
  for (std::int64_t days = first; days <= lastInCalendar; ++days) {
    const std::string d = DayTextOrThrow(days);
    if (d > LastDay) break;
    const std::string_view month = std::string_view(d).substr(0, 6);
    if (month != monthChecked) {
      if (!DirectoryExists(state.WorkDir + "M" + std::string(month))) {
        // On to the month's last day; the loop steps to the next month.
        int y = 0, m = 0, dd = 0;
        CivilFromDays(days, y, m, dd);
        days += DaysInMonth(y, m) - dd;
        continue;
      }
      monthChecked = month;
    }
    if (DayToVisit(state, v, d)) return d;
  }
  return {};
}

}  // namespace

bool GotoDayUpTo(SharedState& state, ViewerState& v, std::string_view Day,
                 std::string_view LastDay) {
  bool found = false;
  Guarded(state, "GotoDay", [&] {
    const std::string d =
        FirstDayUpTo(state, v, DayNumberOrThrow(Day.substr(0, kIndexDateMax)), LastDay);
    found = !d.empty();
    if (found) {
      v.ViewDay = d;
      v.MonitorDay = d;
    }
  });
  v.CurrentDayDir = DayFolder(state.WorkDir, v.ViewDay);
  return found;
}

bool NextDayUpTo(SharedState& state, ViewerState& v, const ReferenceTables& t,
                 std::string_view LastDay) {
  bool found = false;
  Guarded(state, "NextDay", [&] {
    const std::string d = FirstDayUpTo(state, v, DayNumberOrThrow(v.ViewDay) + 1, LastDay);
    found = !d.empty();
    if (found) {
      v.ViewDay = d;
      v.MonitorDay = d;
      v.CurrentDayDir = DayFolder(state.WorkDir, d);
      v.CurrentViewStorageDir =
          v.CurrentDayDir +
          StorageSubDir(v.ViewRecord.Exchange, v.ViewRecord.Flags, t.ExchangeNames);
    }
  });
  return found;
}

bool NextDay(SharedState& state, ViewerState& v, const Clock& clock, const ReferenceTables& t) {
  const std::string& WorkDir = state.WorkDir;
  bool found = false;
  Guarded(state, "NextDay", [&] {
    const std::int64_t bound = std::int64_t{StrToLong(TodayStr(clock))} + 2;
    std::int64_t days = DayNumberOrThrow(v.ViewDay);
    std::string d;
    int tries = kDaySearchLimit;
    do {
      --tries;
      d = DayTextOrThrow(++days);
      found = DayToVisit(state, v, d);
    } while (!found && tries > 0 && StrToLong(d) <= bound);
    if (found) {
      v.ViewDay = d;
      v.MonitorDay = d;
      v.CurrentDayDir = DayFolder(WorkDir, d);
      v.CurrentViewStorageDir =
          v.CurrentDayDir +
          StorageSubDir(v.ViewRecord.Exchange, v.ViewRecord.Flags, t.ExchangeNames);
    }
  });
  return found;
}

}  // namespace quorlen
