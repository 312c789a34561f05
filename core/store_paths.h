#pragma once
// Where the report store keeps its files, below WorkDir (which ends in '/'):
//
//   M<yyyymm>/Day<dd>/                  day folder
//   M<yyyymm>/Day<dd>/<yyyymmdd>.IDX    day index (core/day_index.h)
//   M<yyyymm>/Day<dd>/[sub/]<yyyymmdd>.<gg>
//                                       day data file of report group gg
//
// The optional exchange sub-folder is StorageSubDir of the record's exchange
// and flags: used only in multi-link mode.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/day_index.h"

namespace quorlen {

// The sub-folder part of a data file's path:
// - Flags bit 0x10 clear: "";
// - bit 0x10 and bit 0x08 set: the exchange's name from ExchangeNames with
//   leading and trailing blanks removed, then "/"; "" when that leaves no
//   name (the data file lies in the day folder itself);
// - bit 0x10 set, bit 0x08 clear: the exchange index as two digits, then "/".
// A name that is not a safe single folder name (".", "..", holding a slash,
// backslash or control character) or an index beyond ExchangeNames gives the
// two-digit form, so no record can lead a path out of its day folder.
std::string StorageSubDir(std::uint8_t Exchange, std::uint8_t Flags,
                          std::span<const std::string> ExchangeNames);

// The exchange folder bits a writer puts into a record's Flags: 0 outside
// multi-link mode; in multi-link mode 0x18 (folder by name, or the day folder
// for an exchange without a name), or 0x10 alone (two-digit folder) when the
// exchange's name cannot serve as a folder name.
std::uint8_t StorageFolderFlags(bool MultiLink, std::uint8_t Exchange,
                                std::span<const std::string> ExchangeNames);

// True when Date is eight digits, the only dates that name store folders.
bool IsStoreDate(std::string_view Date);

// WorkDir + "M" + yyyymm + "/Day" + dd + "/"; "" when Date is not a store date.
std::string DayFolder(std::string_view WorkDir, std::string_view Date);
// "<yyyymmdd>.IDX"
std::string DayIndexFileName(std::string_view Date);
// The day index of Date; "" when Date is not a store date.
std::string DayIndexPath(std::string_view WorkDir, std::string_view Date);
// "<yyyymmdd>.<gg>", the group as two digits with leading zero.
std::string DayDataFileName(std::string_view Date, std::uint8_t Group);
// The folder of the record's data file (day folder and exchange sub-folder);
// "" when the record's Date is not a store date.
std::string StorageDir(std::string_view WorkDir, const TDayIndexRecord& record,
                       std::span<const std::string> ExchangeNames);
// The path of the record's data file; "" when its Date is not a store date.
std::string DayDataFilePath(std::string_view WorkDir, const TDayIndexRecord& record,
                            std::span<const std::string> ExchangeNames);

// Passes the days of the store in WorkDir that have a day folder, newest
// first and not after NotAfter ("yyyymmdd"), to visit until it returns true.
void ForEachStoredDayNewestFirst(const std::string& WorkDir, std::string_view NotAfter,
                                 const std::function<bool(const std::string& Day)>& visit);

// StorageDir and DayDataFilePath of one record after another, each built
// again only when what it depends on differs from the record before (the
// work folder, the record's date, group, exchange, folder flags and that
// exchange's name): a search that passes many reports of the same day and
// file builds the paths once. The references stay valid until the next call.
class StoragePathMemo {
 public:
  const std::string& Dir(std::string_view WorkDir, const TDayIndexRecord& record,
                         std::span<const std::string> ExchangeNames);
  const std::string& DataFile(std::string_view WorkDir, const TDayIndexRecord& record,
                              std::span<const std::string> ExchangeNames);

 private:
  // Whether the key is the record's; if not it becomes the record's.
  bool Holds(std::string_view WorkDir, const TDayIndexRecord& record,
             std::span<const std::string> ExchangeNames);

  bool valid_ = false;
  std::string workDir_, date_, exchangeName_;
  bool named_ = false;  // Exchange within ExchangeNames
  std::uint8_t exchange_ = 0, flags_ = 0, group_ = 0;
  bool haveDir_ = false, haveFile_ = false;
  std::string dir_, file_;
};

}  // namespace quorlen
