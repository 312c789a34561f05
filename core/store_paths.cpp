/*
 * Builds the paths of the store's day folders, day indexes and data files, and walks the stored
 * days newest first. DayFolder checks the date, and every path built on it gives "" for a bad one.
 * StorageDir adds the exchange sub-folder that StorageSubDir picks from a record's folder flags
 * through FolderName, which StorageFolderFlags also uses when a writer sets those flags.
 * StoragePathMemo keeps the last folder and data-file path and rebuilds them only when Holds finds
 * the key changed.
 */
#include "core/store_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/small_routines.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

// How an exchange's name serves as its folder.
enum class NameFolder {
  kNamed,   // a safe single folder name
  kBlank,   // no name: the day folder itself
  kUnsafe,  // cannot be a folder name, or no such exchange: the two digits
};

// name is set only for an index in range; a name that trims to nothing is kBlank, any other is
// checked by IsSafePathComponent.
NameFolder FolderName(std::uint8_t Exchange, std::span<const std::string> ExchangeNames,
                      std::string_view& name) {
  if (Exchange >= ExchangeNames.size()) return NameFolder::kUnsafe;
  name = TrimView(ExchangeNames[Exchange], TrimRule::ControlsAndSpace);
  if (name.empty()) return NameFolder::kBlank;
  return IsSafePathComponent(name) ? NameFolder::kNamed : NameFolder::kUnsafe;
}

// The names in folder that are prefix followed by digits digits, newest
// (highest) first.
std::vector<std::string> NumberedNames(const std::string& folder, std::string_view prefix,
                                       std::size_t digits) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code forms, a folder that cannot be opened, or an error during the walk, ends
  // the listing with the names gathered so far instead of throwing.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only names of exact length with the prefix pass: with "M" and 6 digits, "M202403" gives
    // "202403", while "M2024" or "M20240x" are skipped.
    if (name.size() != prefix.size() + digits || !name.starts_with(prefix)) continue;
    const std::string_view tail = std::string_view(name).substr(prefix.size());
    if (std::all_of(tail.begin(), tail.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
      names.emplace_back(tail);
    }
  }
  // Fixed-width digit strings sort like their numbers, so descending string order is newest first.
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

}  // namespace

void ForEachStoredDayNewestFirst(const std::string& WorkDir, std::string_view NotAfter,
                                 const std::function<bool(const std::string& Day)>& visit) {
  if (WorkDir.empty()) return;
  for (const std::string& month : NumberedNames(WorkDir, "M", 6)) {
    // Months after NotAfter's first six characters are skipped; days compare as eight-digit
    // strings, so NotAfter "20240315" skips "20240320".
    if (month > NotAfter.substr(0, 6)) continue;
    for (const std::string& dd : NumberedNames(WorkDir + "M" + month + "/", "Day", 2)) {
      const std::string day = month + dd;
      if (day > NotAfter) continue;
      // A true from visit ends the whole walk, not just the month.
      if (visit(day)) return;
    }
  }
}

std::string StorageSubDir(std::uint8_t Exchange, std::uint8_t Flags,
                          std::span<const std::string> ExchangeNames) {
  if (!(Flags & IndexFlags::kExchangeDir)) return {};
  if (Flags & IndexFlags::kExchangeName) {
    std::string_view name;
    switch (FolderName(Exchange, ExchangeNames, name)) {
      case NameFolder::kNamed:
        return std::string(name) + "/";
      case NameFolder::kBlank:
        return {};
      case NameFolder::kUnsafe:
        break;
    }
  }
  // Reached for bit 0x10 alone or an unsafe name: exchange 7 gives "07/".
  return IntToStrPad(Exchange, 2, true) + "/";
}

std::uint8_t StorageFolderFlags(bool MultiLink, std::uint8_t Exchange,
                                std::span<const std::string> ExchangeNames) {
  if (!MultiLink) return 0;
  std::string_view name;
  // Only an unsafe name loses the name bit; a blank name keeps both, so StorageSubDir puts its
  // file in the day folder.
  if (FolderName(Exchange, ExchangeNames, name) == NameFolder::kUnsafe) {
    return IndexFlags::kExchangeDir;
  }
  return IndexFlags::kExchangeDir | IndexFlags::kExchangeName;
}

bool IsStoreDate(std::string_view Date) {
  if (Date.size() != 8) return false;
  for (char c : Date) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// For example, "20240315" gives WorkDir + "M202403/Day15/".
std::string DayFolder(std::string_view WorkDir, std::string_view Date) {
  if (!IsStoreDate(Date)) return {};
  std::string folder(WorkDir);
  folder += 'M';
  folder += Date.substr(0, 6);
  folder += "/Day";
  folder += Date.substr(6, 2);
  folder += '/';
  return folder;
}

std::string DayIndexFileName(std::string_view Date) {
  return std::string(Date) + ".IDX";
}

std::string DayIndexPath(std::string_view WorkDir, std::string_view Date) {
  std::string folder = DayFolder(WorkDir, Date);
  return folder.empty() ? folder : folder + DayIndexFileName(Date);
}

std::string DayDataFileName(std::string_view Date, std::uint8_t Group) {
  // A group above 99 keeps only its last two digits, as LongToStrPad does: 123 gives "23".
  return std::string(Date) + "." + IntToStrPad(Group, 2, true);
}

std::string StorageDir(std::string_view WorkDir, const TDayIndexRecord& record,
                       std::span<const std::string> ExchangeNames) {
  std::string folder = DayFolder(WorkDir, record.Date);
  if (folder.empty()) return folder;
  return folder + StorageSubDir(record.Exchange, record.Flags, ExchangeNames);
}

std::string DayDataFilePath(std::string_view WorkDir, const TDayIndexRecord& record,
                            std::span<const std::string> ExchangeNames) {
  std::string folder = StorageDir(WorkDir, record, ExchangeNames);
  return folder.empty() ? folder : folder + DayDataFileName(record.Date, record.Group);
}

bool StoragePathMemo::Holds(std::string_view WorkDir, const TDayIndexRecord& record,
                            std::span<const std::string> ExchangeNames) {
  // Only these flags choose the folder (StorageSubDir).
  const std::uint8_t flags = record.Flags & (IndexFlags::kExchangeDir | IndexFlags::kExchangeName);
  // Whether the exchange has a name, and the name itself, are part of the key, so a changed name
  // table rebuilds the path even when the record fields are the same.
  const bool named = record.Exchange < ExchangeNames.size();
  const std::string_view name =
      named ? std::string_view(ExchangeNames[record.Exchange]) : std::string_view();
  // Flag bits other than the two folder bits are masked off, so records that differ only in those
  // bits share one cached path.
  if (valid_ && workDir_ == WorkDir && date_ == record.Date && group_ == record.Group &&
      exchange_ == record.Exchange && flags_ == flags && named_ == named && exchangeName_ == name) {
    return true;
  }
  valid_ = true;
  workDir_ = WorkDir;
  date_ = record.Date;
  group_ = record.Group;
  exchange_ = record.Exchange;
  flags_ = flags;
  named_ = named;
  exchangeName_ = name;
  // A new key drops both cached strings, so Dir and DataFile each rebuild on their next call.
  haveDir_ = haveFile_ = false;
  return false;
}

const std::string& StoragePathMemo::Dir(std::string_view WorkDir, const TDayIndexRecord& record,
                                        std::span<const std::string> ExchangeNames) {
  // Holds runs first, so a changed key clears haveDir_ before it is tested.
  if (!Holds(WorkDir, record, ExchangeNames) || !haveDir_) {
    dir_ = StorageDir(WorkDir, record, ExchangeNames);
    haveDir_ = true;
  }
  return dir_;
}

const std::string& StoragePathMemo::DataFile(std::string_view WorkDir,
                                             const TDayIndexRecord& record,
                                             std::span<const std::string> ExchangeNames) {
  if (!Holds(WorkDir, record, ExchangeNames) || !haveFile_) {
    // The folder as Dir has it (built once for both).
    const std::string& dir = Dir(WorkDir, record, ExchangeNames);
    // An empty folder means a bad date, and the path stays empty rather than becoming a bare file
    // name.
    file_ = dir.empty() ? dir : dir + DayDataFileName(record.Date, record.Group);
    haveFile_ = true;
  }
  return file_;
}

}  // namespace quorlen
