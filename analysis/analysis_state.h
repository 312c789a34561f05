#pragma once
// The state of report analysis and what the store writer's hand-on asks of
// its windows and engines: the report monitor, the extraction steps on
// statistics and status reports, the KPI slots.

#include <array>
#include <cstdint>
#include <functional>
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
  // Records of the day Date moved in its day index (a late report was filed
  // before them): a record at number n is now at newNumber(n).
  virtual void RecordsRenumbered(const std::string& /*Date*/,
                                 const std::function<std::int32_t(std::int32_t)>& /*newNumber*/) {}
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

// Three short texts per exchange: the VLR values and the SSF ratios that
// wait for their behaviour line.
struct TPeriodValue {
  std::string Time;   // at most 6 characters
  std::string Date;   // at most 10
  std::string Value;  // at most 7
};
using PeriodTable = std::array<TPeriodValue, kExchangeSlots>;

struct AnalysisState {
  // The statistics program of that name lies in the data directory (set at
  // start-up); its extraction step runs only then.
  bool VemraPresent = false;
  bool VemraGPresent = false;
  bool VemraCHPresent = false;
  bool VemraTkgPresent = false;
  bool VemraBscPresent = false;
  bool VemraGMHPresent = false;
  // The last folder the statistics steps made sure of.
  std::string LastStorageDir;
  std::array<T_KpiTimer, kExchangeSlots> KpiTimers{};
  PeriodTable VlrOccupancyTable{};
  PeriodTable SsfPendingTable{};
  // The day reload's own tables: its VLR values (emptied by every reload)
  // and its pending SSF ratios (kept from one reload to the next).
  PeriodTable ReloadVlrTable{};
  PeriodTable ReloadSsfPendingTable{};
  std::uint16_t MonitorStartCountdown = 0;
  bool MonitorBusy = false;  // set while the store writer calls into the report monitor
  std::int16_t AlarmBeepCycle = 0;
  bool BehaviorReloadRunning = false;
};

}  // namespace quorlen
