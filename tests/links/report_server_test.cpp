#include "links/report_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <numeric>

#include "core/program_context.h"
#include "core/small_routines.h"
#include "links/access_list.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

class FakeServerTransport : public ServerTransport {
 public:
  bool Listen(std::uint16_t port, int& error, std::string& text) override {
    if (port == busyPort) {
      error = port < 1024 ? EACCES : EADDRINUSE;
      text = "refused";
      return false;
    }
    listening = port;
    return true;
  }
  void StopListening() override { listening = 0; }
  std::string LocalHostName() const override { return "host"; }
  void Shut(ClientId id) override { shut.push_back(id); }
  void Close(ClientId id) override { dropped.push_back(id); }
  std::size_t Unsent(ClientId id) const override {
    auto it = unsent.find(id);
    return it == unsent.end() ? 0 : it->second;
  }
  void Write(ClientId id, std::string_view bytes) override {
    got[id].append(bytes);
    if (stalled.count(id) != 0) unsent[id] += bytes.size();
  }
  // What is cut never reaches the client.
  void Cut(ClientId id, std::size_t keep) override {
    const std::size_t was = Unsent(id);
    if (keep >= was) return;
    got[id].resize(got[id].size() - (was - keep));
    unsent[id] = keep;
  }
  std::size_t Wait(int) override {
    ++waits;
    return 0;
  }
  void Look() override {}
  // What the client took is what its system acknowledged, but for what
  // its system is still to acknowledge.
  std::optional<std::uint64_t> Acknowledged(ClientId id) const override {
    auto it = got.find(id);
    const std::size_t written = it == got.end() ? 0 : it->second.size();
    auto waiting = unacknowledged.find(id);
    return written -
           std::min(written, Unsent(id) + (waiting == unacknowledged.end() ? 0 : waiting->second));
  }
  std::uint16_t busyPort = 0;
  std::uint16_t listening = 0;
  std::vector<ClientId> dropped;
  std::vector<ClientId> shut;
  std::map<ClientId, std::size_t> unsent;
  std::map<ClientId, std::size_t> unacknowledged;
  std::map<ClientId, std::string> got;
  std::map<ClientId, bool> stalled;
  int waits = 0;
};

// A report of exactly size characters as the store writer queues it: its
// STX item, lines of at most 100 characters, its ETX item.
void QueueReport(TThreadStringList& queue, std::size_t size, char fill = 'r') {
  queue.Add("\x02\r\n");
  for (std::size_t left = size - 6; left > 0;) {
    const std::size_t line = std::min<std::size_t>(left, 100);
    queue.Add(std::string(line - 2, fill) + "\r\n");
    left -= line;
  }
  queue.Add("\x03\r\n");
}

// The reports in what a client got, and the pieces of it that are not whole
// reports (text outside STX...ETX, an STX before the last one ended).
struct Parsed {
  std::size_t reports = 0;
  std::size_t broken = 0;
};
Parsed Parse(std::string_view text) {
  Parsed p;
  bool open = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) {
      ++p.broken;  // a line cut short
      break;
    }
    const std::string_view line = text.substr(at, end - at);
    if (line == "\x02") {
      if (open) ++p.broken;
      open = true;
    } else if (line == "\x03") {
      if (open) ++p.reports;
      if (!open) ++p.broken;
      open = false;
    } else if (!open) {
      ++p.broken;
    }
    at = end + 2;
  }
  if (open) ++p.broken;
  return p;
}

std::string DroppedCount(std::size_t reports, std::size_t characters) {
  return std::to_string(reports) + " reports (" + std::to_string(characters) +
         " characters) dropped";
}

struct ServerRig {
  ServerRig() {
    ctx.settings.preferences.ServerActive = true;
    server.SetTimeFormat([](const DateTime&) { return std::string("T"); });
  }
  void Queue(int items, std::size_t size) {
    for (int i = 0; i < items; ++i) state.ServerQueue.Add(std::string(size, 'a' + i % 26));
  }
  void Report(std::size_t size) { QueueReport(state.ServerQueue, size); }
  // Clients 1 and 2 connected; client 2 takes its first report of 3000
  // characters, then stops reading.
  void ReaderAndStalledClient() {
    ASSERT_TRUE(server.Connected(1, "127.0.0.1", "l"));
    ASSERT_TRUE(server.Connected(2, "127.0.0.1", "l"));
    Report(3000);
    server.Pump();
    transport.stalled[2] = true;
  }
  std::vector<std::string> Lines(std::string_view part) const {
    std::vector<std::string> lines;
    for (const std::string& l : server.log()) {
      if (l.find(part) != std::string::npos) lines.push_back(l);
    }
    return lines;
  }
  FakeClock clock;
  ProgramContext ctx{clock};
  LinksState state;
  FakeServerTransport transport;
  ServerCommands commands{ctx.clock, ctx.settings, ctx.tables, state, [] { return nullptr; }};
  ReportServer server{ctx.clock, ctx.state, ctx.settings, state, transport, commands};
};

// A batch is joined while shorter than 1200 characters, and then on to the
// end of the report it has come to: a batch holds whole reports.
TEST(ReportServer, BatchesAreJoinedWhileShorterThan1200ToTheirReportsEnd) {
  struct Case {
    const char* name;
    int items;    // raw items outside any report of this size...
    int reports;  // ...or reports of this size
    std::size_t size;
    std::vector<std::size_t> perTick;
  } cases[] = {
      {"items", 10, 0, 300, {1200, 1200, 600}},
      {"long items", 4, 0, 1000, {2000, 2000}},
      {"reports that pass 1200", 0, 2, 2006, {2006, 2006}},
      {"small reports", 0, 4, 606, {1212, 1212}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerRig rig;
    ASSERT_TRUE(rig.server.Connected(7, "127.0.0.1", "127.0.0.1"));
    rig.Queue(c.items, c.size);
    for (int i = 0; i < c.reports; ++i) rig.Report(c.size);
    for (std::size_t expected : c.perTick) {
      rig.transport.got.clear();
      rig.server.Pump();
      EXPECT_EQ(rig.transport.got[7].size(), expected);
      if (c.reports > 0) {
        EXPECT_EQ(Parse(rig.transport.got[7]).broken, 0u);
      }
    }
    EXPECT_EQ(rig.state.ServerQueue.Count(), 0);
  }
}

// A backlog goes to the clients as fast as they take it: the tick takes the
// whole queue, and a reader gets it all at once.
TEST(ReportServer, BacklogIsTakenWholeInOneTick) {
  ServerRig rig;
  ASSERT_TRUE(rig.server.Connected(7, "127.0.0.1", "127.0.0.1"));
  rig.Queue(1000, 300);
  rig.server.Pump();
  EXPECT_EQ(rig.transport.got[7].size(), 1000 * 300u);
  EXPECT_EQ(rig.state.ServerQueue.Count(), 0);
  EXPECT_EQ(rig.server.HeldBytes(), 0u);
}

// The text waiting for the clients is held once for all of them and never
// holds more than the bound, however many clients do not read and however
// long the burst; each such client's loss is its own, whole reports, counted
// and said as an episode; a reader beside them loses nothing; once they
// leave nothing is held. The store writer's hand-on takes a burst into the
// server between ticks.
TEST(ReportServer, TextForTheClientsIsHeldOnceWithinTheBound) {
  ServerRig rig;
  ASSERT_TRUE(rig.server.Connected(1, "127.0.0.1", "l"));
  for (ClientId id = 2; id <= kMaxServerClients; ++id) {
    ASSERT_TRUE(rig.server.Connected(id, "127.0.0.1", "l"));
    rig.transport.stalled[id] = true;
    rig.transport.unsent[id] = kClientWriteBound;  // takes nothing at all
  }
  const std::size_t report = 250;
  std::size_t queued = 0;
  for (int tick = 0; tick < 200; ++tick) {
    // 400 reports between two ticks; the hand-on takes them past 200 items.
    for (int i = 0; i < 400; ++i) {
      rig.Report(report);
      if (rig.state.ServerQueue.Count() > kServerBacklogItems) rig.server.TakeQueue();
      EXPECT_LE(rig.state.ServerQueue.Count(), kServerBacklogItems);
      EXPECT_LE(rig.server.HeldBytes(), kServerHeldCap);
    }
    queued += 400 * report;
    rig.server.Pump();
    rig.clock.AdvanceMs(10);
  }
  // What is left goes a batch a tick.
  while (rig.state.ServerQueue.Count() > 0) rig.server.Pump();
  ASSERT_GT(queued, 2 * kServerHeldCap);
  EXPECT_EQ(rig.transport.got[1].size(), queued);  // the reader has it all
  const Parsed reader = Parse(rig.transport.got[1]);
  EXPECT_EQ(reader.reports, queued / report);
  EXPECT_EQ(reader.broken, 0u);
  EXPECT_LE(rig.server.HeldBytes(), kServerHeldCap);
  EXPECT_GT(rig.server.HeldBytes(), kServerHeldCap - kServerBacklogBatch - report);
  for (ClientId id = 2; id <= kMaxServerClients; ++id) {
    EXPECT_EQ(rig.server.PendingBytes(id), rig.server.HeldBytes());
  }
  const std::size_t lostEach = queued - rig.server.HeldBytes();
  EXPECT_EQ(lostEach % report, 0u);  // whole reports
  EXPECT_EQ(rig.server.losses().characters, (kMaxServerClients - 1) * lostEach);
  EXPECT_EQ(rig.server.losses().reports, (kMaxServerClients - 1) * lostEach / report);
  EXPECT_EQ(rig.server.losses().episodes, kMaxServerClients - 1u);
  for (ClientId id = 2; id <= kMaxServerClients; ++id) {
    rig.server.Disconnected(id, "the client closed it");
  }
  EXPECT_EQ(rig.server.HeldBytes(), 0u);
  // What still waited for them when they left is dropped too: each lost
  // every report, and says so.
  const std::string lost = DroppedCount(queued / report, queued);
  const std::string why =
      " (beyond the 8 MiB held for it, waiting for it when the connection ended)[T]";
  EXPECT_EQ(rig.Lines(why).size(), kMaxServerClients - 1u);  // one line each
  EXPECT_EQ(rig.Lines("(  2)127.0.0.1 Connection ended (the client closed it): 0 reports given; " +
                      lost + why)
                .size(),
            1u);
  EXPECT_EQ(rig.server.losses().characters, (kMaxServerClients - 1) * queued);
}

TEST(ReportServer, StalledClientLosesItsRestAloneAfterSixteenAndAHalfSeconds) {
  ServerRig rig;
  ASSERT_TRUE(rig.server.Connected(1, "127.0.0.1", "127.0.0.1"));
  ASSERT_TRUE(rig.server.Connected(2, "127.0.0.1", "127.0.0.1"));
  rig.transport.stalled[2] = true;
  for (int tick = 0; tick < 20; ++tick) {
    rig.Report(3000);
    rig.server.Pump();
    EXPECT_EQ(rig.transport.got[1].size(), 3000u * (tick + 1));  // the reader is never held
    rig.clock.AdvanceMs(10);
  }
  EXPECT_EQ(rig.transport.got[2].size(), 3000u);  // took the first, then stopped reading
  EXPECT_EQ(rig.server.PendingBytes(2), 19 * 3000u);
  rig.clock.AdvanceMs(kClientHoldMs - 200);
  rig.server.Pump();
  EXPECT_EQ(rig.server.PendingBytes(2), 19 * 3000u);
  rig.clock.AdvanceMs(200);
  rig.server.Pump();
  EXPECT_EQ(rig.server.PendingBytes(2), 0u);
  EXPECT_EQ(rig.server.losses().characters, 57000u);
  EXPECT_EQ(rig.server.losses().reports, 19u);
  // Said once the client reads again.
  rig.transport.stalled.erase(2);
  rig.transport.unsent[2] = 0;
  rig.server.Writable(2);
  EXPECT_EQ(rig.server.log().back(),
            "(  2)127.0.0.1 19 reports (57000 characters) dropped (not taken within 16.5 s)[T]");
}

// One episode of loss is one line, however many reports it drops; a client
// whose text is dropped in three hold periods in a row, without catching up,
// is disconnected. A connection that ends, whoever ends it, is one line with
// the client's counts: what it was given (and of that, what its system had
// not acknowledged) and what was dropped for it, of which kinds (an episode
// still open is said there, not in a line of its own). What the connection
// held that its system never took is dropped; what the server ends goes on
// to the end of the report the client's system is in, within a bound.
TEST(ReportServer, LossesAreSaidOncePerEpisodeAndADeadClientIsDisconnected) {
  enum Step {
    kLoseLate,
    kLoseAtTheCap,
    kStormLater,
    kQuiet,
    kTick,
    kRead,
    kTakePart,
    kSystemTakes,
    kEndTimeOut,
    kQueued,
    kLeave,
    kClose
  };
  const std::string rule =
      "(  2)127.0.0.1 Connection ended (text dropped in 3 periods of 16.5 s "
      "in a row): ";
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> lines;  // the lines of client 2, in order
    bool disconnected;
    std::uint64_t episodes;
  } cases[] = {
      // The report its connection held was never taken by its system: it
      // never goes, and the connection ends at once.
      {"stalls for good",
       {kLoseLate, kLoseLate, kLoseLate},
       {rule + "1 report given; 4 reports (12000 characters) dropped (not taken within 16.5 s, "
               "waiting for it when the connection ended)[T]"},
       true,
       1},
      // In a storm the cap takes most of the text, each period's first
      // batch the hold time (the cap gives the client its chance first).
      {"stalls for good in a storm",
       {kLoseAtTheCap, kStormLater, kStormLater},
       {rule + "1 report given; 5 reports (16786216 characters) dropped (not taken within 16.5 "
               "s, beyond the 8 MiB held for it, waiting for it when the connection ended)[T]"},
       true,
       1},
      // Its system took the head of a report: the connection ends once it
      // has taken the rest.
      {"stalls for good inside a report, then takes its rest",
       {kLoseLate, kLoseLate, kTakePart, kLoseLate, kRead},
       {rule + "2 reports given; 3 reports (9000 characters) dropped (not taken within 16.5 s)[T]"},
       true,
       1},
      {"stalls for good inside a report, and takes nothing more",
       {kLoseLate, kLoseLate, kTakePart, kLoseLate, kEndTimeOut},
       {rule + "1 report given; 4 reports (12000 characters) dropped (not taken within 16.5 s, "
               "cut short when the connection ended)[T]"},
       true,
       1},
      // Its system takes a little more into its own buffers while the
      // client reads nothing: that is no catching up.
      {"stalls for good while its system takes a little",
       {kLoseLate, kLoseLate, kSystemTakes, kLoseLate, kEndTimeOut},
       {rule + "1 report given; 4 reports (12000 characters) dropped (not taken within 16.5 s, "
               "cut short when the connection ended)[T]"},
       true,
       1},
      // A whole hold period without a loss ends the row.
      {"loses now and then", {kLoseLate, kQuiet, kLoseLate, kLoseLate}, {}, false, 1},
      // Four periods lost, but never three in a row: the first report after
      // the read is taken by the transport.
      {"reads again after two losses",
       {kLoseLate, kLoseLate, kRead, kLoseLate, kLoseLate, kLoseLate},
       {"(  2)127.0.0.1 2 reports (6000 characters) dropped (not taken within 16.5 s)[T]"},
       false,
       2},
      {"loses at the cap, then reads",
       {kLoseAtTheCap, kRead},
       {"(  2)127.0.0.1 1 report (3000 characters) dropped (beyond the 8 MiB held for it)[T]"},
       false,
       1},
      {"both kinds in one episode",
       {kLoseAtTheCap, kLoseLate, kRead},
       {"(  2)127.0.0.1 3 reports (8394608 characters) dropped (not taken within 16.5 s, beyond "
        "the 8 MiB held for it)[T]"},
       false,
       1},
      {"leaves while losing",
       {kLoseLate, kLeave},
       {"(  2)127.0.0.1 Connection ended (the client closed it): 1 report given; 2 reports "
        "(6000 characters) dropped (not taken within 16.5 s, waiting for it when the connection "
        "ended)[T]"},
       false,
       1},
      // Reports the store writer queued since the last tick were meant for
      // it too: they count among those it lost.
      {"leaves with a report queued since the last tick",
       {kQueued, kLeave, kTick},
       {"(  2)127.0.0.1 Connection ended (the client closed it): 1 report given; 2 reports "
        "(6000 characters) dropped (waiting for it when the connection ended)[T]"},
       false,
       1},
      // The reader is given it at the close.
      {"open at the close with a report queued",
       {kQueued, kClose},
       {"(  2)127.0.0.1 Connection ended (the report server stops): 1 report given; 2 reports "
        "(6000 characters) dropped (waiting for it when the connection ended)[T]"},
       false,
       1},
      {"open at the close",
       {kLoseLate, kClose},
       {"(  2)127.0.0.1 Connection ended (the report server stops): 1 report given; 2 reports "
        "(6000 characters) dropped (not taken within 16.5 s, waiting for it when the connection "
        "ended)[T]"},
       false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.ReaderAndStalledClient());
    rig.Report(3000);
    rig.server.Pump();
    for (const Step step : c.steps) {
      switch (step) {
        case kLoseLate:
          // A report waits, then its hold time passes.
          rig.Report(3000);
          rig.server.Pump();
          rig.clock.AdvanceMs(kClientHoldMs);
          rig.server.Pump();
          break;
        case kStormLater:
          rig.clock.AdvanceMs(kClientHoldMs);
          [[fallthrough]];
        case kLoseAtTheCap:
          // A report waits, then the cap's worth arrives: the oldest goes.
          rig.Report(3000);
          rig.server.Pump();
          rig.Report(kServerHeldCap);
          rig.server.Pump();
          break;
        case kQuiet:
          rig.clock.AdvanceMs(2 * kClientHoldMs);
          rig.server.Pump();
          break;
        case kRead:
          rig.transport.stalled.erase(2);
          rig.transport.unsent[2] = 0;
          rig.server.Writable(2);
          rig.transport.stalled[2] = true;
          break;
        case kTakePart:
          // Its system takes the head of the report, not enough for more.
          rig.transport.unsent[2] -= 400;
          break;
        case kSystemTakes:
          // As above, and says so, but the client acknowledges none of it.
          rig.transport.unsent[2] -= 400;
          rig.transport.unacknowledged[2] += 400;
          rig.server.Writable(2);
          break;
        case kEndTimeOut:
          rig.clock.AdvanceMs(kServerEndMs);
          rig.server.Pump();
          break;
        case kTick:
          rig.server.Pump();
          break;
        case kQueued:
          rig.Report(3000);
          break;
        case kLeave:
          rig.server.Disconnected(2, "the client closed it");
          break;
        case kClose:
          rig.server.CloseConnections();
          break;
      }
    }
    std::vector<std::string> lines = rig.Lines("(  2)127.0.0.1 ");
    lines.erase(lines.begin());  // its connection
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(rig.server.losses().episodes, c.episodes);
    EXPECT_EQ(rig.server.losses().disconnects, c.disconnected ? 1u : 0u);
    // The connection is closed once it ended, whoever ended it.
    const bool closed = std::find(rig.transport.dropped.begin(), rig.transport.dropped.end(),
                                  ClientId{2}) != rig.transport.dropped.end();
    EXPECT_EQ(closed,
              !c.lines.empty() && c.lines.back().find(" Connection ended (") != std::string::npos);
    EXPECT_EQ(rig.server.connectionCount(), closed && c.steps.back() != kClose ? 1 : 2);
    if (c.disconnected) {
      EXPECT_EQ(rig.server.connectionCount(), 1);
      EXPECT_EQ(rig.state.ServerSlots[1], 0);
      EXPECT_EQ(rig.server.log().back(), "(  2) Connection released[T]Nbr. Connections :   1");
    }
    // Each line reaches the error log too, none folded into another.
    std::size_t noted = 0;
    for (const std::string& n : rig.ctx.state.errorLog.Pending()) {
      if (n.starts_with("Report server: (  2)127.0.0.1 ")) ++noted;
    }
    EXPECT_EQ(noted, c.lines.size());
    // What client 2 got is whole reports; the reader lost nothing.
    EXPECT_EQ(Parse(rig.transport.got[2]).broken, 0u);
    EXPECT_EQ(rig.server.PendingBytes(1), 0u);
  }
}

// Switched off while the program runs, the server stops listening and
// returns at once, without a wait on any connection. The ticks then give
// every client what was filed before (a reader has it at once) and end each
// connection at the end of a report, once its system has taken the rest of
// it or when the bound is out, with its one line; the connections that took
// nothing are said once all are gone. What is filed after the stop goes to
// no one.
TEST(ReportServer, AStopWhileRunningEndsTheConnectionsOnTheTicks) {
  struct Case {
    const char* name;
    bool takesTheRest;    // the stalled client's system, once its end began
    std::int64_t endsAt;  // its connection's end, after the stop
    const char* line;
  } cases[] = {
      {"its system takes the rest of its report", true, kServerCloseMs - kServerCloseEndsMs + 100,
       "(  2)127.0.0.1 Connection ended (the report server stops): 2 reports given; 1 report "
       "(3000 characters) dropped (waiting for it when the connection ended)[T]"},
      {"its system takes nothing more", false, kServerCloseMs,
       "(  2)127.0.0.1 Connection ended (the report server stops): 1 report given; 2 reports "
       "(6000 characters) dropped (waiting for it when the connection ended, cut short when the "
       "connection ended)[T]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerRig rig;
    ASSERT_TRUE(rig.server.Start());
    ASSERT_NO_FATAL_FAILURE(rig.ReaderAndStalledClient());
    // Client 2's system also took the head of the next report; a third
    // report waits for it in the server.
    rig.Report(3000);
    rig.Report(3000);
    rig.server.Pump();  // a report a tick
    rig.server.Pump();
    rig.transport.unsent[2] -= 400;
    ASSERT_TRUE(rig.server.Connected(3, "127.0.0.1", "l"));  // takes nothing
    rig.server.Pump();

    const std::int64_t stoppedAt = rig.clock.TickMs();
    rig.server.Stop();
    EXPECT_EQ(rig.transport.listening, 0);
    EXPECT_FALSE(rig.server.listening());
    EXPECT_FALSE(rig.server.stopped());
    EXPECT_FALSE(rig.server.Connected(4, "127.0.0.1", "l"));
    EXPECT_TRUE(rig.transport.dropped.empty());
    EXPECT_EQ(rig.transport.waits, 0);
    // Filed after the stop: for no one.
    rig.Report(3000);
    const auto endOf = [&](ClientId id) {
      return std::find(rig.transport.dropped.begin(), rig.transport.dropped.end(), id) !=
             rig.transport.dropped.end();
    };
    std::map<ClientId, std::int64_t> endedAt;
    while (!rig.server.stopped() && rig.clock.TickMs() - stoppedAt < 2 * kServerCloseMs) {
      rig.clock.AdvanceMs(100);
      if (c.takesTheRest && rig.server.PendingBytes(2) == 0) rig.transport.unsent[2] = 0;
      rig.server.Pump();
      for (const ClientId id : {1, 2, 3}) {
        if (endOf(id) && endedAt.count(id) == 0) endedAt[id] = rig.clock.TickMs() - stoppedAt;
      }
    }
    ASSERT_TRUE(rig.server.stopped());
    EXPECT_EQ(rig.transport.waits, 0);
    EXPECT_EQ(rig.state.ServerQueue.Count(), 0);
    // The reader's connection, and the one given nothing, end once the
    // giving does: they had it all.
    EXPECT_EQ(endedAt[1], kServerCloseMs - kServerCloseEndsMs);
    EXPECT_EQ(endedAt[3], kServerCloseMs - kServerCloseEndsMs);
    EXPECT_EQ(endedAt[2], c.endsAt);
    EXPECT_EQ(Parse(rig.transport.got[1]).reports, 3u);
    EXPECT_EQ(Parse(rig.transport.got[1]).broken, 0u);
    if (c.takesTheRest) {
      EXPECT_EQ(Parse(rig.transport.got[2]).reports, 2u);
      EXPECT_EQ(Parse(rig.transport.got[2]).broken, 0u);
    }
    EXPECT_EQ(rig.Lines("(  2)127.0.0.1 Connection ended"), std::vector<std::string>{c.line});
    // One line for each connection in the error log, the one that took
    // nothing among those counted per address, said once all are gone.
    const std::vector<std::string> noted(rig.ctx.state.errorLog.Pending().begin(),
                                         rig.ctx.state.errorLog.Pending().end());
    EXPECT_EQ(noted,
              (std::vector<std::string>{
                  "Report server: (  1)127.0.0.1 Connection ended (the report server stops): 3 "
                  "reports given; none dropped[T]",
                  std::string("Report server: ") + c.line,
                  "Report server: 127.0.0.1 1 connection ended that took no report and lost "
                  "none[T]"}));
  }
}

// A connection the server ends has its sending side shut after the rest of
// its report and stays open until the client has had everything: a client
// that never sent anything once its system has acknowledged it all; one that
// talks back (whose next byte to a closed connection would be answered with
// a reset, which makes it lose what it had not read) once it closes, or at
// the bound, which its line then says.
TEST(ReportServer, AnEndedConnectionStaysOpenUntilItsClientHadEverything) {
  struct Case {
    const char* name;
    bool talks;
    bool acknowledgedLate;  // its system acknowledges the last 500 characters at 300 ms
    bool closes;            // the client closes at 300 ms
    std::int64_t endsAt;    // after the stop
    const char* why;
  } cases[] = {
      {"silent", false, false, false, 0, "the report server stops"},
      {"silent, acknowledged late", false, true, false, 300, "the report server stops"},
      {"talks, then closes", true, false, true, 300, "the report server stops"},
      {"talks, never closes", true, false, false, kServerCloseMs,
       "the report server stops, before the client closed: what it had not read may be lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerRig rig;
    ASSERT_TRUE(rig.server.Connected(1, "127.0.0.1", "l"));
    if (c.talks) rig.server.Data(1, "\x06");
    rig.Report(3000);
    rig.Report(3000);
    rig.server.Pump();
    rig.server.Pump();
    if (c.acknowledgedLate) rig.transport.unacknowledged[1] = 500;
    const std::int64_t stoppedAt = rig.clock.TickMs();
    rig.server.Stop();
    EXPECT_EQ(rig.transport.shut, std::vector<ClientId>{1});
    const auto closed = [&] { return !rig.transport.dropped.empty(); };
    while (!closed() && rig.clock.TickMs() - stoppedAt < 2 * kServerCloseMs) {
      rig.clock.AdvanceMs(100);
      if (rig.clock.TickMs() - stoppedAt == 300) {
        rig.transport.unacknowledged[1] = 0;
        if (c.closes) rig.server.SendingEnded(1);
      }
      rig.server.Pump();
    }
    EXPECT_EQ(rig.clock.TickMs() - stoppedAt, c.endsAt);
    EXPECT_TRUE(rig.server.stopped());
    EXPECT_EQ(Parse(rig.transport.got[1]).reports, 2u);
    EXPECT_EQ(Parse(rig.transport.got[1]).broken, 0u);
    EXPECT_EQ(rig.Lines("(  1)127.0.0.1 Connection ended"),
              std::vector<std::string>{"(  1)127.0.0.1 Connection ended (" + std::string(c.why) +
                                       "): 2 reports given; none dropped[T]"});
  }
}

TEST(ReportServer, TwentyFifthClientIsRefusedAndLogged) {
  ServerRig rig;
  for (ClientId id = 1; id <= 24; ++id) ASSERT_TRUE(rig.server.Connected(id, "10.0.0.1", "l"));
  EXPECT_FALSE(rig.server.Connected(25, "10.0.0.9", "l"));
  EXPECT_EQ(rig.server.log().back(), "10.0.0.9 Connection refused: 24 clients connected[T]");
  rig.server.Disconnected(3, "the client closed it");
  EXPECT_EQ(rig.server.log().back(), "(  3) Connection released[T]Nbr. Connections :  23");
  EXPECT_TRUE(rig.server.Connected(26, "10.0.0.9", "l"));
  EXPECT_EQ(rig.state.ServerSlots[2], 26);
  EXPECT_EQ(rig.server.log().back(),
            "( 26)10.0.0.9 Connection Successful[T]Nbr. Connections :  24");
}

// With all 24 places taken, a connection whose client sends no more (a
// client that closed looks so until a write or the keep-alive finds it gone)
// and that was given nothing and has nothing waiting for it gives its place
// to a new client: the one whose sending ended last. It is closed and
// counted among the connections that took nothing and lost nothing. A
// connection that was given text never gives its place; without one that
// may, the new client is refused as before.
TEST(ReportServer, AConnectionThatSendsNoMoreAndWasGivenNothingGivesItsPlace) {
  using Rig = ServerRig;
  const auto connect = [](Rig& rig, ClientId from, ClientId to) {
    for (ClientId id = from; id <= to; ++id) ASSERT_TRUE(rig.server.Connected(id, "10.0.0.1", "l"));
  };
  const auto sendNoMore = [](Rig& rig, std::vector<ClientId> ids) {
    for (const ClientId id : ids) rig.server.SendingEnded(id);
  };
  std::vector<ClientId> firstToLast(24), lastToFirst(24);
  std::iota(firstToLast.begin(), firstToLast.end(), 1);
  std::reverse_copy(firstToLast.begin(), firstToLast.end(), lastToFirst.begin());
  struct Case {
    const char* name;
    std::function<void(Rig&)> before;  // 24 clients connected
    ClientId yields;                   // 0: the new client is refused
    const char* refusal;
  } cases[] = {
      {"all still send", [&](Rig& rig) { connect(rig, 1, 24); }, 0, "24 clients connected"},
      {"all send no more, taken nothing",
       [&](Rig& rig) {
         connect(rig, 1, 24);
         sendNoMore(rig, lastToFirst);
       },
       1, nullptr},
      {"all send no more, given a report",
       [&](Rig& rig) {
         connect(rig, 1, 24);
         rig.Report(600);
         rig.server.Pump();
         sendNoMore(rig, firstToLast);
       },
       0, "24 clients connected"},
      // Its sending ended first, but it is the only one given nothing.
      {"one of them given nothing",
       [&](Rig& rig) {
         connect(rig, 1, 23);
         rig.Report(600);
         rig.server.Pump();
         connect(rig, 24, 24);
         sendNoMore(rig, lastToFirst);
       },
       24, nullptr},
      {"a report queued for them",
       [&](Rig& rig) {
         connect(rig, 1, 24);
         sendNoMore(rig, firstToLast);
         rig.Report(600);
       },
       0, "24 clients connected"},
      {"a report held for them",
       [&](Rig& rig) {
         connect(rig, 1, 24);
         sendNoMore(rig, firstToLast);
         rig.Report(600);
         rig.server.TakeQueue();
       },
       0, "24 clients connected"},
      {"a new client the access list refuses",
       [&](Rig& rig) {
         connect(rig, 1, 24);
         sendNoMore(rig, firstToLast);
         rig.ctx.settings.preferences.SecurityActive = true;
         rig.state.AccessList.assign({"10.0.0.1"});
       },
       0, "not in the access list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.before(rig);
    ASSERT_EQ(rig.server.connectionCount(), 24);
    EXPECT_EQ(rig.server.Connected(25, "10.0.0.9", "l"), c.yields != 0);
    EXPECT_EQ(rig.server.connectionCount(), 24);
    if (c.yields == 0) {
      EXPECT_TRUE(rig.transport.dropped.empty());
      EXPECT_EQ(rig.server.log().back(),
                std::string("10.0.0.9 Connection refused: ") + c.refusal + "[T]");
      continue;
    }
    EXPECT_EQ(rig.transport.dropped, std::vector<ClientId>{c.yields});
    const std::size_t slot = static_cast<std::size_t>(c.yields - 1);
    EXPECT_EQ(rig.state.ServerSlots[slot], 25);
    const std::string id = "(" + IntToStrPad(static_cast<std::uint16_t>(c.yields), 3, false) + ")";
    const std::vector<std::string> last(rig.server.log().end() - 3, rig.server.log().end());
    EXPECT_EQ(last, (std::vector<std::string>{
                        id + "10.0.0.1 Connection ended (a new client took its place: it sends no "
                             "more and was given nothing): 0 reports given; none dropped[T]",
                        id + " Connection released[T]Nbr. Connections :  23",
                        "( 25)10.0.0.9 Connection Successful[T]Nbr. Connections :  24"}));
    // Counted with the others that took nothing and lost nothing, an hour on.
    EXPECT_TRUE(rig.ctx.state.errorLog.Pending().empty());
    rig.clock.AdvanceMs(kServerBareLinesMs);
    rig.server.Pump();
    const std::deque<std::string>& noted = rig.ctx.state.errorLog.Pending();
    EXPECT_EQ(std::vector<std::string>(noted.begin(), noted.end()),
              std::vector<std::string>{"Report server: 10.0.0.1 1 connection ended that took no "
                                       "report and lost none[T]"});
  }
}

TEST(ReportServer, AccessListChecksDottedAddresses) {
  struct Case {
    const char* name;
    bool securityActive;
    std::vector<std::string> list;
    const char* peer;
    bool admitted;
  } cases[] = {
      {"check off", false, {}, "10.9.9.9", true},
      {"listed", true, {"10.1.1.1"}, "10.1.1.1", true},
      {"listed, IPv4-mapped peer", true, {"10.1.1.1"}, "::ffff:10.1.1.1", true},
      {"not listed", true, {"10.1.1.1"}, "10.1.1.2", false},
      {"empty list refuses everyone", true, {}, "10.1.1.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerRig rig;
    rig.ctx.settings.preferences.SecurityActive = c.securityActive;
    rig.state.AccessList.assign(c.list.begin(), c.list.end());
    EXPECT_EQ(rig.server.Connected(5, c.peer, "::ffff:127.0.0.1"), c.admitted);
    if (!c.admitted) {
      EXPECT_NE(rig.server.log().back().find(" Connection refused: not in the access list"),
                std::string::npos);
      EXPECT_EQ(rig.server.log().back().rfind(PeerAddress(c.peer), 0), 0u);
    }
  }
}

TEST(ReportServer, PortsAreCheckedAndListenFailuresSaid) {
  ServerRig rig;
  rig.ctx.settings.preferences.ServerPort = 2300;
  ASSERT_TRUE(rig.server.Start());
  EXPECT_FALSE(rig.server.ApplyPort("70000").empty());
  EXPECT_EQ(rig.transport.listening, 2300);
  EXPECT_FALSE(rig.server.ApplyPort("abc").empty());
  EXPECT_TRUE(rig.server.ApplyPort("").empty());
  EXPECT_EQ(rig.transport.listening, 23);
  rig.transport.busyPort = 80;
  rig.server.ApplyPort("80");
  EXPECT_FALSE(rig.server.listening());
  EXPECT_NE(rig.server.log().back().find("choose one above 1023"), std::string::npos);
  rig.transport.busyPort = 4000;
  rig.server.ApplyPort("4000");
  EXPECT_EQ(rig.server.log().back().find("choose one"), std::string::npos);
  EXPECT_FALSE(rig.ctx.state.errorLog.Empty());
}

TEST(ReportServer, ClientLinesAreCutAtCrAndBounded) {
  ServerRig rig;
  rig.ctx.settings.preferences.UseMulti = true;
  rig.state.ExchangeFlags.fill(1);
  ASSERT_TRUE(rig.server.Connected(1, "127.0.0.1", "l"));
  rig.server.Data(1, "SETEXCHSTATUS=1" + std::string(30, '0'));
  rig.server.Data(1, std::string(34, '0') + "\r");
  EXPECT_EQ(rig.state.ExchangeFlags[1], 0);
  // An endless line is handled in pieces and never grows past the bound.
  rig.server.Data(1, std::string(100000, 'Z'));
  rig.server.Data(1, "\rRESETSERVER\r");
  EXPECT_EQ(rig.state.ExchangeFlags[1], 1);
}

}  // namespace
}  // namespace quorlen
