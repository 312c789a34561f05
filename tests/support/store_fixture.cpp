/*
 * Builds day-index records and writes a whole store day from them, reads a day back, and prepares
 * a context for the store writer. WriteDay creates the day folder, one empty data file per
 * record's group and sub-folder, and then the index file.
 */
#include "support/store_fixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/rrn_table.h"
#include "core/store_paths.h"

namespace quorlen::testing {

TDayIndexRecord IndexRecord(std::string_view Day, std::string_view Time, std::int32_t DataPos,
                            std::uint8_t Group, std::uint8_t Exchange) {
  TDayIndexRecord r;
  r.Date = std::string(Day);
  r.Time = std::string(Time);
  r.DataPos = DataPos;
  r.Group = Group;
  r.Exchange = Exchange;
  // Every record claims three lines, whatever the test stores.
  r.LineCount = 3;
  return r;
}

void WriteDay(const std::string& WorkDir, std::string_view Day,
              const std::vector<TDayIndexRecord>& records) {
  const std::string folder = DayFolder(WorkDir, Day);
  // An empty folder means Day is not a store day; throwing keeps files from being written under
  // WorkDir itself.
  if (folder.empty()) throw std::runtime_error("not a store day");
  std::filesystem::create_directories(folder);
  std::string bytes;
  const std::string noNames[1];
  for (const TDayIndexRecord& r : records) {
    bytes += EncodeDayIndexRecord(r);
    // A record without a store date still goes into the index but gets no data file.
    if (!IsStoreDate(r.Date)) continue;
    const std::string dir = folder + StorageSubDir(r.Exchange, r.Flags, noNames);
    std::filesystem::create_directories(dir);
    // Append mode creates a missing file but keeps any content already there, so records sharing a
    // group share one file.
    std::ofstream(dir + DayDataFileName(r.Date, r.Group), std::ios::app | std::ios::binary);
  }
  std::ofstream out(folder + DayIndexFileName(Day), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write day index");
}

std::vector<TDayIndexRecord> ReadDay(const std::string& WorkDir, std::string_view Day) {
  std::vector<TDayIndexRecord> records;
  // A failed read yields no records rather than part of them.
  if (ReadDayIndex(DayIndexPath(WorkDir, Day), records) != 0) records.clear();
  return records;
}

void PrepareStore(ProgramContext& ctx, const std::string& WorkDir) {
  ctx.state.WorkDir = WorkDir;
  CreateStartupLists(ctx);
  InitScrollBuffer(ctx);
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  ctx.tables.ExchangeNames[1] = "NORTH";
}

}  // namespace quorlen::testing
