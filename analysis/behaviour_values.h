#pragma once
// Behaviour values from the periodic statistics reports (RRN 35): the SSF
// ratio, the behaviour indicator (BHI) of the 42-counter block, the call
// attempts, the KPI slot entries and the behaviour line of the behaviour
// window; the VLR occupancy (RRNs 6080, 4791). The pieces here are plain
// functions of report lines, shared by the live steps and the day reload.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/analysis_state.h"
#include "analysis/behaviour_list.h"

namespace quorlen {

// The 42 counters of the BHI block in the order of the overview file: 31
// good ones, the 2 others, the 9 call-attempt counters.
inline constexpr std::array<int, 42> kBhiCounters = {
    883,  1170, 1011, 3657, 1176, 1015, 3660, 1182, 1028, 3656, 3669, 3653, 2329, 3663,
    2222, 3662, 3666, 3650, 690,  691,  1120, 3665, 3664, 3651, 3652, 3667, 3668, 704,
    705,  2220, 2221, 3626, 3627, 645,  205,  56,   3674, 3672, 3670, 3675, 3673, 3671};
inline constexpr std::size_t kGoodCounters = 31;
inline constexpr std::size_t kAttemptCountersFrom = 33;

// A counter line is longer than 108 characters: its number starts field
// (9, 4), its value is field (100, 10).
bool IsCounterLine(std::string_view line);
std::int32_t CounterNumber(std::string_view line);
std::int32_t CounterValue(std::string_view line);

struct BhiBlock {
  std::array<std::int64_t, 42> values{};
  int recognised = 0;      // counter lines with one of the 42 numbers
  std::int64_t total = 0;  // the call attempts
  std::int64_t bhi = 0;    // good share of the attempts in %, or the good sum without attempts
  bool enough() const { return recognised > 39; }
};
// The counters of lines[first .. last] (those the list has); limited: a BHI
// above 100 reads 100. Sums are 64-bit.
BhiBlock ReadBhiBlock(std::span<const std::string> lines, std::size_t first, std::size_t last,
                      bool limited);

// The SSF ratio X of the "734 SSF " and "732 SSF " lines from line `from` on:
// (S732 - S734) * 100 / S732 with both floored at 1; none when no "734 SSF "
// line is there (or, with both, also none without a "732 SSF " line).
struct SsfRatio {
  bool found = false;
  std::int64_t x = 0;
};
SsfRatio ReadSsfRatio(std::span<const std::string> lines, std::size_t from, bool needBoth);

// The behaviour line: date and time, exchange name, total, BHI, SSF part
// ("nnn%" or "   %") and the VLR part of the exchange's entry.
std::string BehaviourLine(std::string_view header, std::int64_t total, std::int64_t bhi,
                          std::string_view ssf, const TPeriodValue& vlr);
// The colour rule of the behaviour window: red when the BHI (field 49, 3)
// or a known SSF ratio (field 53, 3) lies under the threshold.
bool BehaviourLineRed(std::string_view line, int threshold);
// The SSF ratio put into columns 53-55 of a behaviour line.
std::string WithSsf(std::string_view line, std::int64_t x);
// The eight fields of a behaviour line joined by " ; ".
std::string BehaviourRecord(std::string_view line);
// The day a behaviour line belongs to (yyyymmdd), "" when its date is no date.
std::string BehaviourDay(std::string_view line);

// One counter column of the overview file: value in 8, " ;", its share of
// total as nn.nn, "% ;".
std::string FormatPercent(std::int64_t value, std::int64_t total);
// The 818-character header of "BHI/Overview.TXT".
std::string OverviewHeader();
// A data line of the overview file for a behaviour line and its block.
std::string OverviewLine(std::string_view line, const BhiBlock& block);

// Where an SSF ratio goes: the lists of behaviour lines that may wait for it
// and the pending entry of the exchange.
struct SsfTarget {
  TPeriodValue& pending;
  BehaviourList* box;        // null: no window
  BehaviourList* zoom;       // null: no window
  std::string exchangeName;  // trimmed; empty with anyExchange
  bool anyExchange = false;  // exchange index 0
};
// A ratio read from a report with header `header` (period key hm): a line
// waiting for it gets it, else it waits in the pending entry.
void ApplySsfRatio(SsfTarget& t, std::string_view header, std::string_view hm, std::int64_t x);
// The SSF part for a new behaviour line of that header: the pending ratio
// of the same period and day ("   %" when none, and the line then waits).
std::string TakeSsfFor(TPeriodValue& pending, std::string_view header);

// VLR: the entry of a VLR report (Time hhmm, Date yyyymmdd, Value 7
// characters), or none when no total line is where it belongs. lastLine:
// the last line to look for it (12 + h or 13 + h live; 14 on reload).
struct VlrReading {
  bool found = false;
  TPeriodValue entry;
};
VlrReading ReadVlr(std::span<const std::string> lines, std::size_t first, std::size_t last);

}  // namespace quorlen
