#pragma once
// A console reporter that also keeps each benchmark's rate (items/s), so a
// benchmark program can print its runs as ratios to a baseline of the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quorlen {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      // With repetitions the median stands for the run; else its only result.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.run_type == Run::RT_Iteration) rates_[run.run_name.str()] = it->second;
    }
  }

 protected:
  // Rates by the run's full name.
  std::map<std::string, double> rates_;
};

}  // namespace quorlen
