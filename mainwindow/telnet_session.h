#pragma once
// The telnet layer of the main port: bytes from the socket go in, the data
// bytes come out for the reception, and the answers to the peer's option
// requests go back to the socket. Every option is refused, so the stream stays
// plain text; a data byte 255 (sent doubled by the peer) comes out as itself.
// Text to the peer goes through Send, which doubles 255.
//
// Nothing the peer sends may swallow the reports that follow it. A
// subnegotiation (which no refused option should bring) that runs past
// kMaxSubnegotiation bytes without its end is cut there, and its bytes come
// out as data. A peer that breaks the protocol, or begins a compressed stream
// that was never agreed, gets a fresh session, which takes the bytes after
// the fault as data. Each fresh start is noted once.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace quorlen {

class TelnetSession {
 public:
  using Output = std::function<void(std::string_view)>;
  using Note = std::function<void(const std::string&)>;

  static constexpr std::size_t kMaxSubnegotiation = 64;

  // data: the plain bytes received; toPeer: bytes to put on the socket;
  // note: a line for the error log at each fresh start.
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
  // Where the stream stands as far as subnegotiations go; libtelnet reads
  // the same grammar, this only finds where one begins and ends.
  enum class Scan { kData, kIac, kOption, kSbOption, kSb, kSbIac };
  // Where the command byte after an IAC leads.
  static Scan AfterIac(unsigned char command);

  static void Event(telnet_t* telnet, telnet_event_t* event, void* user);
  void Start();
  // Hands bytes to libtelnet; starts afresh when they broke the protocol.
  void Feed(std::string_view bytes);
  void Restart(const std::string& why);

  Output data_;
  Output toPeer_;
  Note note_;
  telnet_t* telnet_ = nullptr;
  Scan scan_ = Scan::kData;
  std::string sb_;  // the bytes of an open subnegotiation after its option
  bool restart_ = false;
  std::string why_;  // what made restart_ set, for the note
  int resets_ = 0;
};

}  // namespace quorlen
