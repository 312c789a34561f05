#include "core/store_paths.h"

#include "core/small_routines.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<std::uint8_t>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<std::uint8_t>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The trimmed name of the exchange when it can name a folder, else "".
std::string_view FolderName(std::uint8_t Exchange, std::span<const std::string> ExchangeNames) {
  if (Exchange >= ExchangeNames.size()) return {};
  std::string_view name = TrimBlanks(ExchangeNames[Exchange]);
  return IsSafePathComponent(name) ? name : std::string_view();
}

}  // namespace

std::string StorageSubDir(std::uint8_t Exchange, std::uint8_t Flags,
                          std::span<const std::string> ExchangeNames) {
  if (!(Flags & IndexFlags::kExchangeDir)) return {};
  if (Flags & IndexFlags::kExchangeName) {
    std::string_view name = FolderName(Exchange, ExchangeNames);
    if (!name.empty()) return std::string(name) + "/";
  }
  return IntToStrPad(Exchange, 2, true) + "/";
}

std::uint8_t StorageFolderFlags(bool MultiLink, std::uint8_t Exchange,
                                std::span<const std::string> ExchangeNames) {
  if (!MultiLink) return 0;
  if (FolderName(Exchange, ExchangeNames).empty()) return IndexFlags::kExchangeDir;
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

}  // namespace quorlen
