#pragma once
// The one place where the subsystems of the program plug into the main
// window and its timers: each registers the menu commands it carries out, the
// periodic work it needs (idle pass, 100 ms, 500 ms, 1 s, 60 s), and its part
// in the start-up and the close (a Subsystem). The idle handler, the timers,
// the menu bar, the start-up and the close walk what is registered here; a
// subsystem that is not built, or not switched on, simply registers nothing.
// docs/service_registry.md says how a subsystem plugs in.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/report_origin.h"
#include "core/services.h"
#include "core/thread_string_list.h"

namespace quorlen {

struct TDayIndexRecord;
class DoublePagingControl;

// The exchange forwarding flags and report-group flags a status report of
// the remote report server brings, and the server filter window it refreshes.
class ServerStatusTarget {
 public:
  virtual ~ServerStatusTarget() = default;
  virtual void SetExchangeFlag(int exchange, bool on) = 0;
  virtual void SetGroupFlag(int group, bool on) = 0;
  // The group line was read: the filter window (when it exists) shows it.
  virtual void GroupsUpdated() = 0;
};

enum class Period { Idle, Tick100ms, Tick500ms, Tick1s, Tick60s };

// One piece of periodic work. Pieces run in ascending `order` (the main
// window's own steps have fixed orders, listed in docs/service_registry.md);
// `tag` names the piece in the error location when it throws. In the idle
// pass `run` returns true when work is left (the next pass then follows at
// once); the timers ignore the result.
struct PeriodicWork {
  int order = 0;
  std::string tag;
  std::function<bool()> run;
};

// A subsystem's part in the program's life. Every hook does nothing unless
// overridden; the program calls the hooks of all registered subsystems in
// the order they were registered.
class Subsystem {
 public:
  virtual ~Subsystem() = default;

  // --- start-up, in this order ---
  // Before any settings are read (the pop-up window).
  virtual void CreateFirstWindows() {}
  // The preferences of the program's folder are read (double paging and
  // behaviour windows).
  virtual void ProgramFolderPreferencesRead() {}
  // The settings of the data directory are read: the windows and engines
  // they switch on are made.
  virtual void CreateWindows() {}
  // The reference files were found: run-time values back to their start.
  virtual void ResetForStartup() {}
  // The files of its own the subsystem loads at start-up.
  virtual void LoadFiles() {}
  // The last step before the window shows: engines to their idle state,
  // address lists loaded.
  virtual void StartupEnding() {}

  // --- the start-up countdowns of the 1-second timer ---
  virtual void FirstSecond() {}  // the printer's start-up
  virtual void MultiLinkCountdownEnded(bool /*useMulti*/) {}
  virtual void LaidOut(bool /*printerFound*/) {}

  // --- while running ---
  // A local message; heard by every subsystem before the main window's own
  // handling.
  virtual void LocalMessage(std::uint32_t /*message*/, const std::string& /*data*/) {}
  // Any key on the main window (alarm beeps and report sounds stop).
  virtual void KeyPressed() {}
  // True while the subsystem reads the store itself and the viewer's steps
  // must wait (they return at once).
  virtual bool HoldsViewer() const { return false; }
  // The Preferences' OK: the hold above is let go, whatever holds it (a day
  // reload goes on, the viewer's steps no longer wait for it).
  virtual void ReleaseViewer() {}
  // True while the daily compaction of the store must not start (an export
  // reads the store).
  virtual bool HoldsCompaction() const { return false; }
  // The daily compaction of the store ended.
  virtual void StoreCompacted() {}
  // The exchange names were edited (the links take the names of exchanges
  // 1 to 32 in the multi-link mode).
  virtual void ExchangeNamesChanged() {}
  // Reports an import handed to the subsystem and not yet filed; the end of
  // an import waits for them.
  virtual int PendingImportReports() { return 0; }
  virtual void DropPendingImportReports() {}
  // An imported report (STX, its lines, its end mark) in multi-link mode:
  // true when the subsystem took it (the caller then empties the list).
  virtual bool TakeImportedReport(TThreadStringList& /*lines*/) { return false; }

  // --- close and destruction, in this order ---
  // Reception stops (Closing is not yet set): reports received in full, and
  // so acknowledged, are filed now.
  virtual void ReceptionEnds() {}
  // The window's layout is stored (the close was confirmed, the layout was in
  // force): the subsystem stores the geometry of its own windows.
  virtual void StoreLayout() {}
  // Closing is now set: servers and links end their connections.
  virtual void Closing() {}
  // Destruction, before the main port closes (a modem call is hung up).
  virtual void BeforePortClose() {}
  // Destruction, after the port closed: open targets are closed.
  virtual void CloseTargets() {}
  // Destruction, after the shared lists were freed: windows are freed.
  virtual void FreeWindows() {}
};

// The report in the store writer's hands while it hands the report on: its
// lines (after the date check, still holding the report) and its index
// record.
struct ReportInHand {
  std::span<const std::string> lines;
  const TDayIndexRecord& record;
  bool dateTimeError = false;  // the header had no usable date; the PC clock was used
  bool rrnAlarm = false;       // the RRN table marks the report's RRN as an alarm
  // The same lines as the store writer's own list, for the one extraction
  // step that corrects a line in place (the call-out and the report server
  // then see the corrected line, the filed body keeps the original); empty
  // where the report is handed on read-only.
  std::span<std::string> editableLines{};
  // Who handed the report to the store writer (set by that sender).
  ReportOrigin origin{};
};

// A subsystem's steps on every report the store writer handles, at fixed
// points; every step does nothing unless overridden, and each catches its
// own errors (recording its own name in ErrorLocation).
class ReportHandOn {
 public:
  virtual ~ReportHandOn() = default;
  // Before a report is written, the first time on a new PC day.
  virtual void NewDay() {}
  // The index record was appended to the day index (not yet moved to its
  // place in time order).
  virtual void IndexRecordAppended(const ReportInHand& /*report*/,
                                   const std::string& /*dayFolder*/) {}
  // The report is filed at position of its day index; popUpMark: the
  // mnemonic table asks for the pop-up of its RRN.
  virtual void Filed(const ReportInHand& /*report*/, std::int32_t /*position*/,
                     bool /*popUpMark*/) {}
  // Records of the day Date ("yyyymmdd") moved in the day index: a record
  // at number n is now at newNumber(n).
  virtual void RecordsRenumbered(const std::string& /*Date*/,
                                 const std::function<std::int32_t(std::int32_t)>& /*newNumber*/) {}
  // The call-out decision, for every report (filed or not): true when the
  // report fired a call-out.
  virtual bool CallOut(const ReportInHand& /*report*/) { return false; }
  // Last: the report goes on (the report server's queue); firedCallOut is
  // the decision above.
  virtual void Forward(const ReportInHand& /*report*/, bool /*firedCallOut*/) {}
};

// One extraction step on statistics and status reports. The store writer
// runs two chains, for filed reports and for those it keeps out of the
// store alike: in each, the step of the lowest rank whose `applies` holds
// runs, and no other.
struct ExtractionStep {
  int chain = 1;  // 1 or 2
  int rank = 0;
  std::string tag;  // in ErrorLocation when the step throws
  std::function<bool(const ReportInHand&)> applies;
  std::function<void(const ReportInHand&)> run;
};

// The lines of a displayed report and its RRN in; the lines to show instead
// out (the N7 expansion).
using ReportExpander =
    std::function<std::vector<std::string>(std::span<const std::string> lines, std::uint16_t rrn)>;

// The registry names of the optional services the Preferences switch at run
// time: the names of their settings. A service that is not built registers
// no switch, and switching it does nothing.
inline constexpr const char* kBehaviorService = "BehaviorValues";
inline constexpr const char* kCallOutService = "AlarmCtrActive";
inline constexpr const char* kMonitorService = "RepmonActive";
inline constexpr const char* kServerService = "ServerActive";
inline constexpr const char* kMultiLinkService = "UseMulti";

class ServiceRegistry {
 public:
  // --- menu commands, by the item names of the main menu ---
  // A later registration of the same item replaces the earlier one.
  void AddMenuCommand(const std::string& item, std::function<void()> command);
  // The window or engine behind the item is gone: the item is disabled.
  void RemoveMenuCommand(const std::string& item) { menu_.erase(item); }
  bool HasMenuCommand(const std::string& item) const;
  // False when no command is registered for the item.
  bool RunMenuCommand(const std::string& item) const;

  // --- the optional services that the Preferences switch at run time ---
  // Named by their settings (kBehaviorService and the others below);
  // sw(true) makes the service's window or engine, sw(false) frees it.
  void AddServiceSwitch(const std::string& service, std::function<void(bool on)> sw);
  // False when the service registered no switch (it is not built).
  bool SwitchService(const std::string& service, bool on) const;

  // --- periodic work ---
  void AddPeriodic(Period period, int order, std::string tag, std::function<bool()> run);
  // The registered work of a period merged with the caller's own steps, in
  // ascending order; at the same order the caller's steps come first, then
  // the registered ones in registration order.
  std::vector<const PeriodicWork*> InOrder(Period period,
                                           std::span<const PeriodicWork> ownSteps) const;

  // --- subsystems ---
  void AddSubsystem(Subsystem& subsystem) { subsystems_.push_back(&subsystem); }
  // A subsystem whose windows go away before the program's end.
  void RemoveSubsystem(Subsystem& subsystem) { std::erase(subsystems_, &subsystem); }
  // Calls hook on every registered subsystem, in registration order.
  template <class Hook>
  void ForEachSubsystem(Hook&& hook) const {
    for (Subsystem* s : subsystems_) hook(*s);
  }
  bool CompactionHeld() const {
    for (const Subsystem* s : subsystems_) {
      if (s->HoldsCompaction()) return true;
    }
    return false;
  }
  void ReleaseViewer() const {
    for (Subsystem* s : subsystems_) s->ReleaseViewer();
  }
  // Some registered subsystem holds the viewer's steps.
  bool ViewerHeld() const {
    for (const Subsystem* s : subsystems_) {
      if (s->HoldsViewer()) return true;
    }
    return false;
  }

  // --- the main window and the print queue, as the store writer asks them;
  // null while they are not there ---
  MainWindowRequests* mainWindow = nullptr;
  PrintQueueLinks* printQueue = nullptr;
  // The double-paging state while the feature is on (core/command_requests.h).
  DoublePagingControl* doublePaging = nullptr;
  // Where the names and flags of a remote server's status report go, while
  // something takes them (the links' forwarding flags and filter window).
  ServerStatusTarget* serverStatus = nullptr;

  // --- the store writer's hand-on ---
  // Hand-ons are called in registration order.
  void AddHandOn(ReportHandOn& handOn) { handOns_.push_back(&handOn); }
  const std::vector<ReportHandOn*>& HandOns() const { return handOns_; }
  void AddExtraction(ExtractionStep step);
  // The step of chain that runs for report, or null.
  const ExtractionStep* ExtractionFor(int chain, const ReportInHand& report) const;

  // --- the report shown in the viewer ---
  void SetReportExpander(ReportExpander expander) { expander_ = std::move(expander); }
  bool HasReportExpander() const { return static_cast<bool>(expander_); }
  std::vector<std::string> ExpandReport(std::span<const std::string> lines,
                                        std::uint16_t rrn) const;

 private:
  std::map<std::string, std::function<void()>> menu_;
  std::map<std::string, std::function<void(bool)>> switches_;
  std::map<Period, std::vector<PeriodicWork>> periodic_;
  std::vector<Subsystem*> subsystems_;
  std::vector<ReportHandOn*> handOns_;
  std::vector<ExtractionStep> extraction_;  // by chain and rank
  ReportExpander expander_;
};

}  // namespace quorlen
