#pragma once
// Where every periodic step and every extraction step runs, in one table:
// the program's own steps (the idle pass and the timers) and the work the
// subsystems register by name. A subsystem names its step; the order comes
// from here, so an order is spelled once. docs/service_registry.md shows the
// same tables, and a test compares them row by row.

#include <span>
#include <string_view>

#include "core/service_registry.h"

namespace quorlen {

inline constexpr ScheduleRow kSchedule[] = {
    // The idle pass.
    {Period::Idle, 10, "callout.step", "call-out"},
    {Period::Idle, 20, "copying.flat-file-export", "copying"},
    {Period::Idle, 30, "program.retention", "program"},
    {Period::Idle, 40, "program.disk-full", "program"},
    {Period::Idle, 50, "program.status", "program"},
    {Period::Idle, 60, "program.store-or-import", "program"},
    {Period::Idle, 65, "program.kept-reports", "program"},
    {Period::Idle, 70, "copying.copy-batch", "copying"},
    {Period::Idle, 75, "monitor.jobs", "analysis"},
    {Period::Idle, 80, "program.search", "program"},
    {Period::Idle, 85, "analysis.behaviour-reload", "analysis"},
    {Period::Idle, 90, "printing.print-batch", "printing"},
    {Period::Idle, 100, "printing.paper-advance", "printing"},
    // 10 ms, only while wanted.
    {Period::Tick10ms, 10, "links.pump", "links"},
    // 100 ms.
    {Period::Tick100ms, 10, "program.esc-after-connect", "program"},
    {Period::Tick100ms, 20, "program.import-end", "program"},
    {Period::Tick100ms, 30, "program.reception-feed", "program"},
    {Period::Tick100ms, 40, "program.reception-timeouts", "program"},
    {Period::Tick100ms, 50, "monitor.timer", "analysis"},
    // 500 ms.
    {Period::Tick500ms, 10, "analysis.alarm-beeps", "analysis"},
    {Period::Tick500ms, 20, "callout.pop-up-blink", "call-out"},
    // 1 s.
    {Period::Tick1s, 10, "program.search-progress", "program"},
    {Period::Tick1s, 20, "program.error-log", "program"},
    {Period::Tick1s, 30, "program.ack-keep-alive", "program"},
    {Period::Tick1s, 30, "copying.flat-file-week", "copying"},
    {Period::Tick1s, 31, "copying.copy-target-wait", "copying"},
    {Period::Tick1s, 40, "program.window-position", "program"},
    {Period::Tick1s, 50, "program.multi-link-countdown", "program"},
    {Period::Tick1s, 55, "links.supervisor", "links"},
    {Period::Tick1s, 60, "program.mnemonic-countdown", "program"},
    {Period::Tick1s, 70, "program.first-port-opening", "program"},
    {Period::Tick1s, 80, "program.printer-countdown", "program"},
    {Period::Tick1s, 90, "program.layout-countdown", "program"},
    {Period::Tick1s, 100, "program.reconnect", "program"},
    {Period::Tick1s, 110, "printing.printer", "printing"},
    {Period::Tick1s, 120, "program.terminal-repaint", "program"},
    {Period::Tick1s, 130, "callout.second", "call-out"},
    {Period::Tick1s, 130, "links.double-paging", "links"},
    {Period::Tick1s, 140, "callout.alarm-list", "call-out"},
    // 60 s.
    {Period::Tick60s, 10, "analysis.kpi-records", "analysis"},
    {Period::Tick60s, 20, "callout.schedule", "call-out"},
    {Period::Tick60s, 30, "program.esc-keep-alive", "program"},
    {Period::Tick60s, 40, "program.view-idle", "program"},
    {Period::Tick60s, 45, "links.mmc-idle", "links"},
    // 5 minutes.
    {Period::Tick5min, 10, "program.compaction", "program"},
    {Period::Tick5min, 20, "program.give-back-memory", "program"},
};

// The two extraction chains of the store writer; the tag names the step.
inline constexpr ExtractionRow kExtraction[] = {
    {1, 10, "ExtractServerStatusData", "analysis"},   {1, 20, "ExtractBHIData", "analysis"},
    {1, 30, "StoreNewAlarmReport", "call-out"},       {1, 40, "ExtractHourlyReport", "analysis"},
    {1, 50, "ExtractGermanHourlyReport", "analysis"}, {1, 60, "ExtractSwissTKGReport", "analysis"},
    {1, 70, "ExtractTKG7403Report", "analysis"},      {1, 80, "ExtractBSC8361Report", "analysis"},
    {1, 90, "GetBehaviorValues", "analysis"},         {2, 10, "GetDoublePagingStatus", "analysis"},
    {2, 20, "GetDoublePagingValues", "analysis"},     {2, 30, "GetVlrOccupancy", "analysis"},
    {2, 40, "ExtractHourlyReportGMH", "analysis"},    {2, 50, "ExtractCallOverFlow", "links"},
    {2, 60, "ExtractDisplayConn", "links"},
};

// The order of one of the program's own steps; a name missing from the
// table does not build.
consteval int ScheduleOrder(Period period, std::string_view name) {
  for (const ScheduleRow& row : kSchedule) {
    if (row.period == period && name == row.name) return row.order;
  }
  throw "a step missing from kSchedule";
}

// Places every registered step by the tables (and every later one); a name
// missing from them is refused.
inline void InstallSchedule(ServiceRegistry& registry) {
  registry.SetSchedule(kSchedule, kExtraction);
}

}  // namespace quorlen
