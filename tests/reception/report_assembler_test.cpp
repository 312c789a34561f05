/*
 * Tests ReportAssembler, which takes bytes from an exchange's main port, a link or an imported
 * file, cuts them into lines and passes reports, acknowledgements, answers and link items to a
 * ReceptionEvents receiver through OnEvent. Receive only queues bytes and Feed works through the
 * queue, so events appear only during Feed. The Receiver double records every event, and its
 * return value lets a test stop the feed. AssemblerTest pairs a fresh Receiver with an assembler,
 * and table-driven suites check framing, import and link rules. Further tests cover CutShort, the
 * log-in dialogue, size bounds, and two interleaved assemblers that must not affect each other.
 */
#include "reception/report_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;
using Kind = ReceptionEvent::Kind;

// A header line of 16 or more characters, as the exchange prints it.
const std::string kHeader = "    NORTH             2024-03-10  11:00:00";
// Exactly 16 characters, the shortest line that ends the wait for a header after STX.
const std::string kLong16 = "SIXTEEN CHARS..!";

// One report as the receiver took it. In the expectations, flags 2 marks a report cut short and 0
// a report that ended normally. The defaulted == lets EXPECT_EQ compare whole vectors of reports.
struct Report {
  std::vector<std::string> lines;
  int flags = 0;
  bool operator==(const Report&) const = default;
};
// Lets gtest print a failing Report as its flags and bracketed lines instead of raw bytes.
void PrintTo(const Report& r, std::ostream* os) {
  *os << "flags " << r.flags << ":";
  for (const std::string& l : r.lines) *os << " [" << l << "]";
}

// What a receiver makes of the events. Main port: the reports it takes (a
// list of 2 lines or fewer stays collected, as the store writer leaves it).
// Link: the reports between a start and an end item, as the link's mover
// picks them out, with every item seen.
struct Receiver : ReceptionEvents {
  std::vector<Report> reports;
  std::vector<std::string> sent;
  std::vector<std::string> items;
  int acks = 0;
  int serviceReplies = 0;
  bool busy = false;  // takes the next report but stops the feed
  bool inReport = false;
  Report current;

  // The return value tells the assembler whether to keep feeding. Only a Report event taken while
  // busy returns false.
  bool OnEvent(ReceptionEvent& e) override {
    switch (e.kind) {
      case Kind::Ack:
        ++acks;
        return true;
      case Kind::Send:
        sent.emplace_back(e.text);
        return true;
      case Kind::ServiceReply:
        ++serviceReplies;
        return true;
      case Kind::EndMark:
        return true;
      case Kind::Report:
        // A list of 2 lines or fewer is accepted without being copied or cleared, so it stays in
        // the assembler's collected lines. Collected() then still shows it, as in the one-line
        // case after EndReport.
        if (e.lines->size() <= 2 && !busy) return true;
        // The ACK that belongs to a report is counted only when the report is taken, so an ETX
        // that ends a report adds its ACK here rather than at the ETX itself.
        if (e.ack) ++acks;  // the report is taken: its ACK goes out
        reports.push_back({{e.lines->begin(), e.lines->end()}, e.flags});
        // Clearing through the pointer empties the assembler's own list. This is how a taken
        // report leaves Collected() empty.
        e.lines->clear();
        // When busy, the report is still recorded but false stops Feed right after it, and the
        // rest stays in the backlog.
        return !busy;
      // Link mode: every Start, Line and End text is kept in items in order. The lines between a
      // Start and the next End form one report.
      case Kind::Start:
        items.emplace_back(e.text);
        inReport = true;
        current = {};
        return true;
      case Kind::Line:
        items.emplace_back(e.text);
        if (inReport) current.lines.emplace_back(e.text);
        return true;
      case Kind::End:
        items.emplace_back(e.text);
        if (inReport) reports.push_back(current);
        inReport = false;
        return true;
    }
    return true;
  }
};

AssemblerConfig Link() {
  AssemblerConfig c;
  c.mode = AssemblerMode::Link;
  return c;
}

// The ldev value becomes field 1 of the assignment command, "1=10010".
AssemblerConfig Login() {
  AssemblerConfig c;
  c.loginDialogue = true;
  c.user = "OPER";
  c.password = "S3CRET";
  c.ldev = "10010";
  return c;
}

// Builds an STX line, the header, then bodyLines numbered lines, each ending in CRLF, and a bare
// ETX. For example, Framed(3) gives the header plus 3 body lines, which is 4 lines and enough for
// a report.
std::string Framed(int bodyLines) {
  std::string r = "\x02\r\n" + kHeader + "\r\n";
  for (int i = 0; i < bodyLines; ++i) r += "  BODY " + std::to_string(i) + "\r\n";
  return r + "\x03";
}

class AssemblerTest : public ::testing::Test {
 protected:
  // Replaces the whole configuration through config(). Tests call it before they feed anything.
  void Use(AssemblerConfig c) { rx.config() = std::move(c); }
  // Copies the assembler's lines collected so far into a vector so they can be compared.
  std::vector<std::string> Collected() const { return {rx.lines().begin(), rx.lines().end()}; }

  // out is declared before rx, so it is built first and already exists when rx is constructed with
  // a reference to it.
  Receiver out;
  ReportAssembler rx{out};
};

// --- Main port: framing -----------------------------------------------------------

struct FramingCase {
  const char* name;
  std::string input;
  std::vector<Report> reports;
  std::vector<std::string> left;  // lines still collected at the end
};
// Prints only the case name, so a failing parameter is named instead of dumped as bytes.
void PrintTo(const FramingCase& c, std::ostream* os) {
  *os << c.name;
}

class Framing : public AssemblerTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, HandsOverWhatTheRulesSay) {
  const FramingCase& c = GetParam();
  rx.Feed(c.input);
  EXPECT_EQ(out.reports, c.reports) << Hex(c.input);
  EXPECT_EQ(Collected(), c.left);
}

// Worked rules: the header plus 3 lines makes 4 and is filed, while the header plus 2 stays
// collected until the next STX drops it. A new STX before any ETX files the open 4 lines with
// flags 2 and starts collecting again from the new header. After shift-out, ETX still counts but
// the character after it is lost, so the Z vanishes.
INSTANTIATE_TEST_SUITE_P(
    MainPort, Framing,
    ::testing::Values(
        FramingCase{"report_between_stx_and_etx",
                    Framed(3),
                    {{{kHeader, "  BODY 0", "  BODY 1", "  BODY 2"}, 0}},
                    {}},
        FramingCase{"three_lines_are_not_a_report",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\n\x03",
                    {},
                    {kHeader, "A1", "A2"}},
        FramingCase{"three_lines_are_discarded_at_the_next_stx",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\n\x03\x02\r\n",
                    {},
                    {}},
        FramingCase{"stx_without_etx_cuts_the_report_short",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n\x02\r\n" + kHeader + "\r\n",
                    {{{kHeader, "A1", "A2", "A3"}, 2}},
                    {kHeader}},
        FramingCase{"short_lines_after_stx_wait_for_the_header",
                    "\x02\r\nshort\r\n\r\n" + kLong16 + "\r\n\r\nB\r\nC\r\n\x03",
                    {{{kLong16, "", "B", "C"}, 0}},
                    {}},
        FramingCase{"before_any_stx_lines_of_two_characters_collect", "x\r\nab\r\n", {}, {"ab"}},
        FramingCase{"escape_prefix_alone_is_dropped",
                    "\x02\r\n" + kHeader + "\r\n\x1B[s\r\nA\r\nB\r\nC\r\n\x03",
                    {{{kHeader, "A", "B", "C"}, 0}},
                    {}},
        FramingCase{"escape_prefix_keeps_200_characters",
                    "\x02\r\n" + kHeader + "\r\n\x1B[1w" + std::string(250, 'w') + "\r\n" +
                        std::string(250, 'p') + "\r\nB\r\n\x03",
                    {{{kHeader, std::string(200, 'w'), std::string(250, 'p'), "B"}, 0}},
                    {}},
        FramingCase{"nul_lf_and_255_are_ignored",
                    "\x02\r\n" + kHeader + "\r\nA\x00\xFF" + "1\n\r\nA2\r\nA3\r\n\x03",
                    {{{kHeader, "A1", "A2", "A3"}, 0}},
                    {}},
        FramingCase{"shift_out_drops_itself_and_the_next_character",
                    "\x02\r\n" + kHeader + "\r\nA\x0EX1\r\nA2\r\nA3\r\n\x03",
                    {{{kHeader, "A1", "A2", "A3"}, 0}},
                    {}},
        FramingCase{"shift_out_passes_etx_and_drops_the_character_after_it",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n\x0E\x03Z\r\n",
                    {{{kHeader, "A1", "A2", "A3"}, 0}},
                    {}},
        FramingCase{"shift_out_twice_drops_both_and_ends_the_rule",
                    "\x0E\x0E"
                    "ab\r\n",
                    {},
                    {"ab"}},
        FramingCase{"esc_enq_discards_the_partial_line",
                    "PARTIAL\x1B\x05REST OF LINE\r\n",
                    {},
                    {"REST OF LINE"}},
        FramingCase{"angle_bracket_is_never_kept_without_the_dialogue",
                    "USERID <  more text\r\n",
                    {},
                    {"USERID   more text"}}));

// --- Import: framing ----------------------------------------------------------------

// A file's reports keep their leading STX item, and that item counts among
// the 4 lines a report needs. A file has no shift-out, answer-back, log-in
// or ACK: those bytes are text.
class ImportFraming : public AssemblerTest, public ::testing::WithParamInterface<FramingCase> {};

// In import mode the STX item counts toward the 4 lines. STX, header, A1 and A2 are filed, while
// STX, header and A1 are dropped at the ETX. No ACK or Send event may appear.
TEST_P(ImportFraming, HandsOverWhatTheRulesSay) {
  const FramingCase& c = GetParam();
  AssemblerConfig import;
  import.mode = AssemblerMode::Import;
  Use(import);
  rx.Feed(c.input);
  EXPECT_EQ(out.reports, c.reports) << Hex(c.input);
  EXPECT_EQ(Collected(), c.left);
  EXPECT_EQ(out.acks, 0);
  EXPECT_TRUE(out.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportFraming,
    ::testing::Values(
        FramingCase{"report_behind_its_stx_item",
                    Framed(3),
                    {{{"\x02", kHeader, "  BODY 0", "  BODY 1", "  BODY 2"}, 0}},
                    {}},
        FramingCase{"the_stx_item_and_three_lines_are_a_report",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\n\x03",
                    {{{"\x02", kHeader, "A1", "A2"}, 0}},
                    {}},
        FramingCase{
            "fewer_are_dropped_at_the_mark", "\x02\r\n" + kHeader + "\r\nA1\r\n\x03", {}, {}},
        FramingCase{"stx_without_etx_cuts_the_report_short",
                    "\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\n\x02\r\n" + kHeader + "\r\n",
                    {{{"\x02", kHeader, "A1", "A2"}, 2}},
                    {"\x02", kHeader}},
        FramingCase{"short_lines_after_a_mark_wait_for_the_header",
                    "\x02\r\nshort\r\n\r\n" + kLong16 + "\r\n\r\nB\r\n\x03",
                    {{{"\x02", kLong16, "", "B"}, 0}},
                    {}},
        FramingCase{"escape_prefix_keeps_200_characters",
                    "\x02\r\n" + kHeader + "\r\n\x1B[1w" + std::string(250, 'w') + "\r\nB\r\n\x03",
                    {{{"\x02", kHeader, std::string(200, 'w'), "B"}, 0}},
                    {}},
        FramingCase{"shift_out_esc_enq_and_prompts_are_text",
                    "\x02\r\n" + kHeader + "\r\nA\x0EX\r\nP\x1B\x05Q\r\nUSERID <\r\n\x03",
                    {{{"\x02", kHeader, "A\x0EX", "P\x1B\x05Q", "USERID <"}, 0}},
                    {}},
        FramingCase{"lf_and_255_are_ignored",
                    "\x02\r\n" + kHeader + "\r\nA\xFF" + "1\n\r\nA2\r\n\x03",
                    {{{"\x02", kHeader, "A1", "A2"}, 0}},
                    {}}));

// Receive only queues the bytes. The 3 ETX, including the one after shift-out, are acknowledged
// during the later Feed, and the report's ETX brings the total to 4.
TEST_F(AssemblerTest, EveryEtxIsAcknowledgedAsTheFeedMeetsItButNotOnTheServiceLink) {
  rx.Receive("\x03\x03\x0E\x03");
  EXPECT_EQ(out.acks, 0);  // not before the feed
  rx.Feed();
  EXPECT_EQ(out.acks, 3);
  rx.Feed("\x02\r\n" + kHeader + "\r\nA\r\nB\r\nC\r\n\x03");
  EXPECT_EQ(out.acks, 4);  // with the report it ends
  EXPECT_EQ(out.serviceReplies, 0);

  AssemblerConfig service;
  service.serviceLink = true;
  Receiver serviceOut;
  ReportAssembler serviceLink(serviceOut, service);
  // On the service link, shift-out and ETX give one service reply and no ACK. The next character A
  // is not dropped, so all 17 letters form the line.
  serviceLink.Feed(
      "\x0E\x03"
      "ABCDEFGHIJKLMNOPQ\r\n");
  EXPECT_EQ(serviceOut.acks, 0);
  EXPECT_EQ(serviceOut.serviceReplies, 1);
  // On the service link the character after the reply's ETX is kept.
  EXPECT_EQ(serviceLink.lines(), StringList{"ABCDEFGHIJKLMNOPQ"});
}

TEST_F(AssemblerTest, EscEnqIsAnsweredWithTheAnswerBack) {
  rx.Feed("PARTIAL\x1B\x05");
  ASSERT_EQ(out.sent.size(), 1u);
  // The answer-back is compared as hex so that a mismatch prints readably.
  EXPECT_EQ(Hex(out.sent[0]),
            Hex(Bytes({0x02, 0x41, 0x49, 0x56, 0x54, 0x60, 0x60, 0x20, 0x20, 0x20, 0x0D, 0x04})));
}

// The backlog holds the STX and the header with A1 to A3, which is 5 items. The 8 bytes of
// "SIXTEEN " wait for their CRLF.
TEST_F(AssemblerTest, LinesWaitForTheFeedAndAnIncompleteLineWaitsForItsEnd) {
  rx.Receive("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\nSIXTEEN ");
  EXPECT_EQ(rx.backlog(), 5u);  // STX and four lines; "SIXTEEN " is still arriving
  EXPECT_TRUE(out.reports.empty());
  // The silence end goes before the line still arriving.
  rx.QueueEnd();
  rx.Feed();
  EXPECT_EQ(rx.backlog(), 0u);
  ASSERT_EQ(out.reports.size(), 1u);
  EXPECT_EQ(out.acks, 0) << "an end put in by the receiver is not acknowledged";
  rx.Feed("CHARS OR MORE\r\n");
  EXPECT_EQ(Collected(), std::vector<std::string>{"SIXTEEN CHARS OR MORE"});
}

// The receiver takes the flags-2 report but stops the feed, so Feed returns false with 2 items
// queued. The next Feed turns them into the collected header and B1.
TEST_F(AssemblerTest, AReceiverThatCannotTakeAReportStopsTheFeedRightAfterIt) {
  out.busy = true;
  // The next header follows STX on the same line: it must not join the old report.
  EXPECT_FALSE(
      rx.Feed("\x02\r\n" + kHeader + "\r\nA1\r\nA2\r\nA3\r\n\x02" + kHeader + "\r\nB1\r\n"));
  ASSERT_EQ(out.reports.size(), 1u);
  EXPECT_EQ(out.reports[0].flags, 2);
  EXPECT_TRUE(Collected().empty());
  EXPECT_EQ(rx.backlog(), 2u);
  out.busy = false;
  EXPECT_TRUE(rx.Feed());
  EXPECT_EQ(Collected(), (std::vector<std::string>{kHeader, "B1"}));
}

// CutShort first feeds whatever waits, then files what is collected and leaves no lines or bytes
// behind. Twenty lines make one report with flags 2. A complete report already waiting is filed
// with flags 0 before the open one, and the partial "HALF" is discarded. Three lines are dropped.
TEST_F(AssemblerTest, CutShortFeedsWhatWaitsThenFilesFourLinesOrMore) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"twenty_lines_without_etx",
       [] {
         std::string s = "\x02\r\n" + kHeader + "\r\n";
         for (int i = 1; i < 20; ++i) s += "L" + std::to_string(i) + "\r\n";
         return s;
       }(),
       {{[] {
           std::vector<std::string> l{kHeader};
           for (int i = 1; i < 20; ++i) l.push_back("L" + std::to_string(i));
           return l;
         }(),
         2}}},
      {"a_complete_report_waiting_is_filed_normally_first",
       Framed(3) + "\x02\r\n" + kHeader + "\r\nA\r\nB\r\nC\r\nHALF",
       {{{kHeader, "  BODY 0", "  BODY 1", "  BODY 2"}, 0}, {{kHeader, "A", "B", "C"}, 2}}},
      {"three_lines_are_dropped", "\x02\r\n" + kHeader + "\r\nA\r\nB\r\n", {}},
  };
  for (const Case& c : cases) {
    Receiver fresh;
    ReportAssembler a(fresh);
    a.Receive(c.input);  // not fed yet
    EXPECT_TRUE(a.CutShort()) << c.name;
    EXPECT_EQ(fresh.reports, c.reports) << c.name;
    EXPECT_EQ(a.lineCount(), 0u) << c.name;
    EXPECT_EQ(a.waitingBytes(), 0u) << c.name;
    // What comes next starts afresh, behind the header filter.
    a.Feed("x\r\n" + kLong16 + "\r\n");
    EXPECT_EQ(a.lineCount(), 1u) << c.name;
  }
}

// --- Main port: the log-in dialogue ------------------------------------------------

TEST_F(AssemblerTest, LoginPromptsAreAnsweredUserNameFirst) {
  Use(Login());
  // Both prompts on one line are answered in order, the user name and then the password, each
  // ending in ';'. The dialogue stays pending.
  rx.Feed("\r\nUSERID PASSWORD <");
  EXPECT_EQ(out.sent, (std::vector<std::string>{"OPER;", "S3CRET;"}));
  EXPECT_TRUE(rx.loginPending());
}

TEST_F(AssemblerTest, DialogueEndsAtEtxWithoutStoringAndTheNextSequenceNumberIsRemembered) {
  Use(Login());
  rx.ownReply().PortOwnSeq = 77;
  // A USERID prompt clears the remembered sequence number from 77 to 0.
  rx.Feed("\x02\r\n" + kHeader + "\r\nUSERID <");
  EXPECT_EQ(rx.ownReply().PortOwnSeq, 0);
  // The ETX ends the dialogue. Although more than 4 lines are collected, no report is handed over,
  // and checking of the next sequence number is switched on.
  rx.Feed("\r\nPASSWORD <\r\nLOGGED IN\r\nMORE\r\n\x03");
  EXPECT_TRUE(out.reports.empty());
  EXPECT_FALSE(rx.loginPending());
  EXPECT_TRUE(rx.ownReply().PortOwnSeqCheck);
  // SEQ=0123 on the starred line gives 123. The later SEQ=0456 line leaves it unchanged.
  rx.Feed("\x02\r\n" + kHeader + "\r\n  *    SEQ=0123  00100 REPLY\r\nX\r\nY\r\n");
  EXPECT_EQ(rx.ownReply().PortOwnSeq, 123);
  rx.Feed("Z    SEQ=0456\r\n");
  EXPECT_EQ(rx.ownReply().PortOwnSeq, 123);
}

TEST_F(AssemblerTest, EtbIsAnsweredWithSemicolonOrAfterEscWithTheAssignment) {
  Use(Login());
  // ETB while the log-in is pending is answered with ';' and clears the pending state.
  rx.SetLoginPending(true);
  rx.Feed("\x17");
  EXPECT_EQ(out.sent, std::vector<std::string>{";"});
  EXPECT_FALSE(rx.loginPending());

  // The banner is parsed from the line itself. With ESC marked as sent, the next ETB is answered
  // with the assignment command built from its three fields and the ldev.
  rx.Feed("NVX EXCHANGE 01 ABCD/EFGH/IJKL  END\r\n");
  rx.SetEscSent(true);
  rx.Feed("\x17");
  ASSERT_EQ(out.sent.size(), 2u);
  EXPECT_EQ(out.sent[1],
            "397:1=10010,2=-1,3=H'EFGH,4=0,5=IJKL,6=0,7=ABCD,8=0,9=2,10,output=1000&xrtio;");
  rx.Feed("\x03");
  EXPECT_FALSE(rx.escSent());
  // Without the dialogue, ETB is dropped unanswered.
  rx.config().loginDialogue = false;
  rx.Feed("\x17");
  EXPECT_EQ(out.sent.size(), 2u);
}

// --- Main port: Nortel and bounds ---------------------------------------------------

TEST_F(AssemblerTest, NortelUnindentedLineStartsTheNextReportIndentedOnesContinue) {
  // In this mode a line of 16 or more characters that starts without a blank opens the next
  // report. "short" has 5 characters and the indented lines join the current one.
  rx.config().nortel = true;
  rx.Feed("FIRST REPORT HEADER\r\n        continued line\r\nshort\r\n" + std::string(8, ' ') +
          "x\r\nSECOND REPORT HEADER\r\n");
  ASSERT_EQ(out.reports.size(), 1u);
  EXPECT_EQ(out.reports[0],
            (Report{{"FIRST REPORT HEADER", "        continued line", "short", "        x"}, 0}));
  EXPECT_EQ(Collected(), std::vector<std::string>{"SECOND REPORT HEADER"});
  EXPECT_TRUE(rx.headerPending());
  // Ending the report by timeout offers one line, which the Receiver declines, so it stays
  // collected.
  rx.EndReport(kReportTimedOut);
  EXPECT_EQ(Collected(), std::vector<std::string>{"SECOND REPORT HEADER"})
      << "one line is too short to file; it stays, as the store writer leaves it";
}

// A line of 100000 characters fed in pieces of 7000 bytes must keep the waiting bytes and the
// current line under kMaxLineLength. It is filed in pieces that join back to the whole line.
TEST_F(AssemblerTest, EndlessLineIsFiledInPiecesWithoutGrowingTheBuffers) {
  const std::string line(100000, 'L');
  rx.Feed("\x02\r\n" + kHeader + "\r\n");
  for (std::size_t at = 0; at < line.size(); at += 7000) {
    rx.Feed(std::string_view(line).substr(at, 7000));
    EXPECT_LT(rx.waitingBytes(), kMaxLineLength);
    EXPECT_LT(rx.line().size(), kMaxLineLength);
  }
  rx.Feed("\r\nB\r\n\x03");
  ASSERT_EQ(out.reports.size(), 1u);
  std::string joined;
  const std::vector<std::string>& lines = out.reports[0].lines;
  // Starts at 1 and stops before the last line, so the header and "B" are skipped.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), kMaxLineLength);
    joined += lines[i];
  }
  EXPECT_EQ(joined, line);
}

// Each chunk adds 100 lines of 255 characters. Ten more chunks than the stored-line limit needs
// are fed, and the line count never exceeds that limit.
TEST_F(AssemblerTest, ReportThatNeverEndsIsFiledInPartsMarkedCutShort) {
  rx.Feed("\x02\r\n" + kHeader + "\r\n");
  std::string chunk;
  for (int i = 0; i < 100; ++i) chunk += std::string(255, 'x') + "\r\n";
  for (std::size_t n = 0; n < kMaxReportStoredLines / 100 + 10; ++n) {
    rx.Feed(chunk);
    ASSERT_LE(rx.lineCount(), kMaxReportStoredLines);
  }
  // Exactly one report is filed at the limit, with flags 2, and what follows keeps collecting.
  ASSERT_EQ(out.reports.size(), 1u);
  EXPECT_EQ(out.reports[0].flags, 2);
  EXPECT_EQ(out.reports[0].lines.size(), kMaxReportStoredLines);
}

// --- Links --------------------------------------------------------------------------

struct LinkCase {
  const char* name;
  std::string text;  // one piece of text, as the link's pump takes it
  std::vector<std::string> items;
  int acks;
  std::vector<std::string> sent;
};
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkRules : public AssemblerTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkRules, FileItemsAndAnswers) {
  const LinkCase& c = GetParam();
  Use(Link());
  rx.Feed(c.text);
  EXPECT_EQ(out.items, c.items) << Hex(c.text);
  EXPECT_EQ(out.acks, c.acks);
  EXPECT_EQ(out.sent, c.sent);
}

// Text ahead of a mark stays in that mark's item, as "junk\x02" and "rest\x03" show, and an empty
// item follows the STX line. Only the bare ETX after a report is acknowledged, while "login>\x03"
// does not end it. A not-connected notice drops the whole report, marks included.
INSTANTIATE_TEST_SUITE_P(
    Link, LinkRules,
    ::testing::Values(LinkCase{"report_marks_carry_the_pending_text",
                               "junk\x02\r\nHEAD\nA\nrest\x03",
                               {"junk\x02", "", "HEAD", "A", "rest\x03"},
                               1,
                               {}},
                      LinkCase{"prefixes_are_cut_and_a_short_first_line_after_esc_dropped",
                               "\x02\n\x1B[sSHORT\n\x1B[1w" + kLong16 +
                                   "\n\x1B[s\n\x1BP\x12tail\nplain\n\x03",
                               {"\x02", "", kLong16, "tail", "plain", "\x03"},
                               1,
                               {}},
                      LinkCase{"a_short_first_line_without_esc_is_kept",
                               "\x02\nshort\n\x03",
                               {"\x02", "", "short", "\x03"},
                               1,
                               {}},
                      LinkCase{"outside_a_report_esc_lines_stay_whole",
                               "\x03\n\x1B[sPROMPT\n",
                               {"\x03", "", "\x1B[sPROMPT"},
                               1,
                               {}},
                      LinkCase{"etx_after_a_prompt_mark_is_no_end",
                               "\x02\nA\nlogin>\x03\n\x03",
                               {"\x02", "", "A", "login>", "\x03"},
                               1,
                               {}},
                      LinkCase{"nul_cr_etb_and_255_are_dropped",
                               std::string("\x02\nA\0B\r\x17\xFF"
                                           "C\n",
                                           10),
                               {"\x02", "", "ABC"},
                               0,
                               {}},
                      LinkCase{"esc_enq_alone_is_answered",
                               "\x1B\x05"
                               "X\x1B\x05\n",
                               {"X\x1B\x05"},
                               0,
                               {std::string(kAnswerBackString)}},
                      LinkCase{"a_terminal_not_connected_notice_is_dropped_whole",
                               "\x02\nTerminal 7 not connected : busy\n\x03",
                               {},
                               0,
                               {}}));

// With replies off, neither the ACK nor the answer-back goes out. With replies on and ackReports
// off, only the answer-back is sent.
TEST_F(AssemblerTest, LinkWithoutRepliesSendsNothing) {
  AssemblerConfig c = Link();
  c.replies = false;
  Use(c);
  rx.Feed("\x1B\x05\x02\nA\n\x03");
  EXPECT_EQ(out.acks, 0);
  EXPECT_TRUE(out.sent.empty());
  c.replies = true;
  c.ackReports = false;
  Use(c);
  rx.Feed("\x1B\x05\x03");
  EXPECT_EQ(out.acks, 0);
  EXPECT_EQ(out.sent.size(), 1u);
}

// After ResetReportFlags, the ESC-prefixed short line is no longer taken as the first line after
// STX, so it is kept.
TEST_F(AssemblerTest, LinkQueueEmptiedForSizeStartsTheMarksAfresh) {
  Use(Link());
  rx.Feed("\x02\n");
  rx.ResetReportFlags();
  rx.Feed("\x1B[sSHORT\n");
  EXPECT_EQ(out.items.back(), "SHORT") << "no header filter once the flags are reset";
}

// --- Independence ---------------------------------------------------------------------

// Receivers' streams cut into pieces of 1 to 7 bytes.
std::vector<std::string> Pieces(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t at = 0, n = 1; at < s.size(); at += n, n = n % 7 + 1) {
    out.push_back(s.substr(at, n));
  }
  return out;
}

struct Stream {
  AssemblerConfig config;
  std::string bytes;
};

// Every ordered pair of streams, each stream paired with itself too, is received and fed
// interleaved piece by piece. Each assembler must give exactly what it gives when fed alone.
TEST(Independence, TwoAssemblersInterleavedGiveWhatEachGivesAlone) {
  std::string loginStream = "\r\nUSERID <\r\nPASSWORD <\r\nOK\r\n\x03" + Framed(2) + "\x1B\x05" +
                            "\x02\r\n" + kHeader +
                            "\r\n  *    SEQ=0042  00100\r\nX\r\nY\r\n\x02\r\n";
  AssemblerConfig nortel;
  nortel.nortel = true;
  const std::string link = "hello>\x03\x02\n\x1B[sSHORT\n\x1B[1w" + kLong16 +
                           "\nline\n\x1B\x05\x03junk\n\x02\nA\nB\n\x02\nC\n\x03";
  const Stream streams[] = {
      {{}, Framed(3) + "\x02\r\n" + kHeader + "\r\nA\x0EZ1\r\nA2\r\nA3\r\n\x02" + Framed(5)},
      {Login(), loginStream},
      {nortel,
       "FIRST REPORT HEADER\r\n        more\r\n        more2\r\nSECOND REPORT HEADER\r\nB\r\n"
       "        more\r\nTHIRD REPORT HEADER\r\n"},
      {Link(), link},
      {Link(), "\x02\n\x1B[1w" + kLong16 + "\nX\n\x1B[s\nY\n\x03" + link},
  };
  // The reference run feeds each piece directly with Feed(p) instead of Receive and then Feed.
  auto feedAlone = [](const Stream& s) {
    Receiver out;
    ReportAssembler a(out, s.config);
    for (const std::string& p : Pieces(s.bytes)) a.Feed(p);
    return out;
  };
  for (const Stream& first : streams) {
    for (const Stream& second : streams) {
      Receiver outA, outB;
      ReportAssembler a(outA, first.config), b(outB, second.config);
      const std::vector<std::string> pa = Pieces(first.bytes), pb = Pieces(second.bytes);
      // Runs to the longer list, and the shorter stream simply stops receiving and feeding.
      for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        if (i < pa.size()) a.Receive(pa[i]);
        if (i < pb.size()) b.Receive(pb[i]);
        if (i < pa.size()) a.Feed();
        if (i < pb.size()) b.Feed();
      }
      const Receiver aloneA = feedAlone(first), aloneB = feedAlone(second);
      // Guards against a stream that files nothing, which would make the comparison prove nothing.
      ASSERT_FALSE(aloneA.reports.empty()) << Hex(first.bytes);
      EXPECT_EQ(outA.reports, aloneA.reports);
      EXPECT_EQ(outB.reports, aloneB.reports);
      EXPECT_EQ(outA.sent, aloneA.sent);
      EXPECT_EQ(outB.sent, aloneB.sent);
      EXPECT_EQ(outA.acks, aloneA.acks);
      EXPECT_EQ(outB.acks, aloneB.acks);
    }
  }
}

}  // namespace
}  // namespace quorlen
