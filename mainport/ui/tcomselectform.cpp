/*
 * Builds the dialog that offers the given port names in a combo box. OK and Cancel end it through
 * accept() and reject(). The caller then reads the operator's choice back through chosen().
 */
#include "mainport/ui/tcomselectform.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quorlen {

TComSelectForm::TComSelectForm(const std::vector<std::string>& ports, QWidget* parent)
    : QDialog(parent) {
  setObjectName("ComSelectForm");
  setWindowTitle("Quorlen-Callout : Select Port");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("The configured serial port is not valid.", this));
  layout->addWidget(new QLabel("Please choose another port.", this));
  PortsComboBox = new QComboBox(this);
  PortsComboBox->setObjectName("PortsComboBox");
  // Names go in as Latin-1. An empty list leaves the combo box empty, so chosen() then returns an
  // empty string.
  for (const std::string& p : ports) PortsComboBox->addItem(QString::fromLatin1(p.c_str()));
  layout->addWidget(PortsComboBox);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

std::string TComSelectForm::chosen() const {
  // The Latin-1 conversion mirrors the one at insertion, so a listed name comes back with the same
  // bytes.
  return PortsComboBox->currentText().toLatin1().toStdString();
}

}  // namespace quorlen
