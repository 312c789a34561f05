// The store's one inbox: what it answers a receiver for a report, by where
// the report comes from, what the store writer can do now and how long the
// report is.

#include "core/report_inbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/day_index.h"
#include "platform/file_io.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// A report of 2024-03-10 at 12:00:ss of body lines after its header.
StringList Report(int ss, int body, bool stx) {
  StringList lines;
  if (stx) lines.emplace_back("\x02");
  lines.push_back("    NORTH             2024-03-10  12:00:" + std::string(ss < 10 ? "0" : "") +
                  std::to_string(ss));
  for (int i = 0; i < body; ++i) lines.push_back("    BODY LINE " + std::to_string(i));
  return lines;
}

// A store writer and its inbox on a fresh data folder, as after a start.
struct InboxRig {
  InboxRig() { testing::PrepareStore(ctx, dir.path()); }
  std::size_t Filed() const { return testing::ReadDay(dir.path(), "20240310").size(); }

  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 12, 0, 0}};
  ProgramContext ctx{clock};
  StoreWriter writer{ctx};
  ReportInbox inbox{ctx.clock, ctx.state, writer};
};

TEST(ReportInbox, AnswersByOriginWriterStateAndLength) {
  // What the writer can do when the offer comes, set up on a rig (a disk
  // that stays full while the offer is made is kept alive by the state).
  struct State {
    const char* name;
    std::function<void(InboxRig&, std::unique_ptr<SimulatedDisk>&)> setUp;
    Offered answer;       // for a report long enough to file
    std::size_t waiting;  // reports the inbox keeps afterwards
    std::size_t filed;    // records in the day index afterwards
  };
  const State states[] = {
      {"free", [](InboxRig&, auto&) {}, Offered::kFiled, 0, 1},
      {"busy", [](InboxRig& r, auto&) { r.ctx.state.StoreBusy = true; }, Offered::kKept, 1, 0},
      {"the program closing", [](InboxRig& r, auto&) { r.ctx.state.Closing = true; },
       Offered::kKept, 1, 0},
      {"the close begun, no room anywhere",
       [](InboxRig& r, auto& disk) {
         r.inbox.BeginClose();
         disk = std::make_unique<SimulatedDisk>(0);
       },
       Offered::kKept, 1, 0},
      {"no room to file or keep it",
       [](InboxRig&, auto& disk) { disk = std::make_unique<SimulatedDisk>(0); }, Offered::kRefused,
       0, 0},
      {"room again, within a second of a refusal",
       [](InboxRig& r, auto&) {
         SimulatedDisk full(0);
         StringList first = Report(1, 3, true);
         ASSERT_EQ(r.inbox.Offer(first, 0, ReportOrigin::MainPort(false)), Offered::kRefused);
         r.clock.AdvanceMs(ReportInbox::kRetryMs - 1);
       },
       Offered::kRefused, 0, 0},
      {"room again, a second after a refusal",
       [](InboxRig& r, auto&) {
         {
           SimulatedDisk full(0);
           StringList first = Report(1, 3, true);
           ASSERT_EQ(r.inbox.Offer(first, 0, ReportOrigin::MainPort(false)), Offered::kRefused);
         }
         r.clock.AdvanceMs(ReportInbox::kRetryMs);
       },
       Offered::kFiled, 0, 1},
      {"a report kept in memory only",
       [](InboxRig& r, auto&) {
         SimulatedDisk full(0);
         StringList first = Report(1, 3, true);
         r.writer.PutReportInFile(first, 0, ReportOrigin::MainPort(false));
         ASSERT_TRUE(r.writer.Unsafe());
       },
       Offered::kRefused, 0, 0},
      {"full",
       [](InboxRig& r, auto&) {
         r.ctx.state.StoreBusy = true;
         for (std::size_t i = 0; i < ReportInbox::kCapacity; ++i) {
           StringList waiting = Report(1, 3, true);
           ASSERT_EQ(r.inbox.Offer(waiting, 0, ReportOrigin::FromLink(2)), Offered::kKept);
         }
         r.ctx.state.StoreBusy = false;
       },
       Offered::kRefused, ReportInbox::kCapacity, 0},
      {"free, one report waiting (filed first)",
       [](InboxRig& r, auto&) {
         r.ctx.state.StoreBusy = true;
         StringList waiting = Report(1, 3, true);
         ASSERT_EQ(r.inbox.Offer(waiting, 0, ReportOrigin::FromLink(2)), Offered::kKept);
         r.ctx.state.StoreBusy = false;
       },
       Offered::kFiled, 0, 2},
  };
  const ReportOrigin origins[] = {ReportOrigin::MainPort(false), ReportOrigin::MainPort(true),
                                  ReportOrigin::FromLink(7), ReportOrigin::Imported(),
                                  ReportOrigin::OwnReport()};
  // The header and the lines after it; a leading STX item is framing.
  struct Length {
    int body;
    bool stx;
    bool tooShort;
  } const lengths[] = {
      {2, true, false}, {2, false, false}, {1, true, true}, {1, false, true}, {0, true, true}};
  for (const State& s : states) {
    for (const ReportOrigin origin : origins) {
      for (const Length& n : lengths) {
        SCOPED_TRACE(std::string(s.name) + ", origin kind " +
                     std::to_string(static_cast<int>(origin.kind)) + ", body " +
                     std::to_string(n.body) + (n.stx ? " after STX" : ""));
        InboxRig r;
        std::unique_ptr<SimulatedDisk> disk;
        s.setUp(r, disk);
        const std::size_t filedBefore = r.Filed();
        StringList lines = Report(30, n.body, n.stx);
        const StringList offered = lines;
        const Offered answer = r.inbox.Offer(lines, 0, origin);
        disk.reset();
        if (n.tooShort) {
          EXPECT_EQ(answer, Offered::kDropped);
          EXPECT_TRUE(lines.empty());
          EXPECT_EQ(r.Filed(), filedBefore);
          continue;
        }
        EXPECT_EQ(answer, s.answer);
        // Only a refused report stays with its receiver, untouched.
        EXPECT_EQ(lines, answer == Offered::kRefused ? offered : StringList{});
        EXPECT_EQ(r.inbox.Waiting(), s.waiting);
        EXPECT_EQ(r.Filed(), s.filed);
      }
    }
  }
}

// What the inbox keeps goes to the store by the idle pass, a slice at a
// time, and all at once at the close.
TEST(ReportInbox, HandsOnBySlicesThenAllAtTheClose) {
  InboxRig r;
  r.ctx.state.StoreBusy = true;
  const std::size_t n = ReportInbox::kPerPass + 5;
  for (std::size_t i = 0; i < n; ++i) {
    StringList lines = Report(static_cast<int>(i % 60), 3, true);
    lines.back() = "    REPORT " + std::to_string(i);
    ASSERT_EQ(r.inbox.Offer(lines, 0, ReportOrigin::FromLink(3)), Offered::kKept);
  }
  EXPECT_TRUE(r.inbox.Drain());  // the writer is still busy: nothing goes, all wait
  EXPECT_EQ(r.inbox.Waiting(), n);
  r.ctx.state.StoreBusy = false;
  EXPECT_TRUE(r.inbox.Drain());
  EXPECT_EQ(r.inbox.Waiting(), 5u);
  EXPECT_EQ(r.Filed(), ReportInbox::kPerPass);
  r.inbox.Close();
  EXPECT_EQ(r.inbox.Waiting(), 0u);
  EXPECT_EQ(r.Filed(), n);
}

}  // namespace
}  // namespace quorlen
