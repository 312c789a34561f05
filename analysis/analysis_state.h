#pragma once
// The state of report analysis and what the store writer's hand-on asks of
// its windows and engines: the report monitor, the extraction steps on
// statistics and status reports, the KPI slots.

#include <array>
#include <cstdint>
#include <string>

#include "core/service_registry.h"

namespace quorlen {

// The report monitor window (`TOverView1`).
class ReportMonitorService {
 public:
  virtual ~ReportMonitorService() = default;
  // Clears the monitor's lists of today and, with Rebuild, rebuilds today's
  // ".IDM" file from today's day index.
  virtual void InitOverView(bool Rebuild) = 0;
  // Matches the report against the monitor definitions; on a match appends
  // the record to the ".IDM" file of Day in DayFolder and adds grid rows.
  // Called once the report's index record is appended to its day index.
  virtual void PutReportInMonitor1(bool Flag, const ReportInHand& report, const std::string& Day,
                                   const std::string& DayFolder, std::int32_t RecordNo) = 0;
};

// The extraction steps run on statistics and status reports. Each works on
// the report in hand and catches its own errors (recording its own name in
// ErrorLocation); the store writer still guards every call.
class AnalysisExtraction {
 public:
  virtual ~AnalysisExtraction() = default;
  virtual void ExtractServerStatusData(const ReportInHand& report) = 0;
  virtual void ExtractBHIData(const ReportInHand& report) = 0;
  virtual void ExtractHourlyReport(const ReportInHand& report) = 0;
  virtual void ExtractGermanHourlyReport(const ReportInHand& report) = 0;
  virtual void ExtractSwissTKGReport(const ReportInHand& report) = 0;
  virtual void ExtractTKG7403Report(const ReportInHand& report) = 0;
  virtual void ExtractBSC8361Report(const ReportInHand& report) = 0;
  virtual void ExtractHourlyReportGMH(const ReportInHand& report) = 0;
  virtual void GetBehaviorValues(const ReportInHand& report) = 0;
  virtual void GetVlrOccupancy(const ReportInHand& report) = 0;
  virtual void GetDoublePagingStatus(const ReportInHand& report) = 0;
  virtual void GetDoublePagingValues(const ReportInHand& report) = 0;
};

// One KPI slot per exchange index: started by a statistics report of the
// first minutes of a quarter hour, filled by the extraction steps, written out
// by the 60-second timer when Delay runs down.
struct T_KpiTimer {
  bool Active = false;
  std::uint8_t Delay = 0;  // minutes until the record is written
  std::string Text;
};

inline constexpr std::size_t kExchangeSlots = 65;  // exchange indexes 0..64

struct AnalysisState {
  // The statistics program of that name lies in the data directory (set at
  // start-up); its extraction step runs only then.
  bool VemraPresent = false;
  bool VemraGPresent = false;
  bool VemraCHPresent = false;
  bool VemraTkgPresent = false;
  bool VemraBscPresent = false;
  bool VemraGMHPresent = false;
  std::array<T_KpiTimer, kExchangeSlots> KpiTimers{};
  std::array<std::array<std::string, 3>, kExchangeSlots> VlrOccupancyTable{};
  std::uint16_t MonitorStartCountdown = 0;
  bool MonitorBusy = false;  // set while the store writer calls into the report monitor
  std::int16_t AlarmBeepCycle = 0;
  bool BehaviorReloadRunning = false;
};

}  // namespace quorlen
