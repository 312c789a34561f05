#pragma once
// Printing in the running program: the print-queue engine with its steps
// (the print batch and the paper advance of the idle pass, the printer's
// second), the printer's start-up (the left-over queue, the printer by name,
// the choice when none was found), and the commands Print, Print Job,
// printer Select and Fonts. The printer itself (PrintSurface, PrinterCatalog,
// a direct device) and the windows that ask are attached once they exist;
// until then the program prints nowhere and asks nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/service_registry.h"
#include "core/settings.h"
#include "platform/post.h"
#include "printing/print_engine.h"
#include "printing/printer_choice.h"
#include "printing/raw_print_sink.h"

namespace quorlen {

struct ProgramContext;

inline constexpr int kPrintStepsPerPass = 1000;

// Why "Printer Select" opens by itself at the end of the start-up.
inline constexpr const char* kChoosePrinterNow =
    "Choose the printer for reports (Menu, Printer, Select changes it later).";
inline constexpr const char* kNoPrinterChosen =
    "No printer is chosen for Quorlen yet. Choose the printer for reports "
    "(Menu, Printer, Select changes it later).";

// Print (Alt+P) could not queue the report shown.
inline constexpr const char* kReportNotQueued =
    "The report shown was not queued for print; the error log says why.";

// Print (Alt+P) or Print Job (Alt+O) while the viewer shows no report.
inline constexpr const char* kNoReportShown = "No report is shown: nothing was queued for print.";

// The values of the main window printing reads and sets.
struct PrintWindowState {
  bool& PrinterFound;
  bool& N7Expanded;
  std::int16_t& ViewIdleCountdown;
};

// What printing asks of the windows beyond the engine's needs.
class PrintWindows : public PrintHost {
 public:
  // "Clear Printer Queue ?" (warning, Yes and No): true for Yes.
  virtual bool ConfirmClearPrintQueue() = 0;
  // "Print all reports with this Sequence Number?": true for Yes.
  virtual bool ConfirmPrintJob() = 0;
  virtual void SetItemVisible(const std::string& item, bool visible) = 0;
  virtual void SetItemEnabled(const std::string& item, bool enabled) = 0;
  // "Printer Select" with selected preselected: the chosen printer's name,
  // or nothing (Cancel). why, when not empty, says above the list why the
  // program asks.
  virtual std::optional<std::string> ChoosePrinter(const std::vector<PrinterEntry>& printers,
                                                   const std::string& selected,
                                                   const std::string& why) = 0;
  // The font dialog of fixed-pitch fonts, with the advice beside it; the
  // chosen font, or nothing when cancelled.
  virtual std::optional<FontSpec> ChooseFont(const FontSpec& font) = 0;
  // The printer's fixed-pitch font names.
  virtual std::vector<std::string> FixedPitchFonts() = 0;
  // The lines the viewer shows (the N7 view).
  virtual std::vector<std::string> ViewLines() = 0;
};

class PrintSubsystem : public Subsystem {
 public:
  // Without a registry nothing is registered (the steps are called by hand).
  // poster runs the questions once the timer pass that raised them has
  // returned, so a dialog never holds up the pass.
  PrintSubsystem(ProgramContext& ctx, ServiceRegistry* registry, PrintWindowState window,
                 Poster& poster);
  ~PrintSubsystem() override;
  PrintSubsystem(const PrintSubsystem&) = delete;
  PrintSubsystem& operator=(const PrintSubsystem&) = delete;

  // The printer, its catalog, a direct device and the windows; null detaches
  // (then no printer is installed and every question is answered No).
  void Attach(PrintSurface* surface, PrinterCatalog* catalog, PrintWindows* windows,
              RawPrintSink* sink = nullptr);

  // Where printing tells the user what it does: the main window's message
  // line, and its terminal (the end of a document, as a line of its own).
  void SetMainOutput(std::function<void(const std::string&)> messageLine,
                     std::function<void(const std::string&)> terminal);

  // The program's state the printing windows work on.
  PrintEngine& engine() { return engine_; }
  PrinterPage& page() { return page_; }
  // The printer the start-up or the choice made current.
  const std::string& currentPrinter() const { return current_; }

  // Idle: up to kPrintStepsPerPass engine steps; true when work is left.
  bool PrintBatch();

  // "Clear Printer Queue ?" was put off until the timer pass returned and
  // is not yet answered.
  bool queueQuestionPending() const { return queueQuestionPending_; }

  // Menu commands.
  void Print1Click();
  void PrintJob1Click();
  void Print2Click();
  void PrinterType1Click();
  void PrinterFontsClick();
  // F12 (the key map's "PaperKey").
  void Eject() { engine_.Eject(); }

  // Subsystem: the printer's start in the timer's first second, the choice
  // of a printer once the window is laid out, the print file closed with the
  // targets.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;

 private:
  class Proxy;

  void StartPrinter();
  void OfferPrinterChoice();

  void AnswerLeftOverQueue();
  void AskForPrinter();
  // "Printer Select"; thenFonts: the font dialog follows an OK.
  void ChoosePrinter(const std::string& why, bool thenFonts);

  ProgramContext& ctx_;
  PrintWindowState window_;
  Poster& poster_;
  PrinterPage page_;
  std::unique_ptr<Proxy> proxy_;
  DeviceSink device_;
  PrintEngine engine_;
  std::string current_;
  bool batchBusy_ = false;
  bool queueQuestionPending_ = false;
  bool choiceWaits_ = false;  // "Printer Select" waits for the queue question
};

// Alt_O: queues every report of the viewer's day with the viewed report's
// sequence number and exchange, in index order, after confirm() says Yes;
// nothing (and no question) when its SeqNo is 0. The reports are queued by
// their own places; the viewer stays on the report it shows. Returns the
// number queued.
int QueueSequence(SharedState& shared, const ViewerState& v, PrintQueue& queue, CopyQueue& copies,
                  const std::function<bool()>& confirm);

}  // namespace quorlen
