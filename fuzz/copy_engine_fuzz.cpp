// The copy engine over damaged data files and queue entries: the first bytes
// give the entry's Flags, DataPos and LineCount and the copy's kind, the rest
// is the data file. Every copy must end within a bound of steps that the file
// and the entry set, and never write more than the file can give.
//
// With bit 2 of the kind byte the input also holds the day's index: a count
// of records, a mask of those whose Date and Group are set to the day's and
// the data file's (so the fuzzer reaches the bodies), and the records' bytes,
// damaged as they come. The copy of the day walks that index: it must end,
// queue no damaged record (a Date not the day's, a Time no time of day) and
// no record past the day's end, and copy what it queued within the bound.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "copying/copy_engine.h"
#include "core/copy_queue.h"
#include "core/program_context.h"
#include "core/record_file.h"
#include "core/report_body.h"
#include "core/store_paths.h"

namespace {

using namespace quorlen;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

class QuietHost : public NoCopyWindows {
 public:
  void WriteLine(const std::string&) override { ++lines; }
  void ShowChangeDisk(const std::string&, bool) override { Check(false); }
  int lines = 0;
};

// The run's folder, removed at exit. Held by a pointer that is never freed,
// so it outlives the static destructors that run before the exit handler.
const std::string& Folder() {
  static const std::string* folder = [] {
    std::string dir = std::filesystem::temp_directory_path().string() + "/quorlen-copy-fuzz-" +
                      std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir + "M200306/Day04");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return new std::string(dir);
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.size() < 6) return 0;
  TDayIndexRecord r;
  r.Date = "20030604";
  r.Group = 7;
  r.Flags = static_cast<std::uint8_t>(in[0]) & 0x61;  // form and substitution bits
  r.DataPos = static_cast<std::uint8_t>(in[1]) % 40;
  r.LineCount = static_cast<std::uint16_t>(static_cast<std::uint8_t>(in[2]) |
                                           (static_cast<std::uint8_t>(in[3]) << 8));
  const bool coded = (in[4] & 1) != 0;
  const bool cut = (in[4] & 2) != 0;
  const bool walk = (in[4] & 4) != 0;
  std::string_view file = in.substr(5);

  // The day's index, for the walk.
  std::vector<TDayIndexRecord> records;
  std::string index;
  if (walk) {
    if (file.size() < 2) return 0;
    const std::size_t n = static_cast<std::uint8_t>(file[0]) % 9;
    const auto mask = static_cast<std::uint8_t>(file[1]);
    file.remove_prefix(2);
    if (file.size() < n * kDayIndexRecordSize) return 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::string bytes(file.substr(i * kDayIndexRecordSize, kDayIndexRecordSize));
      if (mask & (1u << i)) {
        TDayIndexRecord own = DecodeDayIndexRecord(bytes);
        own.Date = r.Date;
        own.Group = r.Group;
        own.Flags &= 0x61;  // the day folder's data file
        bytes = EncodeDayIndexRecord(own);
      }
      index += bytes;
      records.push_back(DecodeDayIndexRecord(bytes));
    }
    file.remove_prefix(n * kDayIndexRecordSize);
  }

  const std::string& work = Folder();
  {
    std::ofstream out(DayDataFilePath(work, r, {}), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  {
    std::ofstream out(DayIndexPath(work, r.Date), std::ios::binary | std::ios::trunc);
    out.write(index.data(), static_cast<std::streamsize>(index.size()));
  }
  FakeClock clock;
  ProgramContext ctx(clock);
  ctx.state.WorkDir = work;
  ctx.settings.printer.CutLongLines = cut;
  ctx.settings.printer.CharsPerLine = 40;
  QuietHost host;
  FlatFileState flat;
  CopyEngine engine(ctx, flat, host);
  CopyQueue& q = ctx.copyQueue;
  std::size_t lineCounts = std::size_t{r.LineCount};
  if (walk) {
    ctx.settings.preferences.CopyWith00 = true;
    q.CopyFromDay = q.CopyToDay = r.Date;
    q.CopyFromTime = "000000";
    q.CopyToTime = "235959";
    QueueCopyPeriod(ctx);
    if (!q.CopyQueueActive) return 0;
    RecordFile queue(kCopyQueueEntrySize);
    Check(queue.Open(work + kCopyQueueFileName, RecordFile::Mode::kRead) == 0);
    q.CopyQueueCount = queue.RecordCount();
    Check(q.CopyQueueCount >= 1 && static_cast<std::size_t>(q.CopyQueueCount) <= records.size());
    lineCounts = 0;
    // Each entry is of a record of the day that is whole as a record and
    // within the day.
    for (std::int32_t e = 0; e < q.CopyQueueCount; ++e) {
      std::string bytes;
      Check(queue.Read(e, bytes) == 0);
      const TCopyQueueEntry entry = DecodeCopyQueueEntry(bytes);
      bool known = false;
      for (const TDayIndexRecord& rec : records) {
        known = known || (JudgeIndexRecord(rec, r.Date) == IndexFault::kNone &&
                          rec.Time <= q.CopyToTime && CopyQueueEntryFor(r.Date, rec) == entry);
      }
      Check(known);
      lineCounts += entry.LineCount;
    }
  } else {
    RecordFile queue(kCopyQueueEntrySize);
    Check(queue.Open(work + kCopyQueueFileName, RecordFile::Mode::kCreate) == 0);
    Check(queue.Write(0, EncodeCopyQueueEntry(CopyQueueEntryFor(r.Date, r))) == 0);
    q.CopyQueueCount = 1;
  }
  ctx.copyQueue.CopyTargetName = work + "copy.out";
  Check(q.CopyTargetFile.Create(ctx.copyQueue.CopyTargetName) == 0);
  q.CopyTargetFile.FreeKB = host.MeasureFreeKB();
  q.CopyCompressed = coded;
  q.CopyQueueActive = true;
  q.CopyState = 1;

  // Each step consumes at least one byte of the file or ends a report.
  const auto entries = static_cast<std::size_t>(q.CopyQueueCount);
  const std::size_t bound = entries * (file.size() + 16) + lineCounts;
  std::size_t steps = 0;
  while (q.CopyQueueActive) {
    engine.CheckCopyQueue();
    Check(++steps <= 4 * bound);
  }
  Check(static_cast<std::size_t>(host.lines) <= entries);
  return 0;
}
