#pragma once
// The one way a stored report reaches the report view: its body read back
// through the store reader (every form), the header suffix, the search marks,
// the urgency colours and the add-ons, computed without any window. The
// viewer and every window that shows a stored report go through
// BuildReportDisplay and put its lines on screen as they are.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"
#include "core/store_paths.h"

namespace quorlen {

struct ReferenceTables;
struct Settings;
struct SharedState;
struct PreferencesSettings;
class DataFileReader;

// The texts of a running search, upper case; either may be empty (an empty
// first text never counts as found).
struct SearchCriteria {
  std::string String1;
  std::string String2;
  std::uint16_t AndOr = 0;  // 0 And, 1 Or
};

inline constexpr const char* kSearchMarker = "->>>";
// The message line under a report filed cut short (its record's flag
// kUnfinished), short enough for the panel of a small window: the stored
// text, the copy and the printout stay as they are.
inline constexpr const char* kCutShortNote = "Report cut short: its end is missing";

struct ReportDisplay {
  // The data file is not there: nothing is shown and nothing is said.
  bool dataFileMissing = false;
  // A search is active and the report does not satisfy it: nothing is shown;
  // searchProgress tells which report was looked at.
  bool stillSearching = false;
  // The view is to show lines (in the report's colours).
  bool shown = false;
  std::vector<std::string> lines;
  // What could not be read of the body, for the terminal and the status line;
  // empty when the whole body was read. When nothing at all could be read,
  // the view shows this line alone.
  std::string errorLine;
  // The report shown was filed cut short.
  bool cutShort = false;
  // "yyyy-mm-dd hh:nn:ss" of the report, for the search form.
  std::string searchProgress;
  // "<yyyymmdd>.<gg>": the data file's name.
  std::string dataFileName;
};

// Builds what the view shows of the report that record points at.
// ViewRecordNo is the record's number in its day index (shown in the header
// suffix). search is null when no search is active. Compress1567Done is
// cleared and set by the condensing of an RRN 1567 report. reader, when
// given, reads the body (it is opened on the record's data file first when
// it holds another): a step that reads many bodies reads each file once.
ReportDisplay BuildReportDisplay(const Settings& settings, SharedState& shared,
                                 const ReferenceTables& tables, const TDayIndexRecord& record,
                                 std::int32_t ViewRecordNo, const SearchCriteria* search,
                                 bool& Compress1567Done, DataFileReader* reader = nullptr);

// For a running search: true when the report's body reads whole and does
// not satisfy search, so that BuildReportDisplay would show nothing of it
// and say nothing but its date and time. False in every other case (a match,
// damage, no data file), which BuildReportDisplay then handles.
// scratch is kept from report to report.
struct BodySearchScratch {
  BodySearchScratch();
  ~BodySearchScratch();
  // The lines' text as the view compares it.
  std::string text;
  // The data file's path.
  StoragePathMemo paths;
  // The stored pairs of the search texts (made again when they change).
  struct Pairs;
  std::unique_ptr<Pairs> pairs;
};
// The store's folder and the exchange names are given, so that other
// threads can use it on copies of them.
bool BodyLacksSearch(std::string_view WorkDir, std::span<const std::string> ExchangeNames,
                     const TDayIndexRecord& record, const SearchCriteria& search,
                     DataFileReader& reader, BodySearchScratch& scratch);

// What the message line says of a report: what could not be read of it, and
// for a report shown that was filed cut short, kCutShortNote; empty when
// there is nothing to say.
std::string ReportMessageLine(const ReportDisplay& d);

// The suffix of a report's first line: group, RRN and record number, or with
// Nortel the record number alone.
std::string HeaderSuffix(const Settings& settings, SharedState& shared,
                         const ReferenceTables& tables, const TDayIndexRecord& record,
                         std::int32_t ViewRecordNo);

// "yyyy-mm-dd hh:nn:ss" of a record's Date and Time.
std::string RecordDateTimeText(const TDayIndexRecord& record);
// The same, written into out (whose room is kept).
void RecordDateTimeText(const TDayIndexRecord& record, std::string& out);

// Palette indexes of the view's text and background.
struct ViewColours {
  std::uint8_t fg = 0;
  std::uint8_t bg = 15;
  friend bool operator==(const ViewColours&, const ViewColours&) = default;
};
// The colours for a report of Stars urgency: the urgency pair with Color on,
// black on white with it off; nullopt (colours stay) for Stars beyond 3.
std::optional<ViewColours> ViewColoursFor(const PreferencesSettings& p, int Stars);

}  // namespace quorlen
