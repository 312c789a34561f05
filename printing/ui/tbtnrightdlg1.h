#pragma once
// "Printer Select": the installed printers in the system's order, the stored
// choice preselected (by queue name or description, as the start-up finds
// it), else the current printer, so OK always takes the entry shown
// selected. A sentence above the list says why the dialog opened by itself.

#include <QDialog>
#include <string>
#include <vector>

#include "printing/printer_choice.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace quorlen {

// The help topic of "Printer Select".
inline constexpr int kPrinterSelectHelpTopic = 1000;

class TBtnRightDlg1 : public QDialog {
  Q_OBJECT
 public:
  // PrinterName: the stored choice (selected when listed); current: the
  // printer selected otherwise; why: shown above the list when not empty.
  TBtnRightDlg1(const std::vector<PrinterEntry>& printers, const std::string& PrinterName,
                const std::string& current, const std::string& why, QWidget* parent);

  const std::string& SelectedPrinter() const { return selected_; }

  QLabel* Why = nullptr;
  QListWidget* PrinterList = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* Help = nullptr;

 private:
  void PrinterListClick();
  void OKBtnClick();

  std::vector<PrinterEntry> printers_;
  std::string selected_;
  bool chosen_ = false;
};

}  // namespace quorlen
