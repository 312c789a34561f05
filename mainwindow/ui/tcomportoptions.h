#pragma once
// The port dialog "Com Port Options": the port list, speed, parity and data
// bits, the network address and log-in. Its rules are in PortOptionsModel.

#include <QDialog>

#include "mainwindow/port_options_model.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace quorlen {

struct DialogRunner;

class TComPortOptions : public QDialog {
  Q_OBJECT
 public:
  // port: the settings the "8N1" and "7E1" buttons change at once.
  // opening: the port shown first and the sentence on top, when the program
  // opens the dialog.
  TComPortOptions(PortSettings& port, std::vector<std::string> entries, const DialogRunner& runner,
                  QWidget* parent = nullptr, const PortDialogOpening& opening = {});

  PortOptionsModel& model() { return model_; }
  // OK: the boxes into the model; a box that cannot be stored keeps the
  // dialog open with a message.
  void OKClick();

  QComboBox* PortComboBox = nullptr;
  QButtonGroup* Bauds = nullptr;
  QButtonGroup* Paritys = nullptr;
  QButtonGroup* Databits = nullptr;
  QLineEdit* IPAddress1 = nullptr;
  QLineEdit* IpPort1 = nullptr;
  QCheckBox* NVXReportsViaIp1 = nullptr;
  QLineEdit* IpUsername1 = nullptr;
  QLineEdit* IpUserpassword1 = nullptr;
  QLineEdit* IpUserLDEV1 = nullptr;

 private:
  void ShowVisibility();

  PortSettings& port_;
  const DialogRunner& runner_;
  PortOptionsModel model_;
  QGroupBox* BaudsBox = nullptr;
  QGroupBox* ParitysBox = nullptr;
  QGroupBox* DatabitsBox = nullptr;
  QGroupBox* IPAddressBox = nullptr;
  QGroupBox* IpRepsBox = nullptr;
  QPushButton* BitBtn3 = nullptr;  // 8N1
  QPushButton* BitBtn1 = nullptr;  // 7E1
};

}  // namespace quorlen
