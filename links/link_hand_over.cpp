#include "links/link_hand_over.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen {
namespace {

// Among items [from, to) a line with a time of day hh:mm:ss where a header
// has it (columns 35 to 42): a header whose date has another form.
bool TimeColumns(const StringList& items, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const std::string& s = items[i];
    if (s.size() >= 42 && s[36] == ':' && s[39] == ':') return true;
  }
  return false;
}

}  // namespace

void LinkHandOver::MoveReports() {
  // Every complete report a link holds is filed in the tick that read it, and
  // acknowledged at once: an exchange that waits for its ACKs before it
  // prints more is held back by the tick only once, not once per report.
  for (int n = 1; n <= kImportLink; ++n) {
    TLinkRecord& l = links_.link(n);
    for (int guard = 0; l.ReportCounts > 0 && guard < kMaxReportCount; ++guard) {
      const std::int16_t before = l.ReportCounts;
      PutRep(n);
      if (l.ReportCounts >= before || links_.inboxRefuses()) break;
    }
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
    // The first report end, and the report it ends: from the start item
    // before it, or, when its start (STX) was lost, from the front.
    std::size_t end = 0;
    while (end < q.size() && !EndsReport(q[end])) ++end;
    if (end == q.size()) {
      l.ReportCounts = 0;
      break;
    }
    std::size_t from = 0;
    bool started = false;
    for (std::size_t j = end; j-- > 0;) {
      if (q[j].find(kStxChar) != std::string::npos) {
        from = j + 1;
        started = true;
        break;
      }
    }
    // From its header line on (what came before it is no part of the
    // report). A report without one is filed as the main port files it:
    // from its first line of 16 characters or more (the shorter lines after
    // a report's start are no lines of it there), when at least 4 lines are
    // left; the store writer puts a date error line before it.
    bool header = false;
    const std::size_t first = ReportBegins(q, from, end, header);
    const TLinkRecord::EndKind kind = links_.FirstEndKind(n);
    if (kind == TLinkRecord::EndKind::kCrOnly) {
      // Its lines never came apart: no report to file, and the exchange
      // is not told it is safe.
      links_.SayCrOnly(n, first);
      links_.QueueDeleteFront(n, end + 1, false);
      moved();
      continue;
    }
    // Too few lines to be a report without a header line, as on the main
    // port, or text with neither a start nor a header line on a framed link
    // (its monitor's dialogue ends its prompts with ETX): dropped, its ETX
    // acknowledged as a short report's or a prompt's is.
    const bool framed = n <= kLinkRows && settings_.multiPort.Link(n).Epg;
    if (!header && (IsShortReport(end - first) || (!started && framed))) {
      links_.QueueDeleteFront(n, end + 1);
      moved();
      continue;
    }
    if (links_.StoreBusy()) {
      // The inbox would only keep it, and the exchange is acknowledged for
      // what is filed: the report waits for the next tick.
      links_.SetInboxRefuses(true);
      break;
    }
    // The report's origin: that of its first item.
    const ReportOrigin origin = n == kImportLink
                                    ? l.origins.At(first, LinkReception::AssembledOrigin(n))
                                    : ReportOrigin::FromLink(n);
    // A report the link cut ends with its last line: the end item is the
    // link's own, no ETX the exchange sent.
    const bool cut = kind == TLinkRecord::EndKind::kCut || kind == TLinkRecord::EndKind::kSizePart;
    StringList report{std::string(1, kStxChar)};
    report.insert(report.end(), q.begin() + static_cast<std::ptrdiff_t>(first),
                  q.begin() + static_cast<std::ptrdiff_t>(end + (cut ? 0 : 1)));
    const std::uint8_t flags = cut ? kReportCutShort : kReportEnded;
    const Offered offered = OfferTo(store_, report, flags, origin);
    if (offered == Offered::kRefused) {
      // The report stays in the queue, unacknowledged, and the links wait
      // for the inbox.
      links_.SetInboxRefuses(true);
      break;
    }
    links_.SetInboxRefuses(false);
    if (offered != Offered::kDropped && !(started && header)) {
      using Filed = LinkReception::FiledKind;
      links_.SayFiledOnce(n,
                          !started ? (header ? Filed::kWithoutStart : Filed::kWithoutStartOrHeader)
                          : TimeColumns(q, from, end) ? Filed::kHeaderDate
                                                      : Filed::kWithoutHeader,
                          first);
    }
    if (offered == Offered::kFiled) links_.SizePartFiled(n);
    std::string digest, text;
    for (std::size_t j = first; j <= end; ++j) {
      ShowItem(q[j], static_cast<int>(j - first + 1), digest, text);
    }
    if (!text.empty()) view_->WriteTerminal(text);
    links_.QueueDeleteFront(n, first);
    // Filed, or too short to be a report (acknowledged as the main port
    // does); one the inbox only keeps (the close began) may find no room.
    links_.QueueDeleteFront(n, end + 1 - first, offered != Offered::kKept);
    moved();
    repaintWanted_ = true;
  } while (l.LinkQueue.size() >= 1000);
  putRepGuard_ = false;
}

}  // namespace quorlen
