#pragma once
// The main port: the program's own connection to the operator channel of one
// exchange. A serial port, a telnet connection (several '|'-separated
// addresses tried in turn), the service link to a local service program, or
// no port at all. This class holds the rules: how the port is opened and
// closed from the settings, how text is sent, what the connection events do,
// how a broken TCP connection is reopened, the keep-alives, the break
// sequence and the service-link pause. The port itself is a PortTransport; the
// window is a MainPortHost. Both are thin.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_port_flags.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "mainport/port_state.h"
#include "platform/clock.h"

namespace quorlen {

enum class PortKind {
  Serial,   // "COM" and a number
  Telnet,   // "COMA": telnet over TCP
  NoPort,   // "COMB": multi-link mode, or no main port
  Service,  // "COMC": the service link, TCP to 127.0.0.1 port 5757
};
PortKind KindOf(std::string_view ComPort1);

// A serial port as the port's panel shows it: "COM1 9600 8N1".
std::string SerialStatusText(const PortSettings& p);

// The n-th (from 1) of the '|'-separated entries of text; empty when it has
// fewer. EntryCount("a|b") is 2, EntryCount("") is 1.
std::string Entry(std::string_view text, int n);
int EntryCount(std::string_view text);

// A service as a TCP port number: digits, else the service name looked up in
// lower case; 0 when neither gives one.
std::uint16_t ServicePortNumber(std::string_view service);

// The seven low bits of a character with bit 7 set so that the eight bits
// have even parity.
char EvenParity(char c);

struct SerialLineSettings {
  std::string device;
  std::int32_t baud = 1200;
  std::uint8_t parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 1;
  char xon = '\x11';
  char xoff = '\x13';
};

struct PortOpenRequest {
  bool socket = false;  // a TCP client (telnet or service link); else serial
  bool telnet = false;  // telnet commands are taken out of the stream
  std::string address;
  std::uint16_t port = 0;
  SerialLineSettings serial;
};

// Socket error codes the events carry (the numbers of the Windows socket
// layer, which the status texts have always shown), and the code of a host
// name that cannot be found.
inline constexpr int kErrorHostNotFound = 9007;
inline constexpr int kErrorConnectionRefused = 10061;
inline constexpr int kErrorTimedOut = 10060;
inline constexpr int kErrorConnectionReset = 10054;
inline constexpr int kErrorNetwork = 10050;

// The port as the rules see it. Events come back through MainPort's event
// methods.
class PortTransport {
 public:
  virtual ~PortTransport() = default;
  // Opens the port. A socket only starts connecting: success or failure
  // arrives later as the connect or error event. False, with a text, when
  // the port cannot be opened at all.
  virtual bool Open(const PortOpenRequest& request, std::string& error) = 0;
  // Closes the port; a connected socket reports its disconnect (possibly
  // before Close returns).
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Characters waiting to be read, and up to max of them.
  virtual std::size_t InCount() const = 0;
  virtual std::string Read(std::size_t max) = 0;
  // Room in the output buffer (8192 bytes); Put takes all of bytes or none.
  virtual int OutFree() const = 0;
  virtual bool Put(std::string_view bytes) = 0;
  // A line break on a serial line (a telnet break on a telnet connection).
  virtual void SetBreak(bool on) = 0;
  // The line-error handling: the error state read, both buffers emptied.
  virtual void ClearLineError() = 0;
  // This PC's address on the connection; empty when there is none.
  virtual std::string OwnAddress() const = 0;
  // Waits at most ms for characters to arrive, without running the event loop.
  virtual bool WaitForData(int ms) = 0;
};

// What the main port shows in the windows.
class MainPortWindow {
 public:
  virtual ~MainPortWindow() = default;
  // StatusLine0, 1 or 2 (2 only when no message line takes the port's notes).
  virtual void SetStatusLine(int n, const std::string& text) = 0;
  // Refreshes the status lines from the mode flags.
  virtual void Status() = 0;
  // The received stream for the live terminal (each piece once the
  // reception has it), and a message written into it.
  virtual void ShowReceived(std::string_view bytes) = 0;
  virtual void WriteTerminal(std::string_view text) = 0;
  // The live terminal shows now what was written to it (else the 1-second
  // repaint shows it).
  virtual void UpdateTerminal() = 0;
  // The port-choice dialog: a port that cannot be opened; choose one of the
  // serial ports that exist. Empty result: cancelled.
  virtual std::optional<std::string> ChoosePort(const std::vector<std::string>& ports) = 0;
};

// What the port needs around it: the windows, and what the program keeps of
// the port.
class MainPortHost : public MainPortWindow {
 public:
  // StatusLine0, 1 or 2.
  void SetStatusLine(int n, const std::string& text) override = 0;
  // The terminal takes keys for the port (active) or not.
  virtual void SetTerminalActive(bool on) = 0;
  // The Port section of the settings file is written.
  virtual void WritePortSettings() = 0;
};

class MainPort {
 public:
  // The received characters go to receiver (the reception's data event);
  // backlog tells how many received lines wait for its feed (reading pauses
  // at kComListHighWater); ended is told when the connection ends (the
  // exchange hung up or the port was closed).
  using Receiver = std::function<void(std::string_view)>;
  using Backlog = std::function<std::size_t()>;
  using ConnectionEnded = std::function<void()>;

  // The port opens from settings (a port chosen in the port-choice dialog is
  // kept there); flags carries the report server's status question.
  MainPort(const Clock& clock, SharedState& state, Settings& settings, MainPortFlags& flags,
           MainPortState& ps, PortTransport& transport, MainPortHost& host);
  // held: the reception holds a report the store's inbox refused; the port
  // is not read until it is taken.
  void SetReceiver(Receiver r, Backlog backlog = {}, ConnectionEnded ended = {},
                   std::function<bool()> held = {}) {
    receiver_ = std::move(r);
    backlog_ = std::move(backlog);
    ended_ = std::move(ended);
    held_ = std::move(held);
  }

  // Closes and reopens the port from the settings.
  void OpenComPort();
  void CloseComPort();
  // Sends S character by character (with the even-parity bit when the port
  // has 7 data bits over TCP); nothing on the no-port kind.
  void Putstring1(std::string_view S);
  // One character put on the port as it is, and the room for more.
  void PutChar(char c);
  int OutFree() const;
  // Breaks asked for while one goes out wait for it, up to this many; one
  // more is refused.
  static constexpr std::size_t kBreaksWaitingMax = 8;
  // The break sequence: CAN, a line break, then Text (echoed on the terminal
  // with Echo). It runs on Poll, after the breaks already asked for. False
  // (BreakRefused says why, for the user) when kBreaksWaitingMax wait
  // already.
  bool SendBreak(const std::string& Text, bool Echo);
  // A line break alone (Shift+F8, Shift+F9, the Break command): the status
  // line says so while the line is held for 5 ticks. Waits as SendBreak's
  // do; false (BreakRefused says why) when too many wait, or on the no-port
  // kind.
  bool SendBareBreak();
  const std::string& BreakRefused() const { return breakRefused_; }
  // The service-link pause around a file access of the viewer. Pause true
  // waits (about 5.6 seconds at most) for the service link's reply.
  void PausePort(bool Pause);

  // Port events.
  void ComPort1WsConnect();
  void ComPort1WsDisconnect();
  void ComPort1WsError(int code, const std::string& text);
  void ComPort1TriggerLineError();
  // Characters are waiting: reads them while the feed keeps up.
  void DataAvailable();
  // The transport met a fault of the peer's protocol: a line for the error log.
  void NoteProtocolFault(const std::string& text);

  // Timed steps. 100 ms: ESC after a connect, and reading a port whose data
  // waited while the feed was behind. 1 s: ACK after 60 seconds of silence,
  // the reconnect steps, then the reopening's countdown. 60 s: ESC after 25
  // minutes without a report. At the first opening on COM1 to COM4: "AT"
  // and CR for a modem.
  void EscAfterConnectTick();
  void InputBufferTick();
  void AckKeepAliveSecond();
  void ReconnectSteps();
  void EscKeepAliveMinute();
  void SendModemGreeting();
  // The port dialog closed the port to change one network port for another:
  // it opens again (and greets a modem) seconds + 1 of the program's seconds
  // later, the seconds left counted down in the port's panel.
  void ReopenAfter(int seconds);
  bool ReopenCountingDown() const { return ps_.ReopenCountdown >= 0; }
  // Advances the break sequence; call it every few tens of milliseconds.
  void Poll();
  bool BreakRunning() const { return breakStep_ != BreakStep::Idle; }
  std::size_t BreaksWaiting() const { return breaksWaiting_.size(); }

  PortKind kind() const { return KindOf(settings_.port.ComPort1); }
  bool IsOpen() const { return transport_.IsOpen(); }
  bool socketPort() const { return socketPort_; }

 private:
  enum class BreakStep { Idle, Cancelled, BreakOn, BreakOff };

  bool OpenSocket(const std::string& address, const std::string& service, std::string& error);
  bool OpenSerial(std::string& error);
  // The port-choice dialog until a port opens or it is cancelled.
  void ChooseAnotherPort();
  std::string Peer() const;  // "(Own IP=...)->(address:service)"
  // The port panel's text for the port's kind ("TCP/IP", "Service", ...).
  std::string KindPanelText() const;
  void BreakDue(int ticks);
  struct BreakRequest {
    std::string text;
    bool echo = false;
    bool bare = false;  // the line break alone: no CAN, no text
  };
  // Starts the break now when none runs, else lets it wait; false when too
  // many wait already.
  bool AskForBreak(BreakRequest request);
  void StartBreak(const BreakRequest& request);
  void ShowReopenCountdown();
  void ReopenSecond();
  void ReconnectAndAck();

  const Clock& clock_;
  SharedState& state_;
  Settings& settings_;
  MainPortFlags& flags_;
  MainPortState& ps_;
  PortTransport& transport_;
  MainPortHost& host_;
  Receiver receiver_;
  Backlog backlog_;
  ConnectionEnded ended_;
  std::function<bool()> held_;
  bool socketPort_ = false;  // the port works as a TCP client
  BreakStep breakStep_ = BreakStep::Idle;
  std::int64_t breakDueMs_ = 0;
  std::string breakText_;
  bool breakEcho_ = false;
  std::deque<BreakRequest> breaksWaiting_;
  std::string breakRefused_;
};

}  // namespace quorlen
