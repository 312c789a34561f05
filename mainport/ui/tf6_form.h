#pragma once
// The import dialog "CTRL-F6 Include File": choose a text file of reports,
// let it be reformatted into "rep.lll", number the exchange names the
// exchange table does not know, and proceed; the idle handler feeds the file
// while the dialog stays open. Widgets only: the rules are ImportDialogModel.

#include <QDialog>
#include <functional>

#include "mainport/main_port_engine.h"
#include "mainport/report_import.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorlen {

class TF6_Form : public QDialog, public ImportView {
  Q_OBJECT
 public:
  TF6_Form(ProgramContext& ctx, MainPortEngine& engine, QWidget* parent = nullptr);
  ~TF6_Form() override;

  ImportDialogModel& model() { return model_; }
  // What runs when a file has been reformatted: the main window's F8, which
  // opens the viewer on the newest report.
  void setAfterReformat(std::function<void()> f8) { afterReformat_ = std::move(f8); }
  // The handlers, callable by hand (tests choose the file themselves). The
  // reformatting runs in slices posted to the program's Poster;
  // reformatted() follows.
  void Button1Click(const std::string& chosen);
  void Rep_lllClick();
  bool reformatting() const { return model_.Reformatting(); }
  void ProceedButton1Click();
  void BitBtn1Click();

  // ImportView.
  void ImportFileEnded() override { BitBtn1Click(); }
  void ImportStoppedEarly(const std::string& text) override;
  void ShowImportCount(const std::string& statusText, const std::string& dialogText) override;

 signals:
  void reformatted();

 protected:
  void reject() override;

 private:
  void Refresh();
  void ChooseFile();
  void BeginReformat(bool started);
  void ReformatSlice();
  void SetBusy(bool busy);

  std::function<void()> afterReformat_;
  MainPortEngine& engine_;
  ImportDialogModel model_;
  QLabel* NbrRepsFound1 = nullptr;
  QLabel* NbrRepsDone1 = nullptr;
  QLabel* Note1 = nullptr;  // what the operator must know: nothing found, a stop
  QPushButton* BitBtn1 = nullptr;
  QPushButton* Rep_lll = nullptr;
  QPushButton* Button1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* NameToBeAdded1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* ProceedButton1 = nullptr;
  QPushButton* Button4 = nullptr;
};

}  // namespace quorlen
