/*
 * Keeps the print queue file and the link from each queued report's day-index record
 * (kPrintQueuedFlag, PrintQueuePos) to its entry. Each entry is a fixed-size record naming a
 * report by day and record number. PutIntoPrintQueue appends at PrintQueueWritePos and then writes
 * the link. InitPrintQueue resumes from the first unprinted entry. ClearPrintQueue removes the
 * links of unprinted entries before erasing the file. UnlinkRecord clears a link only when it
 * still names the given entry, and RecordMoved keeps entry and link in step when a record moves.
 */
#include "core/print_queue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/copy_queue.h"
#include "core/day_index.h"
#include "core/fixed_coding.h"
#include "core/record_file.h"
#include "core/shared_state.h"
#include "core/store_paths.h"
#include "core/viewer_state.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

// Offset of the four-byte record number. The day's length byte and its characters come before it.
constexpr std::size_t kPrintDayField = 9;

}  // namespace

// PrintFlags and PrintQueuePos are left out, so a record still matches its copy after its link was
// written or cleared.
bool SameReport(const TDayIndexRecord& a, const TDayIndexRecord& b) {
  return a.Date == b.Date && a.Time == b.Time && a.DataPos == b.DataPos && a.Group == b.Group &&
         a.Exchange == b.Exchange && a.Flags == b.Flags && a.Rrn == b.Rrn &&
         a.LineCount == b.LineCount && a.SeqNo == b.SeqNo;
}

bool UnlinkRecord(SharedState& state, const std::string& Day, std::int32_t RecordNo,
                  std::int32_t n) {
  const std::string path = DayIndexPath(state.WorkDir, Day);
  if (path.empty()) return false;
  DayIndexFile index;
  if (index.Open(path, DayIndexFile::Mode::kReadWrite) != 0) return false;
  TDayIndexRecord r;
  if (index.Read(RecordNo, r) != 0) return false;
  // A record no longer queued, or linked to a different entry, keeps its link. Entry 5 of an
  // erased queue cannot unlink a record now linked to entry 2.
  if ((r.PrintFlags & kPrintQueuedFlag) == 0 || r.PrintQueuePos != n) return false;
  r.PrintFlags &= static_cast<std::uint8_t>(~kPrintQueuedFlag);
  if (int err = index.Write(RecordNo, r); err != 0) {
    state.errorLog.Note("cannot clear the print link of " + Day + " record " +
                        std::to_string(RecordNo) + ": " + OpenErrorText(err));
    return false;
  }
  return true;
}

std::string EncodePrintQueueEntry(const TPrintQueueEntry& entry) {
  // Zero-filled, so unused day bytes are 0. Byte 0 holds the day's length, capped at
  // kIndexDateMax.
  std::string out(kPrintQueueEntrySize, '\0');
  const std::size_t n = std::min(entry.Day.size(), kIndexDateMax);
  out[0] = static_cast<char>(n);
  std::memcpy(out.data() + 1, entry.Day.data(), n);
  EncodeFixed32(out.data() + kPrintDayField, static_cast<std::uint32_t>(entry.RecordNo));
  out[13] = static_cast<char>(entry.Flags);
  out[14] = static_cast<char>(entry.Exchange);
  out[kPrintedByteOffset] = static_cast<char>(entry.Printed);
  return out;
}

TPrintQueueEntry DecodePrintQueueEntry(std::string_view bytes) {
  TPrintQueueEntry e;
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), kIndexDateMax);
  e.Day.assign(bytes.data() + 1, n);
  e.RecordNo = static_cast<std::int32_t>(DecodeFixed32(bytes.data() + kPrintDayField));
  e.Flags = static_cast<std::uint8_t>(bytes[13]);
  e.Exchange = static_cast<std::uint8_t>(bytes[14]);
  e.Printed = static_cast<std::uint8_t>(bytes[kPrintedByteOffset]);
  return e;
}

std::string PrintQueuePath(const std::string& WorkDir) {
  return FindFileNoCase(WorkDir, kPrintQueueFileName);
}

bool PutIntoPrintQueue(SharedState& st, PrintQueue& q, CopyQueue& c, StoredReportPlace& place) {
  if (st.Closing) return false;
  bool queued = false;
  Guarded(st, "PutIntoPrintQueue", [&] {
    const auto fail = [&](const std::string& what, int err) {
      st.errorLog.Note("report not queued for print: " + what + ": " + OpenErrorText(err));
    };

    // The record must still be the report at RecordNo; the link is written
    // into the record as it stands in the index.
    DayIndexFile index;
    const std::string indexPath = place.DayDir + DayIndexFileName(place.Day);
    // A place with no day folder or no valid store date is refused before the index path is used.
    if (place.DayDir.empty() || !IsStoreDate(place.Day)) {
      fail("no day shown", ENOENT);
      return;
    }
    if (int err = index.Open(indexPath, DayIndexFile::Mode::kReadWrite); err != 0) {
      fail(indexPath, err);
      return;
    }
    TDayIndexRecord rec;
    if (int err = index.Read(place.RecordNo, rec); err != 0) {
      fail(place.Day + " record " + std::to_string(place.RecordNo), err);
      return;
    }
    // The shown record may have been replaced since it was read. ESTALE refuses to queue some
    // other report.
    if (!SameReport(rec, place.Record)) {
      fail(place.Day + " record " + std::to_string(place.RecordNo) + " is another report", ESTALE);
      return;
    }

    RecordFile file(kPrintQueueEntrySize);
    const std::string path = PrintQueuePath(st.WorkDir);
    // A queue whose file has gone meanwhile begins anew rather than losing
    // every further entry.
    const bool newQueue = !q.PrintQueueActive || !FileExists(path);
    // A new queue restarts both positions and the copy counters. Otherwise the copy total follows
    // the entries written so far.
    if (newQueue) {
      q.PrintQueueState = 1;
      q.PrintQueueActive = true;
      q.PrintQueueReadPos = 0;
      q.PrintQueueWritePos = 0;
      c.CopyTotalReports = 0;
      c.CopyCurrentReport = 0;
    } else {
      c.CopyTotalReports = q.PrintQueueWritePos;
    }
    int err = file.Open(path, newQueue ? RecordFile::Mode::kCreate : RecordFile::Mode::kReadWrite);
    if (c.QLAskDlg != nullptr) c.QLAskDlg->UpdateStatus();

    TPrintQueueEntry entry;
    entry.Day = place.Day;
    entry.RecordNo = place.RecordNo;
    entry.Flags = rec.Flags;
    entry.Exchange = rec.Exchange;
    entry.Printed = 0;
    // Flags and exchange come from the record read from the index, not from place.Record.
    if (err == 0) err = file.Write(q.PrintQueueWritePos, EncodePrintQueueEntry(entry));
    file.Close();
    if (err != 0) {
      // A new queue that could not even be started is no queue.
      if (newQueue) q.PrintQueueActive = false;
      fail(path, err);
      return;
    }

    rec.PrintFlags |= kPrintQueuedFlag;
    rec.PrintQueuePos = q.PrintQueueWritePos;
    // The position advances only after a successful entry write, so a failed write leaves the slot
    // free.
    ++q.PrintQueueWritePos;
    // The caller's copy gets the same link, so it keeps matching the index.
    place.Record.PrintFlags = rec.PrintFlags;
    place.Record.PrintQueuePos = rec.PrintQueuePos;
    // Set before the index write: the entry already exists, so a failed link write is only logged.
    queued = true;
    if (err = index.Write(place.RecordNo, rec); err != 0) {
      // The entry prints all the same; only the link is missing.
      st.errorLog.Note("print link not written to " + indexPath + ": " + OpenErrorText(err));
    }
  });
  return queued;
}

bool PutIntoPrintQueue(SharedState& st, PrintQueue& q, CopyQueue& c, ViewerState& v) {
  // The viewer's record is copied back only on success, carrying the new link.
  StoredReportPlace shown{v.ViewDay, v.CurrentDayDir, v.ViewRecordNo, v.ViewRecord};
  if (!PutIntoPrintQueue(st, q, c, shown)) return false;
  v.ViewRecord = shown.Record;
  return true;
}

void InitPrintQueue(SharedState& state, PrintQueue& q) {
  q.PrintQueueReadPos = 0;
  q.PrintQueueWritePos = 0;
  q.PrintQueueActive = false;
  Guarded(state, "InitPrintQueue", [&] {
    const std::string path = PrintQueuePath(state.WorkDir);
    // Something else in the queue file's place is named by the opening.
    if (KindOfPath(path) == PathKind::kMissing) return;
    RecordFile file(kPrintQueueEntrySize);
    if (int err = file.Open(path, RecordFile::Mode::kRead); err != 0) {
      state.errorLog.Note("print queue not resumed: " + path + ": " + OpenErrorText(err));
      return;
    }
    if (file.HasPartialRecord()) {
      state.errorLog.Note("print queue " + path + ": a cut-off last entry is ignored");
    }
    q.PrintQueueWritePos = std::max<std::int32_t>(file.RecordCount(), 0);
    bool unprinted = false;
    // Example: with entries printed, printed, unprinted, it reads 0, 1 and 2 and stops with
    // ReadPos 3. The decrement then leaves 2, the first unprinted entry. When all entries are
    // printed, the queue stays inactive.
    while (q.PrintQueueReadPos < q.PrintQueueWritePos) {
      std::string bytes;
      if (int err = file.Read(q.PrintQueueReadPos, bytes); err != 0) {
        break;
      }
      q.PrintQueueEntry = DecodePrintQueueEntry(bytes);
      ++q.PrintQueueReadPos;
      if (q.PrintQueueEntry.Printed == 0) {
        unprinted = true;
        break;
      }
    }
    if (q.PrintQueueReadPos > 0) --q.PrintQueueReadPos;
    if (unprinted) {
      q.PrintQueueState = 1;
      q.PrintQueueActive = true;
    }
  });
}

void ClearPrintQueue(SharedState& state, PrintQueue& q, PrintQueueQuestions& questions) {
  q.PrintQueueReadPos = 0;
  q.PrintQueueActive = false;
  Guarded(state, "ClearPrintQueue", [&] {
    const std::string path = PrintQueuePath(state.WorkDir);
    if (!FileExists(path)) return;
    state.StatusHold = true;
    // Without a printer the queue is erased without asking. Declining keeps the file, but the
    // queue is already inactive with ReadPos 0.
    const bool erase = !questions.PrinterInstalled() || questions.ConfirmClearPrintQueue();
    if (erase) {
      q.PrintQueueState = 1;
      // The reports of the entries not yet printed lose their link first, so
      // no record keeps naming an entry of a queue that no longer exists.
      RecordFile file(kPrintQueueEntrySize);
      if (file.Open(path, RecordFile::Mode::kRead) == 0) {
        const std::int32_t count = std::max<std::int32_t>(file.RecordCount(), 0);
        for (std::int32_t n = 0; n < count; ++n) {
          std::string bytes;
          if (file.Read(n, bytes) != 0) break;
          const TPrintQueueEntry e = DecodePrintQueueEntry(bytes);
          // n is the entry's position, which the record's PrintQueuePos must equal for
          // UnlinkRecord to clear it.
          if (e.Printed == 0) UnlinkRecord(state, e.Day, e.RecordNo, n);
        }
      }
      file.Close();
      if (int err = ErasePrintQueueFile(state.WorkDir); err != 0) {
        state.errorLog.Note("print queue not erased: " + path + ": " + OpenErrorText(err));
      }
      q.PrintQueueWritePos = 0;
    }
    SetStatus(state, "On Line");
    state.StatusHold = false;
  });
  // Set again here so StatusHold is false however the guarded body ends.
  state.StatusHold = false;
}

int ReadPrintQueueEntry(const std::string& WorkDir, std::int32_t n, TPrintQueueEntry& entry) {
  RecordFile file(kPrintQueueEntrySize);
  if (int err = file.Open(PrintQueuePath(WorkDir), RecordFile::Mode::kRead); err != 0) return err;
  std::string bytes;
  if (int err = file.Read(n, bytes); err != 0) return err;
  entry = DecodePrintQueueEntry(bytes);
  return 0;
}

int MarkPrintQueueEntryPrinted(const std::string& WorkDir, std::int32_t n) {
  RecordFile file(kPrintQueueEntrySize);
  if (int err = file.Open(PrintQueuePath(WorkDir), RecordFile::Mode::kReadWrite); err != 0)
    return err;
  // Only the Printed byte of entry n is written.
  return file.WriteByte(n, kPrintedByteOffset, 1);
}

int ErasePrintQueueFile(const std::string& WorkDir) {
  const std::string path = PrintQueuePath(WorkDir);
  // A queue file already gone counts as erased; other failures return errno.
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

bool PrintQueueFileLinks::PrintQueueActive() const {
  return queue_.PrintQueueActive;
}

void PrintQueueFileLinks::RecordMoved(std::int32_t PrintQueuePos, const std::string& Day,
                                      std::int32_t OldRecordNo, std::int32_t NewRecordNo) {
  const std::string path = PrintQueuePath(state_.WorkDir);
  // Every case that does not end with the entry moved falls through to unlinking the record at its
  // new number: no file, an unreadable entry, an entry naming another record, or a failed write.
  // UnlinkRecord acts only if that record's link is PrintQueuePos.
  if (FileExists(path)) {
    RecordFile file(kPrintQueueEntrySize);
    std::string bytes;
    if (file.Open(path, RecordFile::Mode::kReadWrite) == 0 &&
        file.Read(PrintQueuePos, bytes) == 0) {
      TPrintQueueEntry e = DecodePrintQueueEntry(bytes);
      if (e.Day == Day && e.RecordNo == OldRecordNo) {
        e.RecordNo = NewRecordNo;
        const int err = file.Write(PrintQueuePos, EncodePrintQueueEntry(e));
        if (err == 0) return;
        // The entry keeps naming the old place, where another report now
        // stands: the link goes rather than print that one.
        state_.errorLog.Note("print queue entry " + std::to_string(PrintQueuePos) +
                             " not moved with its report: " + OpenErrorText(err));
      }
    }
  }
  // No entry names this record any more: its link is stale.
  if (UnlinkRecord(state_, Day, NewRecordNo, PrintQueuePos)) {
    state_.errorLog.Note("stale print link of " + Day + " record " + std::to_string(NewRecordNo) +
                         " cleared");
  }
}

}  // namespace quorlen
