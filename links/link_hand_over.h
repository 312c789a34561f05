#pragma once
// The report mover: takes each complete report out of a link's queue and
// offers it to the store's inbox with its origin, shows it on the terminal,
// and drops what the rules drop (the rest of a report whose start was
// missed, text outside reports, a report whose lines end with CR alone). A
// report leaves its queue once the inbox took it, and its ACK goes to the
// exchange only once it is filed (or saved where the next start files it):
// nothing is offered while the store writer is at work, since the inbox
// would only keep it then. While the inbox refuses, the report stays and the
// links wait.

#include <string>

#include "core/settings.h"
#include "links/link_reception.h"
#include "links/link_record.h"

namespace quorlen {

class LinkHandOver {
 public:
  LinkHandOver(const Settings& settings, LinkView* const& view, LinkReception& links,
               LinkStore store)
      : settings_(settings), view_(view), links_(links), store_(std::move(store)) {}

  // The pump's hand-over: every link that holds a complete report.
  void MoveReports();
  // The end of reception: every complete report is offered while the inbox
  // takes them. Before the close begins they are filed and acknowledged;
  // once it has begun the inbox only keeps them for the store's last step,
  // which may find no room, and they are not acknowledged.
  void FileReceived();

 private:
  void PutRep(int n);
  void ShowItem(const std::string& item, int p, std::string& digest, int& shown);

  const Settings& settings_;
  LinkView* const& view_;
  LinkReception& links_;
  LinkStore store_;
  bool putRepGuard_ = false;
};

}  // namespace quorlen
