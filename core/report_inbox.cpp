#include "core/report_inbox.h"

#include <utility>

namespace quorlen {
namespace {

constexpr std::size_t kShortestReport = 3;  // lines besides the STX item

}  // namespace

bool ReportInbox::TooShort(const StringList& lines) {
  std::size_t n = lines.size();
  if (n > 0 && lines.front().size() == 1 && lines.front()[0] == '\x02') --n;
  return n < kShortestReport;
}

bool ReportInbox::Refusing() const {
  if (closing_) return false;
  if (waiting_.size() >= kCapacity || writer_.Unsafe()) return true;
  return retryAtMs_ >= 0 && clock_.TickMs() < retryAtMs_;
}

Offered ReportInbox::Offer(StringList& lines, std::uint8_t flags, ReportOrigin origin) {
  if (TooShort(lines)) {
    lines.clear();
    return Offered::kDropped;
  }
  if (Refusing()) return Offered::kRefused;
  const SharedState& st = state_;
  // Those that wait go first: the store keeps the order reports came in.
  if (!waiting_.empty()) HandOn(waiting_.size());
  if (closing_ || st.StoreBusy || st.Closing || !waiting_.empty()) {
    waiting_.push_back(Report{std::move(lines), flags, origin});
    lines.clear();
    return Offered::kKept;
  }
  switch (writer_.PutReportInFile(lines, flags, origin, /*mayRefuse=*/true)) {
    case StoreWriter::Outcome::kRefused:
      retryAtMs_ = clock_.TickMs() + kRetryMs;
      return Offered::kRefused;
    case StoreWriter::Outcome::kIgnored:
      return Offered::kRefused;  // cannot happen while free and open; keep it to be sure
    case StoreWriter::Outcome::kFiled:
    case StoreWriter::Outcome::kKept:
      break;
  }
  retryAtMs_ = -1;
  return Offered::kFiled;
}

bool ReportInbox::HandOn(std::size_t max) {
  const SharedState& st = state_;
  for (std::size_t n = 0; n < max && !waiting_.empty(); ++n) {
    if (st.StoreBusy || st.Closing) break;
    Report& r = waiting_.front();
    // Taken already (its sender may be acknowledged): never given back.
    writer_.PutReportInFile(r.lines, r.flags, r.origin);
    waiting_.pop_front();
  }
  return !waiting_.empty();
}

bool ReportInbox::Drain() {
  return HandOn(kPerPass);
}

void ReportInbox::Close() {
  closing_ = true;
  HandOn(waiting_.size());
}

}  // namespace quorlen
