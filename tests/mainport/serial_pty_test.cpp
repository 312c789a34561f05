// The main port as a serial line: the program opens the slave side of a
// pseudo-terminal as "COM5", the test plays the exchange on the master side.
#include <gtest/gtest.h>

#include "port_rig.h"
#include "support/raw_pty.h"

namespace quorlen {
namespace {

using testing::Framed;
using testing::PortRig;
using testing::ReportLines;

class SerialPtyTest : public ::testing::Test {
 protected:
  SerialPtyTest() {
    if (!pty_.ok()) return;
    rig.dir.WriteFile("SerialPorts.txt", "COM5=" + pty_.name() + "\r\n");
    rig.ctx.settings.port.ComPort1 = "COM5";
    rig.ctx.settings.port.BaudRate1 = 9600;
  }
  ~SerialPtyTest() override { rig.engine.port().CloseComPort(); }
  void Send(const std::string& bytes) { ASSERT_TRUE(pty_.Send(bytes)); }
  std::string Received() { return pty_.Read(); }

  PortRig rig;
  testing::RawPty pty_;
};

TEST_F(SerialPtyTest, ReportsAreStoredAndAcknowledgedOverTheSerialLine) {
  ASSERT_TRUE(pty_.ok());
  rig.engine.port().OpenComPort();
  ASSERT_TRUE(rig.engine.port().IsOpen()) << rig.ctx.state.ErrorLocation;
  EXPECT_EQ(rig.window.line[1], "COM5 9600 8N1");
  EXPECT_EQ(rig.window.portChoices, 0);

  std::vector<std::vector<std::string>> sent{ReportLines(1, 20), ReportLines(2, 4)};
  Send(Framed(sent[0]) + "\r\n" + Framed(sent[1]) + "\r\n");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Index().size() == 2; }));
  EXPECT_EQ(rig.Body(rig.Index()[0]), sent[0]);
  EXPECT_EQ(rig.Body(rig.Index()[1]), sent[1]);
  std::string acks;
  ASSERT_TRUE(testing::WaitUntil([&] {
    acks += Received();
    return acks.size() >= 2;
  }));
  EXPECT_EQ(acks, "\x06\x06");

  // The modem greeting of the first opening, and text sent with parity off.
  rig.engine.port().SendModemGreeting();  // COM5 is no modem port
  rig.engine.port().Putstring1("C");
  std::string out;
  ASSERT_TRUE(testing::WaitUntil([&] {
    out += Received();
    return !out.empty();
  }));
  EXPECT_EQ(out, "C");
}

TEST_F(SerialPtyTest, MissingDeviceOffersThePortChoice) {
  ASSERT_TRUE(pty_.ok());
  rig.dir.WriteFile("SerialPorts.txt", "COM5=/dev/no-such-device\r\n");
  rig.engine.port().OpenComPort();
  EXPECT_FALSE(rig.engine.port().IsOpen());
  EXPECT_EQ(rig.window.portChoices, 1);
}

}  // namespace
}  // namespace quorlen
