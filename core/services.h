#pragma once
// What the store writer needs of the windows and engines of the other
// subsystems: the report monitor, the pop-up alarm list and the alarm-list
// grid, the call-out engine, the extraction steps, the report server's queue
// flags and the KPI slots, plus the few requests that go to the main window.
//
// Every service is optional. A null pointer means that its window or engine
// was not created (the setting that starts it is off, or the subsystem is not
// part of this build); callers then skip the call. The windows are owned by
// the main window, so the pointers here never own anything.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/thread_string_list.h"

namespace quorlen {

struct TDayIndexRecord;

// The report in the store writer's hands while it calls a service: its lines
// (the list handed to the store writer, after the date check, still holding
// the report) and its index record.
struct ReportInHand {
  std::span<const std::string> lines;
  const TDayIndexRecord& record;
  bool dateTimeError = false;  // the header had no usable date; the PC clock was used
};

// --- Report analysis, statistics and report monitor -------------------------

// The report monitor window (`TOverView1`).
class ReportMonitorService {
 public:
  virtual ~ReportMonitorService() = default;
  // Clears the monitor's lists of today and, with Rebuild, rebuilds today's
  // ".IDM" file from today's day index.
  virtual void InitOverView(bool Rebuild) = 0;
  // Matches the report against the monitor definitions; on a match appends
  // the record to the ".IDM" file of Day in DayFolder and adds grid rows.
  // Called after the body is written and before the index record is appended.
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
inline constexpr std::size_t kGroupSlots = 41;     // report groups 0..40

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

// --- Exchange links, command requests and report server ---------------------

// The extraction steps of the links subsystem (subscriber-line overflow and
// connection release). They queue command requests into SendMsgQueue.
class LinkExtraction {
 public:
  virtual ~LinkExtraction() = default;
  virtual void ExtractCallOverFlow(const ReportInHand& report) = 0;
  virtual void ExtractDisplayConn(const ReportInHand& report) = 0;
};

inline constexpr std::size_t kServerSlotCount = 25;

struct LinksState {
  // Connection identifier per client slot (slots 1..25 at indexes 0..24);
  // 0 = free.
  std::array<std::intptr_t, kServerSlotCount> ServerSlots{};
  // Not 0: reports of that exchange index / report group are forwarded.
  std::array<std::uint8_t, kExchangeSlots> ExchangeFlags{};
  std::array<std::uint8_t, kGroupSlots> GroupFlags{};
  bool DoublePagingAssumedOn = true;
  // The setting CallOverFlowDir is not empty (set at start-up).
  bool CallOverFlowActive = false;

  bool AnyClientConnected() const {
    for (std::intptr_t slot : ServerSlots) {
      if (slot != 0) return true;
    }
    return false;
  }
};

// --- Alarm call-out and pop-up ----------------------------------------------

// The call-out engine (`TAlarmctr1`).
class CallOutService {
 public:
  virtual ~CallOutService() = default;
  // Stores a new call-out record for the report (with TriggerSmsText after
  // its second line) and makes the engine start calling.
  virtual void StoreAlarmRecord(const ReportInHand& report, const std::string& TriggerSmsText) = 0;
};

// The alarm-list supervision grid (`TCalloutAlarmListForm`).
class AlarmListService {
 public:
  virtual ~AlarmListService() = default;
  // Takes an alarm-list report into the grid slot of its exchange.
  virtual void StoreNewAlarmReport(const ReportInHand& report) = 0;
};

// The pop-up alarm window (`TPopUpForm`): its current-alarms list
// (`AlarmBox`) and the list of the day shown on its Reload page
// (`ReloadBox`). Both hold `AlarmLine` texts.
class PopUpService {
 public:
  virtual ~PopUpService() = default;
  enum class Box { Alarm, Reload };

  virtual int LineCount(Box box) const = 0;
  virtual std::string Line(Box box, int index) const = 0;
  virtual void SetLine(Box box, int index, const std::string& text) = 0;

  // Shows the current-alarms page and adds a line to AlarmBox.
  virtual void AddAlarmLine(const std::string& line) = 0;
  // Brings the window to the front, shows it and focuses AlarmBox.
  virtual void BringToFront() = 0;
  // Scrolls the newest line into view without changing the user's selection.
  virtual void ScrollToNewestLine() = 0;
};

struct CallOutState {
  // The SMS text of the trigger that fired for the last report; read by the
  // call-out engine while it stores the alarm.
  std::string TriggerSmsText;
  bool AlarmStoring = false;  // the idle handler leaves the engine alone while set
  bool CallOutBusy = false;
  // Pop-up blinking, cleared by the pop-up window's buttons.
  bool PopUpBlink = false;
  std::uint8_t PopUpBlinkColour = 0;
  // The day ("yyyymmdd") that the Reload page lists, and the mark that makes
  // a running refill of that list start over after a renumbering.
  std::string ReloadDay;
  bool ReloadRestart = false;
};

// --- Main window and print queue ---------------------------------------------

// Requests of the store writer that the main window carries out.
class MainWindowRequests {
 public:
  virtual ~MainWindowRequests() = default;
  // Brings the application to the top; restores it when minimised.
  virtual void RaiseMainWindow() = 0;
  // Plays a wave file, closing a sound still playing first.
  virtual void PlayWave(const std::string& path) = 0;
  // A system sound: 0x40 asterisk, 0x30 exclamation, 0x10 critical stop,
  // 0x20 question, 0 default beep.
  virtual void MessageBeep(std::uint32_t kind) = 0;
  // Refreshes the status lines from the mode flags.
  virtual void Status() = 0;
};

// The persistent print queue, as far as the store writer's time ordering
// touches it.
class PrintQueueLinks {
 public:
  virtual ~PrintQueueLinks() = default;
  // A print job is in the queue (the retention sweep waits for it).
  virtual bool PrintQueueActive() const = 0;
  // A queued record of Day moved from OldRecordNo to NewRecordNo: rewrites
  // RecordNo of entry PrintQueuePos when that entry still names the record
  // (same day and old record number), so a stale link changes nothing.
  virtual void RecordMoved(std::int32_t PrintQueuePos, const std::string& Day,
                           std::int32_t OldRecordNo, std::int32_t NewRecordNo) = 0;
};

// The services of one run. Null = not created.
struct NeighbourServices {
  ReportMonitorService* OverView1 = nullptr;
  AnalysisExtraction* analysisSteps = nullptr;
  LinkExtraction* linkSteps = nullptr;
  CallOutService* Alarmctr1 = nullptr;
  AlarmListService* CalloutAlarmListForm = nullptr;
  PopUpService* PopUpForm = nullptr;
  MainWindowRequests* mainWindow = nullptr;
  PrintQueueLinks* printQueue = nullptr;

  AnalysisState analysisState;
  LinksState links;
  CallOutState callOut;
};

}  // namespace quorlen
