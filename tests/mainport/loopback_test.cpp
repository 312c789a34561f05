// The main port against a fake exchange on the loopback interface: reports
// sent over telnet are filed byte for byte, the exchange gets its ACKs, its
// log-in and assignment dialogue and the answer-back, and a broken connection
// is reopened on the next address.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/report_header.h"
#include "platform/file_io.h"
#include "port_rig.h"
#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::FakeExchange;
using testing::Framed;
using testing::Header;
using testing::Hex;
using testing::PortRig;
using testing::ReportLines;

struct FormCase {
  const char* name;
  bool compress;
  bool zipped;
};
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

class LoopbackForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(LoopbackForms, ReportsSentAreStoredByteExactWithAnAckAfterEachEtx) {
  PortRig rig;
  FakeExchange exchange;
  rig.ctx.settings.preferences.Compress = GetParam().compress;
  rig.ctx.settings.preferences.ZippedReports = GetParam().zipped;
  rig.ctx.settings.preferences.AllowExternal = true;  // keep bytes above 127 as they are
  rig.UseTelnet(exchange.port());
  rig.engine.port().OpenComPort();
  ASSERT_TRUE(exchange.WaitForClient());
  ASSERT_TRUE(testing::WaitUntil([&] { return rig.engine.state().PortConnected; }));
  EXPECT_EQ(rig.window.line[1], "TCP/IP");
  EXPECT_EQ(rig.window.line[2].substr(0, 14), " IP Connected ");

  std::vector<std::vector<std::string>> sent;
  std::string stream;
  for (int i = 0; i < 5; ++i) {
    sent.push_back(ReportLines(i, 6 + i * 7));
    stream += Framed(sent.back());
  }
  // A long line (split by the store at 255 characters) and a 255 data byte,
  // which telnet sends doubled.
  std::vector<std::string> odd = ReportLines(9, 5);
  odd.push_back(std::string(300, 'Z'));
  sent.push_back(odd);
  std::string oddStream = Framed(odd);
  stream += oddStream;
  exchange.Send(stream);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Index().size() == sent.size(); }))
      << rig.Index().size();
  ASSERT_TRUE(testing::WaitUntil([&] { return exchange.received.size() >= sent.size(); }));
  EXPECT_EQ(exchange.received, std::string(sent.size(), '\x06'));

  const std::vector<TDayIndexRecord> index = rig.Index();
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_EQ(rig.Body(index[i]), sent[i]) << "report " << i;
    EXPECT_EQ(index[i].Exchange, 1);
    EXPECT_EQ(index[i].SeqNo, 1000 + i);
  }
  std::vector<std::string> oddStored = odd;
  oddStored.back() = std::string(255, 'Z');
  oddStored.push_back(std::string(45, 'Z'));
  EXPECT_EQ(rig.Body(index.back()), oddStored);
  // The live terminal saw the raw stream.
  EXPECT_EQ(rig.window.shown, stream);
}

INSTANTIATE_TEST_SUITE_P(Loopback, LoopbackForms,
                         ::testing::Values(FormCase{"coded", true, false},
                                           FormCase{"plain", false, false},
                                           FormCase{"deflated", true, true}));

class LoopbackTest : public ::testing::Test {
 protected:
  void Connect() {
    rig.UseTelnet(exchange.port());
    rig.engine.port().OpenComPort();
    ASSERT_TRUE(exchange.WaitForClient());
    ASSERT_TRUE(testing::WaitUntil([&] { return rig.engine.state().PortConnected; }));
  }
  PortRig rig;
  FakeExchange exchange;
};

// The port panel shows an import's count while it runs and the port's own
// text again once the import is over.
TEST_F(LoopbackTest, ThePortPanelIsThePortsAgainAfterAnImport) {
  Connect();
  ASSERT_EQ(rig.window.line[1], "TCP/IP");
  std::string file;
  for (const std::string& l : ReportLines(1, 6)) file += l + "\r\n";
  rig.dir.WriteFile("rep.lll", "\x02\r\n" + file + "\x03\r\n");
  rig.engine.import().Start();
  EXPECT_EQ(rig.window.line[1], "");
  std::string line;
  while (rig.engine.import().ReadImportLine(line)) {
    for (char c : line + "\r") rig.engine.import().CommunicateFile(c);
  }
  rig.engine.import().ImportReportCounted();
  EXPECT_EQ(rig.window.line[1], "         1");
  rig.Tick();
  EXPECT_EQ(rig.window.line[1], "         1");  // the import's end still runs down
  rig.ctx.mainPort.ImportRunning = false;       // the end count-down has run out
  rig.Tick();
  EXPECT_EQ(rig.window.line[1], "TCP/IP");
  EXPECT_EQ(rig.Index().size(), 1u);
}

TEST_F(LoopbackTest, FragmentsOfThreeLinesOrFewerAreNotStored) {
  Connect();
  exchange.Send(Framed({Header(), "A", "B"}) + Framed({Header()}) + Framed(ReportLines(1, 4)));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Index().size() == 1; }));
  for (int i = 0; i < 20; ++i) rig.Tick();
  EXPECT_EQ(rig.Index().size(), 1u);
  EXPECT_EQ(rig.Body(rig.Index()[0]), ReportLines(1, 4));
}

TEST_F(LoopbackTest, BadHeaderGetsTheDateErrorLine) {
  Connect();
  const std::vector<std::string> report{"    NORTH             no date in this line",
                                        "  *    SEQ=0001  00100 TEST", "  A", "  B"};
  exchange.Send(Framed(report));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Index().size() == 1; }));
  const std::vector<std::string> stored = rig.Body(rig.Index()[0]);
  ASSERT_EQ(stored.size(), report.size() + 1);
  EXPECT_EQ(stored[0].substr(0, kDateTimeErrorText.size()), kDateTimeErrorText);
  EXPECT_EQ(std::vector<std::string>(stored.begin() + 1, stored.end()), report);
}

TEST_F(LoopbackTest, LogInAndAssignmentDialogueAndAnswerBack) {
  rig.ctx.settings.port.NVXReportsViaIp = true;
  rig.ctx.settings.port.IpUsername = "OPER";
  rig.ctx.settings.port.IpUserpassword = "PW1";
  rig.ctx.settings.port.IpUserLDEV = "10010";
  Connect();
  // ESC follows the connect by ten 100-ms ticks.
  for (int i = 0; i < 10; ++i) rig.Tick();
  ASSERT_TRUE(testing::WaitUntil([&] { return exchange.received == "\x1B"; }))
      << Hex(exchange.received) << " " << rig.ctx.state.ErrorLocation;
  exchange.received.clear();

  exchange.Send("\r\nNVX EXCHANGE 01 ABCD/EFGH/IJKL  END\r\nUSERID <");
  ASSERT_TRUE(rig.RunUntil([&] { return exchange.received == "OPER;"; })) << exchange.received;
  exchange.received.clear();
  exchange.Send("\r\nPASSWORD <");
  ASSERT_TRUE(rig.RunUntil([&] { return exchange.received == "PW1;"; })) << exchange.received;
  exchange.received.clear();
  exchange.Send("\x17");
  ASSERT_TRUE(rig.RunUntil([&] {
    return exchange.received ==
           "397:1=10010,2=-1,3=H'EFGH,4=0,5=IJKL,6=0,7=ABCD,8=0,9=2,10,output=1000&xrtio;";
  })) << exchange.received;
  exchange.received.clear();
  exchange.Send("\x1B\x05");
  ASSERT_TRUE(rig.RunUntil([&] { return exchange.received.size() == 12; }));
  EXPECT_EQ(Hex(exchange.received), "02 41 49 56 54 60 60 20 20 20 0D 04");
  EXPECT_EQ(rig.window.shown.find("PW1"), std::string::npos);
  EXPECT_EQ(rig.window.terminal.find("PW1"), std::string::npos);
}

TEST_F(LoopbackTest, TelnetOptionsAreRefusedAndA255DataByteArrivesAsItself) {
  Connect();
  // WILL ECHO, DO TERMINAL-TYPE, a subnegotiation, then a report with IAC IAC.
  std::string flood;
  for (int i = 0; i < 500; ++i) flood += "\xFF\xFB\x01\xFF\xFD\x18";
  flood += "\xFF\xFA\x18\x01\xFF\xF0";
  std::vector<std::string> report = ReportLines(3, 5);
  std::string framed = Framed(report);
  const std::size_t at = framed.find("LINE 2") + 4;
  framed.insert(at, "\xFF\xFF");
  report[2].insert(report[2].find("LINE 2") + 4, "\xFF");
  exchange.Send(flood + framed);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Index().size() == 1; }));
  ASSERT_TRUE(
      testing::WaitUntil([&] { return exchange.received.find('\x06') != std::string::npos; }));
  // Communicate ignores 255 itself; the line is stored without it, as any 255.
  report[2].erase(report[2].find('\xFF'), 1);
  EXPECT_EQ(rig.Body(rig.Index()[0]), report);
  // Refusals: DONT ECHO and WONT TERMINAL-TYPE, and nothing else but the ACK.
  const std::string& r = exchange.received;
  EXPECT_NE(r.find("\xFF\xFE\x01"), std::string::npos);
  EXPECT_NE(r.find("\xFF\xFC\x18"), std::string::npos);
  EXPECT_EQ(r.find("\xFF\xFB"), std::string::npos) << "never WILL";
  EXPECT_EQ(r.find("\xFF\xFD"), std::string::npos) << "never DO";
  EXPECT_EQ(rig.window.shown.find('\xFB'), std::string::npos) << "telnet commands are stripped";
}

TEST_F(LoopbackTest, ReconnectionRotatesTheAddressesAndAReportCutByTheBreakIsKept) {
  FakeExchange second;
  rig.ctx.settings.port.ComPort1 = "COMA";
  rig.ctx.settings.port.IPAddress = "127.0.0.1|127.0.0.1";
  rig.ctx.settings.port.IpPort =
      std::to_string(exchange.port()) + "|" + std::to_string(second.port());
  rig.engine.port().OpenComPort();
  ASSERT_TRUE(exchange.WaitForClient());
  ASSERT_TRUE(testing::WaitUntil([&] { return rig.engine.state().PortConnected; }));

  // The exchange closes in the middle of a report.
  const std::vector<std::string> cut = ReportLines(7, 8);
  std::string partial = Framed(cut);
  partial.resize(partial.size() - 1);  // no ETX
  exchange.Send(partial);
  ASSERT_TRUE(testing::WaitUntil([&] { return exchange.Flushed(); }));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.reception().assembler().lineCount() == 8; }));
  exchange.Drop();
  ASSERT_TRUE(testing::WaitUntil([&] { return !rig.engine.state().PortConnected; }));
  EXPECT_EQ(rig.window.line[2].substr(0, 25), " IP DisConnect received (");
  // The report cut by the break is filed at once, marked as cut short.
  ASSERT_EQ(rig.Index().size(), 1u);
  EXPECT_EQ(rig.Body(rig.Index()[0]), cut);
  EXPECT_NE(rig.Index()[0].Flags & IndexFlags::kUnfinished, 0);
  EXPECT_GT(rig.window.repaints, 0);  // the terminal shows the break at once

  for (int s = 0; s < 6; ++s) rig.engine.port().ReconnectSteps();  // one per second
  ASSERT_TRUE(second.WaitForClient());
  ASSERT_TRUE(testing::WaitUntil([&] { return rig.engine.state().PortConnected; }));
  EXPECT_EQ(second.connections, 1);
  for (int t = 0; t < 53; ++t) rig.Tick();
  EXPECT_EQ(rig.Index().size(), 1u);

  second.Send(Framed(ReportLines(8, 4)));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Index().size() == 2; }));

  // And back to the first address after the second one breaks.
  second.Drop();
  ASSERT_TRUE(testing::WaitUntil([&] { return !rig.engine.state().PortConnected; }));
  for (int s = 0; s < 6; ++s) rig.engine.port().ReconnectSteps();
  ASSERT_TRUE(testing::WaitUntil([&] { return exchange.connections == 2; }));
}

TEST_F(LoopbackTest, ClosingDuringAReportFilesItCutShort) {
  Connect();
  std::vector<std::string> lines = ReportLines(3, 21);
  std::string partial = Framed(lines);
  partial.pop_back();  // no ETX
  exchange.Send(partial);
  ASSERT_TRUE(testing::WaitUntil([&] { return exchange.Flushed(); }));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.reception().assembler().lineCount() == 21; }));
  rig.engine.port().CloseComPort();  // as the program's close does
  ASSERT_EQ(rig.Index().size(), 1u);
  EXPECT_EQ(rig.Body(rig.Index()[0]), lines);
  EXPECT_NE(rig.Index()[0].Flags & IndexFlags::kUnfinished, 0);
}

TEST_F(LoopbackTest, RefusedConnectionShowsTheErrorAndIsTriedAgain) {
  const std::uint16_t port = exchange.port();
  exchange.Close();
  rig.UseTelnet(port);
  rig.engine.port().OpenComPort();
  ASSERT_TRUE(testing::WaitUntil([&] { return rig.engine.state().ReconnectCountdown == 1; }));
  EXPECT_EQ(rig.window.line[2].substr(0, 12), " Error 10061");
  EXPECT_NE(rig.window.terminal.find("Winsock Error : (10061) "), std::string::npos);
  for (int s = 0; s < 6; ++s) rig.engine.port().ReconnectSteps();
  EXPECT_TRUE(rig.engine.port().IsOpen());
}

TEST_F(LoopbackTest, FloodsFromAPeerThatNeverReadsLeaveTheReceptionWorking) {
  Connect();
  exchange.client()->blockSignals(true);  // the exchange stops reading our answers
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "\xFF\xFB\x01\xFF\xFD\x18";  // option requests
  flood += std::string(200000, '\x03');                                 // an ETX storm
  flood += "\xFF\xFA\x18" + std::string(100000, 'S') + "\xFF\xF0";      // an endless subnegotiation
  exchange.Send(flood);
  std::size_t mostWaiting = 0;
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        mostWaiting = std::max(mostWaiting, rig.engine.reception().Backlog());
        EXPECT_GE(rig.transport.OutFree(), 0);
        return exchange.Flushed();
      },
      20000));
  EXPECT_LE(mostWaiting, kComListHighWater + 4096);
  // What a broken subnegotiation leaves is text; the report after it is filed whole.
  exchange.Send(Framed(ReportLines(1, 6)));
  auto filed = [&] {
    for (const TDayIndexRecord& r : rig.Index()) {
      if (rig.Body(r) == ReportLines(1, 6)) return true;
    }
    return false;
  };
  EXPECT_TRUE(rig.RunUntil(filed));
}

// The feed runs as bytes arrive (no 100-ms tick here), in slices, and the
// store writer is busy again after every third report it takes from the feed:
// the reports that come then wait in the store's inbox for the idle pass,
// nothing overtakes them, and a report cut short by the next STX keeps its
// flag through that wait.
TEST_F(LoopbackTest, FedOnArrivalWhileTheWriterIsBusyReportsKeepTheirOrderAndFlags) {
  int handed = 0;
  rig.afterFeedStore = [&] {
    if (++handed % 3 == 0) rig.ctx.state.StoreBusy = true;
  };
  Connect();
  constexpr int kReports = 400;  // more lines than one slice of the feed
  std::vector<std::vector<std::string>> sent;
  std::string stream;
  auto cutShort = [](int i) { return i % 7 == 3; };
  for (int i = 0; i < kReports; ++i) {
    sent.push_back(ReportLines(i, 6 + i % 5));
    std::string framed = Framed(sent.back());
    if (cutShort(i)) framed.pop_back();  // no ETX: the next STX cuts it
    stream += framed;
  }
  exchange.Send(stream);
  std::size_t mostWaiting = 0;
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        rig.ctx.state.StoreBusy = false;  // the writer's other work is done
        rig.posted.RunWaiting();          // the slices the reads asked for
        mostWaiting = std::max(mostWaiting, rig.inbox.Waiting());
        rig.IdleStore();
        return rig.Index().size() == static_cast<std::size_t>(kReports);
      },
      20000));
  EXPECT_GT(mostWaiting, 0u);
  const std::vector<TDayIndexRecord> index = rig.Index();
  for (int i = 0; i < kReports; ++i) {
    EXPECT_EQ(rig.Body(index[i]), sent[i]) << i;
    EXPECT_EQ((index[i].Flags & IndexFlags::kUnfinished) != 0, cutShort(i)) << i;
  }
}

// A disk that fills up while reports arrive: the reports that cannot be filed
/// A disk that fills up while reports arrive, with no other folder to save
// the reports in: a report that can be neither filed nor saved is never
// acknowledged, the port is no longer read (the exchange holds the rest
// back), the status text and the error log say so; when space comes back
// every report sent is filed, once, and acknowledged.
TEST_F(LoopbackTest, AFullDiskHoldsThePortBeforeTheAckUntilEveryReportIsFiled) {
  PortRig rig;
  FakeExchange exchange;
  rig.UseTelnet(exchange.port());
  rig.engine.port().OpenComPort();
  ASSERT_TRUE(exchange.WaitForClient());
  ASSERT_TRUE(testing::WaitUntil([&] { return rig.engine.state().PortConnected; }));

  SimulatedDisk disk(1500);  // room for a few reports
  constexpr int kReports = 40;
  std::vector<std::vector<std::string>> sent;
  std::string stream;
  for (int i = 0; i < kReports; ++i) {
    sent.push_back(ReportLines(i, 8));
    stream += Framed(sent.back());
  }
  auto acks = [&] {
    return static_cast<long>(
        std::count(exchange.received.begin(), exchange.received.end(), '\x06'));
  };
  exchange.Send(stream);
  // The disk fills: every report filed is acknowledged, the next one is not.
  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.reception().HoldsReport(); }));
  testing::WaitUntil(
      [&] {
        rig.Tick();
        return false;
      },
      300);
  const auto filedWhileFull = static_cast<long>(rig.Index().size());
  EXPECT_GT(filedWhileFull, 0);
  EXPECT_LT(filedWhileFull, kReports);
  EXPECT_EQ(acks(), filedWhileFull);
  EXPECT_EQ(rig.writer.KeptReportCount(), 0u);
  EXPECT_TRUE(rig.engine.reception().HoldsReport());
  bool logged = false;
  for (const std::string& line : rig.ctx.state.errorLog.Pending()) {
    logged |= line.find("it is not acknowledged") != std::string::npos;
  }
  EXPECT_TRUE(logged);

  disk.SetRoom(std::int64_t{1} << 30);  // space comes back
  ASSERT_TRUE(rig.RunUntil([&] {
    rig.clock.AdvanceMs(ReportInbox::kRetryMs);  // the inbox tries again after its pause
    return rig.Index().size() == static_cast<std::size_t>(kReports) && acks() == kReports;
  })) << rig.Index().size()
      << " filed, " << acks() << " ACKs";
  const std::vector<TDayIndexRecord> index = rig.Index();
  for (int i = 0; i < kReports; ++i) {
    EXPECT_EQ(rig.Body(index[static_cast<std::size_t>(i)]), sent[static_cast<std::size_t>(i)])
        << "report " << i;
  }
  EXPECT_FALSE(rig.engine.reception().HoldsReport());
}

}  // namespace
}  // namespace quorlen
