#include "printing/ui/tbtnrightdlg1.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorlen {

TBtnRightDlg1::TBtnRightDlg1(const std::vector<PrinterEntry>& printers,
                             const std::string& PrinterName, const std::string& current,
                             QWidget* parent)
    : QDialog(parent), printers_(printers) {
  setObjectName("BtnRightDlg1");
  setWindowTitle("Printer Select");
  auto* layout = new QHBoxLayout(this);
  PrinterList = new QListWidget(this);
  PrinterList->setObjectName("PrinterList");
  for (const PrinterEntry& p : printers_) {
    QString text = QString::fromLocal8Bit(p.name.c_str());
    if (!p.description.empty() && p.description != p.name) {
      text += "  (" + QString::fromLocal8Bit(p.description.c_str()) + ")";
    }
    PrinterList->addItem(text);
  }
  for (std::size_t i = 0; i < printers_.size(); ++i) {
    if (!PrinterName.empty() && printers_[i].name == PrinterName) {
      PrinterList->setCurrentRow(static_cast<int>(i));
      chosen_ = true;
    }
  }
  selected_ = !PrinterName.empty() ? PrinterName : current;
  layout->addWidget(PrinterList, 1);
  auto* buttons = new QVBoxLayout;
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(PrinterList, &QListWidget::itemClicked, this, [this] { PrinterListClick(); });
  connect(PrinterList, &QListWidget::itemDoubleClicked, this, [this] {
    PrinterListClick();
    OKBtnClick();
  });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TBtnRightDlg1::PrinterListClick() {
  const int row = PrinterList->currentRow();
  if (row < 0 || row >= static_cast<int>(printers_.size())) return;
  selected_ = printers_[static_cast<std::size_t>(row)].name.substr(0, 80);
  chosen_ = true;
}

void TBtnRightDlg1::OKBtnClick() {
  if (chosen_) accept();
}

}  // namespace quorlen
