#pragma once
// The reference tables besides the RRN table: exchange names, filters, report
// group names and their retention, the viewer's current exchange and filter
// selection, and the list of RRNs whose reports the viewer and the copy
// functions skip. `Infilter` decides whether one stored report passes the
// current selection.
//
// Quorlen.Exc, 64 lines for exchanges 00..63:
//   "EXCH" nn "=" name                                  (name up to 18 characters)
// Quorlen.Fil, 61 filter lines for filters 01..61, then 41 group lines for
// groups 00..40:
//   "FILTER" nn "=" mask " : " name                     (mask: 40 characters 0/1)
//   "REPORTGROUPDELETETIME" nn "=" mm ",1," name        (mm: retention in months)

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"
#include "core/rrn_table.h"

namespace quorlen {

struct SharedState;

inline constexpr const char* kExchangeFileName = "Quorlen.Exc";
inline constexpr const char* kFilterFileName = "Quorlen.Fil";

inline constexpr int kExchangeCount = 65;      // numbered 0..64; 0 is "All Exchanges"
inline constexpr int kExchangeFileLines = 64;  // 00..63; entry 64 lives for the run only
inline constexpr std::size_t kExchangeNameMax = 18;
inline constexpr int kFilterCount = 62;  // numbered 0..61; 0 is "No Filter Selected"
inline constexpr int kLastFileFilter = 61;
inline constexpr int kFirstUserFilter = 41;
inline constexpr int kDefaultFilterNo = 60;
inline constexpr std::size_t kFilterNameMax = 37;
inline constexpr std::size_t kFilterMaskWidth = 40;  // one character per group 1..40
inline constexpr std::size_t kActiveFilterMaskMax = 60;
inline constexpr int kGroupCount = 41;  // numbered 0..40
inline constexpr std::size_t kGroupNameMax = 37;
// Names read back from Quorlen.Fil keep at most this many characters.
inline constexpr std::size_t kFileNameColumns = 34;
// Room for every two-digit group a data file name can carry, so a stray file
// of group 41..99 never reads past the table.
inline constexpr int kGroupRetentionSlots = 100;
inline constexpr std::uint8_t kDefaultRetentionMonths = 60;

inline constexpr std::string_view kAllExchangesName = "All Exchanges";
inline constexpr std::string_view kNoFilterName = "No Filter Selected";
inline constexpr std::string_view kDefaultFilterName = "Default Filter";

struct TFilterEntry {
  std::string Name;   // at most 37 characters
  std::string Flags;  // at most 40 characters, '1' where group n passes
};

// The RRNs whose reports the viewer and the copy functions skip: five-digit
// texts, kept sorted, never "00000". It lives for the run only and starts
// empty; the exclusion window shows and edits it.
class RrnExclusionList {
 public:
  // Adds StrToWord(text) as five digits with leading zeros, unless that is
  // "00000" or listed already. True when the list changed.
  bool Add(std::string_view text);
  // Removes line `index` (0-based); false when there is no such line.
  bool RemoveAt(std::size_t index);
  void Clear() { lines_.clear(); }
  bool Contains(std::string_view fiveDigits) const;
  bool Empty() const { return lines_.empty(); }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

struct ReferenceTables : RrnTables {
  ReferenceTables();

  std::array<std::string, kExchangeCount> ExchangeNames;
  std::array<TFilterEntry, kFilterCount> FilterTable;
  std::array<std::string, kGroupCount> GroupNames;
  std::array<std::uint8_t, kGroupRetentionSlots> GroupRetention;  // months, preset 60

  // The current selection of the viewer and the copy functions.
  std::uint8_t ExchangeFilter = 0;  // the exchange whose reports pass, 0 = all
  std::uint8_t ActiveFilterNo = 0;  // the filter in force, 0 = none
  std::string ActiveFilterMask;     // Flags of ActiveFilterNo, forty '1' for none

  RrnExclusionList ExclusionList;
};

// Presets exchange names 1..63 (empty), entry 0 ("All Exchanges"), filters
// 1..60 (no name, every group passes) and filter 0's name. Filter 61, filter
// 0's mask, the group names and the retentions stay as they are.
void SetSystemDefaults(SharedState& state, ReferenceTables& t);

// Reads WorkDir's Quorlen.Exc and Quorlen.Fil into the tables. Entries a file
// does not mention keep their values; a missing Quorlen.Fil sets the
// retention of groups 0..40 to 60 months.
void ReadSettings(SharedState& state, ReferenceTables& t);

// The two halves of ReadSettings, on the files' texts.
void ReadExchangeText(ReferenceTables& t, std::string_view text);
void ReadFilterText(SharedState& state, ReferenceTables& t, std::string_view text);

// The file texts SaveSettings writes.
std::string ExchangeFileText(const ReferenceTables& t);
std::string FilterFileText(const ReferenceTables& t);

// Rewrites Quorlen.Exc and then Quorlen.Fil whole (temporary file and
// rename). Returns 0 or the errno of the first failure, also noted in the
// error log.
int SaveSettings(SharedState& state, const ReferenceTables& t);

// At start, a filter 60 whose mask is forty '0' becomes the "Default Filter"
// passing every group. True when it changed (the caller then saves).
bool MakeDefaultFilter(ReferenceTables& t);

// Sets ActiveFilterNo and refreshes ActiveFilterMask with it; a number beyond
// the table selects no filter.
void SelectFilter(ReferenceTables& t, std::uint8_t filterNo);
// ActiveFilterMask := Flags of ActiveFilterNo, or forty '1' for filter 0.
void RefreshActiveFilterMask(ReferenceTables& t);

// Whether the stored report Rec passes the current selection: its RRN's group
// as the RRN table gives it now passes the active filter (group 0 only with
// Include00) for the selected exchange, its data file exists, and its RRN is
// not excluded. storageDir, the caller's own, takes the folder of the data
// file when it is tested. A report that the selection takes but whose data
// file is gone is a damaged record: its data file is named once in the error
// log (state.noReports) as met by reader ("copy", "viewer"), unless retention
// erased it (ErasedByRetention). A record whose reading found it damaged
// (TDayIndexRecord::fault) never passes, and is named once itself.
bool Infilter(SharedState& state, const ReferenceTables& t, std::string& storageDir,
              const TDayIndexRecord& Rec, bool Include00, std::string_view reader);
// The same, with the data file's presence told by dataFileExists (given the
// file's path) instead of looked up on disk: for a step that reads many
// records of the same few files.
bool Infilter(SharedState& state, const ReferenceTables& t, std::string& storageDir,
              const TDayIndexRecord& Rec, bool Include00, std::string_view reader,
              const std::function<bool(const std::string&)>& dataFileExists);
class StoragePathMemo;
// The same, with the paths built through paths (kept from record to record).
bool Infilter(SharedState& state, const ReferenceTables& t, std::string& storageDir,
              const TDayIndexRecord& Rec, bool Include00, std::string_view reader,
              const std::function<bool(const std::string&)>& dataFileExists,
              StoragePathMemo& paths);

// The one rule for a typed exchange name (the Exchange List and the link
// rows of the multi-link window): an exchange name is also a folder name,
// so a name that cannot serve as one folder (a "/", a "\\", a control
// character, "." or "..") is refused. Empty when name can be taken, else
// why not, naming the row.
std::string ExchangeNameRefusal(int row, std::string_view name);

}  // namespace quorlen
