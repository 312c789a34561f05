#include "mainport/reception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program_context.h"
#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;

// A header line of 16 or more characters, as the exchange prints it.
const std::string kHeader = "    NORTH             2024-03-10  11:00:00";

struct HandOver {
  std::vector<std::string> lines;
  int flag;
};

// Records what the reception sends and offers. The inbox it stands for
// takes every report of 3 lines or more and empties the list, and refuses
// every report while *refusing is set.
struct FakeHost : ReceptionHost {
  std::vector<std::string> sent;  // Putstring1 texts
  std::string raw;                // characters put on the port as they are
  std::vector<HandOver> stored;
  int outFree = 8192;
  int terminalUpdates = 0;
  bool* refusing = nullptr;
  std::vector<std::string> refused;  // the last report refused

  void Putstring1(std::string_view S) override { sent.emplace_back(S); }
  int OutFree() override { return outFree; }
  void PutChar(char c) override {
    raw += c;
    --outFree;
  }
  Offered OfferReport(StringList& lines, std::uint8_t flag) override {
    if (refusing && *refusing) {
      refused.assign(lines.begin(), lines.end());
      return Offered::kRefused;
    }
    if (lines.size() <= 2) {
      lines.clear();
      return Offered::kDropped;
    }
    stored.push_back(HandOver{{lines.begin(), lines.end()}, flag});
    lines.clear();
    return Offered::kFiled;
  }
  ReportOrigin Origin() const override { return ReportOrigin::MainPort(true); }
  void UpdateTerminal() override { ++terminalUpdates; }
};

class ReceptionTest : public ::testing::Test {
 protected:
  ReceptionTest() : ctx(clock), rx(ctx.state, ctx.settings, ps, host, &modemTaken) {
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    ctx.settings.port.ComPort1 = "COMA";
    host.refusing = &refusing;
  }

  // The data event, then the feed of the next tick.
  void Feed(std::string_view bytes) {
    rx.ComPort1TriggerAvail1(bytes);
    rx.EmptyComList();
  }
  // The next feed offers the report held again.
  void IdlePass() { rx.EmptyComList(); }
  // The report the inbox refused last.
  std::vector<std::string> Waiting() const { return host.refused; }
  // The lines of the report being received.
  std::vector<std::string> Collected() const {
    const StringList& l = rx.assembler().lines();
    return {l.begin(), l.end()};
  }
  static std::string Report(int bodyLines) {
    std::string r = "\x02\r\n" + kHeader + "\r\n";
    for (int i = 0; i < bodyLines; ++i) r += "  BODY " + std::to_string(i) + "\r\n";
    return r + "\x03";
  }

  FakeClock clock;
  ProgramContext ctx;
  MainPortState ps;
  FakeHost host;
  bool refusing = false;    // the inbox refuses every report
  bool modemTaken = false;  // the program lent the modem
  Reception rx;
};

// --- Framing --------------------------------------------------------------------

TEST_F(ReceptionTest, ReportBetweenStxAndEtxIsHandedOverWithAckAfterEtx) {
  Feed(Report(3));
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].flag, 0);
  EXPECT_EQ(host.stored[0].lines,
            (std::vector<std::string>{kHeader, "  BODY 0", "  BODY 1", "  BODY 2"}));
  EXPECT_EQ(host.raw, "\x06");
  EXPECT_TRUE(Collected().empty());
}

TEST_F(ReceptionTest, AckFollowsEveryEtxButNotOnTheServiceLinkOrWhenTheBufferIsFull) {
  Feed("\x03\x03\x03");
  EXPECT_EQ(host.raw, "\x06\x06\x06");
  host.raw.clear();
  host.outFree = 1;
  Feed("\x03");
  EXPECT_EQ(host.raw, "");
  host.outFree = 100;
  ps.PortDisconnected = true;
  Feed("\x03");
  EXPECT_EQ(host.raw, "");
  ps.PortDisconnected = false;
  ctx.settings.port.ComPort1 = "COMC";
  Feed("\x03");
  EXPECT_EQ(host.raw, "");
}

TEST_F(ReceptionTest, ServiceLinkReplyEndsThePauseAndKeepsTheNextCharacter) {
  ctx.settings.port.ComPort1 = "COMC";
  ps.PortConnected = true;
  ps.ServiceReplyWait = true;
  Feed(
      "\x0E\x03"
      "ABCDEFGHIJKLMNOPQ\r\n");
  EXPECT_FALSE(ps.ServiceReplyWait);
  EXPECT_EQ(Collected(), std::vector<std::string>{"ABCDEFGHIJKLMNOPQ"});
}

// --- Answers to the exchange ----------------------------------------------------

class LoginTest : public ReceptionTest {
 protected:
  LoginTest() {
    ctx.settings.port.NVXReportsViaIp = true;
    ctx.settings.port.IpUsername = "OPER";
    ctx.settings.port.IpUserpassword = "S3CRET";
    ctx.settings.port.IpUserLDEV = "10010";
  }
};

TEST_F(LoginTest, TheSettingsGiveTheAnswersAndTheEscOfThePortTheAssignment) {
  Feed("\r\nUSERID PASSWORD <");
  EXPECT_EQ(host.sent, (std::vector<std::string>{"OPER;", "S3CRET;"}));
  Feed("\x17");
  EXPECT_EQ(host.sent.back(), ";");
  Feed("\r\nNVX EXCHANGE 01 ABCD/EFGH/IJKL  END\r\n");
  ps.EscSent = true;  // the port sent ESC
  ps.EscMinutes = 7;
  Feed("\x17");
  EXPECT_EQ(host.sent.back(),
            "397:1=10010,2=-1,3=H'EFGH,4=0,5=IJKL,6=0,7=ABCD,8=0,9=2,10,output=1000&xrtio;");
  Feed("\x03");
  EXPECT_FALSE(ps.EscSent);
  EXPECT_EQ(ps.EscMinutes, 0);
  // The answer-back goes out as text, whatever the dialogue.
  Feed("\x1B\x05");
  EXPECT_EQ(Hex(host.sent.back()), Hex(kAnswerBackString));
}

// --- Nortel ---------------------------------------------------------------------

class NortelTest : public ReceptionTest {
 protected:
  NortelTest() { ctx.settings.preferences.Nortel = true; }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      rx.EmptyComList();
      rx.SilenceTimeout();
      rx.NortelTimeout();
    }
  }
};

TEST_F(NortelTest, LinesAreHandedOverHalfASecondAfterTheLastCharacter) {
  Feed("REPORT HEADER LINE\r\nA1\r\nA2\r\n");
  Ticks(4);
  EXPECT_TRUE(host.stored.empty());
  Ticks(1);
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].flag, 16);
  EXPECT_TRUE(rx.assembler().headerPending());
}

TEST_F(NortelTest, CutWhileTheInboxRefusesKeepsTheTwoReportsApart) {
  Feed("FIRST REPORT HEADER\r\nA1\r\nA2\r\n");
  refusing = true;
  // After a cut, short lines wait for a header again; an indented long one is kept.
  Feed("SECOND REPORT HEADER\r\nB1\r\n        continued B1\r\n");
  EXPECT_TRUE(rx.HoldsReport());
  EXPECT_TRUE(host.stored.empty());
  // The feed waits; nothing joins the first report.
  EXPECT_EQ(Waiting(), (std::vector<std::string>{"FIRST REPORT HEADER", "A1", "A2"}));
  refusing = false;
  IdlePass();
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].lines, (std::vector<std::string>{"FIRST REPORT HEADER", "A1", "A2"}));
  rx.EmptyComList();
  EXPECT_EQ(Collected(),
            (std::vector<std::string>{"SECOND REPORT HEADER", "        continued B1"}));
}

TEST_F(NortelTest, TimeOutWhileTheInboxRefusesWaitsForTheNextFeed) {
  Feed("REPORT HEADER LINE\r\nA1\r\nA2\r\n");
  refusing = true;
  Ticks(5);
  EXPECT_TRUE(rx.HoldsReport());
  refusing = false;
  Feed("NEXT REPORT HEADER\r\n");
  EXPECT_EQ(Waiting().size(), 3u);  // nothing joined while the store waited
  IdlePass();
  ASSERT_EQ(host.stored.size(), 1u);
  rx.EmptyComList();
  EXPECT_EQ(Collected(), std::vector<std::string>{"NEXT REPORT HEADER"});
}

// --- Stalls and the inbox that refuses -------------------------------------------

TEST_F(ReceptionTest, SilentReportOfMoreThanFourLinesIsEndedByAnInjectedEtx) {
  Feed("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\nA4\r\n");
  for (int tick = 1; tick <= 51; ++tick) {
    rx.EmptyComList();
    rx.SilenceTimeout();
    ASSERT_TRUE(host.stored.empty()) << tick;
  }
  rx.EmptyComList();
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].lines.size(), 5u);
  EXPECT_TRUE(host.raw.empty()) << "an injected ETX is not acknowledged";
}

TEST_F(ReceptionTest, SilentReportOfFourLinesWaits) {
  Feed("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n");
  for (int tick = 0; tick < 500; ++tick) {
    rx.EmptyComList();
    rx.SilenceTimeout();
  }
  EXPECT_TRUE(host.stored.empty());
  EXPECT_EQ(Collected().size(), 4u);
}

TEST_F(ReceptionTest, StxWhileTheInboxRefusesStopsTheFeedUntilItTakesTheReport) {
  Feed("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n");
  refusing = true;
  // The next header follows STX on the same line: it must not join the old report.
  Feed("\x02" + kHeader + "\r\nB1\r\n");
  EXPECT_TRUE(rx.HoldsReport());
  EXPECT_EQ(Waiting().size(), 4u);
  rx.EmptyComList();  // still put off
  EXPECT_EQ(Waiting().size(), 4u);
  refusing = false;
  IdlePass();
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].lines.back(), "A3");
  rx.EmptyComList();
  EXPECT_EQ(Collected(), (std::vector<std::string>{kHeader, "B1"}));
}

// The exchange learns that a report arrived only once the inbox has it: a
// report refused gets no ACK, nothing after it is fed, and its ACK follows
// when the inbox takes it.
TEST_F(ReceptionTest, AReportTheInboxRefusesIsAcknowledgedOnlyOnceTaken) {
  refusing = true;
  Feed(Report(3) + "\r\n" + Report(4));
  EXPECT_TRUE(rx.HoldsReport());
  EXPECT_EQ(host.raw, "");
  EXPECT_TRUE(host.stored.empty());
  rx.EmptyComList();
  EXPECT_EQ(host.raw, "");
  refusing = false;
  rx.EmptyComList();
  EXPECT_FALSE(rx.HoldsReport());
  ASSERT_EQ(host.stored.size(), 2u);
  EXPECT_EQ(host.stored[0].lines.size(), 4u);
  EXPECT_EQ(host.stored[1].lines.size(), 5u);
  EXPECT_EQ(host.raw, "\x06\x06");
}

TEST_F(ReceptionTest, FeedPausesWhileTheModemIsLent) {
  modemTaken = true;
  Feed(Report(3));
  EXPECT_TRUE(host.stored.empty());
  modemTaken = false;
  rx.EmptyComList();
  EXPECT_EQ(host.stored.size(), 1u);
}

// --- The end of a connection ----------------------------------------------------

TEST_F(ReceptionTest, AReportCutByTheEndOfTheConnectionIsFiledCutShort) {
  std::string twenty = "\x02\r\n" + kHeader + "\r\n";
  for (int i = 1; i < 20; ++i) twenty += "  LINE " + std::to_string(i) + "\r\n";
  rx.ComPort1TriggerAvail1(twenty);  // received, not fed yet
  rx.ConnectionEnded();
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].flag, 2);
  EXPECT_EQ(host.stored[0].lines.size(), 20u);
  EXPECT_EQ(rx.Backlog(), 0u);
  // Three lines are no report: dropped, as at the next STX.
  Feed("\x02\r\n" + kHeader + "\r\nA\r\nB\r\n");
  rx.ConnectionEnded();
  EXPECT_EQ(host.stored.size(), 1u);
  EXPECT_TRUE(Collected().empty());
  EXPECT_EQ(rx.assembler().lineCount(), 0u);
}

TEST_F(ReceptionTest, AConnectionEndingWhileTheInboxRefusesLeavesTheReportHeld) {
  Feed("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n");
  refusing = true;
  Feed("\x02\r\n" + kHeader + "\r\nB1\r\nB2\r\nB3\r\n");
  ASSERT_TRUE(rx.HoldsReport());
  rx.ConnectionEnded();
  EXPECT_TRUE(host.stored.empty());
  refusing = false;
  IdlePass();
  rx.ConnectionEnded();
  ASSERT_EQ(host.stored.size(), 2u);
  EXPECT_EQ(host.stored[0].lines.back(), "A3");
  EXPECT_EQ(host.stored[1].lines.back(), "B3");
  EXPECT_EQ(host.stored[1].flag, 2);
}

// --- Bad input ------------------------------------------------------------------

TEST_F(ReceptionTest, BinaryNoiseAndEtxStormsAreSurvived) {
  std::string noise;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>(seed >> 24);
  }
  Feed(noise);
  Feed(std::string(10000, '\x03'));
  EXPECT_LE(host.raw.size(), 8192u) << "ACKs stop when the output buffer is full";
  Feed(Report(5));
  ASSERT_FALSE(host.stored.empty());
  EXPECT_EQ(host.stored.back().lines.front(), kHeader);
}

TEST_F(ReceptionTest, ClosingStopsEverything) {
  ctx.state.Closing = true;
  Feed(Report(5));
  EXPECT_EQ(rx.Backlog(), 0u);
  EXPECT_TRUE(host.stored.empty());
  EXPECT_TRUE(host.raw.empty());
}

}  // namespace
}  // namespace quorlen
