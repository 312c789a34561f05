/*
 * Copies the viewer's report lines and returns them unchanged unless rrn equals kN7TraceRrn; only
 * then are the N7 messages in them expanded with the texts found through N7FolderOf(workDir).
 */
#include "n7/shown_report.h"

#include "n7/expansion.h"
#include "n7/n7_folder.h"

namespace quorlen {

std::vector<std::string> ExpandShownReport(const std::string& workDir, bool newN7Type,
                                           std::span<const std::string> lines, std::uint16_t rrn) {
  const std::vector<std::string> shown(lines.begin(), lines.end());
  if (rrn != kN7TraceRrn) return shown;
  return ExpandN7Messages(shown, rrn, N7FolderOf(workDir), newN7Type);
}

}  // namespace quorlen
