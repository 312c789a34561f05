// The copy engine over damaged data files and queue entries: the first bytes
// give the entry's Flags, DataPos and LineCount and the copy's kind, the rest
// is the data file. Every copy must end within a bound of steps that the file
// and the entry set, and never write more than the file can give.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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
  const std::string_view file = in.substr(5);

  const std::string& work = Folder();
  {
    std::ofstream out(DayDataFilePath(work, r, {}), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  FakeClock clock;
  ProgramContext ctx(clock);
  ctx.state.WorkDir = work;
  ctx.settings.printer.CutLongLines = cut;
  ctx.settings.printer.CharsPerLine = 40;
  QuietHost host;
  FlatFileState flat;
  CopyEngine engine(ctx, flat, host);
  RecordFile queue(kCopyQueueEntrySize);
  Check(queue.Open(work + kCopyQueueFileName, RecordFile::Mode::kCreate) == 0);
  Check(queue.Write(0, EncodeCopyQueueEntry(CopyQueueEntryFor(r.Date, r))) == 0);
  queue.Close();
  CopyQueue& q = ctx.copyQueue;
  ctx.copyQueue.CopyTargetName = work + "copy.out";
  Check(q.CopyTargetFile.Create(ctx.copyQueue.CopyTargetName) == 0);
  q.CopyTargetFile.FreeKB = host.MeasureFreeKB();
  q.CopyCompressed = coded;
  q.CopyQueueActive = true;
  q.CopyQueueCount = 1;
  q.CopyState = 1;

  // Each step consumes at least one byte of the file or ends the report.
  const std::size_t bound = file.size() + std::size_t{r.LineCount} + 16;
  std::size_t steps = 0;
  while (q.CopyQueueActive) {
    engine.CheckCopyQueue();
    Check(++steps <= 4 * bound);
  }
  Check(host.lines <= 1);
  return 0;
}
