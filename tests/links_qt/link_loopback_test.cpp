// Fake exchanges on 127.0.0.1: a plain one that disconnects, an MMC one with
// its log-in and own reply, and a framed one, all at once through Qt's
// sockets; every report is filed once, byte-exact, none merged.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "core/program_context.h"
#include "links/link_frame.h"
#include "links/qt/qt_link_driver.h"
#include "loop_app.h"
#include "support/loopback_exchange.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using FakeExchange = testing::LoopbackExchange;

// Builds a 45-character line with the tag at column 4, '-' at 26 and ':' at 39. The same line is
// sent inside a report and expected back, so the filing is compared byte for byte.
std::string Header(const std::string& tag) {
  std::string h(45, ' ');
  h.replace(4, tag.size(), tag);
  h[26] = '-';
  h[39] = ':';
  return h;
}
std::string Report(const std::string& tag) {
  return "\x02\r\n" + Header(tag) + "\r\n  BODY OF " + tag + "\r\n\x03";
}
// These are the lines the store callback should receive for Report(tag): STX and ETX on lines of
// their own, with the CRLFs gone.
std::vector<std::string> Filed(const std::string& tag) {
  return {"\x02", Header(tag), "  BODY OF " + tag, "\x03"};
}

TEST(LinkLoopback, PlainMmcAndFramedExchangesAtOnce) {
  LoopApp();
  FakeExchange plain([](FakeExchange& x) {
    if (x.connections == 1 && x.step == 0) {
      x.step = 1;
      // The length argument keeps the embedded NUL. The garbage and the first 20 bytes of P1
      // arrive apart from the rest, yet only Filed("P1") may come out.
      x.Send(std::string("garbage\0\xff\r\n", 11) + Report("P1").substr(0, 20));
      x.Send(Report("P1").substr(20));
    } else if (x.connections == 1 && x.step == 1 && x.Got("\x06")) {
      // The last report comes right before the hang-up.
      x.step = 2;
      x.Send(Report("P2"));
      x.Hangup();
    } else if (x.connections == 2 && x.step == 0) {
      x.step = 1;
      x.Send(Report("P3"));
    }
  });
  // Both the reply and its repeat carry SEQ=0042, and neither appears in the expected list; only
  // M1 is to be filed.
  FakeExchange mmc([](FakeExchange& x) {
    // The reply, its repeat and a report at once.
    testing::MmcLogIn(x, "\x02\r\n" + Header("REPLY") + "\r\n    SEQ=0042\r\n\x03\x02\r\n" +
                             Header("REPEAT") + "\r\n    SEQ=0042\r\n\x03" + Report("M1"));
  });
  FakeExchange framed([](FakeExchange& x) {
    auto frameWith = [&](const std::string& s) { return x.Got(EpgFrame(4, s + "\r")); };
    // The log-in prompts are answered in order: user, password, then MM. Each is expected as a
    // type-4 frame ending in CR, and QUSER and PW match the settings given below.
    if (x.step == 0 && x.got.size() >= 8) {
      x.step = 1;
      x.Send(EpgFrame(2, "MULTI PROCESSOR TEST MONITOR\r\nUSERID:\x03"));
    } else if (x.step == 1 && frameWith("QUSER")) {
      x.step = 2;
      x.Send(EpgFrame(2, "\x03"));
    } else if (x.step == 2 && frameWith("PW")) {
      x.step = 3;
      x.Send(EpgFrame(2, "\x03"));
    } else if (x.step == 3 && frameWith("MM")) {
      x.step = 4;
      x.Send(EpgFrame(2, "QUSER         AAAA/BBBB/CCCC\r\n"));
      x.Send(EpgFrame(2, "\x03"));
    } else if (x.step == 4 && x.Got("XRTIO;\r")) {
      x.step = 5;
      // Splitting at 9 bytes makes the frames cross two reads. Of the three frames, only the
      // report carried in the type-2 frame is expected to be filed.
      const std::string frames = EpgFrame(7) + EpgFrame(2, Report("F1")) + EpgFrame(0, "bad");
      x.Send(frames.substr(0, 9));
      x.Send(frames.substr(9));
    }
  });

  FakeClock clock;
  ProgramContext ctx(clock);
  testing::TempDir dir;
  ctx.state.WorkDir = dir.path();  // Apply writes the link settings
  MultiPortSettings& m = ctx.settings.multiPort;
  m.EpgUserid = "QUSER";
  m.EpgPassword = "PW";
  m.EpgLdev = "LDEV1";
  m.EPG_Process = 1;
  std::vector<std::vector<std::string>> filed;
  QtLinkDriver driver;
  LinkManager manager(ctx.clock, ctx.state, ctx.settings, ctx.tables, driver,
                      [&](StringList& lines, std::uint8_t, ReportOrigin) {
                        // The store's inbox drops what is too short to be a report.
                        if (ReportInbox::TooShort(lines)) {
                          lines.clear();
                          return Offered::kDropped;
                        }
                        filed.emplace_back(lines.begin(), lines.end());
                        lines.clear();
                        return Offered::kFiled;
                      });
  // Row 3's own port is 23. The framed exchange listens on another port, which is given to the
  // manager here.
  manager.SetFramedPort(framed.port());
  // Attached here and detached at the end. The manager is declared after the driver, so it is
  // destroyed first.
  driver.Attach(&manager);
  struct Row {
    int n;
    std::uint16_t port;
    bool epg, mmc;
  } rows[] = {{1, plain.port(), false, false},
              {2, mmc.port(), false, true},
              {3, 23, true, false},
              {4, 1, false, false}};  // 4: nothing listens there
  for (const Row& r : rows) {
    LinkRow& row = manager.row(r.n);
    row = LinkRow{true, r.epg, r.mmc, "127.0.0.1", std::to_string(r.port), "X", ""};
    // The EPG and MMC choices go both into the row and into the multi-port settings, so Apply sees
    // the same values in both.
    m.Link(r.n).Epg = r.epg;
    m.Link(r.n).MMC = r.mmc;
  }
  manager.Apply();

  // Link 4 dials port 1, where nothing listens. The event log line " Port 04 Error " shows the
  // refusal.
  auto refused = [&] {
    for (const std::string& l : manager.eventLog()) {
      if (l.find(" Port 04 Error ") != std::string::npos) return true;
    }
    return false;
  };
  auto reportsIn = [&] { return filed.size() >= 5 && plain.connections >= 2 && refused(); };
  // Each pass adds 20 ms of fake time, and every 50th pass calls Tick1s, so it runs once per 1000
  // ms of fake time. The loop gives up after 6000 passes.
  for (int i = 0; i < 6000 && !reportsIn(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    clock.AdvanceMs(20);
    manager.Pump();
    if (i % 50 == 0) manager.Tick1s();
  }
  // These passes run after the condition holds, so a duplicate or extra filing would still show up
  // in the comparison.
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    clock.AdvanceMs(20);
    manager.Pump();
  }
  std::vector<std::vector<std::string>> expected = {Filed("P1"), Filed("P2"), Filed("P3"),
                                                    Filed("M1"), Filed("F1")};
  // The links run at once, so the order of filing is not fixed; both lists are sorted before
  // comparing.
  std::sort(filed.begin(), filed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filed, expected);
  // Exactly two connections means the plain exchange was reconnected once after its hang-up.
  EXPECT_EQ(plain.connections, 2);
  EXPECT_TRUE(framed.Got(EpgFrame(8)));
  EXPECT_TRUE(refused());
  driver.Attach(nullptr);
}

TEST(LinkLoopback, ThirtyTwoOpenPlainLinksGetOneAckASecondEach) {
  LoopApp();
  std::vector<std::unique_ptr<FakeExchange>> exchanges;
  for (int n = 1; n <= 32; ++n)
    exchanges.push_back(std::make_unique<FakeExchange>([](FakeExchange&) {}));
  FakeClock clock;
  ProgramContext ctx(clock);
  testing::TempDir dir;
  ctx.state.WorkDir = dir.path();  // Apply writes the link settings
  QtLinkDriver driver;
  LinkManager manager(ctx.clock, ctx.state, ctx.settings, ctx.tables, driver,
                      [](StringList& lines, std::uint8_t, ReportOrigin) {
                        lines.clear();
                        return Offered::kFiled;
                      });
  driver.Attach(&manager);
  for (int n = 1; n <= 32; ++n) {
    manager.row(n) =
        LinkRow{true, false, false, "127.0.0.1", std::to_string(exchanges[n - 1]->port()), "", ""};
  }
  manager.Apply();
  auto allOpen = [&] {
    for (int n = 1; n <= 32; ++n) {
      if (manager.link(n).LinkStates != kLinkOpened) return false;
    }
    return true;
  };
  // The supervisor opens one link a second; its pause after the last
  // opening and the walk's end pass before the count.
  for (int i = 0; i < 20000 && !allOpen(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    clock.AdvanceMs(50);
    manager.Pump();
    if (i % 20 == 0) manager.Tick1s();
  }
  ASSERT_TRUE(allOpen());
  // Processes socket events without moving the clock or pumping, so bytes already written reach
  // the exchanges.
  auto settle = [&] {
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  };
  for (int second = 0; second < 2; ++second) {
    clock.AdvanceMs(1000);
    manager.Tick1s();
  }
  settle();
  // This is a baseline of what each exchange has received, taken after two more ticks.
  std::vector<std::size_t> before;
  for (const auto& x : exchanges) before.push_back(x->got.size());
  for (int second = 0; second < 3; ++second) {
    clock.AdvanceMs(1000);
    manager.Tick1s();
    settle();
  }
  for (int n = 1; n <= 32; ++n) {
    const FakeExchange& x = *exchanges[n - 1];
    // Only bytes after the baseline are counted. Three ticks must give exactly three ACKs to every
    // link, each still on its first connection.
    EXPECT_EQ(x.got.substr(before[n - 1]), std::string(3, '\x06')) << n;
    EXPECT_EQ(x.connections, 1) << n;
  }
  driver.Attach(nullptr);
}

}  // namespace
}  // namespace quorlen
