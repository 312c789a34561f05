/*
 * Lists the six statistics programs with their file names, menu captions and the AnalysisState
 * flag each one switches, and looks for one of them in a work folder. The table is built once, on
 * the first call, and the same vector is returned on every later call.
 */
#include "analysis/statistics_programs.h"

#include "platform/file_names.h"

namespace quorlen {

const std::vector<StatisticsProgram>& StatisticsPrograms() {
  static const std::vector<StatisticsProgram> programs = {
      {"vemra.exe", "Statistics", &AnalysisState::VemraPresent},
      {"vemraG.exe", "Statistics {G}", &AnalysisState::VemraGPresent},
      {"vemra_CH.exe", "Statistics {CH}", &AnalysisState::VemraCHPresent},
      {"vemratkg.exe", "Statistics {Tkg}", &AnalysisState::VemraTkgPresent},
      {"vemrabsc.exe", "Statistics {Bsc}", &AnalysisState::VemraBscPresent},
      {"vemraGMH.exe", "Statistics {GMH}", &AnalysisState::VemraGMHPresent},
  };
  return programs;
}

std::string FindStatisticsProgram(const std::string& workDir, std::string_view file) {
  const std::string_view bare = file.substr(0, file.size() - 4);  // without ".exe"
  // The full name is tried first, so "vemra.exe" is found before "vemra" when both lie in the
  // folder.
  for (const std::string_view name : {file, bare}) {
    const std::string path = FindFileNoCase(workDir, name);
    if (FileExists(path)) return path;
  }
  return {};
}

}  // namespace quorlen
