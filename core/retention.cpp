#include "core/retention.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/reference_tables.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

// Statistics files in the day folder: "<yyyymmdd>.<kind><nn>" for exchanges 00..64.
constexpr const char* kStatisticsKinds[] = {"H", "T", "B"};

// What a sub-folder of a day folder is. The store writer files into an
// exchange sub-folder that is a link to a folder (one on another disk, say),
// so the sweep looks behind such a link too; a link that leads to no folder
// may stand for reports it cannot see.
enum class SubFolder { kNone, kFolder, kLinkToFolder, kBrokenLink };

SubFolder KindOfSubFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return SubFolder::kNone;
  if (S_ISDIR(st.st_mode)) return SubFolder::kFolder;
  if (!S_ISLNK(st.st_mode)) return SubFolder::kNone;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? SubFolder::kLinkToFolder
                                                               : SubFolder::kBrokenLink;
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TwoDigits(int n) {
  return IntToStrPad(static_cast<std::uint16_t>(n), 2, true);
}

// The name sub-folders of the day: the trimmed names of the exchanges that
// can serve as one folder name (an exchange without such a name has its
// reports in the day folder or the two-digit folder, both swept anyway).
std::vector<std::string> NameFolders(const ReferenceTables& t) {
  std::vector<std::string> out;
  for (int n = 0; n < kExchangeCount; ++n) {
    const auto e = static_cast<std::uint8_t>(n);
    const std::string sub =
        StorageSubDir(e, IndexFlags::kExchangeDir | IndexFlags::kExchangeName, t.ExchangeNames);
    if (!sub.empty() && sub != TwoDigits(n) + "/") out.push_back(sub);
  }
  return out;
}

// A name the sweep counts as a data file of its day: the store's own pattern,
// other than the day index, the pop-up file and the .T and .H statistics.
bool CountsAsDataFile(std::string_view name) {
  if (!IsStoreFileName(name)) return false;
  const std::string ext = UpCaseStr(name.substr(9));
  return !(ext == "IDX" || ext == "POP" || ext[0] == 'T' || ext[0] == 'H');
}

// A data file the store writer names for Day: "<Day>.<two digits>".
bool IsDataFileOfDay(std::string_view name, std::string_view Day) {
  return name.size() == 11 && name.substr(0, 8) == Day && name[8] == '.' &&
         std::isdigit(static_cast<unsigned char>(name[9])) &&
         std::isdigit(static_cast<unsigned char>(name[10]));
}

// The plain files of folder, in no order; false when it cannot be listed.
bool ListPlainFiles(const std::string& folder, std::vector<std::string>& files,
                    std::error_code& ec) {
  files.clear();
  ec.clear();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;  // hidden
    if (IsPlainFile(folder + name)) files.push_back(name);
  }
  return !ec;
}

}  // namespace

std::string RetentionCutoff(std::string_view Today, std::uint8_t Months) {
  const int year = StrToWord(Today.substr(0, 4));
  const int month = StrToWord(Today.substr(std::min<std::size_t>(4, Today.size()), 2));
  int months = year * 12 + (month - 1) - Months;
  if (months < 0) months = 0;
  return LongToStrPad(months / 12, 4, true) + LongToStrPad(months % 12 + 1, 2, true) +
         std::string(Today.substr(std::min<std::size_t>(6, Today.size()), 2));
}

bool IsStoreFileName(std::string_view name) {
  if (name.size() != 11 && name.size() != 12) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  if (name[8] != '.') return false;
  for (std::size_t i = 9; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool ErasedByRetention(const SharedState& state, const ReferenceTables& tables,
                       const TDayIndexRecord& record) {
  if (state.RetentionSweptBy.empty()) return false;
  const std::size_t g = record.Group < tables.GroupRetention.size() ? record.Group : 0;
  const std::string cutoff = RetentionCutoff(state.RetentionSweptBy, tables.GroupRetention[g]);
  if (!(record.Date < cutoff)) return false;
  // A held day's files stay as long as its newest reports.
  const auto held = state.RetentionHeldBy.find(record.Date);
  return held == state.RetentionHeldBy.end() || held->second < cutoff;
}

std::string RetentionSweep::NextDay() const {
  if (!running_) return {};
  int y = 0, m = 0, d = 0;
  CivilFromDays(dayNumber_, y, m, d);
  DateTime t;
  t.year = y;
  t.month = m;
  t.day = d;
  return DateStr(t);
}

void RetentionSweep::DeleteOldReports() {
  SharedState& st = state_;
  // The store is never swept relative to the current folder.
  if (settings_.preferences.Nortel || st.WorkDir.empty()) {
    running_ = false;
    st.DeleteOldReportsDue = false;
    return;
  }
  const SweepClock::Reading clock = clock_.Read();
  const std::string today = DateStr(clock.sweep);
  if (running_ && today != today_) {
    // What the sweep has not reached yet is judged by the new date, in a
    // sweep of its own.
    running_ = false;
    st.errorLog.Note("retention: the date changed from " + today_ + " to " + today +
                     " during the sweep; it stops, and starts again under the new date");
  }
  if (!running_) {
    if (clock.pc.hour < kFirstHour) return;
    if (clock.held && !holding_) {
      // What is known, not a verdict on the clock: a right clock after a
      // long shutdown reads so too.
      std::string text =
          "retention: the PC clock reads " + ClockText(clock.pc) + ", " + clock.KnownText();
      if (clock.catchingUp) {
        text += "; the sweep erases by the date " + today +
                " and catches up at most a day per day of running";
      } else {
        text +=
            "; reports' printed times lie more than 24 hours from the PC clock, so the sweep "
            "erases by the date " +
            today + " and moves on with the time that really passes";
      }
      st.errorLog.Note(std::move(text));
    }
    holding_ = clock.held;
    today_ = today;
    dayNumber_ = DaysFromCivil(clock.sweep.year, clock.sweep.month, clock.sweep.day);
    daysLeft_ = kRetentionDays;
    begun_ = clock;
    running_ = true;
  }
  const std::string day = NextDay();
  Guarded(st, "DeleteOldReports", [&] { SweepDay(day); });
  NoteErased();  // also what a day that failed half-way lost
  --dayNumber_;
  if (--daysLeft_ <= 0) {
    running_ = false;
    st.DeleteOldReportsDue = false;
    st.RetentionSweptBy = today_;
    // A day held past the longest retention is an ordinary day again.
    std::uint8_t longest = 0;
    for (const std::uint8_t months : tables_.GroupRetention) longest = std::max(longest, months);
    if (const int err = clock_.SweepDone(begun_, RetentionCutoff(today_, longest)); err != 0) {
      st.errorLog.Note("retention: the time of the sweep cannot be kept in " + clock_.path() +
                       " (" + OpenErrorText(err) +
                       "); the next start takes the sweep for one of an earlier time");
    }
    st.RetentionHeldBy = clock_.BelievedHolds();
  }
}

void RetentionSweep::SweepDay(const std::string& day) {
  const std::string dayFolder = DayFolder(state_.WorkDir, day);
  const std::string monthFolder =
      dayFolder.substr(0, dayFolder.size() - std::string_view("DayDD/").size());
  if (!IsRealFolder(monthFolder) || !IsRealFolder(dayFolder)) {
    clock_.Release(day);  // nothing of the day is left to keep
    if (IsRealFolder(monthFolder)) ::rmdir(monthFolder.c_str());
    return;
  }
  const std::vector<std::string> names = NameFolders(tables_);
  day_ = day;
  dayFolder_ = dayFolder;
  seen_ = false;
  unsure_ = false;
  heldDate_ = clock_.HeldDate(day);
  unbelieved_ = clock_.UnbelievedHeldDate(day);
  keptByHold_ = false;
  erased_.clear();
  for (int n = 0; n < kExchangeCount; ++n) DeleteOldFilesInDir(dayFolder + TwoDigits(n) + "/");
  for (const std::string& name : names) DeleteOldFilesInDir(dayFolder + name);
  DeleteOldFilesInDir(dayFolder);
  if (keptByHold_) {
    state_.errorLog.NoteEach("retention: kept the day " + day + " (swept under the date " + today_ +
                             "): it took reports received by " + heldDate_ +
                             " while the PC clock read an earlier date; its files go once those "
                             "are past their retention");
  }

  if (!seen_ && !unsure_) {
    // Reports in a folder the sweep does not visit still need their index.
    if (const std::string kept = FolderWithDataFile(dayFolder); !kept.empty()) {
      NoteOnce(kept, "retention: " + kept +
                         " is no folder of a current exchange; its reports and the day's "
                         "index are left alone");
      seen_ = true;
    }
  }
  if (!seen_ && !unsure_) {
    // No data file of the day is left: its index and statistics files go
    // with the last one, so no index outlives its reports.
    EraseFile(dayFolder + DayIndexFileName(day));
    for (int n = 0; n < kExchangeCount; ++n) {
      for (const char* kind : kStatisticsKinds) {
        EraseFile(dayFolder + day + "." + kind + TwoDigits(n));
      }
    }
  }

  // Folders left empty; a folder still holding anything stays (rmdir fails),
  // and a link stays whatever it leads to.
  for (int n = 0; n < kExchangeCount; ++n) {
    const std::string sub = dayFolder + TwoDigits(n);
    if (IsRealFolder(sub)) ::rmdir(sub.c_str());
  }
  for (const std::string& name : names) {
    const std::string sub = dayFolder + name;
    if (IsRealFolder(sub)) ::rmdir(sub.c_str());
  }
  ::rmdir(dayFolder.c_str());
  ::rmdir(monthFolder.c_str());
}

void RetentionSweep::NoteErased() {
  if (erased_.empty()) return;
  // One line a day; a day of many exchanges names its first files only.
  constexpr std::size_t kNamed = 12;
  std::string files;
  for (std::size_t i = 0; i < erased_.size() && i < kNamed; ++i) {
    files += (i == 0 ? "" : ", ") + erased_[i];
  }
  if (erased_.size() > kNamed) {
    files += " and " + std::to_string(erased_.size() - kNamed) + " more";
  }
  state_.errorLog.NoteEach("retention: erased of the day " + day_ + " (swept under the date " +
                           today_ + "): " + files);
  erased_.clear();
}

bool RetentionSweep::Look(const std::string& folder, bool& link) {
  switch (KindOfSubFolder(folder)) {
    case SubFolder::kNone:
      return false;
    case SubFolder::kFolder:
      link = false;
      return true;
    case SubFolder::kLinkToFolder:
      link = true;
      return true;
    case SubFolder::kBrokenLink:
      unsure_ = true;
      NoteOnce(folder, "retention: " + folder +
                           " is a link that leads to no folder; the day's index and statistics "
                           "files are kept");
      return false;
  }
  return false;
}

bool RetentionSweep::List(const std::string& folder, bool link, std::vector<std::string>& files) {
  std::error_code ec;
  if (!ListPlainFiles(folder, files, ec)) {
    unsure_ = true;
    NoteOnce(folder, "retention: " + folder + " cannot be read (" + ec.message() +
                         "); the day's index and statistics files are kept");
    return false;
  }
  if (link) {
    // Behind a link (perhaps a folder that many days share, or one outside
    // the store) only the day's own data files are counted and aged out.
    std::erase_if(files, [this](const std::string& name) { return !IsDataFileOfDay(name, day_); });
  }
  return true;
}

std::string RetentionSweep::FolderWithDataFile(const std::string& dayFolder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dayFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    const std::string folder = dayFolder + name + "/";
    bool link = false;
    std::vector<std::string> files;
    if (!Look(folder, link) || !List(folder, link, files)) continue;
    for (const std::string& file : files) {
      if (CountsAsDataFile(file)) return folder;
    }
  }
  return {};
}

void RetentionSweep::DeleteOldFilesInDir(const std::string& folder) {
  bool link = false;
  std::vector<std::string> files;
  if (!Look(folder, link) || !List(folder, link, files)) return;
  for (const std::string& name : files) {
    if (!IsStoreFileName(name)) {
      NoteOnce(folder + name, "retention: " + folder + name + " is not a store file, left alone");
      continue;
    }
    if (!CountsAsDataFile(name)) continue;
    // Letters read as 0, so a ".Bnn" statistics file counts as a data file of group 0.
    std::size_t g = StrToWord(name.substr(9, 2));
    if (g >= tables_.GroupRetention.size()) g = 0;
    const std::string cutoff = RetentionCutoff(today_, tables_.GroupRetention[g]);
    bool past = name < cutoff;
    // A day that took reports while the PC clock was behind ages by the
    // date they were received.
    if (past && !heldDate_.empty() && !(heldDate_ < cutoff)) {
      past = false;
      keptByHold_ = true;
    }
    if (past && !unbelieved_.empty()) {
      NoteOnce(day_ + " held",
               "retention: the day " + day_ + " is held by the date " + unbelieved_ + " in " +
                   clock_.path() + ", more than a day after the latest time known to have " +
                   "passed (" + ClockText(clock_.Known()) +
                   "): that date is not believed, and the day's files go by their name");
      unbelieved_.clear();
    }
    // A data file that stays keeps the day's index.
    if (!past || !EraseFile(folder + name)) seen_ = true;
  }
}

void RetentionSweep::NoteOnce(const std::string& path, std::string text) {
  // The sweep meets the same foreign file every day; the log needs it once.
  if (noted_.size() >= kMaxNotedPaths || !noted_.insert(path).second) return;
  state_.errorLog.Note(std::move(text));
}

bool RetentionSweep::EraseFile(const std::string& path) {
  if (!IsPlainFile(path)) return false;
  if (std::remove(path.c_str()) != 0) {
    return false;
  }
  erased_.push_back(path.starts_with(dayFolder_) ? path.substr(dayFolder_.size()) : path);
  return true;
}

}  // namespace quorlen
