#pragma once
// Hand-ons for tests and benchmarks of the store writer's steps. A watch
// does nothing at every step (as `ReportHandOn` does), and the watcher
// overrides the step it watches; the recording hand-on writes every step
// down.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/service_registry.h"

namespace quorlen::testing {

struct HandOnWatch : ReportHandOn {};

// Every step as one line: its name, the report's time and what it was told.
struct RecordingHandOn : ReportHandOn {
  std::vector<std::string> steps;
  bool fires = false;  // the call-out decision it answers
  // Where the last renumbering put records 0 to 9.
  std::vector<std::int32_t> newNumbers;
  // The lines of the report last forwarded.
  std::vector<std::string> forwarded;

  static std::string Time(const ReportInHand& r) { return r.record.Time; }
  void NewDay() override { steps.push_back("NewDay"); }
  void IndexRecordAppended(const ReportInHand& r, const std::string&) override {
    steps.push_back("Appended " + Time(r));
  }
  void Filed(const ReportInHand& r, std::int32_t position, bool popUpMark) override {
    steps.push_back("Filed " + Time(r) + " at " + std::to_string(position) +
                    (popUpMark ? " marked" : ""));
  }
  void RecordsRenumbered(const std::string& Date, std::int32_t first,
                         const std::function<std::int32_t(std::int32_t)>& newNumber) override {
    steps.push_back("Renumbered " + Date + " from " + std::to_string(first) + ": " +
                    std::to_string(first) + " to " + std::to_string(newNumber(first)));
    newNumbers.clear();
    for (std::int32_t n = 0; n < 10; ++n) newNumbers.push_back(newNumber(n));
  }
  bool CallOut(const ReportInHand& r) override {
    steps.push_back("CallOut " + Time(r));
    return fires;
  }
  void Forward(const ReportInHand& r, bool fired) override {
    steps.push_back("Forward " + Time(r) + (fired ? " fired" : ""));
    forwarded.assign(r.lines.begin(), r.lines.end());
  }
  // Whether a step was written down that begins with what.
  bool Heard(const std::string& what) const {
    for (const std::string& s : steps) {
      if (s.starts_with(what)) return true;
    }
    return false;
  }
};

}  // namespace quorlen::testing
