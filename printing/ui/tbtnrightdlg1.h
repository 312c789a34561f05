#pragma once
// "Printer Select": the installed printers in the system's order; OK takes
// the chosen one (and does nothing until one is chosen or the stored name
// names one).

#include <QDialog>
#include <string>
#include <vector>

#include "printing/printer_choice.h"

class QListWidget;
class QPushButton;

namespace quorlen {

class TBtnRightDlg1 : public QDialog {
  Q_OBJECT
 public:
  // PrinterName: the stored choice (selected when listed); current: the
  // name the dialog stores when nothing else is chosen.
  TBtnRightDlg1(const std::vector<PrinterEntry>& printers, const std::string& PrinterName,
                const std::string& current, QWidget* parent);

  const std::string& SelectedPrinter() const { return selected_; }
  bool PrinterChosen() const { return chosen_; }

  QListWidget* PrinterList = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 private:
  void PrinterListClick();
  void OKBtnClick();

  std::vector<PrinterEntry> printers_;
  std::string selected_;
  bool chosen_ = false;
};

}  // namespace quorlen
