#pragma once
// The telnet layer of the main port: bytes from the socket go in, the data
// bytes come out for the reception, and the answers to the peer's option
// requests go back to the socket. Every option is refused, so the stream stays
// plain text; a data byte 255 (sent doubled by the peer) comes out as itself.
// Text to the peer goes through Send, which doubles 255.

#include <functional>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace quorlen {

class TelnetSession {
 public:
  using Output = std::function<void(std::string_view)>;

  // data: the plain bytes received; toPeer: bytes to put on the socket.
  TelnetSession(Output data, Output toPeer);
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  void Receive(std::string_view bytes);
  void Send(std::string_view bytes);
  // The telnet break command.
  void SendBreak();
  // Times the session was started anew after the peer broke the protocol.
  int resets() const { return resets_; }

 private:
  static void Event(telnet_t* telnet, telnet_event_t* event, void* user);
  void Start();

  Output data_;
  Output toPeer_;
  telnet_t* telnet_ = nullptr;
  bool restart_ = false;
  int resets_ = 0;
};

}  // namespace quorlen
