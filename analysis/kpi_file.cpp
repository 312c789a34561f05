/*
 * Writes KPI records into day files. KpiRecordLine takes the slot text's first 14 characters, then
 * for each key in kKeys order the 10 characters behind "KEY=". KpiFileDay chooses the file by the
 * text's leading date, and WriteKpiRecord appends the line to that file.
 */
#include "analysis/kpi_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

constexpr std::string_view kKeys[] = {"CATT", "BHI",   "VLROCC", "C645",  "C2016", "C3490", "C902",
                                      "C903", "C3632", "C3633",  "C3759", "C759",  "C625",  "C626"};

}  // namespace

std::string KpiRecordLine(std::string_view exchangeName, std::string_view slotText) {
  std::string name(exchangeName.substr(0, 16));
  name.resize(16, ' ');
  std::string line = name + ";" + std::string(slotText.substr(0, 14));
  for (std::string_view key : kKeys) {
    const std::string marker = std::string(key) + "=";
    const std::size_t at = slotText.find(marker);
    if (at == std::string_view::npos) {
      line += "9999999999";
    } else {
      // Ten characters fit the pieces the steps append: LongToStrPad to width 10, or "VLROCC=   "
      // followed by its 7-character value.
      line += slotText.substr(at + marker.size(), 10);
    }
    line += ";";
  }
  return line;
}

std::string KpiFileDay(std::string_view slotText, std::string_view fallbackDay) {
  if (slotText.size() < 8) return std::string(fallbackDay);
  // Example: a text starting with eight digits and ":" yields those digits. Any non-digit among
  // the first eight falls back to fallbackDay.
  for (std::size_t i = 0; i < 8; ++i) {
    if (slotText[i] < '0' || slotText[i] > '9') return std::string(fallbackDay);
  }
  return std::string(slotText.substr(0, 8));
}

int WriteKpiRecord(const std::string& workDir, std::string_view exchangeName,
                   std::string_view slotText, std::string_view fallbackDay) {
  const std::string folder = workDir + "BHI";
  if (!DirectoryExists(folder)) MakeFolder(folder);  // a failure shows in the append
  const std::string path =
      FindFileNoCase(folder + "/", "Kpi_" + KpiFileDay(slotText, fallbackDay) + ".TXT");
  std::string out;
  // The header goes only into a file that does not exist yet, in the same append as its first
  // record.
  if (!FileExists(path)) out = std::string(kKpiHeader) + "\r\n";
  out += KpiRecordLine(exchangeName, slotText) + "\r\n";
  return AppendToFile(path, out);
}

}  // namespace quorlen
