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

#include <climits>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "links/link_reception.h"
#include "links/link_record.h"
#include "platform/clock.h"

namespace quorlen {

class LinkHandOver {
 public:
  LinkHandOver(const Clock& clock, const Settings& settings, LinkView* const& view,
               LinkReception& links, LinkStore store)
      : clock_(clock), settings_(settings), view_(view), links_(links), store_(std::move(store)) {}

  // The pump's hand-over: every complete report of every link.
  void MoveReports();
  // The end of reception: every complete report is offered while the inbox
  // takes them. Before the close begins they are filed and acknowledged;
  // once it has begun the inbox only keeps them for the store's last step,
  // which may find no room, and they are not acknowledged.
  void FileReceived();

 private:
  void PutRep(int n);
  // What the terminal shows of the report's item at position p (from 1, the
  // header line) is added to text.
  void ShowItem(const std::string& item, int p, std::string& digest, std::string& text) const;
  // The terminal shows what the reports moved wrote, at most every
  // kRepaintMs however many reports and lines came meanwhile (the pump's
  // next ticks repaint what waits). Repainting every few lines fed the
  // terminal's emulation line by line, which scrolls its whole screen each
  // time; many lines at once cost it only what can still be seen. The first
  // report after a quiet second shows at once; while reports stream, the
  // main window's own repaint (ten times a second) shows them, and each
  // repaint asked for besides would feed the emulation a screen and its
  // scroll-back once more.
  static constexpr std::int64_t kRepaintMs = 1000;
  void Repaint(bool now = false);

  const Clock& clock_;
  const Settings& settings_;
  LinkView* const& view_;
  LinkReception& links_;
  LinkStore store_;
  bool putRepGuard_ = false;
  bool repaintWanted_ = false;
  std::int64_t repaintedMs_ = INT64_MIN;
};

}  // namespace quorlen
