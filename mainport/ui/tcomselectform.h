#pragma once
// The port-choice dialog: the configured port cannot be opened; one of the
// serial ports that exist is chosen instead.

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

namespace quorlen {

class TComSelectForm : public QDialog {
  Q_OBJECT
 public:
  TComSelectForm(const std::vector<std::string>& ports, QWidget* parent = nullptr);
  std::string chosen() const;

 private:
  QComboBox* PortsComboBox = nullptr;
};

}  // namespace quorlen
