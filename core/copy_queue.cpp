#include "core/copy_queue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/day_navigation.h"
#include "core/fixed_coding.h"
#include "core/program_context.h"
#include "core/record_file.h"
#include "core/reference_tables.h"
#include "core/store_paths.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

constexpr std::size_t kCopyDayField = 9;

void Beep3(const ServiceRegistry& registry) {
  if (MainWindowRequests* window = registry.mainWindow) {
    for (int i = 0; i < 3; ++i) window->MessageBeep(0);
  }
}

// Days the walk passed over because their index is not a regular file: no
// viewer says so for it, so the error log does.
void NoteSkippedDays(SharedState& st, ViewerState& walk) {
  for (const std::string& day : walk.SkippedDays) {
    st.errorLog.Note("copy: day " + day + " skipped: its index is not a regular file");
  }
  walk.SkippedDays.clear();
}

// The filter a copy order brought applies to its own walk only.
void ResetCopyFilter(ReferenceTables& tables) {
  SelectFilter(tables, 0);
  tables.ExchangeFilter = 0;
}

}  // namespace

std::string EncodeCopyQueueEntry(const TCopyQueueEntry& entry) {
  std::string out(kCopyQueueEntrySize, '\0');
  const std::size_t n = std::min(entry.Day.size(), kIndexDateMax);
  out[0] = static_cast<char>(n);
  std::memcpy(out.data() + 1, entry.Day.data(), n);
  EncodeFixed32(out.data() + kCopyDayField, static_cast<std::uint32_t>(entry.DataPos));
  out[13] = static_cast<char>(entry.Group);
  out[14] = static_cast<char>(entry.Exchange);
  out[kDoneByteOffset] = static_cast<char>(entry.Done);
  EncodeFixed16(out.data() + 16, entry.LineCount);
  out[18] = static_cast<char>(entry.Flags);
  return out;
}

TCopyQueueEntry DecodeCopyQueueEntry(std::string_view bytes) {
  TCopyQueueEntry e;
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), kIndexDateMax);
  e.Day.assign(bytes.data() + 1, n);
  e.DataPos = static_cast<std::int32_t>(DecodeFixed32(bytes.data() + kCopyDayField));
  e.Group = static_cast<std::uint8_t>(bytes[13]);
  e.Exchange = static_cast<std::uint8_t>(bytes[14]);
  e.Done = static_cast<std::uint8_t>(bytes[kDoneByteOffset]);
  e.LineCount = DecodeFixed16(bytes.data() + 16);
  e.Flags = static_cast<std::uint8_t>(bytes[18]);
  return e;
}

TCopyQueueEntry CopyQueueEntryFor(const std::string& Day, const TDayIndexRecord& record) {
  TCopyQueueEntry e;
  e.Day = Day;
  e.DataPos = record.DataPos;
  e.Group = record.Group;
  e.Exchange = record.Exchange;
  e.Done = 0;
  e.LineCount = record.LineCount;
  e.Flags = record.Flags;
  return e;
}

std::string CopyQueuePath(const std::string& WorkDir) {
  return FindFileNoCase(WorkDir, kCopyQueueFileName);
}

bool QueueCopyPeriod(ProgramContext& ctx) {
  CopyQueue& q = ctx.copyQueue;
  SharedState& st = ctx.state;

  if (q.CopyQueueActive) return false;  // one copy at a time
  // The walk moves a position of its own through the store: the viewer's
  // stays on the report it shows, which printing and stepping act on, and
  // the report monitor keeps its day.
  ViewerState v;
  // The walk reaches every stored day of the period, however long a gap.
  const bool found = GotoDayUpTo(ctx.state, v, q.CopyFromDay, q.CopyToDay);
  NoteSkippedDays(st, v);
  if (v.ViewDay != q.CopyFromDay) q.CopyFromTime = "000000";
  if (!found || v.ViewDay > q.CopyToDay) return false;

  // Every record of the period, whatever damage stands in the day's index.
  GotoHourFromStart(ctx.state, v, q.CopyFromTime);
  DayIndexFile index;
  const auto openDay = [&] {
    const int err =
        index.Open(v.CurrentDayDir + DayIndexFileName(v.ViewDay), DayIndexFile::Mode::kRead);
    if (err != 0) {
      st.errorLog.Note("copy: day index of " + v.ViewDay + " skipped: " + OpenErrorText(err));
    }
    v.ViewLastRecordNo = err == 0 ? index.RecordCount() - 1 : -1;
  };
  const auto readRecord = [&] {
    const int err = index.Read(v.ViewRecordNo, v.ViewRecord);
    if (err != 0 && v.ViewRecordNo <= v.ViewLastRecordNo) {
      st.errorLog.Note("copy: record " + std::to_string(v.ViewRecordNo) + " of " + v.ViewDay +
                       " skipped: " + OpenErrorText(err));
    }
    return err == 0;
  };
  // The next record of the period, across days; false at the end of the
  // store. Days whose index is empty or unreadable are passed over.
  const auto advance = [&] {
    for (;;) {
      ++v.ViewRecordNo;
      if (v.ViewRecordNo <= v.ViewLastRecordNo) {
        if (readRecord()) return true;
        continue;
      }
      const bool next = NextDayUpTo(ctx.state, v, ctx.tables, q.CopyToDay);
      NoteSkippedDays(st, v);
      if (!next) return false;
      index.Close();
      openDay();
      v.ViewRecordNo = -1;
    }
  };

  openDay();
  bool have = readRecord();
  if (!have) have = advance();

  RecordFile queue(kCopyQueueEntrySize);
  int queueError = 0;
  std::int32_t queued = 0;
  const bool with00 = ctx.settings.preferences.CopyWith00;
  while (have) {
    const TDayIndexRecord& r = v.ViewRecord;
    const bool inPeriod = r.Date < q.CopyToDay || (r.Date == q.CopyToDay && r.Time <= q.CopyToTime);
    // A damaged record says nothing of where the period ends (it is named
    // and passed over), and past the end the walk finishes the period's
    // last day.
    if (!inPeriod || r.Damaged()) {
      if (r.Damaged()) ctx.state.noReports.NoteDamaged(ctx.state.errorLog, "copy", r);
      have = advance();
      continue;
    }
    // The search for the start time can land on the last record before it.
    const bool skip = r.Date.empty() || (r.Date == q.CopyFromDay && r.Time < q.CopyFromTime);
    if (!skip && Infilter(ctx.state, ctx.tables, v.CurrentViewStorageDir, r, with00, "copy")) {
      if (!q.CopyQueueActive) {
        queueError = queue.Open(CopyQueuePath(ctx.state.WorkDir), RecordFile::Mode::kCreate);
        if (queueError != 0) break;
        q.CopyState = 1;
        q.CopyQueueActive = true;
        q.CopyQueueCount = 0;
      }
      q.CopyQueueEntry = CopyQueueEntryFor(v.ViewDay, r);
      queueError = queue.Write(queued, EncodeCopyQueueEntry(q.CopyQueueEntry));
      if (queueError != 0) break;
      ++queued;
    }
    have = advance();
  }
  index.Close();
  queue.Close();
  if (queueError != 0) {
    st.errorLog.Note("copy queue " + CopyQueuePath(ctx.state.WorkDir) +
                     " cannot be written, nothing queued: " + OpenErrorText(queueError));
    EraseCopyQueueFile(ctx.state.WorkDir);
    q.CopyQueueActive = false;
  }
  return true;
}

DdeCopyStart StartCopyToFileFromDDE(ProgramContext& ctx) {
  CopyQueue& q = ctx.copyQueue;
  SharedState& st = ctx.state;
  DdeCopyStart outcome = DdeCopyStart::NothingToCopy;
  // The job that holds the target keeps it.
  if (RunningTargetJob(ctx.printQueue, ctx.copyQueue) != TargetJob::None)
    return DdeCopyStart::TargetInUse;
  Guarded(st, "StartCopyToFileFromDDE", [&] {
    if (q.CopyQueueActive) {
      q.DdeCopyRequested = 0;
      return;
    }
    // A period without a stored day leaves the empty target too, as one
    // whose reports the filter leaves out: the client may look for it.
    const bool walked = QueueCopyPeriod(ctx);
    const int err = q.CopyTargetFile.Create(q.CopyTargetName);
    if (err != 0) {
      st.errorLog.Note("copy target " + q.CopyTargetName +
                       " cannot be created: " + TargetErrorText(err));
    }
    if (!q.CopyQueueActive) {
      // Nothing to copy: no acknowledge is owed to anybody.
      q.CopyTargetFile.Close();
      q.DdeCopyRequested = 0;
      if (walked) SetStatus(st, "On Line");
      if (err != 0) outcome = DdeCopyStart::TargetFailed;
      return;
    }
    ctx.printQueue.PrintedReportCount = 0;
    CheckDiskSpace(st, q.CopyTargetName);
    q.CopyTargetFile.FreeKB = st.FreeDiskKB;
    if (err != 0) {
      // A copy with nowhere to go does not start.
      SetStatus(st, "Diskette Error!!");
      q.CopyQueueActive = false;
      q.DdeCopyRequested = 0;
      EraseCopyQueueFile(ctx.state.WorkDir);
      Beep3(ctx.registry);
      outcome = DdeCopyStart::TargetFailed;
      return;
    }
    q.CopyTargetFile.Discard();
    q.CopyQueueReadPos = 0;
    RecordFile file(kCopyQueueEntrySize);
    q.CopyQueueCount = file.Open(CopyQueuePath(ctx.state.WorkDir), RecordFile::Mode::kRead) == 0
                           ? std::max<std::int32_t>(file.RecordCount(), 0)
                           : 0;
    q.CopyState = 1;
    q.CopyJob = TargetJob::OrderedCopy;
    outcome = DdeCopyStart::Started;
    SetStatus(st, "On Line");
  });
  ResetCopyFilter(ctx.tables);
  return outcome;
}

void ClearCopyQueue(SharedState& state, CopyQueue& q) {
  if (state.Closing) return;
  q.CopyQueueReadPos = 0;
  q.CopyQueueActive = false;
  Guarded(state, "ClearCopyQueue", [&] {
    if (!FileExists(CopyQueuePath(state.WorkDir))) return;
    state.StatusHold = true;
    if (int err = EraseCopyQueueFile(state.WorkDir); err != 0) {
      state.errorLog.Note("copy queue not erased: " + OpenErrorText(err));
    }
    q.CopyQueueReadPos = 0;
    q.CopyQueueCount = 0;
    SetStatus(state, "On Line");
  });
  state.StatusHold = false;
}

int EraseCopyQueueFile(const std::string& WorkDir) {
  const std::string path = CopyQueuePath(WorkDir);
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace quorlen
