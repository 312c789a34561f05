/*
 * Builds the printer selection dialog: a wrapping reason label above a list of printers, with OK,
 * Cancel and Help buttons beside it. The constructor fills the list and preselects a row. Clicks
 * on the list record the chosen queue name in selected_, and OK accepts only once an entry has
 * been chosen. A dialog with an empty printer list can therefore only be cancelled or closed, and
 * SelectedPrinter reads the result after accept.
 */
#include "printing/ui/tbtnrightdlg1.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/help_topics.h"

namespace quorlen {

TBtnRightDlg1::TBtnRightDlg1(const std::vector<PrinterEntry>& printers,
                             const std::string& PrinterName, const std::string& current,
                             const std::string& why, QWidget* parent)
    : QDialog(parent), printers_(printers) {
  setObjectName("BtnRightDlg1");
  setWindowTitle("Printer Select");
  auto* outer = new QVBoxLayout(this);
  Why = new QLabel(QString::fromLocal8Bit(why.c_str()), this);
  Why->setObjectName("Why");
  Why->setWordWrap(true);
  // The label takes no space when no reason was given.
  Why->setVisible(!why.empty());
  outer->addWidget(Why);
  auto* layout = new QHBoxLayout;
  outer->addLayout(layout, 1);
  PrinterList = new QListWidget(this);
  PrinterList->setObjectName("PrinterList");
  for (const PrinterEntry& p : printers_) {
    QString text = QString::fromLocal8Bit(p.name.c_str());
    // A description equal to the name adds nothing, so only a different one is appended: name q1
    // with description Front desk shows as "q1  (Front desk)".
    if (!p.description.empty() && p.description != p.name) {
      text += "  (" + QString::fromLocal8Bit(p.description.c_str()) + ")";
    }
    PrinterList->addItem(text);
  }
  // The stored name as the start-up matches it; else the current printer,
  // else the first: an entry is always selected, so OK takes what it shows.
  int row = PrinterNamed(printers_, PrinterName);
  // A stored name that is listed is kept whole; only names taken from the list itself are cut to
  // 80 characters.
  if (row >= 0) {
    selected_ = PrinterName;
  } else {
    row = PrinterNamed(printers_, current);
    if (row < 0 && !printers_.empty()) row = 0;
    if (row >= 0) selected_ = printers_[static_cast<std::size_t>(row)].name.substr(0, 80);
  }
  if (row >= 0) {
    PrinterList->setCurrentRow(row);
    chosen_ = true;
  }
  layout->addWidget(PrinterList, 1);
  auto* buttons = new QVBoxLayout;
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  Help = new QPushButton("Help", this);
  Help->setObjectName("Help");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(Help);
  buttons->addStretch();
  layout->addLayout(buttons);
  setMinimumWidth(420);
  // A single click records the row; a double click records it and then accepts.
  connect(PrinterList, &QListWidget::itemClicked, this, [this] { PrinterListClick(); });
  connect(PrinterList, &QListWidget::itemDoubleClicked, this, [this] {
    PrinterListClick();
    OKBtnClick();
  });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Help, &QPushButton::clicked, this, [] { ShowHelpTopic(kPrinterSelectHelpTopic); });
}

void TBtnRightDlg1::PrinterListClick() {
  const int row = PrinterList->currentRow();
  // currentRow is -1 when nothing is selected; such a row, or one past the end, leaves the earlier
  // choice in place.
  if (row < 0 || row >= static_cast<int>(printers_.size())) return;
  selected_ = printers_[static_cast<std::size_t>(row)].name.substr(0, 80);
  chosen_ = true;
}

void TBtnRightDlg1::OKBtnClick() {
  // Without a chosen entry, as with an empty list, OK does nothing.
  if (chosen_) accept();
}

}  // namespace quorlen
