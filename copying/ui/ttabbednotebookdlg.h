#pragma once
// The copy dialog "Copying": page "Copy a period to a file" and page "Print
// To File". Widgets and wiring only; CopyDialogModel holds the rules. The
// opener runs it, then calls CopyDialogModel::Closed.

#include <QDialog>
#include <string>

#include "copying/copy_dialog_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace quorlen {

// The help topic of both pages.
inline constexpr int kCopyHelpTopic = 1030;

class TTabbedNotebookDlg : public QDialog {
  Q_OBJECT
 public:
  // model has had FormCreate; SelDirPath is the folder dialog's memory.
  TTabbedNotebookDlg(CopyDialogModel& model, std::string& SelDirPath, QWidget* parent);

  // Cancel and Esc.
  void reject() override;

  QTabWidget* TabbedNotebook1 = nullptr;
  QLineEdit* CopyName1 = nullptr;
  QPushButton* SpeedButton5 = nullptr;  // "Select directory"
  QPushButton* BitBtn2 = nullptr;       // "Select file"
  QLineEdit* BeginDate1 = nullptr;
  QLineEdit* BeginTime1 = nullptr;
  QLineEdit* EndDate1 = nullptr;
  QLineEdit* EndTime1 = nullptr;
  QCheckBox* Compressed1 = nullptr;
  QCheckBox* CutLongLines1 = nullptr;
  QLineEdit* NumberOfChars1 = nullptr;
  QLabel* Label7 = nullptr;
  QCheckBox* CopyWith001 = nullptr;
  QLineEdit* CopyName2 = nullptr;
  QPushButton* SpeedButton3 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QCheckBox* CutLongLines2 = nullptr;
  QLineEdit* NumberOfChars2 = nullptr;
  QLabel* Label8 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* Help = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Push();  // model -> widgets
  void Pull();  // widgets -> model
  void OKBtnClick();
  // Focuses a name edit with its text selected.
  void FocusName(QLineEdit* edit);
  void ChooseFolder(QLineEdit* edit);
  void ChooseFile(QLineEdit* edit);

  CopyDialogModel& model_;
  std::string& selDirPath_;
  bool pushing_ = false;
};

}  // namespace quorlen
