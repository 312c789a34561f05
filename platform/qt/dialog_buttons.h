#pragma once
// The OK and Cancel buttons at the bottom right of a dialog.

#include <QHBoxLayout>
#include <QPushButton>

namespace quorlen {

inline QHBoxLayout* OkCancelRow(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel) {
  auto* row = new QHBoxLayout;
  ok = new QPushButton("OK", dialog);
  cancel = new QPushButton("Cancel", dialog);
  ok->setDefault(true);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace quorlen
