// A link's reception: the bytes of a plain, an MMC and a framed exchange
// become queue items, acknowledgements, answers and log-ins.
#include "links/link_reception.h"

#include <gtest/gtest.h>

#include "support/bytes.h"

#include "link_fixture.h"

namespace quorlen {
namespace {

using testing::Bytes;

// Bytes a link reads, the queue items they become and what goes back.
struct ReadCase {
  const char* name;
  std::string bytes;
  Items items;
  std::string sent;
  bool allowAckn = true;  // plain links only
};

TEST(LinkReception, PlainLinkTurnsBytesIntoQueueItemsAcksAndReplies) {
  const std::string h = Header();
  const ReadCase cases[] = {
      {"escape prefixes cut, short first line dropped",
       "x\x02\x1b[sSHORT\r\n\x1b[1w" + h + "\r\nline\r\n\x03",
       {"x\x02", h, "line", "\x03"},
       "\x06"},
      {"no ACK without AllowAckn", "\x02\r\nAB\r\n\x03", {"\x02", "", "AB", "\x03"}, "", false},
      {"ETX after > is part of a prompt", "USERID>\x03\r\n", {"USERID>"}, ""},
      {"ESC ENQ is answered, not filed", "\x1b\x05", {}, std::string(kAnswerBackString)},
      {"NUL, 0xFF and ETB dropped",
       std::string("\x02"
                   "A\0B\xff\x17"
                   "C\r\n\x03",
                   10),
       {"\x02", "ABC", "\x03"},
       "\x06"},
      {"the not-connected notice is dropped whole",
       "Terminal 7 not connected :\r\nX\x02\r\n",
       {},
       ""},
      {"a line under 2 characters starts no queue", "a\r\nbb\r\n", {"bb"}, ""},
      {"the answer-back after an ETX waits behind its ACK",
       "\x02\r\n" + h + "\r\nL\r\n\x03\x1b\x05",
       {"\x02", "", h, "L", "\x03"},
       "\x06" + std::string(kAnswerBackString)},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.ctx.settings.multiPort.AllowAckn = c.allowAckn;
    rig.Connect(1);
    EXPECT_EQ(rig.ReadIntoQueue(1, c.bytes), c.items);
    // An ETX is acknowledged once its report leaves the queue (the store's
    // inbox took it, or a rule dropped it), and what followed it waits.
    std::string sent = rig.TakeSent(1);
    EXPECT_EQ(sent.find('\x06'), std::string::npos);
    rig.manager.Pump();
    sent += rig.TakeSent(1);
    EXPECT_EQ(sent, c.sent);
  }
}

// --- MMC -----------------------------------------------------------------

struct MmcRig : LinkRig {
  MmcRig() {
    MultiPortSettings& m = ctx.settings.multiPort;
    m.EpgUserid = "QUSER";
    m.EpgPassword = "PW";
    m.EpgLdev = "LDEV1";
    Connect(2, false, true);
  }
  void LogIn(const std::string& reply) {
    Run(500);
    EXPECT_EQ(TakeSent(2), "\x1b");
    Receive(2, "\r\n" + std::string(16, ' ') + "AAAA/BBBB/CCCC  TIME\r\n");
    Receive(2, "ENTER USERID <");
    EXPECT_EQ(TakeSent(2), "QUSER;");
    Receive(2, "\r\nENTER PASSWORD <");
    EXPECT_EQ(TakeSent(2), "PW;");
    Receive(2, "\r\n\x17");
    EXPECT_EQ(TakeSent(2),
              "397:1=LDEV1,2=-1,3=H'BBBB,4=0,5=CCCC,6=0,7=AAAA,8=0,9=2,10,OUTPUT=1000&XRTIO;");
    Receive(2, reply);
  }
};

TEST(MmcLink, LogInOwnReplyAndRepeatedReportAreNotFiled) {
  MmcRig rig;
  rig.LogIn("\x02\r\n" + Header("REPLY") + "\r\n    SEQ=0042\r\nEXECUTED\r\n\x03");
  EXPECT_EQ(rig.manager.row(2).logOn, "AAAA/BBBB/CCCC");
  EXPECT_EQ(rig.manager.link(2).LoginStates, 3);
  // The repeated report, split anywhere, is held back until its ETX.
  rig.Receive(2, "\x02\r\n" + Header("REPEAT") + "\r\n    SEQ=00");
  rig.Receive(2, "42\r\nAGAIN\r\n");
  rig.Receive(2, "\x03\x02\r\n" + Header("GENUINE") + "\r\n    SEQ=0043\r\nNEW\r\n\x03");
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0][1], Header("GENUINE"));
  EXPECT_EQ(rig.TakeSent(2), "\x06");  // only the genuine report is acknowledged
}

// A report held back for the own reply's end that passes the queue's bound
// is dropped and named on one line of the error log, as every dropped report
// is: its header, else its first text, with no line end or control byte.
TEST(MmcLink, AReportHeldBackPastTheBoundIsDroppedAndNamedOnOneLine) {
  for (const bool withHeader : {true, false}) {
    SCOPED_TRACE(withHeader);
    MmcRig rig;
    rig.LogIn("\x02\r\n" + Header("REPLY") + "\r\n    SEQ=0042\r\nEXECUTED\r\n\x03");
    std::string report = "\x02\r\n";
    report += withHeader ? Header("HUGE") + "\r\n" : "FIRST\nSECOND\x01\r\n";
    const std::string line(99, 'X');
    while (report.size() <= 1000000) report += line + "\r\n";
    rig.Receive(2, report);
    // A read takes a bounded piece: all of it is read within the log-in's time.
    while (!rig.transport.at(2).incoming.empty()) rig.manager.Pump();
    rig.Receive(2, "\x02\r\n" + Header("AFTER") + "\r\n    SEQ=0043\r\nNEW\r\n\x03");
    ASSERT_EQ(rig.filed.size(), 1u);
    EXPECT_EQ(rig.filed[0][1], Header("AFTER"));
    const std::string name = withHeader ? Trimmed(Header("HUGE")) : "FIRST SECOND";
    const auto& said = rig.ctx.state.errorLog.Pending();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(": the report \"" + name +
                           "\" was held back past 1000000 characters: dropped"),
              std::string::npos)
        << said[0];
  }
}

TEST(MmcLink, ReplyWithoutSequenceNumberDiscardsNothingAfterIt) {
  MmcRig rig;
  rig.LogIn("\x02\r\nEXECUTED\r\n\x03");
  EXPECT_EQ(rig.manager.link(2).LoginStates, 0);
  rig.Receive(2, "\x02\r\n" + Header("NEXT") + "\r\n    SEQ=0001\r\nX\r\n\x03");
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0][1], Header("NEXT"));
}

TEST(MmcLink, LongReportSurvivesThePurgeAndDialogueTextDoesNot) {
  MmcRig rig;
  rig.LogIn("\x02\r\nEXECUTED\r\n\x03");
  std::string junk;
  for (int i = 0; i < 450; ++i) junk += "PROMPT TEXT\r\n";
  rig.Receive(2, junk);
  EXPECT_LE(rig.manager.link(2).LinkQueue.size(), 400u);
  std::string report = "\x02\r\n" + Header("LONG");
  for (int i = 0; i < 450; ++i) report += "\r\nLINE " + std::to_string(i);
  rig.Receive(2, report + "\r\n\x03");
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0].size(), 453u);
}

TEST(MmcLink, IdleLinkLogsInAgainAfterTwentyFiveMinutesWithItsOwnReplyNumber) {
  MmcRig rig;
  rig.LogIn("\x02\r\n" + Header("REPLY") + "\r\n    SEQ=0042\r\nEXECUTED\r\n\x03");
  for (int m = 0; m < 24; ++m) rig.manager.Tick60s();
  rig.Receive(2, "x");  // one byte restarts the count
  for (int m = 0; m < 24; ++m) rig.manager.Tick60s();
  EXPECT_EQ(rig.TakeSent(2), "");
  rig.manager.Tick60s();
  EXPECT_EQ(rig.TakeSent(2), "\x1b");
  EXPECT_EQ(rig.manager.link(2).LoginStates, 1);

  // The new command's reply has its own number: only its repetition is
  // dropped, a report carrying the first reply's number is filed.
  rig.Receive(2, "\r\n\x17");
  EXPECT_NE(rig.TakeSent(2).find("OUTPUT=1000&XRTIO;"), std::string::npos);
  rig.Receive(2, "\x02\r\n" + Header("REPLY2") + "\r\n    SEQ=0099\r\nEXECUTED\r\n\x03");
  rig.Receive(2, "\x02\r\n" + Header("OLDSEQ") + "\r\n    SEQ=0042\r\nX\r\n\x03");
  rig.Receive(2, "\x02\r\n" + Header("REPEAT") + "\r\n    SEQ=0099\r\nX\r\n\x03");
  rig.Receive(2, "\x02\r\n" + Header("AFTER") + "\r\n    SEQ=0100\r\nX\r\n\x03");
  std::vector<std::string> headers;
  for (const Items& r : rig.filed) headers.push_back(r[1]);
  EXPECT_EQ(headers, (Items{Header("OLDSEQ"), Header("AFTER")}));
}

// --- framed --------------------------------------------------------------

TEST(FramedLink, FramesBecomeItemsAndAnswers) {
  const std::string h = Header();
  const ReadCase cases[] = {
      {"text frame with blank compression",
       Bytes({6, 0, 0, 8, 2, 0, 0x41, 0x42, 0x85, 0x43, 0x0D, 0x0A}),
       {"AB     C"},
       ""},
      {"type 7 answered at once, also as a lone 6-byte frame",
       Bytes({6, 0, 0, 2, 7, 0}),
       {},
       Bytes({6, 0, 0, 2, 8, 0})},
      {"two frames and part of a third",
       EpgFrame(2, "X1\r\n") + EpgFrame(5, "X2\r\n") + EpgFrame(2, "X3\r\n").substr(0, 7),
       {"X1", "X2"},
       ""},
      {"type 0 and type 9 skipped by their length",
       EpgFrame(0, "junk") + EpgFrame(9, "junk") + EpgFrame(2, "OK\r\n"),
       {"OK"},
       ""},
      {"0xFF is 127 blanks",
       EpgFrame(2,
                "A\xff"
                "B\r\n"),
       {"A" + std::string(127, ' ') + "B"},
       ""},
      {"no frame at all is plain text", "HELLO WORLD\r\n", {"HELLO WORLD"}, ""},
      {"no ACK and no answer-back",
       EpgFrame(2, "\x1b\x05\x02\r\n" + h + "\r\nL\r\n\x03"),
       {"\x02", "", h, "L", "\x03"},
       ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.ctx.settings.multiPort.EPG_Process = 5;
    rig.Connect(3, true);
    rig.TakeSent(3);
    rig.manager.link(3).LoginStates = 0;
    rig.ctx.state.StoreBusy = true;
    EXPECT_EQ(rig.ReadIntoQueue(3, c.bytes), c.items);
    EXPECT_EQ(rig.TakeSent(3), c.sent);
  }
}

// A length too short for a frame, or far beyond what a monitor sends (which
// would swallow the frames behind it): the buffer goes, the link closes for
// the supervisor to open again, and the error log says so.
TEST(FramedLink, BadLengthDropsTheBufferAndClosesTheLink) {
  for (const std::uint8_t high : {0x00, 0x40, 0xFF}) {
    SCOPED_TRACE(high);
    LinkRig rig;
    rig.Connect(3, true);
    rig.Receive(3, Bytes({6, 0, high, 1, 2, 0, 'A', 'B'}) + EpgFrame(2, "NEXT\r\n"));
    EXPECT_FALSE(rig.transport.at(3).open);
    EXPECT_EQ(rig.manager.link(3).LinkStates, kLinkClosed);
    EXPECT_EQ(rig.manager.link(3).frames.buffered(), 0u);
    EXPECT_TRUE(rig.Queue(3).empty());
    EXPECT_NE(rig.manager.eventLog().back().find("Bad frame length"), std::string::npos);
    EXPECT_EQ(rig.Logged("Link 03 : a frame length of " + std::to_string(high * 256 + 1) +
                         " bytes; the link is closed and opened again")
                  .size(),
              1u);
  }
  // The longest length a monitor may give is read as a frame.
  LinkRig rig;
  rig.Connect(3, true);
  rig.manager.link(3).LoginStates = 0;
  std::string longest;
  while (longest.size() + 80 <= kMaxFrameLength - 2) longest += std::string(78, 'x') + "\r\n";
  longest += std::string(kMaxFrameLength - 4 - longest.size(), 'y') + "\r\n";
  rig.Receive(3, EpgFrame(2, longest));
  EXPECT_TRUE(rig.transport.at(3).open);
  const Items queue = rig.Queue(3);
  ASSERT_EQ(queue.size(), 205u);
  EXPECT_EQ(queue.back(), std::string(60, 'y'));
}

TEST(FramedLink, OpenFrameUsesAndKeepsTheProcessNumberOfTheTime) {
  LinkRig rig;  // 10:37:45
  rig.Connect(3, true);
  EXPECT_EQ(rig.TakeSent(3), Bytes({6, 0, 0, 4, 1, 0, 0xA1, 0x02}));
  EXPECT_EQ(rig.ctx.settings.multiPort.EPG_Process, 673);
  EXPECT_EQ(rig.transport.at(3).port, 0);  // connected by the rig, not reopened
}

TEST(FramedLink, MonitorLogInIsPacedAndEndsAtTheFirstReport) {
  LinkRig rig;
  MultiPortSettings& m = rig.ctx.settings.multiPort;
  m.EpgUserid = "QUSER";
  m.EpgPassword = "PW";
  m.EpgLdev = "LDEV1";
  m.EPG_Process = 1;
  rig.Connect(3, true);
  rig.TakeSent(3);
  rig.Receive(3, EpgFrame(2, "MULTI PROCESSOR TEST MONITOR\r\nUSERID:\x03"));
  EXPECT_EQ(rig.TakeSent(3), "");
  rig.Run(110);
  EXPECT_EQ(rig.TakeSent(3), EpgFrame(4, "QUSER\r"));
  rig.Receive(3, EpgFrame(2, "\x03"));
  rig.Run(110);
  EXPECT_EQ(rig.TakeSent(3), EpgFrame(4, "PW\r"));
  rig.Receive(3, EpgFrame(2, "\x03"));
  rig.Run(110);
  EXPECT_EQ(rig.TakeSent(3), EpgFrame(4, "MM\r"));
  rig.Receive(3, EpgFrame(2, "QUSER         AAAA/BBBB/CCCC\r\n"));
  rig.Run(300);
  EXPECT_EQ(rig.manager.link(3).LoginStates, 5);
  rig.Receive(3, EpgFrame(2, "\x03"));
  rig.Run(110);
  EXPECT_EQ(rig.TakeSent(3).substr(6),
            "397:1=LDEV1,2=-1,3=H'BBBB,4=0,5=CCCC,6=0,7=AAAA,8=0,9=2,10,OUTPUT=1000&XRTIO;\r");
  EXPECT_EQ(rig.manager.link(3).LoginStates, 7);
  rig.Receive(3, EpgFrame(2, "\x02\r\n" + Header() + "\r\nR\r\n\x03"));
  EXPECT_EQ(rig.manager.link(3).LoginStates, 0);
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0], (Items{"\x02", Header(), "R", "\x03"}));
}

TEST(FramedLink, LogInTimesOutAfterFifteenSeconds) {
  LinkRig rig;
  rig.ctx.settings.multiPort.EPG_Process = 1;
  rig.Connect(3, true);
  rig.TakeSent(3);
  for (int s = 0; s < 14; ++s) rig.manager.Tick1s();
  EXPECT_EQ(rig.manager.link(3).LoginStates, 1);
  rig.manager.Tick1s();
  EXPECT_EQ(rig.manager.link(3).LoginStates, 0);
  EXPECT_EQ(rig.TakeSent(3), Bytes({6, 0, 0, 2, 6, 0}));
}

}  // namespace
}  // namespace quorlen
