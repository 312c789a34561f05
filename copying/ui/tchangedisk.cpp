/*
 * Dialog that shows the prompt as its title and lets the user edit the copy target's file name;
 * the opener reads TargetName after OK.
 */
#include "copying/ui/tchangedisk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorlen {

TChangeDisk::TChangeDisk(const std::string& prompt, const std::string& CopyTargetName,
                         QWidget* parent)
    : QDialog(parent) {
  // Prompt and name are read as Latin-1, and TargetName writes Latin-1 back, so each byte maps to
  // one character and comes back as the same byte.
  setWindowTitle(QString::fromLatin1(prompt.c_str()));
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("File Name  :", this));
  CopyName1 = new QLineEdit(QString::fromLatin1(CopyTargetName.c_str()), this);
  CopyName1->setMaxLength(255);
  CopyName1->setMinimumWidth(360);
  row->addWidget(CopyName1);
  column->addLayout(row);
  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  OKBtn->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  column->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  CopyName1->setFocus();
}

std::string TChangeDisk::TargetName() const {
  // Capped at 255 bytes, matching the edit's maximum length.
  return CopyName1->text().toLatin1().left(255).toStdString();
}

}  // namespace quorlen
