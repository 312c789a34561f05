#include "core/day_index_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/regular_file.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

constexpr char kDay[] = "20240310";

std::string TimeText(int seconds) {
  const auto two = [](int v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  };
  return two(seconds / 3600) + two(seconds / 60 % 60) + two(seconds % 60);
}

// Records carry their identity in SeqNo.
TDayIndexRecord Rec(int seconds, std::uint16_t id) {
  TDayIndexRecord r;
  r.Time = TimeText(seconds);
  r.Date = kDay;
  r.SeqNo = id;
  r.DataPos = id;
  return r;
}

std::vector<TDayIndexRecord> Read(const std::string& path) {
  std::vector<TDayIndexRecord> records;
  ReadDayIndex(path, records);
  return records;
}

// Replaces the file's bytes in place (the same inode, as a cut write leaves it).
void Overwrite(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(PwriteAll(fd, bytes, 0), 0);
  ::close(fd);
}

std::string Bytes(const std::string& path) {
  std::string b;
  ReadWholeFile(path, b);
  return b;
}

class DayIndexWriterTest : public ::testing::Test {
 protected:
  DayIndexWriterTest() : writer([this](const std::string& l) { notes.push_back(l); }, Small()) {
    writer.SetWorkDir(dir.path());
  }
  // Small limits, so that every path shows with a few records: at once up to
  // 4 records overtaken, a tail merged at 3 records of run per late record.
  static DayIndexWriter::Limits Small() {
    DayIndexWriter::Limits l;
    l.immediateRunBytes = 5 * kDayIndexRecordSize;
    l.runBytesPerLate = 3 * kDayIndexRecordSize;
    l.orderDelayMs = 250;
    return l;
  }

  std::int32_t Insert(const TDayIndexRecord& r, std::int64_t now = 0) {
    std::int32_t position = -1;
    DayIndexWriter::Reorders reorders;
    std::int32_t records = 0;
    EXPECT_EQ(writer.Insert(path, r, now, position, reorders, records), 0);
    EXPECT_EQ(records, static_cast<std::int32_t>(held.size() + 1));
    Follow(reorders);
    held[r.SeqNo] = position;
    return position;
  }
  // What a holder of record numbers does with a rewrite.
  void Follow(const DayIndexWriter::Reorders& reorders) {
    for (const IndexReorder& r : reorders) {
      for (auto& [id, number] : held) number = r.NewNumber(number);
    }
  }
  // Every record once, and at the number its holder believes.
  void ExpectHeldNumbersMatch() {
    const std::vector<TDayIndexRecord> records = Read(path);
    ASSERT_EQ(records.size(), held.size());
    std::map<std::uint16_t, std::int32_t> actual;
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_TRUE(actual.emplace(records[i].SeqNo, static_cast<std::int32_t>(i)).second)
          << "record " << records[i].SeqNo << " there twice";
    }
    EXPECT_EQ(actual, held);
  }

  testing::TempDir dir;
  std::string path = dir / "20240310.IDX";
  std::vector<std::string> notes;
  DayIndexWriter writer;
  std::map<std::uint16_t, std::int32_t> held;  // record id -> number
};

// The order of sorting in each record as it comes: after the last record
// whose time is not later.
std::vector<std::uint16_t> OneByOne(const std::vector<std::pair<int, std::uint16_t>>& in) {
  std::vector<std::pair<int, std::uint16_t>> order;
  for (const auto& r : in) {
    std::size_t p = order.size();
    while (p > 0 && r.first < order[p - 1].first) --p;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(p), r);
  }
  std::vector<std::uint16_t> ids;
  for (const auto& r : order) ids.push_back(r.second);
  return ids;
}

TEST_F(DayIndexWriterTest, PlacesLikeSortingInOneByOneAndHoldersFollowEveryMove) {
  struct Case {
    const char* name;
    std::vector<int> times;
  };
  // Equal times, a record older than all, short and long ways back, and a
  // backlog older than the whole day arriving in its own order.
  const std::vector<Case> cases{
      {"short ways back", {10, 20, 30, 25, 20, 40, 35, 35, 5, 50}},
      {"far back starts a tail", {10, 20, 30, 40, 50, 60, 70, 80, 15, 16, 90, 15, 1}},
      {"backlog", {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    held.clear();
    std::vector<std::pair<int, std::uint16_t>> in;
    std::uint16_t id = 1;
    for (int t : c.times) {
      in.emplace_back(t, id);
      Insert(Rec(t, id++));
      ExpectHeldNumbersMatch();
    }
    DayIndexWriter::Reorders reorders;
    writer.FinishTimeOrder(0, true, reorders);
    Follow(reorders);
    ExpectHeldNumbersMatch();
    std::vector<std::uint16_t> ids;
    for (const TDayIndexRecord& r : Read(path)) ids.push_back(r.SeqNo);
    EXPECT_EQ(ids, OneByOne(in));
  }
}

TEST_F(DayIndexWriterTest, RandomArrivalsEndInTheSameOrderAsOneByOne) {
  std::mt19937 rng(7);
  std::vector<std::pair<int, std::uint16_t>> in;
  std::int64_t now = 0;
  int clockTime = 1000;
  for (std::uint16_t id = 1; id <= 400; ++id) {
    const int kind = static_cast<int>(rng() % 10);
    int t = clockTime;
    if (kind == 0) t -= static_cast<int>(rng() % 600);  // far late
    if (kind == 1) t -= static_cast<int>(rng() % 4);    // a little late
    if (kind >= 5) ++clockTime;
    in.emplace_back(t, id);
    Insert(Rec(t, id), now);
    now += static_cast<std::int64_t>(rng() % 100);
    if (rng() % 8 == 0) {
      DayIndexWriter::Reorders reorders;
      writer.FinishTimeOrder(now, false, reorders);
      Follow(reorders);
    }
  }
  ExpectHeldNumbersMatch();
  DayIndexWriter::Reorders reorders;
  writer.FinishTimeOrder(now, true, reorders);
  Follow(reorders);
  ExpectHeldNumbersMatch();
  EXPECT_FALSE(writer.TimeOrderPending());
  std::vector<std::uint16_t> ids;
  for (const TDayIndexRecord& r : Read(path)) ids.push_back(r.SeqNo);
  EXPECT_EQ(ids, OneByOne(in));
}

TEST_F(DayIndexWriterTest, ATailWaitsUntilItsTimeOrItsIndexIsGivenUp) {
  for (std::uint16_t id = 1; id <= 10; ++id) Insert(Rec(100 + id, id));
  EXPECT_EQ(Insert(Rec(1, 11), 1000), 10);  // far back: appended at the end
  EXPECT_TRUE(writer.TimeOrderPending());
  DayIndexWriter::Reorders reorders;
  writer.FinishTimeOrder(1249, false, reorders);
  EXPECT_TRUE(reorders.empty());
  writer.FinishTimeOrder(1250, false, reorders);
  Follow(reorders);
  EXPECT_EQ(held[11], 0);
  ExpectHeldNumbersMatch();

  // With room for one open index, a second day's record gives the first up
  // and merges its tail.
  writer.SetLimits([] {
    DayIndexWriter::Limits l = Small();
    l.openIndexes = 1;
    return l;
  }());
  Insert(Rec(0, 12), 2000);
  EXPECT_TRUE(writer.TimeOrderPending());
  std::int32_t position = 0, records = 0;
  reorders.clear();
  ASSERT_EQ(writer.Insert(dir / "20240311.IDX", Rec(5, 13), 2000, position, reorders, records), 0);
  Follow(reorders);
  held.erase(13);
  ExpectHeldNumbersMatch();
  EXPECT_EQ(held[12], 0);
}

TEST_F(DayIndexWriterTest, AFileReplacedOrRemovedIsNeverWrittenThroughTheOldDescriptor) {
  Insert(Rec(10, 1));
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    const int old = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(old, 0);
    if (replace) {
      // As compaction swaps a file: a copy renamed over it.
      std::filesystem::copy_file(path, path + ".new");
      std::filesystem::rename(path + ".new", path);
    } else {
      std::filesystem::remove(path);
      held.clear();
    }
    const auto before = Read(path).size();
    Insert(Rec(20, static_cast<std::uint16_t>(replace ? 2 : 3)));
    EXPECT_EQ(Read(path).size(), before + 1);
    struct stat st {};
    ASSERT_EQ(::fstat(old, &st), 0);
    EXPECT_EQ(st.st_size, replace ? 40 : 80) << "the old file was written";
    ::close(old);
    ExpectHeldNumbersMatch();
  }
}

TEST_F(DayIndexWriterTest, RecordsAppendedByAnotherWriterAreLearned) {
  Insert(Rec(10, 1));
  Insert(Rec(30, 2));
  AppendToFile(path, EncodeDayIndexRecord(Rec(40, 3)));
  held[3] = 2;
  EXPECT_EQ(Insert(Rec(35, 4)), 2);
  ExpectHeldNumbersMatch();
}

TEST_F(DayIndexWriterTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), path.c_str()), 0);
  std::int32_t position = 0, records = 0;
  DayIndexWriter::Reorders reorders;
  EXPECT_EQ(writer.Insert(path, Rec(10, 1), 0, position, reorders, records), kNotRegularFile);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

// Late records left waiting at the end of an index by a kill: the list of
// tails names the index before the tail is written and is emptied by the
// merge; the next start merges the tails the list names, in day indexes of
// its own store only.
TEST_F(DayIndexWriterTest, TailsAKillLeftWaitingAreMergedByTheNextStart) {
  const std::string day = DayIndexPath(dir.path(), kDay);
  std::filesystem::create_directories(DayFolder(dir.path(), kDay));
  const std::string list = dir / kOrderTailsFileName;
  const auto put = [&](DayIndexWriter& w, const TDayIndexRecord& r) {
    std::int32_t position = 0, records = 0;
    DayIndexWriter::Reorders reorders;
    ASSERT_EQ(w.Insert(day, r, 0, position, reorders, records), 0);
  };
  // An index of another folder with a tail, named in the list by hand.
  const std::string foreign = dir / "elsewhere/20240310.IDX";
  std::filesystem::create_directories(dir / "elsewhere");
  AppendToFile(foreign, EncodeDayIndexRecord(Rec(20, 1)) + EncodeDayIndexRecord(Rec(10, 2)));
  {
    DayIndexWriter run([this](const std::string& l) { notes.push_back(l); }, Small());
    run.SetWorkDir(dir.path());
    for (std::uint16_t id = 1; id <= 10; ++id) put(run, Rec(100 + id, id));
    EXPECT_EQ(Bytes(list), "");
    put(run, Rec(1, 11));  // far back: waits at the end
    EXPECT_EQ(Bytes(list), day + "\n");
    DayIndexWriter::Reorders reorders;
    run.FinishTimeOrder(0, true, reorders);
    EXPECT_EQ(Bytes(list), "");
    put(run, Rec(2, 12));
    put(run, Rec(3, 13));
    EXPECT_EQ(Bytes(list), day + "\n");
    AppendToFile(list, foreign + "\n");
  }  // killed: the writer goes without merging
  const std::string foreignBytes = Bytes(foreign);

  DayIndexWriter next([this](const std::string& l) { notes.push_back(l); }, Small());
  next.SetWorkDir(dir.path());
  DayIndexWriter::Reorders reorders;
  next.MergeListedTails(0, reorders);
  std::vector<std::uint16_t> ids;
  for (const TDayIndexRecord& r : Read(day)) ids.push_back(r.SeqNo);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{11, 12, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(reorders.size(), 1u);
  EXPECT_EQ(reorders[0].Date, kDay);  // the holders of its numbers follow
  EXPECT_EQ(reorders[0].NewNumber(11), 1);
  EXPECT_EQ(Bytes(list), "");
  EXPECT_TRUE(Bytes(foreign) == foreignBytes);
  EXPECT_EQ(
      notes.back(),
      "day index " + day + ": 2 record(s) a stopped run left out of time order were put in place");
}

// --- A rewrite cut short -----------------------------------------------------------

// The index before and after one rewrite, and the journal it left.
struct Rewrite {
  std::string before, after, journal;
  std::size_t start = 0;
};

class RecoveryTest : public DayIndexWriterTest {
 protected:
  Rewrite Capture(bool merge) {
    for (std::uint16_t id = 1; id <= 120; ++id) Insert(Rec(100 + id, id));
    Rewrite w;
    if (merge) {
      Insert(Rec(1, 200));  // starts a tail
      w.before = Bytes(path);
      DayIndexWriter::Reorders reorders;
      writer.FinishTimeOrder(0, true, reorders);
    } else {
      w.before = Bytes(path);
      Insert(Rec(218, 200));  // overtakes two records
    }
    w.after = Bytes(path);
    w.journal = Bytes(dir / kOrderJournalFileName);
    while (w.start < w.before.size() && w.before[w.start] == w.after[w.start]) ++w.start;
    w.start -= w.start % kDayIndexRecordSize;
    return w;
  }
  // The index as a kill leaves it when the rewrite's write stopped after
  // `cut` bytes of its run.
  void CutAt(const Rewrite& w, std::size_t cut) {
    std::string torn = w.after.substr(0, w.start + cut);
    if (torn.size() < w.before.size()) torn += w.before.substr(torn.size());
    // Both in place: the writer keeps the journal open.
    Overwrite(path, torn);
    Overwrite(dir / kOrderJournalFileName, w.journal);
  }
  void Recover() { notes.push_back(RecoverInterruptedReorder(dir.path())); }
};

TEST_F(RecoveryTest, ARunCutAnywhereIsWrittenWhole) {
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge" : "insert");
    std::filesystem::remove(path);
    held.clear();
    const Rewrite w = Capture(merge);
    const std::size_t run = w.after.size() - w.start;
    ASSERT_GT(run, 80u);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{39}, std::size_t{40},
                                  std::size_t{41}, run / 2, run - 40, run - 1}) {
      SCOPED_TRACE(cut);
      CutAt(w, cut);
      Recover();
      EXPECT_TRUE(Bytes(path) == w.after);
      EXPECT_EQ(std::filesystem::file_size(dir / kOrderJournalFileName), 0u);
    }
  }
}

TEST_F(RecoveryTest, LeavesTheIndexAloneWhenTheJournalDoesNotFit) {
  const Rewrite w = Capture(false);
  const std::size_t cut = (w.after.size() - w.start) / 2;
  // name, what happened to a cut index or its journal
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"journal damaged",
       [&] {
         std::string j = w.journal;
         j[j.size() / 2] ^= 1;
         Overwrite(dir / kOrderJournalFileName, j);
       }},
      {"journal cut short",
       [&] { Overwrite(dir / kOrderJournalFileName, w.journal.substr(0, 100)); }},
      {"index replaced since",  // another inode: not the file the journal speaks of
       [&] {
         std::filesystem::copy_file(path, path + ".new");
         std::filesystem::rename(path + ".new", path);
       }},
      {"records added since", [&] { AppendToFile(path, w.after.substr(0, 40)); }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    CutAt(w, cut);
    spoil();
    const std::string spoiled = Bytes(path);
    Recover();
    EXPECT_TRUE(Bytes(path) == spoiled);
  }
  // Written whole already: nothing to do.
  Overwrite(path, w.after);
  Overwrite(dir / kOrderJournalFileName, w.journal);
  Recover();
  EXPECT_EQ(notes.back(), "");
  EXPECT_TRUE(Bytes(path) == w.after);
}

}  // namespace
}  // namespace quorlen
