#pragma once
// The add-ons of the report view: percentages that the exchanges do not print
// in a few statistics reports, added to the lines of the view after the
// report is shown, chosen by the report's RRN. Each reads and rewrites lines
// by their 0-based index in the view; a line past the end reads empty and is
// not written. All counters and their products are 64-bit.

#include <cstdint>
#include <string>
#include <vector>

namespace quorlen {

inline constexpr const char* kAddOnNote = "   Note : Percent calculations added by Quorlen!";

// RRN 8362: the line that stands in for the one after the "CALL ATTEMPTS"
// line, from its attempts A and the factor P.
std::string ThroughputLine(std::int64_t A, std::int64_t P);

// RRN 1661: percentage columns after the "OBJECT ... OCC" heading.
void AddOn1661(std::vector<std::string>& lines, int LineCount);
// RRN 8361: MOC/MTC answer rates and BSC occupancy ("BSC-REPORT" and
// "BSCHG-REPORT" forms).
void AddOn8361(std::vector<std::string>& lines, int LineCount);
// RRN 7403: trunk group success and occupancy ("TRUNKGROUP REPORT RESULT" and
// "RESULTS FOR" forms).
void AddOn7403(std::vector<std::string>& lines, int LineCount);
// RRN 35: the behaviour indicator line (line 14) from at least 40 counter
// lines; BehaviorValLimited caps the indicator at 100.
void AddOn35(std::vector<std::string>& lines, int LineCount, bool BehaviorValLimited);

// Condenses the send/receive table of an RRN 1567 report: does nothing unless
// Rrn is 1567, line 2 carries "01567" at characters 25-29, the view has at
// least 28 lines and Done is clear. Sets Done; true when it changed the lines.
bool Compress1567(std::vector<std::string>& lines, std::uint16_t Rrn, bool& Done);

// The add-ons of a report just shown, in their order (1661 and 8361, then
// 7403 and 35); the 1567 condensing is the caller's.
void RunAddOns(std::vector<std::string>& lines, std::uint16_t Rrn, int LineCount,
               bool BehaviorValLimited);

}  // namespace quorlen
