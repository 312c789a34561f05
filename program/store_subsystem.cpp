/*
 * Ties the store writer and the report inbox to the program's start-up and close phases. At
 * LoadOwnFiles it completes an interrupted reorder, sets where unfiled reports are kept and files
 * them. At ReceptionHandedIn it closes the inbox. At Closing it closes the inbox again and saves
 * what the writer keeps, storing the lost count. Every other phase does nothing.
 */
#include "program/store_subsystem.h"

namespace quorlen {

StoreSubsystem::StoreSubsystem(ServiceRegistry& registry, const SharedState& state,
                               StoreWriter& writer, ReportInbox& inbox)
    : state_(state), writer_(writer), inbox_(inbox) {
  registry.AddSubsystem(*this);
}

void StoreSubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::LoadOwnFiles:
      FileKeptReports();
      break;
    case StartupPhase::Begins:
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::DataSettingsRead:
    case StartupPhase::ReferenceFilesFound:
    case StartupPhase::Ending:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void StoreSubsystem::FileKeptReports() {
  // Marks that the files step ran; SaveKeptReports is a no-op without it.
  started_ = true;
  writer_.RecoverInterruptedReorder();
  // SetUserFolders must come before LoadOwnFiles to take effect.
  const UserFolders folders = folders_ ? *folders_ : UserFoldersFromEnvironment();
  writer_.SetUnfiledReportsPaths(UnfiledReportsPaths(state_.WorkDir, folders));
  writer_.FileUnfiledReports();
}

void StoreSubsystem::ReceptionEnded() {
  inbox_.Close();
}

void StoreSubsystem::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::Closing:
      SaveKeptReports();
      break;
    case ClosePhase::ReceptionHandedIn:
      ReceptionEnded();
      break;
    case ClosePhase::ReceptionEnds:
    case ClosePhase::StoreLayout:
    case ClosePhase::BeforePortClose:
    case ClosePhase::CloseTargets:
    case ClosePhase::FreeWindows:
      break;
  }
}

void StoreSubsystem::SaveKeptReports() {
  // Nothing of the store was set up when the start-up stopped early: the
  // store writer's own end saves what it may hold.
  if (!started_) return;
  // The inbox hands everything to the writer before the writer saves.
  inbox_.Close();
  lost_ = writer_.SaveKeptReports();
}

}  // namespace quorlen
