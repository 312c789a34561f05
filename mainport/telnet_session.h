#pragma once
// The telnet layer of the main port: bytes from the socket go in, the data
// bytes come out for the reception, and the answers to the peer's option
// requests go back to the socket. Every option is refused, so the stream stays
// plain text; a data byte 255 (sent doubled by the peer) comes out as itself.
// Text to the peer goes through Send, which doubles 255.
//
// Nothing the peer sends may swallow the reports that follow it, and no byte
// the peer sends comes out twice. Where a command begins (at IAC), bytes go
// to libtelnet one at a time until it shows, by an event, that the command
// is over; the bytes it took without a sign are counted. When more than
// kMaxSubnegotiation of them pile up, libtelnet may hold a subnegotiation
// (which no refused option should bring) that has no end: it is asked to
// end it, and what it held comes out as data, once. A peer that breaks the
// protocol, or begins a compressed stream that was never agreed, gets a
// fresh session, which takes the bytes after the fault as data.
//
// A peer that sends garbage breaks the protocol again and again: the first
// fresh start for each cause is noted whole; the others are counted, and
// noted as a count at the 10th, 100th, 1000th, ... fresh start and when the
// session ends (the connection closes) with starts not yet told.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace quorlen {

class TelnetSession {
 public:
  using Output = std::function<void(std::string_view)>;
  using Note = std::function<void(const std::string&)>;

  static constexpr std::size_t kMaxSubnegotiation = 64;
  // Causes noted whole; a cause past them is only counted.
  static constexpr std::size_t kMaxCausesNoted = 16;

  // data: the plain bytes received; toPeer: bytes to put on the socket;
  // note: a line for the error log at a fresh start (see above).
  TelnetSession(Output data, Output toPeer, Note note = {});
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  void Receive(std::string_view bytes);
  void Send(std::string_view bytes);
  // The telnet break command.
  void SendBreak();
  // Times the session was started anew.
  int resets() const { return resets_; }

 private:
  static void Event(telnet_t* telnet, telnet_event_t* event, void* user);
  void Start();
  void Restart(const std::string& why);
  // Hands bytes to libtelnet; starts afresh when they broke the protocol.
  // True when libtelnet gave a sign that it stands in plain data again.
  bool Feed(std::string_view bytes);
  // libtelnet took many bytes without a sign: a subnegotiation it holds is
  // ended, and its bytes come out as data.
  void EndHeldSubnegotiation();

  Output data_;
  Output toPeer_;
  Note note_;
  telnet_t* telnet_ = nullptr;
  // Inside a command: bytes go one at a time, held_ of them without a sign.
  bool inCommand_ = false;
  std::size_t held_ = 0;
  // Set by the events of one Feed.
  bool sign_ = false;
  bool ending_ = false;     // the end of a held subnegotiation is being fed
  bool endedHeld_ = false;  // libtelnet gave up a subnegotiation it held
  bool restart_ = false;
  std::string why_;  // what made restart_ set, for the note
  int resets_ = 0;
  // The causes noted whole, the last cause, and the fresh starts neither
  // noted whole nor in a count yet.
  std::vector<std::string> causesNoted_;
  std::string lastWhy_;
  int uncounted_ = 0;
};

}  // namespace quorlen
