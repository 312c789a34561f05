#include "mainwindow/idle_handler.h"

#include <string>

namespace quorlen {
namespace {

// Holds a busy flag for one scope, clearing it also when the step throws.
class BusyFlag {
 public:
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
};

// Stores one deferred report and empties its list; nothing while the store
// writer is busy.
// flags: the report's flag byte as the receiver found it (0 for a report
// that ended normally, 2 for one cut short).
void DeferredStore(ProgramContext& ctx, bool& deferred, TThreadStringList* lines,
                   ShellServices& services, std::uint8_t flags = 0) {
  if (ctx.state.StoreBusy) return;
  deferred = false;
  if (lines == nullptr) return;
  if (lines->Count() >= 1) services.PutReportInFile(*lines, flags);
  lines->Clear();
}

void ImportFeed(ProgramContext& ctx, MainWindowState& mw, const IdleInputs& in,
                ShellServices& services) {
  BusyFlag busy(mw.ImportFeedBusy);
  bool fed = false;
  while (ctx.state.ImportRunning && ctx.state.ImportEndCountdown == 0 && !fed) {
    if (in.ReceptionBacklog > kImportPauseComLines) return;  // the live reception goes first
    std::string line;
    if (!services.ReadImportLine(line)) return;  // the import ends itself at its file's end
    line += '\r';
    for (char c : line) {
      if (!ctx.state.SharedListsCreated) continue;
      if (c == '\x03') {
        services.ImportReportCounted();
        fed = true;
      }
      if (c == '\n') continue;
      services.CommunicateFile(c);
      if (c == '\r') services.CommunicateFile('\n');
    }
  }
}

// Runs up to kIdleBatchSteps steps of a queue. True when the batch ended with
// the queue still active.
template <class Active, class Step>
bool Batch(bool& busyFlag, Active active, Step step) {
  BusyFlag busy(busyFlag);
  for (int n = 0; n < kIdleBatchSteps; ++n) {
    if (!active()) return false;
    if (step()) return false;
  }
  return active();
}

}  // namespace

bool AppIdle(ProgramContext& ctx, MainWindowState& mw, const IdleInputs& in, ShellWindow& window,
             ShellServices& services) {
  SharedState& st = ctx.state;
  if (st.Closing) return false;
  if (mw.DiskFullStopPending) return false;  // the stop's pause: nothing else runs
  const char* tag = "Start";
  bool moreWork = false;
  try {
    if (in.AlarmCtrActive && !in.AlarmStoring && in.CallOutBusy && services.CallOutState() < 1000) {
      services.HandleAlarmCenter();
    }

    tag = "FlatFileFlag";
    if (in.FlatFileFlag && (mw.FlatFileWeeklyDue || mw.FlatFileDoNow) && !mw.FlatFileExportBusy) {
      services.FlatFileExportStep();
    }
    if (st.DeleteOldReportsDue) services.DeleteOldReports();

    tag = "OutOfDiskSpace";
    if (st.DiskFull) {
      mw.DiskFullStopPending = true;
      window.BeginDiskFullStop();
    }

    tag = "StatusChanged";
    if (st.StatusChanged) {
      window.Status(st.StatusText);
      st.StatusChanged = false;
    }
    if (mw.MainStoreDeferred) {
      DeferredStore(ctx, mw.MainStoreDeferred, ctx.lists.ReceivedLines.get(), services,
                    mw.MainStoreDeferredFlags);
    } else if (mw.ImportStoreDeferred) {
      DeferredStore(ctx, mw.ImportStoreDeferred, ctx.lists.ImportLines.get(), services);
    } else if (st.ImportRunning && !mw.ImportFeedBusy && !st.StoreBusy &&
               (!ctx.lists.ImportLines || ctx.lists.ImportLines->Count() == 0)) {
      ImportFeed(ctx, mw, in, services);
    }
    if (!st.StoreBusy) {
      services.RetryKeptReports();
      services.FinishTimeOrder();
    }

    tag = "CopyStatus";
    if (services.CopyQueueActive() && !mw.CopyStepBusy) {
      moreWork |= Batch(
          mw.CopyStepBusy, [&] { return services.CopyQueueActive(); },
          [&] { return services.CheckCopyQueue(); });
    }

    tag = "SearchFlag";
    if (services.SearchStepAllowed() && !st.StoreBusy) {
      services.SearchStep();
      // One report per pass: come round again while the search goes on.
      moreWork |= services.SearchStepAllowed();
    }

    tag = "PrintStatus";
    if (services.PrintQueueActive() && !mw.PrintStepBusy) {
      moreWork |= Batch(
          mw.PrintStepBusy, [&] { return services.PrintQueueActive(); },
          [&] { return services.CheckPrintQueue(); });
    }

    tag = "AdvancePaper";
    if (mw.PaperAdvanceCount > 0 && !services.PrintQueueActive() && !st.PrintToFile) {
      if (services.DirectPrintChar('\n')) --mw.PaperAdvanceCount;
    }
  } catch (...) {
    RecordCurrentException(st, "AppIdle");
    st.ErrorLocation += tag;
    return false;
  }
  return moreWork;
}

void DiskFullPauseEnded(MainWindowState& mw, bool closed) {
  if (!closed) mw.DiskFullStopPending = false;
}

}  // namespace quorlen
