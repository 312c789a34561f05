// The main port as a serial line: the program opens the slave side of a
// pseudo-terminal as "COM5", the test plays the exchange on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "port_rig.h"

namespace quorlen {
namespace {

using testing::Framed;
using testing::PortRig;
using testing::ReportLines;

class SerialPtyTest : public ::testing::Test {
 protected:
  SerialPtyTest() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    ok_ = openpty(&master_, &slave_, name, &raw, nullptr) == 0;
    if (!ok_) return;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    slaveName_ = name;
    rig.dir.WriteFile("SerialPorts.txt", "COM5=" + slaveName_ + "\r\n");
    rig.ctx.settings.port.ComPort1 = "COM5";
    rig.ctx.settings.port.BaudRate1 = 9600;
  }
  ~SerialPtyTest() override {
    rig.engine.port().CloseComPort();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Received() {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

  PortRig rig;
  bool ok_ = false;
  int master_ = -1, slave_ = -1;
  std::string slaveName_;
};

TEST_F(SerialPtyTest, ReportsAreStoredAndAcknowledgedOverTheSerialLine) {
  ASSERT_TRUE(ok_);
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
  ASSERT_TRUE(ok_);
  rig.dir.WriteFile("SerialPorts.txt", "COM5=/dev/no-such-device\r\n");
  rig.engine.port().OpenComPort();
  EXPECT_FALSE(rig.engine.port().IsOpen());
  EXPECT_EQ(rig.window.portChoices, 1);
}

}  // namespace
}  // namespace quorlen
