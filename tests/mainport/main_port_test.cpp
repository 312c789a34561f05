/*
 * Tests the main port against a fake transport and a fake host that record everything done to
 * them, with a fake clock that the tests advance by hand. The fixture builds a MainPort from the
 * program context, and the fake transport keeps a pointer back to it, so closing a connected
 * socket raises the disconnect event the way a live socket would. Seconds() stands for the
 * one-second reconnect timer, and Poll() after a clock advance drives break timing in 55 ms ticks.
 * The first two tests check the free helpers: list entries, port kinds, service numbers and
 * parity.
 */
#include "mainport/main_port.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Hex;

// A port that records what is done to it; events are raised by the test.
struct FakeTransport : PortTransport {
  // Every open request, failed ones included, so tests can count attempts and inspect the address,
  // port and serial device asked for.
  std::vector<PortOpenRequest> opens;
  int closes = 0;
  bool open = false;
  bool failOpen = false;
  std::string out;
  std::string in;
  // Output buffer capacity: OutFree is room minus the bytes already put, and Put refuses a write
  // larger than that as a whole rather than sending part of it.
  int room = 8192;
  std::vector<bool> breaks;
  int lineErrorsCleared = 0;
  // Set by the fixture once the port exists; without it Close could not raise the disconnect
  // event.
  MainPort* port = nullptr;
  // Set by Connect(); Close raises a disconnect only while this is true.
  bool connectedSocket = false;

  bool Open(const PortOpenRequest& r, std::string& error) override {
    opens.push_back(r);
    if (failOpen) {
      error = "cannot open";
      return false;
    }
    open = true;
    return true;
  }
  void Close() override {
    ++closes;
    open = false;
    // The flag is cleared before the event is raised, so a Close reached again from inside
    // ComPort1WsDisconnect does not raise a second disconnect.
    if (connectedSocket && port) {
      connectedSocket = false;
      port->ComPort1WsDisconnect();
    }
  }
  bool IsOpen() const override { return open; }
  std::size_t InCount() const override { return in.size(); }
  // substr clamps at the end, so an empty buffer gives an empty string and a short one gives all
  // it holds.
  std::string Read(std::size_t max) override {
    std::string r = in.substr(0, max);
    in.erase(0, r.size());
    return r;
  }
  int OutFree() const override { return room - static_cast<int>(out.size()); }
  bool Put(std::string_view bytes) override {
    if (static_cast<int>(bytes.size()) > OutFree()) return false;
    out += bytes;
    return true;
  }
  void SetBreak(bool on) override { breaks.push_back(on); }
  void ClearLineError() override { ++lineErrorsCleared; }
  std::string OwnAddress() const override { return "192.168.1.5"; }
  // Only reports whether bytes are already queued; it never blocks, whatever the timeout.
  bool WaitForData(int) override { return !in.empty(); }
};

struct FakePortHost : MainPortHost {
  std::string line[3];
  std::string terminal;
  std::string shown;
  bool terminalActive = false;
  int statusRefreshes = 0;
  std::vector<std::vector<std::string>> choices;
  std::deque<std::string> answers;  // port names chosen, "" cancels
  int portSectionWrites = 0;

  void SetStatusLine(int n, const std::string& text) override { line[n] = text; }
  void Status() override { ++statusRefreshes; }
  void ShowReceived(std::string_view bytes) override { shown += bytes; }
  void WriteTerminal(std::string_view text) override { terminal += text; }
  void SetTerminalActive(bool on) override { terminalActive = on; }
  // Each offered list is kept, so the number of times the choice was offered can be counted;
  // answers run out into nullopt.
  std::optional<std::string> ChoosePort(const std::vector<std::string>& ports) override {
    choices.push_back(ports);
    if (answers.empty()) return std::nullopt;
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
  void WritePortSettings() override { ++portSectionWrites; }
  void UpdateTerminal() override {}
};

class MainPortTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so ctx, ps, transport and host all exist before port
  // takes references to them.
  MainPortTest()
      : ctx(clock), port(ctx.clock, ctx.state, ctx.settings, ctx.mainPort, ps, transport, host) {
    // Done after construction because port is declared after transport.
    transport.port = &port;
    ctx.state.WorkDir = dir.path();
    // The three callbacks collect received bytes, report the reception backlog (read by the
    // input-flow test) and count connection ends.
    port.SetReceiver([this](std::string_view b) { received += b; }, [this] { return backlog; },
                     [this] { ++connectionsEnded; });
  }
  PortSettings& settings() { return ctx.settings.port; }
  // The telnet port opened, to the address and IP port given (the
  // settings' own where none is given).
  void OpenTelnet(std::optional<std::string> address = {}, std::optional<std::string> ipPort = {}) {
    // COMA is the telnet kind, as the KindOf test shows.
    settings().ComPort1 = "COMA";
    if (address) settings().IPAddress = *address;
    if (ipPort) settings().IpPort = *ipPort;
    port.OpenComPort();
  }
  void Connect() {
    transport.connectedSocket = true;
    port.ComPort1WsConnect();
  }
  // The break begins at this poll and holds the line for five ticks of
  // 55 ms, the message line saying so meanwhile.
  void ExpectTheBreakHeldFiveTicks() {
    // At 5 × 55 = 275 ms the line is released on the next poll, and the message line is cleared
    // with it.
    port.Poll();
    EXPECT_EQ(host.line[2], "  ... Break ... NVX, talk to me!!");
    EXPECT_EQ(transport.breaks, std::vector<bool>{true});
    clock.AdvanceMs(5 * 55);
    port.Poll();
    EXPECT_EQ(transport.breaks, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.line[2], "");
  }
  void Seconds(int n) {
    // Each ReconnectSteps call stands for one second of the reconnect timer.
    for (int i = 0; i < n; ++i) port.ReconnectSteps();
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  MainPortState ps;
  FakeTransport transport;
  FakePortHost host;
  MainPort port;
  std::string received;
  std::size_t backlog = 0;  // lines waiting for the reception's feed
  int connectionsEnded = 0;
};

TEST(PortHelpers, EntriesKindsAndServices) {
  // An empty list still counts as one empty entry; Entry is 1-based and gives "" for an index past
  // the end or for an empty field.
  EXPECT_EQ(EntryCount(""), 1);
  EXPECT_EQ(EntryCount("a|b"), 2);
  EXPECT_EQ(Entry("a|b", 2), "b");
  EXPECT_EQ(Entry("a|b", 3), "");
  EXPECT_EQ(Entry("|b", 1), "");
  EXPECT_EQ(KindOf("COMA"), PortKind::Telnet);
  EXPECT_EQ(KindOf("COMB"), PortKind::NoPort);
  EXPECT_EQ(KindOf("COMC"), PortKind::Service);
  EXPECT_EQ(KindOf("COM12"), PortKind::Serial);
  // A number is taken as it is and a known service name is looked up; an unknown name or a value
  // above 65535 gives 0.
  EXPECT_EQ(ServicePortNumber("2323"), 2323);
  EXPECT_EQ(ServicePortNumber("Telnet"), 23);
  EXPECT_EQ(ServicePortNumber("no-such-service"), 0);
  EXPECT_EQ(ServicePortNumber("70000"), 0);
}

TEST(PortHelpers, EvenParityOnSevenBits) {
  // 0x41 already has an even number of bits and stays; 0x43 has three, so the top bit is set,
  // giving 0xC3 = 195.
  EXPECT_EQ(static_cast<unsigned char>(EvenParity('A')), 65);   // two bits set
  EXPECT_EQ(static_cast<unsigned char>(EvenParity('C')), 195);  // three bits set
  EXPECT_EQ(static_cast<unsigned char>(EvenParity('\x1B')), 0x1B);
  // Bytes from 128 up: the low seven bits with their parity, not a wrap.
  EXPECT_EQ(static_cast<unsigned char>(EvenParity('\xE7')), 0xE7);  // 'c' cedilla: five bits
  // 0xE9 keeps its low seven bits 0x69, which have four bits set, so the top bit ends up clear.
  EXPECT_EQ(static_cast<unsigned char>(EvenParity('\xE9')), 0x69);  // 'e' acute: four bits
  EXPECT_EQ(static_cast<unsigned char>(EvenParity('\xC3')), 0xC3);
}

TEST_F(MainPortTest, SevenBitTelnetPortSendsWithEvenParity) {
  // Seven data bits on a socket port make the port add the parity bit itself: 'A' stays 41 and 'C'
  // becomes C3.
  settings().DataBits1 = 7;
  OpenTelnet();
  port.Putstring1("AC");
  EXPECT_EQ(Hex(transport.out), "41 C3");
}

TEST_F(MainPortTest, NoPortKindSendsNothing) {
  settings().ComPort1 = "COMB";
  port.OpenComPort();
  EXPECT_TRUE(transport.opens.empty());
  port.Putstring1("ABC");
  EXPECT_EQ(transport.out, "");
  EXPECT_EQ(host.line[1], "No Port");
  EXPECT_TRUE(ctx.state.ErrorLocation.empty());
}

TEST_F(MainPortTest, EmptyAddressConnectsToThisPcOnTheTelnetService) {
  // An empty address and port fall back to the loopback address and the Telnet service, port 23,
  // and the service name is written back to the settings.
  OpenTelnet("", "");
  ASSERT_EQ(transport.opens.size(), 1u);
  EXPECT_TRUE(transport.opens[0].socket);
  EXPECT_TRUE(transport.opens[0].telnet);
  EXPECT_EQ(transport.opens[0].address, "127.0.0.1");
  EXPECT_EQ(transport.opens[0].port, 23);
  EXPECT_EQ(settings().IpPort, "Telnet");
  EXPECT_EQ(host.line[1], "TCP/IP");
}

TEST_F(MainPortTest, ServiceLinkIsPlainTcpToThisPc) {
  settings().ComPort1 = "COMC";
  settings().IPAddress = "10.1.1.1";
  port.OpenComPort();
  ASSERT_EQ(transport.opens.size(), 1u);
  EXPECT_FALSE(transport.opens[0].telnet);
  EXPECT_EQ(transport.opens[0].address, "127.0.0.1");
  // The service link always goes to loopback on 5757, ignoring the configured address.
  EXPECT_EQ(transport.opens[0].port, 5757);
  EXPECT_EQ(host.line[1], "Service");
}

TEST_F(MainPortTest, ReconnectionRotatesTheAddresses) {
  OpenTelnet("10.0.0.1|10.0.0.2", "23|2323");
  Connect();
  EXPECT_EQ(host.line[2], " IP Connected (Own IP=192.168.1.5)->(10.0.0.1:23)");

  std::vector<std::string> targets;
  std::string previous = "10.0.0.1:23";
  for (int round = 0; round < 2; ++round) {
    // Cleared first so the Close done during reconnection does not raise a second disconnect.
    transport.connectedSocket = false;
    port.ComPort1WsDisconnect();
    EXPECT_EQ(host.line[2].substr(0, 25), " IP DisConnect received (");
    Seconds(1);  // the broken connection is closed
    EXPECT_FALSE(transport.open);
    // Six seconds make up one cycle: the first closes the port, four more count down, and the
    // sixth reopens on the next pair.
    Seconds(4);
    // The countdown is the port panel's, and the message line keeps what it said.
    EXPECT_EQ(host.line[1], " Opening of TCP/IP delayed by 1 Seconds->(" + previous + ")");
    EXPECT_EQ(host.line[2].substr(0, 25), " IP DisConnect received (");
    Seconds(1);  // the next address
    EXPECT_EQ(host.line[1], "TCP/IP");
    ASSERT_TRUE(transport.open);
    const PortOpenRequest& r = transport.opens.back();
    targets.push_back(r.address + ":" + std::to_string(r.port));
    previous = targets.back();
    Connect();
    EXPECT_EQ(ps.ReconnectCountdown, 0);
  }
  // The rotation runs through the list and wraps back to the first pair.
  EXPECT_EQ(targets, (std::vector<std::string>{"10.0.0.2:2323", "10.0.0.1:23"}));
}

TEST_F(MainPortTest, AckThirtySecondsAfterTheBreakAsksTheExchangeToResume) {
  OpenTelnet("10.0.0.1");
  Connect();
  transport.connectedSocket = false;
  port.ComPort1WsDisconnect();
  // out is cleared after the reconnect, so only the keep-alive is seen: nothing for 28 more
  // seconds, then ACK (0x06) on the 29th.
  Seconds(6);  // closed, then reopened: the count runs while the port is open
  Connect();
  transport.out.clear();
  Seconds(28);
  EXPECT_EQ(transport.out, "");
  Seconds(1);
  EXPECT_EQ(transport.out, "\x06");
}

TEST_F(MainPortTest, ErrorShowsTheCodeOnTheStatusLineAndTheTerminalAndStartsTheCycle) {
  OpenTelnet("10.0.0.9", "23");
  // An error starts the same cycle as a disconnect, with a one-second reconnect count and a
  // 30-second ACK count.
  port.ComPort1WsError(10061, "Connection refused");
  EXPECT_EQ(host.line[2], " Error 10061 (Own IP=192.168.1.5)->(10.0.0.9:23)");
  EXPECT_EQ(host.terminal, "\r\nWinsock Error : (10061) Connection refused\r\n");
  EXPECT_EQ(ps.ReconnectCountdown, 1);
  EXPECT_EQ(ps.ReconnectAckCountdown, 30);
}

// A peer that stays down: every retry fails, but the terminal says so once,
// and once more when the line is back; the next outage is said again.
TEST_F(MainPortTest, AnOutageIsOneLineOnTheTerminalAndItsEndAnother) {
  OpenTelnet("10.0.0.9", "23");
  // Five failed retries, seven seconds apart, put only one terminal line between them, while the
  // status line repeats the error each time.
  for (int retry = 0; retry < 5; ++retry) {
    port.ComPort1WsError(10061, "Connection refused");
    EXPECT_EQ(host.line[2], " Error 10061 (Own IP=192.168.1.5)->(10.0.0.9:23)");
    Seconds(7);
  }
  EXPECT_EQ(host.terminal, "\r\nWinsock Error : (10061) Connection refused\r\n");
  Connect();
  EXPECT_EQ(host.terminal,
            "\r\nWinsock Error : (10061) Connection refused\r\n"
            "\r\nIP Connected (Own IP=192.168.1.5)->(10.0.0.9:23)\r\n");
  host.terminal.clear();
  // A connect with no outage before it writes nothing to the terminal.
  Connect();  // no outage before: nothing to say
  EXPECT_EQ(host.terminal, "");
  // A new outage reports only its first error; the following refused error adds nothing.
  port.ComPort1WsError(10060, "Connection timed out");
  port.ComPort1WsError(10061, "Connection refused");
  EXPECT_EQ(host.terminal, "\r\nWinsock Error : (10060) Connection timed out\r\n");
}

TEST_F(MainPortTest, ReopenThatFailsAtOnceMovesOnToTheNextAddress) {
  // The second pair's port name does not resolve, so reopening on it fails at once.
  OpenTelnet("10.0.0.1|10.0.0.2", "23|no-such-service");
  port.ComPort1WsError(10061, "Connection refused");
  Seconds(6);  // the second entry cannot be opened
  // The failed reopen restarts the one-second count with the port still closed; the next cycle
  // returns to the first address.
  EXPECT_EQ(ps.ReconnectCountdown, 1);
  EXPECT_FALSE(transport.open);
  Seconds(6);
  EXPECT_TRUE(transport.open);
  EXPECT_EQ(transport.opens.back().address, "10.0.0.1");
}

TEST_F(MainPortTest, DisconnectWhileClosingOnlyMarksThePortDisconnected) {
  OpenTelnet();
  Connect();
  // While the program is closing, a disconnect only sets PortDisconnected: PortConnected, the
  // message line and the reconnect count are left alone.
  ctx.state.Closing = true;
  host.line[2] = "before";
  port.ComPort1WsDisconnect();
  EXPECT_TRUE(ps.PortDisconnected);
  EXPECT_TRUE(ps.PortConnected);
  EXPECT_EQ(host.line[2], "before");
  EXPECT_EQ(ps.ReconnectCountdown, 0);
}

TEST_F(MainPortTest, KeepAlives) {
  settings().NVXReportsViaIp = true;
  OpenTelnet();
  Connect();
  // With reports via IP, ESC goes out on the tenth tick after connecting, ACK every 60 seconds and
  // ESC again every 25 minutes, the last also resetting EscMinutes.
  for (int i = 0; i < 9; ++i) port.EscAfterConnectTick();
  EXPECT_EQ(transport.out, "");
  port.EscAfterConnectTick();
  EXPECT_EQ(transport.out, "\x1B");
  EXPECT_TRUE(ps.EscSent);

  transport.out.clear();
  for (int i = 0; i < 59; ++i) port.AckKeepAliveSecond();
  EXPECT_EQ(transport.out, "");
  port.AckKeepAliveSecond();
  EXPECT_EQ(transport.out, "\x06");

  transport.out.clear();
  ps.EscSent = false;
  for (int i = 0; i < 24; ++i) port.EscKeepAliveMinute();
  EXPECT_EQ(transport.out, "");
  port.EscKeepAliveMinute();
  EXPECT_EQ(transport.out, "\x1B");
  EXPECT_TRUE(ps.EscSent);
  EXPECT_EQ(ps.EscMinutes, 0);
}

TEST_F(MainPortTest, SerialPortOpensWithTheLineSettingsAndShowsThem) {
  settings().ComPort1 = "COM3";
  settings().BaudRate1 = 9600;
  // Parity setting 2 is shown as E in "7E1".
  settings().Parity1 = 2;
  settings().DataBits1 = 7;
  // The mapping file in the work folder ties the port name to the device that is opened.
  dir.WriteFile("SerialPorts.txt", "COM3=/dev/pts/99\r\n");
  port.OpenComPort();
  ASSERT_EQ(transport.opens.size(), 1u);
  EXPECT_FALSE(transport.opens[0].socket);
  EXPECT_EQ(transport.opens[0].serial.device, "/dev/pts/99");
  EXPECT_EQ(transport.opens[0].serial.baud, 9600);
  EXPECT_EQ(host.line[1], "COM3 9600 7E1");
  EXPECT_EQ(host.line[2], " F8:Activate Viewer");
  port.Putstring1("C");
  // On a serial line the byte goes out unchanged, with no software parity added.
  EXPECT_EQ(Hex(transport.out), "43") << "no software parity on a serial line";
  port.SendModemGreeting();
  EXPECT_EQ(transport.out, "CAT\r");
}

TEST_F(MainPortTest, PortThatCannotOpenOffersTheChoiceUntilOneOpensOrCancel) {
  settings().ComPort1 = "COM7";
  transport.failOpen = true;
  // COM2 fails too, so the choice is offered again and "" cancels; the last name chosen is still
  // saved, once.
  host.answers = {"COM2", ""};
  port.OpenComPort();
  EXPECT_EQ(host.choices.size(), 2u);
  EXPECT_EQ(settings().ComPort1, "COM2");
  EXPECT_EQ(host.portSectionWrites, 1);
  EXPECT_FALSE(transport.open);

  transport.failOpen = false;
  settings().ComPort1 = "COMA";
  settings().IPAddress = "";
  // The telnet entry fails because its service name does not resolve, and the choice then offers
  // serial ports, including COM5 from the mapping file.
  settings().IpPort = "no-such-service";
  host.answers = {"COM5"};
  dir.WriteFile("SerialPorts.txt", "COM5=/dev/null\r\n");
  port.OpenComPort();
  EXPECT_TRUE(transport.open);
  EXPECT_FALSE(transport.opens.back().socket);
  EXPECT_EQ(transport.opens.back().serial.device, "/dev/null");
  EXPECT_EQ(host.line[1].substr(0, 5), "COM5 ");
  EXPECT_NE(std::find(host.choices.back().begin(), host.choices.back().end(), "COM5"),
            host.choices.back().end());
}

// A break asked for while one goes out waits for it and follows it whole.
TEST_F(MainPortTest, BreakSequence) {
  settings().ComPort1 = "COM1";
  port.OpenComPort();
  // The first break starts at once and sends CAN (0x18); the second only waits.
  ASSERT_TRUE(port.SendBreak("HELLO;", true));
  EXPECT_TRUE(port.SendBreak("again;", false));
  EXPECT_EQ(port.BreaksWaiting(), 1u);
  EXPECT_EQ(transport.out, "\x18");
  // The first poll comes after 275 ms; then, nine ticks after the line is released, the text has
  // still not gone out, and on the tenth it does.
  clock.AdvanceMs(5 * 55);
  ExpectTheBreakHeldFiveTicks();
  clock.AdvanceMs(9 * 55);
  port.Poll();
  EXPECT_EQ(transport.out, "\x18");
  clock.AdvanceMs(55);
  port.Poll();
  // The first ends; the second begins at once with its CAN.
  EXPECT_EQ(transport.out, "\x18HELLO;\x18");
  EXPECT_EQ(host.terminal, "HELLO;");
  EXPECT_TRUE(port.BreakRunning());
  EXPECT_EQ(port.BreaksWaiting(), 0u);
  // Bounded at 25 ticks so a break that never ends cannot hang the test.
  for (int tick = 0; tick < 25 && port.BreakRunning(); ++tick) {
    clock.AdvanceMs(55);
    port.Poll();
  }
  EXPECT_FALSE(port.BreakRunning());
  EXPECT_EQ(transport.out,
            "\x18HELLO;\x18"
            "again;");
  // Only the first break echoed its text to the terminal, matching the true and false passed to
  // SendBreak.
  EXPECT_EQ(host.terminal, "HELLO;");
  // Each break asserts the line and then releases it, once per break.
  EXPECT_EQ(transport.breaks, (std::vector<bool>{true, false, true, false}));
}

TEST_F(MainPortTest, BareBreakHoldsTheLineFiveTicksAndSendsNothing) {
  settings().ComPort1 = "COMB";
  // With no port the break is refused, and BreakRefused gives the reason.
  EXPECT_FALSE(port.SendBareBreak());  // no port
  EXPECT_EQ(port.BreakRefused(), "No break sent: there is no main port");
  settings().ComPort1 = "COM1";
  port.OpenComPort();
  ASSERT_TRUE(port.SendBareBreak());
  ExpectTheBreakHeldFiveTicks();
  // The bare break ends ten ticks after the line is released, sending neither CAN nor text.
  clock.AdvanceMs(10 * 55);
  port.Poll();
  EXPECT_FALSE(port.BreakRunning());
  EXPECT_EQ(transport.out, "");
}

// Breaks wait up to a bound; one more is refused, logged and said.
TEST_F(MainPortTest, BreaksWaitUpToABound) {
  settings().ComPort1 = "COM1";
  port.OpenComPort();
  ASSERT_TRUE(port.SendBreak("A;", false));
  // The cap counts waiting breaks, not the running one; bare and texted breaks alternate.
  for (std::size_t n = 0; n < MainPort::kBreaksWaitingMax; ++n) {
    ASSERT_TRUE(n % 2 == 0 ? port.SendBareBreak() : port.SendBreak("B;", false));
  }
  EXPECT_FALSE(port.SendBreak("C;", false));
  EXPECT_EQ(port.BreakRefused(), "Not sent: the break for \"C;\"; 8 breaks wait already");
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("C;"), std::string::npos);
  for (int tick = 0; tick < 400 && port.BreakRunning(); ++tick) {
    clock.AdvanceMs(55);
    port.Poll();
  }
  // Bare breaks add no bytes, so only the running break and the texted ones appear, each as CAN
  // followed by its text.
  EXPECT_EQ(transport.out,
            "\x18"
            "A;\x18"
            "B;\x18"
            "B;\x18"
            "B;\x18"
            "B;");
  // Every accepted break, the running one included, asserts and then releases the line.
  EXPECT_EQ(transport.breaks.size(), 2 * (MainPort::kBreaksWaitingMax + 1));
}

TEST_F(MainPortTest, PauseWaitsForTheServiceLinksReplyOnlyOnTheServiceLink) {
  settings().ComPort1 = "COM1";
  port.OpenComPort();
  // On a serial port a pause sends nothing.
  port.PausePort(true);
  EXPECT_EQ(transport.out, "");

  settings().ComPort1 = "COMC";
  port.OpenComPort();
  Connect();
  // A receiver that clears ServiceReplyWait on ETX stands in for the reception, which is not part
  // of this fixture.
  port.SetReceiver([this](std::string_view b) {
    if (b.find('\x03') != std::string_view::npos) ps.ServiceReplyWait = false;
  });
  // Queued ahead so the reply is there when the pause waits for it.
  transport.in = "\x0E\x03";
  port.PausePort(true);
  // The pause sends SO STX and returns only once the reply has cleared the wait; resuming sends SO
  // ETX.
  EXPECT_EQ(transport.out, "\x0E\x02");
  EXPECT_FALSE(ps.ServiceReplyWait);
  port.PausePort(false);
  EXPECT_EQ(transport.out, "\x0E\x02\x0E\x03");
}

TEST_F(MainPortTest, ReadingStopsWhileTheFeedIsBehind) {
  CreateStartupLists(ctx);
  OpenTelnet();
  // At the high-water mark DataAvailable leaves the bytes unread; one below, InputBufferTick reads
  // them and passes them to both the receiver and the host.
  backlog = kComListHighWater;
  transport.in = "waiting";
  port.DataAvailable();
  EXPECT_EQ(received, "");
  backlog = kComListHighWater - 1;
  port.InputBufferTick();
  EXPECT_EQ(received, "waiting");
  EXPECT_EQ(host.shown, "waiting");
}

TEST_F(MainPortTest, TheReceptionHearsWhenTheConnectionEnds) {
  OpenTelnet();
  Connect();
  // The connected socket's disconnect tells the reception the connection ended.
  port.ComPort1WsDisconnect();  // the exchange hung up
  EXPECT_EQ(connectionsEnded, 1);
  Seconds(6);
  Connect();
  port.CloseComPort();
  // Closing a connected port goes through the fake's Close, which raises a disconnect, so at least
  // one more end is counted.
  EXPECT_GE(connectionsEnded, 2);
  const int before = connectionsEnded;
  ctx.state.Closing = true;  // the end of the program: reception has stopped
  port.ComPort1WsDisconnect();
  // While the program is closing, a disconnect no longer notifies the reception.
  EXPECT_EQ(connectionsEnded, before);
}

}  // namespace
}  // namespace quorlen
