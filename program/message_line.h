#pragma once
// The program's message line (its status panel for messages): what the
// program must tell the user stays there long enough to be read.
//
// A message (a print's target and result, a copy's end, what the viewer
// found, a failed channel) holds the line for five seconds against anyone
// else. A note (the port's state, a key's hint) shows at once on a line no
// message holds; otherwise it waits, the latest note only, until the
// messages are over. A teller replaces its own message at once while no
// other teller waits, and withdraws it with an empty text. Messages of other
// tellers that meet a hold wait their turn in order, one per teller (a newer
// text of a waiting teller takes the place of its older one).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

enum class Teller { Printing, Copying, Viewer, CallOut, Links, Preferences, Import, Port };

class MessageLine {
 public:
  static constexpr std::int64_t kHoldMs = 5000;

  // show puts a text into the panel; it is called whenever the text shown
  // changes.
  MessageLine(const Clock& clock, std::function<void(const std::string&)> show);

  void Tell(Teller teller, const std::string& text);
  void Note(const std::string& text);
  // Time passed: a message or note that waited is shown once the hold ends.
  void Tick();
  // An empty line; nothing waits any more.
  void Clear();

  const std::string& Shown() const { return shown_; }

 private:
  struct Message {
    Teller teller;
    std::string text;
  };
  bool Held() const;
  void ShowMessage(Message m);
  void ShowNote(const std::string& text);
  // The hold ended or was withdrawn: the next waiting message, else the
  // waiting note, else an empty line.
  void ShowNext();
  void Paint(const std::string& text);

  const Clock& clock_;
  std::function<void(const std::string&)> show_;
  std::string shown_;
  std::optional<Teller> holder_;  // the teller whose message is shown
  std::int64_t heldSince_ = 0;
  std::vector<Message> waiting_;
  std::optional<std::string> note_;  // the latest note that waits
};

}  // namespace quorlen
