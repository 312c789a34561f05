#include "core/store_paths.h"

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

NameFolder FolderName(std::uint8_t Exchange, std::span<const std::string> ExchangeNames,
                      std::string_view& name) {
  if (Exchange >= ExchangeNames.size()) return NameFolder::kUnsafe;
  name = TrimView(ExchangeNames[Exchange], TrimRule::ControlsAndSpace);
  if (name.empty()) return NameFolder::kBlank;
  return IsSafePathComponent(name) ? NameFolder::kNamed : NameFolder::kUnsafe;
}

}  // namespace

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
  return IntToStrPad(Exchange, 2, true) + "/";
}

std::uint8_t StorageFolderFlags(bool MultiLink, std::uint8_t Exchange,
                                std::span<const std::string> ExchangeNames) {
  if (!MultiLink) return 0;
  std::string_view name;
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
  const bool named = record.Exchange < ExchangeNames.size();
  const std::string_view name =
      named ? std::string_view(ExchangeNames[record.Exchange]) : std::string_view();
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
  haveDir_ = haveFile_ = false;
  return false;
}

const std::string& StoragePathMemo::Dir(std::string_view WorkDir, const TDayIndexRecord& record,
                                        std::span<const std::string> ExchangeNames) {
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
    file_ = dir.empty() ? dir : dir + DayDataFileName(record.Date, record.Group);
    haveFile_ = true;
  }
  return file_;
}

}  // namespace quorlen
