#pragma once
// "Handle Security IP Address list.": the access list's grid, its
// activity toggle and the New/Edit/Delete panel over an AccessListModel.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "links/access_list.h"

namespace quorlen {

// The help page's topic of the access list.
inline constexpr int kSecurityHelpTopic = 90;

class TSecurityForm : public QDialog {
  Q_OBJECT
 public:
  TSecurityForm(Settings& settings, SharedState& state, QWidget* parent = nullptr);

  QCheckBox* CheckBox1 = nullptr;
  QTableWidget* AccessGrid = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* NewBtn = nullptr;
  QPushButton* EditBtn = nullptr;
  QPushButton* DeleteBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  QWidget* InputPanel = nullptr;
  QLabel* TaskLabel = nullptr;
  QLineEdit* IpAddress1 = nullptr;
  QLineEdit* Description1 = nullptr;
  QPushButton* OkBtn2 = nullptr;
  QPushButton* CancelBtn2 = nullptr;

  AccessListModel& model() { return model_; }
  // The warning shown by the last OK (empty: none).
  const QString& warning() const { return warning_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowGrid();
  void OpenPanel(AccessListModel::Mode mode, const char* task);
  void ClosePanel();
  void OKBtnClick();

  AccessListModel model_;
  QString warning_;
};

}  // namespace quorlen
