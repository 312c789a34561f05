/*
 * Builds the About box: a version label, one sentence on what the program does, and an OK button
 * that accepts the dialog. The caller runs it with exec.
 */
#include "mainwindow/ui/taboutform.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef QUORLEN_VERSION_MAJOR
// Used only when the build defines no version, so the label then reads "Quorlen  version 0.1".
#define QUORLEN_VERSION_MAJOR 0
#define QUORLEN_VERSION_MINOR 1
#endif

namespace quorlen {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutForm");
  setWindowTitle("About");
  auto* layout = new QVBoxLayout(this);
  auto* version = new QLabel(
      QString("Quorlen  version %1.%2").arg(QUORLEN_VERSION_MAJOR).arg(QUORLEN_VERSION_MINOR),
      this);
  version->setObjectName("Version");
  layout->addWidget(version);
  layout->addWidget(new QLabel(
      "Receives, files, shows, prints and copies the reports of telephone exchanges.", this));
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("BitBtn1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok);
  // Esc closes the box, as a dialog's Esc does.
}

}  // namespace quorlen
