#pragma once
// The statistics day files: the six steps that turn a traffic statistics
// report into comma-separated lines for the separate statistics programs.
//
// Each step is a plain function of the report's lines: it checks the header,
// works out the file (kind H, T or B; in the day folder of the report's date,
// or the month folder for the mobile hour report) and builds whole lines. A
// line is complete before it is kept, so a report shorter than the lines a
// step reads gives the lines before the gap and a failure mark, never half a
// line. The date that names the folder comes from the report's text and is
// used only when it is eight digits forming a calendar date.
//
// AppendStatistics writes what a step built (one writer for all six).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlen {

struct SharedState;

// The report as a step sees it.
struct StatisticsReport {
  std::span<const std::string> lines;
  std::size_t header = 0;     // 1 when the store writer put its date-time error line first
  std::uint8_t exchange = 0;  // the record's exchange index, 0..64
};

// What a step built.
struct StatisticsOutput {
  // Below WorkDir, ending in '/': "M200403/Day16/" or "M200403/". Empty when
  // nothing is to be written (header check failed, or no line was built).
  std::string folder;
  std::string fileName;  // "20040316.H05"
  // Written first when the file is created by this write (mobile hour layout).
  std::string headerIfNew;
  std::vector<std::string> lines;  // whole lines, without CR LF
  // A line the step reads is missing, or the report's date is no date: the
  // lines before stand, the step's name goes to the error location.
  bool failed = false;
  // Lines of the report to replace (index, new text): the "BW OG" correction.
  std::vector<std::pair<std::size_t, std::string>> corrections;
};

// The six steps, one per statistics report.
StatisticsOutput ExtractHourlyReport(const StatisticsReport& r);        // RRN 168
StatisticsOutput ExtractGermanHourlyReport(const StatisticsReport& r);  // RRN 4445
StatisticsOutput ExtractHourlyReportGMH(const StatisticsReport& r);     // RRN 8362
StatisticsOutput ExtractSwissTKGReport(const StatisticsReport& r);      // RRN 480
StatisticsOutput ExtractTKG7403Report(const StatisticsReport& r);       // RRN 7403
StatisticsOutput ExtractBSC8361Report(const StatisticsReport& r);       // RRN 8361

// The header line of the mobile hour file: 21 names, no comma at its end.
inline constexpr const char* kMobileHourHeader =
    "Name,Date,Begin,End,Attempts,Behavior,Term,MS-Term,Orig-Term,Inc-Term,MS,MS-MS,"
    "Orig,Orig-MS,MS(Term),Inc,Inc-MS,MS-Outg,Orig-Outg,Inc-Outg,Outg";

// --- the pieces the steps share ---

// A field is a number when the whole text reads as one: leading blanks, an
// optional sign, then decimal digits, or "$" / "0x" and hexadecimal digits,
// to the end of the text, within signed 32 bits.
bool IsStatNumber(std::string_view s);
// hhmm from two 2-character fields; when longer than 3 characters a blank in
// the first or third place becomes 0.
std::string StatTimeText(std::string_view first, std::string_view second);

// Appends out to its file below workDir, creating the folder when it is not
// lastStorageDir (and once more, with one retry, when the opening fails).
// Lines end in CR LF; the file is closed in every case. Returns 0 or the
// errno of the failing open or write. A folder that cannot be created is
// noted in the state's error log.
int AppendStatistics(SharedState& state, const StatisticsOutput& out, std::string& lastStorageDir);

}  // namespace quorlen
