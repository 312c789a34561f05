#include "copying/copy_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "copying/flat_files.h"
#include "copying/zip_archive.h"
#include "core/line_code.h"
#include "core/own_files.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "core/target_claim.h"
#include "platform/file_io.h"

namespace quorlen {
namespace {

constexpr std::string_view kCodedEtxPiece("\x03\r\n", 3);
constexpr std::size_t kCacheBlocks = 256;  // blocks read ahead in one read
constexpr std::size_t kCheckWindow = kCacheBlocks * kBlockSize;
constexpr std::int32_t kEntriesPerRead = 256;  // queue entries read at once
// A stored piece holds at most 255 characters and, in the plain block form,
// the LF of the line before; a stretch without CR beyond this is damage, and
// the piece ends there so that one step stays small.
constexpr std::size_t kMaxRawScan = kMaxStoredLineLength + 2;
// Re-coded pieces of a coded copy keep at most this many characters after a
// leading LF.
constexpr std::size_t kCodedCopyLineMax = 200;

std::string ErrText(int err) {
  return std::generic_category().message(err);
}

TDayIndexRecord RecordFor(const TCopyQueueEntry& e) {
  TDayIndexRecord r;
  r.Date = e.Day;
  r.DataPos = e.DataPos;
  r.Group = e.Group;
  r.Exchange = e.Exchange;
  r.LineCount = e.LineCount;
  r.Flags = e.Flags;
  return r;
}

std::string DropLeadingLf(std::string_view s, std::size_t cut) {
  if (!s.empty() && s.front() == '\n') return std::string(s.substr(1, cut));
  return std::string(s);
}

}  // namespace

CopyEngine::CopyEngine(ProgramContext& ctx, FlatFileState& flat, CopyHost& host)
    : ctx_(ctx), flat_(flat), host_(host) {}

CopyEngine::~CopyEngine() {
  if (fd_ >= 0) ::close(fd_);
}

bool CopyEngine::CheckCopyQueue() {
  if (ctx_.state.Closing) return false;
  if (waiting_) return true;
  switch (ctx_.copyQueue.CopyState) {
    case 1:
      TakeEntry();
      break;
    case 2:
      OpenReport();
      break;
    case 3:
      CopyPiece();
      break;
    case 4:
      CountPiece();
      break;
    case 5:
      return CloseEntry();
    default:
      return true;  // nothing to step
  }
  return waiting_;
}

void CopyEngine::TakeEntry() {
  CopyQueue& q = ctx_.copyQueue;
  SharedState& st = ctx_.state;
  q.CopyCurrentReport = q.CopyQueueReadPos;
  if (q.QLAskDlg != nullptr) {
    q.QLAskDlg->UpdateStatus();
    q.QLAskDlg->ShowZipGauge(false);
  }
  int err = 0;
  if (q.CopyQueueReadPos == 0 || !queue_.IsOpen()) {
    // A new copy: its own queue file.
    queue_.Close();
    entries_.clear();
    err = queue_.Open(CopyQueuePath(ctx_.state.WorkDir), RecordFile::Mode::kReadWrite);
  }
  // Entries are read a batch at a time.
  const std::int64_t cached = static_cast<std::int64_t>(entries_.size() / kCopyQueueEntrySize);
  if (err == 0 &&
      (q.CopyQueueReadPos < entriesFirst_ || q.CopyQueueReadPos >= entriesFirst_ + cached)) {
    entriesFirst_ = q.CopyQueueReadPos;
    err = queue_.ReadRange(q.CopyQueueReadPos, kEntriesPerRead, entries_);
    if (err == 0 && entries_.empty()) err = ERANGE;
  }
  pieceCount_ = 0;
  if (err != 0) {
    entries_.clear();
    st.errorLog.Note("copy: queue entry " + std::to_string(q.CopyQueueReadPos) +
                     " cannot be read: " + ErrText(err));
    q.CopyState = 5;
    return;
  }
  entry_ = DecodeCopyQueueEntry(std::string_view(entries_).substr(
      static_cast<std::size_t>(q.CopyQueueReadPos - entriesFirst_) * kCopyQueueEntrySize));
  q.CopyState = 2;
}

void CopyEngine::OpenReport() {
  CopyQueue& q = ctx_.copyQueue;
  SharedState& st = ctx_.state;
  dataFileName_ = entry_.Day + "." + IntToStrPad(entry_.Group, 2, true);
  dataPath_ = DayDataFilePath(st.WorkDir, RecordFor(entry_), ctx_.tables.ExchangeNames);
  blockNo_ = entry_.DataPos;
  blockPos_ = 0;
  blockWritten_ = false;
  etxSeen_ = false;
  piecesAfterEtx_ = 0;
  reportBroken_ = false;

  const bool deflated = BodyFormOf(entry_.Flags) == BodyForm::kDeflated;
  // The data file stays open from one report to the next while it is the
  // same file under the same name.
  std::int64_t size = 0;
  struct stat sb {};
  int openErr = 0;  // why the data file is not open
  if (dataPath_.empty() || ::stat(dataPath_.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    if (!dataPath_.empty()) openErr = errno;
    CloseDataFile();
  } else {
    if (fd_ < 0 || sb.st_dev != openDev_ || sb.st_ino != openIno_) {
      CloseDataFile();
      fd_ = ::open(dataPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd_ < 0) openErr = errno;
      openDev_ = sb.st_dev;
      openIno_ = sb.st_ino;
    }
    if (fd_ >= 0) size = sb.st_size;
  }
  // Blocks read ahead for the report before stay good for the next one in
  // the same file as long as the file is the same and unchanged.
  const CacheKey key{sb.st_dev, sb.st_ino, size, sb.st_mtim.tv_sec, sb.st_mtim.tv_nsec};
  if (fd_ < 0 || !(key == cacheKey_)) {
    cache_.clear();
    checkSource_.reset();
  }
  cacheKey_ = key;
  fileBlocks_ = size / static_cast<std::int64_t>(kBlockSize);
  const std::int64_t records = deflated ? size : fileBlocks_;
  bool loaded = entry_.DataPos >= 0 && entry_.DataPos < records;
  std::string opening;
  if (loaded && !deflated) {
    blockNo_ = entry_.DataPos - 1;
    loaded = LoadBlock(entry_.DataPos);
    if (loaded) opening = block_.substr(0, kBodyOpeningMax);
  } else if (loaded) {
    std::size_t got = 0;
    opening.resize(kBodyOpeningMax);
    PreadAll(fd_, opening.data(), opening.size(), entry_.DataPos, got);
    opening.resize(got);
  }
  // Where no report starts (past the end of the file, or in the filler the
  // store writer put where the reports of a lost file were) nothing is
  // copied: the bytes there belong to no report of this entry. Nor of a
  // block-form report that runs into filler or into another report (cut by
  // a crash, new reports written after it): the whole body is checked
  // before a byte of it goes out. A deflated one is checked as it is read.
  ReportBody start = CheckBodyStart(RecordFor(entry_), size, opening);
  if (loaded && start.ok() && !deflated) {
    if (!checkSource_) checkSource_ = std::make_unique<FileWindowSource>(fd_, size, kCheckWindow);
    start = CheckReportBody(*checkSource_, RecordFor(entry_));
    // Substituted or not as its header line says, whatever the record's bit.
    if (start.ok()) entry_.Flags = JudgedFlags(*checkSource_, RecordFor(entry_));
  }
  if (!loaded || DamagedRecord(start.error)) {
    if (!dataPath_.empty()) {
      NoteNoReport(fd_ < 0 ? "the data file cannot be opened: " + ErrText(openErr) : start.message);
    }
    SkipReport(" Error, no report found at record- " + LongToStrPad(entry_.DataPos, 10, false) +
               " of File " + dataFileName_);
    return;
  }

  resumeState_ = 3;
  if (q.CopyTargetFile.FreeKB < kMinTargetFreeKB) {
    AskNewTarget(kChangeDiskText);
    return;
  }
  TargetSettled();
}

void CopyEngine::NoteNoReport(const std::string& why) {
  SharedState& st = ctx_.state;
  if (st.noReports.Knows(dataPath_)) return;
  // The entry carries no time: the line takes it from the record the entry
  // was queued from, as its day index holds it.
  TDayIndexRecord record = RecordFor(entry_);
  std::vector<TDayIndexRecord> day;
  if (ReadDayIndex(DayIndexPath(st.WorkDir, entry_.Day), day) == 0) {
    for (const TDayIndexRecord& r : day) {
      if (!r.Damaged() && r.DataPos == record.DataPos && r.Group == record.Group &&
          r.Exchange == record.Exchange && r.Flags == record.Flags) {
        record.Time = r.Time;
        break;
      }
    }
  }
  st.noReports.Note(st.errorLog, "copy", dataPath_, record, why);
}

void CopyEngine::SkipReport(const std::string& line) {
  host_.WriteLine(line);
  host_.MessageBeep(0);
  ctx_.copyQueue.CopyState = 5;
}

void CopyEngine::CloseDataFile() {
  checkSource_.reset();  // it reads through fd_
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CopyEngine::Unattended() const {
  const TargetJob job = ctx_.copyQueue.CopyJob;
  // "Do Now" was pressed by somebody who sees the question.
  return job == TargetJob::OrderedCopy ||
         (job == TargetJob::FlatFileExport && !flat_.FlatFileDoNow);
}

void CopyEngine::AskNewTarget(const char* prompt) {
  CopyQueue& q = ctx_.copyQueue;
  waiting_ = true;
  if (Unattended()) {
    // Nobody is there to change the disk: the target stays open with its
    // bytes in the buffer, and the copy waits for space.
    waitingForSpace_ = true;
    waitSinceMs_ = ctx_.clock.TickMs();
    const int err = q.CopyTargetFile.LastError();
    ctx_.state.errorLog.Note("copy target " + ctx_.copyQueue.CopyTargetName + " is full (" +
                             std::to_string(std::max<std::int64_t>(q.CopyTargetFile.FreeKB, 0)) +
                             " KB free" + (err != 0 ? ", " + ErrText(err) : std::string()) +
                             "): " + TargetJobText(q.CopyJob) + " waits up to " +
                             std::to_string(kUnattendedFullWaitMs / 60000) + " minutes for space");
    // Nobody sees a question, but whoever looks at the screen sees why the
    // copy stands.
    host_.WriteLine(" Copy into " + ctx_.copyQueue.CopyTargetName +
                    " waits for space: the target is full");
    return;
  }
  q.CopyTargetFile.Close();  // the buffer keeps its bytes for the next target
  prompt_ = prompt;
  host_.ShowChangeDisk(prompt_, true);
}

void CopyEngine::WaitForSpaceTick() {
  if (!waiting_ || !waitingForSpace_) return;
  CopyQueue& q = ctx_.copyQueue;
  if (ctx_.clock.TickMs() - waitSinceMs_ >= kUnattendedFullWaitMs) {
    GiveUpFullTarget();
    return;
  }
  const std::int64_t freeKB = host_.MeasureFreeKB();
  if (freeKB < kMinTargetFreeKB) return;
  q.CopyTargetFile.FreeKB = freeKB;
  if (q.CopyTargetFile.Flush() != 0) return;  // still no room for what is kept
  waiting_ = waitingForSpace_ = false;
  ctx_.state.errorLog.Note("copy target " + ctx_.copyQueue.CopyTargetName +
                           " has space again; the copy goes on");
  host_.WriteLine(" Copy into " + ctx_.copyQueue.CopyTargetName + " goes on");
  TargetSettled();
}

void CopyEngine::GiveUpFullTarget() {
  CopyQueue& q = ctx_.copyQueue;
  SharedState& st = ctx_.state;
  const TargetJob job = q.CopyJob;
  waiting_ = waitingForSpace_ = false;
  st.errorLog.Note("copy target " + q.CopyTargetName + " stayed full for " +
                   std::to_string(kUnattendedFullWaitMs / 60000) + " minutes: " +
                   TargetJobText(job) + " is given up and the unfinished file removed");
  host_.WriteLine(" Copy into " + q.CopyTargetName + " given up: the target is full");
  q.CopyTargetFile.Discard();
  // The unfinished copy never takes the name; a file that had it keeps it.
  q.CopyTargetFile.CloseDroppingNewEmpty();
  q.CopyQueueActive = false;
  q.CopyState = 0;
  CloseDataFile();
  queue_.Close();
  EraseCopyQueueFile(ctx_.state.WorkDir);
  if (job == TargetJob::FlatFileExport) EndExport();
  if (q.DdeCopyRequested == 1) {
    q.DdeCopyRequested = 0;
    host_.SendAcknowledge(true);
  }
  SetStatus(st, "On Line");
  host_.FreeProgressDialog();
}

void CopyEngine::EndExport() {
  flat_.FlatFileWeeklyDue = false;
  OrderedExportEnded(flat_);
  flat_.FlatFileExportBusy = false;
  host_.EnableCopyFunction(true);
}

void CopyEngine::ChangeDiskAnswered(bool ok, const std::string& name) {
  if (!waiting_) return;
  CopyQueue& q = ctx_.copyQueue;
  SharedState& st = ctx_.state;
  waiting_ = false;
  if (!ok) {
    prompt_ = kCopyingAbortedText;
    host_.ShowChangeDisk(prompt_, false);
    q.CopyQueueActive = false;
    SetStatus(st, "On Line");
    q.CopyState = 0;
    CloseDataFile();
    queue_.Close();
    // An export ends with its copy; nothing else would ever free it.
    if (q.CopyJob == TargetJob::FlatFileExport) EndExport();
    // The program that ordered the copy is told it will not come.
    if (q.DdeCopyRequested == 1) {
      q.DdeCopyRequested = 0;
      host_.SendAcknowledge(true);
    }
    return;
  }
  q.CopyTargetName = name.substr(0, 255);
  std::string refusal = OwnFileRefusal(q.CopyTargetName, st.WorkDir);
  const int err = refusal.empty() ? q.CopyTargetFile.Create(q.CopyTargetName) : EACCES;
  if (err != 0) {
    if (refusal.empty()) refusal = TargetErrorText(err);
    st.errorLog.Note("copy target " + q.CopyTargetName + " cannot be created: " + refusal);
    host_.WriteLine(" Copy into " + q.CopyTargetName + " refused: " + refusal);
    for (int i = 0; i < 3; ++i) host_.MessageBeep(0);
    prompt_ = kDisketteErrorText;
    waiting_ = true;
    host_.ShowChangeDisk(prompt_, true);
    return;
  }
  q.CopyTargetFile.FreeKB = host_.MeasureFreeKB();
  SetStatus(st, "Copying");
  if (q.CopyTargetFile.FreeKB < kMinTargetFreeKB) {
    prompt_ = kNoSpaceText;
    waiting_ = true;
    host_.ShowChangeDisk(prompt_, true);
    return;
  }
  TargetSettled();
}

void CopyEngine::TargetSettled() {
  CopyQueue& q = ctx_.copyQueue;
  q.CopyTargetFile.SetLimitForFreeKB(q.CopyTargetFile.FreeKB);
  q.CopyState = resumeState_;
}

bool CopyEngine::LoadBlock(std::int64_t n) {
  blockNo_ = static_cast<std::int32_t>(n);
  if (fd_ < 0 || n >= fileBlocks_) return false;
  const std::int64_t cached = static_cast<std::int64_t>(cache_.size() / kBlockSize);
  if (n < cacheFirst_ || n >= cacheFirst_ + cached) {
    const std::int64_t count = std::min<std::int64_t>(kCacheBlocks, fileBlocks_ - n);
    cache_.resize(static_cast<std::size_t>(count) * kBlockSize);
    std::size_t got = 0;
    // A read that fails leaves fewer blocks, or none.
    PreadAll(fd_, cache_.data(), cache_.size(), n * static_cast<std::int64_t>(kBlockSize), got);
    cache_.resize(got - got % kBlockSize);
    cacheFirst_ = n;
    if (cache_.empty()) return false;
  }
  block_.assign(cache_, static_cast<std::size_t>(n - cacheFirst_) * kBlockSize, kBlockSize);
  blockPos_ = 0;
  blockWritten_ = false;
  return true;
}

bool CopyEngine::TakeByte(char& c, bool writeBlocks) {
  if (blockPos_ == kBlockSize && !LoadBlock(std::int64_t{blockNo_} + 1)) return false;
  c = block_[blockPos_++];
  if (blockPos_ == kBlockSize && writeBlocks) WriteBlock();
  return true;
}

void CopyEngine::WriteBlock() {
  ctx_.copyQueue.CopyTargetFile.Put(block_);
  blockWritten_ = true;
}

bool CopyEngine::TakeCodedPiece(std::string& piece, bool writeBlocks) {
  char c = 0;
  if (!TakeByte(c, writeBlocks)) return false;
  const auto n = static_cast<std::uint8_t>(c);
  piece.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (!TakeByte(c, writeBlocks)) return false;
    piece.push_back(c);
  }
  return true;
}

bool CopyEngine::TakeRawPiece(std::string& piece) {
  piece.clear();
  char c = 0;
  for (std::size_t n = 0; n < kMaxRawScan; ++n) {
    if (!TakeByte(c, false)) return false;
    if (c == '\r') return true;
    piece.push_back(c);
  }
  return true;
}

void CopyEngine::MissingBlock() {
  host_.WriteLine(" Error, no report found at record " + LongToStrPad(blockNo_, 10, false) +
                  " of File " + dataFileName_);
  host_.MessageBeep(0);
  reportBroken_ = true;
}

void CopyEngine::PutLine(std::string text) {
  BufferedTarget& target = ctx_.copyQueue.CopyTargetFile;
  const PrinterSettings& p = ctx_.settings.printer;
  const std::size_t width = p.CharsPerLine > 0 ? static_cast<std::size_t>(p.CharsPerLine) : 0;
  if (p.CutLongLines && width > 0 && text.size() > width + 2) {
    target.Put(std::string_view(text).substr(0, width));
    target.Put("\r\n");
    target.Put(std::string_view(text).substr(width));
  } else {
    target.Put(text);
  }
}

void CopyEngine::CopyPiece() {
  CopyQueue& q = ctx_.copyQueue;
  const std::uint8_t flags = entry_.Flags;
  const BodyForm form = BodyFormOf(flags);
  if (form == BodyForm::kDeflated) {
    CopyDeflated();
    q.CopyState = 5;
    return;
  }
  q.CopyState = 4;
  const bool coded = q.CopyCompressed;
  std::string piece;
  if (form == BodyForm::kCoded) {
    if (!TakeCodedPiece(piece, coded)) return MissingBlock();
    if (piece == kCodedEtxPiece) etxSeen_ = true;
    if (coded) return;
    std::string text = DeCompress_NVX_Report_Line(piece, flags) + "\r\n";
    text = DropLeadingLf(text, std::string::npos);
    if (text.front() == kEtx) ++pieceCount_;  // the ETX piece ends the report
    PutLine(std::move(text));
    return;
  }
  // Plain block form: a piece runs up to its CR; the LF after the CR starts
  // the next piece.
  if (coded && pieceCount_ == 0 && PlainReportAsDeflatedParts()) {
    q.CopyState = 5;
    return;
  }
  if (!TakeRawPiece(piece)) return MissingBlock();
  if (coded) {
    if (etxSeen_) ++piecesAfterEtx_;
    const std::string text = DeCompress_NVX_Report_Line(
        DropLeadingLf(std::string_view(piece).substr(0, 255), kCodedCopyLineMax), flags);
    if (text == std::string_view(&kEtx, 1)) etxSeen_ = true;
    q.CopyTargetFile.PutCounted(Compress_NVX_Report_Line(
        text, static_cast<std::uint8_t>(flags & ~kSubstitutionFlag), true));
    return;
  }
  std::string text =
      DropLeadingLf(DeCompress_NVX_Report_Line(piece + "\r", flags) + "\n", std::string::npos);
  if (text.front() == kEtx) ++pieceCount_;
  PutLine(std::move(text));
}

bool CopyEngine::PlainReportAsDeflatedParts() {
  // Only a report the line code cannot carry: any other keeps its re-coded
  // pieces, and a damaged one is copied piece by piece as far as it goes.
  const ReportBody body = ReadReportBody(dataPath_, RecordFor(entry_));
  if (!body.ok() || std::all_of(body.lines.begin(), body.lines.end(),
                                [](const std::string& l) { return LineCodeCarries(l); })) {
    return false;
  }
  std::string parts;
  AppendDeflatedParts(body.lines, parts);
  ctx_.copyQueue.CopyTargetFile.Put(parts);
  return true;
}

void CopyEngine::CopyDeflated() {
  CopyQueue& q = ctx_.copyQueue;
  BufferedTarget& target = q.CopyTargetFile;
  const ReportBody body = ReadReportBody(dataPath_, RecordFor(entry_));
  if (DamagedRecord(body.error)) {
    // Named once, as a block-form record that finds no report of its own.
    NoteNoReport(body.message);
    host_.WriteLine(" Error, no report found at record- " +
                    LongToStrPad(entry_.DataPos, 10, false) + " of File " + dataFileName_);
    host_.MessageBeep(0);
    return;
  }
  if (!body.ok()) {
    host_.WriteLine(" Error, damaged report at record- " + LongToStrPad(entry_.DataPos, 10, false) +
                    " of File " + dataFileName_);
    host_.MessageBeep(0);
    ctx_.state.errorLog.Note("copy: " + body.message);
    return;
  }
  const auto codeFlags = static_cast<std::uint8_t>(entry_.Flags & ~kSubstitutionFlag);
  if (q.CopyCompressed) {
    std::vector<std::string> lines;
    lines.reserve(body.lines.size());
    bool carried = true;
    for (const std::string& line : body.lines) {
      lines.push_back(
          DropLeadingLf(std::string_view(line).substr(0, kMaxStoredLineLength), kCodedCopyLineMax));
      carried = carried && LineCodeCarries(lines.back());
    }
    if (!carried) {
      // The line code would turn a character 0x80..0xC0 into '?'.
      std::string parts;
      AppendDeflatedParts(lines, parts);
      target.Put(parts);
      return;
    }
    target.PutCounted("\x02\r\n");
    for (const std::string& text : lines) {
      target.PutCounted(Compress_NVX_Report_Line(text, codeFlags, true));
    }
    target.PutCounted(kCodedEtxPiece);
    return;
  }
  target.Put("\x02\r\n");
  for (const std::string& line : body.lines) {
    PutLine(DropLeadingLf(line, std::string::npos) + "\r\n");
  }
  target.Put("\x03\r\n");
}

void CopyEngine::CountPiece() {
  CopyQueue& q = ctx_.copyQueue;
  ++pieceCount_;
  q.CopyState = 3;
  const std::int32_t lineCount = entry_.LineCount;
  bool more = false;
  if (reportBroken_) {
    more = false;
  } else if (!q.CopyCompressed) {
    more = pieceCount_ < lineCount + 1;
  } else if (BodyFormOf(entry_.Flags) == BodyForm::kCoded) {
    more = !etxSeen_ && pieceCount_ < lineCount + 1;
  } else {
    // STX, the empty piece, the lines and ETX, then the empty piece and the
    // end filler that follow every ETX of the plain block form.
    more = etxSeen_ ? piecesAfterEtx_ < 2 : pieceCount_ < lineCount + 3;
  }
  if (!more) EndReport();
}

void CopyEngine::EndReport() {
  CopyQueue& q = ctx_.copyQueue;
  if (q.CopyCompressed) {
    const BodyForm form = BodyFormOf(entry_.Flags);
    if (form == BodyForm::kCoded && blockPos_ > 0 && !blockWritten_) {
      WriteBlock();  // the last block, with the end filler
    } else if (form == BodyForm::kPlain) {
      if (q.CopyQueueReadPos + 1 >= q.CopyQueueCount) {
        q.CopyTargetFile.Put("\x40");
        q.CopyTargetFile.Put(std::string(64, '\x7F'));
      } else {
        q.CopyTargetFile.Put("\x01\x7F");
      }
    }
  }
  q.CopyState = 5;
}

bool CopyEngine::CloseEntry() {
  CopyQueue& q = ctx_.copyQueue;
  const bool last = q.CopyQueueReadPos + 1 >= q.CopyQueueCount;
  if (last && q.CopyTargetFile.Flush() != 0) {
    // The copy's last bytes do not fit: they go to a new target first.
    resumeState_ = 5;
    AskNewTarget(kChangeDiskText);
    return true;
  }
  if (queue_.IsOpen()) {
    queue_.WriteByte(q.CopyQueueReadPos, kDoneByteOffset, 1);
  }
  ++q.CopyQueueReadPos;
  q.CopyState = 1;
  if (!last) return false;
  FinishQueue();
  return true;
}

void CopyEngine::FinishQueue() {
  CopyQueue& q = ctx_.copyQueue;
  SharedState& st = ctx_.state;
  if (int err = q.CopyTargetFile.FlushAndClose(); err != 0) {
    st.errorLog.Note("copy target " + q.CopyTargetName + " not closed cleanly: " + ErrText(err));
  }
  q.CopyQueueActive = false;
  queue_.Close();
  CloseDataFile();
  EraseCopyQueueFile(ctx_.state.WorkDir);
  const std::int32_t copied = q.CopyQueueCount;
  std::string output = q.CopyTargetName;
  // Only an export's own copy is packed: a copy of another job may end while
  // an export waits for the target.
  const bool exporting =
      q.CopyJob == TargetJob::FlatFileExport && (flat_.FlatFileWeeklyDue || flat_.FlatFileDoNow);
  if (exporting) output = ZipStep();
  // Where the copy went, on the terminal where the user looks.
  host_.ShowCopyEnded(" Copy finished: " + std::to_string(copied) + " report(s) in " + output);
  // An export ordered for one exchange is over with its file.
  if (exporting && flat_.FlatFileDoNow && flat_.FlatFileDoNowExchange != 0) {
    ExportOver(ctx_.state, ctx_.tables, flat_, host_);
  }
  host_.FreeProgressDialog();
  q.CopyQueueReadPos = 0;
  q.CopyQueueCount = 0;
  SetStatus(st, "On Line");
  if (q.DdeCopyRequested == 1) {
    q.DdeCopyRequested = 0;
    host_.SendAcknowledge(false);
  }
  flat_.FlatFileExportBusy = false;
  host_.EnableCopyFunction(true);
}

std::string CopyEngine::ZipStep() {
  CopyQueue& q = ctx_.copyQueue;
  SharedState& st = ctx_.state;
  const std::string archive = ArchiveNameFor(q.CopyTargetName);
  if (q.QLAskDlg != nullptr) q.QLAskDlg->ShowZipGauge(true);
  const int code = ZipOneFile(q.CopyTargetName, archive, [&](int percent) {
    if (q.QLAskDlg != nullptr) q.QLAskDlg->SetZipProgress(percent);
  });
  zipFailCode_ = static_cast<std::int16_t>(code);
  std::string made = archive;
  if (code == 0) {
    std::remove(q.CopyTargetName.c_str());
  } else {
    st.errorLog.Note("flat file archive " + archive + " not written (libzip error " +
                     std::to_string(code) + "); " + q.CopyTargetName + " kept");
    made = q.CopyTargetName;
  }
  ++flat_.ExportFilesMade;
  ctx_.tables.ExchangeFilter = 0;
  return made;
}

bool CopyEngine::AbortNeedsQuestion() const {
  return ctx_.copyQueue.CopyQueueActive && !AbortsAnExport();
}

bool CopyEngine::AbortsAnExport() const {
  const CopyQueue& q = ctx_.copyQueue;
  // The running copy is the abort's; an export that waits behind another
  // job's copy, or behind printing to a file, goes on after it.
  if (q.CopyQueueActive) return q.CopyJob == TargetJob::FlatFileExport;
  return !ctx_.printQueue.PrintToFile && (flat_.FlatFileWeeklyDue || flat_.FlatFileDoNow);
}

void CopyEngine::AbortCopying() {
  CopyQueue& q = ctx_.copyQueue;
  SharedState& st = ctx_.state;
  waiting_ = false;
  waitingForSpace_ = false;
  if (AbortsAnExport()) {
    // An export ends without a question; its unfinished file is not packed.
    EndExport();
    q.CopyTargetFile.Discard();
    q.CopyQueueActive = false;
  } else if (q.CopyQueueActive) {
    q.CopyQueueActive = false;
    q.CopyTargetFile.Flush();
    if (q.DdeCopyRequested == 1) {
      q.DdeCopyRequested = 0;
      host_.SendAcknowledge(true);
    }
  } else if (ctx_.printQueue.PrintToFile) {
    // Printing to a file ends, and with it the print queue's run.
    ctx_.printQueue.PrintToFile = false;
    q.CopyTargetFile.Flush();
    PrintQueue& pq = ctx_.printQueue;
    pq.PrintQueueActive = false;
    pq.PrintQueueReadPos = 0;
    pq.PrintQueueWritePos = 0;
  }
  q.CopyTargetFile.Close();
  q.CopyTargetFile.Discard();
  CloseDataFile();
  queue_.Close();
  EraseCopyQueueFile(ctx_.state.WorkDir);
  q.CopyState = 0;
  SetStatus(st, "On Line");
  host_.FreeProgressDialog();
}

}  // namespace quorlen
