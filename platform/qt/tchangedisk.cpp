/*
 * Builds the new-target dialog: a bold font for the whole dialog, one row with a label and an edit
 * prefilled with the current target, and an OK/Cancel row. TargetName reads the edit back in the
 * local encoding.
 */
#include "platform/qt/tchangedisk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/dialog_buttons.h"
#include "platform/qt/local_text.h"

namespace quorlen {

TChangeDisk::TChangeDisk(const std::string& prompt, const std::string& CopyTargetName,
                         QWidget* parent)
    : QDialog(parent) {
  // The prompt is read as Latin-1, the target name in the local encoding.
  setWindowTitle(QString::fromLatin1(prompt.c_str()));
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("File Name  :", this));
  CopyName1 = new QLineEdit(FromLocal8(CopyTargetName), this);
  CopyName1->setMaxLength(255);
  CopyName1->setMinimumWidth(360);
  row->addWidget(CopyName1);
  column->addLayout(row);
  // The two connects below rely on OkCancelRow having set OKBtn and CancelBtn.
  column->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The caret starts in the name field, ready for the new name.
  CopyName1->setFocus();
}

std::string TChangeDisk::TargetName() const {
  // A path: the local encoding, as the copy writes to it.
  return Local8(CopyName1->text());
}

}  // namespace quorlen
