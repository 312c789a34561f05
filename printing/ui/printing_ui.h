#pragma once
// Printing in the running program's windows: the printer (QPrinter pages, the
// CUPS catalog), the questions and dialogs the print subsystem asks for (the
// font dialog with its advice inside it), and the target change of a print
// file.

#include <functional>
#include <memory>
#include <string>

#include "printing/print_subsystem.h"

class QFontDialog;

namespace quorlen {

class QtPrintSurface;
class QtPrinterCatalog;
class MainWindowServices;
class Clock;
struct PrinterSettings;
struct SharedState;
struct CopyQueue;

// The help topic of the printer font dialog.
inline constexpr int kPrinterFontsHelpTopic = 1010;

class PrintingUi : public PrintWindows {
 public:
  // shared, copy, printer and clock: the parts of the context the subsystem
  // was made with.
  PrintingUi(MainWindowServices& main, PrintSubsystem& printing, SharedState& shared,
             const CopyQueue& copy, const PrinterSettings& printer, const Clock& clock);
  ~PrintingUi() override;
  PrintingUi(const PrintingUi&) = delete;
  PrintingUi& operator=(const PrintingUi&) = delete;

  QtPrintSurface& surface() { return *surface_; }
  // Called with the font dialog just before it runs (tests look at it and
  // close it).
  void setFontDialogShown(std::function<void(QFontDialog&)> shown) {
    fontDialogShown_ = std::move(shown);
  }

  // PrintWindows.
  std::string Title() override;
  void MessageBeep(std::uint32_t kind) override;
  std::int64_t MeasureFreeKB() override;
  void ShowChangeDisk(const std::string& prompt, bool answerWanted) override;
  void PrintProgress(const std::string& text) override;
  void PrintEnded(const std::string& text) override;
  bool ConfirmClearPrintQueue() override;
  bool ConfirmPrintJob() override;
  void SetItemVisible(const std::string& item, bool visible) override;
  void SetItemEnabled(const std::string& item, bool enabled) override;
  std::optional<std::string> ChoosePrinter(const std::vector<PrinterEntry>& printers,
                                           const std::string& selected,
                                           const std::string& why) override;
  std::optional<FontSpec> ChooseFont(const FontSpec& font) override;
  std::vector<std::string> FixedPitchFonts() override;
  std::vector<std::string> ViewLines() override;

 private:
  MainWindowServices& main_;
  PrintSubsystem& printing_;
  SharedState& shared_;    // free space
  const CopyQueue& copy_;  // the file a print goes to
  const PrinterSettings& printer_;
  std::unique_ptr<QtPrintSurface> surface_;
  std::unique_ptr<QtPrinterCatalog> catalog_;
  std::function<void(QFontDialog&)> fontDialogShown_;
};

}  // namespace quorlen
