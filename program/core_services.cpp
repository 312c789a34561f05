/*
 * Implements the program's store and viewer hooks over a shared ProgramContext and a StoreWriter.
 * Store calls go to the writer or to the retention sweep, and viewer calls go to a
 * ViewerController that may not be set. StatusInputsNow copies the parts of the context that the
 * status line reads. ResetForStartup seeds the writer's last store day from today and starts the
 * sweep clock, whose reading it copies into the shared state.
 */
#include "program/core_services.h"

#include "core/mnemonic.h"
#include "core/small_routines.h"
#include "viewer/viewer_controller.h"

namespace quorlen {

void LoadMnemonicTranslator(ProgramContext& ctx,
                            const std::function<void(const std::string&)>& writeLine) {
  SharedLists& l = ctx.lists;
  // Without both mnemonic lists there is nothing to load into; an empty dump, or no writer, means
  // nothing is written.
  if (!l.MnemFromList || !l.MnemToList) return;
  const std::string dump =
      LoadMnemData(ctx.state, ctx.tables.ExchangeNames, ctx.settings.preferences.Nortel,
                   ctx.mnemonics, *l.MnemFromList, *l.MnemToList);
  if (!dump.empty() && writeLine) writeLine(dump);
}

void CoreServices::RetryKeptReports() {
  // With nothing kept this returns at once; otherwise it retries at most once per 1000 ms, so
  // calls at 0, 400 and 1200 ms retry at 0 and 1200. lastRetryMs_ starts at -1, so the first call
  // always retries.
  if (writer_.KeptReportCount() == 0) return;
  const std::int64_t now = ctx_.clock.TickMs();
  if (lastRetryMs_ >= 0 && now - lastRetryMs_ < 1000) return;
  lastRetryMs_ = now;
  writer_.RetryKeptReports();
}

void CoreServices::ResetForStartup() {
  writer_.LastStoreDay = TodayStr(ctx_.clock);
  ctx_.sweepClock.Start(ctx_.state.WorkDir, ctx_.state.errorLog);
  const SweepClock::Reading kept = ctx_.sweepClock.Read();
  // Only a reading that came from a sweep fills the swept date and the held map; any other reading
  // clears both.
  const bool swept = kept.keptFrom == SweepClock::Reading::From::kSweep;
  ctx_.state.RetentionSweptBy = swept ? DateStr(kept.kept) : std::string();
  ctx_.state.RetentionHeldBy =
      swept ? ctx_.sweepClock.BelievedHolds() : std::map<std::string, std::string>();
  writer_.DateTimeError = false;
}

StatusInputs CoreServices::StatusInputsNow() {
  StatusInputs in;
  in.DateTimeError = writer_.DateTimeError;
  in.DateErrorText = writer_.DateErrorText;
  const ReferenceTables& t = ctx_.tables;
  in.ExchangeFilter = t.ExchangeFilter;
  // A name is looked up only when its index lies inside its table; an index out of range leaves
  // the name unset.
  if (t.ExchangeFilter < t.ExchangeNames.size())
    in.ExchangeName = t.ExchangeNames[t.ExchangeFilter];
  in.ActiveFilterNo = t.ActiveFilterNo;
  if (t.ActiveFilterNo < t.FilterTable.size()) in.FilterName = t.FilterTable[t.ActiveFilterNo].Name;
  in.Nortel = ctx_.settings.preferences.Nortel;
  const ViewerState& v = ctx_.viewer;
  in.ViewingMode = v.ViewingMode;
  in.PrintToFile = ctx_.printQueue.PrintToFile;
  in.CopyTargetName = ctx_.copyQueue.CopyTargetName;
  // While a copy or a print to a file runs, the panel speaks of its target:
  // the target volume's free space and the print queue's position.
  in.CopyQueueActive = ctx_.copyQueue.CopyQueueActive;
  in.CopyState = ctx_.copyQueue.CopyState;
  in.CopyFreeKB = ctx_.copyQueue.CopyTargetFile.FreeKB;
  in.PrintQueueReadPos = ctx_.printQueue.PrintQueueReadPos;
  in.SearchActive = v.SearchActive;
  in.SearchRunning = v.SearchRunning;
  in.SearchString1 = v.SearchString1;
  return in;
}

bool CoreServices::SearchStepAllowed() {
  // Each viewer hook does nothing, or returns false, while no viewer is set.
  return viewer_ != nullptr && viewer_->SearchStepAllowed();
}

void CoreServices::SearchStep() {
  if (viewer_ != nullptr) viewer_->SearchStep();
}

void CoreServices::SearchProgress() {
  if (viewer_ != nullptr) viewer_->SearchProgress();
}

void CoreServices::ResetViewerForLiveView() {
  if (viewer_ != nullptr) viewer_->ResetViewerForLiveView();
}

std::uint16_t CoreServices::DisplayedRrn() {
  // This reads the context rather than the viewer, so it answers even without a viewer set.
  return ctx_.viewer.ViewRecord.Rrn;
}

void CoreServices::SetViewColours(int urgency) {
  if (viewer_ != nullptr) viewer_->SetViewColours(urgency);
}

}  // namespace quorlen
