// The monitor definition file and the matching: any bytes as the file, the
// same bytes as a report's lines against what was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/monitor_definitions.h"
#include "analysis/monitor_match.h"
#include "core/report_body.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DefinitionsParse p = ParseMonitorDefinitions(text);
  if (p.table.entries.size() > kMaxMonitorDefinitions) __builtin_trap();
  const std::vector<std::string> lines = SplitTextLines(text);
  const MonitorMatch m = MatchReport(lines, p.table);
  if (!m.MonitorMatchFound && !m.MonitorCommand.empty()) __builtin_trap();
  FakeClock clock;
  DateTime changed;
  MonitorListModel model(clock, changed);
  model.Load(text);
  if (!model.items().empty()) model.Select(0);
  (void)model.FileText();
  return 0;
}
