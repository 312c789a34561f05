#pragma once
// The statistics programs that read the statistics day files. They are not
// part of this system: each lies in the data folder or not. One that is
// there gets its menu item at the end of the "&Search" menu and switches its
// extraction step on; a click starts it with the data folder as its only
// argument, detached and without a shell.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_state.h"

namespace quorlen {

struct StatisticsProgram {
  const char* file;     // looked for in the data folder, case ignored
  const char* caption;  // its menu item
  bool AnalysisState::*present;
};

// The six programs, in menu order.
const std::vector<StatisticsProgram>& StatisticsPrograms();

// The program in workDir: a regular file named file, or file without its
// ".exe", in any case; "" when there is none.
std::string FindStatisticsProgram(const std::string& workDir, std::string_view file);

}  // namespace quorlen
