#include "links/link_hand_over.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen {

void LinkHandOver::MoveReports() {
  for (int n = 1; n <= kImportLink; ++n) {
    if (links_.link(n).ReportCounts > 0) PutRep(n);
  }
  Repaint();
}

void LinkHandOver::Repaint(bool now) {
  if (!repaintWanted_) return;
  const std::int64_t at = clock_.TickMs();
  if (!now && repaintedMs_ != INT64_MIN && at - repaintedMs_ < kRepaintMs) return;
  repaintWanted_ = false;
  repaintedMs_ = at;
  view_->RepaintTerminal();
}

void LinkHandOver::FileReceived() {
  if (links_.Halted()) return;
  // What is already read is treated; every complete report is offered while
  // the store's inbox takes them (once the close began it takes them all).
  links_.SetInboxRefuses(false);
  for (int n = 1; n <= kImportLink; ++n) links_.TreatQueue(n);
  for (int n = 1; n <= kImportLink; ++n) {
    for (int guard = 0;
         links_.link(n).ReportCounts > 0 && guard < kMaxReportCount && !links_.inboxRefuses();
         ++guard) {
      PutRep(n);
    }
  }
  Repaint(true);
}

void LinkHandOver::ShowItem(const std::string& item, int p, std::string& digest,
                            std::string& text) const {
  if (!settings_.preferences.ShortDisplayInOnline) {
    text += item;
    text += "\r\n";
    return;
  }
  switch (p) {
    case 1:
      digest = Copy(item, 5, 18) + " " + Copy(item, 35, 8) + " ";
      break;
    case 2:
      text += digest + Copy(item, 5, 10) + "\r\n";
      break;
    case 4:
      digest = "  " + Copy(item, 5, 18) + " ";
      break;
    case 6:
      text += digest + Trimmed(Copy(item, 5, 30)) + "\r\n";
      break;
    case 7:
      text += std::string(44, '-') + "\r\n";
      break;
    default:
      break;
  }
}

void LinkHandOver::PutRep(int n) {
  if (putRepGuard_) return;
  putRepGuard_ = true;
  TLinkRecord& l = links_.link(n);
  auto moved = [&] {
    if (!links_.Halted()) l.ReportCounts = l.ReportCounts > 0 ? l.ReportCounts - 1 : 0;
  };
  do {
    StringList& q = l.LinkQueue;
    if (q.empty()) {
      l.ReportCounts = 0;
      break;
    }
    const std::size_t count = q.size();
    const std::size_t lastScan = count >= 2 ? count - 2 : 0;
    std::size_t i = 0;
    bool endFirst = false;
    for (;; ++i) {
      if (EndsReport(q[i])) {
        endFirst = true;
        break;
      }
      if (q[i].find(kStxChar) != std::string::npos || i >= lastScan) break;
    }
    if (endFirst) {
      // The remains of a report whose beginning was missed.
      links_.QueueDeleteFront(n, i + 1);
      moved();
      continue;
    }
    // The header line: ':' in column 40 and '-' in column 27.
    std::size_t first = count >= 2 ? count - 2 : count;
    for (std::size_t j = i; j + 2 < count; ++j) {
      if (q[j].size() >= 40 && q[j][39] == ':' && q[j][26] == '-') {
        first = j;
        break;
      }
    }
    std::size_t last = i;
    // The items of the report offered, from offeredFrom to last, and whether
    // its end is acknowledged; those before it are dropped by the rules.
    std::size_t offeredFrom = count;
    bool ackOffered = true;
    if (first < count) {
      for (last = first; last + 1 < count && !EndsReport(q[last]); ++last) {
      }
      const TLinkRecord::EndKind kind =
          EndsReport(q[last]) ? links_.EndKindAt(n, last) : TLinkRecord::EndKind::kEtx;
      if (kind == TLinkRecord::EndKind::kCrOnly) {
        // Its lines never came apart: no report to file, and the exchange
        // is not told it is safe.
        links_.SayCrOnly(n, first);
        links_.QueueDeleteFront(n, last + 1, false);
        moved();
        continue;
      }
      if (links_.StoreBusy()) {
        // The inbox would only keep it, and the exchange is acknowledged for
        // what is filed: the report waits for the next tick.
        links_.SetInboxRefuses(true);
        break;
      }
      // The report's origin: that of its header item.
      const ReportOrigin origin = n == kImportLink
                                      ? l.origins.At(first, LinkReception::AssembledOrigin(n))
                                      : ReportOrigin::FromLink(n);
      // A report the link cut ends with its last line: the end item is the
      // link's own, no ETX the exchange sent.
      const bool cut = kind == TLinkRecord::EndKind::kCut;
      StringList report{std::string(1, kStxChar)};
      report.insert(report.end(), q.begin() + static_cast<std::ptrdiff_t>(first),
                    q.begin() + static_cast<std::ptrdiff_t>(last + (cut ? 0 : 1)));
      const std::uint8_t flags = cut ? kReportCutShort : kReportEnded;
      const Offered offered = OfferTo(store_, report, flags, origin);
      if (offered == Offered::kRefused) {
        // The report stays in the queue, unacknowledged, and the links wait
        // for the inbox.
        links_.SetInboxRefuses(true);
        break;
      }
      links_.SetInboxRefuses(false);
      offeredFrom = first;
      // Filed, or too short to be a report (acknowledged as the main port
      // does); one the inbox only keeps (the close began) may find no room.
      ackOffered = offered != Offered::kKept;
      std::string digest, text;
      for (std::size_t j = first; j <= last; ++j) {
        ShowItem(q[j], static_cast<int>(j - first + 1), digest, text);
      }
      if (!text.empty()) view_->WriteTerminal(text);
    }
    offeredFrom = std::min(offeredFrom, last + 1);
    links_.QueueDeleteFront(n, offeredFrom);
    links_.QueueDeleteFront(n, last + 1 - offeredFrom, ackOffered);
    if (q.size() == 1 && EndsReport(q.front())) links_.QueueDeleteFront(n, 1);
    moved();
    repaintWanted_ = true;
  } while (l.LinkQueue.size() >= 1000);
  putRepGuard_ = false;
}

}  // namespace quorlen
