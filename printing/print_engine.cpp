#include "printing/print_engine.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/line_code.h"
#include "core/own_files.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/retention.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "printing/print_surface.h"
#include "printing/raw_print_sink.h"

namespace quorlen {
namespace {

constexpr char kCondensedOn = '\x0F';
constexpr char kCondensedOff = '\x12';
constexpr std::uint8_t kWideFlag = 0x80;
constexpr std::int64_t kFlushFloor = 6;  // KB: below this the print file changes target

std::string ErrText(int err) {
  return std::generic_category().message(err);
}

// The pieces of a stored report as the printer gets them: the STX piece,
// the lines (a plain block body also has the empty piece after its STX),
// the ETX piece.
std::vector<std::string> PiecesOf(const TDayIndexRecord& record, std::vector<std::string> lines) {
  std::vector<std::string> pieces;
  pieces.reserve(lines.size() + 3);
  pieces.emplace_back(1, kStx);
  if (BodyFormOf(record.Flags) == BodyForm::kPlain) pieces.emplace_back();
  for (std::string& line : lines) {
    if (line.size() > kPrintPieceMax) line.resize(kPrintPieceMax);
    pieces.push_back(std::move(line));
  }
  pieces.emplace_back(1, kEtx);
  return pieces;
}

// The characters of the longest line the printer draws of lines: what
// PrintChar keeps of each (no STX, ETX, CR or LF; at most kPaperLineMax).
std::size_t PaperLineLength(const std::vector<std::string>& lines) {
  std::size_t longest = 0;
  for (const std::string& line : lines) {
    const auto drawn = static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
      return c != kStx && c != kEtx && c != '\r' && c != '\n';
    }));
    longest = std::max(longest, std::min(drawn, kPaperLineMax));
  }
  return longest;
}

}  // namespace

PrintEngine::PrintEngine(ProgramContext& ctx, PrinterPage& page, PrintSurface& surface,
                         RawPrintSink& sink, PrintHost& host)
    : ctx_(ctx), page_(page), surface_(surface), sink_(sink), host_(host) {}

std::uint8_t PrintEngine::State() const {
  return ctx_.printQueue.PrintQueueState;
}

void PrintEngine::Log(const std::string& line) {
  ctx_.state.errorLog.Note("Printing: " + line);
}

void PrintEngine::Progress() {
  PrintQueue& q = ctx_.printQueue;
  CopyQueue& c = ctx_.copyQueue;
  c.CopyCurrentReport = q.PrintQueueReadPos;
  c.CopyTotalReports = q.PrintQueueWritePos;
  if (c.QLAskDlg != nullptr) c.QLAskDlg->UpdateStatus();
}

bool PrintEngine::CheckPrintQueue() {
  if (ctx_.state.Closing) return false;
  if (waiting_ || beginFailed_) return true;
  if (deviceBlocked_) {
    if (!sink_.Writable()) return true;
    deviceBlocked_ = false;
  }
  PrintQueue& q = ctx_.printQueue;
  switch (q.PrintQueueState) {
    case 1:
      return TakeEntry();
    case 2:
      ReadRecord();
      break;
    case 3:
      OpenReport();
      break;
    case 4:
      NextPiece();
      break;
    case 5:
      ChooseFont();
      break;
    case 6:
      OutputPiece();
      break;
    case 7:
      EndPiece();
      break;
    case 13:
      MarkPrinted();
      break;
    default:
      break;
  }
  // A step that has to wait ends the batch.
  return waiting_ || deviceBlocked_ || beginFailed_;
}

bool PrintEngine::TakeEntry() {
  PrintQueue& q = ctx_.printQueue;
  if (q.PrintQueueReadPos >= q.PrintQueueWritePos) return true;
  Progress();
  const int err = ReadPrintQueueEntry(ctx_.state.WorkDir, q.PrintQueueReadPos, q.PrintQueueEntry);
  if (err != 0) {
    // A cut-off or unreadable entry: nothing to mark; the queue goes on.
    Log("queue entry " + std::to_string(q.PrintQueueReadPos) + " unreadable: " + ErrText(err));
    ++q.PrintQueueReadPos;
    Progress();
    return false;
  }
  q.PrintQueueState = 2;
  return false;
}

void PrintEngine::SkipEntry(const std::string& why) {
  const PrintQueue& q = ctx_.printQueue;
  if (!why.empty()) {
    Log("queue entry " + std::to_string(q.PrintQueueReadPos) + " (" + q.PrintQueueEntry.Day +
        " record " + std::to_string(q.PrintQueueEntry.RecordNo) + ") skipped: " + why);
  }
  pieces_.clear();
  dropReport_ = false;
  // Counted as printed, so the queue goes on and a restart does not retry it.
  MarkPrintQueueEntryPrinted(ctx_.state.WorkDir, q.PrintQueueReadPos);
  ++ctx_.printQueue.PrintQueueReadPos;
  Progress();
  ctx_.printQueue.PrintQueueState = 1;
}

void PrintEngine::ReadRecord() {
  const TPrintQueueEntry& e = ctx_.printQueue.PrintQueueEntry;
  const std::string path = DayIndexPath(ctx_.state.WorkDir, e.Day);
  if (path.empty()) return SkipEntry("the day is no date");
  DayIndexFile index;
  if (int err = index.Open(path, DayIndexFile::Mode::kRead); err != 0) {
    return SkipEntry(ErrText(err));
  }
  if (int err = index.Read(e.RecordNo, record_); err != 0) {
    return SkipEntry(err == ERANGE ? "no such record" : ErrText(err));
  }
  if (record_.Damaged()) {
    ctx_.state.noReports.NoteDamaged(ctx_.state.errorLog, "Printing", record_);
    return SkipEntry({});
  }
  if (record_.Date != e.Day || record_.Flags != e.Flags || record_.Exchange != e.Exchange) {
    return SkipEntry("the record is another report");
  }
  pieceCount_ = 0;
  dropSaid_ = false;
  ctx_.printQueue.PrintQueueState = 3;
}

void PrintEngine::OpenReport() {
  const TPrintQueueEntry& e = ctx_.printQueue.PrintQueueEntry;
  const std::string dataPath = DayFolder(ctx_.state.WorkDir, e.Day) +
                               StorageSubDir(e.Exchange, e.Flags, ctx_.tables.ExchangeNames) +
                               DayDataFileName(e.Day, record_.Group);
  ReportBody body = ReadReportBody(dataPath, record_);
  // A record that finds no report in its data file names the file once,
  // however many of its records are queued.
  if (DamagedRecord(body.error) || body.error == BodyError::kNoDataFile) {
    if (body.error != BodyError::kNoDataFile ||
        !ErasedByRetention(ctx_.state, ctx_.tables, record_)) {
      ctx_.state.noReports.Note(ctx_.state.errorLog, "Printing", dataPath, record_, body.message);
    }
    return SkipEntry({});
  }
  // A run code cut off at the end of its piece is printed as far as it
  // goes; any other damage skips the report.
  if (!body.ok() && body.error != BodyError::kBadPiece) return SkipEntry(body.message);
  if (!body.ok()) Log(body.message);
  pieces_ = PiecesOf(record_, std::move(body.lines));
  pieceIndex_ = 0;
  dropReport_ = false;
  if (!ctx_.printQueue.PrintToFile && !ctx_.settings.printer.DirectPrint) {
    if (!page_.PrinterOpen) {
      if (!BeginDocument()) return;  // state 3 again after the next second
    } else if (page_.PrintPageLine > ctx_.settings.printer.LinesPerPage - 7 ||
               page_.PrintRemainingHeight < 7 * page_.PrintLineHeight) {
      // A report never starts within the last seven lines of a page.
      NewPage();
    }
    if (page_.PrinterOpen) {
      host_.PrintProgress(PrintingText(ctx_.printQueue.PrintQueueReadPos + 1,
                                       ctx_.printQueue.PrintQueueWritePos, surface_.Destination()));
    }
  }
  ctx_.printQueue.PrintQueueState = 4;
}

bool PrintEngine::BeginDocument() {
  const PrinterSettings& p = ctx_.settings.printer;
  if (!surface_.Begin(p.PrinterName, host_.Title())) {
    if (!beginFailed_) {
      Log("the printer \"" + p.PrinterName + "\" cannot begin a document");
      host_.PrintProgress(CannotBeginText(p.PrinterName));
    }
    beginFailed_ = true;
    return false;
  }
  surface_.SetFont(p.PNameN, p.PrinterFont.Size, p.PrinterFont.Style);
  page_.PrintRemainingHeight = surface_.PageHeight();
  page_.PrintLineHeight = std::max(1, surface_.LineHeight());
  page_.PrintPageLine = 0;
  page_.PrintY = 0;
  page_.PrintLineBuffer.clear();
  page_.PrinterOpen = true;
  return true;
}

void PrintEngine::NewPage() {
  page_.PrintRemainingHeight = surface_.PageHeight();
  surface_.NewPage();
  page_.PrintPageLine = 0;
  page_.PrintY = 0;
}

void PrintEngine::NextPiece() {
  if (pieceIndex_ >= pieces_.size()) {
    ctx_.printQueue.PrintQueueState = 13;
    return;
  }
  std::string piece = pieces_[pieceIndex_++];
  std::erase_if(piece, [](char c) { return c == '\r' || c == '\n'; });
  piece += "\r\n";
  const PrinterSettings& p = ctx_.settings.printer;
  const std::size_t width = static_cast<std::size_t>(std::max<std::int16_t>(p.CharsPerLine, 1));
  if (p.CutLongLines && ctx_.printQueue.PrintToFile && piece.size() > width + 2) {
    piece.insert(width, "\r\n");
  }
  line_ = std::move(piece);
  charPos_ = 0;
  ctx_.printQueue.PrintQueueState = 5;
}

void PrintEngine::ChooseFont() {
  const PrinterSettings& p = ctx_.settings.printer;
  if (pieceCount_ == 0 && !ctx_.printQueue.PrintToFile) {
    const bool wide = (record_.Flags & kWideFlag) != 0;
    if (p.DirectPrint) {
      if (!PrintChar(wide ? kCondensedOn : kCondensedOff)) return;
    } else if (page_.PrinterOpen) {
      // The report's longest line fits the page, in a smaller font where
      // the named one is too wide for it.
      surface_.SetFontName(wide ? p.PNameW : p.PNameN, PaperLineLength(pieces_));
    }
  }
  ctx_.printQueue.PrintQueueState = 6;
}

void PrintEngine::OutputPiece() {
  while (charPos_ < line_.size()) {
    if (dropReport_) {
      charPos_ = line_.size();
      break;
    }
    if (!PrintChar(line_[charPos_])) return;  // offered again at the next step
    ++charPos_;
    if (waiting_) return;
  }
  ++pieceCount_;
  ctx_.printQueue.PrintQueueState = 7;
}

void PrintEngine::EndPiece() {
  charPos_ = 0;
  PrintQueue& q = ctx_.printQueue;
  q.PrintQueueState = 4;
  const bool last = pieceIndex_ >= pieces_.size() || line_.front() == kEtx || dropReport_;
  if (!last) return;
  q.PrintQueueState = 13;
  if (!ctx_.printQueue.PrintToFile) {
    page_.PrinterCloseCountdown = page_.EjectPending ? kCloseAfterEject : kCloseAfterReport;
    // The last report of the queue: the document waits for more a while.
    if (page_.PrinterOpen && q.PrintQueueReadPos + 1 >= q.PrintQueueWritePos) {
      host_.PrintProgress(PrintWaitText(surface_.Destination()));
    }
  }
}

void PrintEngine::MarkPrinted() {
  PrintQueue& q = ctx_.printQueue;
  SharedState& st = ctx_.state;
  pieces_.clear();
  dropReport_ = false;
  ++q.PrintedReportCount;
  SetStatus(st, "FilePrinting " + IntToStrPad(q.PrintedReportCount, 5, true));
  MarkPrintQueueEntryPrinted(ctx_.state.WorkDir, q.PrintQueueReadPos);
  // The store writer may have moved the record while it printed: the entry
  // follows it, so the entry read again names where the report is now. Only
  // the link of that same report is cleared, and only its bit 0.
  TPrintQueueEntry now;
  if (ReadPrintQueueEntry(ctx_.state.WorkDir, q.PrintQueueReadPos, now) == 0) {
    const std::string path = DayIndexPath(st.WorkDir, now.Day);
    DayIndexFile index;
    TDayIndexRecord current;
    if (!path.empty() && index.Open(path, DayIndexFile::Mode::kRead) == 0 &&
        index.Read(now.RecordNo, current) == 0 && SameReport(current, record_)) {
      index.Close();
      UnlinkRecord(ctx_.state, now.Day, now.RecordNo, q.PrintQueueReadPos);
    } else {
      Log("the print link of " + now.Day + " record " + std::to_string(now.RecordNo) +
          " was left: the record is no longer the printed report");
    }
  }
  ++q.PrintQueueReadPos;
  Progress();
  q.PrintQueueState = 1;
}

// --- output ----------------------------------------------------------------------

bool PrintEngine::PrintChar(char c) {
  SharedState& st = ctx_.state;
  if (st.Closing) return false;
  if (ctx_.printQueue.PrintToFile) {
    BufferedTarget& target = ctx_.copyQueue.CopyTargetFile;
    const std::size_t before = target.BufferPos();
    target.Put(std::string_view(&c, 1));
    // After a write (or a failed one) the target's space is looked at.
    if (target.BufferPos() <= before || target.LastError() != 0) AfterFileWrite();
    return true;
  }
  if (ctx_.settings.printer.DirectPrint) return DirectPrintChar(c);
  if (!page_.PrinterOpen) return true;  // no document: nothing is painted
  if (c == kStx || c == kEtx || c == '\r') return true;
  if (c == '\n') {
    surface_.DrawText(page_.PrintY, page_.PrintLineBuffer);
    page_.PrintRemainingHeight -= page_.PrintLineHeight;
    page_.PrintY += page_.PrintLineHeight;
    ++page_.PrintPageLine;
    if (page_.PrintRemainingHeight < page_.PrintLineHeight ||
        page_.PrintPageLine >= ctx_.settings.printer.LinesPerPage) {
      NewPage();
    }
    page_.PrintLineBuffer.clear();
    return true;
  }
  if (page_.PrintLineBuffer.size() < kPaperLineMax) page_.PrintLineBuffer += c;
  return true;
}

void PrintEngine::AfterFileWrite() {
  SharedState& st = ctx_.state;
  BufferedTarget& target = ctx_.copyQueue.CopyTargetFile;
  SetStatus(st, "FilePrinting " + IntToStrPad(ctx_.printQueue.PrintedReportCount, 5, true));
  if (target.FreeKB < kFlushFloor || target.LastError() != 0) {
    AskNewTarget("Change Diskette, and give new filename!");
    return;
  }
  // Below 10 KB the volume is written in small steps; the limit stays in
  // [64, 16384] whatever the free space.
  target.SetLimitForFreeKB(target.FreeKB);
}

void PrintEngine::AskNewTarget(const char* prompt) {
  ctx_.copyQueue.CopyTargetFile.Close();
  waiting_ = true;
  host_.ShowChangeDisk(prompt, true);
}

void PrintEngine::ChangeDiskAnswered(bool ok, const std::string& name) {
  if (!waiting_) return;
  SharedState& st = ctx_.state;
  BufferedTarget& target = ctx_.copyQueue.CopyTargetFile;
  if (!ok) {
    waiting_ = false;
    host_.ShowChangeDisk("Copying Aborted !", false);
    ctx_.printQueue.PrintToFile = false;
    target.Discard();
    SetStatus(st, "On Line");
    // The rest of this report goes nowhere: it is dropped, not painted.
    dropReport_ = true;
    if (LinesWaiting()) EndNow();
    return;
  }
  ctx_.copyQueue.CopyTargetName = name.substr(0, 255);
  // Only a regular file of this user, named directly and by its only name,
  // and none of the program's own files, takes the output.
  std::string refusal = OwnFileRefusal(ctx_.copyQueue.CopyTargetName, st.WorkDir);
  int err = refusal.empty() ? target.OpenInPlace(ctx_.copyQueue.CopyTargetName) : EACCES;
  if (err == 0) err = target.Empty();
  if (err != 0) {
    target.Close();
    if (refusal.empty()) refusal = TargetErrorText(err);
    st.errorLog.Note("print file " + ctx_.copyQueue.CopyTargetName +
                     " cannot be created: " + refusal);
    host_.PrintProgress("Print file " + ctx_.copyQueue.CopyTargetName + " refused: " + refusal);
    for (int i = 0; i < 3; ++i) host_.MessageBeep(0);
    host_.ShowChangeDisk("Diskette Error !", true);
    return;
  }
  target.FreeKB = host_.MeasureFreeKB();
  target.BytesCounted = 0;
  SetStatus(st, "Copying");
  if (target.FreeKB < kFlushFloor) {
    target.Close();
    host_.ShowChangeDisk("No Space on Diskette !", true);
    return;
  }
  target.SetLimitForFreeKB(target.FreeKB);
  waiting_ = false;
  if (LinesWaiting()) OutputNow();
}

bool PrintEngine::DirectPrintChar(char c) {
  switch (sink_.Put(c)) {
    case RawPrintSink::Result::Taken:
      return true;
    case RawPrintSink::Result::WouldBlock:
      deviceBlocked_ = true;
      return false;
    case RawPrintSink::Result::Unusable:
      break;
  }
  // Without a usable device the characters are taken and dropped, so the
  // queue drains; one line in the error log says so.
  if (!deviceLogged_) {
    Log("the direct printer cannot be used; its output is dropped");
    deviceLogged_ = true;
  }
  // The user looks at the message line, not at the error log.
  if (!dropSaid_) {
    host_.PrintProgress(kDirectPrinterUnusable);
    dropSaid_ = true;
  }
  page_.PaperAdvanceCount = 0;
  return true;
}

// --- the printer's second, the eject key and the paper advance ----------------------

void PrintEngine::PrinterSecond() {
  PrintQueue& q = ctx_.printQueue;
  if (beginFailed_) {
    beginFailed_ = false;  // the next step tries the printer again
  }
  const bool empty = q.PrintQueueReadPos >= q.PrintQueueWritePos;
  if (page_.EjectPending && page_.PrinterCloseCountdown > 1 && empty) {
    page_.EjectPending = false;
    page_.PrinterCloseCountdown = 1;
  }
  if (page_.PrinterCloseCountdown <= 0) return;
  if (page_.PrinterCloseCountdown == 1) {
    // A document is ended only between reports with nothing left to print.
    const bool betweenReports = q.PrintQueueState <= 1 && empty;
    if (!betweenReports) return;
    EndDocument();
  }
  if (empty && !ctx_.printQueue.PrintToFile) {
    if (ErasePrintQueueFile(ctx_.state.WorkDir) != 0) return;  // tried again at the next second
    q.PrintQueueReadPos = 0;
    q.PrintQueueWritePos = 0;
    q.PrintQueueActive = false;
    deviceLogged_ = false;
  }
  if (empty) --page_.PrinterCloseCountdown;
}

void PrintEngine::EndDocument() {
  if (LinesWaiting()) {
    EndNow();  // the lines that waited for a new print file are dropped
    page_.EjectPending = false;
    return;
  }
  if (page_.PrinterOpen) {
    surface_.End();
    host_.PrintEnded(PrintedText(surface_.Destination()));
  }
  page_.PrinterOpen = false;
  page_.EjectPending = false;
}

void PrintEngine::Eject() {
  dropSaid_ = false;
  if (ctx_.settings.printer.DirectPrint && !ctx_.printQueue.PrintToFile) {
    page_.PaperAdvanceCount = kEjectLineFeeds;
  } else if (page_.PrinterOpen) {
    page_.EjectPending = true;
  }
}

void PrintEngine::PaperAdvanceStep() {
  if (page_.PaperAdvanceCount <= 0 || ctx_.printQueue.PrintQueueActive ||
      ctx_.printQueue.PrintToFile || deviceBlocked_) {
    return;
  }
  if (DirectPrintChar('\n') && page_.PaperAdvanceCount > 0) --page_.PaperAdvanceCount;
}

bool PrintEngine::PrintLinesNow(const std::vector<std::string>& lines) {
  if (page_.PrinterOpen || ctx_.printQueue.PrintQueueActive) return false;
  nowDocument_ = !ctx_.printQueue.PrintToFile && !ctx_.settings.printer.DirectPrint;
  if (nowDocument_) {
    if (!BeginDocument()) {
      beginFailed_ = false;
      return false;
    }
    // The view's lines (its first one carries the record's suffix) may be
    // longer than a report's normal 80 characters.
    surface_.SetFontName(ctx_.settings.printer.PNameN, PaperLineLength(lines));
  }
  page_.PrinterOpen = true;
  nowText_.clear();
  for (const std::string& line : lines) {
    nowText_ += line.substr(0, kPrintPieceMax);
    nowText_ += "\r\n";
  }
  nowPos_ = 0;
  return OutputNow();
}

bool PrintEngine::OutputNow() {
  bool whole = true;
  while (nowPos_ < nowText_.size()) {
    // A print file that must change its target stops here and asks once;
    // the answer carries on (ChangeDiskAnswered).
    if (waiting_) return false;
    // A device that would block gets a few more tries, then the rest of the
    // view is dropped rather than holding the window.
    int tries = 0;
    while (whole && !PrintChar(nowText_[nowPos_])) {
      if (++tries > 100 || ctx_.state.Closing) whole = false;
    }
    deviceBlocked_ = false;
    ++nowPos_;
  }
  if (waiting_) return false;  // the last character filled the target
  EndNow();
  return whole;
}

void PrintEngine::EndNow() {
  nowText_.clear();
  nowPos_ = 0;
  if (nowDocument_) {
    surface_.End();
    host_.PrintEnded(PrintedText(surface_.Destination()));
  }
  nowDocument_ = false;
  page_.PrinterOpen = false;
}

std::string PrintingText(std::int32_t report, std::int32_t of, const std::string& dest) {
  return "Printing report " + std::to_string(report) + " of " + std::to_string(of) + " to " + dest;
}

std::string PrintWaitText(const std::string& dest) {
  return "Waiting " + std::to_string(kCloseAfterReport) + " s for more reports, then finishing " +
         dest + " (F12: now)";
}

std::string CannotBeginText(const std::string& printer) {
  return "Not printed yet: the printer \"" + printer +
         "\" cannot begin a document; it is tried again every second";
}

std::string PrintedText(const std::string& dest) {
  return "Printed to " + dest;
}

}  // namespace quorlen
