#pragma once
// The call-out schedule "Quorlen.sch" (one line per duty period: its start
// "yyyy, mm, dd, hh:mm", then the two persons behind the markers "1)" to
// "10)") and the trigger strings "Quorlen.Str" (one line per trigger:
// "T"/"F", sub-strings joined by "+", "|", the SMS text).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

inline constexpr const char* kScheduleFileName = "Quorlen.sch";
inline constexpr const char* kTriggerFileName = "Quorlen.Str";
inline constexpr const char* kAttended = "Attended";

// The lines of a text file (CR LF, LF or a bare CR ends), without their ends.
std::vector<std::string> SplitFileLines(std::string_view bytes);

// What the schedule says at a moment.
struct ScheduleReading {
  std::string Period;                 // columns 1-20 of the current line
  std::array<std::string, 10> Field;  // fields 1-10 of the current line
  std::string NextScheduleKey;        // "yyyymmddhhmm" or empty
  std::string NextSchedulePeriod;     // columns 1-20 of the next line or empty
};

// "yyyy, mm, dd, hh:mm" of a moment, the form the schedule's lines start with.
std::string ScheduleStamp(const DateTime& t);
// The lines of the schedule file that can be read: split at LF (a CR
// before it dropped), as the settings and table files are, and at a bare CR
// before a period's start; blank lines skipped. Other control characters (a
// bare CR a hand edit left inside a line, a NUL) are dropped, and a line
// that does not start with a period's start (digits where ScheduleStamp
// has them) is left out; each such line is named in *problems
// ("Quorlen.sch line <n>: ...", n counting LF lines).
std::vector<std::string> ScheduleFileLines(std::string_view bytes,
                                           std::vector<std::string>* problems = nullptr);
ScheduleReading ReadSchedule(const std::vector<std::string>& lines, const DateTime& now);
// Fields 1-10 of a schedule line (empty where a marker is missing).
std::array<std::string, 10> ScheduleFields(std::string_view line);

// One person of a schedule line, as the phone book holds it.
struct DutyPerson {
  std::string Name, TelNbr1, TelNbr2, Email, SMSNbr;
};
// The line of a period starting at t. attended: nobody is called (the
// persons are ignored). Month and weekday names are English.
std::string ScheduleLine(const DateTime& t, bool attended, const DutyPerson& p1,
                         const DutyPerson& p2);

// TriggerList from the lines of "Quorlen.Str": five entries per enabled
// trigger.
std::vector<std::string> ParseTriggerStrings(const std::vector<std::string>& lines);
// The line of one trigger. Sub-strings and SMS text are trimmed; empty
// sub-strings 2-4 are left out. Empty result (and why in *error) when a
// sub-string holds "+" or "|", which the file cannot hold.
std::string TriggerLine(bool enabled, const std::array<std::string, 4>& subStrings,
                        const std::string& smsText, std::string* error = nullptr);

}  // namespace quorlen
