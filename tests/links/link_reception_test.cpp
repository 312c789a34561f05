// A link's reception: the bytes of a plain, an MMC and a framed exchange
// become queue items, acknowledgements, answers and log-ins.
#include "links/link_reception.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/small_routines.h"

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

// The reply, its repeat and the next report in one read: the repeat is
// still dropped and the report filed.
TEST(MmcLink, ARepeatRightBehindTheReplyIsStillDropped) {
  MmcRig rig;
  rig.LogIn("\x02\r\n" + Header("REPLY") + "\r\n    SEQ=0042\r\nEXECUTED\r\n\x03\x02\r\n" +
            Header("REPEAT") + "\r\n    SEQ=0042\r\nAGAIN\r\n\x03\x02\r\n" + Header("GENUINE") +
            "\r\n    SEQ=0043\r\nNEW\r\n\x03");
  rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0][1], Header("GENUINE"));
  EXPECT_EQ(rig.TakeSent(2), "\x06");
  EXPECT_TRUE(rig.ctx.state.errorLog.Pending().empty());
}

// A report held back for the own reply's repeat that passes the queue's
// bound: one that is not the repeat goes on as any report does, filed in
// parts and acknowledged at its ETX, while the repeat is still awaited and
// dropped behind it; the repeat itself, that long, is dropped up to its ETX,
// never acknowledged, and named on one line.
TEST(MmcLink, AReportHeldBackPastTheBoundGoesOnInPartsUnlessItIsTheRepeat) {
  for (const bool repeat : {false, true}) {
    SCOPED_TRACE(repeat);
    MmcRig rig;
    rig.LogIn("\x02\r\n" + Header("REPLY") + "\r\n    SEQ=0042\r\nEXECUTED\r\n\x03");
    std::string huge =
        "\x02\r\n" + Header("HUGE") + "\r\n    SEQ=" + (repeat ? "0042" : "0050") + "\r\n";
    const std::string line(99, 'X');
    std::size_t lines = 0;
    for (; huge.size() <= 1200000; ++lines) huge += line + "\r\n";
    rig.Receive(2, huge + "\x03");
    // A read takes a bounded piece: all of it is read within the log-in's time.
    while (!rig.transport.at(2).incoming.empty()) rig.manager.Pump();
    rig.manager.Pump();
    if (!repeat) {
      rig.Receive(2, "\x02\r\n" + Header("REPEAT") + "\r\n    SEQ=0042\r\nAGAIN\r\n\x03");
    }
    rig.Receive(2, "\x02\r\n" + Header("AFTER") + "\r\n    SEQ=0043\r\nNEW\r\n\x03");
    rig.manager.Pump();
    std::vector<std::string> headers;
    for (const Items& r : rig.filed) headers.push_back(r[1]);
    const std::string sent = rig.TakeSent(2);
    if (repeat) {
      EXPECT_EQ(headers, Items{Header("AFTER")});
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x06'), 1);
      const std::vector<std::string> said = rig.Logged("was held back");
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(": the report \"" + Trimmed(Header("HUGE")) +
                             "\" was held back past 1000000 characters as the repeat of the "
                             "link's own reply: dropped"),
                std::string::npos)
          << said[0];
    } else {
      // Its parts, the first cut short, every line once (the header again
      // at the second, which ends with the exchange's end item).
      EXPECT_EQ(headers, (Items{Header("HUGE"), Header("HUGE"), Header("AFTER")}));
      EXPECT_EQ(rig.flags,
                (std::vector<std::uint8_t>{kReportCutShort, kReportEnded, kReportEnded}));
      EXPECT_EQ(rig.filed[0].size() + rig.filed[1].size(), 2 + 2 + 1 + lines + 1);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x06'), 2);
      EXPECT_EQ(rig.Logged("is over 1000000 characters: filed in parts").size(), 1u);
      EXPECT_TRUE(rig.Logged("was held back").empty());
    }
  }
}

// What a link cuts at a connection's end, or still receives at the close,
// is named by what came of it: a report cut without a header line is filed
// cut short as said; one cut inside its first line is named by that line; an
// MMC report held back for the repeat of the own reply is named at the
// close; and a report of which parts were filed for its size says so at the
// close.
TEST(LinkEnds, WhatALinkCutsOrStillReceivesAtTheCloseIsNamedByWhatCameOfIt) {
  std::string noHeader = "\x02\r\n";
  for (int i = 1; i <= 5; ++i)
    noHeader += "    A LINE WITHOUT HEADER " + std::to_string(i) + "\r\n";
  std::string huge = "\x02\r\n" + Header("HUGE") + "\r\n";
  while (huge.size() <= 1100000) huge += std::string(99, 'X') + "\r\n";
  enum class End { Hangup, Close };
  struct Case {
    const char* name;
    bool mmc;
    std::string bytes;
    End end;
    std::size_t filed;  // reports filed
    std::string said;   // the error log's line about it, from ": the report" on
  } cases[] = {
      {"cut without a header line", false, noHeader, End::Hangup, 1,
       ": the report \"A LINE WITHOUT HEADER 1\" was cut short when its connection ended: filed "
       "cut short (5 lines)"},
      {"cut inside its first line", false, "\x02\r\n    HDRTEST 01        2024-03-05  10:3",
       End::Hangup, 0,
       ": the report \"HDRTEST 01        2024-03-05  10:3\" was cut short when its connection "
       "ended: dropped (cut inside its first line)"},
      {"MMC, held back at the close", true,
       "\x02\r\n" + Header("HELD") + "\r\n    SEQ=0050\r\nBODY\r\n", End::Close, 0,
       ": the report \"" + Trimmed(Header("HELD")) +
           "\" was still arriving when the links closed: not filed, and its exchange has no ACK "
           "for it"},
      {"in parts at the close", false, huge, End::Close, 1,
       ": the report \"" + Trimmed(Header("HUGE")) +
           "\" was still arriving when the links closed: its first 1 part filed cut short for "
           "its size (not filed again when its exchange sends it anew), the rest not filed, and "
           "its exchange has no ACK for it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MmcRig rig;  // link 2 is MMC; link 1 plain
    int n = 1;
    if (c.mmc) {
      n = 2;
      rig.LogIn("\x02\r\n" + Header("REPLY") + "\r\n    SEQ=0042\r\nEXECUTED\r\n\x03");
    } else {
      rig.Connect(1);
    }
    rig.transport.at(n).incoming = c.bytes;
    while (!rig.transport.at(n).incoming.empty()) rig.manager.Pump();
    rig.manager.Pump();
    if (c.end == End::Hangup) {
      rig.transport.at(n).connected = false;
      rig.manager.RemoteClosed(n);
      rig.Run(20);
    } else {
      rig.manager.FileReceived();
      rig.manager.Stop();
    }
    EXPECT_EQ(rig.filed.size(), c.filed);
    EXPECT_EQ(rig.Logged("Link 0" + std::to_string(n) + " " + c.said).size(), 1u);
    EXPECT_EQ(rig.TakeSent(n).find('\x06'), std::string::npos);
  }
}

// A report still arriving at the close (or a kill: its record is handed on
// to be kept as each part is filed) with its first parts filed for its
// size is sent again whole by its exchange (it had no ACK): the next start
// files only what follows those parts, and acknowledges it at its ETX; the
// lines of the report are filed once in all. A report that only shares the
// header, or a second close while it comes again, keep nothing from being
// filed.
TEST(LinkEnds, AReportSentAgainAfterTheCloseIsNotFiledTwice) {
  auto report = [](char fill) {
    std::string r = "\x02\r\n" + Header("HUGE") + "\r\n";
    for (int i = 0; r.size() <= 2500000; ++i) {
      char line[16];
      std::snprintf(line, sizeof line, "L%06d", i);
      r += line + std::string(92, fill) + "\r\n";
    }
    return r;
  };
  const std::string whole = report('X');
  // The lines of the report filed, in all the runs.
  auto lines = [](const std::vector<Items>& filed) {
    std::vector<std::string> got;
    for (const Items& f : filed) {
      for (const std::string& item : f) {
        if (!item.empty() && item[0] == 'L') got.push_back(item);
      }
    }
    return got;
  };
  std::vector<std::string> expected;
  for (std::size_t at = whole.find("\nL"); at != std::string::npos; at = whole.find("\nL", at + 1))
    expected.push_back(whole.substr(at + 1, whole.find('\r', at) - at - 1));

  // Runs a start on the resend text kept: the bytes arrive (to stop of them,
  // then the close, or all and the ETX); gives what the close keeps, and
  // what was handed on to be kept on disk before the close (what a kill
  // leaves) and how often.
  struct Run {
    std::vector<Items> filed;
    long acks = 0;
    std::string kept;
    std::vector<std::string> log;
    std::string onDisk;
    int saves = 0;
  };
  auto run = [](const std::string& resend, const std::string& bytes, bool ends) {
    LinkRig rig;
    rig.manager.LoadResend(resend);
    std::string onDisk = resend;
    int saves = 0;
    rig.manager.OnResendChange([&](const std::string& text) {
      onDisk = text;
      ++saves;
    });
    rig.Connect(1);
    rig.transport.at(1).incoming = ends ? bytes + "\x03" : bytes;
    while (!rig.transport.at(1).incoming.empty()) rig.manager.Pump();
    rig.manager.Pump();
    rig.manager.FileReceived();
    const std::string killed = onDisk;
    const int savesBeforeClose = saves;
    rig.manager.Stop();
    const std::string sent = rig.TakeSent(1);
    return Run{rig.filed,
               std::count(sent.begin(), sent.end(), '\x06'),
               rig.manager.ResendText(),
               std::vector<std::string>(rig.ctx.state.errorLog.Pending().begin(),
                                        rig.ctx.state.errorLog.Pending().end()),
               killed,
               savesBeforeClose};
  };

  // Closed with 2 parts filed; sent again whole.
  const Run first = run("", whole.substr(0, 2300000), false);
  ASSERT_EQ(first.filed.size(), 2u);
  EXPECT_EQ(first.acks, 0);
  ASSERT_FALSE(first.kept.empty());
  // Kept on disk part by part, before any close.
  EXPECT_EQ(first.onDisk, first.kept);
  EXPECT_EQ(first.saves, 2);
  EXPECT_NE(first.log.back().find("its first 2 parts filed cut short for its size (not filed "
                                  "again when its exchange sends it anew), the rest not filed"),
            std::string::npos)
      << first.log.back();
  const Run again = run(first.kept + "9\tzz\tbad line\r\n", whole, true);
  ASSERT_EQ(again.filed.size(), 1u);
  EXPECT_EQ(again.filed[0][1], Header("HUGE"));
  EXPECT_EQ(again.acks, 1);
  EXPECT_TRUE(again.kept.empty());
  EXPECT_TRUE(again.onDisk.empty());
  std::vector<Items> all = first.filed;
  all.insert(all.end(), again.filed.begin(), again.filed.end());
  EXPECT_EQ(lines(all), expected);
  EXPECT_NE(again.log.front().find("was sent again after the close it was still arriving at: its "
                                   "first 2 parts filed then are not filed again"),
            std::string::npos)
      << again.log.front();

  // Closed again while it comes again, after its first part: the next start
  // still knows both parts.
  const Run twice = run(first.kept, whole.substr(0, 1200000), false);
  EXPECT_TRUE(twice.filed.empty());
  EXPECT_EQ(twice.kept, first.kept);
  EXPECT_EQ(twice.onDisk, first.kept);
  EXPECT_NE(twice.log.back().find("its first 2 parts filed cut short"), std::string::npos)
      << twice.log.back();
  const Run third = run(twice.kept, whole, true);
  all = first.filed;
  all.insert(all.end(), third.filed.begin(), third.filed.end());
  EXPECT_EQ(lines(all), expected);

  // Another report under the same header is filed whole, and forgets them.
  const Run other = run(first.kept, report('Y'), true);
  EXPECT_EQ(other.filed.size(), 3u);
  EXPECT_EQ(other.acks, 1);
  EXPECT_TRUE(other.kept.empty());
  EXPECT_TRUE(other.onDisk.empty());
}

// A report filed in parts that ends without its ETX, its rest too short to
// file (the next report began right after a part was cut), is over: the
// record of its parts goes at once, as after its last part.
TEST(LinkEnds, AReportDroppedAfterItsPartsLeavesNoRecord) {
  LinkRig rig;
  std::vector<std::string> saved;
  rig.manager.OnResendChange([&](const std::string& text) { saved.push_back(text); });
  rig.Connect(1);
  rig.Receive(1, "\x02\r\n" + Header("HUGE") + "\r\n");
  for (int i = 0; rig.manager.link(1).partsFiled == 0 && i < 20000; ++i) {
    rig.Receive(1, "L" + std::to_string(i) + std::string(92, 'X') + "\r\n");
  }
  rig.Receive(1, "\x02\r\n");
  ASSERT_EQ(rig.filed.size(), 1u);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_NE(saved[0].find(Header("HUGE")), std::string::npos) << saved[0];
  EXPECT_TRUE(saved[1].empty());
  EXPECT_EQ(rig.Logged("was cut short by the start of the next report: dropped").size(), 1u);
}

// Line noise does not flood the error log: a link's lines of one kind come
// in runs, the first written and the rest counted (another link's lines do
// not break the run) until the run is ten minutes old, when one line gives
// the count and the last; the next one starts a run again.
TEST(LinkEnds, TheErrorLogFoldsALinksLinesOfOneKind) {
  LinkRig rig;
  rig.Connect(1);
  rig.Connect(2);
  // Reports cut by the next one's start, too short to file.
  for (int i = 0; i < 30; ++i) {
    for (int n = 1; n <= 2; ++n) {
      rig.Receive(
          n, "\x02\r\nNOISE LINE NUMBER " + std::to_string(n) + "-" + std::to_string(i) + "\r\n");
    }
  }
  const auto& log = rig.ctx.state.errorLog.Pending();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0],
            "Link 01 : the report \"NOISE LINE NUMBER 1-0\" was cut short by the start of the next "
            "report: dropped (1 line)");
  for (int s = 0; s < 599; ++s) rig.manager.Tick1s();
  rig.clock.AdvanceMs(LinkReception::kFoldMs);
  rig.manager.Tick1s();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2],
            "(the line of 10:37 above came 28 more times; the last: Link 01 : the report "
            "\"NOISE LINE NUMBER 1-28\" was cut short by the start of the next report: dropped (1 "
            "line))");
  rig.Receive(1, "\x02\r\nNOISE AGAIN\r\n");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_NE(log[4].find("\"NOISE LINE NUMBER 1-29\" was cut short"), std::string::npos) << log[4];
}

// A reply without a sequence number discards nothing after it; a report
// sent right behind the reply, its STX on the reply's last line, keeps its
// STX.
TEST(MmcLink, ReplyWithoutSequenceNumberDiscardsNothingAfterIt) {
  MmcRig rig;
  rig.LogIn("\x02\r\nEXECUTED\r\n\x03\x02\r\n" + Header("FIRST") + "\r\nBODY\r\n\x03");
  EXPECT_EQ(rig.manager.link(2).LoginStates, 0);
  rig.Receive(2, "\x02\r\n" + Header("NEXT") + "\r\n    SEQ=0001\r\nX\r\n\x03");
  ASSERT_EQ(rig.filed.size(), 2u);
  EXPECT_EQ(rig.filed[0], (Items{"\x02", Header("FIRST"), "BODY", "\x03"}));
  EXPECT_EQ(rig.filed[1][1], Header("NEXT"));
  EXPECT_TRUE(rig.ctx.state.errorLog.Pending().empty());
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
// would swallow the frames behind it): the bytes after its head are skipped
// up to the next frame's head, however many reads they take, the link stays
// open, and the error log says what was skipped. A connection that ends
// before the next frame ends the skip there.
TEST(FramedLink, ABadLengthSkipsUpToTheNextFrameAndSaysWhatItSkipped) {
  for (const std::uint8_t high : {0x00, 0x40, 0xFF}) {
    SCOPED_TRACE(high);
    LinkRig rig;
    rig.Connect(3, true);
    rig.manager.link(3).LoginStates = 0;
    rig.Receive(3, Bytes({6, 0, high, 1, 2, 0}) + "JUNK " + std::string(300, 'J'));
    rig.Receive(3, Bytes({6, 0}) + "\x02TEXT\r\n");
    rig.Receive(3, EpgFrame(2, "\x02\r\n" + Header("NEXT") + "\r\nL\r\n\x03"));
    EXPECT_TRUE(rig.transport.at(3).open);
    ASSERT_EQ(rig.filed.size(), 1u);
    EXPECT_EQ(rig.filed[0], (Items{"\x02", Header("NEXT"), "L", "\x03"}));
    const std::vector<std::string> said = rig.Logged("a frame length of");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Link 03 : a frame length of " + std::to_string(high * 256 + 1) +
                           " bytes: the 314 bytes after its head up to the next frame skipped "
                           "(\"JUNK " +
                           std::string(75, 'J') + "\")");
  }
  LinkRig rig;
  rig.Connect(3, true);
  rig.Receive(3, Bytes({6, 0, 0xFF, 0xFF, 2, 0}) + "\x02\r\n" + Header("LOST") + "\r\n");
  rig.transport.at(3).connected = false;
  rig.manager.RemoteClosed(3);
  rig.manager.Pump();
  EXPECT_EQ(rig.Logged("the 50 bytes after its head up to the end of the connection skipped (\"" +
                       Trimmed(Header("LOST")) + "\")")
                .size(),
            1u);
  // The longest length a monitor may give is read as a frame.
  rig.Run(200);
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
