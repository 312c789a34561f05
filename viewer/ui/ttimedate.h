#pragma once
// The date and time dialog of the viewer's jump ("Goto Date - Time"): the
// date and the time as texts, six spin boxes that keep them a real date, and
// "Now". Widgets and wiring only; TimeDateModel holds the rules.

#include <QDialog>
#include <string>

#include "viewer/time_date.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quorlen {

class TTimeDate : public QDialog {
  Q_OBJECT
 public:
  TTimeDate(const std::string& GotoDate, const std::string& GotoTime, const Clock& clock,
            QWidget* parent);

  // The target after the dialog closed (OK or Cancel).
  const std::string& GotoDate() const { return model_.GotoDate(); }
  const std::string& GotoTime() const { return model_.GotoTime(); }

  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QSpinBox* Spins[TimeDateModel::kSpinCount] = {};
  QPushButton* Now1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  void done(int result) override;

 private:
  void EditExit();
  void Show();

  TimeDateModel model_;
  const Clock& clock_;
  bool showing_ = false;
};

}  // namespace quorlen
