#pragma once
// "Filter Setup": which groups each user filter lets through, and the names
// of the user filters and the report groups. The rules are in
// FilterSetupModel; the edits go into the tables in memory, which the
// command saves on OK and reloads otherwise.

#include <QDialog>

#include "mainwindow/table_dialogs_model.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace quorlen {

struct DialogRunner;

class TFilterDlg : public QDialog {
  Q_OBJECT
 public:
  TFilterDlg(ReferenceTables& tables, const DialogRunner& runner, QWidget* parent = nullptr);

  FilterSetupModel& model() { return model_; }
  void OKBtnClick();
  void CancelBtnClick();
  void reject() override { CancelBtnClick(); }  // Esc

  QComboBox* FilterBox = nullptr;
  QListWidget* AvailableList = nullptr;
  QListWidget* SelectedList = nullptr;
  QPushButton* EditFilter = nullptr;
  QPushButton* EditGrp = nullptr;
  QTableWidget* FilterGrid = nullptr;
  QTableWidget* GroupGrid = nullptr;

 private:
  void Refresh();

  const DialogRunner& runner_;
  FilterSetupModel model_;
  std::vector<QWidget*> selection_;  // hidden while a name grid shows
};

}  // namespace quorlen
