/*
 * Tests the port options dialog model and the Parameters command that opens it. PortOptionsModel
 * is built from PortSettings and the list of port entries. It then maps the stored port to a
 * selected entry, sets which boxes are visible, and writes back through Store, Set7E1/Set8N1 and
 * Check. PortCommand runs on a MainPort whose transport and host are recorders. Start guards the
 * dialog, and Cancel or Ok then either restores the counters or reopens the port and writes the
 * settings that changed.
 */
#include "mainwindow/port_options_model.h"

#include <gtest/gtest.h>

#include "core/program_context.h"
#include "mainport/main_port.h"
#include "program/main_state.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// Index order matters: serial ports 0 and 1, then the pseudo entries TCP/IP at 2, Service at 3 and
// None at 4. The expected selections below are indexes into this list.
const std::vector<std::string> kEntries = {"COM1", "COM2", "TCP/IP", "Service", "None"};

PortSettings Port(const char* comPort) {
  PortSettings p;
  p.ComPort1 = comPort;
  return p;
}

TEST(PortOptionsModel, ListsExistingSerialDevicesThenThePseudoPorts) {
  testing::TempDir dir;
  // Only tty3 exists, so COM3 maps to a real file and COM5 to a missing one.
  dir.WriteFile("tty3", "");
  dir.WriteFile("SerialPorts.txt",
                "COM3=" + (dir / "tty3") + "\r\nCOM5=" + (dir / "none") + "\r\n");
  const std::vector<std::string> entries = PortListEntries(dir.path());
  ASSERT_GE(entries.size(), 4U);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "COM3"), entries.end());
  // A serial port whose mapped path does not exist is left out of the list, while the three pseudo
  // ports are always appended last.
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "COM5"), entries.end());
  EXPECT_EQ(std::vector<std::string>(entries.end() - 3, entries.end()),
            (std::vector<std::string>{"TCP/IP", "Service", "None"}));
}

TEST(PortOptionsModel, SpeedOutsideTheListOpensAt9600) {
  // Item 3 is 9600, so a speed missing from the list (14400, or 0) opens on item 3. 19200 and
  // 115200 land on their own items, 4 and 7.
  const std::pair<std::int32_t, int> cases[] = {{19200, 4}, {14400, 3}, {115200, 7}, {0, 3}};
  for (auto [baud, item] : cases) {
    PortSettings p = Port("COM1");
    p.BaudRate1 = baud;
    EXPECT_EQ(PortOptionsModel(p, kEntries).baudItem, item) << baud;
  }
  PortSettings p = Port("COM1");
  PortOptionsModel m(p, kEntries);
  // Store maps the item index back to a speed: item 5 gives 38400.
  m.baudItem = 5;
  m.Store(p);
  EXPECT_EQ(p.BaudRate1, 38400);
}

TEST(PortOptionsModel, SelectionAndVisibility) {
  using V = PortBoxesVisible;
  // Six flags, one per box group, compared as a whole struct. They are distinct for serial,
  // network and pseudo ports.
  const V serial{true, true, true, false, false, true};
  const V network{false, false, true, true, true, false};
  // Opened with a pseudo port, the speed, parity and data bits hide.
  const V pseudoShown{false, false, false, false, false, true};
  struct Case {
    const char* port;
    int selected;
    V shown;
  };
  const Case opened[] = {{"COM2", 1, serial},
                         {"COMA", 2, network},
                         {"COMC", 3, pseudoShown},
                         {"COMB", 4, pseudoShown},
                         {"COM77", -1, serial}};  // unknown: nothing selected
  for (const Case& c : opened) {
    const PortOptionsModel m(Port(c.port), kEntries);
    EXPECT_EQ(m.selected(), c.selected) << c.port;
    EXPECT_EQ(m.visible(), c.shown) << c.port;
  }
  // The program shows another port first: the boxes and OK follow it.
  {
    PortSettings p = Port("COMB");
    // The third argument overrides the stored port for selection, visibility and what Store
    // writes. Here the stored COMB is replaced by COMA.
    PortOptionsModel m(p, kEntries, "COMA");
    EXPECT_EQ(m.selected(), 2);
    EXPECT_EQ(m.visible(), network);
    m.Store(p);
    EXPECT_EQ(p.ComPort1, "COMA");
  }
  // Picking an entry applies both rules.
  const std::pair<int, V> picked[] = {{0, serial}, {2, network}, {3, serial}, {4, serial}};
  for (auto [entry, shown] : picked) {
    PortOptionsModel m(Port("COM1"), kEntries);
    m.Select(entry);
    EXPECT_EQ(m.visible(), shown) << entry;
  }
}

TEST(PortOptionsModel, StoreTakesTheBoxes) {
  PortSettings p = Port("COM1");
  p.IpPort = "";
  p.Parity1 = 2;
  p.DataBits1 = 7;
  PortOptionsModel m(p, kEntries);
  // An empty stored service opens as Telnet, and data bits 7 shows as item 1.
  EXPECT_EQ(m.ipPort, "Telnet");
  EXPECT_EQ(m.dataBitsItem, 1);
  // Selecting entry 2 makes Store write the pseudo port COMA.
  m.Select(2);
  m.address = std::string(70, '1');
  m.nvxReportsViaIp = true;
  m.Store(p);
  EXPECT_EQ(p.ComPort1, "COMA");
  // The 70-character address is cut to 60 when stored.
  EXPECT_EQ(p.IPAddress, std::string(60, '1'));
  EXPECT_EQ(p.IpPort, "Telnet");
  EXPECT_EQ(p.DataBits1, 8);  // reports over the LAN always use 8 bits
  EXPECT_EQ(p.Parity1, 2);

  PortSettings unknown = Port("COM77");
  // With nothing selected, Store keeps the unknown port name rather than writing a list entry.
  PortOptionsModel(unknown, kEntries).Store(unknown);
  EXPECT_EQ(unknown.ComPort1, "COM77");
}

// OK leaves DeviceTapi as stored, whatever port the dialog opened with or
// chose: for a pseudo port it only repeats the port, and an OK that changed
// only the log-in must not change it.
TEST(PortOptionsModel, OkKeepsTheStoredDevice) {
  struct Case {
    const char* opened;
    const char* stored;
    int picked;
  } cases[] = {{"COMA", "", 0},        {"COMA", "", -1},       {"COMB", "", 2},
               {"COMC", "Modem X", 4}, {"COM2", "Modem X", 2}, {"COM0", "Modem X", -1}};
  for (const Case& c : cases) {
    PortSettings p = Port(c.opened);
    p.DeviceTapi = c.stored;
    PortOptionsModel m(p, kEntries);
    if (c.picked >= 0) m.Select(c.picked);
    m.password = "new";
    m.passwordEdited = true;
    m.Store(p);
    EXPECT_EQ(p.DeviceTapi, c.stored) << c.opened;
  }
}

TEST(PortOptionsModel, TheStoredPasswordStaysUnlessTheBoxWasEdited) {
  struct Case {
    const char* typed;
    bool edited;
    const char* stored;
  };
  const Case cases[] = {{"********", false, "old"},
                        {"********", true, "********"},
                        {"secret123", true, "secret12"},
                        {"", true, ""}};
  for (const Case& c : cases) {
    PortSettings p = Port("COMA");
    p.IpUsername = "mmc";
    p.IpUserpassword = "old";
    PortOptionsModel m(p, kEntries);
    EXPECT_EQ(m.password, "********");
    m.password = c.typed;
    m.passwordEdited = c.edited;
    m.Store(p);
    EXPECT_EQ(p.IpUserpassword, c.stored) << c.typed;
  }
  // The mask appears only when a user name is stored; here none is, so the box opens empty.
  EXPECT_EQ(PortOptionsModel(Port("COMA"), kEntries).password, "");  // no user, no mask
}

TEST(PortOptionsModel, ButtonsChangeTheSettingsAtOnceAndControlCharactersAreRefused) {
  PortSettings p = Port("COM1");
  PortOptionsModel m(p, kEntries);
  // Set7E1 and Set8N1 write parity and data bits into p straight away, without Store.
  m.Set7E1(p);
  EXPECT_EQ(p.Parity1, 2);
  EXPECT_EQ(p.DataBits1, 7);
  m.Set8N1(p);
  EXPECT_EQ(p.Parity1, 0);
  EXPECT_EQ(p.DataBits1, 8);
  // Check returns no value when every box is acceptable, otherwise the text of the first problem
  // found.
  EXPECT_FALSE(m.Check());
  // A CR or LF in the user name is refused, and the message names that box.
  m.user = "a\r\nb";
  ASSERT_TRUE(m.Check());
  EXPECT_NE(m.Check()->find("MMC User Name"), std::string::npos);
}

// Each alternate port must be one the network can be asked for.
TEST(PortOptionsModel, APortOutsideTheNetworksRangeIsRefused) {
  const std::pair<const char*, bool> cases[] = {
      {"Telnet", true},    {"23", true},     {"65535", true},           {"", true},
      {"2323|2424", true}, {"65536", false}, {"99999", false},          {"0", false},
      {"2323|0", false},   {"-1", false},    {"no-such-service", false}};
  for (const auto& [port, taken] : cases) {
    PortOptionsModel m(Port("COMA"), kEntries);
    m.ipPort = port;
    const auto problem = m.Check();
    EXPECT_EQ(!problem.has_value(), taken) << port;
    if (problem) {
      EXPECT_NE(problem->find("from 1 to 65535"), std::string::npos) << *problem;
    }
  }
}

// Transport stub: it records each open request, always succeeds, and collects every byte put into
// out so tests can read what was sent.
struct RecordingTransport : PortTransport {
  std::vector<PortOpenRequest> opens;
  bool open = false;
  std::string out;
  bool Open(const PortOpenRequest& r, std::string&) override {
    opens.push_back(r);
    open = true;
    return true;
  }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  std::size_t InCount() const override { return 0; }
  std::string Read(std::size_t) override { return {}; }
  int OutFree() const override { return 8192; }
  bool Put(std::string_view bytes) override {
    out += bytes;
    return true;
  }
  void SetBreak(bool) override {}
  void ClearLineError() override {}
  std::string OwnAddress() const override { return {}; }
  bool WaitForData(int) override { return false; }
};

struct SilentHost : MainPortHost {
  // The reopening's countdown in the port's panel.
  std::vector<std::string> countdown;
  void SetStatusLine(int n, const std::string& text) override {
    if (n == 1 && text.starts_with(" Opening of TCP/IP delayed")) countdown.push_back(text);
  }
  void UpdateTerminal() override {}
  void Status() override {}
  void ShowReceived(std::string_view) override {}
  void WriteTerminal(std::string_view) override {}
  void SetTerminalActive(bool) override {}
  std::optional<std::string> ChoosePort(const std::vector<std::string>&) override { return {}; }
  void WritePortSettings() override {}
};

class PortCommandTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: clock before ctx, and transport and host before port,
  // which takes references to them. Reordering the fields would hand port unconstructed objects.
  PortCommandTest()
      : ctx(clock),
        port(ctx.clock, ctx.state, ctx.settings, ctx.mainPort, ps, transport, host),
        command(ctx.settings, ctx.state, programState, ps, port) {
    ctx.state.WorkDir = dir.path();
    dir.WriteFile("tty", "");
    // COM1 and COM2 both map to the same existing file, so both count as present serial devices.
    dir.WriteFile("SerialPorts.txt", "COM1=" + (dir / "tty") + "\r\nCOM2=" + (dir / "tty"));
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  ProgramState programState;
  MainPortState ps;
  RecordingTransport transport;
  SilentHost host;
  MainPort port;
  std::vector<std::string>& status = host.countdown;
  PortCommand command;
};

TEST_F(PortCommandTest, GuardsBeforeTheDialog) {
  // A nonzero OpenPortFirstTime makes Start do nothing.
  programState.OpenPortFirstTime = 3;
  EXPECT_EQ(command.Start(), PortCommand::Begin::Nothing);
  programState.OpenPortFirstTime = 0;
  // Start also does nothing while a reopening countdown is pending. Setting ReopenCountdown to -1
  // clears that guard.
  port.ReopenAfter(2);  // the last OK's reopening still counts down
  EXPECT_EQ(command.Start(), PortCommand::Begin::Nothing);
  ps.ReopenCountdown = -1;
  ctx.settings.preferences.UseMulti = true;
  // In multi-link mode Start shows the multi window instead of the dialog.
  EXPECT_EQ(command.Start(), PortCommand::Begin::ShowMultiWindow);
  ctx.settings.preferences.UseMulti = false;
  ctx.settings.port.ComPort1 = "COMA";
  ps.SocketOpenFailed = true;
  ps.ReconnectCountdown = 4;
  ps.OpenPortDelay = 2;
  // Opening the dialog keeps the stored port, clears the socket failure flag and zeroes both
  // counters. Cancel relies on that to restore them.
  EXPECT_EQ(command.Start(), PortCommand::Begin::OpenDialog);
  EXPECT_EQ(ctx.settings.port.ComPort1, "COMA");
  EXPECT_FALSE(ps.SocketOpenFailed);
  EXPECT_EQ(ps.ReconnectCountdown, 0);
  EXPECT_EQ(ps.OpenPortDelay, 0);
}

TEST_F(PortCommandTest, CancelGivesTheCountersBackAndGreetsAModem) {
  ctx.settings.port.ComPort1 = "COM2";
  // Opening the serial port first means Cancel has an open port to greet.
  port.OpenComPort();
  ps.ReconnectCountdown = 4;
  ps.OpenPortDelay = 2;
  ASSERT_EQ(command.Start(), PortCommand::Begin::OpenDialog);
  command.Cancel();
  // Cancel restores the counters saved by Start and sends "AT\r" over the open port.
  EXPECT_EQ(ps.ReconnectCountdown, 4);
  EXPECT_EQ(ps.OpenPortDelay, 2);
  EXPECT_EQ(transport.out, "AT\r");
}

TEST_F(PortCommandTest, NetworkToNetworkCountsDownSixSecondsThenOpens) {
  ctx.settings.port.ComPort1 = "COMA";
  ctx.settings.port.IPAddress = "127.0.0.1";
  ctx.settings.port.IpPort = "2000";
  ASSERT_EQ(command.Start(), PortCommand::Begin::OpenDialog);
  // Changing the settings between Start and Ok stands in for the dialog's Store; Ok compares
  // against what Start saw.
  ctx.settings.port.IpPort = "2323";  // what the dialog stores
  std::string failure;
  // A network-to-network change returns false with no failure text. The open is deferred to the
  // countdown, so nothing is opened yet.
  EXPECT_FALSE(command.Ok(failure));
  EXPECT_TRUE(failure.empty());
  // The countdown runs on the program's second (the port's reconnect steps).
  int seconds = 0;
  while (port.ReopenCountingDown() && seconds < 100) {
    EXPECT_TRUE(transport.opens.empty());
    port.ReconnectSteps();
    ++seconds;
  }
  // Six reconnect steps: the status counts down from 5 to 0 seconds and names the address and new
  // port. The open happens only after the last step.
  EXPECT_EQ(seconds, 6);
  ASSERT_EQ(status.size(), 6U);
  EXPECT_EQ(status.front(), " Opening of TCP/IP delayed by 5 Seconds->(127.0.0.1:2323)");
  EXPECT_EQ(status.back(), " Opening of TCP/IP delayed by 0 Seconds->(127.0.0.1:2323)");
  ASSERT_EQ(transport.opens.size(), 1U);
  EXPECT_EQ(transport.opens[0].port, 2323);
  // Only what the dialog changed is written.
  EXPECT_EQ(dir.ReadFile(kSettingsFileName), "[Port]\r\nIpPort=2323\r\n");
}

TEST_F(PortCommandTest, SerialOpensAtOnceAndNamesAFailedWrite) {
  ctx.settings.port.ComPort1 = "COM1";
  ASSERT_EQ(command.Start(), PortCommand::Begin::OpenDialog);
  ctx.settings.port.BaudRate1 = 19200;  // what the dialog stores
  // Pointing WorkDir at a missing folder makes the settings write fail.
  ctx.state.WorkDir = dir.path() + "gone/";
  std::string failure;
  // A serial port is opened straight away, so Ok returns true. The failure text names the settings
  // file that could not be written. No countdown is shown, and the modem gets "AT\r".
  EXPECT_TRUE(command.Ok(failure));
  EXPECT_NE(failure.find("gone/Quorlenc.INI"), std::string::npos) << failure;
  EXPECT_TRUE(status.empty());
  EXPECT_EQ(transport.out, "AT\r");
}

}  // namespace
}  // namespace quorlen
