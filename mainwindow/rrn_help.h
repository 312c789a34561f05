#pragma once
// The help the main window opens for the report on screen, and the help
// folder the user picks for it.

#include <cstdint>
#include <string>

namespace quorlen {

// The page the RRN help opens: with the viewer shown, the page the index file
// "def_lang/REPORT_HELP.INDEX" names for the report's RRN (characters 1 to 5
// the RRN, 7 to 10 the page name); else "RDHELP.HTML". Empty when there is no
// such line, no index, or no help folder.
std::string RrnHelpTarget(const std::string& Help_RRN_location, bool ViewingMode,
                          std::uint16_t rrn);

// The folder chosen as help folder, with its '/' at the end.
std::string HelpFolderFromChoice(const std::string& chosen);

}  // namespace quorlen
