#include "core/day_index_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <system_error>
#include <utility>

#include "core/fixed_coding.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

constexpr std::size_t kRec = kDayIndexRecordSize;
constexpr std::size_t kPrintFlagsAt = 29;
constexpr std::size_t kPrintQueuePosAt = 32;

// A record's Time as a number that sorts as the text does (bytes compared
// unsigned, a shorter text before a longer one that begins with it).
std::uint64_t TimeKey(const char* timeField) {
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(timeField[0]), 6);
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    k = (k << 8) | (i < n ? static_cast<std::uint8_t>(timeField[1 + i]) : 0u);
  }
  return (k << 8) | n;
}

// --- The journal -------------------------------------------------------------------
//
//   0   4  "QLJ1"
//   4   4  bytes of the whole entry, checksum included
//   8   8  device of the index
//  16   8  inode of the index
//  24   8  the index's size before the rewrite
//  32   8  byte offset of the run
//  40   4  records in the run (m)
//  44   4  1 when the run takes in a new record (the index grows by one)
//  48   4  length of the index's path (L)
//  52   L  the path
//       m*40  the run as it was (for a new record: followed by that record)
//       m*4   for each place of the run, the record of the old run it takes
//       4  CRC-32 of all bytes before it
constexpr char kJournalMagic[] = "QLJ1";
constexpr std::size_t kJournalHeader = 52;

struct JournalEntry {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t sizeBefore = 0;
  std::int64_t start = 0;
  bool inserted = false;
  std::string path;
  std::string old;                  // m records
  std::vector<std::uint32_t> take;  // m entries, each < m
};

void Put64(std::string& out, std::uint64_t v) {
  char b[8];
  EncodeFixed32(b, static_cast<std::uint32_t>(v));
  EncodeFixed32(b + 4, static_cast<std::uint32_t>(v >> 32));
  out.append(b, 8);
}
void Put32(std::string& out, std::uint32_t v) {
  char b[4];
  EncodeFixed32(b, v);
  out.append(b, 4);
}
std::uint64_t Get64(const char* p) {
  return DecodeFixed32(p) | (static_cast<std::uint64_t>(DecodeFixed32(p + 4)) << 32);
}

std::uint32_t Crc(std::string_view bytes) {
  return static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

std::string EncodeJournal(const JournalEntry& e) {
  std::string out;
  const std::size_t m = e.take.size();
  out.reserve(kJournalHeader + e.path.size() + m * (kRec + 4) + 4);
  out.append(kJournalMagic, 4);
  Put32(out, 0);  // length, below
  Put64(out, e.dev);
  Put64(out, e.ino);
  Put64(out, static_cast<std::uint64_t>(e.sizeBefore));
  Put64(out, static_cast<std::uint64_t>(e.start));
  Put32(out, static_cast<std::uint32_t>(m));
  Put32(out, e.inserted ? 1 : 0);
  Put32(out, static_cast<std::uint32_t>(e.path.size()));
  out += e.path;
  out += e.old;
  for (std::uint32_t t : e.take) Put32(out, t);
  EncodeFixed32(out.data() + 4, static_cast<std::uint32_t>(out.size() + 4));
  Put32(out, Crc(out));
  return out;
}

bool DecodeJournal(std::string_view bytes, JournalEntry& e) {
  if (bytes.size() < kJournalHeader + 4 || bytes.substr(0, 4) != kJournalMagic) return false;
  const std::size_t total = DecodeFixed32(bytes.data() + 4);
  if (total < kJournalHeader + 4 || total > bytes.size()) return false;
  bytes = bytes.substr(0, total);
  if (Crc(bytes.substr(0, total - 4)) != DecodeFixed32(bytes.data() + total - 4)) return false;
  const char* p = bytes.data();
  e.dev = Get64(p + 8);
  e.ino = Get64(p + 16);
  e.sizeBefore = static_cast<std::int64_t>(Get64(p + 24));
  e.start = static_cast<std::int64_t>(Get64(p + 32));
  const std::size_t m = DecodeFixed32(p + 40);
  e.inserted = DecodeFixed32(p + 44) != 0;
  const std::size_t pathLength = DecodeFixed32(p + 48);
  if (m == 0 || m > total / kRec || pathLength > total ||
      kJournalHeader + pathLength + m * (kRec + 4) + 4 != total) {
    return false;
  }
  std::size_t at = kJournalHeader;
  e.path.assign(bytes.substr(at, pathLength));
  at += pathLength;
  e.old.assign(bytes.substr(at, m * kRec));
  at += m * kRec;
  e.take.resize(m);
  std::vector<bool> seen(m, false);
  for (std::size_t i = 0; i < m; ++i, at += 4) {
    e.take[i] = DecodeFixed32(p + at);
    if (e.take[i] >= m || seen[e.take[i]]) return false;
    seen[e.take[i]] = true;
  }
  return e.start >= 0 && e.start % static_cast<std::int64_t>(kRec) == 0;
}

// The run in its new order: place i takes record take[i] of the old run.
std::string Reordered(std::string_view old, const std::vector<std::uint32_t>& take) {
  std::string out;
  out.resize(take.size() * kRec);
  for (std::size_t i = 0; i < take.size(); ++i) {
    std::memcpy(out.data() + i * kRec, old.data() + take[i] * kRec, kRec);
  }
  return out;
}

// Opens a regular file (never through a link) and reads its identity.
int OpenRegular(const std::string& path, int flags, int& fd, struct stat& st) {
  int err = 0;
  fd = OpenRegularFile(path, flags, err);
  if (fd < 0) return err;
  if (::fstat(fd, &st) != 0) {
    err = errno;
    ::close(fd);
    fd = -1;
  }
  return err;
}

}  // namespace

// --- IndexReorder ------------------------------------------------------------------

std::int32_t IndexReorder::NewNumber(std::int32_t n) const {
  if (inserted) return n >= first ? n + 1 : n;
  const std::size_t m = from.size();
  if (to_.size() != m) {
    // A merged run holds the same records as before, in another order.
    to_.assign(m, -1);
    toWhole_ = true;
    for (std::size_t i = 0; i < m; ++i) {
      const std::int64_t old = static_cast<std::int64_t>(from[i]) - first;
      if (old >= 0 && old < static_cast<std::int64_t>(m)) {
        to_[static_cast<std::size_t>(old)] = first + static_cast<std::int32_t>(i);
      } else {
        toWhole_ = false;
      }
    }
  }
  const std::int64_t i = static_cast<std::int64_t>(n) - first;
  const bool inRun = i >= 0 && i < static_cast<std::int64_t>(m);
  if (inRun && to_[static_cast<std::size_t>(i)] >= 0) return to_[static_cast<std::size_t>(i)];
  if (toWhole_) return n;
  // A run that names numbers outside its own range (not written so): search.
  const auto it = std::find(from.begin(), from.end(), n);
  if (it == from.end()) return n;
  return first + static_cast<std::int32_t>(it - from.begin());
}

// --- DayIndexWriter ----------------------------------------------------------------

struct DayIndexWriter::OpenIndex {
  std::string path;
  std::string Date;
  int fd = -1;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t size = 0;             // bytes, as last seen or written
  std::vector<std::uint64_t> times;  // TimeKey of each whole record
  // Records [0, sortedEnd) are in time order; the rest is a tail of late
  // records waiting to be merged, the first of which goes to tailFrom or later.
  std::size_t sortedEnd = 0;
  std::size_t tailFrom = 0;
  std::int64_t tailSinceMs = 0;
  std::uint64_t lastUse = 0;

  bool TailWaits() const { return sortedEnd < times.size(); }
  std::size_t PlaceOf(std::uint64_t key) const {
    return static_cast<std::size_t>(
        std::upper_bound(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(sortedEnd),
                         key) -
        times.begin());
  }
};

DayIndexWriter::DayIndexWriter(Note note, Limits limits)
    : note_(std::move(note)), limits_(limits) {}

DayIndexWriter::~DayIndexWriter() {
  for (OpenIndex& ix : open_) ::close(ix.fd);
  if (journalFd_ >= 0) ::close(journalFd_);
  if (tailsFd_ >= 0) ::close(tailsFd_);
}

void DayIndexWriter::SetWorkDir(const std::string& workDir) {
  if (workDir == workDir_) return;
  workDir_ = workDir;
  if (journalFd_ >= 0) ::close(journalFd_);
  journalFd_ = -1;
  if (tailsFd_ >= 0) ::close(tailsFd_);
  tailsFd_ = -1;
  listed_.clear();
}

int DayIndexWriter::OpenTailList() {
  const std::string path = workDir_ + kOrderTailsFileName;
  if (tailsFd_ >= 0 && path == tailsPath_) return 0;
  if (tailsFd_ >= 0) ::close(tailsFd_);
  struct stat st {};
  const int err = OpenRegular(path, O_RDWR | O_CREAT | O_APPEND, tailsFd_, st);
  if (err == 0) tailsPath_ = path;
  return err;
}

void DayIndexWriter::ListTail(const std::string& path) {
  if (listed_.count(path) != 0) return;
  int err = OpenTailList();
  if (err == 0) err = PwriteAll(tailsFd_, path + "\n", 0);  // O_APPEND: at the end
  if (err != 0) {
    // The tail is still merged in this run; only a kill before that would
    // leave it waiting until its day's next report.
    if (!tailsNoted_) {
      note_("cannot write " + workDir_ + kOrderTailsFileName + ": " + OpenErrorText(err));
      tailsNoted_ = true;
    }
    return;
  }
  listed_.insert(path);
}

void DayIndexWriter::UnlistTail(const std::string& path) {
  if (listed_.erase(path) == 0 || !listed_.empty() || tailsFd_ < 0) return;
  if (::ftruncate(tailsFd_, 0) != 0) {
    // A list that stays names indexes in order: the next start finds so.
  }
}

int DayIndexWriter::OpenJournal() {
  const std::string path = workDir_ + kOrderJournalFileName;
  if (journalFd_ >= 0 && path == journalPath_) return 0;
  if (journalFd_ >= 0) ::close(journalFd_);
  struct stat st {};
  const int err = OpenRegular(path, O_RDWR | O_CREAT, journalFd_, st);
  if (err == 0) journalPath_ = path;
  return err;
}

bool DayIndexWriter::TimeOrderPending() const {
  return std::any_of(open_.begin(), open_.end(),
                     [](const OpenIndex& ix) { return ix.TailWaits(); });
}

void DayIndexWriter::LookForCutRecord(const std::string& path) {
  constexpr std::size_t kMaxNoted = 10000;
  if (cutNoted_.size() >= kMaxNoted || cutNoted_.contains(path)) return;
  int err = 0;
  const std::string line = CutDayIndexRecordNote(path, err);
  if (line.empty()) return;
  cutNoted_.insert(path);
  note_(line);
}

int DayIndexWriter::Reload(OpenIndex& ix, std::int64_t size) {
  if (static_cast<std::size_t>(size) % kRec != 0) LookForCutRecord(ix.path);
  const std::size_t count = static_cast<std::size_t>(size) / kRec;
  std::string bytes(count * kRec, '\0');
  std::size_t got = 0;
  if (int err = PreadAll(ix.fd, bytes.data(), bytes.size(), 0, got); err != 0) return err;
  const std::size_t have = got / kRec;
  ix.size = size;
  ix.times.resize(have);
  for (std::size_t i = 0; i < have; ++i) ix.times[i] = TimeKey(bytes.data() + i * kRec);
  // A record earlier than the one before it starts a tail (left by a kill, or
  // by an earlier run that ended before merging it).
  ix.sortedEnd = have;
  for (std::size_t i = 1; i < have; ++i) {
    if (ix.times[i] < ix.times[i - 1]) {
      ix.sortedEnd = i;
      break;
    }
  }
  if (ix.TailWaits()) {
    const std::uint64_t earliest = *std::min_element(
        ix.times.begin() + static_cast<std::ptrdiff_t>(ix.sortedEnd), ix.times.end());
    ix.tailFrom = ix.PlaceOf(earliest);
    ix.tailSinceMs = nowMs_;
    ListTail(ix.path);
  } else {
    UnlistTail(ix.path);
  }
  return 0;
}

void DayIndexWriter::Evict(std::size_t i, Reorders& reorders) {
  if (open_[i].TailWaits()) {
    if (int err = MergeTail(open_[i], reorders); err != 0) {
      note_("day index " + open_[i].path + " left out of time order: " + OpenErrorText(err));
    }
  }
  ::close(open_[i].fd);
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
}

DayIndexWriter::OpenIndex* DayIndexWriter::Find(const std::string& path, int& err,
                                                Reorders& reorders) {
  if (path == prepared_) {
    // Looked at by Prepare just now.
    prepared_.clear();
    for (OpenIndex& ix : open_) {
      if (ix.path == path) return &ix;
    }
  }
  prepared_.clear();
  struct stat st {};
  const bool there = ::lstat(path.c_str(), &st) == 0;
  return FindAfterLook(path, there, st, err, reorders);
}

bool DayIndexWriter::Prepare(const std::string& path, std::int64_t nowMs, struct stat& st, int& err,
                             Reorders& reorders) {
  nowMs_ = nowMs;
  prepared_.clear();
  err = 0;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (FindAfterLook(path, true, st, err, reorders) == nullptr) return false;
  prepared_ = path;
  return true;
}

DayIndexWriter::OpenIndex* DayIndexWriter::FindAfterLook(const std::string& path, bool there,
                                                         const struct stat& st, int& err,
                                                         Reorders& reorders) {
  if (there && !S_ISREG(st.st_mode)) {
    err = kNotRegularFile;
    return nullptr;
  }
  for (std::size_t i = 0; i < open_.size(); ++i) {
    OpenIndex& ix = open_[i];
    if (ix.path != path) continue;
    if (there && static_cast<std::uint64_t>(st.st_dev) == ix.dev &&
        static_cast<std::uint64_t>(st.st_ino) == ix.ino) {
      ix.lastUse = ++useCounter_;
      if (static_cast<std::size_t>(st.st_size) / kRec != ix.times.size()) {
        // Another writer added or cut records: learn the index again.
        if ((err = Reload(ix, st.st_size)) != 0) return nullptr;
      }
      ix.size = st.st_size;
      return &ix;
    }
    // Replaced (compaction) or removed (retention) since: never write through
    // the old descriptor. The new file is learned from scratch.
    ::close(ix.fd);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }

  OpenIndex ix;
  struct stat fst {};
  if ((err = OpenRegular(path, O_RDWR | O_CREAT, ix.fd, fst)) != 0) return nullptr;
  ix.path = path;
  ix.dev = static_cast<std::uint64_t>(fst.st_dev);
  ix.ino = static_cast<std::uint64_t>(fst.st_ino);
  if ((err = Reload(ix, fst.st_size)) != 0) {
    ::close(ix.fd);
    return nullptr;
  }
  ix.lastUse = ++useCounter_;
  if (open_.size() >= limits_.openIndexes) {
    const auto lru = std::min_element(
        open_.begin(), open_.end(),
        [](const OpenIndex& a, const OpenIndex& b) { return a.lastUse < b.lastUse; });
    Evict(static_cast<std::size_t>(lru - open_.begin()), reorders);
  }
  open_.push_back(std::move(ix));
  return &open_.back();
}

int DayIndexWriter::Insert(const std::string& path, const TDayIndexRecord& rec, std::int64_t nowMs,
                           std::int32_t& position, Reorders& reorders, std::int32_t& records) {
  nowMs_ = nowMs;
  int err = 0;
  OpenIndex* found = Find(path, err, reorders);
  if (found == nullptr) return err;
  found->Date = rec.Date;
  err = Place(*found, rec, position, reorders, true);
  records = static_cast<std::int32_t>(found->times.size());
  return err;
}

int DayIndexWriter::Place(OpenIndex& ix, const TDayIndexRecord& rec, std::int32_t& position,
                          Reorders& reorders, bool mayLearnAgain) {
  const std::string bytes = EncodeDayIndexRecord(rec);
  const std::uint64_t key = TimeKey(bytes.data());
  int err = 0;

  auto append = [&]() -> int {
    const std::size_t n = ix.times.size();
    if (n >= static_cast<std::size_t>(INT32_MAX)) return EFBIG;
    if (int e = PwriteAll(ix.fd, bytes, static_cast<std::int64_t>(n * kRec)); e != 0) return e;
    const bool inOrder = !ix.TailWaits();
    ix.times.push_back(key);
    if (inOrder) ix.sortedEnd = ix.times.size();
    ix.size = std::max<std::int64_t>(ix.size, static_cast<std::int64_t>((n + 1) * kRec));
    position = static_cast<std::int32_t>(n);
    return 0;
  };
  // Appends the record as the first of a tail that waits to be merged.
  auto startTail = [&](std::size_t place) -> int {
    const std::size_t n = ix.times.size();
    ListTail(ix.path);  // before the index holds the tail
    if (int e = append(); e != 0) return e;
    ix.sortedEnd = n;
    ix.tailFrom = place;
    ix.tailSinceMs = nowMs_;
    return 0;
  };

  if (ix.TailWaits()) {
    // Late records are gathering at the end: this one joins them.
    const std::size_t place = ix.PlaceOf(key);
    if ((err = append()) != 0) return err;
    ix.tailFrom = std::min(ix.tailFrom, place);
    const std::size_t run = ix.times.size() - ix.tailFrom;
    const std::size_t waiting = ix.times.size() - ix.sortedEnd;
    if (run * kRec <= limits_.runBytesPerLate * waiting) {
      const std::size_t before = reorders.size();
      if (MergeTail(ix, reorders) == 0 && reorders.size() > before) {
        position = reorders.back().NewNumber(position);
      }
    }
    return 0;
  }

  const std::size_t count = ix.times.size();
  const std::size_t P = ix.PlaceOf(key);
  if (P == count) return append();
  // A long way back: wait for more of its kind and merge them in one go.
  if ((count - P + 1) * kRec > limits_.immediateRunBytes) return startTail(P);

  std::string old((count - P) * kRec, '\0');
  std::size_t got = 0;
  err = PreadAll(ix.fd, old.data(), old.size(), static_cast<std::int64_t>(P * kRec), got);
  if (err != 0) return err;
  bool known = got == old.size();
  for (std::size_t i = 0; known && i < count - P; ++i) {
    known = TimeKey(old.data() + i * kRec) == ix.times[P + i];
  }
  if (!known) {
    // The file is not what this writer remembers: learn it again.
    note_("day index " + ix.path + " changed behind the store writer; read again");
    if (!mayLearnAgain) return startTail(P);
    if ((err = Reload(ix, ix.size)) != 0) return err;
    return Place(ix, rec, position, reorders, false);
  }
  old += bytes;
  std::vector<std::int32_t> from(count - P + 1);
  from[0] = static_cast<std::int32_t>(count);
  std::iota(from.begin() + 1, from.end(), static_cast<std::int32_t>(P));
  err = WriteRun(ix, static_cast<std::int32_t>(P), std::move(old), true, std::move(from), reorders);
  if (err == 0) {
    position = static_cast<std::int32_t>(P);
    return 0;
  }
  // Without a journal no rewrite is safe: the record waits at the end.
  if (err == ECANCELED) return startTail(P);
  return err;
}

int DayIndexWriter::WriteRun(OpenIndex& ix, std::int32_t first, std::string old, bool inserted,
                             std::vector<std::int32_t> from, Reorders& reorders) {
  const std::size_t m = from.size();
  JournalEntry e;
  e.dev = ix.dev;
  e.ino = ix.ino;
  e.sizeBefore = ix.size;
  e.start = static_cast<std::int64_t>(first) * static_cast<std::int64_t>(kRec);
  e.inserted = inserted;
  e.path = ix.path;
  e.take.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    e.take[i] = static_cast<std::uint32_t>(from[i] - first);
  }
  const std::string run = Reordered(old, e.take);
  e.old = std::move(old);

  if (int err = OpenJournal(); err != 0) {
    note_("cannot open " + workDir_ + kOrderJournalFileName + ": " + OpenErrorText(err));
    return ECANCELED;
  }
  if (int err = PwriteAll(journalFd_, EncodeJournal(e), 0); err != 0) {
    note_("cannot write " + journalPath_ + ": " + OpenErrorText(err));
    return ECANCELED;
  }
  if (int err = PwriteAll(ix.fd, run, e.start); err != 0) {
    // Put the run back as it was (its old records, without a new one).
    const std::size_t oldLength = (m - (e.inserted ? 1 : 0)) * kRec;
    PwriteAll(ix.fd, std::string_view(e.old).substr(0, oldLength), e.start);
    if (e.inserted && ::ftruncate(ix.fd, ix.size) != 0) {
      // The extra bytes are a cut-off record, which readers leave out.
    }
    return err;
  }

  std::vector<std::uint64_t> keys(m);
  for (std::size_t i = 0; i < m; ++i) keys[i] = TimeKey(run.data() + i * kRec);
  const auto at = ix.times.begin() + first;
  if (e.inserted) {
    ix.times.insert(at, 0);  // only ever done while no tail waits
    ix.sortedEnd = ix.times.size();
  }
  std::copy(keys.begin(), keys.end(), ix.times.begin() + first);
  ix.size = std::max<std::int64_t>(ix.size, e.start + static_cast<std::int64_t>(run.size()));

  IndexReorder r;
  r.Date = ix.Date;
  r.first = first;
  r.inserted = e.inserted;
  for (std::size_t i = 0; i < m; ++i) {
    const char* p = run.data() + i * kRec;
    const std::int32_t to = first + static_cast<std::int32_t>(i);
    if (from[i] == to || (static_cast<std::uint8_t>(p[kPrintFlagsAt]) & kPrintQueuedFlag) == 0) {
      continue;
    }
    r.printLinks.push_back(
        {static_cast<std::int32_t>(DecodeFixed32(p + kPrintQueuePosAt)), from[i], to});
  }
  r.from = std::move(from);
  reorders.push_back(std::move(r));
  return 0;
}

int DayIndexWriter::MergeTail(OpenIndex& ix, Reorders& reorders) {
  const std::size_t S = ix.tailFrom;
  const std::size_t U = ix.sortedEnd;
  const std::size_t count = ix.times.size();
  std::string old((count - S) * kRec, '\0');
  std::size_t got = 0;
  int err = PreadAll(ix.fd, old.data(), old.size(), static_cast<std::int64_t>(S * kRec), got);
  if (err != 0) return err;
  bool known = got == old.size();
  for (std::size_t i = 0; known && i < count - S; ++i) {
    known = TimeKey(old.data() + i * kRec) == ix.times[S + i];
  }
  if (!known) {
    note_("day index " + ix.path + " changed behind the store writer; read again");
    if ((err = Reload(ix, ix.size)) != 0) return err;
    return ix.TailWaits() ? EAGAIN : 0;
  }
  // The tail in time order, equal times in the order stored; then merged
  // with the ordered records it reaches into, those first on equal times.
  std::vector<std::int32_t> tail(count - U);
  std::iota(tail.begin(), tail.end(), static_cast<std::int32_t>(U));
  std::stable_sort(tail.begin(), tail.end(), [&](std::int32_t a, std::int32_t b) {
    return ix.times[static_cast<std::size_t>(a)] < ix.times[static_cast<std::size_t>(b)];
  });
  std::vector<std::int32_t> from;
  from.reserve(count - S);
  std::size_t s = S;
  for (std::int32_t t : tail) {
    while (s < U && ix.times[s] <= ix.times[static_cast<std::size_t>(t)]) {
      from.push_back(static_cast<std::int32_t>(s++));
    }
    from.push_back(t);
  }
  while (s < U) from.push_back(static_cast<std::int32_t>(s++));
  err =
      WriteRun(ix, static_cast<std::int32_t>(S), std::move(old), false, std::move(from), reorders);
  if (err != 0) {
    ix.tailSinceMs = nowMs_;  // tried now; the next try waits its turn
    return err;
  }
  ix.sortedEnd = count;
  UnlistTail(ix.path);
  return 0;
}

void DayIndexWriter::FinishTimeOrder(std::int64_t nowMs, bool force, Reorders& reorders) {
  nowMs_ = nowMs;
  prepared_.clear();
  for (OpenIndex& ix : open_) {
    if (!ix.TailWaits()) continue;
    if (!force && nowMs - ix.tailSinceMs < limits_.orderDelayMs) continue;
    // The file may have been replaced since it was last written.
    struct stat st {};
    if (::lstat(ix.path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != ix.dev ||
        static_cast<std::uint64_t>(st.st_ino) != ix.ino) {
      ix.sortedEnd = ix.times.size();  // learned again at the next record
      ix.dev = ix.ino = 0;
      continue;
    }
    if (static_cast<std::size_t>(st.st_size) / kRec != ix.times.size()) {
      if (Reload(ix, st.st_size) != 0 || !ix.TailWaits()) continue;
    }
    if (int err = MergeTail(ix, reorders); err != 0 && err != EAGAIN) {
      note_("day index " + ix.path + " left out of time order for now: " + OpenErrorText(err));
    }
  }
}

void DayIndexWriter::CloseAll(Reorders& reorders) {
  prepared_.clear();
  while (!open_.empty()) Evict(open_.size() - 1, reorders);
}

void DayIndexWriter::MergeListedTails(std::int64_t nowMs, Reorders& reorders) {
  nowMs_ = nowMs;
  prepared_.clear();
  const std::string listPath = workDir_ + kOrderTailsFileName;
  int fd = -1;
  struct stat lst {};
  if (OpenRegular(listPath, O_RDONLY, fd, lst) != 0) return;
  std::string text(static_cast<std::size_t>(lst.st_size), '\0');
  std::size_t got = 0;
  const int readErr = PreadAll(fd, text.data(), text.size(), 0, got);
  ::close(fd);
  if (readErr != 0) {
    note_("cannot read " + listPath + ": " + OpenErrorText(readErr));
    return;
  }
  text.resize(got);
  std::set<std::string> paths;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) paths.insert(text.substr(at, end - at));
    at = end + 1;
  }
  // Listed already: finding their tails adds no line.
  listed_.insert(paths.begin(), paths.end());
  const std::string suffix = ".IDX";
  for (const std::string& path : paths) {
    // Only a day index of this store, where the store writer puts it.
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string day =
        name.size() == 8 + suffix.size() && name.ends_with(suffix) ? name.substr(0, 8) : "";
    struct stat st {};
    if (day.empty() || DayIndexPath(workDir_, day) != path || ::lstat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
      listed_.erase(path);  // nothing of the store waits there
      continue;
    }
    int err = 0;
    OpenIndex* ix = FindAfterLook(path, true, st, err, reorders);
    if (ix == nullptr) {
      note_("day index " + path + " left out of time order: " + OpenErrorText(err));
      continue;
    }
    ix->Date = day;
    if (!ix->TailWaits()) continue;
    const std::size_t waiting = ix->times.size() - ix->sortedEnd;
    err = MergeTail(*ix, reorders);
    if (!ix->TailWaits()) {
      note_("day index " + path + ": " + std::to_string(waiting) +
            " record(s) a stopped run left out of time order were put in place");
    } else {
      note_("day index " + path +
            " left out of time order: " + OpenErrorText(err == 0 ? EAGAIN : err));
    }
  }
  if (listed_.empty() && OpenTailList() == 0 && ::ftruncate(tailsFd_, 0) != 0) {
    // The list names indexes in order now; the next start finds so.
  }
}

// --- Recovery ------------------------------------------------------------------------

std::string RecoverInterruptedReorder(const std::string& workDir) {
  const std::string journalPath = workDir + kOrderJournalFileName;
  int jfd = -1;
  struct stat jst {};
  if (OpenRegular(journalPath, O_RDWR, jfd, jst) != 0) return {};
  std::string bytes(static_cast<std::size_t>(jst.st_size), '\0');
  std::size_t got = 0;
  const int readErr = PreadAll(jfd, bytes.data(), bytes.size(), 0, got);
  bytes.resize(got);
  std::string result;
  JournalEntry e;
  if (readErr == 0 && DecodeJournal(bytes, e)) {
    int fd = -1;
    struct stat st {};
    if (OpenRegular(e.path, O_RDWR, fd, st) == 0) {
      const std::string run = Reordered(e.old, e.take);
      const std::size_t oldLength = e.old.size() - (e.inserted ? kRec : 0);
      const std::int64_t sizeAfter =
          std::max<std::int64_t>(e.sizeBefore, e.start + static_cast<std::int64_t>(run.size()));
      std::string cur(run.size(), '\0');
      std::size_t have = 0;
      bool cut = false;
      if (static_cast<std::uint64_t>(st.st_dev) == e.dev &&
          static_cast<std::uint64_t>(st.st_ino) == e.ino && st.st_size >= e.sizeBefore &&
          st.st_size <= sizeAfter && PreadAll(fd, cur.data(), cur.size(), e.start, have) == 0) {
        cur.resize(have);
        // A cut write: the new order up to some byte, the old bytes after it.
        std::size_t t = 0;
        while (t < cur.size() && cur[t] == run[t]) ++t;
        cut = t < run.size();
        for (std::size_t i = t; cut && i < cur.size() && i < oldLength; ++i) {
          cut = cur[i] == e.old[i];
        }
        // Cut before the write reached the new record's place: not grown.
        if (t <= oldLength && st.st_size != e.sizeBefore) cut = false;
      }
      if (cut) {
        if (PwriteAll(fd, run, e.start) == 0) {
          result = "day index " + e.path + ": a time-order rewrite cut short was completed";
        } else {
          result =
              "day index " + e.path + ": a time-order rewrite cut short could not be completed";
        }
      }
      ::close(fd);
    }
  }
  if (::ftruncate(jfd, 0) != 0) {
    // A journal that stays is checked again next time and found done.
  }
  ::close(jfd);
  return result;
}

}  // namespace quorlen
