#pragma once
// The one place where the subsystems of the program plug into the main
// window and its timers: each registers the menu commands it carries out, the
// periodic work it needs (idle pass, 100 ms, 500 ms, 1 s, 60 s, 5 minutes), its part in
// the start-up and the close (a Subsystem), and the capabilities it has (a
// hold on the viewer, an import queue, ...). The idle handler, the timers,
// the menu bar, the start-up and the close walk what is registered here; a
// subsystem that is not built, or not switched on, simply registers nothing.
// docs/service_registry.md says how a subsystem plugs in.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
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

enum class Period { Idle, Tick10ms, Tick100ms, Tick500ms, Tick1s, Tick60s, Tick5min };

// One piece of periodic work. Pieces run in ascending `order` (from the
// program's schedule, program/schedule.h: the program's own steps and the
// registered ones by name); `tag` names the piece in the error location
// when it throws. In the idle pass `run` returns true when work is left (the
// next pass then follows at once); the timers ignore the result.
struct PeriodicWork {
  int order = 0;
  std::string tag;
  std::function<bool()> run;
};

// A row of the program's schedule: where the step of that name runs.
struct ScheduleRow {
  Period period;
  int order;
  const char* name;
  const char* owner;  // the subsystem that registers it, or "program"
};
// A row of the extraction order: the chain and rank of the step with that tag.
struct ExtractionRow {
  int chain;
  int rank;
  const char* tag;
  const char* owner;
};

// The steps of the start-up, in this order. The last two come from the
// 1-second timer's start-up countdowns.
enum class StartupPhase {
  Begins,                  // before any settings are read
  ProgramPreferencesRead,  // the preferences of the program's folder are read
  DataSettingsRead,        // the data folder's settings are read: make what they switch on
  ReferenceFilesFound,     // the reference files were found: run-time values to their start
  LoadOwnFiles,            // the files of the subsystem's own (the store's step first)
  Ending,                  // the last step before the window shows
  FirstTimerSecond,        // the first second of the timer (the printer's start)
  LaidOut,                 // the window is laid out to its font
};

// The steps of the close and the destruction, in this order.
enum class ClosePhase {
  ReceptionEnds,      // reception stops (Closing not yet set): file what was received in full
  ReceptionHandedIn,  // every receiver handed in what it received: the store takes it all
  StoreLayout,        // close confirmed while the layout was in force: store window geometry
  Closing,            // Closing is now set: servers and links end their connections
  BeforePortClose,    // destruction, before the main port closes (a modem call is hung up)
  CloseTargets,       // destruction, after the port closed: open targets are closed
  FreeWindows,        // destruction, after the shared lists were freed: windows are freed
};

// A subsystem's part in the program's start-up and close. Both are called on
// every registered subsystem, in the order they were registered. Each
// implementer lists every phase in a switch without a default, so a new
// phase does not build until every subsystem decided what it does there.
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void Startup(StartupPhase phase) = 0;
  virtual void Close(ClosePhase phase) = 0;
};

// The queue an import feeds in multi-link mode (the links' internal link).
class ImportQueue {
 public:
  virtual ~ImportQueue() = default;
  // An imported report (STX, its lines, its end mark): true when the queue
  // took it (the caller then empties the list).
  virtual bool TakeImportedReport(TThreadStringList& lines) = 0;
  // Reports taken and not yet handed to the store; the end of an import
  // waits for every one of them.
  virtual int PendingImportReports() const = 0;
};

// What the multi-link mode hears outside its own switch.
class MultiLinkHooks {
 public:
  virtual ~MultiLinkHooks() = default;
  // The start-up countdown of the multi-link mode ended.
  virtual void MultiLinkCountdownEnded(bool useMulti) = 0;
  // The exchange names were edited (the links take the names of exchanges
  // 1 to 32).
  virtual void ExchangeNamesChanged() = 0;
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
// points. Each step only tells the consumer what happened to the report, and
// the store writer goes on the same whatever a consumer does with it, so a
// consumer overrides the steps it uses and the others do nothing (`CallOut`:
// no call-out fired). Each step catches its own errors (recording its own
// name in ErrorLocation).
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
  // at number n is now at newNumber(n). Records before number first kept
  // their numbers.
  virtual void RecordsRenumbered(const std::string& /*Date*/, std::int32_t /*first*/,
                                 const std::function<std::int32_t(std::int32_t)>& /*newNumber*/) {}
  // The call-out decision, for every report (filed or not): true when the
  // report fired a call-out.
  virtual bool CallOut(const ReportInHand& /*report*/) { return false; }
  // Last: the report goes on (the report server's queue); firedCallOut is
  // the decision of every consumer's `CallOut` above.
  virtual void Forward(const ReportInHand& /*report*/, bool /*firedCallOut*/) {}
};

// One extraction step on statistics and status reports. The store writer
// runs two chains, for filed reports and for those it keeps out of the
// store alike: in each, the step of the lowest rank whose `applies` holds
// runs, and no other. The chain and the rank come from the schedule, by tag.
struct ExtractionStep {
  std::string tag;  // in ErrorLocation when the step throws
  std::function<bool(const ReportInHand&)> applies;
  std::function<void(const ReportInHand&)> run;
  int chain = 0;  // 1 or 2, from the schedule; 0 while no schedule places it
  int rank = 0;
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
  // A subsystem that holds its item off for a while (as the exports hold
  // "Copy") says so here, so that a refresh of the menu keeps it off.
  void SetMenuItemRule(const std::string& item, std::function<bool()> enabled);
  // A command is registered and no rule holds the item off.
  bool MenuItemEnabled(const std::string& item) const;

  // --- the optional services that the Preferences switch at run time ---
  // Named by their settings (kBehaviorService and the others below);
  // sw(true) makes the service's window or engine, sw(false) frees it.
  void AddServiceSwitch(const std::string& service, std::function<void(bool on)> sw);
  // False when the service registered no switch (it is not built).
  bool SwitchService(const std::string& service, bool on) const;

  // --- the schedule: where each named step runs ---
  // Places every step registered so far and every later one by these rows;
  // a name missing from them throws std::logic_error (at registration, or
  // here for the steps registered before). Without a schedule, periodic work
  // runs in registration order and no extraction step runs.
  void SetSchedule(std::span<const ScheduleRow> periodic,
                   std::span<const ExtractionRow> extraction);
  // The names of the registered periodic steps and the tags of the
  // extraction steps, in registration order.
  std::vector<std::string> RegisteredNames() const;

  // --- periodic work ---
  // name: the step's row in the schedule; tag: its name in the error location.
  void AddPeriodic(Period period, std::string name, std::string tag, std::function<bool()> run);
  // The registered work of a period merged with the caller's own steps, in
  // ascending order; at the same order the caller's steps come first, then
  // the registered ones in registration order.
  std::vector<const PeriodicWork*> InOrder(Period period,
                                           std::span<const PeriodicWork> ownSteps) const;
  // The 10 ms tick runs only while some owner wants it, so that an idle
  // program does not wake a hundred times a second. An owner says so each
  // time its want changes; the listener (the program's host timer) hears
  // every change of the total.
  void WantFastTick(const std::string& owner, bool on);
  bool FastTickWanted() const { return !fastTickOwners_.empty(); }
  void SetFastTickListener(std::function<void(bool on)> listener);

  // --- subsystems ---
  void AddSubsystem(Subsystem& subsystem) { subsystems_.push_back(&subsystem); }
  // A subsystem whose windows go away before the program's end.
  void RemoveSubsystem(Subsystem& subsystem) { std::erase(subsystems_, &subsystem); }
  // Calls hook on every registered subsystem, in registration order.
  template <class Hook>
  void ForEachSubsystem(Hook&& hook) const {
    for (Subsystem* s : subsystems_) hook(*s);
  }

  // --- capabilities, registered by the subsystem that has them; each list
  // is called in registration order ---
  // holds: true while the subsystem reads the store itself and the viewer's
  // steps must wait (they return at once); release: the Preferences' OK lets
  // the hold go (a day reload goes on, the viewer no longer waits for it).
  void AddViewerHold(std::function<bool()> holds, std::function<void()> release);
  // Some registered hold holds the viewer's steps.
  bool ViewerHeld() const;
  void ReleaseViewer() const;
  // True while the daily compaction of the store must not start (an export
  // reads the store).
  void AddCompactionHold(std::function<bool()> holds);
  bool CompactionHeld() const;
  // The daily compaction of the store ended.
  void AddCompactionEnded(std::function<void()> ended);
  void CompactionEnded() const;
  // A local message; heard by every listener before the main window's own
  // handling.
  void AddLocalMessageListener(
      std::function<void(std::uint32_t message, const std::string& data)> listener);
  void LocalMessage(std::uint32_t message, const std::string& data) const;
  // Any key on the main window (alarm beeps and report sounds stop).
  void AddAnyKeyListener(std::function<void()> listener);
  void AnyKeyPressed() const;
  // The queue of an import in multi-link mode, and the multi-link mode's
  // hooks, while the links are there (their owner clears them).
  ImportQueue* importQueue = nullptr;
  MultiLinkHooks* multiLink = nullptr;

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
  // A hand-on that goes before the registry (a window's part).
  void RemoveHandOn(ReportHandOn& handOn) { std::erase(handOns_, &handOn); }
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
  std::map<std::string, std::function<bool()>> menuRules_;
  std::map<std::string, std::function<void(bool)>> switches_;
  struct NamedWork {
    std::string name;  // the schedule's row
    PeriodicWork work;
  };
  std::map<Period, std::vector<NamedWork>> periodic_;
  std::set<std::string> fastTickOwners_;
  std::function<void(bool)> fastTickListener_;
  std::vector<Subsystem*> subsystems_;
  struct ViewerHold {
    std::function<bool()> holds;
    std::function<void()> release;
  };
  std::vector<ViewerHold> viewerHolds_;
  std::vector<std::function<bool()>> compactionHolds_;
  std::vector<std::function<void()>> compactionEnded_;
  std::vector<std::function<void(std::uint32_t, const std::string&)>> localMessage_;
  std::vector<std::function<void()>> anyKey_;
  std::vector<ReportHandOn*> handOns_;
  std::vector<ExtractionStep> extraction_;  // by chain and rank
  std::vector<std::string> registeredNames_;
  std::span<const ScheduleRow> schedule_;
  std::span<const ExtractionRow> extractionOrder_;
  bool scheduled_ = false;
  void Place(Period period, NamedWork& work) const;
  void Place(ExtractionStep& step) const;
  void SortExtraction();
  ReportExpander expander_;
};

}  // namespace quorlen
