#include "program/store_subsystem.h"

namespace quorlen {

StoreSubsystem::StoreSubsystem(ProgramContext& ctx, StoreWriter& writer, ReportInbox& inbox)
    : ctx_(ctx), writer_(writer), inbox_(inbox) {
  ctx.registry.AddSubsystem(*this);
}

void StoreSubsystem::LoadFiles() {
  started_ = true;
  writer_.RecoverInterruptedReorder();
  const UserFolders folders = folders_ ? *folders_ : UserFoldersFromEnvironment();
  writer_.SetUnfiledReportsPaths(UnfiledReportsPaths(ctx_.state.WorkDir, folders));
  writer_.FileUnfiledReports();
}

void StoreSubsystem::ReceptionEnded() {
  inbox_.Close();
}

void StoreSubsystem::Closing() {
  // Nothing of the store was set up when the start-up stopped early: the
  // store writer's own end saves what it may hold.
  if (!started_) return;
  inbox_.Close();
  lost_ = writer_.SaveKeptReports();
}

}  // namespace quorlen
