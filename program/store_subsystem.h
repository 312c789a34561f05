#pragma once
// The store's life in the program, registered before every other subsystem
// so that its start-up step runs before theirs. At start-up, before any port
// opens: a time-order rewrite of a day index that a kill cut short is
// completed, the files of unfiled reports are placed (the data folder, then
// the user's state folder, then the runtime folder, each named for the data
// folder) and the reports an earlier run saved in them are filed. At the
// close, once every receiver has handed in what it received: what the store
// still keeps is saved, and the reports that could be saved nowhere are
// counted as lost.

#include <cstddef>
#include <optional>

#include "core/report_inbox.h"
#include "core/service_registry.h"
#include "core/shared_state.h"
#include "core/store_writer.h"
#include "core/unfiled_reports.h"

namespace quorlen {

class StoreSubsystem : public Subsystem {
 public:
  // Registers itself with registry; state names the data folder.
  StoreSubsystem(ServiceRegistry& registry, const SharedState& state, StoreWriter& writer,
                 ReportInbox& inbox);

  // The user's folders for the files of unfiled reports; those of the
  // environment when never set.
  void SetUserFolders(const UserFolders& folders) { folders_ = folders; }

  // The start-up's own files step (the first of all): the kept reports of
  // an earlier run are filed. With Closing what the store still keeps is
  // saved.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;

  // Reports lost at the close: neither filed nor saved anywhere.
  std::size_t lost() const { return lost_; }

 private:
  void FileKeptReports();
  // Every receiver has handed in what it received (Closing is not set yet):
  // the inbox gives everything to the store writer.
  void ReceptionEnded();
  void SaveKeptReports();

  const SharedState& state_;
  StoreWriter& writer_;
  ReportInbox& inbox_;
  std::optional<UserFolders> folders_;
  bool started_ = false;
  std::size_t lost_ = 0;
};

}  // namespace quorlen
