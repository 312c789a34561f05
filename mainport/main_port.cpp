/*
 * Opens, runs and reopens the main port, a serial device or a TCP socket, through a PortTransport,
 * and reports to the user through a MainPortHost. The settings say what to open; ps_ holds the
 * counters and flags that the socket callbacks set and that the per-second and per-tick methods
 * count down. An error or disconnect starts ReconnectCountdown; ReconnectAndAck then closes the
 * socket, waits OpenPortDelay seconds and opens the next entry of a '|'-separated address list.
 * Breaks are a state machine that Poll steps by the clock, with further requests queued. Text goes
 * out through Putstring1.
 */
#include "mainport/main_port.h"

#include <netdb.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/reference_files.h"
#include "core/serial_ports.h"
#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

// Put in ReconnectCountdown once the socket is closed for reopening: being above zero, it keeps
// the error and disconnect handlers, which start a count only from zero, from restarting it while
// the reopen waits.
constexpr std::int16_t kReconnectPending = 99;
constexpr std::int16_t kReopenDelaySeconds = 6;
constexpr std::int16_t kReconnectAckSeconds = 30;
constexpr std::int16_t kEscAfterConnectTicks = 10;
constexpr std::int16_t kEscKeepAliveMinutes = 25;
constexpr std::int16_t kAckSilenceSeconds = 59;
// Waits of the break sequence and the service-link pause are counted in
// ticks of 55 ms.
constexpr int kTickMs = 55;
// 100 rounds of 56 ms: PausePort waits at most 5600 ms for the service link's reply.
constexpr int kServicePauseRounds = 100;
// Characters read from the port at once.
constexpr std::size_t kReadChunk = 4096;

const char* ParityLetter(std::uint8_t parity) {
  // Codes 1 to 4 give O, E, M and S; any other value, 0 included, gives N.
  switch (parity) {
    case 1:
      return "O";
    case 2:
      return "E";
    case 3:
      return "M";
    case 4:
      return "S";
    default:
      return "N";
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

PortKind KindOf(std::string_view ComPort1) {
  // Three names stand for socket and no-port modes; any other name, valid or not, counts as
  // serial.
  if (ComPort1 == "COMA") return PortKind::Telnet;
  if (ComPort1 == "COMB") return PortKind::NoPort;
  if (ComPort1 == "COMC") return PortKind::Service;
  return PortKind::Serial;
}

int EntryCount(std::string_view text) {
  // Entries of a '|'-separated list: "a|b|c" gives 3, and an empty string still counts as 1.
  return static_cast<int>(std::count(text.begin(), text.end(), '|')) + 1;
}

std::string Entry(std::string_view text, int n) {
  // 1-based: Entry("a|b|c", 2) gives "b"; an n past the end gives an empty string, and n of 1 or
  // less the first entry.
  for (int i = 1; i < n; ++i) {
    const std::size_t bar = text.find('|');
    if (bar == std::string_view::npos) return {};
    text.remove_prefix(bar + 1);
  }
  return std::string(text.substr(0, text.find('|')));
}

std::uint16_t ServicePortNumber(std::string_view service) {
  if (service.empty()) return 0;
  if (std::all_of(service.begin(), service.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    // More than five digits is refused without calling stol, which keeps stol in range: "70000"
    // parses to 70000, above 65535, so 0; "000080" has six digits, so 0 as well.
    const long value = service.size() <= 5 ? std::stol(std::string(service)) : 0;
    return value > 0 && value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
  }
  // getservbyname shares one static result; the port is taken out at once.
  static std::mutex lookup;
  std::lock_guard<std::mutex> lock(lookup);
  // The name is looked up in lower case, so "Telnet" is looked up as "telnet".
  const servent* entry = ::getservbyname(Lower(service).c_str(), "tcp");
  // s_port is in network byte order.
  return entry == nullptr ? 0 : ntohs(static_cast<std::uint16_t>(entry->s_port));
}

char EvenParity(char c) {
  // Keeps the low seven bits and sets bit 7 when they hold an odd number of ones: 'A' (0x41, two
  // ones) stays 0x41, 'C' (0x43, three ones) becomes 0xC3.
  const unsigned low = static_cast<unsigned char>(c) & 0x7FU;
  const unsigned parity = static_cast<unsigned>(std::popcount(low)) & 1U;
  return static_cast<char>(low | (parity << 7));
}

MainPort::MainPort(const Clock& clock, SharedState& state, Settings& settings, MainPortFlags& flags,
                   MainPortState& ps, PortTransport& transport, MainPortHost& host)
    : clock_(clock),
      state_(state),
      settings_(settings),
      flags_(flags),
      ps_(ps),
      transport_(transport),
      host_(host) {}

std::string MainPort::Peer() const {
  // The peer part is what OpenSocket last stored, even when that open failed.
  std::string own = transport_.OwnAddress();
  if (own.empty()) own = "Not Assigned";
  return "(Own IP=" + own + ")->(" + ps_.PortAddress + ":" + ps_.PortService + ")";
}

std::string SerialStatusText(const PortSettings& p) {
  return p.ComPort1 + " " + std::to_string(p.BaudRate1) + " " + std::to_string(p.DataBits1) +
         ParityLetter(p.Parity1) + std::to_string(p.StopBits1);
}

bool MainPort::OpenSocket(const std::string& address, const std::string& service,
                          std::string& error) {
  // Stored before any check, so Peer and the reopen path use them after a failed open too.
  socketPort_ = true;
  ps_.PortAddress = address;
  ps_.PortService = service;
  if (address.empty()) {
    error = "no address to connect to";
    return false;
  }
  PortOpenRequest request;
  request.socket = true;
  request.telnet = kind() == PortKind::Telnet;
  request.address = address;
  // 0 means neither a port number in range nor a known service name.
  request.port = ServicePortNumber(service);
  if (request.port == 0) {
    error = "unknown service \"" + service + "\"";
    return false;
  }
  return transport_.Open(request, error);
}

bool MainPort::OpenSerial(std::string& error) {
  socketPort_ = false;
  const PortSettings& p = settings_.port;
  // At most two characters after "COM": "COM12" and "COM123" both give "12"; "COM" gives nothing
  // and "COMX" gives "X", which is refused.
  const std::string number = p.ComPort1.size() > 3 ? p.ComPort1.substr(3, 2) : std::string();
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    error = "the port \"" + p.ComPort1 + "\" has no number";
    return false;
  }
  PortOpenRequest request;
  request.serial.device = SerialDevicePath(state_.WorkDir, std::stoi(number));
  request.serial.baud = p.BaudRate1;
  request.serial.parity = p.Parity1;
  request.serial.dataBits = p.DataBits1;
  request.serial.stopBits = p.StopBits1;
  request.serial.xon = static_cast<char>(settings_.flowControl.XonChar1);
  request.serial.xoff = static_cast<char>(settings_.flowControl.XoffChar1);
  if (request.serial.device.empty()) {
    error = "no device for \"" + p.ComPort1 + "\"";
    return false;
  }
  return transport_.Open(request, error);
}

void MainPort::OpenComPort() {
  SharedState& st = state_;
  if (st.Closing) return;
  Guarded(st, "OpenComPort", [&] {
    // Any open port is closed first, so every open starts from a closed transport.
    CloseComPort();
    ps_.SoftwareParity = false;
    ps_.OutageReported = false;  // a port opened anew reports its first failure
    PortSettings& p = settings_.port;
    const PortKind k = kind();
    std::string error;
    if (k == PortKind::NoPort) {
      socketPort_ = false;
      host_.SetTerminalActive(false);
      if (settings_.preferences.UseMulti) {
        ps_.ReconnectCountdown = 0;
        ps_.ReconnectAckCountdown = 0;
        host_.SetStatusLine(2, "");
      }
    } else if (k == PortKind::Telnet || k == PortKind::Service) {
      // Seven data bits on a socket: Putstring1 makes the parity bit itself with EvenParity, as a
      // socket carries no parity.
      if (p.DataBits1 == 7) ps_.SoftwareParity = true;
      if (p.IPAddress.empty()) p.IPAddress = "127.0.0.1";
      if (p.IpPort.empty()) p.IpPort = "Telnet";
      if (k == PortKind::Service) {
        p.IPAddress = "127.0.0.1";
        p.IpPort = "5757";
      }
      std::string address = p.IPAddress;
      std::string service = p.IpPort;
      // With a list in either field the first entry is opened and AddressIndex starts at 1; the
      // reconnect path moves on from there.
      if (EntryCount(p.IPAddress) > 1 || EntryCount(p.IpPort) > 1) {
        address = Entry(p.IPAddress, 1);
        service = Entry(p.IpPort, 1);
        if (address.empty()) address = "127.0.0.1";
        if (service.empty()) service = "telnet";
      }
      ps_.AddressIndex = 1;
      ps_.SocketOpenFailed = false;
      if (!OpenSocket(address, service, error)) {
        ps_.SocketOpenFailed = true;
        // A socket that cannot be opened falls back to asking the user for a serial port.
        ChooseAnotherPort();
      }
    } else {
      if (!OpenSerial(error)) {
        const std::string number = p.ComPort1.substr(std::min<std::size_t>(3, p.ComPort1.size()));
        // A name without a digit after "COM" is only logged; a numbered port that failed to open
        // makes the user choose another.
        if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) {
          // Not a port at all: only recorded, the port stays closed.
          RecordErrorLocation(st, "OpenComPort", nullptr);
          st.errorLog.Note("OpenComPort: " + error);
          return;
        }
        ChooseAnotherPort();
      }
    }

    if (st.Closing) return;
    // kind() is read again: ChooseAnotherPort may have changed ComPort1 to a serial port.
    if (kind() == PortKind::Serial) {
      ps_.OpenPortDelay = 0;
      host_.SetStatusLine(2, " F8:Activate Viewer");
    }
    host_.SetStatusLine(1, KindPanelText());
    if (kind() != PortKind::NoPort && transport_.IsOpen()) host_.SetTerminalActive(true);
  });
}

std::string MainPort::KindPanelText() const {
  switch (kind()) {
    case PortKind::NoPort:
      return settings_.preferences.UseMulti ? "Multi Port" : "No Port";
    case PortKind::Telnet:
      return "TCP/IP";
    case PortKind::Service:
      return "Service";
    case PortKind::Serial:
      break;
  }
  return SerialStatusText(settings_.port);
}

void MainPort::ChooseAnotherPort() {
  PortSettings& p = settings_.port;
  std::vector<std::string> ports;
  // Offers each of COM1 to COM50 whose device path exists.
  for (int n = 1; n <= 50; ++n) {
    std::error_code ec;
    if (std::filesystem::exists(SerialDevicePath(state_.WorkDir, n), ec)) {
      ports.push_back("COM" + std::to_string(n));
    }
  }
  // Asks again after each failed open, until a port opens or the user cancels.
  for (;;) {
    std::optional<std::string> chosen = host_.ChoosePort(ports);
    if (!chosen || chosen->empty()) return;  // cancelled: the port stays closed
    ps_.SoftwareParity = false;
    p.ComPort1 = *chosen;
    host_.WritePortSettings();
    std::string error;
    if (OpenSerial(error)) return;
  }
}

void MainPort::CloseComPort() {
  SharedState& st = state_;
  // Nothing happens on a closed transport, so ended_ is called only when something was open.
  if (st.Closing || !transport_.IsOpen()) return;
  host_.SetTerminalActive(false);
  ps_.PortDisconnected = false;
  flags_.ServerStatusAsked = false;
  // A connected socket reports its disconnect while it closes; the close
  // itself ends within a bounded time, so there is nothing left to wait for.
  transport_.Close();
  if (ended_) ended_();
}

void MainPort::Putstring1(std::string_view S) {
  SharedState& st = state_;
  if (st.Closing) return;
  Guarded(st, "Putstring1", [&] {
    if (kind() == PortKind::NoPort) return;
    std::string out(S);
    if (ps_.SoftwareParity) {
      for (char& c : out) c = EvenParity(c);
    }
    if (!transport_.IsOpen()) return;
    // A full output buffer ends the call; the rest of the text is not sent.
    for (std::size_t at = 0; at < out.size(); ++at) {
      if (!transport_.Put(std::string_view(out).substr(at, 1))) {
        throw std::runtime_error("output buffer full");
      }
    }
    // A report server answers this with its status report, which may then
    // rename the exchanges: only an answer asked for here is taken.
    if (socketPort_ && S.find("GIVESTATUS") != std::string_view::npos)
      flags_.ServerStatusAsked = true;
  });
}

void MainPort::PutChar(char c) {
  if (transport_.IsOpen()) transport_.Put(std::string_view(&c, 1));
}

int MainPort::OutFree() const {
  // 0 on a closed port, so the room checks of the keep-alive ACKs fail there.
  return transport_.IsOpen() ? transport_.OutFree() : 0;
}

bool MainPort::SendBreak(const std::string& Text, bool Echo) {
  // The text goes out after the break; with Echo it is also written to the terminal.
  return AskForBreak({Text, Echo, false});
}

bool MainPort::SendBareBreak() {
  if (state_.Closing) return false;
  if (kind() == PortKind::NoPort) {
    breakRefused_ = "No break sent: there is no main port";
    return false;
  }
  return AskForBreak({"", false, true});
}

bool MainPort::AskForBreak(BreakRequest request) {
  if (state_.Closing) return false;
  // An idle port starts the break at once; otherwise the request queues, up to kBreaksWaitingMax,
  // and a refused one leaves its reason in breakRefused_.
  if (breakStep_ == BreakStep::Idle) {
    StartBreak(request);
    return true;
  }
  // A key pressed while a break goes out is not lost: it waits its turn.
  if (breaksWaiting_.size() >= kBreaksWaitingMax) {
    const std::string what = request.bare ? "a break" : "the break for \"" + request.text + "\"";
    breakRefused_ =
        "Not sent: " + what + "; " + std::to_string(kBreaksWaitingMax) + " breaks wait already";
    state_.errorLog.Note("SendBreak: " + breakRefused_);
    return false;
  }
  breaksWaiting_.push_back(std::move(request));
  return true;
}

void MainPort::StartBreak(const BreakRequest& request) {
  breakText_ = request.text;
  breakEcho_ = request.echo;
  // The state machine starts at Cancelled, the step that turns the break on.
  breakStep_ = BreakStep::Cancelled;
  if (request.bare) {
    BreakDue(0);  // no CAN first: the next poll starts the break
    return;
  }
  Putstring1(std::string(1, kCanChar));
  // After the CAN, 5 ticks (275 ms) pass before the break is set.
  BreakDue(5);
}

void MainPort::BreakDue(int ticks) {
  // A due time on the clock: 5 ticks is now plus 275 ms.
  breakDueMs_ = clock_.TickMs() + ticks * kTickMs;
}

void MainPort::Poll() {
  if (breakStep_ == BreakStep::Idle) return;
  // Closing drops the current break and every queued one.
  if (state_.Closing) {
    breakStep_ = BreakStep::Idle;
    breaksWaiting_.clear();
    return;
  }
  // Between steps nothing runs: each step sets the next due time, and Poll acts only once the
  // clock has passed it.
  if (clock_.TickMs() < breakDueMs_) return;
  Guarded(state_, "SendBreak", [&] {
    // With a CAN: CAN, 275 ms, break on for 275 ms, break off, 550 ms, then the text and the next
    // queued request; a bare break reaches the break-on step on the next poll.
    switch (breakStep_) {
      case BreakStep::Cancelled:
        host_.SetStatusLine(2, "  ... Break ... NVX, talk to me!!");
        if (transport_.IsOpen()) transport_.SetBreak(true);
        breakStep_ = BreakStep::BreakOn;
        BreakDue(5);
        break;
      case BreakStep::BreakOn:
        if (transport_.IsOpen()) transport_.SetBreak(false);
        host_.SetStatusLine(2, "");
        breakStep_ = BreakStep::BreakOff;
        BreakDue(10);
        break;
      case BreakStep::BreakOff:
        breakStep_ = BreakStep::Idle;
        Putstring1(breakText_);
        if (breakEcho_) host_.WriteTerminal(breakText_);
        if (!breaksWaiting_.empty()) {
          const BreakRequest next = std::move(breaksWaiting_.front());
          breaksWaiting_.pop_front();
          // StartBreak moves breakStep_ away from Idle again, so the next request runs through the
          // same steps.
          StartBreak(next);
        }
        break;
      case BreakStep::Idle:
        break;
    }
  });
  // Still mid-break while the last recorded error location names SendBreak: the step failed, so
  // the break is given up and the queue dropped instead of being tried on every poll.
  if (breakStep_ != BreakStep::Idle && state_.ErrorLocation.starts_with("SendBreak")) {
    breakStep_ = BreakStep::Idle;
    if (!breaksWaiting_.empty()) {
      state_.errorLog.Note("SendBreak: " + std::to_string(breaksWaiting_.size()) +
                           " break(s) waiting not sent after a fault");
      breaksWaiting_.clear();
    }
  }
}

void MainPort::PausePort(bool Pause) {
  if (kind() != PortKind::Service || state_.Closing) return;
  const std::string so(1, kSoChar);
  if (!Pause) {
    ps_.ServiceReplyWait = false;
    PutChar(kSoChar);
    PutChar(kEtxChar);
    return;
  }
  ps_.ServiceReplyWait = true;
  PutChar(kSoChar);
  PutChar(kStxChar);
  // The service link answers SO ETX; only the port is read meanwhile.
  const std::int64_t end = clock_.TickMs() + kServicePauseRounds * (kTickMs + 1);
  // Ends when ServiceReplyWait is cleared, the transport closes, the program closes or the time is
  // up; each round waits at most one tick for data and reads whatever came.
  while (ps_.ServiceReplyWait && transport_.IsOpen() && !state_.Closing) {
    const std::int64_t left = end - clock_.TickMs();
    if (left <= 0) break;
    if (transport_.WaitForData(static_cast<int>(std::min<std::int64_t>(left, kTickMs)))) {
      DataAvailable();
    }
  }
}

void MainPort::ComPort1WsConnect() {
  SharedState& st = state_;
  if (st.Closing || !socketPort_) return;
  Guarded(st, "ComPort1WsConnect", [&] {
    ps_.PortConnected = true;
    ps_.SocketOpenFailed = false;
    host_.SetStatusLine(2, " IP Connected " + Peer());
    if (ps_.OutageReported) {
      host_.WriteTerminal("\r\nIP Connected " + Peer() + "\r\n");
      ps_.OutageReported = false;
    }
    host_.SetStatusLine(0, "");
    ps_.ReconnectCountdown = 0;
    ps_.PortDisconnected = false;
    // With NVX reports via IP, an ESC follows after 10 calls of EscAfterConnectTick.
    ps_.EscCountdown = settings_.port.NVXReportsViaIp ? kEscAfterConnectTicks : 0;
  });
}

void MainPort::ComPort1WsDisconnect() {
  SharedState& st = state_;
  if (!st.Closing) {
    Guarded(st, "ComPort1WsDisconnect", [&] {
      ps_.PortConnected = false;
      if (socketPort_) {
        host_.SetStatusLine(2, " IP DisConnect received " + Peer());
        // A count starts only when none is running; a running or pending (kReconnectPending) one
        // is left as it is.
        if (ps_.ReconnectCountdown == 0) ps_.ReconnectCountdown = 1;
        if (ps_.ReconnectAckCountdown == 0) ps_.ReconnectAckCountdown = kReconnectAckSeconds;
      }
    });
    if (ended_) ended_();
  }
  // Set even while closing, outside the guard.
  ps_.PortDisconnected = true;
  flags_.ServerStatusAsked = false;
}

void MainPort::ComPort1WsError(int code, const std::string& text) {
  SharedState& st = state_;
  if (st.Closing || !socketPort_) return;
  Guarded(st, "ComPort1WsError", [&] {
    const std::string C = LongToStrPad(code, 5, true);
    // An error before the connection came up: the opening failed.
    if (!ps_.PortConnected) ps_.SocketOpenFailed = true;
    host_.SetStatusLine(2, " Error " + C + " " + Peer());
    // One line per outage: a peer that stays down would fill the terminal
    // with a line every retry.
    if (!ps_.OutageReported) {
      host_.WriteTerminal("\r\nWinsock Error : (" + C + ") " + text + "\r\n");
      ps_.OutageReported = true;
    }
    if (ps_.ReconnectCountdown == 0) ps_.ReconnectCountdown = 1;
    if (ps_.ReconnectAckCountdown == 0) ps_.ReconnectAckCountdown = kReconnectAckSeconds;
  });
}

void MainPort::ComPort1TriggerLineError() {
  Guarded(state_, "ComPort1TriggerLineError", [&] { transport_.ClearLineError(); });
}

void MainPort::DataAvailable() {
  SharedState& st = state_;
  if (st.Closing || !transport_.IsOpen()) return;
  // While the feed is behind, or the reception holds a report the store
  // could not take, the characters stay in the port (whose buffer holds the
  // exchange back); the 100-ms tick comes back for them.
  while (transport_.InCount() > 0 && (!held_ || !held_()) &&
         (!backlog_ || backlog_() < kComListHighWater)) {
    const std::string chars = transport_.Read(kReadChunk);
    if (chars.empty()) break;
    // The reception has the characters before the terminal shows them.
    if (receiver_) receiver_(chars);
    host_.ShowReceived(chars);
  }
}

void MainPort::NoteProtocolFault(const std::string& text) {
  state_.errorLog.Note(text);
}

void MainPort::EscAfterConnectTick() {
  if (state_.Closing || !settings_.port.NVXReportsViaIp || ps_.EscCountdown <= 0) return;
  // Counts down only from the value ComPort1WsConnect set; the ESC goes out on the call that
  // reaches zero.
  if (--ps_.EscCountdown == 0) {
    Putstring1(std::string(1, kEscChar));
    ps_.EscSent = true;
  }
}

void MainPort::InputBufferTick() {
  // Not used in multi-port mode. InBufferFullTicks counts the ticks in a row on which the port
  // still held unread characters, and is reset on the first tick with none.
  if (state_.Closing || settings_.preferences.UseMulti) return;
  if (transport_.IsOpen() && transport_.InCount() > 0) {
    ++ps_.InBufferFullTicks;
    DataAvailable();
  } else {
    ps_.InBufferFullTicks = 0;
  }
}

void MainPort::AckKeepAliveSecond() {
  SharedState& st = state_;
  if (st.Closing) return;
  // Counting from 0, the 60th call passes 59: the counter goes back to 0 and an ACK may go out.
  if (++ps_.RxSilenceSeconds <= kAckSilenceSeconds) return;
  ps_.RxSilenceSeconds = 0;
  // Only with more than 5 bytes free in the output buffer, so the keep-alive does not fill it.
  if (!ps_.PortDisconnected && kind() != PortKind::NoPort && OutFree() > 5) PutChar(kAckChar);
}

void MainPort::EscKeepAliveMinute() {
  if (state_.Closing || ps_.EscMinutes >= kEscKeepAliveMinutes) return;
  // Every 25th call sends an ESC and starts the count again.
  if (++ps_.EscMinutes == kEscKeepAliveMinutes) {
    Putstring1(std::string(1, kEscChar));
    ps_.EscSent = true;
    ps_.EscMinutes = 0;
  }
}

void MainPort::SendModemGreeting() {
  const std::string& port = settings_.port.ComPort1;
  // Only COM1 to COM4 get the AT CR greeting; other names, the socket ones included, get nothing.
  if (port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4") {
    PutChar('A');
    PutChar('T');
    PutChar(kCrChar);
  }
}

void MainPort::ReopenAfter(int seconds) {
  ps_.ReopenCountdown = static_cast<std::int16_t>(seconds);
  ShowReopenCountdown();
}

void MainPort::ShowReopenCountdown() {
  const PortSettings& p = settings_.port;
  host_.SetStatusLine(1, " Opening of TCP/IP delayed by " + std::to_string(ps_.ReopenCountdown) +
                             " Seconds" + "->(" + p.IPAddress + ":" + p.IpPort + ")");
}

void MainPort::ReopenSecond() {
  // -1 means no reopen is pending; above zero counts down and shows the seconds left, and 0 opens.
  // ReopenAfter(2) shows 2, then 1, then 0, and the third call opens.
  if (ps_.ReopenCountdown < 0) return;
  if (ps_.ReopenCountdown > 0) {
    --ps_.ReopenCountdown;
    ShowReopenCountdown();
    return;
  }
  // Set to -1 before opening, so a reopen that fails does not repeat itself here.
  ps_.ReopenCountdown = -1;
  OpenComPort();
  SendModemGreeting();
}

void MainPort::ReconnectSteps() {
  if (state_.Closing) return;
  ReconnectAndAck();
  // The reopening's countdown comes after this second's reconnect steps.
  ReopenSecond();
}

void MainPort::ReconnectAndAck() {
  PortSettings& p = settings_.port;

  // No count during an open delay. A count of 1 closes the socket on the next second and sets a
  // 6-second delay.
  if (ps_.ReconnectCountdown > 0 && ps_.OpenPortDelay == 0) {
    // Only a socket is closed and reopened; on a serial port the count just stops at 0.
    if (--ps_.ReconnectCountdown == 0 && socketPort_) {
      ps_.ReconnectCountdown = kReconnectPending;
      CloseComPort();
      ps_.OpenPortDelay = kReopenDelaySeconds;
    }
  }

  // The second that closes the socket sets 6 and takes it to 5 at once; the reopen comes when it
  // reaches 0, five seconds later.
  if (ps_.OpenPortDelay > 0) {
    --ps_.OpenPortDelay;
    // In multi-port mode or with no port the delay still runs down, but nothing is reopened here.
    if (!settings_.preferences.UseMulti && kind() != PortKind::NoPort) {
      // The countdown goes into the port's own panel: on the message line
      // it overwrote, every second, whatever the user was to read there.
      host_.SetStatusLine(1, " Opening of TCP/IP delayed by " + std::to_string(ps_.OpenPortDelay) +
                                 " Seconds" + "->(" + ps_.PortAddress + ":" + ps_.PortService +
                                 ")");
      if (socketPort_ && ps_.OpenPortDelay == 0) {
        host_.Status();
        host_.SetStatusLine(1, KindPanelText());
        transport_.Close();
        std::string address = ps_.PortAddress;
        std::string service = ps_.PortService;
        if (EntryCount(p.IPAddress) > 1 || EntryCount(p.IpPort) > 1) {
          // Next entry, wrapping: with "a|b" the reopens go b, a, b, and so on. The count of
          // addresses decides the wrap, so services past the last address are never used.
          if (++ps_.AddressIndex > EntryCount(p.IPAddress)) ps_.AddressIndex = 1;
          address = Entry(p.IPAddress, ps_.AddressIndex);
          service = Entry(p.IpPort, ps_.AddressIndex);
          // A list of addresses with fewer services uses the default service.
          if (service.empty()) service = "telnet";
        }
        // These only fill empty settings for later opens; the address used here was chosen above.
        if (p.IPAddress.empty()) p.IPAddress = "127.0.0.1";
        if (p.IpPort.empty()) p.IpPort = "Telnet";
        // Cleared before the open, so the ComPort1WsError of a failed open starts a new count of 1
        // and the next address follows.
        ps_.ReconnectCountdown = 0;
        std::string error;
        if (OpenSocket(address, service, error)) {
          host_.SetTerminalActive(true);
        } else {
          // The next address gets its turn: a reopen that fails at once is a
          // connection error like any other.
          ComPort1WsError(kErrorHostNotFound, error);
        }
      }
    }
  }

  // After an error or disconnect, one ACK goes out 30 seconds later, counted only while the
  // transport is open, if the port has not reported a disconnect and has room.
  if (transport_.IsOpen() && ps_.ReconnectAckCountdown > 0) {
    if (--ps_.ReconnectAckCountdown == 0 && socketPort_ && !ps_.PortDisconnected &&
        kind() != PortKind::NoPort && OutFree() > 1) {
      PutChar(kAckChar);
    }
  }
}

}  // namespace quorlen
