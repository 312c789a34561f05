/*
 * Connects the print-queue engine to the running program: it registers the idle print batch, the
 * idle paper advance, the printer's one-second tick and the print menu commands, and it handles
 * the start-up and close phases. A nested Proxy sits between the engine and commands and whatever
 * printer parts are attached. Attach only fills the Proxy's pointers, and each Proxy call has a
 * fallback for a null pointer. Start-up runs StartPrinter in the first timer second, which may
 * post the left-over-queue question, and then OfferPrinterChoice once the window is laid out. The
 * printer choice waits behind that question through choiceWaits_, and the Print commands refuse to
 * run while it is pending.
 */
#include "printing/print_subsystem.h"

#include "core/menu_items.h"
#include "core/print_queue.h"
#include "core/program_context.h"
#include "core/store_paths.h"
#include "platform/busy_flag.h"
#include "platform/file_names.h"
#include "printing/print_surface.h"

namespace quorlen {

// Passes the engine's and the commands' calls on to what is attached; with
// nothing attached there is no printer and every question is answered No.
class PrintSubsystem::Proxy final : public PrintSurface,
                                    public RawPrintSink,
                                    public PrinterCatalog,
                                    public PrintWindows,
                                    public PrintQueueQuestions {
 public:
  // Only the reference to the device is kept here; it is first used in Sink(), long after the
  // subsystem's device_ member has been built.
  Proxy(ProgramContext& ctx, DeviceSink& device) : ctx_(ctx), device_(device) {}
  PrintSurface* surface = nullptr;
  PrinterCatalog* catalog = nullptr;
  PrintWindows* windows = nullptr;
  RawPrintSink* sink = nullptr;
  // Empty functions are skipped by PrintProgress, PrintEnded and the commands that test them, so
  // no output goes anywhere until SetMainOutput is called.
  std::function<void(const std::string&)> messageLine;
  std::function<void(const std::string&)> terminal;

  // PrintSurface.
  bool Begin(const std::string& printer, const std::string& title) override {
    return surface != nullptr && surface->Begin(printer, title);
  }
  void SetFont(const std::string& name, int size, std::uint8_t style) override {
    if (surface) surface->SetFont(name, size, style);
  }
  void SetFontName(const std::string& name, std::size_t lineChars) override {
    if (surface) surface->SetFontName(name, lineChars);
  }
  // With no surface the page height is 0 and the line height is 1.
  int PageHeight() override { return surface ? surface->PageHeight() : 0; }
  int LineHeight() override { return surface ? surface->LineHeight() : 1; }
  void DrawText(int y, const std::string& text) override {
    if (surface) surface->DrawText(y, text);
  }
  void NewPage() override {
    if (surface) surface->NewPage();
  }
  void End() override {
    if (surface) surface->End();
  }
  std::string Destination() const override { return surface ? surface->Destination() : ""; }

  // RawPrintSink: the attached one, else the device of the settings.
  RawPrintSink& Sink() {
    if (sink != nullptr) return *sink;
    device_.SetDevice(ctx_.settings.printer.DirectPrintDevice);
    return device_;
  }
  Result Put(char c) override { return Sink().Put(c); }
  bool Writable() override { return Sink().Writable(); }
  void Reset() override { Sink().Reset(); }

  // PrinterCatalog.
  std::vector<PrinterEntry> Printers() override {
    return catalog ? catalog->Printers() : std::vector<PrinterEntry>{};
  }
  std::string DefaultPrinter() override { return catalog ? catalog->DefaultPrinter() : ""; }

  // PrintWindows.
  std::string Title() override { return windows ? windows->Title() : "Quorlen"; }
  void MessageBeep(std::uint32_t kind) override {
    if (windows) windows->MessageBeep(kind);
  }
  std::int64_t MeasureFreeKB() override {
    // With no windows, the free space is measured on the copy target's name, stored in FreeDiskKB
    // and returned from there.
    if (windows) return windows->MeasureFreeKB();
    CheckDiskSpace(ctx_.state, ctx_.copyQueue.CopyTargetName);
    return ctx_.state.FreeDiskKB;
  }
  void ShowChangeDisk(const std::string& prompt, bool answerWanted) override {
    if (windows) windows->ShowChangeDisk(prompt, answerWanted);
  }
  void PrintProgress(const std::string& text) override {
    if (messageLine) messageLine(text);
    if (windows) windows->PrintProgress(text);
  }
  void PrintEnded(const std::string& text) override {
    if (messageLine) messageLine(text);
    // The CR LF pair on each side makes the end of a document a line of its own in the terminal.
    if (terminal) terminal("\r\n" + text + "\r\n");
    if (windows) windows->PrintEnded(text);
  }
  // With no windows both confirmations are No, so a print job queues nothing.
  bool ConfirmClearPrintQueue() override { return windows && windows->ConfirmClearPrintQueue(); }
  bool ConfirmPrintJob() override { return windows && windows->ConfirmPrintJob(); }
  void SetItemVisible(const std::string& item, bool visible) override {
    if (windows) windows->SetItemVisible(item, visible);
  }
  void SetItemEnabled(const std::string& item, bool enabled) override {
    if (windows) windows->SetItemEnabled(item, enabled);
  }
  std::optional<std::string> ChoosePrinter(const std::vector<PrinterEntry>& printers,
                                           const std::string& selected,
                                           const std::string& why) override {
    if (!windows) return std::nullopt;
    return windows->ChoosePrinter(printers, selected, why);
  }
  std::optional<FontSpec> ChooseFont(const FontSpec& font) override {
    if (!windows) return std::nullopt;
    return windows->ChooseFont(font);
  }
  std::vector<std::string> FixedPitchFonts() override {
    return windows ? windows->FixedPitchFonts() : std::vector<std::string>{};
  }
  std::vector<std::string> ViewLines() override {
    return windows ? windows->ViewLines() : std::vector<std::string>{};
  }

  // PrintQueueQuestions: the PDF stand-in is no printer here, so a queue
  // left over on a system without a printer is erased without a question.
  bool PrinterInstalled() override { return RealPrinterInstalled(Printers()); }

 private:
  ProgramContext& ctx_;
  DeviceSink& device_;
};

// Members are built in declaration order, so proxy_ exists before engine_, which takes it as its
// surface, raw sink and host.
PrintSubsystem::PrintSubsystem(ProgramContext& ctx, ServiceRegistry* registry,
                               PrintWindowState window, Poster& poster)
    : ctx_(ctx),
      window_(window),
      poster_(poster),
      proxy_(std::make_unique<Proxy>(ctx, device_)),
      device_(ctx.settings.printer.DirectPrintDevice),
      engine_(ctx, page_, *proxy_, *proxy_, *proxy_) {
  if (registry == nullptr) return;
  registry->AddSubsystem(*this);
  // PrintBatch reports whether work is left; the paper advance and the printer tick always return
  // false.
  registry->AddPeriodic(Period::Idle, "printing.print-batch", "PrintStatus",
                        [this] { return PrintBatch(); });
  registry->AddPeriodic(Period::Idle, "printing.paper-advance", "AdvancePaper", [this] {
    engine_.PaperAdvanceStep();
    return false;
  });
  registry->AddPeriodic(Period::Tick1s, "printing.printer", "PrinterTimer", [this] {
    engine_.PrinterSecond();
    return false;
  });
  // Both menu items of each pair run the same handler.
  for (const char* item : {menu_item::Print1, menu_item::Print}) {
    registry->AddMenuCommand(item, [this] { Print1Click(); });
  }
  for (const char* item : {menu_item::PrintJob1, menu_item::PrintJob}) {
    registry->AddMenuCommand(item, [this] { PrintJob1Click(); });
  }
  registry->AddMenuCommand(menu_item::Type1, [this] { PrinterType1Click(); });
  registry->AddMenuCommand(menu_item::PrinterFonts, [this] { PrinterFontsClick(); });
  // F12, and Left in the live view.
  registry->AddMenuCommand(menu_item::PaperKey, [this] { Eject(); });
}

PrintSubsystem::~PrintSubsystem() = default;

void PrintSubsystem::Attach(PrintSurface* surface, PrinterCatalog* catalog, PrintWindows* windows,
                            RawPrintSink* sink) {
  proxy_->surface = surface;
  proxy_->catalog = catalog;
  proxy_->windows = windows;
  proxy_->sink = sink;
}

void PrintSubsystem::SetMainOutput(std::function<void(const std::string&)> messageLine,
                                   std::function<void(const std::string&)> terminal) {
  proxy_->messageLine = std::move(messageLine);
  proxy_->terminal = std::move(terminal);
}

bool PrintSubsystem::PrintBatch() {
  const PrintQueue& q = ctx_.printQueue;
  // A call made while batchBusy_ is set returns false at once, so a batch started from inside
  // another batch does nothing.
  if (!q.PrintQueueActive || batchBusy_) return false;
  const BusyFlag busy(batchBusy_);
  bool more = false;
  for (int n = 0; n < kPrintStepsPerPass; ++n) {
    if (!q.PrintQueueActive) break;
    if (engine_.CheckPrintQueue()) break;
    // more is true only when all 1000 steps ran without the engine asking to stop. For example, a
    // stop at n = 4 leaves more false, while reaching n = 999 sets it true.
    more = n + 1 == kPrintStepsPerPass;
  }
  // Work is only reported as left if the queue is still active after the steps.
  return more && q.PrintQueueActive;
}

// --- start-up ----------------------------------------------------------------------

void PrintSubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::FirstTimerSecond:
      StartPrinter();
      break;
    case StartupPhase::LaidOut:
      OfferPrinterChoice();
      break;
    case StartupPhase::Begins:
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::DataSettingsRead:
    case StartupPhase::ReferenceFilesFound:
    case StartupPhase::LoadOwnFiles:
    case StartupPhase::Ending:
      break;
  }
}

void PrintSubsystem::StartPrinter() {
  Guarded(ctx_.state, "StartupInitPrinter", [&] {
    const std::vector<PrinterEntry> printers = proxy_->Printers();
    // The question is only needed when a queue file is left over and a real printer could print
    // it.
    if (FileExists(PrintQueuePath(ctx_.state.WorkDir)) && RealPrinterInstalled(printers)) {
      // "Clear Printer Queue ?" waits for the timer pass to end, so the port
      // opens and reports are filed while nobody answers it. The queue stays
      // inactive (and the print commands wait) until it is answered.
      queueQuestionPending_ = true;
      poster_.Post([this] { AnswerLeftOverQueue(); });
    } else {
      // No queue file, or no printer but the PDF stand-in: nothing to ask.
      if (FileExists(PrintQueuePath(ctx_.state.WorkDir))) {
        // A queue file that is erased without a question still leaves a line in the error log.
        ctx_.state.errorLog.Note("Printing: the print queue of an earlier run was erased: " +
                                 std::string("no printer is installed"));
      }
      ClearPrintQueue(ctx_.state, ctx_.printQueue, *proxy_);
      InitPrintQueue(ctx_.state, ctx_.printQueue);
    }
    // current_ starts as the system default printer. It is replaced below when the named printer
    // is found, that is, when LastPrinterWithPrefix returns an index of 0 or more.
    current_ = proxy_->DefaultPrinter();
    window_.PrinterFound = false;
    proxy_->SetItemVisible(menu_item::PrinterFonts, true);
    PrinterSettings& p = ctx_.settings.printer;
    // The snapshot lets WriteChangedSettings write only the values that this start-up changed.
    const SettingsValues before = ctx_.settings;
    if (p.PrinterName.empty() && !printers.empty() && !RealPrinterInstalled(printers)) {
      // Only the PDF stand-in: there is nothing to choose, so nothing is
      // asked; printing goes into PDF files from the first start.
      p.PrinterName = printers.front().name;
    }
    if (!p.PrinterName.empty()) {
      // A printer by name prints through the system, not through a device;
      // the file says so too, so a later read of it (a dialog's Cancel, the
      // next start) does not bring the device back.
      p.DirectPrint = false;
      WriteChangedSettings(before, ctx_.settings, ctx_.state);
      const int found = LastPrinterWithPrefix(printers, p.PrinterName);
      if (found >= 0) {
        window_.PrinterFound = true;
        current_ = printers[static_cast<std::size_t>(found)].name;
      }
    }
    // Print and Print Job are both shown and enabled only when the named printer was found.
    // Printer1 is only enabled or disabled.
    proxy_->SetItemVisible(menu_item::Print1, window_.PrinterFound);
    proxy_->SetItemVisible(menu_item::PrintJob1, window_.PrinterFound);
    proxy_->SetItemEnabled(menu_item::Print1, window_.PrinterFound);
    proxy_->SetItemEnabled(menu_item::PrintJob1, window_.PrinterFound);
    proxy_->SetItemEnabled(menu_item::Printer1, window_.PrinterFound);
  });
}

void PrintSubsystem::AnswerLeftOverQueue() {
  Guarded(ctx_.state, "StartupInitPrinter", [&] {
    // The flag is cleared again after Guarded, so it is false however the guarded body ended,
    // including the Closing return.
    queueQuestionPending_ = false;
    if (ctx_.state.Closing) return;
    ClearPrintQueue(ctx_.state, ctx_.printQueue, *proxy_);
    InitPrintQueue(ctx_.state, ctx_.printQueue);
  });
  queueQuestionPending_ = false;
  // A printer choice that arrived while the question stood is asked now, in its own posted call.
  if (choiceWaits_) {
    choiceWaits_ = false;
    AskForPrinter();
  }
}

void PrintSubsystem::OfferPrinterChoice() {
  if (window_.PrinterFound) return;
  const std::vector<PrinterEntry> printers = proxy_->Printers();
  if (printers.empty()) return;
  // The preselected entry goes into current_. ChoosePrinter uses current_ when no PrinterName is
  // set.
  if (const int epson = EpsonPreselection(printers); epson >= 0) {
    current_ = printers[static_cast<std::size_t>(epson)].name;
  }
  // One question at a time: the choice follows the answer about a left-over
  // queue when that still stands.
  if (queueQuestionPending_) {
    choiceWaits_ = true;
    return;
  }
  AskForPrinter();
}

void PrintSubsystem::AskForPrinter() {
  // The question waits for the timer pass to end: the port opening and the
  // other start-up countdowns go on while nobody answers it.
  poster_.Post([this] {
    // The check is repeated here because a printer may have been found, or closing begun, between
    // posting and running.
    if (window_.PrinterFound || ctx_.state.Closing) return;
    const std::string name = ctx_.settings.printer.PrinterName;
    ChoosePrinter(name.empty()
                      ? kNoPrinterChosen
                      : "The printer \"" + name + "\" is not installed. " + kChoosePrinterNow,
                  false);
  });
}

void PrintSubsystem::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::CloseTargets:
      // An open document is ended when the targets close; the other phases need nothing from
      // printing.
      engine_.EndDocument();
      break;
    case ClosePhase::ReceptionEnds:
    case ClosePhase::ReceptionHandedIn:
    case ClosePhase::StoreLayout:
    case ClosePhase::Closing:
    case ClosePhase::BeforePortClose:
    case ClosePhase::FreeWindows:
      break;
  }
}

// --- commands ------------------------------------------------------------------------

void PrintSubsystem::PrinterType1Click() {
  ChoosePrinter("", true);
}

void PrintSubsystem::ChoosePrinter(const std::string& why, bool thenFonts) {
  Guarded(ctx_.state, "PrinterType1Click", [&] {
    // With no printers listed nothing is asked. A Cancel leaves the settings untouched and skips
    // the font dialog.
    const std::vector<PrinterEntry> printers = proxy_->Printers();
    if (printers.empty()) return;
    PrinterSettings& p = ctx_.settings.printer;
    const std::string selected = p.PrinterName.empty() ? current_ : p.PrinterName;
    const std::optional<std::string> chosen = proxy_->ChoosePrinter(printers, selected, why);
    if (!chosen) return;
    const SettingsValues before = ctx_.settings;
    // The name is cut to 80 characters. Choosing by name always turns DirectPrint off, as
    // StartPrinter does.
    p.PrinterName = chosen->substr(0, 80);
    current_ = p.PrinterName;
    p.DirectPrint = false;
    proxy_->SetItemVisible(menu_item::PrinterFonts, true);
    WriteChangedSettings(before, ctx_.settings, ctx_.state);
    if (thenFonts) PrinterFontsClick();
  });
}

void PrintSubsystem::PrinterFontsClick() {
  Guarded(ctx_.state, "PrinterFontsClick", [&] {
    if (proxy_->Printers().empty()) return;
    PrinterSettings& p = ctx_.settings.printer;
    const SettingsValues before = ctx_.settings;
    // The dialog opens with PNameN as the font name, not PrinterFont's own name.
    FontSpec font = p.PrinterFont;
    font.Name = p.PNameN;
    if (std::optional<FontSpec> chosen = proxy_->ChooseFont(font)) {
      p.PrinterFont.Size = chosen->Size;
      p.PrinterFont.Style = chosen->Style;
      p.PNameN = chosen->Name.substr(0, 40);
    }
    // PNameW and LinesPerPage are set even after a Cancel, and are written only if they changed.
    p.PNameW = WideFontFor(p.PNameN, proxy_->FixedPitchFonts(), p.PNameW).substr(0, 40);
    p.LinesPerPage = 72;
    WriteChangedSettings(before, ctx_.settings, ctx_.state);
  });
}

void PrintSubsystem::Print1Click() {
  // The commands do nothing while the queue question is pending, and nothing unless a printer was
  // found or output goes to a print file. They also need the viewer to be in viewing mode.
  if (queueQuestionPending_) return;  // a new queue would replace the one asked about
  if (!(window_.PrinterFound || ctx_.printQueue.PrintToFile) || !ctx_.viewer.ViewingMode) return;
  if (window_.N7Expanded) {
    // An expanded N7 view prints its lines at once instead of queueing a report.
    Print2Click();
  } else if (ctx_.viewer.ViewRecord.Date.empty()) {
    if (proxy_->messageLine) proxy_->messageLine(kNoReportShown);
  } else if (!PutIntoPrintQueue(ctx_.state, ctx_.printQueue, ctx_.copyQueue, ctx_.viewer) &&
             !ctx_.state.Closing && proxy_->messageLine) {
    // The user asked for a printout: a report that is not queued says so
    // where the user looks, not only in the error log.
    proxy_->messageLine(kReportNotQueued);
  }
  // Every path that passed the first checks restarts the viewer's idle countdown at 10.
  window_.ViewIdleCountdown = 10;
}

void PrintSubsystem::PrintJob1Click() {
  if (queueQuestionPending_) return;
  if (!(window_.PrinterFound || ctx_.printQueue.PrintToFile) || !ctx_.viewer.ViewingMode) return;
  if (window_.N7Expanded) {
    Print2Click();
  } else if (ctx_.viewer.ViewRecord.Date.empty()) {
    if (proxy_->messageLine) proxy_->messageLine(kNoReportShown);
  } else {
    Guarded(ctx_.state, "Alt_O", [&] {
      QueueSequence(ctx_.state, ctx_.viewer, ctx_.printQueue, ctx_.copyQueue,
                    [this] { return proxy_->ConfirmPrintJob(); });
    });
  }
  window_.ViewIdleCountdown = 10;
}

void PrintSubsystem::Print2Click() {
  Guarded(ctx_.state, "Print2Click", [&] { engine_.PrintLinesNow(proxy_->ViewLines()); });
}

int QueueSequence(SharedState& shared, const ViewerState& v, PrintQueue& queue, CopyQueue& copies,
                  const std::function<bool()>& confirm) {
  const TDayIndexRecord& shown = v.ViewRecord;
  // The closing check and the SeqNo 0 check both come before confirm(), so no question is shown in
  // those cases.
  if (shared.Closing || shown.SeqNo == 0) return 0;
  if (!confirm()) return 0;
  std::vector<TDayIndexRecord> records;
  DayIndexFile index;
  // If the index does not open, records stays empty and 0 is returned after a Yes. Close is called
  // in either case.
  if (index.Open(v.CurrentDayDir + DayIndexFileName(v.ViewDay), DayIndexFile::Mode::kRead) == 0) {
    index.ReadRange(0, index.RecordCount(), records);
  }
  index.Close();
  int queued = 0;
  for (std::size_t n = 0; n < records.size(); ++n) {
    // A report matches only when both its SeqNo and its Exchange equal those of the report shown.
    if (records[n].SeqNo != shown.SeqNo || records[n].Exchange != shown.Exchange) continue;
    // n is the record's position in the index, which is how each report is queued by its own place
    // and not by the viewer's.
    StoredReportPlace place{v.ViewDay, v.CurrentDayDir, static_cast<std::int32_t>(n), records[n]};
    if (PutIntoPrintQueue(shared, queue, copies, place)) ++queued;
  }
  return queued;
}

}  // namespace quorlen
