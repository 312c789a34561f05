// The subscriber-line requests on any bytes: line 1 the exchange's name,
// line 2 its line of the command list, the rest the report. Whatever the
// bytes, a copy stays a file in the folder and a request keeps its ten fields
// and a command of the known forms.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "core/day_index.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "links/subscriber_lines.h"

namespace {

// The run's folder, removed at exit. Held by a pointer that is never freed,
// so it outlives the static destructors that run before the exit handler.
const std::filesystem::path& Root() {
  static const std::filesystem::path* root = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Root(), ec);
    });
    return new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("subscriber_lines_fuzz_" + std::to_string(::getpid())));
  }();
  return *root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlen;
  namespace fs = std::filesystem;
  const fs::path& root = Root();
  const std::string folder = (root / "flw").string();
  fs::remove_all(root);

  const std::vector<std::string> lines =
      SplitTextLines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lines.size() < 3) return 0;
  FakeClock clock;
  ProgramContext ctx(clock);
  CreateStartupLists(ctx);
  ctx.settings.multiPort.CallOverFlowDir = folder;
  ctx.tables.ExchangeNames[5] = lines[0];
  const StringList Cmd7703List{lines[1]};
  TDayIndexRecord rec;
  rec.Exchange = 5;
  const std::span<const std::string> report(lines.begin() + 2, lines.end());
  SubscriberLineRequests steps(ctx, Cmd7703List);
  steps.ExtractCallOverFlow(ReportInHand{report, rec});
  steps.ExtractDisplayConn(ReportInHand{report, rec});

  for (const std::string& item : *ctx.lists.SendMsgQueue) {
    if (std::count(item.begin(), item.end(), '|') != 9) __builtin_trap();
    const std::string command = item.substr(item.rfind('|') + 1);
    if (command.find(';') != command.size() - 1) __builtin_trap();
    if (command.rfind("DISPLAY-CONN:EN=", 0) != 0 &&
        command.rfind("DISABLE:SBLTYPE=SLIF,", 0) != 0 &&
        command.rfind("INIT:SBLTYPE=SLIF,", 0) != 0) {
      __builtin_trap();
    }
  }
  if (fs::exists(root)) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.path() == fs::path(folder)) continue;
      if (e.path().parent_path() != fs::path(folder) || !e.is_regular_file()) __builtin_trap();
    }
  }
  return 0;
}
