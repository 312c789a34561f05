#pragma once
// A report as reception hands it over (STX, the header of
// exchange NORTH on 2024-03-10 at `time`, the RRN 100 line, then `line`),
// handed to the store writer.

#include <string>

#include "core/program_context.h"
#include "core/store_writer.h"

namespace quorlen::testing {

inline void PutLiveReport(ProgramContext& /*ctx*/, StoreWriter& writer, const std::string& time,
                          const std::string& line) {
  TThreadStringList list;
  for (const std::string& l : {std::string("\x02"), "    NORTH             2024-03-10  " + time,
                               std::string("  * SEQ=0001+  100 TEST"), line}) {
    list.Add(l);
  }
  writer.PutReportInFile(list, 0, ReportOrigin::MainPort(false));
}

}  // namespace quorlen::testing
