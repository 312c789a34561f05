#pragma once
// The N7 expansion as the running program asks for it: the lines of the
// report shown in the viewer, decoded with the texts of the data folder's
// "n7" and the layout setting NewN7Type.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorlen {

// workDir is the data folder; newN7Type the layout setting NewN7Type.
std::vector<std::string> ExpandShownReport(const std::string& workDir, bool newN7Type,
                                           std::span<const std::string> lines, std::uint16_t rrn);

}  // namespace quorlen
