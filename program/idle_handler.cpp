#include "program/idle_handler.h"

#include "program/schedule.h"

#include <string>

#include "platform/busy_flag.h"

namespace quorlen {
namespace {

// Feeds the import file up to the end of its next report, or until the
// pass has fed kImportFeedBytesPerPass bytes. True when it stopped with more
// of the file to feed.
bool ImportFeed(const SharedState& st, const MainPortFlags& mainPort, ProgramState& programState,
                ImportHooks& import, std::size_t receptionBacklog) {
  BusyFlag busy(programState.ImportFeedBusy);
  std::size_t bytes = 0;
  while (mainPort.ImportRunning && mainPort.ImportEndCountdown == 0) {
    if (receptionBacklog > kImportPauseComLines) return false;  // the live reception goes first
    // A long report (a file of garbage may hold one of many megabytes) goes
    // on at the next pass, so the main port is never held for long.
    if (bytes >= kImportFeedBytesPerPass) return true;
    std::string line;
    if (!import.ReadImportLine(line)) return false;  // the import ends itself at its file's end
    line += '\r';
    bytes += line.size();
    bool fed = false;
    for (char c : line) {
      if (!st.SharedListsCreated) continue;
      if (c == '\x03') {
        import.ImportReportCounted();
        fed = true;
      }
      if (c == '\n') continue;
      import.CommunicateFile(c);
      if (c == '\r') import.CommunicateFile('\n');
    }
    if (fed) return true;  // one report a pass
  }
  return false;
}

}  // namespace

bool AppIdle(SharedState& st, const MainPortFlags& mainPort, const SharedLists& lists,
             ProgramState& programState, ShellWindow& window, MainParts& parts) {
  if (st.Closing) return false;
  if (programState.DiskFullStopPending) return false;  // the stop's pause: nothing else runs
  const PeriodicWork own[] = {
      {ScheduleOrder(Period::Idle, "program.retention"), "FlatFileFlag",
       [&] {
         if (st.DeleteOldReportsDue) parts.store.DeleteOldReports();
         return false;
       }},
      {ScheduleOrder(Period::Idle, "program.disk-full"), "OutOfDiskSpace",
       [&] {
         if (st.DiskFull) {
           programState.DiskFullStopPending = true;
           window.BeginDiskFullStop();
         }
         return false;
       }},
      {ScheduleOrder(Period::Idle, "program.status"), "StatusChanged",
       [&] {
         if (st.StatusChanged) {
           window.ShowStatusLines();
           st.StatusChanged = false;
         }
         return false;
       }},
      {ScheduleOrder(Period::Idle, "program.store-or-import"), "StatusChanged",
       [&] {
         // What waits in the store's inbox goes first, then the import.
         bool more = false;
         if (!st.StoreBusy) more = parts.store.DrainInbox();
         if (more || st.StoreBusy) return more;
         if (parts.import.ImportHoldsReport()) return false;
         if (mainPort.ImportRunning && !programState.ImportFeedBusy &&
             (!lists.ImportLines || lists.ImportLines->Count() == 0)) {
           return ImportFeed(st, mainPort, programState, parts.import,
                             parts.port.ReceptionBacklog());
         }
         return false;
       }},
      {ScheduleOrder(Period::Idle, "program.kept-reports"), "StatusChanged",
       [&] {
         if (!st.StoreBusy) {
           parts.store.RetryKeptReports();
           parts.store.FinishTimeOrder();
         }
         return false;
       }},
      {ScheduleOrder(Period::Idle, "program.search"), "SearchFlag",
       [&] {
         if (!parts.viewer.SearchStepAllowed() || st.StoreBusy) return false;
         parts.viewer.SearchStep();
         // One report per pass: come round again while the search goes on.
         return parts.viewer.SearchStepAllowed();
       }},
  };
  static const std::string kStart = "Start";
  const std::string* tag = &kStart;
  bool moreWork = false;
  try {
    for (const PeriodicWork* step : parts.registry.InOrder(Period::Idle, own)) {
      tag = &step->tag;
      moreWork |= step->run();
    }
  } catch (...) {
    RecordCurrentException(st, "AppIdle");
    st.ErrorLocation += *tag;
    return false;
  }
  return moreWork;
}

void DiskFullPauseEnded(ProgramState& programState, bool closed) {
  if (!closed) programState.DiskFullStopPending = false;
}

}  // namespace quorlen
