#pragma once
// The one way into the store for every receiver: the main port, the report
// import, each exchange link, the internal link and the program's own
// reports offer each report they assembled here, with its flag byte and its
// origin. The inbox decides once what is too short to be a report, files the
// report at once while the store writer is free, and otherwise keeps it, in
// order, until the idle pass or the close hands it on.
//
// An offer can be refused: the inbox is full, or the store can take no more
// (a report could be neither filed nor saved in a file of unfiled reports).
// A refusal is the one signal that holds a receiver: it keeps the report,
// stops reading and acknowledging its exchange, and offers the report again
// on its next tick. So an exchange is only ever acknowledged for a report
// the store filed or holds where a close can save it.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "core/report_origin.h"
#include "core/shared_state.h"
#include "core/store_writer.h"
#include "core/thread_string_list.h"
#include "platform/clock.h"

namespace quorlen {

enum class Offered : std::uint8_t {
  kFiled,    // the store writer took it (filed, or kept and saved)
  kKept,     // it waits in the inbox for the store writer
  kDropped,  // too short to be a report
  kRefused,  // not taken: the receiver keeps it and holds its exchange
};

// A receiver's way into the inbox. lines is emptied unless the offer is
// refused; a leading item holding STX alone is framing, not a line.
using ReportOffer =
    std::function<Offered(StringList& lines, std::uint8_t flags, ReportOrigin origin)>;

// Offers through offer; with no store to offer to, the report is refused:
// the receiver keeps it and its exchange is never told a report is safe
// that went nowhere.
inline Offered OfferTo(const ReportOffer& offer, StringList& lines, std::uint8_t flags,
                       ReportOrigin origin) {
  return offer ? offer(lines, flags, origin) : Offered::kRefused;
}

class ReportInbox {
 public:
  // Reports that may wait at most (the store writer busy).
  static constexpr std::size_t kCapacity = 1000;
  // Reports handed on per idle pass.
  static constexpr std::size_t kPerPass = 100;
  // After the store gave a report back, offers are refused this long before
  // the next one is tried.
  static constexpr std::int64_t kRetryMs = 1000;

  ReportInbox(const Clock& clock, const SharedState& state, StoreWriter& writer)
      : clock_(clock), state_(state), writer_(writer) {}

  // Two lines or fewer besides the STX item: nothing to file.
  static bool TooShort(const StringList& lines);

  Offered Offer(StringList& lines, std::uint8_t flags, ReportOrigin origin);
  // A ReportOffer bound to this inbox.
  ReportOffer Offers() {
    return [this](StringList& lines, std::uint8_t flags, ReportOrigin origin) {
      return Offer(lines, flags, origin);
    };
  }

  // The idle pass: hands on what waits while the store writer is free; true
  // when reports still wait.
  bool Drain();
  // The close begins: nothing can hold a receiver any more, so every offer
  // is taken from now on (whatever no file can hold is counted lost at the
  // end).
  void BeginClose() { closing_ = true; }
  // The close: everything waiting goes to the store writer.
  void Close();

  bool Refusing() const;
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  struct Report {
    StringList lines;
    std::uint8_t flags = 0;
    ReportOrigin origin;
  };
  bool HandOn(std::size_t max);

  const Clock& clock_;
  const SharedState& state_;  // StoreBusy and Closing
  StoreWriter& writer_;
  std::deque<Report> waiting_;
  std::int64_t retryAtMs_ = -1;
  bool closing_ = false;
};

}  // namespace quorlen
