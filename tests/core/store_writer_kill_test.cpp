// A store writer filing late reports into a day of many records, killed at
// random moments: after each kill and the next start every report filed is
// in the day index exactly once, in time order, and its body reads back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>

#include "core/day_index_writer.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "platform/file_io.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

constexpr int kDayRecords = 3000;
constexpr int kKills = 30;

std::string Two(int v) {
  return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// A report of 2024-03-10 at the given second of the day, carrying id as its
// sequence number (header line 2).
std::vector<std::string> Report(int second, int id) {
  const std::string seq = Two(id / 100) + Two(id % 100);
  return {"\x02",
          "    NORTH             2024-03-10  " + Two(second / 3600) + ":" + Two(second / 60 % 60) +
              ":" + Two(second % 60),
          "  * SEQ=" + seq + "+  100 TEST", "    BODY OF REPORT " + seq, "    SECOND LINE"};
}

// A program's store writer on dir, as after a start.
class Filer {
 public:
  explicit Filer(const std::string& dir) : clock_({2024, 3, 10, 12, 0, 0}), ctx_(clock_) {
    testing::PrepareStore(ctx_, dir);
    writer_ = std::make_unique<StoreWriter>(ctx_);
    writer_->RecoverInterruptedReorder();
  }
  void Put(int second, int id) {
    TThreadStringList list;
    for (const std::string& l : Report(second, id)) list.Add(l);
    writer_->PutReportInFile(list, 0, ReportOrigin::MainPort(false));
    if (list.Count() != 0 || writer_->KeptReportCount() != 0) std::abort();
    // Time goes on; now and then an idle pass merges waiting late reports.
    clock_.AdvanceMs(60);
    writer_->FinishTimeOrder(false);
  }

 private:
  FakeClock clock_;
  ProgramContext ctx_;
  std::unique_ptr<StoreWriter> writer_;
};

// Files late reports from id on, telling each id filed on fd; never returns.
[[noreturn]] void FileLateReports(const std::string& dir, int id, std::uint32_t seed, int fd) {
  Filer filer(dir);
  std::mt19937 rng(seed);
  for (;; ++id) {
    // From 09:00 to the day's end: some in place at once, some far back.
    const int second = 9 * 3600 + static_cast<int>(rng() % (kDayRecords + 3600));
    filer.Put(second, id);
    const auto filed = static_cast<std::uint16_t>(id);
    if (::write(fd, &filed, sizeof filed) != sizeof filed) ::_exit(1);
  }
}

TEST(StoreWriterKillTest, EveryFiledReportIsInTheIndexOnceAfterAKillAtAnyMoment) {
  testing::TempDir dir;
  dir.WriteFile("Quorlen.Rrn", " 00000 00 00 N\r\n 00100 03 00 N\r\n");
  std::set<int> filed;
  {
    Filer filer(dir.path());
    for (int id = 1; id <= kDayRecords; ++id) {
      filer.Put(10 * 3600 + id, id);
      filed.insert(id);
    }
  }
  const std::string indexPath = DayIndexPath(dir.path(), "20240310");
  std::mt19937 rng(20240310);
  int next = kDayRecords + 1;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      FileLateReports(dir.path(), next, static_cast<std::uint32_t>(rng()), fds[1]);
    }
    ::close(fds[1]);
    // Let it file a few, then kill it at a random moment of its work.
    const int wait = static_cast<int>(rng() % 12);
    std::uint16_t id = 0;
    for (int n = 0; n < wait && ::read(fds[0], &id, sizeof id) == sizeof id; ++n) filed.insert(id);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 3000);
    while (std::chrono::steady_clock::now() < until) {
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the filer ended by itself";
    while (::read(fds[0], &id, sizeof id) == sizeof id) filed.insert(id);
    ::close(fds[0]);
    const int inFlight = filed.empty() ? next : std::max(next, *filed.rbegin() + 1);

    // The next start (and nothing more: no report, no close).
    { Filer start(dir.path()); }

    std::vector<TDayIndexRecord> records;
    ASSERT_EQ(ReadDayIndex(indexPath, records), 0);
    std::string data;
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(ReadWholeFile(DayDataFilePath(dir.path(), records[0], {}), data), 0);
    std::set<int> seen;
    for (const TDayIndexRecord& r : records) {
      ASSERT_TRUE(seen.insert(r.SeqNo).second) << "report " << r.SeqNo << " is there twice";
      const ReportBody body = DecodeReportBody(data, r);
      ASSERT_TRUE(body.ok()) << "report " << r.SeqNo << ": " << body.message;
      ASSERT_GE(body.lines.size(), 3u);
      EXPECT_EQ(body.lines[2], "    BODY OF REPORT " + Two(r.SeqNo / 100) + Two(r.SeqNo % 100));
    }
    ASSERT_TRUE(std::is_sorted(
        records.begin(), records.end(),
        [](const TDayIndexRecord& a, const TDayIndexRecord& b) { return a.Time < b.Time; }))
        << "the start left the day out of time order";
    for (int f : filed) ASSERT_TRUE(seen.count(f)) << "report " << f << " was lost";
    for (int s : seen) {
      ASSERT_TRUE(filed.count(s) || s == inFlight) << "report " << s << " came from nowhere";
    }
    filed = seen;
    next = *seen.rbegin() + 1;
  }
}

}  // namespace
}  // namespace quorlen
