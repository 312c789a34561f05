#pragma once
// The program's own engines as its timers and idle handler reach them:
// the store writer, the retention sweep and the viewer (CoreServices), and
// with them the main port, its reception and the import (MainPortServices).

#include <cstdint>
#include <functional>
#include <string>

#include "core/program_context.h"
#include "core/report_inbox.h"
#include "core/retention.h"
#include "core/store_writer.h"
#include "program/main_parts.h"

namespace quorlen {

class ViewerController;

// The mnemonic translator's file, loaded once at the end of its start-up
// countdown: the table goes into the context (where the store writer applies
// it) and its dump to the live terminal through writeLine.
void LoadMnemonicTranslator(ProgramContext& ctx,
                            const std::function<void(const std::string&)>& writeLine);

class CoreServices : public StoreHooks, public ViewerHooks {
 public:
  CoreServices(ProgramContext& ctx, StoreWriter& writer)
      : ctx_(ctx),
        writer_(writer),
        retention_(ctx.state, ctx.settings, ctx.sweepClock, ctx.tables) {}

  bool DrainInbox() override { return inbox_ != nullptr && inbox_->Drain(); }
  // The store's inbox, which the idle pass drains.
  void SetInbox(ReportInbox* inbox) { inbox_ = inbox; }
  // At most once a second, and only while the store writer keeps reports.
  void RetryKeptReports() override;
  void FinishTimeOrder() override { writer_.FinishTimeOrder(false); }
  // One day of the retention sweep per idle pass.
  void DeleteOldReports() override { retention_.DeleteOldReports(); }
  void LoadMnemonicFile() override { LoadMnemonicTranslator(ctx_, terminalWriter_); }
  // Where the mnemonic table's dump is written (the live terminal).
  void SetTerminalWriter(std::function<void(const std::string&)> w) {
    terminalWriter_ = std::move(w);
  }
  // The store writer's start-up values: the retention sweep first runs when a
  // report of a later day is stored, from the time its clock kept with the
  // store.
  void ResetForStartup();
  // The status line's view of the store writer, the reference tables and
  // the viewer.
  StatusInputs StatusInputsNow();

  // The live viewer; its hooks do nothing until it is set.
  void SetViewer(ViewerController* viewer) { viewer_ = viewer; }
  bool SearchStepAllowed() override;
  void SearchStep() override;
  void SearchProgress() override;
  void ResetViewerForLiveView() override;
  std::uint16_t DisplayedRrn() override;
  void SetViewColours(int urgency) override;
  void ClearExchangeFilter() override { ctx_.tables.ExchangeFilter = 0; }

 protected:
  ProgramContext& ctx_;
  StoreWriter& writer_;

 private:
  RetentionSweep retention_;
  ViewerController* viewer_ = nullptr;
  ReportInbox* inbox_ = nullptr;
  std::int64_t lastRetryMs_ = -1;
  std::function<void(const std::string&)> terminalWriter_;
};

}  // namespace quorlen
