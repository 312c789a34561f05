#pragma once
// "Flat File handling": the weekly schedule of flat-file exports (day of the
// week and hour, "Save") and an export of a chosen period ("Do Now"). Both
// buttons close the dialog with OK. Widgets and wiring only;
// FlatFileDialogModel holds the rules.

#include <QDialog>

#include "copying/flat_files.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quorlen {

class TFlatFile1 : public QDialog {
  Q_OBJECT
 public:
  TFlatFile1(FlatFileDialogModel& model, QWidget* parent);

  QSpinBox* SpinEdit1 = nullptr;
  QLabel* Daylabel = nullptr;
  QSpinBox* SpinEdit2 = nullptr;
  QPushButton* Save1 = nullptr;
  QDateEdit* DateTimePicker1 = nullptr;
  QDateEdit* DateTimePicker2 = nullptr;
  QPushButton* DoNow1 = nullptr;

 private:
  void PullDates();

  FlatFileDialogModel& model_;
};

}  // namespace quorlen
