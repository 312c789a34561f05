// Arbitrary line lists through the store writer into a temporary store.
// The first byte chooses the settings (multi-link, Nortel, body form, import
// running); the rest is split into lines at LF. After each report the store
// must be whole: every index record in time order and its body readable, and
// nothing kept back (the disk is healthy here).

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "platform/file_io.h"

namespace quorlen {
namespace {

constexpr int kRunsPerStore = 50;  // a fresh store now and then keeps the disk use small

struct Harness {
  FakeClock clock{{2024, 3, 10, 12, 0, 0}};
  ProgramContext ctx{clock};
  std::string root;
  std::unique_ptr<StoreWriter> writer;
  int runs = 0;

  Harness() {
    std::string tmpl = "/tmp/quorlen-fuzz-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) std::abort();
    root = std::string(buf.data()) + "/";
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    ctx.tables.ExchangeNames[0] = "All Exchanges";
    ctx.tables.ExchangeNames[1] = "NORTH";
    ctx.tables.ExchangeNames[2] = "..";
    ctx.tables.ExchangeNames[3] = "A/B";
    Fresh();
  }
  ~Harness() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void Fresh() {
    std::error_code ec;
    std::filesystem::remove_all(root + "store", ec);
    ctx.state.WorkDir = root + "store/";
    std::filesystem::create_directories(ctx.state.WorkDir);
    WriteFileAtomic(ctx.state.WorkDir + "Quorlen.Rrn",
                    " 00000 00 00 N\r\n 00011 01 00 N\r\n 00035 05 00 Y\r\n 04711 40 03 Y\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    writer = std::make_unique<StoreWriter>(ctx);
  }
};

void CheckDay(Harness& h, const std::string& date) {
  std::vector<TDayIndexRecord> records;
  const int err = ReadDayIndex(DayIndexPath(h.ctx.state.WorkDir, date), records);
  if (err == ENOENT) return;  // a report that is handed on but not stored
  if (err != 0) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0 && records[i].Time < records[i - 1].Time) std::abort();
    ReportBody body = ReadStoredReport(h.ctx.state.WorkDir, records[i], h.ctx.tables.ExchangeNames);
    if (!body.ok()) std::abort();
    if (body.lines.size() + 2 != records[i].LineCount) std::abort();
  }
}

}  // namespace
}  // namespace quorlen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlen;
  static Harness h;
  if (size == 0) return 0;
  if (++h.runs % kRunsPerStore == 0) h.Fresh();

  const std::uint8_t mode = data[0];
  PreferencesSettings& pref = h.ctx.settings.preferences;
  pref.UseMulti = (mode & 0x01) != 0;
  pref.Nortel = (mode & 0x02) != 0;
  pref.ZippedReports = (mode & 0x04) != 0;
  pref.Compress = (mode & 0x08) != 0;
  pref.AllowExternal = (mode & 0x10) != 0;
  h.ctx.mainPort.ImportRunning = (mode & 0x20) != 0;

  TThreadStringList list;
  list.Clear();
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    list.Add(std::string(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  const int before = list.Count();
  h.writer->PutReportInFile(list, static_cast<std::uint8_t>(mode & 0x02 ? 2 : 0),
                            ReportOrigin::MainPort(false));

  if (before <= 2 && list.Count() != before) std::abort();
  if (before > 2 && list.Count() != 0) std::abort();
  if (h.writer->KeptReportCount() != 0) std::abort();
  if (!h.ctx.state.ErrorLocation.empty()) std::abort();
  if (before > 2 && !h.writer->CurrentIndexRecord.Date.empty()) {
    CheckDay(h, h.writer->CurrentIndexRecord.Date);
  }
  return 0;
}
