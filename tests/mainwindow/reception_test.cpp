/*
 * Tests for turning serial exchange input into stored reports. ComPort1TriggerAvail1 takes the
 * bytes in, and EmptyComList turns them into lines in ReceivedLines, which go to the host store
 * when a report ends. FakeHost records each text sent through Putstring1, each raw character put
 * on the port and each hand-over. Like the store writer, it refuses while StoreBusy is set. The
 * cases cover STX/ETX framing, ACKs, login answers, Nortel mode with its timers, a busy store
 * writer, and oversized or noisy input.
 */
#include "mainwindow/reception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;

// A header line of 16 or more characters, as the exchange prints it.
const std::string kHeader = "    NORTH             2024-03-10  11:00:00";

// One recorded PutReportInFile call: the lines as they were at that moment and the flag. The tests
// see 0 for an ended report, 2 for one cut short and 16 for a Nortel timeout.
struct HandOver {
  std::vector<std::string> lines;
  int flag;
};

// Records what the reception sends and hands over. The store it stands for
// takes every list of 3 lines or more and empties it, like the store writer.
struct FakeHost : ReceptionHost {
  std::vector<std::string> sent;  // Putstring1 texts
  std::string raw;                // characters put on the port as they are
  std::vector<HandOver> stored;
  // Free room reported by OutFree. Each PutChar uses one position, so a stream of ACKs can fill
  // it, and tests set it low to see ACKs withheld.
  int outFree = 8192;
  int terminalUpdates = 0;
  // Points at the context's StoreBusy once the fixture is built. While that flag is true the fake
  // stores nothing and leaves the list untouched.
  bool* storeBusy = nullptr;

  void Putstring1(std::string_view S) override { sent.emplace_back(S); }
  int OutFree() override { return outFree; }
  void PutChar(char c) override {
    raw += c;
    --outFree;
  }
  void PutReportInFile(TThreadStringList& lines, std::uint8_t flag) override {
    // Lists of two lines or fewer are left in place, which is why the three-line framing cases
    // still have their lines collected.
    if ((storeBusy && *storeBusy) || lines.Count() <= 2) return;
    HandOver h{{}, flag};
    for (int i = 0; i < lines.Count(); ++i) h.lines.push_back(lines.Get(i));
    stored.push_back(std::move(h));
    // Emptying the list as the store writer does means the next report starts from an empty list.
    lines.Clear();
  }
  void UpdateTerminal() override { ++terminalUpdates; }
};

class ReceptionTest : public ::testing::Test {
 protected:
  // rx is declared after ctx, ps, host and deferred, so all four exist before the Reception
  // constructor is given them.
  ReceptionTest() : ctx(clock), rx(ctx, ps, host, deferred) {
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    // COMA is the ordinary port. Tests switch to COMC for the service link, where ETX gets no ACK.
    ctx.settings.port.ComPort1 = "COMA";
    // Ties the fake store to the flag the tests toggle, so setting StoreBusy makes a hand-over
    // fail as a busy writer would.
    host.storeBusy = &ctx.state.StoreBusy;
  }

  // The data event, then the feed of the next tick.
  void Feed(std::string_view bytes) {
    rx.ComPort1TriggerAvail1(bytes);
    // One drain is enough for short input. Tests that expect work to be put off call EmptyComList
    // again later.
    rx.EmptyComList();
  }
  // What the idle handler does with a store that was put off.
  void IdlePass() {
    // Does nothing until the reception has set deferred and the writer is free. It then stores
    // with flag 0 and clears the list, whether or not the fake took it.
    if (!deferred || ctx.state.StoreBusy) return;
    deferred = false;
    host.PutReportInFile(*ctx.lists.ReceivedLines, 0);
    ctx.lists.ReceivedLines->Clear();
  }
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    for (int i = 0; i < ctx.lists.ReceivedLines->Count(); ++i) {
      out.push_back(ctx.lists.ReceivedLines->Get(i));
    }
    return out;
  }
  // STX, CRLF, the header, then bodyLines lines "  BODY n", then ETX. Report(3) yields a four-line
  // report: the header plus three body lines.
  static std::string Report(int bodyLines) {
    std::string r = "\x02\r\n" + kHeader + "\r\n";
    for (int i = 0; i < bodyLines; ++i) r += "  BODY " + std::to_string(i) + "\r\n";
    return r + "\x03";
  }

  FakeClock clock;
  ProgramContext ctx;
  MainPortState ps;
  FakeHost host;
  // Set by the reception when a store had to wait for the writer; IdlePass clears it.
  bool deferred = false;
  Reception rx;
};

// --- Framing --------------------------------------------------------------------

TEST_F(ReceptionTest, ReportBetweenStxAndEtxIsHandedOverWithAckAfterEtx) {
  Feed(Report(3));
  ASSERT_EQ(host.stored.size(), 1u);
  // Flag 0 marks a report closed by its own ETX.
  EXPECT_EQ(host.stored[0].flag, 0);
  EXPECT_EQ(host.stored[0].lines,
            (std::vector<std::string>{kHeader, "  BODY 0", "  BODY 1", "  BODY 2"}));
  // Exactly one ACK byte follows the ETX, and nothing else goes out raw.
  EXPECT_EQ(host.raw, "\x06");
  // The fake emptied the list when it stored it, so nothing is left collected.
  EXPECT_TRUE(Received().empty());
}

// One row of the framing table: the bytes fed, the hand-overs expected with their flags, and the
// lines left in ReceivedLines.
struct FramingCase {
  const char* name;
  std::string input;
  std::vector<std::vector<std::string>> stored;  // hand-overs, in order
  std::vector<int> flags;
  std::vector<std::string> left;  // lines still collected at the end
};
// Lets gtest name a failing row by its name instead of dumping the struct.
void PrintTo(const FramingCase& c, std::ostream* os) {
  *os << c.name;
}

class Framing : public ReceptionTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, HandsOverWhatTheRulesSay) {
  const FramingCase& c = GetParam();
  Feed(c.input);
  // On a count mismatch the input is shown in hex because it holds control characters.
  ASSERT_EQ(host.stored.size(), c.stored.size()) << Hex(c.input);
  for (std::size_t i = 0; i < c.stored.size(); ++i) {
    EXPECT_EQ(host.stored[i].lines, c.stored[i]) << "report " << i;
    EXPECT_EQ(host.stored[i].flag, c.flags[i]) << "report " << i;
  }
  EXPECT_EQ(Received(), c.left);
}

// Exactly 16 characters, the shortest length the header comment allows.
const std::string kLong16 = "SIXTEEN CHARS..!";

// Three lines stay collected because the store takes only more than two, and the next STX drops
// them. STX without ETX hands over with flag 2 and keeps the new header. After STX, short lines
// are skipped until a 16-character one, then empty lines count. An ESC [ line is cut to 200 'w's,
// while a plain 250-character line is kept. NUL, LF and 0xFF vanish. SO drops itself and the next
// character; if that character is ETX, the report still ends.
INSTANTIATE_TEST_SUITE_P(
    Reception, Framing,
    ::testing::Values(
        FramingCase{"three_lines_are_not_a_report",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\n\x03",
                    {},
                    {},
                    {kHeader, "A1", "A2"}},
        FramingCase{"three_lines_are_discarded_at_the_next_stx",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\n\x03\x02\r\n",
                    {},
                    {},
                    {}},
        FramingCase{"stx_without_etx_cuts_the_report_short",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n\x02\r\n" + kHeader + "\r\n",
                    {{kHeader, "A1", "A2", "A3"}},
                    {2},
                    {kHeader}},
        FramingCase{"short_lines_after_stx_wait_for_the_header",
                    "\x02\r\nshort\r\n\r\n" + kLong16 + "\r\n\r\nB\r\nC\r\n\x03",
                    {{kLong16, "", "B", "C"}},
                    {0},
                    {}},
        FramingCase{
            "before_any_stx_lines_of_two_characters_collect", "x\r\nab\r\n", {}, {}, {"ab"}},
        FramingCase{"escape_prefix_alone_is_dropped",
                    "\x02\r\n" + kHeader + "\r\n\x1B[s\r\nA\r\nB\r\nC\r\n\x03",
                    {{kHeader, "A", "B", "C"}},
                    {0},
                    {}},
        FramingCase{"escape_prefix_keeps_200_characters",
                    "\x02\r\n" + kHeader + "\r\n\x1B[1w" + std::string(250, 'w') + "\r\n" +
                        std::string(250, 'p') + "\r\nB\r\n\x03",
                    {{kHeader, std::string(200, 'w'), std::string(250, 'p'), "B"}},
                    {0},
                    {}},
        FramingCase{"nul_lf_and_255_are_ignored",
                    "\x02\r\n" + kHeader + "\r\nA\x00\xFF" + "1\n\r\nA2\r\nA3\r\n\x03",
                    {{kHeader, "A1", "A2", "A3"}},
                    {0},
                    {}},
        FramingCase{"shift_out_drops_itself_and_the_next_character",
                    "\x02\r\n" + kHeader + "\r\nA\x0EX1\r\nA2\r\nA3\r\n\x03",
                    {{kHeader, "A1", "A2", "A3"}},
                    {0},
                    {}},
        FramingCase{"shift_out_passes_etx_and_drops_the_character_after_it",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n\x0E\x03Z\r\n",
                    {{kHeader, "A1", "A2", "A3"}},
                    {0},
                    {}}));

TEST_F(ReceptionTest, AckFollowsEveryEtxButNotOnTheServiceLinkOrWhenTheBufferIsFull) {
  // Each ETX earns one ACK, even with no report open.
  Feed("\x03\x03\x03");
  EXPECT_EQ(host.raw, "\x06\x06\x06");
  host.raw.clear();
  // A single free position is not room enough for the ACK.
  host.outFree = 1;
  Feed("\x03");
  EXPECT_EQ(host.raw, "");
  host.outFree = 100;
  // A disconnected port gets no ACK.
  ctx.state.PortDisconnected = true;
  Feed("\x03");
  EXPECT_EQ(host.raw, "");
  ctx.state.PortDisconnected = false;
  // COMC is the service link, where ETX is not acknowledged.
  ctx.settings.port.ComPort1 = "COMC";
  Feed("\x03");
  EXPECT_EQ(host.raw, "");
}

TEST_F(ReceptionTest, ServiceLinkReplyEndsThePauseAndKeepsTheNextCharacter) {
  ctx.settings.port.ComPort1 = "COMC";
  ps.PortConnected = true;
  ps.ServiceReplyWait = true;
  // On the service link, SO ETX is the awaited reply. Unlike on the normal port, the character
  // after it is kept, so all 17 characters arrive as one line.
  Feed(
      "\x0E\x03"
      "ABCDEFGHIJKLMNOPQ\r\n");
  EXPECT_FALSE(ps.ServiceReplyWait);
  EXPECT_EQ(Received(), std::vector<std::string>{"ABCDEFGHIJKLMNOPQ"});
}

TEST_F(ReceptionTest, ShiftOutTwiceDropsBothAndEndsTheRule) {
  // The second SO is swallowed as the first one's following character, so it starts no drop of its
  // own and 'a' survives.
  Feed(
      "\x0E\x0E"
      "ab\r\n");
  EXPECT_EQ(Received(), std::vector<std::string>{"ab"});
}

// --- Answers to the exchange ----------------------------------------------------

TEST_F(ReceptionTest, EscEnqGetsTheAnswerBackAndDropsThePartialLine) {
  // Text before ESC ENQ is thrown away, and the rest of the line is collected on its own.
  Feed("PARTIAL\x1B\x05REST OF LINE\r\n");
  ASSERT_EQ(host.sent.size(), 1u);
  // The answer-back goes out as one Putstring1 text with exactly these bytes.
  EXPECT_EQ(Hex(host.sent[0]),
            Hex(Bytes({0x02, 0x41, 0x49, 0x56, 0x54, 0x60, 0x60, 0x20, 0x20, 0x20, 0x0D, 0x04})));
  EXPECT_EQ(Received(), std::vector<std::string>{"REST OF LINE"});
}

class LoginTest : public ReceptionTest {
 protected:
  LoginTest() {
    // Prompts are answered only with this setting on; the other three settings supply the answers.
    ctx.settings.port.NVXReportsViaIp = true;
    ctx.settings.port.IpUsername = "OPER";
    ctx.settings.port.IpUserpassword = "S3CRET";
    ctx.settings.port.IpUserLDEV = "10010";
  }
};

TEST_F(LoginTest, PromptsAreAnsweredUserNameFirst) {
  // Both prompts in one feed are answered in order, each ended by ';'. LoginPending stays set for
  // the ETB that follows.
  Feed("\r\nUSERID PASSWORD <");
  EXPECT_EQ(host.sent, (std::vector<std::string>{"OPER;", "S3CRET;"}));
  EXPECT_TRUE(ps.LoginPending);
}

TEST_F(LoginTest, PromptsWithoutTheSettingAreIgnoredAndTheAngleBracketIsNeverKept) {
  ctx.settings.port.NVXReportsViaIp = false;
  Feed("USERID <  more text\r\n");
  EXPECT_TRUE(host.sent.empty());
  // The '<' is taken out of the line even when nothing is answered; the spaces around it remain.
  EXPECT_EQ(Received(), std::vector<std::string>{"USERID   more text"});
}

TEST_F(LoginTest, DialogueEndsAtEtxWithoutStoringAndTheNextSequenceNumberIsRemembered) {
  ctx.state.PortOwnSeq = 77;
  Feed("\x02\r\n" + kHeader + "\r\nUSERID <");
  // A USERID prompt inside a report clears the remembered own sequence number.
  EXPECT_EQ(ctx.state.PortOwnSeq, 0);
  Feed("\r\nPASSWORD <\r\nLOGGED IN\r\nMORE\r\n\x03");
  // A login dialogue is not stored, even though ETX closes more than two lines.
  EXPECT_TRUE(host.stored.empty());
  EXPECT_FALSE(ps.LoginPending);
  // PortOwnSeqCheck makes the next report's SEQ= field count as the own sequence number.
  EXPECT_TRUE(ctx.state.PortOwnSeqCheck);
  Feed("\x02\r\n" + kHeader + "\r\n  *    SEQ=0123  00100 REPLY\r\nX\r\nY\r\n");
  // SEQ=0123 from the first report after login is read as 123.
  EXPECT_EQ(ctx.state.PortOwnSeq, 123);
  Feed("Z    SEQ=0456\r\n");
  // A later SEQ= line in the same report leaves it at 123.
  EXPECT_EQ(ctx.state.PortOwnSeq, 123);
}

TEST_F(LoginTest, EtbIsAnsweredWithSemicolonUntilEscWasSent) {
  ps.LoginPending = true;
  // While a login is pending, ETB is answered with a bare ';' and the pending login ends.
  Feed("\x17");
  EXPECT_EQ(host.sent, std::vector<std::string>{";"});
  EXPECT_FALSE(ps.LoginPending);
}

TEST_F(LoginTest, EtbAfterEscGetsTheAssignmentCommandWithTheBannerFields) {
  // Columns 17-20, 22-25 and 27-30 of a banner with '/' in columns 21 and 26.
  const std::string banner = "NVX EXCHANGE 01 ABCD/EFGH/IJKL  END";
  ASSERT_EQ(banner[20], '/');
  ASSERT_EQ(banner[25], '/');
  // The banner is fed as a line first, so its fields are known when the ETB arrives.
  Feed(banner + "\r\n");
  ps.EscSent = true;
  Feed("\x17");
  ASSERT_EQ(host.sent.size(), 1u);
  // The banner fields go into the command out of order: EFGH after H', IJKL as field 5, ABCD as
  // field 7. 10010 is IpUserLDEV.
  EXPECT_EQ(host.sent[0],
            "397:1=10010,2=-1,3=H'EFGH,4=0,5=IJKL,6=0,7=ABCD,8=0,9=2,10,output=1000&xrtio;");
  Feed("\x03");
  // The ETX after the command clears EscSent and resets EscMinutes.
  EXPECT_FALSE(ps.EscSent);
  EXPECT_EQ(ps.EscMinutes, 0);
}

// --- Nortel ---------------------------------------------------------------------

class NortelTest : public ReceptionTest {
 protected:
  // In Nortel mode reports have no STX/ETX framing. Their ends come from a new unindented header
  // or from the silence timers.
  NortelTest() { ctx.settings.preferences.Nortel = true; }
  // One tick drains pending input, then runs the silence timeout and then the Nortel timeout.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      rx.EmptyComList();
      rx.SilenceTimeout();
      rx.NortelTimeout();
    }
  }
};

TEST_F(NortelTest, UnindentedLineStartsTheNextReportIndentedOnesContinue) {
  Feed("FIRST REPORT HEADER\r\n        continued line\r\nshort\r\n" + std::string(8, ' ') +
       "x\r\nSECOND REPORT HEADER\r\n");
  // 'short' and both indented lines join the first report. SECOND REPORT HEADER closes it and
  // stays collected as the next report.
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].lines,
            (std::vector<std::string>{"FIRST REPORT HEADER", "        continued line", "short",
                                      "        x"}));
  EXPECT_EQ(Received(), std::vector<std::string>{"SECOND REPORT HEADER"});
}

TEST_F(NortelTest, LinesAreHandedOverHalfASecondAfterTheLastCharacter) {
  Feed("REPORT HEADER LINE\r\nA1\r\nA2\r\n");
  Ticks(4);
  EXPECT_TRUE(host.stored.empty());
  // Four ticks leave the lines collected; the fifth hands them over with flag 16 and sets
  // HeaderPending for the next report.
  Ticks(1);
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].flag, 16);
  EXPECT_TRUE(ps.HeaderPending);
}

TEST_F(NortelTest, CutWhileTheStoreWriterIsBusyKeepsTheTwoReportsApart) {
  Feed("FIRST REPORT HEADER\r\nA1\r\nA2\r\n");
  ctx.state.StoreBusy = true;
  // After a cut, short lines wait for a header again; an indented long one is kept.
  Feed("SECOND REPORT HEADER\r\nB1\r\n        continued B1\r\n");
  // The new header could not close the first report while the writer was busy. The store is
  // deferred and the feed stops instead of appending.
  EXPECT_TRUE(deferred);
  EXPECT_TRUE(host.stored.empty());
  // The feed waits; nothing joins the first report.
  EXPECT_EQ(Received(), (std::vector<std::string>{"FIRST REPORT HEADER", "A1", "A2"}));
  ctx.state.StoreBusy = false;
  IdlePass();
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].lines, (std::vector<std::string>{"FIRST REPORT HEADER", "A1", "A2"}));
  // Only after the idle pass has stored the first report does the held input go on into an empty
  // list.
  rx.EmptyComList();
  EXPECT_EQ(Received(), (std::vector<std::string>{"SECOND REPORT HEADER", "        continued B1"}));
}

TEST_F(NortelTest, TimeOutWhileTheStoreWriterIsBusyWaitsForTheIdleHandler) {
  Feed("REPORT HEADER LINE\r\nA1\r\nA2\r\n");
  ctx.state.StoreBusy = true;
  // The timeout fires while the writer is busy, so the hand-over is deferred rather than lost.
  Ticks(5);
  EXPECT_TRUE(deferred);
  ctx.state.StoreBusy = false;
  // Input arriving before the idle pass is held, even though the writer is free again.
  Feed("NEXT REPORT HEADER\r\n");
  EXPECT_EQ(Received().size(), 3u);  // nothing joined while the store waited
  IdlePass();
  ASSERT_EQ(host.stored.size(), 1u);
  // The held header is collected only after the idle pass has stored the waiting report.
  rx.EmptyComList();
  EXPECT_EQ(Received(), std::vector<std::string>{"NEXT REPORT HEADER"});
}

// --- Stalls and the busy store writer -------------------------------------------

TEST_F(ReceptionTest, SilentReportOfMoreThanFourLinesIsEndedByAnInjectedEtx) {
  Feed("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\nA4\r\n");
  // The header plus four body lines make five. 51 silent ticks pass with nothing stored; the next
  // drain handles the injected ETX and stores the report.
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
  // Even 500 silent ticks leave a four-line report collected.
  for (int tick = 0; tick < 500; ++tick) {
    rx.EmptyComList();
    rx.SilenceTimeout();
  }
  EXPECT_TRUE(host.stored.empty());
  EXPECT_EQ(Received().size(), 4u);
}

TEST_F(ReceptionTest, StxWhileTheStoreWriterIsBusyStopsTheFeedUntilTheIdleHandlerStored) {
  Feed("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n");
  ctx.state.StoreBusy = true;
  // The next header follows STX on the same line: it must not join the old report.
  Feed("\x02" + kHeader + "\r\nB1\r\n");
  // STX while busy defers the store and holds the rest of the input, so neither the new header nor
  // B1 is added to the four old lines.
  EXPECT_TRUE(deferred);
  EXPECT_EQ(Received().size(), 4u);
  rx.EmptyComList();  // still put off
  EXPECT_EQ(Received().size(), 4u);
  ctx.state.StoreBusy = false;
  IdlePass();
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0].lines.back(), "A3");
  // Once the old report is stored, the held STX starts a new list, and the header on the STX line
  // counts.
  rx.EmptyComList();
  EXPECT_EQ(Received(), (std::vector<std::string>{kHeader, "B1"}));
}

TEST_F(ReceptionTest, FeedPausesWhileTheModemIsLent) {
  // While the modem is taken, input is kept but not framed; the first drain after release delivers
  // the whole report.
  ctx.state.ModemTaken = true;
  Feed(Report(3));
  EXPECT_TRUE(host.stored.empty());
  ctx.state.ModemTaken = false;
  rx.EmptyComList();
  EXPECT_EQ(host.stored.size(), 1u);
}

// --- Bad input ------------------------------------------------------------------

TEST_F(ReceptionTest, EndlessLineIsFiledInPiecesWithoutGrowingTheBuffers) {
  const std::string line(100000, 'L');
  Feed("\x02\r\n" + kHeader + "\r\n");
  // 100000 characters with no line end, fed in slices of 7000.
  for (std::size_t at = 0; at < line.size(); at += 7000) {
    rx.ComPort1TriggerAvail1(std::string_view(line).substr(at, 7000));
    // ComLine and PortLine stay below kMaxLineLength after every slice, so the line is split
    // rather than grown.
    EXPECT_LT(ps.ComLine.size(), kMaxLineLength);
    rx.EmptyComList();
    EXPECT_LT(ps.PortLine.size(), kMaxLineLength);
  }
  Feed("\r\nB\r\n\x03");
  ASSERT_EQ(host.stored.size(), 1u);
  std::string joined;
  // Leaving out the header and the final B, each piece fits kMaxLineLength, and the pieces join
  // back into the fed line with nothing lost.
  for (std::size_t i = 1; i + 1 < host.stored[0].lines.size(); ++i) {
    EXPECT_LE(host.stored[0].lines[i].size(), kMaxLineLength);
    joined += host.stored[0].lines[i];
  }
  EXPECT_EQ(joined, line);
}

TEST_F(ReceptionTest, ReportThatNeverEndsIsFiledInPartsMarkedCutShort) {
  Feed("\x02\r\n" + kHeader + "\r\n");
  const std::string line(255, 'x');
  std::string chunk;
  for (int i = 0; i < 100; ++i) chunk += line + "\r\n";
  // Each feed adds 100 lines of 255 characters to a report with no ETX. Ten feeds beyond the cap
  // make sure it is reached.
  for (std::size_t n = 0; n < kMaxReportStoredLines / 100 + 10; ++n) {
    Feed(chunk);
    // The collected list stays within kMaxReportStoredLines after each feed.
    ASSERT_LE(static_cast<std::size_t>(ctx.lists.ReceivedLines->Count()), kMaxReportStoredLines);
  }
  ASSERT_EQ(host.stored.size(), 1u);
  // At the cap the report is filed once with flag 2, the same mark a report cut short by STX gets.
  EXPECT_EQ(host.stored[0].flag, 2);
  EXPECT_EQ(host.stored[0].lines.size(), kMaxReportStoredLines);
}

TEST_F(ReceptionTest, BinaryNoiseAndEtxStormsAreSurvived) {
  std::string noise;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    // A fixed linear congruential step gives the same 200000 bytes on every run, taking the top
    // byte of each state.
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>(seed >> 24);
  }
  Feed(noise);
  Feed(std::string(10000, '\x03'));
  // 10000 ETXs would mean 10000 ACKs, but 8192 free positions bound them, since each PutChar uses
  // one.
  EXPECT_LE(host.raw.size(), 8192u) << "ACKs stop when the output buffer is full";
  Feed(Report(5));
  ASSERT_FALSE(host.stored.empty());
  // After the noise a clean report is still framed, and its header opens the last hand-over.
  EXPECT_EQ(host.stored.back().lines.front(), kHeader);
}

TEST_F(ReceptionTest, ClosingStopsEverything) {
  // With Closing set the data event takes nothing in: ComList stays empty, and nothing is stored
  // or written.
  ctx.state.Closing = true;
  Feed(Report(5));
  EXPECT_TRUE(ctx.lists.ComList->empty());
  EXPECT_TRUE(host.stored.empty());
  EXPECT_TRUE(host.raw.empty());
}

}  // namespace
}  // namespace quorlen
