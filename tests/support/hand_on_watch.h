#pragma once
// A hand-on for tests and benchmarks that watch one of the store writer's
// steps: every step does nothing, and the watcher overrides the step it
// watches. The program's own hand-ons spell every step out instead.

#include <cstdint>
#include <functional>
#include <string>

#include "core/service_registry.h"

namespace quorlen::testing {

struct HandOnWatch : ReportHandOn {
  void NewDay() override {}
  void IndexRecordAppended(const ReportInHand&, const std::string&) override {}
  void Filed(const ReportInHand&, std::int32_t, bool) override {}
  void RecordsRenumbered(const std::string&, std::int32_t,
                         const std::function<std::int32_t(std::int32_t)>&) override {}
  bool CallOut(const ReportInHand&) override { return false; }
  void Forward(const ReportInHand&, bool) override {}
};

}  // namespace quorlen::testing
