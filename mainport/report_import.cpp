/*
 * Reformats a text file of reports into the working file "rep.lll" and then feeds that file, line
 * by line and character by character, to a report assembler whose framed reports go to the
 * internal link or the inbox. The dialog model starts a Rep_lllReformat, calls ReformatStep until
 * it returns true, and lists the exchange names the table lacks so they can be numbered. Proceed
 * then opens the working file for ReportImport, whose ReadImportLine and CommunicateFile are
 * driven from outside. Reports travel through the shared ImportLines list, and a report the inbox
 * refuses stays there and holds back every later one until it is taken.
 */
#include "mainport/report_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/reference_tables.h"
#include "core/report_header.h"
#include "core/settings.h"
#include "core/small_routines.h"
#include "platform/file_modes.h"

namespace quorlen {
namespace {

// Step ends a slice once this many more headers have been counted: starting from 0 found, the
// slice stops right after the 1001st header.
constexpr std::int32_t kProgressEvery = 1001;

std::string ErrnoText(int e) {
  return std::strerror(e);
}

// Opens path for reading when it is a regular file (a link to one is
// followed): a FIFO or a device would hold the window in the open or in
// the first read. Null with why set otherwise.
std::FILE* OpenFileToRead(const std::string& path, std::string& why) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
  // device from becoming the controlling terminal; a regular file is read normally despite
  // O_NONBLOCK.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = ErrnoText(errno);
    return nullptr;
  }
  struct stat st {};
  // The check is made on the descriptor already opened, so it judges the very object that will be
  // read and not whatever the path names a moment later.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "it is not a file";
    return nullptr;
  }
  // On success the FILE owns the descriptor; only on failure is it closed here.
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    why = ErrnoText(errno);
    ::close(fd);
  }
  return f;
}

}  // namespace

// Ties between spellings that differ only in case fall back to a plain comparison, so "Abc" and
// "abc" stay two ordered keys ('A' < 'a') rather than one.
bool LessNoCase(const std::string& a, const std::string& b) {
  const std::string ua = UpCaseStr(a), ub = UpCaseStr(b);
  return ua != ub ? ua < ub : a < b;
}

// The length test makes the index 39 check (and so the index 26 one) valid; indices are
// zero-based, hence columns 40 and 27.
bool IsImportHeader(std::string_view line) {
  return line.size() >= 40 && line[39] == ':' && line[26] == '-' &&
         line.find("Date-Time Error !!") == std::string_view::npos;
}

std::string ImportHeaderExchange(std::string_view line) {
  // The guard keeps substr from throwing on very short lines; a line of 5 to 20 characters yields
  // everything after its fourth character.
  if (line.size() < 5) return {};
  return Trim(line.substr(4, 17), TrimRule::Spaces);
}

Rep_lllReformat::~Rep_lllReformat() {
  // Restores the files if a reformatting was left unfinished.
  Abort();
}

bool Rep_lllReformat::Begin(const std::string& source, const std::string& FileName,
                            std::span<const std::string> ExchangeNames) {
  // A run still open from an earlier Begin is undone before its state is overwritten.
  Abort();
  result_ = ReformatResult{};
  source_ = source;
  fileName_ = FileName;
  First_ = true;
  lines_.Clear();
  std::error_code ec;
  // The error_code overloads never throw; when FileName does not exist equivalent is not asked,
  // and any error counts as not in place.
  inPlace_ = source == FileName || (std::filesystem::exists(FileName, ec) &&
                                    std::filesystem::equivalent(source, FileName, ec));
  std::string why;
  if (inPlace_) {
    tmp_ = FileName + "tmp";
    // Any stale temporary is cleared away first so that only this run's copy stands under that
    // name.
    std::remove(tmp_.c_str());
    if (std::rename(FileName.c_str(), tmp_.c_str()) != 0) {
      // Without its copy the file would be emptied below: leave it alone.
      result_.ok = false;
      result_.message = "The import file " + FileName + " could not be prepared (" +
                        ErrnoText(errno) + "); nothing was changed.";
      return false;
    }
    // In place, the renamed copy is read while FileName is written afresh.
    in_ = OpenFileToRead(tmp_, why);
    if (in_ == nullptr) {
      Restore(why);
      return false;
    }
  } else {
    tmp_.clear();
    in_ = OpenFileToRead(source, why);
    if (in_ == nullptr) {
      result_.ok = false;
      result_.message = "The file " + source + " could not be read (" + why + ").";
      return false;
    }
    // The last import's file goes; the new one is written from the chosen file.
    std::remove(FileName.c_str());
  }
  out_ = CreateFileStream(FileName);
  if (out_ == nullptr) {
    // errno is taken at once, before Restore's closes and removals can change it.
    const int e = errno;
    Restore(e != 0 ? ErrnoText(e) : "it could not be written");
    return false;
  }
  known_.clear();
  // Slot 0 is skipped and at most slots 1 to 64 are used; names are trimmed the same way
  // ImportHeaderExchange trims, so they compare equal.
  for (std::size_t i = 1; i < ExchangeNames.size() && i <= 64; ++i) {
    known_.insert(Trim(ExchangeNames[i], TrimRule::Spaces));
  }
  unknown_.clear();
  writeFailed_ = false;
  return true;
}

void Rep_lllReformat::Write(std::string_view line) {
  // Every line is ended with CR LF; a failure stays recorded and stops the reading loop in Step.
  if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() ||
      std::fwrite("\r\n", 1, 2, out_) != 2) {
    writeFailed_ = true;
  }
}

bool Rep_lllReformat::Step() {
  // Nothing is running (never begun, finished or aborted): report done.
  if (in_ == nullptr) return true;
  const std::string stxLine(1, kStxChar), etxLine(1, kEtxChar);
  const std::int32_t sliceEnd = result_.ReportsFound + kProgressEvery;
  std::size_t bytes = 0;
  std::string line;
  // A slice ends at the header limit, at the byte budget, at end of input or after a write
  // failure; the budget is checked only between lines, so a slice may overrun it by one line.
  while (!writeFailed_ && result_.ReportsFound < sliceEnd && bytes < kReformatBytesPerSlice &&
         ReadSplitLine(in_, lines_, line)) {
    // The added one stands for the line end, which the splitter leaves out.
    bytes += line.size() + 1;
    bool replaced = false;
    // STX and ETX inside the text become blanks so that only the framing lines written here carry
    // them.
    for (char& c : line) {
      if (c == kStxChar || c == kEtxChar) {
        c = ' ';
        replaced = true;
      }
    }
    if (IsImportHeader(line)) {
      ++result_.ReportsFound;
      const std::string name = ImportHeaderExchange(line);
      if (!known_.contains(name)) unknown_.insert(name);
      // The ETX closing the previous report comes before the next STX; the first header has none
      // before it.
      if (!First_) Write(etxLine);
      First_ = false;
      Write(stxLine);
      Write(line);
    } else if (!replaced || line.find_first_not_of(' ') != std::string::npos) {
      Write(line);
    }
  }
  const bool readFailed = std::ferror(in_) != 0;
  // Stopped by a slice limit rather than by end of file or an error.
  if (!writeFailed_ && !readFailed && !std::feof(in_)) return false;  // a slice done, more to come

  // Closes the last report; it is written also when no header was found.
  Write(etxLine);
  std::fclose(in_);
  in_ = nullptr;
  // Closing flushes what is still buffered, so a full disk may show only here.
  const bool closeFailed = std::fclose(out_) != 0;
  out_ = nullptr;
  if (writeFailed_ || closeFailed || readFailed) {
    Restore(readFailed ? "it could not be read" : "the disk may be full");
    return true;
  }
  // Success: the in-place copy has served.
  if (inPlace_) std::remove(tmp_.c_str());
  // The set is ordered by LessNoCase, so the list comes out sorted, each name once.
  result_.unknownNames.assign(unknown_.begin(), unknown_.end());
  return true;
}

void Rep_lllReformat::Abort() {
  // Nothing open means nothing to undo, so a finished result and its files are kept.
  if (in_ == nullptr && out_ == nullptr) return;
  Restore("it was cancelled");
}

void Rep_lllReformat::Restore(const std::string& why) {
  if (in_ != nullptr) std::fclose(in_);
  if (out_ != nullptr) std::fclose(out_);
  in_ = out_ = nullptr;
  // The partial output goes in either case; from a chosen file nothing replaces it, as the old one
  // was removed in Begin.
  std::remove(fileName_.c_str());
  result_.ok = false;
  if (inPlace_) {
    // The copy made in Begin takes FileName back.
    std::rename(tmp_.c_str(), fileName_.c_str());
    result_.message = "The import file " + fileName_ + " could not be reformatted (" + why +
                      "); it was left as it was.";
  } else {
    result_.message =
        "The file " + source_ + " could not be reformatted into " + fileName_ + " (" + why + ").";
  }
}

// --- The feed ---------------------------------------------------------------------

ReportImport::ReportImport(ProgramContext& ctx, MainPortState& ps, ImportHost& host)
    : ctx_(ctx), ps_(ps), host_(host) {
  NewAssembler();
}

void ReportImport::NewAssembler() {
  // The assembler reports to this object through its private ReceptionEvents base; emplace
  // discards any earlier assembler with whatever it held half-collected.
  assembler_.emplace(static_cast<ReceptionEvents&>(*this));
  assembler_->config().mode = AssemblerMode::Import;
}

void ReportImport::OfferCollected(std::uint8_t flags) {
  if (!ctx_.lists.ImportLines) return;
  StringList lines;
  {
    // The lines are taken out under the lock so the offer to the host runs without holding it.
    LockedList locked(*ctx_.lists.ImportLines);
    lines.swap(*locked);
  }
  // On refusal the lines go back into ImportLines and the flags are kept, so HoldsReport can offer
  // the same report again.
  held_ = host_.OfferImportedReport(lines, flags) == Offered::kRefused;
  if (held_) {
    heldFlags_ = flags;
    LockedList locked(*ctx_.lists.ImportLines);
    locked->swap(lines);
  }
}

bool ReportImport::HoldsReport() {
  // Each call retries the held report; held_ turns false once the inbox takes it.
  if (held_) OfferCollected(heldFlags_);
  return held_;
}

ReportImport::~ReportImport() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ReportImport::Proceed() {
  if (ps_.ImportCancelled) return false;
  return Open();
}

bool ReportImport::Start() {
  // A paste's file is kept by Cancel.
  workingCopy_ = false;  // a paste's file, or one left for the import
  return Open();
}

bool ReportImport::Open() {
  if (file_ != nullptr) std::fclose(file_);
  // A held report keeps the current assembler; otherwise each opening starts a fresh one.
  if (!held_) NewAssembler();
  ctx_.mainPort.ImportRunning = true;
  ctx_.mainPort.ImportEndCountdown = 0;
  fileLines_.Clear();
  lineBytesRead_ = 0;
  openError_.clear();
  fileSize_ = 0;
  // A failed open is not refused here: file_ stays null with openError_ set, and the first
  // ReadImportLine reports it.
  file_ = OpenFileToRead(ctx_.state.WorkDir + kImportFileName, openError_);
  struct stat st {};
  // The size at the start lets StoppedEarly tell a file cut while it was read: if it shrinks from
  // 5000 bytes and reading ends at byte 3000, the text says so.
  if (file_ != nullptr && ::fstat(::fileno(file_), &st) == 0) fileSize_ = st.st_size;
  host_.SetStatusLine1("");
  return true;
}

std::string ReportImport::StoppedEarly() const {
  // After a failed open is reported once, openError_ is empty and nothing more is said.
  if (file_ == nullptr) return openError_.empty() ? "" : "could not be opened (" + openError_ + ")";
  if (std::ferror(file_) != 0) return "could not be read";
  const std::int64_t at = ::ftello(file_);
  if (at >= 0 && at < fileSize_) {
    return "ended at byte " + std::to_string(at) + " of its " + std::to_string(fileSize_) +
           ": it was cut while it was read";
  }
  return {};
}

std::string ReportImport::BusyText() const {
  if (ctx_.mainPort.ImportEndCountdown <= 0) return {};
  // The countdown is in 100-ms ticks, so 100 ticks read as 10 seconds.
  return std::string(ctx_.viewer.ViewingMode ? "The import" : "Import") +
         " procedure is still busy, please wait " +
         IntToStrPad(static_cast<std::uint16_t>(ctx_.mainPort.ImportEndCountdown / 10), 3, false) +
         " seconds and try again\n\r";
}

void ReportImport::Cancel() {
  ctx_.mainPort.ImportRunning = false;
  ps_.ImportCancelled = true;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  // The temporary left by an in-place reformatting goes too.
  std::remove((ctx_.state.WorkDir + kImportFileName + "tmp").c_str());
  // The working copy of a chosen file has served, or is of no use now.
  if (workingCopy_) std::remove((ctx_.state.WorkDir + kImportFileName).c_str());
  workingCopy_ = false;
}

bool ReportImport::ReadImportLine(std::string& line) {
  line.clear();
  if (file_ == nullptr || !ReadSplitLine(file_, fileLines_, line)) {
    const std::string stopped = StoppedEarly();
    // Whether the file ended normally or early, the end countdown starts and the file is closed
    // before the host is told.
    ctx_.mainPort.ImportEndCountdown = kImportEndTicks;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (stopped.empty()) {
      host_.ImportFileEnded();
    } else {
      const std::string text = "The import stopped after " + std::to_string(ps_.ImportReportCount) +
                               " reports: " + ctx_.state.WorkDir + kImportFileName + " " + stopped +
                               ".";
      ctx_.state.errorLog.Note(text);
      openError_.clear();  // said once
      host_.ImportStoppedEarly(text);
    }
    return false;
  }
  // Line ends are not counted, matching what LineBytesRead promises.
  lineBytesRead_ += line.size();
  // Every line read sets this countdown back to 5 while the preference is on.
  if (ctx_.settings.preferences.Nortel) ps_.NortelCountdown = 5;
  return true;
}

void ReportImport::ImportReportCounted() {
  ++ps_.ImportReportCount;
  host_.ShowImportCount(LongToStrPad(ps_.ImportReportCount, 10, false),
                        "Nbr Reports Done  = " + LongToStrPad(ps_.ImportReportCount, 8, false));
}

void ReportImport::CommunicateFile(char Ch) {
  SharedState& st = ctx_.state;
  if (st.Closing) return;
  // The silence count is reset before the '\xFF' test, so that byte also counts as traffic though
  // it is never fed.
  ps_.RxSilenceTicks = 0;
  if (Ch == '\xFF') return;
  Guarded(st, "CommunicateFile", [&] {
    // Without the shared ImportLines list there is nowhere for a report to go, so nothing is fed.
    if (!ctx_.lists.ImportLines) return;
    assembler_->Feed(std::string_view(&Ch, 1));
  });
}

bool ReportImport::OnEvent(ReceptionEvent& e) {
  if (e.kind != ReceptionEvent::Kind::Report) return true;
  // While the inbox still refuses the report held, what follows stays
  // collected behind it.
  if (HoldsReport()) return true;
  TThreadStringList& lines = *ctx_.lists.ImportLines;
  {
    LockedList locked(lines);
    // The report's lines move into ImportLines, and whatever ImportLines held before is cleared
    // from the event.
    locked->swap(*e.lines);
  }
  e.lines->clear();
  bool cleared = false;
  // A report cut for its size goes to the inbox directly, without a mark.
  if (!e.text.empty() && ctx_.settings.preferences.UseMulti) {
    // The text travels as the last line to the internal link; when the host has no link window it
    // is taken off again and the report is offered without it.
    lines.Add(std::string(e.text));
    if (host_.FromFile33Read(lines)) {
      lines.Clear();
      cleared = true;
    } else {
      lines.Delete(lines.Count() - 1);
    }
  }
  if (!cleared) OfferCollected(e.flags);
  // Only an event whose text is a lone STX refreshes the terminal.
  if (e.text == std::string_view(&kStxChar, 1)) host_.UpdateTerminal();
  return true;
}

// --- The dialog ------------------------------------------------------------------

ImportDialogModel::ImportDialogModel(ProgramContext& ctx, MainPortState& ps, ReportImport& import)
    : ctx_(ctx), ps_(ps), import_(import) {}

void ImportDialogModel::FormCreate() {
  std::error_code ec;
  // Submitting "rep.lll" is offered only when it already exists.
  RepLllEnabled = std::filesystem::exists(ctx_.state.WorkDir + kImportFileName, ec);
  import_.SetWorkingCopy(false);
}

std::string ImportDialogModel::FoundText(std::int32_t n) {
  return "Nbr Reports Found = " + LongToStrPad(n, 8, false);
}

bool ImportDialogModel::StartReformat(const std::string& source) {
  ps_.ImportReportCount = 0;
  reportsFound_ = 0;
  Note.clear();
  // Proceed stays off until a reformatting finishes with at least one report.
  ProceedEnabled = false;
  if (!reformat_.Begin(source, ctx_.state.WorkDir + kImportFileName, ctx_.tables.ExchangeNames)) {
    error = reformat_.result().message;
    return false;
  }
  return true;
}

bool ImportDialogModel::ReformatStep() {
  if (!reformat_.Step()) {
    // Slices remain; the count shown grows after each one.
    NbrRepsFound = FoundText(reformat_.ReportsFound());
    return false;
  }
  const ReformatResult& r = reformat_.result();
  if (!r.ok) {
    error = r.message;
    ProceedEnabled = false;
    return true;
  }
  NbrRepsFound = FoundText(r.ReportsFound);
  reportsFound_ = r.ReportsFound;
  if (r.ReportsFound == 0) {
    // Without a header the whole file would go to the store as reports of
    // whatever it holds.
    Note = "No report was found in the file: there is nothing to import.";
    return true;
  }
  for (const std::string& name : r.unknownNames) {
    // Names from earlier runs stay listed; only new ones are added, then all are sorted without
    // regard to case.
    if (std::find(ListBox1.begin(), ListBox1.end(), name) == ListBox1.end()) {
      ListBox1.push_back(name);
    }
  }
  std::sort(ListBox1.begin(), ListBox1.end(), LessNoCase);
  if (!ListBox1.empty()) Label1Visible = true;
  // A new file clears an earlier Cancel so Proceed can start the feed.
  ps_.ImportCancelled = false;
  ProceedEnabled = true;
  return true;
}

bool ImportDialogModel::Button1Start(const std::string& chosen) {
  error.clear();
  std::error_code ec;
  if (chosen.empty() || !std::filesystem::exists(chosen, ec)) return false;
  ctx_.settings.preferences.F6Dir = std::filesystem::path(chosen).parent_path().string();
  WritePreferences(ctx_.settings, ctx_.state);
  NbrRepsFound = "Reformatting the input file";
  const std::string target = ctx_.state.WorkDir + kImportFileName;
  const bool itself =
      std::filesystem::exists(target, ec) && std::filesystem::equivalent(chosen, target, ec);
  // "rep.lll" made from the chosen file goes again at the end or at Cancel.
  if (!itself) import_.SetWorkingCopy(true);
  return StartReformat(chosen);
}

bool ImportDialogModel::Rep_lllStart() {
  error.clear();
  std::error_code ec;
  const std::string target = ctx_.state.WorkDir + kImportFileName;
  if (!std::filesystem::exists(target, ec)) return false;
  return StartReformat(target);
}

void ImportDialogModel::Button1Click(const std::string& chosen,
                                     const std::function<void(std::int32_t)>& progress) {
  if (!Button1Start(chosen)) return;
  // Runs every slice in one go, reporting the count between slices.
  while (!ReformatStep()) {
    if (progress) progress(reformat_.ReportsFound());
  }
}

void ImportDialogModel::Rep_lllClick(const std::function<void(std::int32_t)>& progress) {
  if (!Rep_lllStart()) return;
  while (!ReformatStep()) {
    if (progress) progress(reformat_.ReportsFound());
  }
}

void ImportDialogModel::ListBox1Click(int selected) {
  if (ListBox1.empty()) return;
  ProceedEnabled = true;
  ComboBoxEnabled = true;
  const std::size_t i =
      selected >= 0 && static_cast<std::size_t>(selected) < ListBox1.size() ? selected : 0;
  NameToBeAdded = ListBox1[i];
  ComboBoxText = "??";
  ComboBoxItems.clear();
  // Only numbers 1 to 32 whose slot is empty are offered.
  for (int n = 1; n <= 32; ++n) {
    if (ctx_.tables.ExchangeNames[static_cast<std::size_t>(n)].empty()) {
      ComboBoxItems.push_back(LongToStrPad(n, 2, true));
    }
  }
}

void ImportDialogModel::ComboBox1Change(const std::string& text) {
  ComboBoxText = text;
  const std::uint16_t n = StrToWord(text);
  if (n >= 1 && n <= 64) Button2Enabled = true;
}

void ImportDialogModel::Button2Click(int selected) {
  if (ComboBoxText == "??") return;
  const std::uint16_t n = StrToWord(ComboBoxText);
  if (n < 1 || n > 64) return;
  // The name is cut to kExchangeNameMax and stored in the slot chosen.
  ctx_.tables.ExchangeNames[n] = NameToBeAdded.substr(0, kExchangeNameMax);
  if (selected >= 0 && static_cast<std::size_t>(selected) < ListBox1.size()) {
    // The row is removed by index when that is valid, else by name.
    ListBox1.erase(ListBox1.begin() + selected);
  } else {
    auto it = std::find(ListBox1.begin(), ListBox1.end(), NameToBeAdded);
    if (it != ListBox1.end()) ListBox1.erase(it);
  }
  NameToBeAdded = "????";
  ComboBoxText = "??";
  Button2Enabled = false;
  if (SaveSettings(ctx_.state, ctx_.tables) != 0) {
    error = "The exchange file could not be written.";
  }
  // The table is read back so memory matches what the file now holds.
  ReadSettings(ctx_.state, ctx_.tables);
  // The link rows take the new name, so the next Apply keeps it.
  if (ctx_.registry.multiLink) ctx_.registry.multiLink->ExchangeNamesChanged();
}

void ImportDialogModel::Button4Click() {
  // Slots 1 to 64 are cleared in memory only; nothing is saved here.
  for (std::size_t i = 1; i <= 64 && i < ctx_.tables.ExchangeNames.size(); ++i) {
    ctx_.tables.ExchangeNames[i].clear();
  }
}

bool ImportDialogModel::ProceedButton1Click() {
  // No feed after Cancel or when the last reformatting found no report.
  if (ps_.ImportCancelled || reportsFound_ == 0) return false;
  NbrRepsDoneVisible = true;
  RepLllEnabled = false;
  ProceedEnabled = false;
  return import_.Proceed();
}

void ImportDialogModel::BitBtn1Click() {
  // The reformatting is undone first, so Cancel's removals meet files that Restore has already put
  // back.
  reformat_.Abort();
  import_.Cancel();
}

void ImportDialogModel::StoppedEarly(const std::string& text) {
  Note = text;
  // Proceed and the "rep.lll" button are turned off, so the cut file is not imported again from
  // this dialog.
  ProceedEnabled = false;
  RepLllEnabled = false;
}

}  // namespace quorlen
