#pragma once
// The program without its windows: given the program context, it owns the
// store writer, the main port with its reception and import and the
// subsystems, and it runs the start-up and the close steps,
// the idle pass and the timers' ticks. What it needs of windows and of the
// event loop it asks of a ProgramHost, so the whole life of the program runs
// in a plain test with a fake host and a fake clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_subsystem.h"
#include "analysis/monitor_subsystem.h"
#include "callout/callout_subsystem.h"
#include "copying/copy_subsystem.h"
#include "core/compaction.h"
#include "core/program_context.h"
#include "core/report_inbox.h"
#include "core/store_writer.h"
#include "core/unfiled_reports.h"
#include "links/double_paging.h"
#include "links/links_subsystem.h"
#include "mainport/main_port_engine.h"
#include "printing/print_subsystem.h"
#include "program/copy_data_messages.h"
#include "program/main_port_services.h"
#include "program/main_state.h"
#include "program/main_timers.h"
#include "program/message_line.h"
#include "program/program_host.h"
#include "program/startup.h"
#include "program/store_subsystem.h"

namespace quorlen {

struct StartupArgs {
  std::vector<std::string> args;  // the command line without the program
  std::string ProgramDir;         // the program's folder, ending in '/'
  bool ProgramDirWritable = true;
  std::string HomeDir;
  std::string CurrentDir;
  // Whether files can be written in the data folder (null: the system's
  // answer; tests fake it, they may run as root).
  FolderCheck DataFolderCheck;
  // The user's folders that take the file of unfiled reports when the data
  // folder cannot (unset: those of the environment).
  std::optional<UserFolders> UnfiledFolders;
};

enum class StartupOutcome {
  Complete,
  BadDataDirectory,  // the data directory could not be made
  ClockWrong,        // the PC's date is before 17 January 1999
  ReferenceMissing,  // an RRN, filter or exchange file is missing
  SecondCopy,        // another copy runs on this data directory; it was raised
};

class Program {
 public:
  // The context is the caller's and outlives the program. poster runs what
  // the program's parts put off until the event loop (the feed on arrival,
  // the viewer's and the print dialogs' next steps); it outlives the program.
  Program(ProgramContext& ctx, PortTransport& transport, Poster& poster);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The host the steps below talk to; null detaches it (the steps then need
  // none: only the destruction may run without one).
  // The host's fast timer follows the registry's want of the 10 ms tick, and
  // the main port shows itself in the host's port window.
  void AttachHost(ProgramHost* host);

  // The start-up sequence. After SecondCopy the caller ends the program.
  StartupOutcome Startup(const StartupArgs& args);
  // The program named by Load1 exists: the window stays hidden until the
  // start-up countdown shows it.
  bool startsHidden() const { return startHidden_; }

  // The close request. False keeps the program running (the viewer went back
  // to the live view, or the question was answered No).
  bool CloseQuery(bool ask);
  // The destruction steps, once.
  void Destroy();
  // Reports the close could neither file nor save anywhere: they are lost,
  // and whoever started the program learns it from its exit status.
  std::size_t ReportsLost() const { return store_.lost(); }
  // The close came from the stop for a full disk, and the exit status says so.
  bool ClosedForFullDisk() const { return closedForFullDisk_; }

  // The idle pass; true when work is left.
  bool Idle();
  // The 10 ms tick; the host runs it only while the registry wants it.
  void Tick10ms();
  // Also ends the disk-full stop's pause once it is over: the close request.
  void Tick100ms();
  void TickSend(const CopyDataSender& send);
  void Tick500ms();
  // The caller clears the viewer's exchange choice when asked.
  Tick1sResult Tick1s();
  void Tick60s();
  // The daily compaction starts at its time (unless a registered hold keeps
  // it off), with the work registered for the period.
  void Tick5min();
  // The host's compaction pump: the run steps on, and its end closes the
  // window and stops the pump.
  void StepCompaction();
  void LocalMessage(std::uint32_t message, const std::string& data);

  Poster& poster() { return poster_; }
  ProgramState& state() { return state_; }
  StoreWriter& storeWriter() { return storeWriter_; }
  ReportInbox& inbox() { return inbox_; }
  MainPortEngine& portEngine() { return portEngine_; }
  MainPortServices& services() { return services_; }
  ServiceRegistry& registry() { return ctx_.registry; }
  CallOutSubsystem& callOut() { return callOut_; }
  LinksSubsystem& links() { return links_; }
  AnalysisSubsystem& analysis() { return analysis_; }
  MonitorSubsystem& monitor() { return monitor_; }
  CopySubsystem& copying() { return copying_; }
  PrintSubsystem& printing() { return printing_; }
  DoublePagingSubsystem& doublePaging() { return doublePaging_; }
  DefragSchedule& compaction() { return compaction_; }
  // The message line: what the port, the windows and the subsystems say
  // there, held long enough to be read.
  MessageLine& messageLine() { return messages_; }

 private:
  // The live terminal of the host, for the subsystems' own lines.
  void WriteTerminal(std::string_view text);
  void UpdateTerminal();

  template <class Hook>
  void Each(Hook&& hook) {
    ctx_.registry.ForEachSubsystem(hook);
  }
  MainParts Parts();
  TimerSettings TimerSettingsNow() const;
  void TakeBackTimerSettings(const TimerSettings& s, bool geometryChanged);
  void ClampWindowPosition();
  void FindStatisticsPrograms();
  void StartLoadPrograms();
  void ApplyDefaultFilter();
  void AppendErrorLogLine(const std::string& textAfterStamp);
  // A compaction run started: its window shows and the pump runs.
  void StartCompaction();
  void EndCompaction();
  void EndDiskFullPause();

  ProgramContext& ctx_;
  Poster& poster_;
  ProgramState state_;
  StoreWriter storeWriter_;
  ReportInbox inbox_;
  StoreSubsystem store_;  // registered before every other subsystem
  MainPortEngine portEngine_;
  MainPortServices services_;
  CallOutSubsystem callOut_;
  LinksSubsystem links_;
  AnalysisSubsystem analysis_;
  MonitorSubsystem monitor_;
  CopySubsystem copying_;
  PrintSubsystem printing_;
  DoublePagingSubsystem doublePaging_;
  // The daily compaction of the store (yesterday's files).
  DefragSchedule compaction_;
  ProgramHost* host_ = nullptr;
  MessageLine messages_;

  bool startupRan_ = false;
  bool startHidden_ = false;
  // The exchange and filter files were read: only then does the close write
  // them back (a start-up that stopped before leaves them as they are).
  bool referenceFilesRead_ = false;
  bool destroyed_ = false;
  bool closedForFullDisk_ = false;
  // The disk-full stop's pause: when it ends, on the clock's ticks.
  static constexpr std::int64_t kDiskFullPauseMs = 11000;
  std::optional<std::int64_t> diskFullPauseEndsMs_;
};

}  // namespace quorlen
