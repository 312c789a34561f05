#pragma once
// The RRN windows: "RRN to Report Group" (the RRN grid and the sound table),
// its "Add Rnn" dialog, and the non-modal "RRN Exclude" window over the
// exclusion list. The rules are in RrnTableEditor; these hold widgets only.

#include <QDialog>
#include <functional>

#include "core/reference_tables.h"
#include "mainwindow/rrn_table_editor.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace quorlen {

struct DialogRunner;

// The help topic of the RRN dialog.
inline constexpr int kRrnHelpTopic = 1080;

// How the RRN dialog plays and stops sounds: through the program's player.
struct SoundActions {
  std::function<void(const std::string& path)> playWave;
  std::function<void(unsigned kind)> beep;
  std::function<void()> stop;
};

class TAddRrn2 : public QDialog {
  Q_OBJECT
 public:
  TAddRrn2(RrnTableEditor& editor, int& nextSuggestion, QWidget* parent = nullptr);
  void UpDown1Click(bool up);
  void OkBtn1Click();
  int newRow() const { return newRow_; }

  QLineEdit* Edit1 = nullptr;
  QLabel* Label1 = nullptr;

 private:
  void Show(int n);

  RrnTableEditor& editor_;
  int& next_;
  int newRow_ = -1;
};

class TRrnToGrp : public QDialog {
  Q_OBJECT
 public:
  TRrnToGrp(const RrnTables& tables, const std::string& workDir, const DialogRunner& runner,
            SoundActions sounds, QWidget* parent = nullptr);

  RrnTableEditor& editor() { return editor_; }
  void OKBtnClick();
  void AddRRN1Click();
  void GrpButtonClick();
  void BrowseFile(const std::string& path);  // the chosen file of Browse
  void TestBtnClick();
  void reject() override;

  QTableWidget* StringGrid1 = nullptr;
  QTableWidget* SoundGrid = nullptr;
  QPushButton* AddRRN1 = nullptr;

 private:
  void FillGrid();
  void ReadGrid();

  const DialogRunner& runner_;
  SoundActions sounds_;
  RrnTableEditor editor_;
  int nextSuggestion_ = 1;
  std::string browseDir_;
};

class THideRRN1 : public QDialog {
  Q_OBJECT
 public:
  THideRRN1(RrnExclusionList& list, QWidget* parent = nullptr);
  void Add1Click();
  void Remove1Click();
  void BitBtn1Click();  // OK: hides the window only when the list is empty
  void BitBtn2Click();  // Clear List
  void Refresh();

  QListWidget* ListBox1 = nullptr;
  QLineEdit* RRN_edit1 = nullptr;

 private:
  RrnExclusionList& list_;
};

}  // namespace quorlen
