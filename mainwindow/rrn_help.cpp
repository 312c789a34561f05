/*
 * Chooses the help page to open for a report's RRN by looking the RRN up in a text index, and
 * turns the folder the user picks into the help folder path.
 */
#include "mainwindow/rrn_help.h"

#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

std::string RrnHelpTarget(const std::string& Help_RRN_location, bool ViewingMode,
                          std::uint16_t rrn) {
  if (Help_RRN_location.empty()) return {};
  // Outside viewing mode the index is not read at all.
  if (!ViewingMode) return Help_RRN_location + "RDHELP.HTML";
  std::string index;
  // The index file is found without regard to case, below def_lang.
  const std::string path = FindFileNoCase(Help_RRN_location + "def_lang/", "REPORT_HELP.INDEX");
  if (ReadWholeFile(path, index, kTextFileMaxBytes) != 0) return {};
  std::size_t start = 0;
  while (start < index.size()) {
    std::size_t end = index.find('\n', start);
    if (end == std::string::npos) end = index.size();
    std::string line = index.substr(start, end - start);
    // Strips the '\r' of CRLF line ends so that the page name keeps no stray byte.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.size() < 5) continue;
    // For example, the line "01234 ABCD" matches RRN 1234 and gives location + "ABCD.HTML". The
    // first matching line decides: an empty page name, or one IsSafePathComponent rejects, gives
    // an empty result instead of trying later lines.
    if (StrToLong(line.substr(0, 5)) == rrn) {
      const std::string page = line.size() > 6 ? line.substr(6, 4) : std::string();
      if (page.empty() || !IsSafePathComponent(page)) return {};
      return Help_RRN_location + page + ".HTML";
    }
  }
  return {};
}

std::string HelpFolderFromChoice(const std::string& chosen) {
  return WithTrailingSlash(chosen);
}

}  // namespace quorlen
