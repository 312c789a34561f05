/*
 * Builds one report of fixed layout as a list of lines. The integer n feeds the time, the alarm
 * number, the object numbers and the figures, so successive reports differ in content but never in
 * column positions.
 */
#include "support/typical_report.h"

#include <cstdio>

namespace quorlen::testing {

std::vector<std::string> TypicalReport(int n) {
  char buf[128];
  std::vector<std::string> lines;
  // Example: n = 3725 gives 3725/60%60 = 2 and 3725%60 = 5, so the time reads 10:02:05.
  std::snprintf(buf, sizeof buf, "    OSLO-01           2003-06-04  10:%02d:%02d", n / 60 % 60,
                n % 60);
  lines.emplace_back(buf);
  // n % 10000 keeps the sequence number within the four digits that %04d prints.
  std::snprintf(buf, sizeof buf, "*** ALARM   =%04d+  4567      TRUNK GROUP FAULT", n % 10000);
  lines.emplace_back(buf);
  lines.emplace_back("");
  lines.emplace_back(
      "    OBJECT               OCC     TRAFFIC VALUE       STATE        ALARM CLASS");
  lines.emplace_back(
      "    ------------------------------------------------------------------------------");
  // Each modulus caps a figure at its printed width, so the twelve rows keep their columns for any
  // non-negative n.
  for (int i = 0; i < 12; ++i) {
    std::snprintf(buf, sizeof buf,
                  "    TG%04d               %5d        %7d.%02d        WORKING      %d", i + n % 7,
                  (i * 37 + n) % 10000, (i * 911 + n) % 100000, i * 3 % 100, i % 4);
    lines.emplace_back(buf);
  }
  lines.emplace_back(
      "    ==============================================================================");
  lines.emplace_back("    END OF REPORT                    .......                   ***");
  lines.emplace_back("");
  return lines;
}

}  // namespace quorlen::testing
