/*
 * Lets the main window reach the store writer and the shared program context. It stores reports
 * with their flag byte, limits how often kept reports are retried, and resets shared state at
 * startup. It also gathers the status bar's inputs and clears the copy queue.
 */
#include "mainwindow/core_services.h"

#include "core/copy_queue.h"
#include "core/small_routines.h"

namespace quorlen {

void CoreServices::PutReportInFile(TThreadStringList& lines, std::uint8_t flagByte) {
  // The flag byte must be in the writer's current index record before the write, so that the
  // record stored with these lines carries it.
  writer_.CurrentIndexRecord.Flags = flagByte;
  writer_.PutReportInFile(lines);
}

// Retries run at most once per 1000 ms. A negative lastRetryMs_ lets the first call through. For
// example, last 5000 and now 5600 skips, while now 6000 runs. With no kept reports the timestamp
// is left alone.
void CoreServices::RetryKeptReports() {
  if (writer_.KeptReportCount() == 0) return;
  const std::int64_t now = ctx_.clock.TickMs();
  if (lastRetryMs_ >= 0 && now - lastRetryMs_ < 1000) return;
  lastRetryMs_ = now;
  writer_.RetryKeptReports();
}

void CoreServices::ResetForStartup() {
  AnalysisState& a = ctx_.services.analysisState;
  for (T_KpiTimer& slot : a.KpiTimers) slot = T_KpiTimer{};
  for (auto& texts : a.VlrOccupancyTable) texts = {};
  a.AlarmBeepCycle = 0;
  quorlen::CallOutState& c = ctx_.services.callOut;  // not the engine's CallOutState()
  c.AlarmStoring = c.CallOutBusy = c.PopUpBlink = false;
  c.PopUpBlinkColour = 0;
  LinksState& s = ctx_.services.links;
  s.ExchangeFlags.fill(1);
  s.GroupFlags.fill(1);
  s.DoublePagingAssumedOn = true;
  // The retention sweep first runs when a report of a later day is stored.
  writer_.LastStoreDay = TodayStr(ctx_.clock);
  writer_.DateTimeError = false;
}

StatusInputs CoreServices::StatusInputsNow() {
  StatusInputs in;
  in.DateTimeError = writer_.DateTimeError;
  in.DateErrorText = writer_.DateErrorText;
  const ReferenceTables& t = ctx_.tables;
  in.ExchangeFilter = t.ExchangeFilter;
  // An index past its table leaves the name as StatusInputs default-constructs it. For example,
  // ExchangeFilter equal to the table's size gives no name.
  if (t.ExchangeFilter < t.ExchangeNames.size())
    in.ExchangeName = t.ExchangeNames[t.ExchangeFilter];
  in.ActiveFilterNo = t.ActiveFilterNo;
  if (t.ActiveFilterNo < t.FilterTable.size()) in.FilterName = t.FilterTable[t.ActiveFilterNo].Name;
  in.Nortel = ctx_.settings.preferences.Nortel;
  return in;
}

void CoreServices::ClearCopyQueue() {
  // The namespace qualifier is needed: unqualified, the name would find this member and call
  // itself.
  quorlen::ClearCopyQueue(ctx_);
}

}  // namespace quorlen
