#include "links/link_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "link_fixture.h"

namespace quorlen {
namespace {

using Items = std::vector<std::string>;

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(LinkReception, PlainLinkTurnsBytesIntoQueueItemsAcksAndReplies) {
  const std::string h = Header();
  struct Case {
    const char* name;
    std::string bytes;
    Items items;
    std::string sent;
    bool allowAckn = true;
  } cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.ctx.settings.multiPort.AllowAckn = c.allowAckn;
    rig.Connect(1);
    rig.transport.at(1).incoming = c.bytes;
    rig.manager.Readable(1);
    rig.manager.TreatQueue(1);
    EXPECT_EQ(rig.Queue(1), c.items);
    // An ETX is acknowledged once its report leaves the queue (the store's
    // inbox took it, or a rule dropped it), and what followed it waits.
    std::string sent = rig.TakeSent(1);
    EXPECT_EQ(sent.find('\x06'), std::string::npos);
    rig.manager.Pump();
    sent += rig.TakeSent(1);
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(LinkHandOver, ReportIsFiledOnceByteExactWithoutTextAroundIt) {
  LinkRig rig;
  rig.Connect(1);
  const std::string h = Header();
  rig.Receive(1, "prompt\r\n\x02\r\n" + h + "\r\nL2\r\nL3\r\n\x03" + "after\r\n");
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0], (Items{"\x02", h, "L2", "L3", "\x03"}));
  EXPECT_EQ(rig.Queue(1), Items{"after"});
  rig.manager.Pump();
  EXPECT_EQ(rig.filed.size(), 1u);
}

// A store's inbox that refuses keeps the report in its link's queue; the
// link is neither treated (so nothing more is acknowledged) nor read until
// the inbox takes it.
TEST(LinkHandOver, RefusedReportStaysInItsQueueAndNothingIsMerged) {
  LinkRig rig;
  rig.Connect(1);
  const std::string a = "\x02\r\n" + Header("AAA") + "\r\nA1\r\n\x03";
  const std::string b = "\x02\r\n" + Header("BBB") + "\r\nB1\r\n\x03";
  auto acks = [&] {
    const std::string sent = rig.TakeSent(1);
    return std::count(sent.begin(), sent.end(), '\x06');
  };
  rig.ctx.state.StoreBusy = true;
  rig.Receive(1, a);
  rig.Receive(1, b);
  rig.manager.Pump();
  EXPECT_TRUE(rig.filed.empty());
  EXPECT_EQ(acks(), 0);  // the exchange keeps both until the store has them
  rig.ctx.state.StoreBusy = false;
  rig.manager.Pump();
  rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 2u);
  EXPECT_EQ(acks(), 2);
  EXPECT_EQ(rig.filed[0], (Items{"\x02", Header("AAA"), "A1", "\x03"}));
  EXPECT_EQ(rig.filed[1], (Items{"\x02", Header("BBB"), "B1", "\x03"}));

  rig.storeTakes = false;
  rig.Receive(1, a);
  rig.Receive(1, b);
  EXPECT_EQ(rig.manager.ReportsWaiting(), 1);  // b is not even treated
  // Nor does the once-a-second ACK tell the exchange a report is safe.
  rig.ctx.settings.multiPort.AllowAckn = true;
  rig.manager.Tick1s();
  EXPECT_EQ(acks(), 0);
  rig.storeTakes = true;
  rig.manager.Pump();
  rig.manager.Pump();
  rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 4u);
  EXPECT_EQ(rig.filed[3][1], Header("BBB"));
  EXPECT_EQ(acks(), 2);
}

// A link with no store to offer to files nothing, so it tells its exchange
// nothing is safe: no ACK, and the report stays in its queue, as on the main
// port.
TEST(LinkHandOver, NoStoreIsARefusalNotAFiling) {
  LinkRig rig;
  LinkManager bare(rig.ctx, rig.transport, LinkStore{});
  bare.SetView(&rig.view);
  rig.ctx.settings.multiPort.Link(1).Active = true;
  rig.ctx.settings.multiPort.AllowAckn = true;
  bare.link(1).LinkStates = kLinkOpening;
  rig.transport.at(1).open = rig.transport.at(1).connected = true;
  bare.Connected(1);
  rig.TakeSent(1);
  rig.transport.at(1).incoming = "\x02\r\n" + Header("AAA") + "\r\nA1\r\n\x03";
  bare.Pump();
  bare.Pump();
  EXPECT_EQ(rig.TakeSent(1).find('\x06'), std::string::npos);
  EXPECT_EQ(bare.ReportsWaiting(), 1);
}

// What the store's inbox answers decides the ACK of a report: filed or kept
// (the pump) and dropped as too short are acknowledged; at the end of
// reception a report the inbox only keeps is not, since the close may find
// no room for it. An ACK owed on a connection that ended is never sent on
// the next one.
TEST(LinkHandOver, TheAckFollowsWhatTheInboxAnswered) {
  const std::string report = "\x02\r\n" + Header() + "\r\nBODY\r\n\x03";
  struct Case {
    const char* name;
    Offered answer;
    bool atTheEnd;  // FileReceived instead of the pump
    long acks;
  } cases[] = {
      {"filed", Offered::kFiled, false, 1},         {"kept", Offered::kKept, false, 1},
      {"dropped", Offered::kDropped, false, 1},     {"filed at the end", Offered::kFiled, true, 1},
      {"kept at the end", Offered::kKept, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.answer = c.answer;
    rig.Connect(1);
    rig.transport.at(1).incoming = report;
    if (c.atTheEnd) {
      rig.manager.Readable(1);
      rig.manager.FileReceived();
    } else {
      rig.manager.Pump();
    }
    EXPECT_EQ(rig.manager.ReportsWaiting(), 0);
    const std::string sent = rig.TakeSent(1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x06'), c.acks);
  }

  LinkRig rig;
  rig.Connect(1);
  rig.storeTakes = false;
  rig.Receive(1, report);
  rig.transport.at(1).open = rig.transport.at(1).connected = true;
  rig.manager.link(1).LinkStates = kLinkClosed;
  rig.manager.Connected(1);  // a new connection while the report is held
  rig.storeTakes = true;
  rig.manager.Pump();
  EXPECT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.TakeSent(1), "");
}

TEST(LinkHandOver, TooShortReportAndEndBeforeStartDoNotPrefixTheNext) {
  LinkRig rig;
  rig.Connect(1);
  const std::string full = "\x02\r\n" + Header("OK") + "\r\nBODY\r\n\x03";
  // Three items only (STX, header, ETX): dropped, not carried into the next.
  rig.Receive(1, "\x02\r\n" + Header("SHORT") + "\r\n\x03");
  rig.Receive(1, full);
  // The remains of a report whose start was missed, then a whole one.
  rig.Receive(1, "r1\r\nr2\r\nr3\r\n\x03" + full);
  rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 2u);
  for (const Items& r : rig.filed) EXPECT_EQ(r, (Items{"\x02", Header("OK"), "BODY", "\x03"}));
  // Every ETX is acknowledged, those of what the rules dropped too.
  const std::string sent = rig.TakeSent(1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x06'), 4);
}

TEST(LinkHandOver, DigestShowsThreeTerminalLinesElseEveryLine) {
  for (bool shortDisplay : {true, false}) {
    LinkRig rig;
    rig.ctx.settings.preferences.ShortDisplayInOnline = shortDisplay;
    rig.Connect(1);
    std::string report = "\x02\r\n" + Header();
    for (int i = 2; i <= 8; ++i)
      report += "\r\n    LINE " + std::to_string(i) + " OF THE REPORT TEXT";
    rig.Receive(1, report + "\r\n\x03");
    ASSERT_EQ(rig.filed.size(), 1u);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = rig.view.terminal.find("\r\n", at)) != std::string::npos;
         at += 2) {
      ++lines;
    }
    EXPECT_EQ(lines, shortDisplay ? 3u : 9u);
    if (shortDisplay) {
      EXPECT_NE(rig.view.terminal.find(std::string(44, '-') + "\r\n"), std::string::npos);
    }
  }
}

TEST(LinkHandOver, ImportedReportReachesTheStoreThroughLinkThirtyThree) {
  LinkRig rig;
  StringList lines = {"\x02", Header("IMP"), "I1", "\x03"};
  ASSERT_TRUE(rig.manager.FromFile33Read(lines));
  rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0], (Items{"\x02", Header("IMP"), "I1", "\x03"}));
  EXPECT_EQ(rig.manager.ImportItemsWaiting(), 0);
}

TEST(LinkHandOver, EveryReportKeepsItsOriginThroughTheSharedQueues) {
  // Link 33 carries imports and this program's own reports in one queue; the
  // hand-over queue carries every link's: each report is filed as what it is.
  LinkRig rig;
  rig.Connect(2);
  rig.manager.AddToImportQueue({"\x02", Header("OWN"), "O1", "\x03"});
  ASSERT_TRUE(rig.manager.FromFile33Read({"\x02", Header("IMP"), "I1", "\x03"}));
  rig.transport.at(2).incoming = "\x02\r\n" + Header("LNK") + "\r\nL1\r\n\x03";
  for (int i = 0; i < 3; ++i) rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 3u);
  std::map<std::string, ReportOrigin> by;
  for (std::size_t i = 0; i < 3; ++i) by[rig.filed[i][1].substr(4, 3)] = rig.origins[i];
  EXPECT_EQ(by.at("OWN"), ReportOrigin::OwnReport());
  EXPECT_EQ(by.at("IMP"), ReportOrigin::Imported());
  EXPECT_EQ(by.at("LNK"), ReportOrigin::FromLink(2));
}

TEST(LinkHandOver, CloseFilesReportsAlreadyReceived) {
  LinkRig rig;
  rig.Connect(1);
  rig.transport.at(1).incoming = "\x02\r\n" + Header() + "\r\nX\r\n\x03";
  rig.manager.Readable(1);
  rig.manager.FileReceived();
  EXPECT_EQ(rig.filed.size(), 1u);
  rig.manager.Stop();
  EXPECT_FALSE(rig.transport.at(1).open);
}

TEST(LinkHandOver, QueueOfManyReportsMovesUntilUnderAThousandItems) {
  LinkRig rig;
  rig.Connect(1);
  std::string text;
  for (int r = 0; r < 300; ++r) text += "\x02\r\n" + Header() + "\r\nA\r\n\x03";
  rig.transport.at(1).incoming = text;
  rig.manager.Pump();
  EXPECT_LT(rig.manager.link(1).LinkQueue.size(), 1000u);
  EXPECT_GE(rig.manager.link(1).LinkQueue.size(), 995u);
  for (int i = 0; i < 400; ++i) rig.manager.Pump();
  EXPECT_EQ(rig.filed.size(), 300u);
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
  struct Case {
    const char* name;
    std::string bytes;
    Items items;
    std::string sent;
  } cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.ctx.settings.multiPort.EPG_Process = 5;
    rig.Connect(3, true);
    rig.TakeSent(3);
    rig.manager.link(3).LoginStates = 0;
    rig.ctx.state.StoreBusy = true;
    rig.transport.at(3).incoming = c.bytes;
    rig.manager.Readable(3);
    rig.manager.TreatQueue(3);
    EXPECT_EQ(rig.Queue(3), c.items);
    EXPECT_EQ(rig.TakeSent(3), c.sent);
  }
}

TEST(FramedLink, BadLengthDropsTheBufferAndClosesTheLink) {
  LinkRig rig;
  rig.Connect(3, true);
  rig.Receive(3, Bytes({6, 0, 0, 1, 2, 0, 'A', 'B'}));
  EXPECT_FALSE(rig.transport.at(3).open);
  EXPECT_EQ(rig.manager.link(3).LinkStates, kLinkClosed);
  EXPECT_EQ(rig.manager.link(3).frames.buffered(), 0u);
  EXPECT_NE(rig.manager.eventLog().back().find("Bad frame length"), std::string::npos);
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

// --- supervision ---------------------------------------------------------

TEST(LinkSupervisor, ReopensOneLinkPerStepAndPausesByMode) {
  LinkRig rig;
  for (int n : {1, 2}) {
    LinkSetting& s = rig.ctx.settings.multiPort.Link(n);
    s.Active = true;
    s.Address = "127.0.0.1";
    s.Port = 2300;
    s.MMC = n == 1;
  }
  rig.manager.Tick1s();
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(1).opens, 1);
  EXPECT_EQ(rig.transport.at(2).opens, 0);
  EXPECT_EQ(rig.manager.supervisorWait(), 5);
  for (int s = 0; s < 5; ++s) rig.manager.Tick1s();
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(2).opens, 0);
  rig.manager.Tick1s();
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(2).opens, 1);
  EXPECT_EQ(rig.transport.at(2).port, 2300);
  EXPECT_NE(rig.manager.eventLog().front().find(" Opening Port 01 "), std::string::npos);
}

TEST(LinkSupervisor, KeepAliveAckOncePerSecondOnOpenPlainLinks) {
  struct Case {
    bool allowAckn;
    bool framed;
    std::string expected;
  } cases[] = {{true, false, "\x06"}, {false, false, ""}, {true, true, ""}};
  for (const Case& c : cases) {
    LinkRig rig;
    rig.ctx.settings.multiPort.AllowAckn = c.allowAckn;
    rig.ctx.settings.multiPort.EPG_Process = 1;
    for (int n = 1; n <= 32; ++n) rig.Connect(n, c.framed);
    for (int n = 1; n <= 32; ++n) rig.TakeSent(n);
    rig.manager.Tick1s();
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(rig.TakeSent(n), c.expected) << n;
  }
}

TEST(LinkSupervisor, RemoteDisconnectsGrowThePauseAndApplyEndsIt) {
  LinkRig rig;
  rig.ctx.settings.multiPort.EPG_Process = 1;
  rig.Connect(4, true);
  for (int i = 0; i < 3; ++i) {
    rig.transport.at(4).connected = false;
    rig.manager.RemoteClosed(4);
  }
  EXPECT_EQ(rig.manager.reconnectFactor(), 7);
  EXPECT_EQ(rig.manager.link(4).LinkStates, kLinkRemoteClosed);
  EXPECT_EQ(rig.view.status2, " Remote Disconnect MultiPort=04");
  rig.manager.Tick1s();
  EXPECT_EQ(rig.manager.supervisorWait(), 70);
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(4).port, kFramedPort);
  rig.manager.row(4).active = true;
  rig.manager.row(4).host = "127.0.0.1";
  rig.manager.row(4).name = rig.ctx.tables.ExchangeNames[4];
  rig.manager.Apply();
  EXPECT_EQ(rig.manager.reconnectFactor(), 1);
  EXPECT_LE(rig.manager.supervisorWait(), 10);
}

TEST(LinkSupervisor, LogOnScriptIsSentWithItsDelays) {
  LinkRig rig;
  rig.Connect(4, false, false, "^[~^M^xA");
  rig.manager.link(4).LinkQueue.push_back("old");
  rig.Run(10);
  EXPECT_EQ(rig.TakeSent(4), "\x1b");
  rig.Run(440);
  EXPECT_EQ(rig.TakeSent(4), "");
  rig.Run(60);
  EXPECT_EQ(rig.TakeSent(4), "\r^xA");
  EXPECT_TRUE(rig.manager.link(4).LinkQueue.empty());
}

TEST(LinkSupervisor, SocketErrorIsShownWithAFiveDigitCode) {
  LinkRig rig;
  rig.ctx.tables.ExchangeNames[5] = "EXCH5";
  rig.Connect(5);
  rig.manager.SocketError(5, 995, "Operation aborted");
  EXPECT_EQ(rig.view.status2, " Error 00995 MultiPort=05");
  EXPECT_NE(rig.view.terminal.find("\r\n05: Winsock Error : (00995) Operation aborted"),
            std::string::npos);
  EXPECT_EQ(rig.manager.link(5).LinkStates, kLinkClosed);
  EXPECT_NE(rig.manager.eventLog().back().find(" Port 05 Error EXCH5"), std::string::npos);
  EXPECT_EQ(rig.manager.row(5).hostColour, EditColour::Red);
}

// A peer that stays down: the terminal says so once per outage, and once
// when the link is open again; what the message line said of the link's
// failure goes when it opens. Another link's message stays.
TEST(LinkSupervisor, AnOutageIsOneTerminalLineAndItsMessageGoesWhenTheLinkOpens) {
  LinkRig rig;
  rig.Connect(5);
  rig.Connect(6);
  for (int retry = 0; retry < 4; ++retry) {
    rig.manager.link(5).LinkStates = kLinkOpening;
    rig.manager.SocketError(5, 10061, "Connection refused");
  }
  EXPECT_EQ(rig.view.terminal, "\r\n05: Winsock Error : (10061) Connection refused");
  EXPECT_EQ(rig.view.status2, " Error 10061 MultiPort=05");
  rig.view.terminal.clear();
  rig.Connect(5);
  EXPECT_EQ(rig.view.terminal, "\r\n05: Connected again");
  EXPECT_EQ(rig.view.status2, "");

  // The peer hangs up and comes back.
  rig.transport.at(5).connected = false;
  rig.manager.RemoteClosed(5);
  EXPECT_EQ(rig.view.status2, " Remote Disconnect MultiPort=05");
  rig.Connect(5);
  EXPECT_EQ(rig.view.status2, "");

  // Link 6's failure is not link 5's to clear.
  rig.transport.at(6).connected = false;
  rig.manager.RemoteClosed(6);
  rig.Connect(5);
  EXPECT_EQ(rig.view.status2, " Remote Disconnect MultiPort=06");
}

// --- the table -----------------------------------------------------------

TEST(LinkTable, ApplyTakesRowsAndRefusesOnlyABadPort) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  m.row(1) = LinkRow{true, false, false, "10.0.0.1", "40000", " EX1 ", "LOGIN^M"};
  m.row(2) = LinkRow{true, false, false, "10.0.0.2", "70000", "EX2", ""};
  m.row(3) = LinkRow{true, false, false, "10.0.0.3", "", "EX3", ""};
  m.Apply();
  const MultiPortSettings& s = rig.ctx.settings.multiPort;
  EXPECT_EQ(s.Link(1).Port, 40000);
  EXPECT_TRUE(s.Link(1).Active);
  EXPECT_EQ(s.Link(1).LogOn, "LOGIN^M");
  EXPECT_EQ(rig.ctx.tables.ExchangeNames[1], "EX1");
  EXPECT_EQ(m.row(1).name, "EX1");
  EXPECT_FALSE(s.Link(2).Active);
  EXPECT_EQ(m.row(2).portColour, EditColour::Red);
  EXPECT_EQ(s.Link(3).Port, 23);
  EXPECT_TRUE(s.Link(3).Active);
  bool refused = false;
  for (const std::string& l : m.eventLog())
    refused |= l.find("Port 02 refused") != std::string::npos;
  EXPECT_TRUE(refused);
}

// A link row's name is an exchange name: the Exchange List's rule refuses the
// same names, with the same words, and only that row.
TEST(LinkTable, RowNamesFollowTheExchangeListsRule) {
  struct Case {
    const char* typed;
    const char* kept;  // ExchangeNames[4] afterwards; nullptr: refused
  } cases[] = {{" NORTH ", "NORTH"}, {"..", nullptr},     {".", nullptr}, {"A/B", nullptr},
               {"A\\B", nullptr},    {"X\x01Y", nullptr}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LinkRig rig;
    LinkManager& m = rig.manager;
    rig.ctx.tables.ExchangeNames[4] = "OLD";
    m.row(4) = LinkRow{true, false, false, "10.0.0.4", "23", c.typed, ""};
    m.row(5) = LinkRow{true, false, false, "10.0.0.5", "23", "FIVE", ""};
    m.Apply();
    EXPECT_EQ(rig.ctx.tables.ExchangeNames[5], "FIVE") << "the next row is applied";
    if (c.kept != nullptr) {
      EXPECT_EQ(rig.ctx.tables.ExchangeNames[4], c.kept);
      EXPECT_EQ(m.row(4).nameColour, EditColour::Normal);
      continue;
    }
    EXPECT_EQ(rig.ctx.tables.ExchangeNames[4], "OLD");
    EXPECT_FALSE(rig.ctx.settings.multiPort.Link(4).Active);
    EXPECT_EQ(m.row(4).nameColour, EditColour::Red);
    const std::string why = ExchangeNameRefusal(4, c.typed);
    ASSERT_FALSE(why.empty());
    bool logged = false;
    for (const std::string& l : m.eventLog()) logged |= l.find(why) != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

TEST(LinkTable, RenameClosesTheLinkAndTheNextTickReopensIt) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  m.row(1) = LinkRow{true, false, false, "10.0.0.1", "23", "EX1", ""};
  m.Apply();
  rig.Run(200);
  rig.transport.at(1).connected = true;
  m.Connected(1);
  m.row(1).name = "RENAMED";
  m.Apply();
  bool closing = false;
  for (const std::string& l : m.eventLog())
    closing |= l.find(" Closing Port 01 ") != std::string::npos;
  EXPECT_TRUE(closing);
  EXPECT_TRUE(rig.ctx.settings.multiPort.Link(1).Active);  // on again through ApplyPending
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(1).opens, 2);
}

TEST(LinkTable, LogOnWithSlashIsKeptAndNoChange) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  rig.ctx.settings.multiPort.Link(1).LogOn = "SCRIPT";
  m.row(1) = LinkRow{false, false, false, "", "23", "", "AAAA/BBBB/CCCC"};
  m.Apply();
  EXPECT_EQ(rig.ctx.settings.multiPort.Link(1).LogOn, "SCRIPT");
  EXPECT_FALSE(m.applyPending());
}

TEST(LinkTable, CredentialsAreCutUpperCasedAndMasked) {
  LinkRig rig;
  MultiPortSettings& s = rig.ctx.settings.multiPort;
  s.EpgPassword = "SECRET";
  rig.manager.FillRows();
  CredentialEdits& c = rig.manager.credentials();
  EXPECT_EQ(c.password, "********");
  c.user = "abcdefghij";
  c.ldev = "ldev1";
  rig.manager.Apply();
  EXPECT_EQ(s.EpgUserid, "ABCDEFGH");
  EXPECT_EQ(c.user, "ABCDEFGH");
  EXPECT_EQ(s.EpgLdev, "LDEV1");
  EXPECT_EQ(s.EpgPassword, "SECRET");
  c.password.clear();
  rig.manager.Apply();
  EXPECT_EQ(s.EpgPassword, "");
  EXPECT_EQ(c.password, "");
  c.password = "newpassword";
  rig.manager.Apply();
  EXPECT_EQ(s.EpgPassword, "NEWPASSW");
  EXPECT_EQ(c.password, "********");
}

TEST(LinkTable, ModeBoxesExcludeEachOtherAndSwitchTheLinkOff) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  m.row(1) = LinkRow{true, false, true, "10.0.0.1", "23", "", ""};
  rig.ctx.settings.multiPort.Link(1).MMC = true;
  m.Apply();
  ASSERT_TRUE(rig.ctx.settings.multiPort.Link(1).Active);
  m.row(1).epg = true;
  m.ToggleEpg(1);
  EXPECT_FALSE(m.row(1).mmc);
  EXPECT_FALSE(m.row(1).active);
  EXPECT_TRUE(rig.ctx.settings.multiPort.Link(1).Epg);
  EXPECT_FALSE(rig.ctx.settings.multiPort.Link(1).MMC);
  EXPECT_FALSE(rig.ctx.settings.multiPort.Link(1).Active);
}

TEST(LinkTable, WindowHeightIsRestoredOnTheThirdSecondAndStoredFromTheNext) {
  struct HeightView : RecordingView {
    void RestoreHeight(int height, bool debug) override { restores.emplace_back(height, debug); }
    std::vector<std::pair<int, bool>> restores;
  } view;
  LinkRig rig;
  MultiPortSettings& m = rig.ctx.settings.multiPort;
  m.MultiPortHeight = 600;
  m.CreateDebugWindows = true;
  rig.manager.SetView(&view);
  rig.manager.WindowResized(300);  // the window's first layout
  rig.manager.Tick1s();
  rig.manager.Tick1s();
  EXPECT_TRUE(view.restores.empty());
  rig.manager.Tick1s();
  EXPECT_EQ(view.restores, (std::vector<std::pair<int, bool>>{{600, true}}));
  rig.manager.WindowResized(580);  // the restore's own resize is not stored
  EXPECT_EQ(m.MultiPortHeight, 600);
  rig.manager.Tick1s();
  rig.manager.WindowResized(500);
  EXPECT_EQ(m.MultiPortHeight, 500);
  EXPECT_EQ(view.restores.size(), 1u);
  rig.manager.SetView(nullptr);
}

}  // namespace
}  // namespace quorlen
