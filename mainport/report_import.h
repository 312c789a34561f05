#pragma once
// Reports held in a text file, fed in as if they arrived on the main port.
// The chosen file is copied to the working file "rep.lll" and reformatted
// there: an STX line before every report header, an ETX line after every
// report. Exchange names that the exchange table does not know are listed so
// the operator can number them. The idle handler then feeds "rep.lll" one
// report per pass through CommunicateFile, which hands each report to the
// store writer (or, in multi-link mode, to the internal link).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_context.h"
#include "core/report_inbox.h"
#include "mainport/line_splitter.h"
#include "mainport/port_state.h"
#include "reception/report_assembler.h"

namespace quorlen {

inline constexpr const char* kImportFileName = "rep.lll";
// The end of an import in 100-ms ticks: the store writer skips its date
// check until it has run down.
inline constexpr std::int16_t kImportEndTicks = 100;
// The most a slice of the reformatting reads (it stops at the first line end
// past it). bench/import_feed_bench.cpp measures a slice.
inline constexpr std::size_t kReformatBytesPerSlice = 1 << 20;

// A report header: ':' in column 40 and '-' in column 27, without the store
// writer's date error mark.
bool IsImportHeader(std::string_view line);
// Columns 5 to 21 without leading and trailing blanks.
std::string ImportHeaderExchange(std::string_view line);

struct ReformatResult {
  bool ok = true;
  std::string message;  // why the file was left as it was
  std::int32_t ReportsFound = 0;
  std::vector<std::string> unknownNames;  // sorted, each once
};

// Exchange names in the import dialog's order: without regard to case.
bool LessNoCase(const std::string& a, const std::string& b);

// The reformatting into "rep.lll" in slices of 1001 headers or about
// kReformatBytesPerSlice bytes, whichever comes first, so that a window and
// the main port stay live while a large file (or one of garbage, without
// headers) is reformatted: Begin, then Step until it returns true.
//
// A chosen file is read as it is and FileName written anew from it (no copy
// of it is made first, which would hold the window for as long as the copy
// of a large file takes). FileName itself is rewritten in place through
// FileName + "tmp". Either way only a regular file is read. A file that
// cannot be read or written, or a reformatting aborted half-way, leaves
// FileName as it was (in place) or gone (from a chosen file), with a
// message in result().
class Rep_lllReformat {
 public:
  Rep_lllReformat() = default;
  ~Rep_lllReformat();  // an unfinished reformatting is aborted
  Rep_lllReformat(const Rep_lllReformat&) = delete;
  Rep_lllReformat& operator=(const Rep_lllReformat&) = delete;

  // False when the file could not be prepared (result() says why).
  bool Begin(const std::string& FileName, std::span<const std::string> ExchangeNames) {
    return Begin(FileName, FileName, ExchangeNames);
  }
  bool Begin(const std::string& source, const std::string& FileName,
             std::span<const std::string> ExchangeNames);
  // One slice; true when the file is done (or failed).
  bool Step();
  void Abort();
  bool Running() const { return in_ != nullptr; }
  std::int32_t ReportsFound() const { return result_.ReportsFound; }
  const ReformatResult& result() const { return result_; }

 private:
  void Write(std::string_view line);
  void Restore(const std::string& why);

  ReformatResult result_;
  std::string source_, fileName_, tmp_;
  bool inPlace_ = true;
  std::FILE* in_ = nullptr;
  LineSplitter lines_{kMaxImportLine};
  std::FILE* out_ = nullptr;
  bool First_ = true;
  bool writeFailed_ = false;
  std::set<std::string> known_;
  std::set<std::string, decltype(&LessNoCase)> unknown_{&LessNoCase};
};

// What the import needs of the windows and the store writer.
class ImportHost {
 public:
  virtual ~ImportHost() = default;
  // Offers an imported report to the store's inbox (its origin: an import);
  // lines is emptied unless the offer is refused.
  virtual Offered OfferImportedReport(StringList& lines, std::uint8_t flagByte) = 0;
  virtual void UpdateTerminal() = 0;
  // Multi-link mode: the report goes to the internal link. False when there
  // is no multi-link window (the report is then stored directly).
  virtual bool FromFile33Read(TThreadStringList& lines) = 0;
  // The import file has ended: the dialog closes as if cancelled.
  virtual void ImportFileEnded() = 0;
  // The import ended before the end of its file (the file was cut while it
  // was read, could not be read or opened): text says so, and the error
  // log has it already.
  virtual void ImportStoppedEarly(const std::string& text) = 0;
  // One more report fed: the status line and the dialog show the count.
  virtual void ShowImportCount(const std::string& statusText, const std::string& dialogText) = 0;
  virtual void SetStatusLine1(const std::string& text) = 0;
};

// The feed of "rep.lll": the import's report assembler frames the file's
// lines; each report goes to link 33 in multi-link mode, else to the inbox.
class ReportImport : private ReceptionEvents {
 public:
  ReportImport(ProgramContext& ctx, MainPortState& ps, ImportHost& host);
  ~ReportImport();
  ReportImport(const ReportImport&) = delete;
  ReportImport& operator=(const ReportImport&) = delete;

  // Proceed: opens WorkDir's "rep.lll" and lets the idle handler feed it.
  // Nothing while the import was cancelled. False when it did not start.
  bool Proceed();
  // Starts the feed of "rep.lll" without the dialog (a paste).
  bool Start();
  // "rep.lll" is the dialog's working copy of a chosen file: Cancel (also
  // the one at the end of the import) removes it.
  void SetWorkingCopy(bool on) { workingCopy_ = on; }
  // Why no import may start now, for the user (empty when one may): the
  // last one is still ending, its reports still on their way to the store.
  std::string BusyText() const;
  // Cancel, and the end of the file with the dialog open.
  void Cancel();

  // The next line of the import file; false at its end (the end countdown
  // starts and the dialog closes).
  bool ReadImportLine(std::string& line);
  // The bytes of the lines read since the import started, their ends left
  // out: how far the feed has come.
  std::uint64_t LineBytesRead() const { return lineBytesRead_; }
  // One character of the import into its state machine.
  void CommunicateFile(char Ch);
  // The feed passed an ETX: count and show it.
  void ImportReportCounted();
  // A report the inbox refused waits in ImportLines, and the feed with it;
  // true while it still waits (offered again here).
  bool HoldsReport();

 private:
  // A report the assembler framed: to link 33 or the inbox.
  bool OnEvent(ReceptionEvent& e) override;
  // Opens "rep.lll" for the feed.
  bool Open();
  // Why the feed ended before the end of "rep.lll" (empty: it did not).
  std::string StoppedEarly() const;
  // ImportLines to the inbox; a refusal leaves them there, held.
  void OfferCollected(std::uint8_t flags);

  ProgramContext& ctx_;
  MainPortState& ps_;
  ImportHost& host_;
  bool held_ = false;
  std::uint8_t heldFlags_ = 0;
  std::FILE* file_ = nullptr;
  std::string openError_;      // why "rep.lll" could not be opened
  std::int64_t fileSize_ = 0;  // its size when the feed began
  bool workingCopy_ = false;
  LineSplitter fileLines_{kMaxImportLine};
  std::uint64_t lineBytesRead_ = 0;
  // Made anew for each import: what an import cut or cancelled half-way
  // left collected is no part of the next one's first report.
  std::optional<ReportAssembler> assembler_;
  void NewAssembler();
};

// The rules of the import dialog ("CTRL-F6 Include File"), free of widgets.
class ImportDialogModel {
 public:
  ImportDialogModel(ProgramContext& ctx, MainPortState& ps, ReportImport& import);

  // Control states.
  std::string NbrRepsFound = "Nbr Reports found = 0";
  std::string NbrRepsDone = "Nbr Reports Done = 0";
  bool NbrRepsDoneVisible = false;
  bool RepLllEnabled = false;
  bool ProceedEnabled = false;
  bool Label1Visible = false;
  std::vector<std::string> ListBox1;
  std::string NameToBeAdded = "????";
  // What the operator must know of the file or the import (empty: nothing).
  std::string Note;
  std::string ComboBoxText = "??";
  std::vector<std::string> ComboBoxItems;
  bool ComboBoxEnabled = false;
  bool Button2Enabled = false;
  std::string error;  // a message for the operator, empty when none

  void FormCreate();
  // The chooser's start folder.
  std::string StartFolder() const { return ctx_.settings.preferences.F6Dir; }
  // Select Report File, with the file chosen: the file is copied and its
  // reformatting begins (false when it did not). Then ReformatStep until it
  // returns true; NbrRepsFound shows the count after each slice.
  bool Button1Start(const std::string& chosen);
  // Submit rep.lll: its reformatting begins.
  bool Rep_lllStart();
  bool ReformatStep();
  bool Reformatting() const { return reformat_.Running(); }
  // The same in one go.
  void Button1Click(const std::string& chosen,
                    const std::function<void(std::int32_t)>& progress = {});
  void Rep_lllClick(const std::function<void(std::int32_t)>& progress = {});
  void ListBox1Click(int selected);
  void ComboBox1Change(const std::string& text);
  void Button2Click(int selected);
  void Button4Click();
  bool ProceedButton1Click();
  void BitBtn1Click();
  void ShowDone(const std::string& text) { NbrRepsDone = text; }
  // The import ended before its file did: the dialog stays to say so.
  void StoppedEarly(const std::string& text);

 private:
  static std::string FoundText(std::int32_t n);
  bool StartReformat(const std::string& source);

  ProgramContext& ctx_;
  MainPortState& ps_;
  ReportImport& import_;
  Rep_lllReformat reformat_;
  std::int32_t reportsFound_ = 0;  // by the last reformatting
};

}  // namespace quorlen
