/*
 * Keeps one text on the message line: either a message that holds the line for kHoldMs, or a note.
 * Tell and Note paint at once or queue; Tick and withdrawals call ShowNext, which takes the next
 * waiting message, then the waiting note, then an empty line. Paint skips repeated text, so show_
 * fires only on a change.
 */
#include "program/message_line.h"

#include <algorithm>
#include <utility>

namespace quorlen {

MessageLine::MessageLine(const Clock& clock, std::function<void(const std::string&)> show)
    : clock_(clock), show_(std::move(show)) {}

bool MessageLine::Held() const {
  // A note clears holder_, so only a message shown within the last kHoldMs holds the line.
  return holder_.has_value() && clock_.TickMs() - heldSince_ < kHoldMs;
}

void MessageLine::Tell(Teller teller, const std::string& text) {
  const auto own = [teller](const Message& m) { return m.teller == teller; };
  if (text.empty()) {
    std::erase_if(waiting_, own);
    if (holder_ == teller) ShowNext();
    return;
  }
  // A teller replaces its own shown message at once only while nothing waits; otherwise its text
  // queues, keeping the order.
  if (waiting_.empty() && (holder_ == teller || !Held())) {
    ShowMessage({teller, text});
    return;
  }
  auto it = std::find_if(waiting_.begin(), waiting_.end(), own);
  if (it != waiting_.end()) {
    it->text = text;
  } else {
    waiting_.push_back({teller, text});
  }
}

void MessageLine::Note(const std::string& text) {
  if (waiting_.empty() && !Held()) {
    note_.reset();
    ShowNote(text);
  } else {
    note_ = text;
  }
}

void MessageLine::Tick() {
  if (Held() || (waiting_.empty() && !note_)) return;
  ShowNext();
}

void MessageLine::Clear() {
  waiting_.clear();
  note_.reset();
  holder_.reset();
  Paint("");
}

void MessageLine::ShowMessage(Message m) {
  holder_ = m.teller;
  heldSince_ = clock_.TickMs();
  Paint(m.text);
}

void MessageLine::ShowNote(const std::string& text) {
  holder_.reset();
  Paint(text);
}

void MessageLine::ShowNext() {
  if (!waiting_.empty()) {
    Message next = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    ShowMessage(std::move(next));
  } else if (note_) {
    const std::string text = std::move(*note_);
    note_.reset();
    ShowNote(text);
  } else {
    ShowNote("");
  }
}

void MessageLine::Paint(const std::string& text) {
  if (text == shown_) return;
  shown_ = text;
  if (show_) show_(shown_);
}

}  // namespace quorlen
