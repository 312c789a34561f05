// The report mover: each complete report of a link's queue to the store's
// inbox, once, with its origin; the ACK follows what the inbox answered.
#include "links/link_hand_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/small_routines.h"
#include "link_fixture.h"

namespace quorlen {
namespace {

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
  LinkManager bare(rig.ctx.clock, rig.ctx.state, rig.ctx.settings, rig.ctx.tables, rig.transport,
                   LinkStore{});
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

// What the store's inbox answers decides the ACK of a report: filed, or
// dropped as too short (as the main port does), is acknowledged; a report
// the inbox only keeps is not (it is not filed yet, and at the close it may
// find no room). An ACK owed on a connection that ended is never sent on the
// next one.
TEST(LinkHandOver, TheAckFollowsWhatTheInboxAnswered) {
  const std::string report = "\x02\r\n" + Header() + "\r\nBODY\r\n\x03";
  struct Case {
    const char* name;
    Offered answer;
    bool atTheEnd;  // FileReceived instead of the pump
    long acks;
  } cases[] = {
      {"filed", Offered::kFiled, false, 1},         {"kept", Offered::kKept, false, 0},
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

// A report whose start (STX) was lost on the line, or that has no header
// line (none at all, or one that writes its date dd/mm/yyyy), is filed as
// the main port files it: from its header line when it has one, else from
// its first line of 16 characters or more (the store writer puts a date
// error line before it), and acknowledged. Each kind is named in the error
// log the first time a link files one. Too few lines without a header line,
// or a framed monitor's prompt (text with neither start nor header that ends
// with ETX), are no report: dropped, a prompt's ETX acknowledged as ever.
TEST(LinkHandOver, AReportWithoutItsStartOrHeaderIsFiledAsTheMainPortFilesIt) {
  const std::string h = Header("HDR");
  std::string dated(45, ' ');  // a header dated dd/mm/yyyy
  dated.replace(4, 7, "HDRTEST");
  dated.replace(22, 20, "05/03/2024  10:37:45");
  const std::string body = "    BODY LINE NUMBER 1\r\n    BODY LINE NUMBER 2\r\n";
  const Items bodyItems = {"    BODY LINE NUMBER 1", "    BODY LINE NUMBER 2"};
  struct Case {
    const char* name;
    bool framed;
    std::string text;
    Items filed;       // each time it is sent; empty: nothing filed
    const char* said;  // what the error log says once; null: nothing
    int acks;          // each time
  } cases[] = {
      {"no header line",
       false,
       "\x02\r\n  AB\r\n    NO HEADER HERE AT ALL\r\n" + body + "    LAST LINE OF IT\r\n\x03",
       {"\x02", "    NO HEADER HERE AT ALL", bodyItems[0], bodyItems[1], "    LAST LINE OF IT",
        "\x03"},
       "has no header line",
       1},
      {"no header line, too few lines", false, "\x02\r\n" + body + "\x03", {}, nullptr, 1},
      {"a header dated dd/mm/yyyy",
       false,
       "\x02\r\n" + dated + "\r\n" + body + "    LAST LINE OF IT\r\n\x03",
       {"\x02", dated, bodyItems[0], bodyItems[1], "    LAST LINE OF IT", "\x03"},
       "writes the date of its header otherwise than yyyy-mm-dd",
       1},
      {"no STX",
       false,
       "prompt>\r\n" + h + "\r\n" + body + "\x03",
       {"\x02", h, bodyItems[0], bodyItems[1], "\x03"},
       "came without its start (STX): filed from its header line",
       1},
      {"neither STX nor header line",
       false,
       "    NO HEADER HERE AT ALL\r\n" + body + "    LAST LINE OF IT\r\n\x03",
       {"\x02", "    NO HEADER HERE AT ALL", bodyItems[0], bodyItems[1], "    LAST LINE OF IT",
        "\x03"},
       "came without its start (STX) and has no header line",
       1},
      {"a framed monitor's prompt",
       true,
       EpgFrame(kFrameText, "MULTI PROCESSOR TEST MONITOR\r\n" + body + "USERID:\x03"),
       {},
       nullptr,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Connect(1, c.framed);
    rig.manager.link(1).LoginStates = 0;
    rig.TakeSent(1);
    rig.Receive(1, c.text);
    rig.Receive(1, c.text);
    rig.manager.Pump();
    const std::vector<Items> twice =
        c.filed.empty() ? std::vector<Items>{} : std::vector<Items>{c.filed, c.filed};
    EXPECT_EQ(rig.filed, twice);
    const std::string sent = rig.TakeSent(1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x06'), 2 * c.acks);
    const auto& log = rig.ctx.state.errorLog.Pending();
    ASSERT_EQ(log.size(), c.said != nullptr ? 1u : 0u);
    if (c.said != nullptr) {
      EXPECT_EQ(log[0].find("Link 01 : the report \""), 0u) << log[0];
      EXPECT_NE(log[0].find(c.said), std::string::npos) << log[0];
    }
  }
}

// A report that never gets its ETX ends where its connection ends (the
// exchange hangs up, the socket fails, a frame cannot be read) or where the
// next report starts: with at least 4 lines it is filed cut short, with
// fewer it is dropped, and the error log names it. It is never acknowledged
// and never joined to what comes after it.
TEST(LinkHandOver, AReportWithoutItsEndIsCutNeverJoinedToTheNext) {
  enum class End { Hangup, SocketError, NextStart };
  struct Case {
    const char* name;
    bool framed;
    bool mmc;
    End end;
    int lines;  // of the cut report, its header included
  } cases[] = {
      {"plain, hang-up", false, false, End::Hangup, 6},
      {"plain, hang-up, 3 lines", false, false, End::Hangup, 3},
      {"plain, socket error", false, false, End::SocketError, 4},
      {"plain, next report's STX", false, false, End::NextStart, 5},
      {"plain, next report's STX, 2 lines", false, false, End::NextStart, 2},
      {"MMC, hang-up", false, true, End::Hangup, 6},
      {"framed, hang-up", true, false, End::Hangup, 6},
  };
  const auto wrap = [](bool framed, const std::string& text) {
    return framed ? EpgFrame(kFrameText, text) : text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.ctx.settings.multiPort.EPG_Process = 1;
    rig.ctx.tables.ExchangeNames[1] = "NORTH";
    rig.Connect(1, c.framed, c.mmc);
    rig.manager.link(1).LoginStates = 0;  // logged in
    std::string cut = "\x02\r\n" + Header("CUT");
    for (int i = 2; i <= c.lines; ++i) cut += "\r\n  CUT LINE " + std::to_string(i);
    const std::string next = "\x02\r\n" + Header("NEXT") + "\r\n  NEXT BODY\r\n\x03";
    rig.Receive(1, wrap(c.framed, "\x02\r\n" + Header("WHOLE") + "\r\n  BODY\r\n\x03"));
    // The cut report, and the start of a line that never ends.
    rig.Receive(1, wrap(c.framed, cut + "\r\n  HALF A LI"));
    switch (c.end) {
      case End::Hangup:
        rig.transport.at(1).connected = false;
        rig.manager.RemoteClosed(1);
        break;
      case End::SocketError:
        rig.manager.SocketError(1, 10054, "reset");
        break;
      case End::NextStart:
        break;
    }
    if (c.end != End::NextStart) {
      rig.Run(20);
      rig.Connect(1, c.framed, c.mmc);
      rig.manager.link(1).LoginStates = 0;
      // A framed monitor's log-in text comes first, and ends with ETX.
      if (c.framed) rig.Receive(1, wrap(true, "MULTI PROCESSOR TEST MONITOR\r\nUSERID:\x03"));
    }
    rig.TakeSent(1);
    rig.Receive(1, wrap(c.framed, next));
    rig.Run(20);

    std::vector<std::string> headers;
    for (const Items& r : rig.filed) headers.push_back(r[1]);
    const bool filedCut = c.lines >= 4;
    if (filedCut) {
      ASSERT_EQ(headers, (Items{Header("WHOLE"), Header("CUT"), Header("NEXT")}));
      EXPECT_EQ(rig.flags,
                (std::vector<std::uint8_t>{kReportEnded, kReportCutShort, kReportEnded}));
      EXPECT_EQ(rig.filed[1].size(), static_cast<std::size_t>(c.lines) + 1);  // STX, no end item
      EXPECT_EQ(rig.filed[1][c.lines], "  CUT LINE " + std::to_string(c.lines));
    } else {
      EXPECT_EQ(headers, (Items{Header("WHOLE"), Header("NEXT")}));
    }
    EXPECT_EQ(rig.filed.back(), (Items{"\x02", Header("NEXT"), "  NEXT BODY", "\x03"}));
    const std::vector<std::string> said =
        rig.Logged("Link 01 NORTH: the report \"" + Trimmed(Header("CUT")) + "\" was cut short");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(filedCut ? "filed cut short" : "dropped"), std::string::npos) << said[0];
    // Only the report that followed is acknowledged on the new connection.
    EXPECT_EQ(rig.TakeSent(1), c.framed ? "" : "\x06");
  }
}

// While the inbox refuses nothing read is treated, and an exchange that gets
// no ACK may hang up and call again more than once: each connection's bytes
// still end where it ended. Its report is filed, but no ACK or reply it
// called for goes on a later connection, and a report it left open is cut
// there.
TEST(LinkHandOver, EachConnectionThatEndedWhileTheInboxRefusedEndsItsOwnReports) {
  LinkRig rig;
  rig.Connect(1);
  rig.storeTakes = false;
  rig.Receive(1, "\x02\r\n" + Header("HELD") + "\r\n  BODY\r\n\x03");
  ASSERT_TRUE(rig.filed.empty());
  const auto hangUpAndCallAgain = [&](const std::string& bytes) {
    rig.transport.at(1).incoming = bytes;
    rig.transport.at(1).connected = false;
    rig.manager.RemoteClosed(1);
    rig.Run(20);
    rig.Connect(1);
  };
  // A report too short to file, dropped when the next one starts: the ACK a
  // rule's drop gives is not sent either.
  hangUpAndCallAgain("\x02\r\n  SHORT\r\n\x03\x02\r\n" + Header("ONE") + "\r\n  BODY\r\n\x03");
  // An answer-back asked for, two reports, the second left open.
  hangUpAndCallAgain("\x1B\x05\x02\r\n" + Header("TWO") + "\r\n  BODY\r\n\x03\x02\r\n" +
                     Header("OPEN") + "\r\n  L2\r\n  L3\r\n  L4\r\n  L5");
  rig.TakeSent(1);
  rig.storeTakes = true;
  rig.Run(50);

  std::vector<std::string> headers;
  for (const Items& r : rig.filed) headers.push_back(r[1]);
  EXPECT_EQ(headers, (Items{Header("HELD"), Header("ONE"), Header("TWO"), Header("OPEN")}));
  EXPECT_EQ(rig.flags,
            (std::vector<std::uint8_t>{kReportEnded, kReportEnded, kReportEnded, kReportCutShort}));
  EXPECT_EQ(rig.TakeSent(1), "");
}

// The links' close: a report still arriving is not filed (its exchange has
// no ACK for it and sends it whole to the next run), and the log says so.
TEST(LinkHandOver, AReportStillArrivingAtTheCloseIsNotFiledAndSaid) {
  LinkRig rig;
  rig.Connect(2);
  rig.Receive(2, "\x02\r\n" + Header("OPEN") + "\r\nL1\r\nL2\r\nL3\r\nL4\r\n");
  rig.manager.FileReceived();
  rig.manager.Stop();
  EXPECT_TRUE(rig.filed.empty());
  EXPECT_EQ(rig.Logged("was still arriving when the links closed").size(), 1u);
  EXPECT_EQ(rig.TakeSent(2), "");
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

// An import cut short by the next report's start and dropped takes only its
// own items' origins with it: what waits before it on link 33 keeps its own.
TEST(LinkHandOver, ADroppedImportLeavesTheOriginsOfWhatWaitsBeforeIt) {
  LinkRig rig;
  rig.manager.AddToImportQueue({"\x02", Header("OWN"), "O1", "\x03"});
  ASSERT_TRUE(rig.manager.FromFile33Read(
      {"\x02", Header("CUT"), "C1", "\x02", Header("IMP"), "I1", "I2", "\x03"}));
  for (int i = 0; i < 3; ++i) rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 2u);
  EXPECT_EQ(rig.filed[0][1], Header("OWN"));
  EXPECT_EQ(rig.origins[0], ReportOrigin::OwnReport());
  EXPECT_EQ(rig.filed[1][1], Header("IMP"));
  EXPECT_EQ(rig.origins[1], ReportOrigin::Imported());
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

// Every complete report read in a tick is filed and acknowledged in it (an
// exchange that waits for its ACKs is held back one tick, not one per
// report); the report still arriving stays.
TEST(LinkHandOver, EveryCompleteReportReadIsFiledAndAcknowledgedInTheSameTick) {
  LinkRig rig;
  rig.Connect(1);
  std::string text;
  for (int r = 0; r < 300; ++r) text += "\x02\r\n" + Header() + "\r\nA\r\n\x03";
  rig.transport.at(1).incoming = text + "\x02\r\n" + Header() + "\r\nB\r\n";
  rig.manager.Pump();
  EXPECT_EQ(rig.filed.size(), 300u);
  const std::string sent = rig.TakeSent(1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x06'), 300);
  EXPECT_EQ(rig.manager.link(1).ReportCounts, 0);
  EXPECT_LE(rig.manager.link(1).LinkQueue.size(), 4u);  // only the report arriving
  rig.transport.at(1).incoming = "\x03";
  rig.manager.Pump();
  ASSERT_EQ(rig.filed.size(), 301u);
  EXPECT_EQ(rig.filed.back(), (Items{"\x02", Header(), "B", "\x03"}));
}

}  // namespace
}  // namespace quorlen
