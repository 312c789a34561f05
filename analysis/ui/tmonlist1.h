#pragma once
// "Monitor string list": the editor of the report monitor's definitions, a
// modal dialog over MonitorListModel. OK writes "Quorlen.Mon"; when it cannot,
// the editor stays open and says which file and why.

#include <QDialog>
#include <array>
#include <string>

#include "analysis/monitor_definitions.h"

class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quorlen {

class Latin1Validator;

class TMonList1 : public QDialog {
  Q_OBJECT
 public:
  TMonList1(const Clock& clock, DateTime& DefinitionsChangedAt, std::string WorkDir,
            QWidget* parent = nullptr);

  MonitorListModel& model() { return model_; }

  // Replaces the question box (tests answer it): true proceeds.
  void setQuestion(std::function<bool(const std::string&)> ask) { ask_ = std::move(ask); }
  // Replaces the message box of a refused entry.
  void setMessage(std::function<void(const std::string&)> say) { say_ = std::move(say); }

  void ChangeClick();
  void NewClick();
  void Delete1Click();
  void OkBnt1Click();

  QListWidget* CheckListBox1 = nullptr;
  // BeginLine1, EndLine1, BeginLine2, EndLine2, ExtractLineOffs3, TextStart3,
  // TextLength3, ExtractLineOffs4, TextStart4, TextLength4.
  std::array<QSpinBox*, 10> spins{};
  QLineEdit* EditLine1 = nullptr;
  QLineEdit* Verify2 = nullptr;
  // Says what a paste or typing into the two boxes left out, and why.
  QLabel* EditNote = nullptr;
  QPushButton* Change = nullptr;
  QPushButton* New = nullptr;
  QPushButton* Delete1 = nullptr;
  QPushButton* OkBnt1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

 private:
  void FromModel();
  void FieldsToModel();
  void Refused(const std::string& why);

  std::array<Latin1Validator*, 2> validators_{};  // of EditLine1 and Verify2
  MonitorListModel model_;
  std::string workDir_;
  bool loading_ = false;
  std::function<bool(const std::string&)> ask_;
  std::function<void(const std::string&)> say_;
};

}  // namespace quorlen
