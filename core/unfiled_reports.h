#pragma once
// Reports the store writer still keeps when the program ends (a full disk, a
// folder that cannot be written) are written to a file of their own, and the
// next start files them before anything else is read.
//
// The file is text with CR LF line ends:
//   Quorlen unfiled reports 1
//   R <prepared 0|1> <pop-up mark 0|1> <line count> <the 40-byte record as 80 hex digits>
//   <the report's lines, line count of them>
//   R ...
// A report that was not read yet (prepared 0) holds its lines as received and
// only the receiver's flags in its record. CR and LF inside a line are
// written as blanks, as the store would keep them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"
#include "core/report_origin.h"

namespace quorlen {

inline constexpr const char* kUnfiledReportsFileName = "QLUnfiled.TXT";

struct UnfiledReport {
  std::vector<std::string> lines;
  TDayIndexRecord record;
  bool popUpMark = false;
  // False: kept as received after a fault, before its header was read; the
  // next try starts from the beginning.
  bool prepared = true;
  // Who sent it. The file does not hold it: a report read back from the file
  // of an earlier run is an old copy, handed on as an import is.
  ReportOrigin origin = ReportOrigin::Imported();
  // It is in a file of unfiled reports already (not held in the file).
  bool saved = false;
};

std::string EncodeUnfiledReports(std::span<const UnfiledReport> reports);
// The file's first line, and one report as it follows it: a file grows by
// reports appended, never by being written anew.
std::string UnfiledReportsHead();
std::string EncodeUnfiledReport(const UnfiledReport& report);
// False, with the reason in why, for text that is not such a file or is cut
// short (reports then holds those read before the damage).
bool DecodeUnfiledReports(std::string_view text, std::vector<UnfiledReport>& reports,
                          std::string& why);

// A file read as far as it is whole. A file cut short inside its last report
// (an append that a kill or a full disk broke off) is whole up to wholeEnd;
// damage before that leaves the file for a person to look at.
struct UnfiledReportsRead {
  enum class State { kWhole, kCutShort, kDamaged } state = State::kWhole;
  std::vector<UnfiledReport> reports;
  std::size_t wholeEnd = 0;
  std::string why;
};
UnfiledReportsRead ReadUnfiledReports(std::string_view text);

// The user's own folders outside the data folder, where the file goes when
// the data folder cannot take it (its disk is full): the state folder
// ($XDG_STATE_HOME, else ~/.local/state) and the runtime folder
// ($XDG_RUNTIME_DIR, which lives in memory until the user logs out).
struct UserFolders {
  std::string stateHome;
  std::string runtimeDir;
};
UserFolders UserFoldersFromEnvironment();

// Where the file of WorkDir may be, best first: the data folder, then a
// "quorlen" folder in each user folder under a name made from WorkDir, so two
// data folders never share one.
std::vector<std::string> UnfiledReportsPaths(const std::string& WorkDir,
                                             const UserFolders& folders);
// The same places for any file of the data folder (the error log too).
std::vector<std::string> UserFolderPaths(const std::string& WorkDir, const UserFolders& folders,
                                         const std::string& name);

}  // namespace quorlen
